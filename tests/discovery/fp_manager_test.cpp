#include "discovery/fp_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "discovery/discovery_rig.h"
#include "model/text.h"

namespace {

using discovery::TFpManagerBasic;
using disctest::TEnvScope;
using disctest::TRig;
using model::TFpDeviceType;

// ---- port list ----

// Numbers in port names count by value: the listing, and the ids two devices of one serial number
// get, follow this order.
TEST(ListSerialPorts, VariableReplacesSystemListAndIsSortedNaturallyIgnoringCase) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"COM2,com10,COM1", {"COM1", "COM2", "com10"}},
      {" /dev/ttyS1 , ,/dev/pts/3", {"/dev/pts/3", "/dev/ttyS1"}},
      {"/dev/pts/10,/dev/pts/9,/dev/ttyUSB10,/dev/ttyUSB2", {"/dev/pts/9", "/dev/pts/10", "/dev/ttyUSB2", "/dev/ttyUSB10"}},
      // A name given twice (case aside) stays together, in its given order: it is probed twice.
      {"com3,COM20,COM3", {"com3", "COM3", "COM20"}},
  };
  for (const auto& [value, expected] : cases) {
    TEnvScope env("RUVEX_SERIAL_PORTS", value);
    EXPECT_EQ(TFpManagerBasic::ListSerialPorts(), expected) << value;
  }
  TEnvScope unset("RUVEX_SERIAL_PORTS", std::nullopt);
  const auto system = TFpManagerBasic::ListSerialPorts();
  EXPECT_TRUE(std::is_sorted(system.begin(), system.end(),
                             [](const auto& a, const auto& b) { return model::NaturalLess(a, b); }));
}

TEST(ListSerialPorts, VariableSetButEmptyMeansNoPorts) {
  if (!fakes::TEnvScope::EmptyValuesExist()) GTEST_SKIP() << "an empty environment variable does not exist here";
  TEnvScope env("RUVEX_SERIAL_PORTS", "");
  EXPECT_TRUE(TFpManagerBasic::ListSerialPorts().empty());
  TRig rig;
  EXPECT_TRUE(TFpManagerBasic::ListComDevices(rig.Context, rig.Factory()).empty());
  ASSERT_EQ(rig.Logger.Lines.size(), 1u);
  EXPECT_EQ(rig.Logger.Lines[0], "Found com ports: 0: ");
}

TEST(ListComDevices, LogsPortNamesQuotedWhereNeeded) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"COM1,COM 3,A\"B", "Found com ports: 3: \"A\"\"B\",\"COM 3\",COM1"},
  };
  for (const auto& [value, line] : cases) {
    TRig rig;
    TEnvScope env("RUVEX_SERIAL_PORTS", value);
    EXPECT_TRUE(TFpManagerBasic::ListComDevices(rig.Context, rig.Factory()).empty());
    ASSERT_EQ(rig.Logger.Lines.size(), 1u);
    EXPECT_EQ(rig.Logger.Lines[0], line);
  }
}

// ---- probe ----

model::TFpDeviceInfoList Probe(TRig& rig, const std::vector<std::string>& ports) {
  model::TFpDeviceInfoList list;
  TFpManagerBasic::ProbeDevices(rig.Context, TFpManagerBasic::ProbeFamilies(), ports, list,
                                TFpManagerBasic::ListBaudRates(), rig.Factory());
  return list;
}

struct TListed {
  TFpDeviceType Type;
  std::string Port;
  int Speed;
  std::string FpNo, FpMem;
  int LastSequenceNo;
};

void ExpectListed(const model::TFpDeviceInfoList& list, const std::vector<TListed>& expected) {
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TListed& e = expected[i];
    EXPECT_EQ(list[i]->DeviceType, e.Type) << i;
    EXPECT_EQ(list[i]->CommunicationType, model::ctSerial) << i;
    EXPECT_EQ(list[i]->ComPort, e.Port) << i;
    EXPECT_EQ(list[i]->BaudRate, e.Speed) << i;
    EXPECT_EQ(list[i]->DeviceNumber, e.FpNo) << i;
    EXPECT_EQ(list[i]->DeviceMemoryNumber, e.FpMem) << i;
    EXPECT_EQ(list[i]->LastSequenceNo, e.LastSequenceNo) << i;
  }
}

const std::vector<int> kAllSpeeds{9600, 115200, 19200, 2400};

