#include <windows.h>

#include <stdexcept>

#include "platform/sync_file.h"
#include "platform/win32/wide.h"

namespace platform {

namespace {

class TWin32SyncFile final : public ISyncAppendFile {
public:
  TWin32SyncFile(std::string parPath, HANDLE parHandle) : mPath(std::move(parPath)), mHandle(parHandle) {}
  ~TWin32SyncFile() override { ::CloseHandle(mHandle); }
  TWin32SyncFile(const TWin32SyncFile&) = delete;
  TWin32SyncFile& operator=(const TWin32SyncFile&) = delete;

  void Append(const std::string& parBytes) override {
    std::size_t done = 0;
    while (done < parBytes.size()) {
      DWORD written = 0;
      if (!::WriteFile(mHandle, parBytes.data() + done, static_cast<DWORD>(parBytes.size() - done), &written,
                       nullptr) ||
          written == 0)
        Fail("Cannot write to ");
      done += written;
    }
    if (!::FlushFileBuffers(mHandle)) Fail("Cannot flush ");
  }

private:
  [[noreturn]] void Fail(const char* parWhat) const {
    throw std::runtime_error(win32::LastErrorMessage(parWhat + mPath));
  }
  std::string mPath;
  HANDLE mHandle;
};

}  // namespace

std::unique_ptr<ISyncAppendFile> OpenSyncAppendFile(const std::string& parPath) {
  // FILE_APPEND_DATA alone: every write goes to the end of the file. Readers may share it, no other
  // writer may: a second one would lose its lines once the first one rewrites the file.
  HANDLE handle = ::CreateFileW(win32::Widen(parPath).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    if (::GetLastError() == ERROR_SHARING_VIOLATION)
      throw std::runtime_error("Cannot open " + parPath + ": another process is writing it");
    throw std::runtime_error(win32::LastErrorMessage("Cannot open " + parPath));
  }
  return std::make_unique<TWin32SyncFile>(parPath, handle);
}

}  // namespace platform
