#pragma once
// A service with no devices on a free loopback port, and a client's view of its connections: all
// a connection test needs.
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>

#include "app/serve/http_server.h"

namespace http_rig {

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
  explicit TRunningServer(std::chrono::milliseconds parIdleTime, std::size_t parMaxConnections = 0)
      : mServer(mService, {}, "127.0.0.1", 0, parIdleTime, parMaxConnections) {
    mServer.SetLog([this](const std::string& parLine) {
      std::lock_guard<std::mutex> lock(mLogGuard);
      mLog.push_back(parLine);
    });
    mRun = std::thread([this] { mServer.Run(); });
    mService.Detect();
  }
  std::vector<std::string> Log() {
    std::lock_guard<std::mutex> lock(mLogGuard);
    return mLog;
  }
  ~TRunningServer() { Stop(); }
  void Stop() {
    if (!mRun.joinable()) return;
    mServer.Stop();
    mRun.join();
  }
  tcp::socket Connect() {
    tcp::socket socket(mIo);
    Connect(socket);
    return socket;
  }
  void Connect(tcp::socket& parSocket) {
    const std::string where = mServer.Where();
    const std::size_t colon = where.rfind(':');
    parSocket.connect({asio::ip::make_address(where.substr(0, colon)),
                       static_cast<unsigned short>(std::stoi(where.substr(colon + 1)))});
  }
  asio::io_context& Io() { return mIo; }

private:
  TNoDevices mJobs;
  serve::TPrinterService mService{mJobs, {}, nullptr, [](const std::string&) {}};
  serve::THttpServer mServer;
  asio::io_context mIo;
  std::mutex mLogGuard;
  std::vector<std::string> mLog;
  std::thread mRun;
};

inline const std::string kAskPrinters = "GET /printers HTTP/1.1\r\nHost: localhost\r\n\r\n";

// One answer to a GET /printers: its status line and body (the body is "{}").
inline std::string ReadAnswer(tcp::socket& parSocket, std::string& parBuffer) {
  asio::read_until(parSocket, asio::dynamic_buffer(parBuffer), "\r\n\r\n{}");
  const std::size_t end = parBuffer.find("\r\n\r\n{}") + 6;
  std::string answer = parBuffer.substr(0, end);
  parBuffer.erase(0, end);
  return answer.substr(0, answer.find("\r\n")) + " " + answer.substr(answer.size() - 2);
}

// Reads until the server closes the connection; what came before it. A close with bytes the server
// had not read yet resets the connection.
inline std::string ReadToClose(tcp::socket& parSocket, std::string& parBuffer) {
  boost::system::error_code ec;
  asio::read(parSocket, asio::dynamic_buffer(parBuffer), ec);
  EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
  return parBuffer;
}

}  // namespace http_rig
