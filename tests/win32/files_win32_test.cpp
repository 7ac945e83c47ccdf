/*
 * Exercises the platform file functions on real files in a temporary folder: whole-file reads and
 * writes, existence checks, atomic replacement, exclusive and rolling appends, and DirectoryOf.
 * HeldFile plays another process by keeping a handle open with chosen access and share flags,
 * which shows which sharing modes block which operation. Paths are UTF-8 and are widened for the
 * Win32 calls.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "fakes/fake_clock.h"
#include "fakes/temp_dir.h"
#include "platform/files.h"
#include "platform/win32/wide.h"

namespace {

using fakes::TTempDir;

// Another program holding the file open with the given access and share mode.
class HeldFile {
public:
  // OPEN_ALWAYS creates the file if it is missing, so a holder can exist before any test writes
  // the file.
  HeldFile(const std::string& path, DWORD access, DWORD share)
      : mHandle(CreateFileW(platform::win32::Widen(path).c_str(), access, share, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (mHandle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot hold " + path);
  }
  ~HeldFile() { Release(); }
  // Resetting the handle lets a test drop the hold early; the destructor then closes nothing.
  void Release() {
    if (mHandle != INVALID_HANDLE_VALUE) CloseHandle(mHandle);
    mHandle = INVALID_HANDLE_VALUE;
  }

private:
  HANDLE mHandle;
};

TEST(Win32Files, WholeFileRoundTripKeepsEveryByteUnderACyrillicName) {
  TTempDir dir;
  const std::string path = dir.File("Каса №1.txt");
  std::string bytes;
  // Every byte value from 0 to 255 is written twice and then once. Reading back exactly 256 bytes
  // shows that the second write truncated the file.
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  platform::WriteAllBytes(path, bytes + bytes);
  platform::WriteAllBytes(path, bytes);  // truncates
  EXPECT_EQ(platform::ReadAllBytes(path), bytes);
  EXPECT_TRUE(platform::FileExists(path));
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(platform::win32::Widen(path))));
}

TEST(Win32Files, ExistsOnlyForRegularFiles) {
  TTempDir dir;
  platform::WriteAllBytes(dir.File("f"), "");
  EXPECT_TRUE(platform::FileExists(dir.File("f")));
  EXPECT_FALSE(platform::FileExists(dir.File("missing")));
  // A folder is not a regular file.
  EXPECT_FALSE(platform::FileExists(dir.Path()));
}

TEST(Win32Files, ErrorsNameThePath) {
  TTempDir dir;
  const std::string missing = dir.File("no\\such\\file");
  // The unary plus turns each captureless lambda into a plain function pointer, so all four share
  // one type in the list. Missing folders give Windows error code 3.
  for (auto op : {+[](const std::string& p) { platform::ReadAllBytes(p); },
                  +[](const std::string& p) { platform::WriteAllBytes(p, "x"); },
                  +[](const std::string& p) { platform::AppendExclusive(p, "x"); },
                  +[](const std::string& p) { platform::ReplaceFileAtomically(p, "x"); }}) {
    try {
      op(missing);
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(dir.Path() + "\\no\\such\\"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("(code 3)"), std::string::npos) << e.what();  // path not found
    }
  }
}

TEST(Win32Files, ReplaceSwapsTheWholeContentAndLeavesNoTemporaryBehind) {
  TTempDir dir;
  const std::string path = dir.File("ruvex.exe.ini");
  platform::ReplaceFileAtomically(path, "first, long content\r\n");
  platform::ReplaceFileAtomically(path, "short");
  EXPECT_EQ(platform::ReadAllBytes(path), "short");
  // A single entry means no temporary file is left next to the target.
  EXPECT_EQ(dir.Entries(), 1);
}

TEST(Win32Files, ReplaceWhileAReaderHoldsTheFileFailsCleanlyAndKeepsTheOldContent) {
  TTempDir dir;
  const std::string path = dir.File("ruvex.exe.ini");
  platform::WriteAllBytes(path, "old");
  {
    HeldFile reader(path, GENERIC_READ, FILE_SHARE_READ);  // shares no deletion, so no rename over it
    EXPECT_THROW(platform::ReplaceFileAtomically(path, "new"), std::runtime_error);
  }
  // The old content is intact and no temporary file remains after the failed replace.
  EXPECT_EQ(platform::ReadAllBytes(path), "old");
  EXPECT_EQ(dir.Entries(), 1);
}

TEST(Win32Files, AppendCreatesThenAppendsAlsoWhileAViewerHasTheLogOpen) {
  TTempDir dir;
  const std::string path = dir.File("ruvex.exe.log");
  platform::AppendExclusive(path, "one\r\n");
  // The viewer shares writing, so the append goes ahead while it is open.
  HeldFile viewer(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  platform::AppendExclusive(path, "two\r\n");
  EXPECT_EQ(platform::ReadAllBytes(path), "one\r\ntwo\r\n");
}

// A second writer waits half a second for the first in virtual time, then gives up with a sharing
// error instead of blocking the job or writing into the other entry.
TEST(Win32Files, AppendGivesUpWithASharingErrorWhileAnotherWriterHoldsTheFile) {
  TTempDir dir;
  const std::string path = dir.File("ruvex.exe.log");
  platform::WriteAllBytes(path, "kept");
  HeldFile writer(path, GENERIC_WRITE, FILE_SHARE_READ);
  fakes::FakeClock clock;
  try {
    platform::AppendExclusive(path, "lost?", clock, clock);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("another process"), std::string::npos) << e.what();
  }
  // With a FakeClock, the half-second of retries passes in virtual time without any real waiting.
  EXPECT_EQ(clock.TotalSleptMs(), 500);
  writer.Release();
  EXPECT_EQ(platform::ReadAllBytes(path), "kept");
}

TEST(Win32Files, AppendWaitsForAWriterThatFinishesSoon) {
  TTempDir dir;
  const std::string path = dir.File("ruvex.exe.log");
  HeldFile writer(path, GENERIC_WRITE, FILE_SHARE_READ);
  fakes::FakeClock clock;
  // The holder is released after the third sleep, so the attempt after it succeeds.
  clock.OnSleep = [&] {
    if (clock.Sleeps.size() == 3) writer.Release();
  };
  EXPECT_NO_THROW(platform::AppendExclusive(path, "entry", clock, clock));
  EXPECT_EQ(clock.Sleeps.size(), 3u);
  EXPECT_EQ(platform::ReadAllBytes(path), "entry");
}

// Rolled over while no one else holds the file; while a viewer holds it without sharing deletion
// the entry still lands, in the file as it is, and the next entry rolls it over.
TEST(Win32Files, RollingRenamesTheFullFileAndLosesNoEntryWhileAViewerHoldsIt) {
  TTempDir dir;
  const std::string path = dir.File("ruvex.exe.log");
  // Each entry is 9 bytes, and two of them total 18, more than MaxBytes of 10. So the second
  // append first renames the full file to ".1".
  const platform::TRollOver roll{.MaxBytes = 10, .Keep = 2};
  platform::AppendRolling(path, "one.....\n", roll);
  platform::AppendRolling(path, "two.....\n", roll);
  EXPECT_EQ(fakes::ReadFile(path), "two.....\n");
  EXPECT_EQ(fakes::ReadFile(path + ".1"), "one.....\n");
  {
    HeldFile viewer(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    // Without delete sharing the rename fails, so the entry is appended in place, giving 18 bytes.
    platform::AppendRolling(path, "three...\n", roll);
  }
  EXPECT_EQ(fakes::ReadFile(path), "two.....\nthree...\n");
  platform::AppendRolling(path, "four....\n", roll);
  EXPECT_EQ(fakes::ReadFile(path), "four....\n");
  EXPECT_EQ(fakes::ReadFile(path + ".1"), "two.....\nthree...\n");
}

TEST(Win32Files, DirectoryOfTakesEitherSeparator) {
  // The trailing separator, either backslash or slash, is kept. A bare file name gives an empty
  // string.
  EXPECT_EQ(platform::DirectoryOf("C:\\Каса\\ruvex.exe"), "C:\\Каса\\");
  EXPECT_EQ(platform::DirectoryOf("Z:/work/ruvex.exe"), "Z:/work/");
  EXPECT_EQ(platform::DirectoryOf("ruvex.exe"), "");
}

}  // namespace
