#pragma once
// End-to-end pieces for the HTTP service: `ruvex serve` started as a child process in a ruvex
// home folder, and curl as its client. POSIX only.
#include <sys/types.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "e2e/e2e_harness.h"

namespace serve_e2e {

using TJson = nlohmann::ordered_json;

struct THttpResult {
  int Status = 0;
  std::string Body;
  TJson Json() const;  // the body as JSON (null when it is none)
};

// A running `ruvex serve --listen 127.0.0.1:0`; stopped with SIGTERM when destroyed.
class TService {
public:
  // Starts the service, with more options when given, and waits until its first detection has ended.
  // A descriptor limit above 0 is set for the service's process alone, soft and hard (`ulimit -n`).
  TService(const e2e::TRuvexHome& home, const std::vector<std::string>& serialPorts,
           const std::vector<std::string>& options = {}, int descriptorLimit = 0);
  ~TService();
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  const std::string& Url() const { return mUrl; }
  THttpResult Get(const std::string& path, const std::vector<std::string>& extra = {}) const;
  THttpResult Post(const std::string& path, const std::string& body, const std::vector<std::string>& extra = {}) const;
  // Ends the service at once, as a crash would.
  void Kill();
  // Asks the service to stop with SIGTERM, as an init system does; its exit code (-1: not a normal exit).
  int Stop();

private:
  THttpResult Curl(std::vector<std::string> args) const;
  const e2e::TRuvexHome& mHome;
  pid_t mPid = -1;
  int mOut = -1;
  std::string mUrl;
};

// Waits until the emulator's journal has a line containing piece (at most 20 s), woken by
// changes of the file rather than by polling.
bool WaitForJournal(const e2e::TEmulator& emulator, const std::string& folder, const std::string& name,
                    const std::string& piece);

// The settings lines that name a TCP printer for the service.
std::vector<std::string> TcpPrinterSettings(const std::string& id, const std::string& fpType, int port);

// An emulated family as the tests name it; Unmapped is a payment type it has no code for (null: none).
struct TFamily {
  const char* Emulated;
  const char* FpType;
  const char* FpNo;
  const char* FpMem;
  const char* Unmapped;
};

void PrintTo(const TFamily& family, std::ostream* out);

inline const TFamily kFamilies[] = {
    {"daisy", "Daisy", "DY448967", "36607003", "bank"},
    {"datecs-a", "DatecsA", "DT517985", "02517985", "reserved1"},
    {"datecs-b", "DatecsB", "DT636414", "02636414", "check"},
    {"datecs-c", "DatecsC", "DT279013", "02279013", "check"},
    {"eltrade", "Eltrade", "ED311662", "44311662", nullptr},
    {"tremol", "Tremol", "ZK133759", "50163145", nullptr},
};

// One emulated device of that family over TCP (faults as the emulator's --fault rules, then any
// other options of the emulator), named "till" in the settings, and the service.
struct TTill {
  e2e::TRuvexHome Home;
  e2e::TEmulator Device;
  std::unique_ptr<TService> Service;

  TTill(const std::string& emulated, const std::string& fpType, const std::vector<std::string>& faults = {},
        const std::vector<std::string>& moreSettings = {}, const std::vector<std::string>& emulatorOptions = {});
  explicit TTill(const TFamily& family, const std::vector<std::string>& faults = {},
                 const std::vector<std::string>& moreSettings = {},
                 const std::vector<std::string>& emulatorOptions = {})
      : TTill(family.Emulated, family.FpType, faults, moreSettings, emulatorOptions) {}
};

}  // namespace serve_e2e