TEST(ProbeDevices, EveryPortAtEachSpeedUntilFound) {
  TRig rig;
  rig.Lines["COM1"] = {false, 9600, "DY000001", "36000001"};
  rig.Lines["COM2"] = {false, 19200, "DY000002", "36000002"};
  rig.Lines["COM3"] = {.OpenFails = true};
  rig.Lines["COM5"] = {false, 2400, "DT000005", "36000005"};  // answers, but not with Daisy's letters
  const auto list = Probe(rig, {"COM1", "COM2", "COM3", "COM4", "COM5"});

  ExpectListed(list, {{TFpDeviceType::Daisy, "COM1", 9600, "DY000001", "36000001", 2},
                      {TFpDeviceType::Daisy, "COM2", 19200, "DY000002", "36000002", 2}});
  const std::vector<std::pair<std::string, std::vector<int>>> speeds = {
      {"COM1", {9600}},                 // found at the first speed
      {"COM2", {9600, 115200, 19200}},  // found at the third
      {"COM3", {9600}},                 // does not open: not tried at the other speeds
      {"COM4", kAllSpeeds},             // silent at every speed
      {"COM5", kAllSpeeds}};            // wrong vendor letters
  for (const auto& [port, expected] : speeds) EXPECT_EQ(rig.Port(port).Speeds, expected) << port;
  EXPECT_EQ(rig.Logger.Lines, std::vector<std::string>{"Port COM3 skipped: cannot open COM3"});
}

// Daisy, Datecs A, Datecs B and Eltrade ask for their status with the same frame, so on a silent
// line only Daisy's goes out at each speed, then Datecs C's and Tremol's. A line on which the frame
// met any answer is asked again by the next family.
TEST(ProbeDevices, ARequestThatMetSilenceIsNotSentAgainAtThatSpeed) {
  TRig rig;
  rig.Lines["COM2"] = {.Baud = 19200, .FpNo = "DT000002", .FpMem = "02000002", .Model = "FP-700"};  // Datecs A
  rig.Lines["COM3"] = {.Echoes = true};  // an echo is no answer: the line costs what a silent one does
  const auto list = Probe(rig, {"COM1", "COM2", "COM3"});

  ExpectListed(list, {{TFpDeviceType::DatecsA, "COM2", 19200, "DT000002", "02000002", 2}});
  auto kinds = [&](const std::string& port) {
    std::vector<std::string> out;
    for (const auto& [speed, frame] : rig.Port(port).Writes) {
      const char* kind = frame[0] == 0x02 ? "Tremol" : frame.size() == 10 ? "status" : "family C";
      out.push_back(std::to_string(speed) + " " + kind);
    }
    return out;
  };
  std::vector<std::string> silent;
  for (int speed : kAllSpeeds)
    for (const char* kind : {"status", "family C", "Tremol"}) silent.push_back(std::to_string(speed) + " " + kind);
  // Per speed 700 ms for each silent framed request and 20 + 500 ms for Tremol's, instead of
  // 5 x 700 + 520 when every family asked.
  for (const char* port : {"COM1", "COM3"}) {
    EXPECT_EQ(kinds(port), silent) << port;
    EXPECT_EQ(rig.Clocks.ElapsedMs(port), 4 * (700 + 700 + 520)) << port;
  }

  const std::vector<std::string> datecs(silent.begin(), silent.begin() + 6);
  auto expected = datecs;
  expected.insert(expected.end(), {"19200 status", "19200 status"});  // Daisy's, answered; Datecs A's
  EXPECT_EQ(kinds("COM2"), expected);
}

// COM1 does not open its line before COM3's probe is over, so the ports end in another order than
// they are listed in; the list and the log still read as a probe of one port after another.
TEST(ProbeDevices, ListAndLogInPortOrderWhateverOrderThePortsEndIn) {
  TRig rig;
  rig.Lines["COM1"] = {
      .Baud = 115200, .FpNo = "DY000001", .FpMem = "36000001", .RepeatsOlderReply = true, .WaitsFor = "COM3"};
  rig.Lines["COM2"] = {.OpenFails = true};
  rig.Lines["COM3"] = {.Baud = 9600, .FpNo = "DY000003", .FpMem = "36000003"};
  const auto list = Probe(rig, {"COM1", "COM2", "COM3"});

  EXPECT_FALSE(rig.WaitedInVain());
  // The device on COM1 took the probe's first request for a repeat: the probe went on under 23h,
  // and a job on that device continues after it.
  ExpectListed(list, {{TFpDeviceType::Daisy, "COM1", 115200, "DY000001", "36000001", 3},
                      {TFpDeviceType::Daisy, "COM3", 9600, "DY000003", "36000003", 2}});
  EXPECT_EQ(rig.Logger.Lines,
            (std::vector<std::string>{"The device answered command 5Ah with sequence byte 22h by repeating an "
                                      "earlier reply; the request is sent again with sequence byte 23h",
                                      "Port COM2 skipped: cannot open COM2"}));
}

