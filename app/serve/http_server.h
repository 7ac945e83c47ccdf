#pragma once
// The HTTP side of the service: one listening socket, one thread per connection (requests of a
// connection are answered in order, and a request may wait for its task for up to the time it
// asked for), bodies over the limit refused with 413. A connection that brings no request for the
// idle time, or is slower than that over reading one in or taking its answer, is closed, so idle
// or stalled clients cannot hold every connection.
#include <chrono>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "app/serve/router.h"

namespace serve {

class TClientGate;

class THttpServer {
public:
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
  static constexpr std::size_t kMaxConnections = 256;
  static constexpr std::chrono::milliseconds kIdleTime{60'000};

  // Binds to ADDRESS:PORT (port 0: a free one); throws std::runtime_error when it cannot.
  THttpServer(TPrinterService& parService, TCorsPolicy parCors, const std::string& parAddress, unsigned short parPort,
              std::chrono::milliseconds parIdleTime = kIdleTime);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // The address and port it listens on, as "127.0.0.1:8001".
  std::string Where() const;
  // The settings the administration page shows; the listening address and whether it is a
  // loopback one are filled in here. Call before Run().
  void SetFacts(TServiceFacts parFacts);
  // Who may call the service, checked on each request before its body is read (see client_access.h).
  // parGate must outlive the server; call before Run().
  void SetClientGate(TClientGate& parGate);
  // The web access from the next request on; may be called from any thread while it serves.
  void SetCors(TCorsPolicy parCors);
  // Serves until SIGINT or SIGTERM, or Stop() or RequestStop(); then closes every connection.
  void Run();
  void Stop();
  // Makes Run() return and close down on its own thread; may be called from any thread, also before Run().
  void RequestStop();

private:
  struct TImpl;
  std::unique_ptr<TImpl> mImpl;
};

// "ADDR:PORT" ("[::1]:8001" for IPv6); false when it is not one.
bool ParseListenAddress(const std::string& parText, std::string& parAddress, unsigned short& parPort);

}  // namespace serve
