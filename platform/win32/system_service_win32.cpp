/*
 * Runs the program as a Windows service, and installs, removes and places it. RunAsService hands a
 * one-entry table to the dispatcher, whose thread enters Main through gService; Main reports start
 * pending, runs the body, then reports stopped with the body's code. The body calls Running with a
 * stop callback once it serves, and Ending before it tears down. A stop or shutdown control calls
 * BeginStop, which runs that callback and starts a thread repeating "stop pending" until the body
 * returns. All status reports and stop state share mGuard.
 */
#include "platform/system_service.h"

#include <shlobj.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "platform/win32/wide.h"

namespace platform {

namespace {

// How long the manager waits for the next word from a starting or stopping service. While a stop
// waits for devices to finish their jobs the service repeats "stop pending" more often than that,
// so a long receipt is not taken for a hung service.
constexpr DWORD kWaitHintMs = 10'000;
// Kept well below kWaitHintMs (2 s against 10 s), so the manager hears a new checkpoint long
// before its hint runs out.
constexpr std::chrono::seconds kStopProgressEvery{2};

class TScmService final : public IServiceHost {
public:
  // The body is kept by reference, so parBody must outlive this object; RunAsService keeps it
  // alive across the whole dispatcher call.
  TScmService(std::wstring parName, const std::function<int(IServiceHost&)>& parBody)
      : mName(std::move(parName)), mBody(parBody) {}

  // ServiceMain: runs on a thread of the dispatcher while the main thread serves the controls.
  void Main() {
    // Without a status handle no state can be reported, so the body never runs and the exit code
    // is 1.
    mHandle = RegisterServiceCtrlHandlerExW(mName.c_str(), &TScmService::Control, this);
    if (!mHandle) {
      mExitCode = 1;
      return;
    }
    {
      std::lock_guard<std::mutex> lock(mGuard);
      // This is the first pending report, so its checkpoint is 1.
      Report(SERVICE_START_PENDING, 0, kWaitHintMs);
    }
    int code = 1;
    try {
      // An exception from the body counts as exit code 1, so a STOPPED report still follows.
      code = mBody(*this);
    } catch (...) {
      code = 1;
    }
    {
      std::lock_guard<std::mutex> lock(mGuard);
      // Set under the lock, so the progress thread's predicate sees it on wake-up.
      mEnded = true;
    }
    mEnd.notify_all();
    // Joined before the final report, so no "stop pending" can reach the manager after STOPPED.
    if (mProgress.joinable()) mProgress.join();
    std::lock_guard<std::mutex> lock(mGuard);
    mExitCode = code;
    Report(SERVICE_STOPPED, code, 0);
  }

  void Running(std::function<void()> parStop) override {
    {
      std::lock_guard<std::mutex> lock(mGuard);
      // A stop that came during start-up found mStop empty, so the callback runs below, outside
      // the lock, and RUNNING is never reported.
      if (!mStopAsked) {
        mStop = std::move(parStop);
        Report(SERVICE_RUNNING, 0, 0);
        return;
      }
    }
    parStop();  // the system shut down while the service was starting
  }

  void Ending() override {
    std::lock_guard<std::mutex> lock(mGuard);
    // Taking mGuard waits out a BeginStop that is running the callback; once Ending returns, the
    // callback is never called again.
    mStop = nullptr;
  }

  int ExitCode() const { return mExitCode; }

private:
  static DWORD WINAPI Control(DWORD parControl, DWORD, void*, void* parSelf) {
    switch (parControl) {
      case SERVICE_CONTROL_STOP:
      // Stop and shutdown end alike; interrogate is answered with NO_ERROR alone, and any other
      // control is refused.
      case SERVICE_CONTROL_SHUTDOWN: static_cast<TScmService*>(parSelf)->BeginStop(); return NO_ERROR;
      case SERVICE_CONTROL_INTERROGATE: return NO_ERROR;
      default: return ERROR_CALL_NOT_IMPLEMENTED;
    }
  }

