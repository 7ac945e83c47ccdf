/*
 * Checks how TPrgSettings loads an ini file for a given computer name, looks up values, and writes
 * them back on save. The computer name is lowercased and used as a key suffix, for example
 * "_kassa1". A key with that suffix is preferred over the plain key. Empty values are written as
 * "(empty)". Saved files are UTF-8 with CR LF line ends. The fixture writes the test content into
 * a fresh temporary file and loads it from there.
 */
#include "support/settings.h"

#include <gtest/gtest.h>

#include "fakes/temp_dir.h"

namespace support {
namespace {

using fakes::TTempDir;

// dir is declared before file and members are initialised in declaration order, so the temporary
// folder exists before dir.File builds the path.
class Settings : public ::testing::Test {
protected:
  // Writes the file, loads it as computer KASSA1, saves it and returns what was written back.
  std::string LoadAndSave(const std::string& content, const std::string& computer = "KASSA1") {
    fakes::WriteFile(file, content);
    TPrgSettings s(file, computer);
    s.SaveSettings();
    return fakes::ReadFile(file);
  }
  TPrgSettings Load(const std::string& content, const std::string& computer = "KASSA1") {
    fakes::WriteFile(file, content);
    return TPrgSettings(file, computer);
  }

  TTempDir dir;
  std::string file = dir.File("prog.exe.ini");
};

// No file is needed for a value to be read: DeviceAuto already reads "1". On save it is stored
// under the computer-specific name, not the plain one.
TEST_F(Settings, MissingFileStartsWithAutomaticDiscovery) {
  TPrgSettings s(file, "KASSA1");
  EXPECT_EQ(s.GetComputerName(), "kassa1");
  EXPECT_EQ(s.Get("DeviceAuto"), "1");
  EXPECT_FALSE(fakes::ReadFile(file).size());  // nothing written until saved
  s.SaveSettings();
  EXPECT_EQ(fakes::ReadFile(file), "DeviceAuto_kassa1=1\r\n");
}

// A bare CR also ends a line. A line with no '=' becomes a name with an empty value. A later line
// with the same name replaces the earlier one. Blank lines and lines with an empty name are
// dropped.
TEST_F(Settings, WrittenBackAsLoaded) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"ComPort=COM5\r\n", "ComPort=COM5\r\n"},  // a port: no DeviceAuto added
      {"DeviceAuto=0\r\n", "DeviceAuto=0\r\n"},
      {"comport=COM2", "comport=COM2\r\n"},  // CR LF after the last line, the name's case kept
      {"OperatorPassword=a=b\n", "OperatorPassword=a=b\r\nDeviceAuto_kassa1=1\r\n"},
      {"[Main]\rComPort=\nComPort=COM3\r\n", "[Main]=(empty)\r\nComPort=COM3\r\n"},
      {"ComPort=COM1\r\n\r\n=x\r\n==\r\nComType=ctTcp\r\n", "ComPort=COM1\r\nComType=ctTcp\r\n"},
      {"", "DeviceAuto_kassa1=1\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(LoadAndSave(c.in), c.out) << c.in;
}

// Saving writes only when this object changed something. The unchanged load leaves another run's
// COM7 in place. The changed load writes its whole loaded content, so COM7 is overwritten by COM5
// plus the new key.
TEST_F(Settings, UnchangedFileIsNotRewritten) {
  // Another run that saved in the meantime keeps its values when this run changed nothing.
  TPrgSettings unchanged = Load("ComPort=COM5\r\n");
  fakes::WriteFile(file, "ComPort=COM7\r\n");
  unchanged.SaveSettings();
  EXPECT_EQ(fakes::ReadFile(file), "ComPort=COM7\r\n");

  TPrgSettings changed = Load("ComPort=COM5\r\n");
  changed.SetValue("ComBaudRate", "9600");
  changed.SaveSettings();
  EXPECT_EQ(fakes::ReadFile(file), "ComPort=COM5\r\nComBaudRate_kassa1=9600\r\n");
}

// Names match regardless of case. A computer with no specific key, here OTHER, falls back to the
// plain ComPort.
TEST_F(Settings, ComputerSpecificKeyWins) {
  const std::string content = "ComPort=COM1\r\nComPort_kassa1=COM7\r\n";
  EXPECT_EQ(Load(content, "KASSA1").Get("ComPort"), "COM7");
  EXPECT_EQ(Load(content, "OTHER").Get("ComPort"), "COM1");
  EXPECT_EQ(Load(content, "KASSA1").Get("COMPORT"), "COM7");
}

// An empty specific value is kept rather than falling back to COM1. The "(empty)" marker also
// reads back as "".
TEST_F(Settings, EmptyComputerSpecificValueDoesNotFallBack) {
  EXPECT_EQ(Load("ComPort=COM1\r\nComPort_kassa1=\r\n").Get("ComPort"), "");
  // The port reads empty here, so discovery is switched on for this computer as well.
  EXPECT_EQ(LoadAndSave("ComPort=COM1\r\nComPort_kassa1=\r\n"),
            "ComPort=COM1\r\nComPort_kassa1=(empty)\r\nDeviceAuto_kassa1=1\r\n");
  EXPECT_EQ(Load("ComPort=(empty)\r\n").Get("ComPort"), "");
}

TEST_F(Settings, SetValue) {
  TPrgSettings s = Load("FpType_kassa1=Daisy\r\nComPort=COM1\r\n");
  EXPECT_EQ(s.SetValue("FPTYPE", "Tremol"), "");  // replaces in place, keeps the stored name
  s.SetValue("ComPort", "COM4");                  // computer-specific: appended
  s.SetValue("ComBaudRate", "");                  // empty value is stored as the marker
  // The third argument stores the plain name with no computer suffix.
  s.SetValue("Global", "g", true);
  EXPECT_EQ(s.Get("ComPort"), "COM4");
  EXPECT_EQ(s.Get("ComBaudRate"), "");
  s.SaveSettings();
  EXPECT_EQ(
      fakes::ReadFile(file),
      "FpType_kassa1=Tremol\r\nComPort=COM1\r\nComPort_kassa1=COM4\r\nComBaudRate_kassa1=(empty)\r\nGlobal=g\r\n");
}

// With no computer name, the suffix shrinks to a bare underscore.
TEST_F(Settings, NoComputerNameStoresUnderTrailingUnderscore) {
  TPrgSettings s(file, "");
  s.SetValue("ComPort", "COM9");
  EXPECT_EQ(s.Get("ComPort"), "COM9");
  s.SaveSettings();
  EXPECT_EQ(fakes::ReadFile(file), "DeviceAuto_=1\r\nComPort_=COM9\r\n");
}

// A required key with no value throws a runtime_error whose message names the key.
TEST_F(Settings, RequiredKeyMissing) {
  TPrgSettings s(file, "KASSA1");
  try {
    s.Get("Ipv4Port", true);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Параметърът Ipv4Port няма въведена стойност в конфиг файла!");
  }
}

// The lengths are given explicitly because the UTF-16 byte strings contain zero bytes that would
// otherwise end them early. The byte-order marks tell the two UTF-16 orders apart, and
// Windows-1251 is read from the same bytes without any mark.
TEST_F(Settings, Encodings) {
  const struct {
    const char* name;
    const char* key;
    std::string bytes;
  } cases[] = {
      {"UTF-8 with mark", "Op", "\xEF\xBB\xBFOp=\xD0\x9A\xD0\xB0\xD1\x81\xD0\xB0\r\n"},
      {"UTF-8 without mark", "Op", "Op=\xD0\x9A\xD0\xB0\xD1\x81\xD0\xB0\r\n"},
      {"Windows-1251", "Op", "Op=\xCA\xE0\xF1\xE0\r\n"},
      {"UTF-16LE", "O", std::string("\xFF\xFEO\0=\0\x1A\x04\x30\x04\x41\x04\x30\x04\r\0\n\0", 18)},
      {"UTF-16BE", "O", std::string("\xFE\xFF\0O\0=\x04\x1A\x04\x30\x04\x41\x04\x30\0\r\0\n", 18)},
  };
  for (const auto& c : cases) {
    TPrgSettings s = Load(c.bytes);
    EXPECT_EQ(s.Get(c.key), "Каса") << c.name;
    // Written back as UTF-8 without a mark, and read back unchanged.
    s.SaveSettings();
    EXPECT_EQ(fakes::ReadFile(file), std::string(c.key) + "=Каса\r\nDeviceAuto_kassa1=1\r\n") << c.name;
    EXPECT_EQ(TPrgSettings(file, "KASSA1").Get(c.key), "Каса") << c.name;
  }
}

TEST_F(Settings, SettingAsInt) {
  // Surrounding blanks and a leading minus are accepted. Empty values, trailing characters, a
  // doubled sign and values beyond the int range all give the default, as does a missing key.
  TPrgSettings s = Load("A=250\r\nB=\r\nC=abc\r\nD=12x\r\nE= 7 \r\nF=-3\r\nG=99999999999\r\nH=+-1\r\n");
  const struct {
    const char* key;
    int expected;
  } cases[] = {{"A", 250}, {"B", 180}, {"C", 180}, {"D", 180},      {"E", 7},
               {"F", -3},  {"G", 180}, {"H", 180}, {"Missing", 180}};
  for (const auto& c : cases) EXPECT_EQ(SettingAsInt(s, c.key, 180), c.expected) << c.key;
}

}  // namespace
}  // namespace support
