// The service's connections: requests on a kept-alive connection, and connections that bring no
// request, stall over one, or are open when the service stops, all closed by the server; the cap
// on connections; requests read from bytes in any pieces.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/serve/http_server_reader.h"
#include "http_server_rig.h"

namespace {

using namespace http_rig;

TEST(HttpServerTest, KeptAliveConnectionServesRequestsUntilIdle) {
  TRunningServer server(std::chrono::milliseconds(300));
  tcp::socket socket = server.Connect();
  std::string buffer;
  for (int i = 0; i < 2; ++i) {
    asio::write(socket, asio::buffer(kAskPrinters));
    EXPECT_EQ(ReadAnswer(socket, buffer), "HTTP/1.1 200 OK {}");
  }
  EXPECT_EQ(ReadToClose(socket, buffer), "");
}

TEST(HttpServerTest, StalledRequestIsClosedUnanswered) {
  TRunningServer server(std::chrono::milliseconds(300));
  for (const char* partial :
       {"GET /printers HTTP/1.1\r\nHo", "POST /printers/x/receipt HTTP/1.1\r\nContent-Length: 50\r\n\r\n{"}) {
    tcp::socket socket = server.Connect();
    asio::write(socket, asio::buffer(std::string(partial)));
    std::string buffer;
    EXPECT_EQ(ReadToClose(socket, buffer), "") << partial;
  }
}

TEST(HttpServerTest, StopClosesOpenConnections) {
  // An idle time no test waits for: only the stop can close these.
  TRunningServer server(std::chrono::hours(1));
  tcp::socket idle = server.Connect();
  tcp::socket stalled = server.Connect();
  std::string buffer;
  // An answer shows that the server has taken the connection on.
  for (tcp::socket* socket : {&idle, &stalled}) {
    asio::write(*socket, asio::buffer(kAskPrinters));
    EXPECT_EQ(ReadAnswer(*socket, buffer), "HTTP/1.1 200 OK {}");
  }
  asio::write(stalled, asio::buffer(std::string("GET /prin")));
  server.Stop();
  EXPECT_EQ(ReadToClose(idle, buffer), "");
  EXPECT_EQ(ReadToClose(stalled, buffer), "");
}

// Past the cap a new connection takes the place of the one that has waited longest for a request;
// the others stay.
TEST(HttpServerTest, ConnectionPastTheCapClosesTheLongestWaiting) {
  TRunningServer server(std::chrono::hours(1), 2);
  std::string buffer;
  tcp::socket oldest = server.Connect();
  tcp::socket kept = server.Connect();
  // An answer shows the server has the connection; the kept one then waits for its next request.
  asio::write(kept, asio::buffer(kAskPrinters));
  EXPECT_EQ(ReadAnswer(kept, buffer), "HTTP/1.1 200 OK {}");
  tcp::socket newest = server.Connect();
  asio::write(newest, asio::buffer(kAskPrinters));
  EXPECT_EQ(ReadAnswer(newest, buffer), "HTTP/1.1 200 OK {}");
  EXPECT_EQ(ReadToClose(oldest, buffer), "");
  asio::write(kept, asio::buffer(kAskPrinters));
  EXPECT_EQ(ReadAnswer(kept, buffer), "HTTP/1.1 200 OK {}");
}

// Requests sent back to back on one connection are all answered, in order; bytes of a head that
// trickle in no faster than the head time allows end the connection.
TEST(HttpServerTest, BackToBackRequestsAndATricklingHead) {
  TRunningServer server(std::chrono::milliseconds(400));
  tcp::socket socket = server.Connect();
  asio::write(socket, asio::buffer(kAskPrinters + kAskPrinters + kAskPrinters));
  std::string buffer;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadAnswer(socket, buffer), "HTTP/1.1 200 OK {}");

