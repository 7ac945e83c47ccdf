// The service with few descriptors: in the process, running out of them while taking a
// connection; end to end, under a descriptor limit of 256, a thousand idle connections and a
// hundred that sent three bytes of a request leave it running, and receipts sent meanwhile print
// (numbers sent as strings, a body sent chunked).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "http_server_rig.h"
#include "platform/system.h"
#include "serve_harness.h"

namespace {

using namespace http_rig;

// Every descriptor of this process taken (under a limit lowered to at most 4096) while it lives.
class TDescriptorsUsedUp {
public:
  TDescriptorsUsedUp() {
    ::getrlimit(RLIMIT_NOFILE, &mBefore);
    rlimit lowered = mBefore;
    lowered.rlim_cur = std::min<rlim_t>(mBefore.rlim_cur, 4096);
    ::setrlimit(RLIMIT_NOFILE, &lowered);
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (first >= 0) mTaken.push_back(first);
    for (int fd; first >= 0 && (fd = ::fcntl(first, F_DUPFD_CLOEXEC, 0)) >= 0;) mTaken.push_back(fd);
  }
  ~TDescriptorsUsedUp() {
    for (const int fd : mTaken) ::close(fd);
    ::setrlimit(RLIMIT_NOFILE, &mBefore);
  }
  TDescriptorsUsedUp(const TDescriptorsUsedUp&) = delete;
  TDescriptorsUsedUp& operator=(const TDescriptorsUsedUp&) = delete;

private:
  rlimit mBefore{};
  std::vector<int> mTaken;
};

// With no descriptor left in the process, accepting fails: the server says so in its log, gives up
// a connection that waits for a request, and takes the new one as soon as it can.
TEST(HttpServerTest, RunningOutOfDescriptorsIsLoggedAndSurvived) {
  TRunningServer server(std::chrono::hours(1), 8);
  std::string buffer;
  tcp::socket waiting = server.Connect();
  asio::write(waiting, asio::buffer(kAskPrinters));
  EXPECT_EQ(ReadAnswer(waiting, buffer), "HTTP/1.1 200 OK {}");
  // The client's socket exists before the descriptors run out; connecting takes none.
  tcp::socket late(server.Io());
  late.open(tcp::v4());
  // The end of a stream is told by an error code whose category the undefined-behaviour checker
  // verifies through a pipe the first time: once here, while a descriptor for it is left.
  const boost::system::error_code endOfStream = asio::error::eof;
  EXPECT_TRUE(endOfStream.failed());

  {
    const TDescriptorsUsedUp usedUp;
    server.Connect(late);
    asio::write(late, asio::buffer(kAskPrinters));
    EXPECT_EQ(ReadToClose(waiting, buffer), "");
    EXPECT_EQ(ReadAnswer(late, buffer), "HTTP/1.1 200 OK {}");
  }
  const std::vector<std::string> log = server.Log();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log[0].find("HTTP: cannot take a connection: "), std::string::npos) << log[0];
  tcp::socket after = server.Connect();
  asio::write(after, asio::buffer(kAskPrinters));
  EXPECT_EQ(ReadAnswer(after, buffer), "HTTP/1.1 200 OK {}");
}


// Client sockets connected to the service, closed at the end.
class TConnections {
public:
  ~TConnections() {
    for (const int fd : mFds) ::close(fd);
  }
  // False when the socket could not be made or connected.
  bool Open(int parPort, const std::string& parFirstBytes) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    mFds.push_back(fd);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(parPort));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return false;
    return parFirstBytes.empty() ||
           ::send(fd, parFirstBytes.data(), parFirstBytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(parFirstBytes.size());
  }

private:
  std::vector<int> mFds;
};

TEST(ConnectionLoadE2E, IdleAndHalfOpenConnectionsLeaveReceiptsPrinting) {
  const unsigned long ours = platform::RaiseOpenFileLimit();
  if (ours != 0 && ours < 1200) GTEST_SKIP() << "the test's own 1,100 connections need more descriptors than " << ours;
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), "till", {"--family", "daisy", "--tcp", "0"});
  std::vector<std::string> settings{"ServePrinters=till"};
  for (const std::string& line : serve_e2e::TcpPrinterSettings("till", "Daisy", device.TcpPort()))
    settings.push_back(line);
  home.WriteSettings(settings);
  serve_e2e::TService service(home, {}, {}, 256);
  const int port = std::stoi(service.Url().substr(service.Url().rfind(':') + 1));

  TConnections connections;
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(connections.Open(port, "")) << "idle connection " << i;
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(connections.Open(port, "GET")) << "three-byte request " << i;

  const std::string receipt =
      R"({"items":[{"text":"Аспирин","quantity":"2","unitPrice":"4.60","taxGroup":"2"}],)"
      R"("payments":[{"paymentType":"cash","amount":" 9.2e0 "}]})";
  const serve_e2e::THttpResult sent = service.Post("/printers/till/receipt", receipt);
  EXPECT_EQ(sent.Status, 200) << sent.Body;
  EXPECT_EQ(sent.Json()["ok"], true) << sent.Body;
  std::string roll = device.Roll();
  EXPECT_NE(roll.find("Аспирин"), std::string::npos) << roll;
  EXPECT_NE(roll.find("4.60"), std::string::npos) << roll;

  // More idle connections meanwhile, then a receipt whose body is sent chunked.
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(connections.Open(port, "")) << "idle connection " << i;
  const serve_e2e::THttpResult chunked =
      service.Post("/printers/till/receipt",
                   R"({"items":[{"text":"Чай","unitPrice":1.5,"taxGroup":2}]})", {"-H", "Transfer-Encoding: chunked"});
  EXPECT_EQ(chunked.Status, 200) << chunked.Body;
  EXPECT_NE(device.Roll().find("Чай"), std::string::npos) << device.Roll();

  EXPECT_EQ(service.Get("/printers").Status, 200);
  EXPECT_EQ(service.Stop(), 0);
  // 64 of the 256 descriptors stay for the devices and files.
  const std::string log = home.Read("ruvex.log");
  EXPECT_NE(log.find("at most 192 connections at once"), std::string::npos) << log;
}

}  // namespace
