#include "app/serve/http_server.h"

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "app/serve/client_access.h"
#include "app/serve/http_server_reader.h"
#include "model/text.h"
#include "platform/system.h"

namespace serve {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using TSteady = std::chrono::steady_clock;

namespace {

http::response<http::string_body> Answer(const THttpAnswer& parAnswer, unsigned parVersion, bool parKeepAlive) {
  http::response<http::string_body> response{static_cast<http::status>(parAnswer.Status), parVersion};
  response.set(http::field::server, "ruvex");
  for (const auto& [name, value] : parAnswer.Headers) response.set(name, value);
  if (!parAnswer.Body.empty()) response.set(http::field::content_type, parAnswer.ContentType);
  response.body() = parAnswer.Body;
  response.keep_alive(parKeepAlive);
  response.prepare_payload();
  return response;
}

THttpAnswer Refusal(int parStatus, const std::string& parTitle) {
  THttpAnswer answer;
  answer.Status = parStatus;
  answer.Body = nlohmann::ordered_json{{"title", parTitle}, {"status", parStatus}}.dump();
  return answer;
}

bool OutOfDescriptors(const boost::system::error_code& parError) {
  return parError == asio::error::no_descriptors || parError == asio::error::no_buffer_space ||
         parError == asio::error::no_memory || parError == boost::system::errc::too_many_files_open_in_system;
}

// Threads that answer complete requests. A request may wait for its task, so a thread is started
// whenever none is free (at most one per connection is ever busy); one that has had nothing to do
// for a while ends.
class TWorkers {
public:
  static constexpr std::chrono::seconds kLinger{10};

  ~TWorkers() { Join(); }

  // False when no thread could be started for it (the system has none to give).
  bool Post(std::function<void()> parWork) {
    std::lock_guard<std::mutex> lock(mGuard);
    if (mStopping) return false;
    Reap();
    mWork.push_back(std::move(parWork));
    if (mIdle >= mWork.size()) {
      mWake.notify_one();
      return true;
    }
    try {
      mThreads.emplace_back([this] { Loop(); });
    } catch (const std::system_error&) {
      mWork.pop_back();
      return false;
    }
    return true;
  }

