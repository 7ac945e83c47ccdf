#include "support/logger.h"

#include <gtest/gtest.h>

#include "fakes/fake_clock.h"
#include "support/runtime.h"
#include "fakes/temp_dir.h"

namespace support {
namespace {

using fakes::TTempDir;

TEST(Logger, EntriesAreAppendedWithTimeStampAndEmptyLine) {
  TTempDir dir;
  fakes::FakeClock clock;
  TRuntimeScope scope(nullptr, nullptr, &clock, &clock);
  TLogger log(dir.File("prog.exe.log"));
  EXPECT_FALSE(std::filesystem::exists(log.FileName()));  // creating the log touches nothing

  log.Log("Грешка: няма отговор");
  clock.SleepMs(61000);
  log.Log("two\r\nlines");
  EXPECT_EQ(fakes::ReadFile(log.FileName()),
            "2024-03-05 14:07:09\r\n\xD0\x93\xD1\x80\xD0\xB5\xD1\x88\xD0\xBA\xD0\xB0: "
            "\xD0\xBD\xD1\x8F\xD0\xBC\xD0\xB0 \xD0\xBE\xD1\x82\xD0\xB3\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x80\r\n\r\n"
            "2024-03-05 14:08:10\r\ntwo\r\nlines\r\n\r\n");
}

// What a script line, a reply or a file name may bring into the log; grep must still read it as text.
TEST(Logger, BytesThatAreNotTextAreWrittenEscaped) {
  using namespace std::string_literals;
  const struct {
    const char* name;
    std::string message;
    std::string logged;
  } cases[] = {
      {"text, tab and line breaks stay", "Хляб\tБял;А\r\nx\ry\n", "Хляб\tБял;А\r\nx\ry\n"},
      {"a real U+FFFD and a 4-byte character stay", "\xEF\xBF\xBD \xF0\x9F\x98\x80", "\xEF\xBF\xBD \xF0\x9F\x98\x80"},
      {"a UTF-16 line", "F\0i\0s\0;\0"s, "F\\x00i\\x00s\\x00;\\x00"},
      {"its byte-order mark", "\xFF\xFEX\0"s, "\\xFF\\xFEX\\x00"},
      {"control bytes and DEL", "\x1B[0m\x01\x7F", "\\x1B[0m\\x01\\x7F"},
      {"Windows-1251 text", "\xD5\xEB\xFF\xE1", "\\xD5\\xEB\\xFF\\xE1"},
      {"a cut sequence before a good one", "\xD0\xD0\x91", "\\xD0\xD0\x91"},
      {"a cut sequence at the end", "ok\xE2\x82", "ok\\xE2\\x82"},
      {"overlong and surrogate forms", "\xC0\xAF\xED\xA0\x80", "\\xC0\\xAF\\xED\\xA0\\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(LogText(c.message), c.logged) << c.name;

  TTempDir dir;
  fakes::FakeClock clock;
  TRuntimeScope scope(nullptr, nullptr, &clock, &clock);
  TLogger log(dir.File("prog.exe.log"));
  log.Log("line: A\0B"s);
  EXPECT_EQ(fakes::ReadFile(log.FileName()), "2024-03-05 14:07:09\r\nline: A\\x00B\r\n\r\n");
}

TEST(Logger, UnwritableLogRaises) {
  TTempDir dir;
  TLogger log(dir.File("missing-folder/prog.exe.log"));
  EXPECT_THROW(log.Log("x"), std::runtime_error);
}

TEST(Runtime, ScopeInstallsAndRestores) {
  TTempDir dir;
  fakes::FakeClock outer, inner;
  TPrgSettings settings(dir.File("prog.exe.ini"), "k");
  TLogger logger(dir.File("prog.exe.log"));
  EXPECT_FALSE(TRuntime::HasSettings());
  EXPECT_THROW(TRuntime::Settings(), std::runtime_error);
  EXPECT_THROW(TRuntime::Logger(), std::runtime_error);
  {
    TRuntimeScope a(&settings, &logger, &outer, &outer);
    {
      TRuntimeScope b(nullptr, nullptr, &inner);  // null leaves settings, log and sleeper as they were
      EXPECT_EQ(&TRuntime::Clock(), &inner);
      EXPECT_EQ(&TRuntime::Settings(), &settings);
      EXPECT_EQ(&TRuntime::Logger(), &logger);
      TRuntime::Sleeper().SleepMs(5);
    }
    EXPECT_EQ(&TRuntime::Clock(), &outer);
    EXPECT_EQ(outer.TotalSleptMs(), 5);
  }
  EXPECT_FALSE(TRuntime::HasSettings());
  EXPECT_FALSE(TRuntime::HasLogger());
  EXPECT_EQ(&TRuntime::Clock(), &platform::SystemClock());
}

}  // namespace
}  // namespace support
