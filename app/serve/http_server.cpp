#include "app/serve/http_server.h"

#include <csignal>
#include <optional>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "app/serve/client_access.h"
#include "model/text.h"

namespace serve {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Each connection runs its own I/O context on its own thread: its reads and writes have deadlines
// (a timed-out operation closes the stream), and the server reaches it only through posted work.
struct TConnection {
  asio::io_context Io;
  std::optional<boost::beast::tcp_stream> Stream;  // set once accepted
  std::thread Thread;
  bool Done = false;  // guarded by the server's connection lock
};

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

// The client's address as text; an IPv4 client of a listener on [::] as IPv4.
std::string PeerOf(boost::beast::tcp_stream& parStream) {
  boost::system::error_code ec;
  const asio::ip::address address = parStream.socket().remote_endpoint(ec).address();
  if (ec) return "";
  if (address.is_v6() && address.to_v6().is_v4_mapped())
    return asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()).to_string();
  return address.to_string();
}

THttpAnswer Refusal(int parStatus, const std::string& parTitle) {
  THttpAnswer answer;
  answer.Status = parStatus;
  answer.Body = nlohmann::ordered_json{{"title", parTitle}, {"status", parStatus}}.dump();
  return answer;
}

}  // namespace

struct THttpServer::TImpl {
  TPrinterService& Service;
  std::mutex CorsGuard;
  std::shared_ptr<const TCorsPolicy> Cors;  // guarded by CorsGuard; replaced whole, read by each request
  TServiceFacts Facts;
  TClientGate* Gate = nullptr;  // set before Run(); none: every client is served
  const std::chrono::milliseconds IdleTime;
  asio::io_context Io;
  tcp::acceptor Acceptor{Io};
  asio::signal_set Signals{Io, SIGINT, SIGTERM};
  std::mutex Guard;
  std::list<std::unique_ptr<TConnection>> Connections;  // guarded by Guard
  bool Stopping = false;                                // guarded by Guard: no connection is taken on

  TImpl(TPrinterService& parService, TCorsPolicy parCors, std::chrono::milliseconds parIdleTime)
      : Service(parService), Cors(std::make_shared<const TCorsPolicy>(std::move(parCors))), IdleTime(parIdleTime) {}

  std::shared_ptr<const TCorsPolicy> CurrentCors() {
    std::lock_guard<std::mutex> lock(CorsGuard);
    return Cors;
  }

  void Accept() {
    auto next = std::make_unique<TConnection>();
    asio::io_context& connectionIo = next->Io;
    Acceptor.async_accept(connectionIo,
                          [this, next = std::move(next)](boost::system::error_code ec, tcp::socket socket) mutable {
                            if (!ec) Take(next, socket);
                            if (!ec || Acceptor.is_open()) Accept();
                          });
  }

  // Serves an accepted connection on a thread of its own, or refuses it when there are too many.
  // A connection not taken stays with the accept handler: its I/O context must outlive the
  // handler's socket.
  void Take(std::unique_ptr<TConnection>& parConnection, tcp::socket& parSocket) {
    std::lock_guard<std::mutex> lock(Guard);
    if (Stopping) return;
    Reap();
    if (Connections.size() >= kMaxConnections) {
      boost::system::error_code ignored;
      http::write(parSocket, Answer(Refusal(503, "Too many connections"), 11, false), ignored);
      return;
    }
    parConnection->Stream.emplace(std::move(parSocket));
    TConnection* connection = parConnection.get();
    Connections.push_back(std::move(parConnection));
    connection->Thread = std::thread([this, connection] { Serve(*connection); });
  }