  // Lets every thread finish the work it has, then ends them all.
  void Join() {
    std::list<std::thread> threads;
    {
      std::lock_guard<std::mutex> lock(mGuard);
      mStopping = true;
      mWake.notify_all();
      threads.swap(mThreads);
    }
    for (std::thread& thread : threads) thread.join();
  }

private:
  void Loop() {
    std::unique_lock<std::mutex> lock(mGuard);
    for (;;) {
      ++mIdle;
      mWake.wait_for(lock, kLinger, [this] { return mStopping || !mWork.empty(); });
      --mIdle;
      if (mWork.empty()) break;
      std::function<void()> work = std::move(mWork.front());
      mWork.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
    mEnded.push_back(std::this_thread::get_id());
  }

  // Joins the threads that ended for want of work; called with mGuard held.
  void Reap() {
    for (auto it = mThreads.begin(); it != mThreads.end();) {
      if (std::find(mEnded.begin(), mEnded.end(), it->get_id()) != mEnded.end()) {
        std::erase(mEnded, it->get_id());
        it->join();
        it = mThreads.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::mutex mGuard;
  std::condition_variable mWake;
  std::deque<std::function<void()>> mWork;
  std::list<std::thread> mThreads;
  std::vector<std::thread::id> mEnded;
  std::size_t mIdle = 0;
  bool mStopping = false;
};

// A connection: its socket is the one descriptor it holds (the deadline timer is the I/O
// context's, shared by all). Touched only on the I/O thread.
struct TConnection {
  TConnection(tcp::socket parSocket, std::size_t parBodyLimit)
      : Socket(std::move(parSocket)), Timer(Socket.get_executor()), Reader(parBodyLimit) {}
  tcp::socket Socket;
  asio::steady_timer Timer;
  THttpRequestReader Reader;
  std::optional<http::response<http::string_body>> Response;
  TSteady::time_point WaitingSince;  // since when it waits for its next request
  bool Open = true;                  // false once closed: its place is free
  bool Busy = false;                 // a request of it is answered or its answer written
  bool HeadSeen = false;             // the current request's head is complete
  std::string Peer;                  // the client's address
  std::list<std::shared_ptr<TConnection>>::iterator Place;
};

using TConnectionPtr = std::shared_ptr<TConnection>;

// The client's address as text; an IPv4 client of a listener on [::] as IPv4.
std::string PeerOf(const tcp::socket& parSocket) {
  boost::system::error_code ec;
  const asio::ip::address address = parSocket.remote_endpoint(ec).address();
  if (ec) return "";
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

}  // namespace

struct THttpServer::TImpl {
  TPrinterService& Service;
  std::mutex CorsGuard;
  std::shared_ptr<const TCorsPolicy> Cors;  // guarded by CorsGuard; replaced whole, read by each request
  TServiceFacts Facts;
  TClientGate* Gate = nullptr;  // set before Run(); none: every client is served
  const std::chrono::milliseconds IdleTime;
  const std::chrono::milliseconds HeadTime;
  std::size_t MaxConnections = kMaxConnections;
  std::function<void(const std::string&)> Log = [](const std::string&) {};
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  asio::signal_set Signals{Io, SIGINT, SIGTERM};
  asio::steady_timer AcceptPause{Io};
  bool AcceptFailing = false;  // accepting failed, and has not succeeded since
  std::list<TConnectionPtr> Connections;
  TWorkers Workers;
  std::string BusyRefusal;  // the whole 503 answer to a connection past the cap
  // Run() and Stop(): whether the I/O thread runs, and whether the server has closed down.
  std::mutex RunGuard;
  std::condition_variable RunEnded;
  bool Running = false, Ended = false;

  TImpl(TPrinterService& parService, TCorsPolicy parCors, std::chrono::milliseconds parIdleTime)
      : Service(parService),
        Cors(std::make_shared<const TCorsPolicy>(std::move(parCors))),
        IdleTime(parIdleTime),
        HeadTime(std::min(parIdleTime, std::chrono::milliseconds(kHeadTime))) {
    std::ostringstream text;
    text << Answer(Refusal(503, "Too many connections"), 11, false);
    BusyRefusal = text.str();
  }

  std::shared_ptr<const TCorsPolicy> CurrentCors() {
    std::lock_guard<std::mutex> lock(CorsGuard);
    return Cors;
  }

  void Accept() {
    Acceptor.async_accept(Io, [this](boost::system::error_code ec, tcp::socket socket) {
      if (!Acceptor.is_open()) return;
      if (ec == asio::error::connection_aborted) {
        Accept();  // the client gave up before it was taken
        return;
      }
      if (ec) {
        // Accepting resumes a little later (the clients wait in the backlog). With nothing to take
        // a connection with, one waiting for its request gives its descriptor back.
        if (!AcceptFailing) Log("HTTP: cannot take a connection: " + ec.message() + "; new connections wait");
        AcceptFailing = true;
        if (OutOfDescriptors(ec)) CloseLongestWaiting();
        AcceptPause.expires_after(std::chrono::milliseconds(100));
        AcceptPause.async_wait([this](boost::system::error_code waited) {
          if (!waited) Accept();
        });
        return;
      }
      if (AcceptFailing) Log("HTTP: connections are taken again");
      AcceptFailing = false;
      Take(std::move(socket));
      Accept();
    });
  }

  // Serves an accepted connection, or refuses it when every place is held by one with a request under way.
  void Take(tcp::socket parSocket) {
    if (Connections.size() >= MaxConnections && !CloseLongestWaiting()) {
      boost::system::error_code ignored;
      // A fresh socket's send buffer takes the short answer whole: it never waits.
      parSocket.non_blocking(true, ignored);
      parSocket.send(asio::buffer(BusyRefusal), 0, ignored);
      parSocket.shutdown(tcp::socket::shutdown_both, ignored);
      parSocket.close(ignored);
      return;
    }
    auto connection = std::make_shared<TConnection>(std::move(parSocket), kMaxBodyBytes);
    connection->Peer = PeerOf(connection->Socket);
    Connections.push_back(connection);
    connection->Place = std::prev(Connections.end());
    connection->WaitingSince = TSteady::now();
    Deadline(connection, connection->WaitingSince + HeadTime);
    Read(connection);
  }

  // Closes the connection that has waited longest for a request; false when every one has a
  // request under way.
  bool CloseLongestWaiting() {
    TConnectionPtr longest;
    for (const TConnectionPtr& connection : Connections)
      if (!connection->Busy && (!longest || connection->WaitingSince < longest->WaitingSince)) longest = connection;
    if (!longest) return false;
    Close(longest);
    return true;
  }

  void Close(TConnectionPtr parConnection) {
    if (!parConnection->Open) return;
    parConnection->Open = false;
    boost::system::error_code ignored;
    parConnection->Socket.shutdown(tcp::socket::shutdown_both, ignored);
    parConnection->Socket.close(ignored);
    parConnection->Timer.cancel();
    Connections.erase(parConnection->Place);
  }

  // The connection is closed when it has not got on by parWhen.
  void Deadline(const TConnectionPtr& parConnection, TSteady::time_point parWhen) {
    parConnection->Timer.expires_at(parWhen);
    parConnection->Timer.async_wait([this, parConnection](boost::system::error_code ec) {
      if (!ec && parConnection->Open && parConnection->Timer.expiry() <= TSteady::now()) Close(parConnection);
    });
  }

  void Read(const TConnectionPtr& parConnection) {
    parConnection->Socket.async_read_some(
        parConnection->Reader.Space(), [this, parConnection](boost::system::error_code ec, std::size_t count) {
          if (!parConnection->Open) return;
          if (ec) {
            Close(parConnection);
            return;
          }
          const bool started = parConnection->Reader.Started();
          Handle(parConnection, parConnection->Reader.Received(count), started);
        });
  }

  void Handle(const TConnectionPtr& parConnection, THttpRequestReader::TProgress parProgress, bool parWasStarted) {
    THttpRequestReader& reader = parConnection->Reader;
    switch (parProgress) {
      case THttpRequestReader::TProgress::Refused:
        parConnection->Busy = true;
        Respond(parConnection, Answer(Refusal(reader.RefusalStatus(), reader.RefusalTitle()), 11, false), false);
        return;
      case THttpRequestReader::TProgress::Done:
        if (!parConnection->HeadSeen && Refused(parConnection)) return;
        Dispatch(parConnection);
        return;
      case THttpRequestReader::TProgress::More:
        break;
    }
    const TSteady::time_point now = TSteady::now();
    if (!parWasStarted && reader.Started() && !reader.HeadDone())
      Deadline(parConnection, std::min(parConnection->Timer.expiry(), now + HeadTime));
    if (reader.HeadDone() && !parConnection->HeadSeen) {
      parConnection->HeadSeen = true;
      if (Refused(parConnection)) return;
      Deadline(parConnection, now + IdleTime);
    }
    if (!reader.WaitsForContinue()) {
      Read(parConnection);
      return;
    }
    // A client that waits for leave to send its body (curl does for larger ones).
    reader.ContinueSent();
    asio::async_write(parConnection->Socket, asio::buffer(kContinue),
                      [this, parConnection](boost::system::error_code ec, std::size_t) {
                        if (!parConnection->Open) return;
                        if (ec)
                          Close(parConnection);
                        else
                          Read(parConnection);
                      });
  }

  // A client the gate does not let in is answered on its request's head, before its body is read
  // (and before a waiting client is told to send it); the connection then closes.
  bool Refused(const TConnectionPtr& parConnection) {
    if (!Gate) return false;
    const THttpRequestReader::TRequest& head = parConnection->Reader.Request();
    const auto refusal = Gate->Check(parConnection->Peer, std::string(head[http::field::authorization]),
                                     std::string(head["X-Api-Key"]));
    if (!refusal) return false;
    THttpAnswer refused = Refusal(refusal->Status, refusal->Title);
    if (refusal->Status == 401) refused.Headers.emplace_back("WWW-Authenticate", "Bearer");
    parConnection->Busy = true;
    Respond(parConnection, Answer(refused, head.version(), false), false);
    return true;
  }

  // The complete request is answered on a worker thread; the answer comes back to this one.
  void Dispatch(const TConnectionPtr& parConnection) {
    parConnection->Busy = true;
    parConnection->Timer.cancel();
    const THttpRequestReader::TRequest& request = parConnection->Reader.Request();
    THttpAsk ask;
    ask.Method = std::string(request.method_string());
    ask.Target = std::string(request.target());
    ask.Body = request.body();
    ask.Origin = std::string(request[http::field::origin]);
    ask.PrivateNetworkRequest = boost::beast::iequals(request["Access-Control-Request-Private-Network"], "true");
    ask.ContentType = std::string(request[http::field::content_type]);
    ask.Host = std::string(request[http::field::host]);
    ask.FetchSite = std::string(request["Sec-Fetch-Site"]);
    ask.Peer = parConnection->Peer;
    const bool keepAlive = request.keep_alive();
    const unsigned version = request.version();
    const bool posted = Workers.Post([this, parConnection, ask = std::move(ask), keepAlive, version,
                                      cors = CurrentCors()] {
      THttpAnswer answer;
      try {
        answer = Route(Service, *cors, ask, Facts);
      } catch (const std::exception& e) {
        // Whatever went wrong in one request must not end the service.
        answer = Refusal(500, std::string("Internal error: ") + e.what());
      }
      asio::post(Io, [this, parConnection, response = Answer(answer, version, keepAlive), keepAlive]() mutable {
        Respond(parConnection, std::move(response), keepAlive);
      });
    });
    if (!posted) {
      Log("HTTP: no thread to answer a request with");
      Respond(parConnection, Answer(Refusal(503, "The service is busy"), version, false), false);
    }
  }

  void Respond(const TConnectionPtr& parConnection, http::response<http::string_body> parResponse, bool parKeepAlive) {
    if (!parConnection->Open) return;
    parConnection->Response.emplace(std::move(parResponse));
    Deadline(parConnection, TSteady::now() + IdleTime);
    http::async_write(parConnection->Socket, *parConnection->Response,
                      [this, parConnection, parKeepAlive](boost::system::error_code ec, std::size_t) {
                        if (!parConnection->Open) return;
                        if (ec || !parKeepAlive) {
                          Close(parConnection);
                          return;
                        }
                        NextRequest(parConnection);
                      });
  }

  void NextRequest(const TConnectionPtr& parConnection) {
    parConnection->Response.reset();
    parConnection->Busy = false;
    parConnection->HeadSeen = false;
    THttpRequestReader& reader = parConnection->Reader;
    reader.Next();
    parConnection->WaitingSince = TSteady::now();
    Deadline(parConnection, parConnection->WaitingSince + (reader.Started() ? HeadTime : IdleTime));
    // Bytes of it may have come with the last one.
    Handle(parConnection, reader.Progress(), reader.Started());
  }

  // On the I/O thread once it has stopped, or on the thread that stops a server never run.
  void Shutdown() {
    boost::system::error_code ignored;
    Acceptor.close(ignored);
    AcceptPause.cancel();
    // Requests waiting for their tasks wake up and end.
    Service.Shutdown();
    while (!Connections.empty()) Close(Connections.front());
    Workers.Join();
    // What the closed connections still had under way ends.
    Io.restart();
    try {
      Io.poll();
    } catch (const std::exception&) {
    }
  }
};

THttpServer::THttpServer(TPrinterService& parService, TCorsPolicy parCors, const std::string& parAddress,
                         unsigned short parPort, std::chrono::milliseconds parIdleTime, std::size_t parMaxConnections)
    : mImpl(std::make_unique<TImpl>(parService, std::move(parCors), parIdleTime)) {
  if (parMaxConnections == 0) {
    const unsigned long limit = platform::RaiseOpenFileLimit();
    if (limit > 0)
      parMaxConnections = limit > 2 * kReservedDescriptors ? limit - kReservedDescriptors : std::max(1UL, limit / 2);
    parMaxConnections = std::min(parMaxConnections == 0 ? kMaxConnections : parMaxConnections, kMaxConnections);
  }
  mImpl->MaxConnections = parMaxConnections;
  boost::system::error_code ec;
  const asio::ip::address address = asio::ip::make_address(parAddress, ec);
  if (ec) throw std::runtime_error("Not an IP address: \"" + parAddress + "\"");
  const tcp::endpoint endpoint(address, parPort);
  tcp::acceptor& acceptor = mImpl->Acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("Cannot listen on " + parAddress + ":" + std::to_string(parPort) + ": " + ec.message());
}

THttpServer::~THttpServer() { Stop(); }

std::string THttpServer::Where() const {
  const tcp::endpoint endpoint = mImpl->Acceptor.local_endpoint();
  const std::string address = endpoint.address().to_string();
  return (endpoint.address().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(endpoint.port());
}

void THttpServer::SetCors(TCorsPolicy parCors) {
  auto cors = std::make_shared<const TCorsPolicy>(std::move(parCors));
  std::lock_guard<std::mutex> lock(mImpl->CorsGuard);
  mImpl->Cors = std::move(cors);
}

void THttpServer::SetFacts(TServiceFacts parFacts) {
  parFacts.Listen = Where();
  parFacts.Loopback = mImpl->Acceptor.local_endpoint().address().is_loopback();
  mImpl->Facts = std::move(parFacts);
}

std::size_t THttpServer::MaxConnections() const { return mImpl->MaxConnections; }

void THttpServer::SetClientGate(TClientGate& parGate) { mImpl->Gate = &parGate; }

void THttpServer::SetLog(std::function<void(const std::string&)> parLog) { mImpl->Log = std::move(parLog); }

void THttpServer::Run() {
  {
    std::lock_guard<std::mutex> lock(mImpl->RunGuard);
    if (mImpl->Ended) return;
    mImpl->Running = true;
  }
  mImpl->Signals.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) mImpl->Io.stop();
  });
  mImpl->Accept();
  for (;;) {
    try {
      mImpl->Io.run();
      break;
    } catch (const std::exception& e) {
      // One connection's trouble never ends the service.
      mImpl->Log(std::string("HTTP: ") + e.what());
    }
  }
  mImpl->Shutdown();
  {
    std::lock_guard<std::mutex> lock(mImpl->RunGuard);
    mImpl->Running = false;
    mImpl->Ended = true;
  }
  mImpl->RunEnded.notify_all();
}

void THttpServer::RequestStop() { mImpl->Io.stop(); }

void THttpServer::Stop() {
  std::unique_lock<std::mutex> lock(mImpl->RunGuard);
  mImpl->Io.stop();
  if (mImpl->Running) {
    // Run() closes every connection on its own thread.
    mImpl->RunEnded.wait(lock, [this] { return !mImpl->Running; });
    return;
  }
  if (mImpl->Ended) return;
  mImpl->Ended = true;
  lock.unlock();
  mImpl->Shutdown();
}

bool ParseListenAddress(const std::string& parText, std::string& parAddress, unsigned short& parPort) {
  const std::size_t colon = parText.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == parText.size() || parText.size() - colon > 6)
    return false;
  std::string address = parText.substr(0, colon);
  if (address.front() == '[' && address.back() == ']') address = address.substr(1, address.size() - 2);
  const std::string portText = parText.substr(colon + 1);
  const std::optional<int> port = model::ParseInt(portText);
  if (!port || *port < 0 || *port > 65535 || portText.find_first_not_of("0123456789") != std::string::npos)
    return false;
  boost::system::error_code ec;
  asio::ip::make_address(address, ec);
  if (ec) return false;
  parAddress = address;
  parPort = static_cast<unsigned short>(*port);
  return true;
}

}  // namespace serve