  // The stop is called with mGuard held, so that Ending() cannot return while it runs.
  void BeginStop() {
    std::lock_guard<std::mutex> lock(mGuard);
    // A second stop, or one after the body returned, does nothing, so mProgress is started at most
    // once.
    if (mStopAsked || mEnded) return;
    mStopAsked = true;
    Report(SERVICE_STOP_PENDING, 0, kWaitHintMs);
    mProgress = std::thread([this] { ReportStopProgress(); });
    if (mStop) mStop();
    mStop = nullptr;
  }

  void ReportStopProgress() {
    std::unique_lock<std::mutex> lock(mGuard);
    // wait_for returns false only when it times out with mEnded still false; each timeout sends
    // another report. A 7 s stop adds reports at about 2, 4 and 6 s.
    while (!mEnd.wait_for(lock, kStopProgressEvery, [this] { return mEnded; }))
      Report(SERVICE_STOP_PENDING, 0, kWaitHintMs);
  }

  // Called with mGuard held.
  void Report(DWORD parState, int parExitCode, DWORD parWaitHint) {
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = parState;
    // Stop and shutdown are accepted only in the RUNNING report; pending and stopped reports
    // accept no controls.
    status.dwControlsAccepted = parState == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    // A nonzero body code travels as a service-specific error: 3 gives
    // ERROR_SERVICE_SPECIFIC_ERROR with specific code 3.
    status.dwWin32ExitCode = parExitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
    status.dwServiceSpecificExitCode = static_cast<DWORD>(parExitCode);
    const bool pending = parState == SERVICE_START_PENDING || parState == SERVICE_STOP_PENDING;
    // Rises with each pending report and is 0 in running and stopped reports.
    status.dwCheckPoint = pending ? ++mCheckPoint : 0;
    status.dwWaitHint = parWaitHint;
    SetServiceStatus(mHandle, &status);
  }

  const std::wstring mName;
  const std::function<int(IServiceHost&)>& mBody;
  SERVICE_STATUS_HANDLE mHandle = nullptr;
  std::mutex mGuard;
  std::condition_variable mEnd;
  std::function<void()> mStop;  // guarded by mGuard
  bool mStopAsked = false;      // guarded by mGuard
  bool mEnded = false;          // guarded by mGuard: the body has returned
  DWORD mCheckPoint = 0;        // guarded by mGuard
  std::thread mProgress;
  int mExitCode = 0;
};

// The dispatcher calls ServiceMain without a context: one service per process.
TScmService* gService = nullptr;

// gService is set before the dispatcher starts and cleared after it returns, so it is valid
// whenever this runs.
void WINAPI ServiceMain(DWORD, LPWSTR*) { gService->Main(); }

class TScHandle {
public:
  explicit TScHandle(SC_HANDLE parHandle) : mHandle(parHandle) {}
  ~TScHandle() {
    if (mHandle) CloseServiceHandle(mHandle);
  }
  TScHandle(const TScHandle&) = delete;
  TScHandle& operator=(const TScHandle&) = delete;
  SC_HANDLE Get() const { return mHandle; }

private:
  SC_HANDLE mHandle;
};

SC_HANDLE OpenManager(DWORD parAccess) {
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, parAccess);
  if (!manager) throw std::runtime_error(win32::LastErrorMessage("Cannot open the service manager"));
  return manager;
}

std::wstring Quoted(const std::string& parPath) { return L"\"" + win32::Widen(parPath) + L"\""; }

}  // namespace

std::optional<int> RunAsService(const std::string& parName, const std::function<int(IServiceHost&)>& parBody) {
  std::wstring name = win32::Widen(parName);
  TScmService service(name, parBody);
  gService = &service;
  SERVICE_TABLE_ENTRYW table[] = {{name.data(), &ServiceMain}, {nullptr, nullptr}};
  const BOOL connected = StartServiceCtrlDispatcherW(table);
  // Read at once, before gService is cleared or the error is otherwise overwritten.
  const DWORD error = GetLastError();
  gService = nullptr;
  if (connected) return service.ExitCode();
  // The process was not started by the service manager, for example from a console; nullopt lets
  // the caller run normally.
  if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) return std::nullopt;
  throw std::runtime_error(win32::LastErrorMessage("Cannot connect to the service manager", error));
}

