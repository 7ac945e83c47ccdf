#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

// How long an append waits for another writer to let go of the file before giving up.
constexpr int kAppendLockWaitMs = 500;
constexpr int kAppendLockPollMs = 10;

class THandle {
public:
  explicit THandle(HANDLE h) : mHandle(h) {}
  ~THandle() {
    if (mHandle != INVALID_HANDLE_VALUE) CloseHandle(mHandle);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  THandle(THandle&& parOther) noexcept : mHandle(parOther.mHandle) { parOther.mHandle = INVALID_HANDLE_VALUE; }
  HANDLE Get() const { return mHandle; }
  bool Valid() const { return mHandle != INVALID_HANDLE_VALUE; }

private:
  HANDLE mHandle;
};

void WriteAll(HANDLE h, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
    if (!WriteFile(h, bytes.data() + done, chunk, &written, nullptr))
      throw std::runtime_error(win32::LastErrorMessage("Cannot write file \"" + path + "\""));
    done += written;
  }
}

// Unique per process and call, so that two runs replacing one file never share a temporary.
std::string TempNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++);
}

// Writes the temporary (created as the disposition says), puts it on the disk, renames it over the
// path; the rename is written through before it returns.
void ReplaceThrough(const std::string& path, const std::string& bytes, const std::string& temp, DWORD disposition) {
  const std::wstring wideTemp = win32::Widen(temp);
  try {
    {
      THandle h(CreateFileW(wideTemp.c_str(), GENERIC_WRITE, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!h.Valid()) throw std::runtime_error(win32::LastErrorMessage("Cannot create file \"" + temp + "\""));
      WriteAll(h.Get(), bytes, temp);
      if (!FlushFileBuffers(h.Get()))
        throw std::runtime_error(win32::LastErrorMessage("Cannot write file \"" + temp + "\""));
    }
    if (!MoveFileExW(wideTemp.c_str(), win32::Widen(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      throw std::runtime_error(win32::LastErrorMessage("Cannot replace file \"" + path + "\""));
  } catch (...) {
    DeleteFileW(wideTemp.c_str());
    throw;
  }
}

// Opens for appending with that share mode; a writer holding the file is waited for a little, then
// the sharing error is reported instead of interleaving entries.
THandle OpenForAppend(const std::string& path, DWORD share, IClock& clock, ISleeper& sleeper) {
  const std::wstring wide = win32::Widen(path);
  const std::int64_t deadline = clock.MonotonicMs() + kAppendLockWaitMs;
  for (;;) {
    HANDLE h = CreateFileW(wide.c_str(), FILE_APPEND_DATA, share, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return THandle(h);
    const DWORD code = GetLastError();
    if (code != ERROR_SHARING_VIOLATION && code != ERROR_LOCK_VIOLATION)
      throw std::runtime_error(win32::LastErrorMessage("Cannot open file \"" + path + "\"", code));
    if (clock.MonotonicMs() >= deadline)
      throw std::runtime_error("Cannot write file \"" + path + "\": the file is being written by another process");
    sleeper.SleepMs(kAppendLockPollMs);
  }
}

}  // namespace

bool FileExists(const std::string& path) {
  DWORD attributes = GetFileAttributesW(win32::Widen(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadAllBytes(const std::string& path) {
  THandle h(CreateFileW(win32::Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) throw std::runtime_error(win32::LastErrorMessage("Cannot open file \"" + path + "\""));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h.Get(), buffer, sizeof buffer, &n, nullptr))
      throw std::runtime_error(win32::LastErrorMessage("Cannot read file \"" + path + "\""));
    if (n == 0) return bytes;
    bytes.append(buffer, n);
  }
}

void WriteAllBytes(const std::string& path, const std::string& bytes) {
  THandle h(CreateFileW(win32::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.Valid()) throw std::runtime_error(win32::LastErrorMessage("Cannot create file \"" + path + "\""));
  WriteAll(h.Get(), bytes, path);
}

void ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
  ReplaceThrough(path, bytes, TempNameFor(path), CREATE_NEW);
}

void ReplaceFileAtomically(const std::string& path, const std::string& bytes, const std::string& temp) {
  ReplaceThrough(path, bytes, temp, CREATE_ALWAYS);
}

void AppendExclusive(const std::string& path, const std::string& bytes) {
  AppendExclusive(path, bytes, SystemClock(), SystemSleeper());
}

void AppendExclusive(const std::string& path, const std::string& bytes, IClock& clock, ISleeper& sleeper) {
  THandle h = OpenForAppend(path, FILE_SHARE_READ, clock, sleeper);
  WriteAll(h.Get(), bytes, path);
}

void AppendRolling(const std::string& path, const std::string& bytes, const TRollOver& roll) {
  AppendRolling(path, bytes, roll, SystemClock(), SystemSleeper());
}

void AppendRolling(const std::string& path, const std::string& bytes, const TRollOver& roll, IClock& clock,
                   ISleeper& sleeper) {
  if (roll.MaxBytes == 0) return AppendExclusive(path, bytes, clock, sleeper);
  const std::wstring wide = win32::Widen(path);
  for (;;) {
    // Sharing deletion lets this writer rename the file it holds; other writers stay shut out.
    THandle h = OpenForAppend(path, FILE_SHARE_READ | FILE_SHARE_DELETE, clock, sleeper);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(h.Get(), &size))
      throw std::runtime_error(win32::LastErrorMessage("Cannot read file \"" + path + "\""));
    const auto held = static_cast<std::uint64_t>(size.QuadPart);
    if (held > 0 && held + bytes.size() > roll.MaxBytes) {
      const int keep = roll.Keep < 1 ? 1 : roll.Keep;
      // Only the rolled files there are moved up, so a roll-over costs what is kept, not the limit,
      // while the other writers wait for this one.
      int last = 0;
      while (last + 1 < keep && FileExists(path + "." + std::to_string(last + 1))) ++last;
      for (int i = last; i >= 1; --i)
        MoveFileExW(win32::Widen(path + "." + std::to_string(i)).c_str(),
                    win32::Widen(path + "." + std::to_string(i + 1)).c_str(), MOVEFILE_REPLACE_EXISTING);
      // A reader that holds the file without sharing deletion keeps it in place: the entry is then
      // written to it as it is, and the next entry tries again.
      if (MoveFileExW(wide.c_str(), win32::Widen(path + ".1").c_str(), MOVEFILE_REPLACE_EXISTING)) continue;
    }
    WriteAll(h.Get(), bytes, path);
    return;
  }
}

std::string DirectoryOf(const std::string& path) {
  auto pos = path.find_last_of("\\/");
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

}  // namespace platform
