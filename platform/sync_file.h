#pragma once
// A file that is only ever appended to, each append on the disk before it returns (the task
// journal). One implementation per operating system.
#include <memory>
#include <string>

namespace platform {

class ISyncAppendFile {
public:
  virtual ~ISyncAppendFile() = default;
  // Writes the bytes at the end and waits until the system has them on the disk; throws
  // std::runtime_error with the path and the system's reason.
  virtual void Append(const std::string& parBytes) = 0;
};

// Opens (creates when missing) for appending, as the only writer until it is closed; throws
// std::runtime_error when it cannot, or when another open file (in any process) writes it.
std::unique_ptr<ISyncAppendFile> OpenSyncAppendFile(const std::string& parPath);

}  // namespace platform
