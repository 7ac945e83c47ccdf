// The service's connections: requests on a kept-alive connection, and connections that bring no
// request, stall over one, or are open when the service stops, all closed by the server.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>

#include "app/serve/http_server.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// No devices anywhere: the printer list is empty, which is all a connection test needs.
class TNoDevices final : public serve::IDeviceJobs {
public:
  std::vector<serve::TKnownDevice> ListSerialDevices(const std::vector<std::string>&, int) override { return {}; }
  bool Identify(serve::TDeviceAddress&, serve::TKnownDevice&) override { return false; }
  serve::TDeviceOutcome Status(serve::TDeviceAddress&) override { return {}; }
  serve::TDeviceOutcome Run(serve::TDeviceAddress&, const model::TOperationList&) override { return {}; }
};

// A service on a free loopback port, running on its own thread until the fixture ends.
class TRunningServer {
public:
  explicit TRunningServer(std::chrono::milliseconds parIdleTime)
      : mServer(mService, {}, "127.0.0.1", 0, parIdleTime), mRun([this] { mServer.Run(); }) {
    mService.Detect();
  }
  ~TRunningServer() { Stop(); }
  void Stop() {
    if (!mRun.joinable()) return;
    mServer.Stop();
    mRun.join();
  }
  tcp::socket Connect() {
    tcp::socket socket(mIo);
    const std::string where = mServer.Where();
    const std::size_t colon = where.rfind(':');
    socket.connect({asio::ip::make_address(where.substr(0, colon)),
                    static_cast<unsigned short>(std::stoi(where.substr(colon + 1)))});
    return socket;
  }

private:
  TNoDevices mJobs;
  serve::TPrinterService mService{mJobs, {}, nullptr, [](const std::string&) {}};
  serve::THttpServer mServer;
  asio::io_context mIo;
  std::thread mRun;
};

const std::string kAskPrinters = "GET /printers HTTP/1.1\r\nHost: localhost\r\n\r\n";

// One answer to a GET /printers: its status line and body (the body is "{}").
std::string ReadAnswer(tcp::socket& parSocket, std::string& parBuffer) {
  asio::read_until(parSocket, asio::dynamic_buffer(parBuffer), "\r\n\r\n{}");
  const std::size_t end = parBuffer.find("\r\n\r\n{}") + 6;
  std::string answer = parBuffer.substr(0, end);
  parBuffer.erase(0, end);
  return answer.substr(0, answer.find("\r\n")) + " " + answer.substr(answer.size() - 2);
}

// Reads until the server closes the connection; what came before it. A close with bytes the server
// had not read yet resets the connection.
std::string ReadToClose(tcp::socket& parSocket, std::string& parBuffer) {
  boost::system::error_code ec;
  asio::read(parSocket, asio::dynamic_buffer(parBuffer), ec);
  EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
  return parBuffer;
}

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
