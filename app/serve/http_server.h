#pragma once
// The HTTP side of the service: one listening socket and one thread that does the reading and
// writing of every connection, each connection holding its socket and nothing else of the
// system's; a complete request is answered on a worker thread (it may wait for its task for up to
// the time it asked for), and the requests of a connection are answered in order. Bodies over the
// limit are refused with 413.
//
// No client can take the service down by holding connections: their number is capped below the
// process's descriptor limit, with room left for the devices, the journal and the log; a new
// connection past the cap closes the one that has waited longest for a request head, or is
// refused with 503 when every connection has a request under way; a connection that has not sent a
// complete head within the head time of opening (or of the head's first byte), that brings no
// request for the idle time, or is slower than that over a body or over taking its answer, is
// closed. Running out of descriptors is logged and waited out.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "app/serve/router.h"

namespace serve {

class TClientGate;

class THttpServer {
public:
  static constexpr std::size_t kMaxBodyBytes = 64 * 1024;
  static constexpr std::size_t kMaxConnections = 256;
  static constexpr std::chrono::milliseconds kIdleTime{60'000};
  static constexpr std::chrono::milliseconds kHeadTime{5'000};
  // Descriptors kept free for everything but HTTP connections: device lines, files, the log.
  static constexpr std::size_t kReservedDescriptors = 64;

  // Binds to ADDRESS:PORT (port 0: a free one); throws std::runtime_error when it cannot. The head
  // time is the shorter of kHeadTime and the idle time. parMaxConnections 0: as many as the
  // descriptor limit leaves room for, at most kMaxConnections.
  THttpServer(TPrinterService& parService, TCorsPolicy parCors, const std::string& parAddress, unsigned short parPort,
              std::chrono::milliseconds parIdleTime = kIdleTime, std::size_t parMaxConnections = 0);
  ~THttpServer();
  THttpServer(const THttpServer&) = delete;
  THttpServer& operator=(const THttpServer&) = delete;

  // The address and port it listens on, as "127.0.0.1:8001".
  std::string Where() const;
  // How many connections it keeps open at most.
  std::size_t MaxConnections() const;
  // Where the server's own troubles go (running out of descriptors); call before Run().
  void SetLog(std::function<void(const std::string&)> parLog);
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