TEST(ProbeDevices, AtMostSixteenPortsAtOnce) {
  TRig rig;
  rig.Gather = TFpManagerBasic::kMaxProbeWorkers;
  std::vector<std::string> ports;
  for (int i = 1; i <= 20; ++i) ports.push_back("COM" + std::to_string(i));
  rig.Lines["COM20"] = {false, 2400, "DY000020", "36000020"};
  const auto list = Probe(rig, ports);

  EXPECT_FALSE(rig.WaitedInVain());
  EXPECT_EQ(rig.MostAtOnce(), 16u);
  ExpectListed(list, {{TFpDeviceType::Daisy, "COM20", 2400, "DY000020", "36000020", 2}});
  for (const std::string& port : ports) EXPECT_EQ(rig.Port(port).Speeds, kAllSpeeds) << port;
}

// Two probes of one line at once would find it taken; a port named twice is probed twice, one
// probe after the other, as before.
TEST(ProbeDevices, APortNamedTwiceIsProbedTwice) {
  TRig rig;
  rig.Lines["COM1"] = {false, 9600, "DY000001", "36000001"};
  const auto list = Probe(rig, {"COM1", "COM1"});
  ExpectListed(list, {{TFpDeviceType::Daisy, "COM1", 9600, "DY000001", "36000001", 2},
                      {TFpDeviceType::Daisy, "COM1", 9600, "DY000001", "36000001", 2}});
  EXPECT_TRUE(rig.Logger.Lines.empty());
}

// An error on a port (here the device is pulled once the port is open) ends the probe of that port
// only, whichever ports come before or after it.
TEST(ProbeDevices, BrokenPortDoesNotHideTheOthers) {
  TRig rig;
  rig.Lines["COM1"] = {false, 9600, "DY000001", "36000001"};
  rig.Lines["COM2"] = {false, 9600, "DY000002", "36000002", true};
  rig.Lines["COM3"] = {false, 9600, "DY000003", "36000003"};
  const auto list = Probe(rig, {"COM1", "COM2", "COM3"});
  ExpectListed(list, {{TFpDeviceType::Daisy, "COM1", 9600, "DY000001", "36000001", 2},
                      {TFpDeviceType::Daisy, "COM3", 9600, "DY000003", "36000003", 2}});
  EXPECT_EQ(rig.Port("COM2").Speeds, std::vector<int>{9600});
  EXPECT_TRUE(rig.Port("COM2").Writes.empty());
}

TEST(CreateFp, DaisyAndNothingForNone) {
  const support::TContext& context = support::TContext::Plain();
  auto fp = TFpManagerBasic::CreateFp(TFpDeviceType::Daisy, context);
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fp->VendorLetters(), "DY");
  EXPECT_EQ(&fp->Context(), &context);
  EXPECT_EQ(TFpManagerBasic::CreateFp(TFpDeviceType::fpdtNone, context), nullptr);
  EXPECT_EQ(TFpManagerBasic::CreateFp(static_cast<TFpDeviceType>(255), context), nullptr);
}

// ---- choosing the device ----

