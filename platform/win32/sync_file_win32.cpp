#include <windows.h>

#include <stdexcept>

#include "platform/sync_file.h"
#include "model/text.h"

namespace platform {

namespace {

std::string SystemMessage(DWORD parError) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, parError,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::u16string text(reinterpret_cast<const char16_t*>(buffer), length);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n' || text.back() == u'.')) text.pop_back();
  return model::Utf16ToUtf8(text);
}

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
    throw std::runtime_error(parWhat + mPath + ": " + SystemMessage(::GetLastError()));
  }
  std::string mPath;
  HANDLE mHandle;
};

}  // namespace

std::unique_ptr<ISyncAppendFile> OpenSyncAppendFile(const std::string& parPath) {
  const std::u16string wide = model::Utf8ToUtf16(parPath);
  // FILE_APPEND_DATA alone: every write goes to the end of the file.
  HANDLE handle = ::CreateFileW(reinterpret_cast<const wchar_t*>(wide.c_str()), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    throw std::runtime_error("Cannot open " + parPath + ": " + SystemMessage(::GetLastError()));
  return std::make_unique<TWin32SyncFile>(parPath, handle);
}

}  // namespace platform