  // Joins the threads of the connections that have ended; called with Guard held.
  void Reap() {
    for (auto it = Connections.begin(); it != Connections.end();) {
      if ((*it)->Done) {
        (*it)->Thread.join();
        it = Connections.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Starts one read or write on the connection's stream with the idle time as its deadline and runs
  // it to its end; operation_aborted when the server closed the stream first.
  template <class TStart>
  boost::system::error_code Await(TConnection& parConnection, TStart parStart) {
    boost::system::error_code result = asio::error::operation_aborted;
    parConnection.Stream->expires_after(IdleTime);
    parStart([&result](boost::system::error_code ec, std::size_t) { result = ec; });
    parConnection.Io.restart();
    parConnection.Io.run();
    return result;
  }

  template <class TMessage>
  boost::system::error_code Write(TConnection& parConnection, TMessage& parMessage) {
    return Await(parConnection,
                 [&](auto done) { http::async_write(*parConnection.Stream, parMessage, std::move(done)); });
  }

  void Serve(TConnection& parConnection) {
    boost::beast::tcp_stream& stream = *parConnection.Stream;
    boost::beast::flat_buffer buffer;
    boost::system::error_code ec;
    const std::string peer = PeerOf(stream);
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(kMaxBodyBytes);
      ec = Await(parConnection, [&](auto done) { http::async_read_header(stream, buffer, parser, std::move(done)); });
      if (!ec && Gate) {
        // Refused on its address before its body is read (or a waiting client is told to send it).
        const auto& head = parser.get();
        if (const auto refusal = Gate->Check(peer, std::string(head[http::field::authorization]),
                                             std::string(head["X-Api-Key"]))) {
          THttpAnswer refused = Refusal(refusal->Status, refusal->Title);
          if (refusal->Status == 401) refused.Headers.emplace_back("WWW-Authenticate", "Bearer");
          auto answer = Answer(refused, head.version(), false);
          Write(parConnection, answer);
          break;
        }
      }
      if (!ec && boost::beast::iequals(parser.get()[http::field::expect], "100-continue")) {
        // A client that waits for leave to send its body (curl does for larger ones).
        http::response<http::empty_body> carryOn{http::status::continue_, parser.get().version()};
        ec = Write(parConnection, carryOn);
      }
      if (!ec) ec = Await(parConnection, [&](auto done) { http::async_read(stream, buffer, parser, std::move(done)); });
      if (ec) {
        // A request that is no HTTP is answered; a peer that went away, a deadline that passed or
        // a stream the server closed leave nothing to answer.
        if (ec.category() == http::make_error_code(http::error::bad_method).category() &&
            ec != http::error::end_of_stream) {
          const bool tooLarge = ec == http::error::body_limit;
          auto refusal = Answer(Refusal(tooLarge ? 413 : 400, tooLarge ? "The request body is too large"
                                                                       : "The request is no valid HTTP request"),
                                11, false);
          Write(parConnection, refusal);
        }
        break;
      }
      const http::request<http::string_body>& request = parser.get();
      THttpAsk ask;
      ask.Method = std::string(request.method_string());
      ask.Target = std::string(request.target());
      ask.Body = request.body();
      ask.Origin = std::string(request[http::field::origin]);
      ask.PrivateNetworkRequest = boost::beast::iequals(request["Access-Control-Request-Private-Network"], "true");
      ask.ContentType = std::string(request[http::field::content_type]);
      ask.Host = std::string(request[http::field::host]);
      ask.FetchSite = std::string(request["Sec-Fetch-Site"]);
      ask.Peer = peer;
      THttpAnswer answer;
      try {
        answer = Route(Service, *CurrentCors(), ask, Facts);
      } catch (const std::exception& e) {
        // Whatever went wrong in one request must not end the service.
        answer = Refusal(500, std::string("Internal error: ") + e.what());
      }
      const bool keepAlive = request.keep_alive();
      auto response = Answer(answer, request.version(), keepAlive);
      ec = Write(parConnection, response);
      if (ec || !keepAlive) break;
    }
    boost::system::error_code ignored;
    stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
    std::lock_guard<std::mutex> lock(Guard);
    parConnection.Done = true;
  }
};

THttpServer::THttpServer(TPrinterService& parService, TCorsPolicy parCors, const std::string& parAddress,
                         unsigned short parPort, std::chrono::milliseconds parIdleTime)
    : mImpl(std::make_unique<TImpl>(parService, std::move(parCors), parIdleTime)) {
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

void THttpServer::SetClientGate(TClientGate& parGate) { mImpl->Gate = &parGate; }

void THttpServer::SetFacts(TServiceFacts parFacts) {
  parFacts.Listen = Where();
  parFacts.Loopback = mImpl->Acceptor.local_endpoint().address().is_loopback();
  mImpl->Facts = std::move(parFacts);
}

void THttpServer::Run() {
  mImpl->Signals.async_wait([this](boost::system::error_code ec, int) {
    if (!ec) mImpl->Io.stop();
  });
  mImpl->Accept();
  mImpl->Io.run();
  Stop();
}

void THttpServer::RequestStop() { mImpl->Io.stop(); }

void THttpServer::Stop() {
  mImpl->Io.stop();
  boost::system::error_code ignored;
  mImpl->Acceptor.close(ignored);
  // Requests waiting for their tasks wake up; each connection closes its stream on its own thread,
  // which ends the read or write under way or the next one.
  mImpl->Service.Shutdown();
  std::list<std::unique_ptr<TConnection>> connections;
  {
    std::lock_guard<std::mutex> lock(mImpl->Guard);
    mImpl->Stopping = true;
    for (auto& connection : mImpl->Connections)
      asio::post(connection->Io, [stream = &*connection->Stream] { stream->close(); });
    connections.swap(mImpl->Connections);
  }
  for (auto& connection : connections) connection->Thread.join();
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
