/*
 * Appends bytes to a file and puts each append on the disk before returning. OpenSyncAppendFile
 * opens or creates the file in append mode and takes a non-blocking exclusive flock, so a second
 * opener fails at once instead of waiting. TPosixSyncFile then owns the descriptor and closes it
 * on destruction, which also releases the lock. Append writes in a loop and then calls fsync; any
 * failure throws with the path and the system's reason.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/sync_file.h"

namespace platform {

namespace {

class TPosixSyncFile final : public ISyncAppendFile {
public:
  TPosixSyncFile(std::string parPath, int parFd) : mPath(std::move(parPath)), mFd(parFd) {}
  ~TPosixSyncFile() override { ::close(mFd); }
  TPosixSyncFile(const TPosixSyncFile&) = delete;
  TPosixSyncFile& operator=(const TPosixSyncFile&) = delete;

  void Append(const std::string& parBytes) override {
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes at done: for 10 bytes with a
    // first write of 6, the second write asks for the last 4.
    while (done < parBytes.size()) {
      const ssize_t n = ::write(mFd, parBytes.data() + done, parBytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      // A write of zero bytes also ends in Fail, so the loop cannot spin without progress.
      if (n <= 0) Fail("Cannot write to ");
      done += static_cast<std::size_t>(n);
    }
    if (::fsync(mFd) != 0) Fail("Cannot flush ");
  }

private:
  [[noreturn]] void Fail(const char* parWhat) const {
    throw std::runtime_error(parWhat + mPath + ": " + std::strerror(errno));
  }
  std::string mPath;
  int mFd;
};

}  // namespace

std::unique_ptr<ISyncAppendFile> OpenSyncAppendFile(const std::string& parPath) {
  const int fd = ::open(parPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("Cannot open " + parPath + ": " + std::strerror(errno));
  // A second writer would lose its lines once the first one rewrites the file.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved first because close may overwrite it before the message is built.
    const int error = errno;
    ::close(fd);
    throw std::runtime_error("Cannot open " + parPath + ": " +
                             (error == EWOULDBLOCK ? "another process is writing it" : std::strerror(error)));
  }
  return std::make_unique<TPosixSyncFile>(parPath, fd);
}

}  // namespace platform
