/*
 * Tests the platform file helpers in a temporary directory: whole-file read and write, existence
 * checks, atomic replace, exclusive append with a lock wait, rolling append under forked writers,
 * and DirectoryOf. Each test owns a TTempDir, so Entries() counts only what the helpers left
 * behind. The lock tests take an flock from the test process itself through HeldLock.
 * AppendExclusive is handed the fake clock in both clock parameters, so its retry pauses are
 * recorded rather than slept. Errors are checked by their message text, which must name the path
 * and the system's cause.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fakes/fake_clock.h"
#include "fakes/temp_dir.h"
#include "platform/files.h"

namespace {

using fakes::TTempDir;

TEST(Files, WholeFileRoundTripKeepsEveryByte) {
  TTempDir dir;
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  // The first write leaves 512 bytes. The second must truncate rather than overwrite in place, so
  // the read returns 256 bytes, not 512.
  platform::WriteAllBytes(dir.File("a.bin"), bytes + bytes);
  platform::WriteAllBytes(dir.File("a.bin"), bytes);  // truncates
  EXPECT_EQ(platform::ReadAllBytes(dir.File("a.bin")), bytes);
}

TEST(Files, ExistsOnlyForRegularFiles) {
  TTempDir dir;
  // An empty file still counts as existing.
  platform::WriteAllBytes(dir.File("f"), "");
  EXPECT_TRUE(platform::FileExists(dir.File("f")));
  EXPECT_FALSE(platform::FileExists(dir.File("missing")));
  // The directory exists but is not a regular file, so FileExists is false.
  EXPECT_FALSE(platform::FileExists(dir.Path()));
}

TEST(Files, ErrorsNameThePathAndTheCause) {
  TTempDir dir;
  const std::string missing = dir.File("no/such/file");
  // The unary plus turns each capture-less lambda into a plain function pointer, so all four share
  // one element type in the initializer list.
  for (auto op : {+[](const std::string& p) { platform::ReadAllBytes(p); },
                  +[](const std::string& p) { platform::WriteAllBytes(p, "x"); },
                  +[](const std::string& p) { platform::AppendExclusive(p, "x"); },
                  +[](const std::string& p) { platform::ReplaceFileAtomically(p, "x"); }}) {
    try {
      op(missing);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      // The message must carry the path, at least up to the missing directory, and also the
      // system's error text.
      EXPECT_NE(std::string(e.what()).find(dir.Path() + "/no/such/"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
  }
}

TEST(Files, ReplaceSwapsTheWholeContentAndLeavesNoTemporaryBehind) {
  TTempDir dir;
  const std::string path = dir.File("settings.ini");
  platform::ReplaceFileAtomically(path, "first, long content\r\n");
  ::chmod(path.c_str(), 0640);
  platform::ReplaceFileAtomically(path, "short");
  EXPECT_EQ(platform::ReadAllBytes(path), "short");
  // Only settings.ini is left in the directory: neither replace left its temporary file.
  EXPECT_EQ(dir.Entries(), 1);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(Files, FailedReplaceKeepsTheOldFileAndCleansUp) {
  TTempDir dir;
  const std::string path = dir.File("target");
  // target_dir is created beside target, so the replace of target_dir cannot touch target itself.
  std::filesystem::create_directory(path + "_dir");
  platform::WriteAllBytes(path, "old");
  // Renaming a file over a non-empty directory fails after the temporary has been written.
  const std::string blocked = path + "_dir";
  platform::WriteAllBytes(blocked + "/inside", "x");
  EXPECT_THROW(platform::ReplaceFileAtomically(blocked, "new"), std::runtime_error);
  // The neighbouring file still reads "old": the failed replace did not disturb it.
  EXPECT_EQ(platform::ReadAllBytes(path), "old");
  // Two entries remain, target and target_dir. The temporary written before the failed rename was
  // removed.
  EXPECT_EQ(dir.Entries(), 2);
}

TEST(Files, AppendCreatesThenAppends) {
  TTempDir dir;
  const std::string path = dir.File("prog.log");
  platform::AppendExclusive(path, "one\r\n");
  platform::AppendExclusive(path, "two\r\n");
  // The first call creates the file and the second appends to it. Both entries are kept in call
  // order.
  EXPECT_EQ(platform::ReadAllBytes(path), "one\r\ntwo\r\n");
}

class HeldLock {
public:
  // Opens the file, creating it if needed, and takes an exclusive flock, blocking until it gets
  // it. Any failure throws, so a test never runs without holding the lock.
  explicit HeldLock(const std::string& path) : mFd(::open(path.c_str(), O_RDWR | O_CREAT, 0666)) {
    if (mFd < 0 || ::flock(mFd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + path);
  }
  ~HeldLock() { Release(); }
  // Closing the descriptor drops the flock. The descriptor is reset to -1, so the destructor does
  // not close it a second time.
  void Release() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }

private:
  int mFd;
};

// A second writer waits half a second for the first in virtual time, then gives up with a sharing
// error instead of blocking the job or writing into the other entry.
TEST(Files, AppendGivesUpWithASharingErrorWhileAnotherWriterHoldsTheFile) {
  TTempDir dir;
  const std::string path = dir.File("prog.log");
  platform::WriteAllBytes(path, "kept");
  HeldLock lock(path);
  fakes::FakeClock clock;
  try {
    // The append gives up while the lock is held.
    platform::AppendExclusive(path, "lost?", clock, clock);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("another process"), std::string::npos) << e.what();
  }
  // The pauses add up to 500 ms, and the file still holds only "kept": nothing from the failed
  // append reached it.
  EXPECT_EQ(clock.TotalSleptMs(), 500);
  EXPECT_EQ(platform::ReadAllBytes(path), "kept");
}

TEST(Files, AppendWaitsForAWriterThatFinishesSoon) {
  TTempDir dir;
  const std::string path = dir.File("prog.log");
  HeldLock lock(path);
  fakes::FakeClock clock;
  // The lock is dropped during the third pause, so the append must succeed on the attempt that
  // follows.
  clock.OnSleep = [&] {
    if (clock.Sleeps.size() == 3) lock.Release();
  };
  EXPECT_NO_THROW(platform::AppendExclusive(path, "entry", clock, clock));
  // Exactly three pauses: no extra wait after the lock became free.
  EXPECT_EQ(clock.Sleeps.size(), 3u);
  EXPECT_EQ(platform::ReadAllBytes(path), "entry");
}

// Several processes append to one file that rolls over many times meanwhile: every entry lands
// whole, once, in the writer's order, and no file outgrows the limit.
TEST(Files, RollingAppendLosesAndTearsNothingUnderConcurrentWriters) {
  TTempDir dir;
  const std::string path = dir.File("prog.log");
  // Each file may reach 2048 bytes, and 1000 old files may be kept. At 62 bytes an entry, a file
  // holds 33 entries, so 1200 entries make about 37 files and never reach the keep limit.
  const platform::TRollOver roll{.MaxBytes = 2048, .Keep = 1000};
  constexpr int kWriters = 4, kEntries = 300;
  auto entry = [](int writer, int n) {
    char text[96];
    // An entry is 62 bytes: a 20-character header, 40 copies of a letter for its writer, and CRLF.
    // A torn or interleaved line cannot pass the comparison below.
    std::snprintf(text, sizeof text, "writer %d entry %04d %s\r\n", writer, n, std::string(40, 'a' + writer).c_str());
    return std::string(text);
  };
  std::vector<pid_t> children;
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // The child leaves with _exit, so no gtest teardown or destructor of the parent's objects runs
    // in it. Any exception becomes exit code 1, which the parent checks.
    if (pid == 0) {
      int code = 0;
      try {
        for (int n = 0; n < kEntries; ++n) platform::AppendRolling(path, entry(writer, n), roll);
      } catch (...) {
        code = 1;
      }
      ::_exit(code);
    }
    children.push_back(pid);
  }
  for (const pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> files;  // oldest first
  // Higher suffixes are older, so walking from 1000 down to 1 and then adding the live file visits
  // the entries oldest first.
  for (int i = 1000; i >= 1; --i)
    if (std::filesystem::exists(path + "." + std::to_string(i))) files.push_back(path + "." + std::to_string(i));
  files.push_back(path);
  EXPECT_GT(files.size(), 20u);
  std::map<int, int> next;  // writer: the entry expected next
  int lines = 0;
  for (const std::string& file : files) {
    const std::string bytes = fakes::ReadFile(file);
    EXPECT_LE(bytes.size(), roll.MaxBytes) << file;
    std::istringstream in(bytes);
    // getline drops the trailing \n but keeps the \r, so the line is compared with \n put back.
    for (std::string line; std::getline(in, line);) {
      int writer = -1, n = -1;
      ASSERT_EQ(std::sscanf(line.c_str(), "writer %d entry %d", &writer, &n), 2) << line;
      ASSERT_EQ(line + "\n", entry(writer, n)) << "torn in " << file;
      // next[writer] starts at 0 through the map's default, so each writer's numbers must run 0,
      // 1, 2 … across all files without gap or repeat.
      EXPECT_EQ(n, next[writer]++) << "lost or out of order in " << file;
      ++lines;
    }
  }
  EXPECT_EQ(lines, kWriters * kEntries);
}

TEST(Files, RollingKeepsTheNewestFilesAndDropsTheOldest) {
  TTempDir dir;
  const std::string path = dir.File("prog.log");
  const platform::TRollOver roll{.MaxBytes = 10, .Keep = 2};
  // Each entry is 9 bytes, so a second one would pass the 10-byte limit. Every entry therefore
  // starts a new file, and the fourth pushes "one" out past Keep = 2.
  for (const char* entry : {"one.....\n", "two.....\n", "three...\n", "four....\n"})
    platform::AppendRolling(path, entry, roll);
  EXPECT_EQ(fakes::ReadFile(path), "four....\n");
  EXPECT_EQ(fakes::ReadFile(path + ".1"), "three...\n");
  EXPECT_EQ(fakes::ReadFile(path + ".2"), "two.....\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".3"));
  // An entry larger than the limit still goes whole into a file of its own.
  platform::AppendRolling(path, std::string(25, 'x'), roll);
  // The oversized entry is not split. The previous live file moved to .1, and "three" fell out of
  // the kept two.
  EXPECT_EQ(fakes::ReadFile(path), std::string(25, 'x'));
  EXPECT_EQ(fakes::ReadFile(path + ".1"), "four....\n");
}

TEST(Files, DirectoryOfKeepsTheTrailingSeparator) {
  const struct {
    const char* Path;
    const char* Dir;
  } cases[] = {
      {"/opt/ruvex/ruvex", "/opt/ruvex/"}, {"/ruvex", "/"}, {"ruvex", ""}, {"a/b/", "a/b/"}, {"", ""},
  };
  // The result keeps everything through the last '/'. A path ending in '/' is its own directory,
  // and a name without any '/' gives an empty string.
  for (const auto& c : cases) EXPECT_EQ(platform::DirectoryOf(c.Path), c.Dir) << c.Path;
}

}  // namespace
