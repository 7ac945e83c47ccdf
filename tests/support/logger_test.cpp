#include "support/logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "fakes/fake_clock.h"
#include "fakes/temp_dir.h"
#include "support/context.h"

namespace support {
namespace {

using fakes::TTempDir;

TEST(Logger, EntriesAreAppendedWithTimeStampAndEmptyLine) {
  TTempDir dir;
  fakes::FakeClock clock;
  TLogger log(dir.File("prog.exe.log"), clock);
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
  TLogger log(dir.File("prog.exe.log"), clock);
  log.Log("line: A\0B"s);
  EXPECT_EQ(fakes::ReadFile(log.FileName()), "2024-03-05 14:07:09\r\nline: A\\x00B\r\n\r\n");
}

TEST(Logger, UnwritableLogRaises) {
  TTempDir dir;
  TLogger log(dir.File("missing-folder/prog.exe.log"));
  EXPECT_THROW(log.Log("x"), std::runtime_error);
}

// A service writes from several jobs at once: no entry may be lost to another's open file or cut by it.
TEST(Logger, EntriesFromSeveralThreadsStayWhole) {
  TTempDir dir;
  fakes::FakeClock clock;
  TLogger log(dir.File("prog.exe.log"), clock);
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&log, t] {
      for (int k = 0; k < 50; ++k) log.Log("writer " + std::to_string(t) + " entry " + std::to_string(k));
    });
  for (std::thread& writer : writers) writer.join();
  const std::string text = fakes::ReadFile(log.FileName());
  std::size_t entries = 0;
  for (std::size_t at = 0; (at = text.find("2024-03-05 14:07:09\r\nwriter ", at)) != std::string::npos; ++at) ++entries;
  EXPECT_EQ(entries, 200u);
  EXPECT_EQ(text.size(), 200 * std::string("2024-03-05 14:07:09\r\nwriter 0 entry 00\r\n\r\n").size() - 4 * 10);
}

// A service and console runs log at once (each its own logger, as in its own process) into a log
// that rolls over many times meanwhile: every entry is found whole in exactly one file.
TEST(Logger, RollingLogKeepsEveryEntryWholeUnderASoak) {
  TTempDir dir;
  fakes::FakeClock clock;
  const std::string path = dir.File("prog.exe.log");
  const platform::TRollOver roll{.MaxBytes = 1024, .Keep = 500};
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t)
    writers.emplace_back([&, t] {
      TLogger log(path, clock, roll);
      for (int k = 0; k < 150; ++k) log.Log("writer " + std::to_string(t) + " entry " + std::to_string(k));
    });
  for (std::thread& writer : writers) writer.join();
  std::string all;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    const std::string text = fakes::ReadFile(entry.path().string());
    EXPECT_LE(text.size(), roll.MaxBytes) << entry.path();
    // Each file holds whole entries only.
    EXPECT_TRUE(text.starts_with("2024-03-05 14:07:09\r\nwriter ")) << entry.path();
    EXPECT_TRUE(text.ends_with("\r\n\r\n")) << entry.path();
    all += text;
    ++files;
  }
  EXPECT_GT(files, 10);
  for (int t = 0; t < 4; ++t)
    for (int k = 0; k < 150; ++k) {
      const std::string entry = "\r\nwriter " + std::to_string(t) + " entry " + std::to_string(k) + "\r\n\r\n";
      const std::size_t at = all.find(entry);
      ASSERT_NE(at, std::string::npos) << entry;
      EXPECT_EQ(all.find(entry, at + 1), std::string::npos) << entry;
    }
}

TEST(Context, ServicesAndQuietLogging) {
  TTempDir dir;
  fakes::FakeClock clock;
  TPrgSettings settings(dir.File("prog.exe.ini"), "kasa1");
  settings.SetValue("SleepBeforeCommand", "35");
  TLogger logger(dir.File("prog.exe.log"), clock);
  const TContext context(&settings, &logger, &clock, &clock);
  EXPECT_EQ(&context.Clock(), &clock);
  context.Sleeper().SleepMs(5);
  EXPECT_EQ(clock.TotalSleptMs(), 5);
  EXPECT_EQ(context.SettingAsInt("SleepBeforeCommand", 20), 35);
  EXPECT_EQ(context.ComputerName(), "kasa1");

  // Once: also across the contexts made from it, which share the record.
  context.LogQuietlyOnce("echo");
  TLogger other(dir.File("other.log"), clock);
  context.WithLog(&other).LogQuietlyOnce("echo");
  context.LogQuietly("twice");
  context.LogQuietly("twice");
  EXPECT_EQ(fakes::ReadFile(logger.FileName()),
            "2024-03-05 14:07:09\r\necho\r\n\r\n2024-03-05 14:07:09\r\ntwice\r\n\r\n"
            "2024-03-05 14:07:09\r\ntwice\r\n\r\n");
  EXPECT_FALSE(std::filesystem::exists(other.FileName()));

  // A log that cannot be written does not stop the caller.
  TLogger unwritable(dir.File("missing-folder/x.log"), clock);
  EXPECT_NO_THROW(context.WithLog(&unwritable).LogQuietly("lost"));

  const TContext& plain = TContext::Plain();
  EXPECT_FALSE(plain.HasSettings());
  EXPECT_THROW(plain.Settings(), std::runtime_error);
  EXPECT_EQ(plain.Setting("ExchangeTiming"), "");
  EXPECT_EQ(plain.SettingAsInt("SleepBeforeCommand", 20), 20);
  EXPECT_EQ(&plain.Clock(), &platform::SystemClock());
  EXPECT_NO_THROW(plain.LogQuietly("nowhere"));
}

}  // namespace
}  // namespace support