// Ports on which no real device exists: the settings path fails to open and the probe decides.
class GetDeviceTest : public ::testing::Test {
protected:
  GetDeviceTest() {
    rig.Lines["RVX-A"] = {false, 9600, "DY000001", "36000001"};
    rig.Lines["RVX-B"] = {false, 115200, "DY000002", "36000002"};
  }
  std::unique_ptr<driver::TFpBasic> Get(const std::string& fpMem) {
    discovery::TFoundDevice found = TFpManagerBasic::GetDevice(rig.Context, fpMem, rig.Factory());
    remember = std::move(found.Remember);
    return std::move(found.Fp);
  }
  std::string Thrown(const std::string& fpMem) {
    try {
      Get(fpMem);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no error>";
  }

  TRig rig;
  TEnvScope env{"RUVEX_SERIAL_PORTS", "RVX-B,RVX-A"};
  std::unique_ptr<model::TFpDeviceInfo> remember;  // what the last Get asked to remember
};

TEST_F(GetDeviceTest, AutomaticWithoutNumberTakesFirstAndRemembersIt) {
  auto fp = Get("");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fp->ComPort(), "RVX-A");
  EXPECT_EQ(fp->ComBaudRate(), 9600);
  EXPECT_FALSE(fp->IsConnected());
  ASSERT_NE(remember, nullptr);
  EXPECT_EQ(remember->DeviceType, TFpDeviceType::Daisy);
  EXPECT_EQ(remember->ComPort, "RVX-A");
  EXPECT_EQ(remember->BaudRate, 9600);
  EXPECT_EQ(rig.Settings.Get("ComPort"), "");  // the caller keeps it
  EXPECT_EQ(rig.Logger.Lines,
            (std::vector<std::string>{
                "GetSerialDeviceFromSettings: aSettingsDeviceTypeStr: , aSettingsComPort:, aSettingsBaudRate:.",
                "No valid device in settings", "Found com ports: 2: RVX-A,RVX-B", "Found devices: 2"}));
}

TEST_F(GetDeviceTest, NumberPicksThatDeviceAndWritesNothing) {
  // The settings name the other device; it cannot be reached by name, so the probe decides.
  rig.Settings.SetValue("FpType", "daisy");
  rig.Settings.SetValue("ComPort", "RVX-A");
  rig.Settings.SetValue("ComBaudRate", "9600");
  auto fp = Get("36000002");
  EXPECT_EQ(fp->ComPort(), "RVX-B");
  EXPECT_EQ(fp->ComBaudRate(), 115200);
  EXPECT_EQ(remember, nullptr);
  EXPECT_EQ(rig.Logger.Lines.at(0),
            "GetSerialDeviceFromSettings: aSettingsDeviceTypeStr: daisy, aSettingsComPort:RVX-A, "
            "aSettingsBaudRate:9600.");
}

TEST_F(GetDeviceTest, WithoutNumberConfiguredPortWins) {
  rig.Settings.SetValue("ComPort", "RVX-B");
  auto fp = Get("");
  EXPECT_EQ(fp->ComPort(), "RVX-B");
  EXPECT_EQ(remember, nullptr);  // chosen by the settings
}

TEST_F(GetDeviceTest, ManualModeNeverWritesSettings) {
  rig.Settings.SetValue("DeviceAuto", "0");
  auto fp = Get("");
  EXPECT_EQ(fp->ComPort(), "RVX-A");
  EXPECT_EQ(remember, nullptr);
}

TEST_F(GetDeviceTest, NotFoundMessages) {
  struct Case {
    std::string DeviceAuto, ComType, Ports, FpMem, Message;
  };
  const std::vector<Case> cases = {
      {"1", "", "RVX-A,RVX-B", "36999999", "Не е намерено фискално устройство с номер на фискална памет 36999999!"},
      {"1", "", "", "", "Автоматични настройки, но не е намерено фискално устройство!"},
      {"1", "ctTcp", "", "", "Автоматични настройки, но не е намерено фискално устройство!"},  // TCP only when manual
      {"0", "ctSerial", "", "", "Не е намерено фискално устройство!"},
      {"0", "", "", "36000001", "Не е намерено фискално устройство с номер на фискална памет 36000001!"},
  };
  for (const auto& c : cases) {
    rig.Settings.SetValue("DeviceAuto", c.DeviceAuto);
    rig.Settings.SetValue("ComType", c.ComType);
    rig.Settings.SetValue("Ipv4Address", "127.0.0.1");
    rig.Settings.SetValue("Ipv4Port", "1");
    TEnvScope ports("RUVEX_SERIAL_PORTS", c.Ports);
    EXPECT_EQ(Thrown(c.FpMem), c.Message) << c.DeviceAuto << c.ComType << c.FpMem;
  }
}

TEST_F(GetDeviceTest, UnknownFamilyInSettingsFallsBackToProbe) {
  rig.Settings.SetValue("FpType", "Olivetti");
  rig.Settings.SetValue("ComPort", "RVX-B");
  rig.Settings.SetValue("ComBaudRate", "115200");
  auto fp = Get("36000002");
  EXPECT_EQ(fp->ComPort(), "RVX-B");
  EXPECT_NE(std::find(rig.Logger.Lines.begin(), rig.Logger.Lines.end(), "No valid device in settings"),
            rig.Logger.Lines.end());
}

}  // namespace