  tcp::socket slow = server.Connect();
  boost::system::error_code ec;
  for (const char c : kAskPrinters) {
    asio::write(slow, asio::buffer(&c, 1), ec);
    if (ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_TRUE(ec) << "a head sent over " << kAskPrinters.size() * 100 << " ms was taken";
}

// ---- requests read from the bytes as they come ----

// What the reader made of a stream of bytes: each request as "METHOD target body", a refusal as
// its status, "more" when the bytes end inside a request.
std::vector<std::string> ReadAll(const std::string& parBytes, std::size_t parPiece) {
  serve::THttpRequestReader reader(64);
  std::vector<std::string> seen;
  std::size_t at = 0;
  auto progress = reader.Progress();
  for (;;) {
    if (progress == serve::THttpRequestReader::TProgress::Refused) {
      seen.push_back(std::to_string(reader.RefusalStatus()));
      return seen;
    }
    if (progress == serve::THttpRequestReader::TProgress::Done) {
      const auto& request = reader.Request();
      seen.push_back(std::string(request.method_string()) + " " + std::string(request.target()) + " " +
                     request.body());
      reader.Next();
      progress = reader.Progress();
      continue;
    }
    if (at == parBytes.size()) {
      if (reader.Started()) seen.push_back("more");
      return seen;
    }
    const auto space = reader.Space();
    const std::size_t count = std::min({parPiece, space.size(), parBytes.size() - at});
    parBytes.copy(static_cast<char*>(space.data()), count, at);
    at += count;
    progress = reader.Received(count);
  }
}

TEST(HttpRequestReader, BodiesOfAnyFramingInAnyPieces) {
  const std::string post = "POST /r HTTP/1.1\r\nHost: h\r\n";
  const std::string over(65, 'x');
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {post + "Content-Length: 4\r\n\r\n{\"a\"GET / HTTP/1.1\r\n\r\n", {"POST /r {\"a\"", "GET / "}},
      {post + "Transfer-Encoding: chunked\r\n\r\n2\r\n{\"\r\n3;x=y\r\na\":\r\n1\r\n1\r\n0\r\n\r\n", {"POST /r {\"a\":1"}},
      {post + "Transfer-Encoding: chunked\r\n\r\n41\r\n" + over + "\r\n0\r\n\r\n", {"413"}},
      {post + "Transfer-Encoding: chunked\r\n\r\n40\r\n" + over.substr(1) + "\r\n1\r\nx\r\n0\r\n\r\n", {"413"}},
      {post + "Content-Length: 65\r\n\r\n", {"413"}},
      {post + "Transfer-Encoding: chunked\r\n\r\nzz\r\n", {"400"}},
      {post + "Content-Length: 5\r\n\r\n{", {"more"}},
      {"GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", {"400"}},
      {"GET", {"more"}},
      {"GET /\x01 HTTP/1.1\r\n\r\n", {"400"}},
  };
  for (const auto& [bytes, expected] : cases)
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, bytes.size()})
      EXPECT_EQ(ReadAll(bytes, piece), expected) << bytes.substr(0, 80) << " in pieces of " << piece;
}

}  // namespace

// Between the start and the end of the first detection the printer list is not the devices' yet:
// the printer routes say "not ready", never "no such printer".
TEST(PrinterServiceTest, PrinterRoutesAreNotReadyUntilTheFirstDetectionHasEnded) {
  TNoDevices jobs;
  serve::TPrinterService service(jobs, {}, nullptr, [](const std::string&) {});
  EXPECT_EQ(service.Printers().Kind, serve::TReplyKind::NotReady);
  EXPECT_EQ(service.Printer("till").Kind, serve::TReplyKind::NotReady);
  EXPECT_EQ(service.Detect().Kind, serve::TReplyKind::Done);
  EXPECT_EQ(service.Printers().Kind, serve::TReplyKind::Done);
  EXPECT_EQ(service.Printer("till").Kind, serve::TReplyKind::NoSuchPrinter);
}
