// listDevices end to end: two emulated devices, a port where nobody answers and ports that do not open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "e2e_harness.h"
#include "script_shop.h"
#include "model/text.h"

namespace {

std::string JsonPath(const std::string& path) {
  std::string out;
  for (char c : path) out += c == '/' ? std::string("\\/") : std::string(1, c);
  return out;
}

struct TDevice {
  std::string Port, FpNo, FpMem;
};

std::string JsonItem(const TDevice& device) {
  return "{\"deviceType\":\"Daisy\",\"deviceMemoryNumber\":\"" + device.FpMem + "\",\"deviceNumber\":\"" + device.FpNo +
         "\",\"communicationType\":\"ctSerial\",\"comPort\":\"" + JsonPath(device.Port) +
         "\",\"baudRate\":\"9600\",\"ipAddress\":\"\",\"ipPort\":0}";
}

// The order discovery lists ports in: /dev/pts/9 before /dev/pts/10.
bool PortOrder(const std::string& a, const std::string& b) { return model::NaturalLess(a, b); }

TEST(ListDevicesE2E, ListsTheDevicesThatAnswerAndSkipsASilentPort) {
  e2e::TRuvexHome home;
  e2e::TEmulator first(home.Folder(), "first", {"--family", "daisy", "--pty"});
  e2e::TEmulator second(home.Folder(), "second",
                        {"--family", "daisy", "--pty", "--fp-no", "DY000002", "--fp-mem", "36000002"});
  e2e::TSilentPort silent;
  std::vector<TDevice> devices{{first.Where(), "DY448967", "36607003"}, {second.Where(), "DY000002", "36000002"}};
  std::sort(devices.begin(), devices.end(),
            [](const TDevice& a, const TDevice& b) { return PortOrder(a.Port, b.Port); });
  std::vector<std::string> ports{first.Where(), second.Where(), silent.Path()};
  std::sort(ports.begin(), ports.end(), PortOrder);

  e2e::TRun run = home.Run({"/listDevices"}, ports);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Stdout, "");
  const std::string text = home.ReturnText();
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "ResultCode: OK");
  EXPECT_NE(text.find("\r\nJson: {\"items\":[" + JsonItem(devices[0]) + "," + JsonItem(devices[1]) + "]}\r\n"),
            std::string::npos)
      << text;
  EXPECT_NE(home.Read("ruvex.log").find("Found com ports: 3: " + ports[0] + "," + ports[1] + "," + ports[2] + "\r\n"),
            std::string::npos)
      << home.Read("ruvex.log");
  // Listing remembers nothing.
  EXPECT_EQ(home.Read("ruvex.ini"), "DeviceAuto_" + e2e::ComputerName() + "=1\r\n");

  // A status run without settings probes too, takes the first device found and remembers it.
  run = home.Run({"/getStatus"}, {first.Where(), second.Where()});
  const std::string host = e2e::ComputerName();
  EXPECT_EQ(home.Read("ruvex.ini"), "DeviceAuto_" + host + "=1\r\nFpType_" + host + "=Daisy\r\nComPort_" + host + "=" +
                                        devices[0].Port + "\r\nComBaudRate_" + host + "=9600\r\n");
  EXPECT_NE(home.ReturnText().find("\r\nFpNo: " + devices[0].FpNo + "\r\n"), std::string::npos) << home.ReturnText();
}

// A port that does not exist and one that is no serial line: each is tried once, the log names it
// with the system's reason, and a device on a later port is still found.
TEST(ListDevicesE2E, APortThatDoesNotOpenIsLoggedWithTheReason) {
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), "device", {"--family", "daisy", "--pty"});
  const std::string missing = home.PathOf("ttyUSB9");
  e2e::TRun run = home.Run({"/listDevices"}, {missing, "/dev/null", device.Where()});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_NE(home.ReturnText().find(JsonItem({device.Where(), "DY448967", "36607003"})), std::string::npos)
      << home.ReturnText();
  const std::string log = home.Read("ruvex.log");
  for (const std::string& line :
       {"Port " + missing + " skipped: Cannot open serial port " + missing + ": No such file or directory",
        std::string("Port /dev/null skipped: Cannot open serial port /dev/null: Inappropriate ioctl for device")}) {
    EXPECT_NE(log.find("\r\n" + line + "\r\n"), std::string::npos) << log;
  }

  // A status run on those ports alone fails as before; the log says why.
  std::filesystem::remove(home.PathOf("ruvex.log"));
  run = home.Run({"/getStatus"}, {missing});
  EXPECT_EQ(e2e::WithoutClock(home.ReturnText()),
            (e2e::TReturnTxt{.ResultCode = "ERROR",
                             .ResultType = "fprUnknownError",
                             .ResultText = "Автоматични настройки, но не е намерено фискално устройство!"}
                 .Text()));
  EXPECT_NE(home.Read("ruvex.log").find("Port " + missing + " skipped: Cannot open serial port " + missing),
            std::string::npos);
}

}  // namespace
