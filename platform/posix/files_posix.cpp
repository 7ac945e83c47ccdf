#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/clock.h"
#include "platform/files.h"

namespace platform {
namespace {

// How long an append waits for another writer to let go of the file before giving up.
constexpr int kAppendLockWaitMs = 500;
constexpr int kAppendLockPollMs = 10;

[[noreturn]] void ThrowErrno(const std::string& what, const std::string& path, int err) {
  throw std::runtime_error(what + " \"" + path + "\": " + std::strerror(err));
}

class TFd {
public:
  explicit TFd(int fd) : mFd(fd) {}
  ~TFd() {
    if (mFd >= 0) ::close(mFd);
  }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return mFd; }
  // Closes now so that a failing close (a late write error on some file systems) is reported.
  int Close() {
    const int fd = mFd;
    mFd = -1;
    return ::close(fd);
  }

private:
  int mFd;
};

void WriteAll(int fd, const std::string& bytes, const std::string& path) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("Cannot write file", path, errno);
    }
    done += static_cast<std::size_t>(n);
  }
}

void CloseChecked(TFd& fd, const std::string& path) {
  if (fd.Close() != 0 && errno != EINTR) ThrowErrno("Cannot write file", path, errno);
}

std::string TempNameFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
}

void SyncDirectoryOf(const std::string& path) {
  std::string dir = DirectoryOf(path);
  if (dir.empty()) dir = ".";
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename itself succeeded; durability of the entry is best effort here
  ::fsync(fd);
  ::close(fd);
}

// Writes the temporary (created with the given flag), puts it on the disk, renames it over the path.
void ReplaceThrough(const std::string& path, const std::string& bytes, const std::string& temp, int createFlag) {
  TFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | createFlag | O_CLOEXEC, 0666));
  if (fd.Get() < 0) ThrowErrno("Cannot create file", temp, errno);
  try {
    // A replaced file keeps the permissions it had.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) ::fchmod(fd.Get(), st.st_mode & 07777);
    WriteAll(fd.Get(), bytes, temp);
    if (::fsync(fd.Get()) != 0) ThrowErrno("Cannot write file", temp, errno);
    CloseChecked(fd, temp);
    if (::rename(temp.c_str(), path.c_str()) != 0) ThrowErrno("Cannot replace file", path, errno);
  } catch (...) {
    ::unlink(temp.c_str());
    throw;
  }
  SyncDirectoryOf(path);
}

// Writers of the same file take this lock; a second one waits a little, then reports a sharing error
// instead of interleaving its entry with the first writer's.
void LockForAppend(const TFd& fd, const std::string& path, IClock& clock, ISleeper& sleeper) {
  const std::int64_t deadline = clock.MonotonicMs() + kAppendLockWaitMs;
  while (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) ThrowErrno("Cannot lock file", path, errno);
    if (clock.MonotonicMs() >= deadline) {
      throw std::runtime_error("Cannot write file \"" + path + "\": the file is being written by another process");
    }
    sleeper.SleepMs(kAppendLockPollMs);
  }
}

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ReadAllBytes(const std::string& path) {
  TFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) ThrowErrno("Cannot open file", path, errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowErrno("Cannot read file", path, errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

void WriteAllBytes(const std::string& path, const std::string& bytes) {
  TFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (fd.Get() < 0) ThrowErrno("Cannot create file", path, errno);
  WriteAll(fd.Get(), bytes, path);
  CloseChecked(fd, path);
}

void ReplaceFileAtomically(const std::string& path, const std::string& bytes) {
  ReplaceThrough(path, bytes, TempNameFor(path), O_EXCL);
}

void ReplaceFileAtomically(const std::string& path, const std::string& bytes, const std::string& temp) {
  ReplaceThrough(path, bytes, temp, O_TRUNC);
}

void AppendExclusive(const std::string& path, const std::string& bytes) {
  AppendExclusive(path, bytes, SystemClock(), SystemSleeper());
}

void AppendExclusive(const std::string& path, const std::string& bytes, IClock& clock, ISleeper& sleeper) {
  TFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (fd.Get() < 0) ThrowErrno("Cannot open file", path, errno);
  LockForAppend(fd, path, clock, sleeper);
  WriteAll(fd.Get(), bytes, path);
  CloseChecked(fd, path);  // closing releases the lock
}

void AppendRolling(const std::string& path, const std::string& bytes, const TRollOver& roll) {
  AppendRolling(path, bytes, roll, SystemClock(), SystemSleeper());
}

void AppendRolling(const std::string& path, const std::string& bytes, const TRollOver& roll, IClock& clock,
                   ISleeper& sleeper) {
  if (roll.MaxBytes == 0) return AppendExclusive(path, bytes, clock, sleeper);
  for (;;) {
    TFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (fd.Get() < 0) ThrowErrno("Cannot open file", path, errno);
    LockForAppend(fd, path, clock, sleeper);
    struct stat held {}, named {};
    if (::fstat(fd.Get(), &held) != 0) ThrowErrno("Cannot read file", path, errno);
    // Another writer rolled the file over while this one waited for the lock: the entry belongs in
    // the new file, which the path names now.
    if (::stat(path.c_str(), &named) != 0 || named.st_ino != held.st_ino || named.st_dev != held.st_dev) continue;
    const auto size = static_cast<std::uint64_t>(held.st_size);
    if (size > 0 && size + bytes.size() > roll.MaxBytes) {
      // Renamed while locked: writers waiting on the old file find it renamed once the lock goes.
      const int keep = roll.Keep < 1 ? 1 : roll.Keep;
      for (int i = keep - 1; i >= 1; --i) {
        const std::string from = path + "." + std::to_string(i), to = path + "." + std::to_string(i + 1);
        if (::rename(from.c_str(), to.c_str()) != 0 && errno != ENOENT) ThrowErrno("Cannot roll over file", from, errno);
      }
      if (::rename(path.c_str(), (path + ".1").c_str()) != 0) ThrowErrno("Cannot roll over file", path, errno);
      continue;
    }
    WriteAll(fd.Get(), bytes, path);
    CloseChecked(fd, path);
    return;
  }
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace platform