void InstallService(const std::string& parName, const std::string& parDisplayName, const std::string& parExecutable,
                    const std::string& parArguments) {
  const TScHandle manager(OpenManager(SC_MANAGER_CREATE_SERVICE));
  // Quoting keeps an executable path with spaces one token; the arguments are appended as given.
  const std::wstring commandLine = Quoted(parExecutable) + L" " + win32::Widen(parArguments);
  const TScHandle service(CreateServiceW(manager.Get(), win32::Widen(parName).c_str(),
                                         win32::Widen(parDisplayName).c_str(), SERVICE_START | SERVICE_QUERY_STATUS,
                                         SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                         commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (!service.Get()) throw std::runtime_error(win32::LastErrorMessage("Cannot register the service " + parName));
  // A start failure leaves the service registered.
  if (!StartServiceW(service.Get(), 0, nullptr))
    throw std::runtime_error(win32::LastErrorMessage("The service " + parName + " is registered but did not start"));
}

void UninstallService(const std::string& parName, int parStopWaitMs) {
  const TScHandle manager(OpenManager(SC_MANAGER_CONNECT));
  const TScHandle service(
      OpenServiceW(manager.Get(), win32::Widen(parName).c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (!service.Get()) throw std::runtime_error(win32::LastErrorMessage("Cannot open the service " + parName));
  SERVICE_STATUS status{};
  // If the stop control fails, for example because the service is not running, deletion still goes
  // ahead.
  if (ControlService(service.Get(), SERVICE_CONTROL_STOP, &status)) {
    // The manager has no call that waits for a state: ask at a tenth of a second, as its own tools do.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(parStopWaitMs);
    // A failed query ends the wait early; deletion is attempted whether or not the service reached
    // STOPPED.
    while (status.dwCurrentState != SERVICE_STOPPED && std::chrono::steady_clock::now() < deadline) {
      Sleep(100);
      if (!QueryServiceStatus(service.Get(), &status)) break;
    }
  }
  if (!DeleteService(service.Get()))
    throw std::runtime_error(win32::LastErrorMessage("Cannot remove the service " + parName));
}

std::string ServiceDataFolder(const std::string& parName) {
  wchar_t common[MAX_PATH];
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, common)))
    throw std::runtime_error("Cannot find the folder for all users' program data");
  // Ends in a backslash: name "X" gives the common folder followed by "\X\".
  return win32::Narrow(common) + "\\" + parName + "\\";
}

std::string AsFolder(const std::string& parPath) {
  const std::wstring wide = win32::Widen(parPath);
  std::wstring full(MAX_PATH, L'\0');
  DWORD size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  // When the buffer is short the call returns the size needed including the terminator, so the
  // second call fits; on success it returns the length without it.
  if (size >= full.size()) {
    full.resize(size);
    size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  // A failure (0) or a still-short buffer leaves full empty, and the path given is used as it is.
  full.resize(size < full.size() ? size : 0);
  std::string folder = full.empty() ? parPath : win32::Narrow(full);
  // A backslash is appended only when neither separator kind is already last.
  return !folder.empty() && (folder.back() == '\\' || folder.back() == '/') ? folder : folder + "\\";
}

void MakeFolders(const std::string& parPath) {
  std::error_code ec;
  // Existing folders are not an error; other failures come back in ec rather than as an exception.
  std::filesystem::create_directories(std::filesystem::path(win32::Widen(parPath)), ec);
  if (ec) throw std::runtime_error("Cannot create the folder \"" + parPath + "\": " + ec.message());
}

}  // namespace platform
