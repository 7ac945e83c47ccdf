/*
 * Tests the TCP client from CreateTcpClient against a loopback server end run in the same process.
 * The tests cover byte transparency, partial reads, DiscardOutput, connection refusal and
 * time-out, address validation, peer close and reset, and use while disconnected. Read takes a
 * wait in milliseconds and returns what arrived in that time, so ReadText gives an empty string
 * when nothing came. Failures are compared by their exact message text through ErrorOf.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/loopback_listener.h"
#include "platform/tcp_client.h"

namespace {

// A loopback server end: listens on a free port, accepts, sends and receives raw bytes.
class LoopbackServer {
public:
  // backlog goes to ListenOnLoopback. A value of 0 lets the time-out test fill the accept queue
  // quickly.
  explicit LoopbackServer(int backlog = 4) : mListening(fakes::ListenOnLoopback(backlog)) {}
  ~LoopbackServer() {
    CloseClient();
    if (mListening.Fd >= 0) ::close(mListening.Fd);
  }
  std::uint16_t Port() const { return mListening.Port; }
  // accept blocks until a connection is queued, so call it only after the client has connected.
  void Accept() { mClient = ::accept(mListening.Fd, nullptr, nullptr); }
  // MSG_NOSIGNAL keeps a send to a closed peer from raising SIGPIPE in the test process.
  void Send(const std::string& bytes) { ::send(mClient, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  // Loops until count bytes have arrived or the peer closes or fails, then returns only the bytes
  // received.
  std::string Receive(std::size_t count) {
    std::string got(count, '\0');
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::recv(mClient, got.data() + done, count - done, 0);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    got.resize(done);
    return got;
  }
  void CloseClient() {
    if (mClient >= 0) ::close(mClient);
    mClient = -1;
  }
  // Closing with a zero linger time resets the connection instead of closing it in order.
  void ResetClient() {
    linger l{1, 0};
    ::setsockopt(mClient, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    CloseClient();
  }

private:
  fakes::TListeningSocket mListening;
  int mClient = -1;
};

// One Read call with the given wait; only the n bytes it reports are kept.
std::string ReadText(platform::ITcpClient& client, std::size_t count, int waitMs) {
  std::vector<std::uint8_t> buf(count);
  const std::size_t n = client.Read(buf.data(), count, waitMs);
  return std::string(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
}

void WriteText(platform::ITcpClient& client, const std::string& text) {
  client.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Returns the runtime_error text, or "no error" when the action completes. Other exception types
// are not caught.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no error";
}

TEST(TcpClient, ExchangesBytesWithThePeer) {
  LoopbackServer server;
  auto client = platform::CreateTcpClient();
  client->Connect("127.0.0.1", server.Port(), 1000);
  server.Accept();
  EXPECT_TRUE(client->IsConnected());
  // The request holds 0x00 and 0xFF, so its length is given explicitly and nothing stops at the
  // NUL.
  const std::string request("\x01\x25\x20\x4A\x05\x30\x30\x3E\x3F\x03\x00\xFF", 12);
  WriteText(*client, request);
  EXPECT_EQ(server.Receive(request.size()), request);
  server.Send(std::string("\x16\x16\x01reply\x00\xFF", 10));
  EXPECT_EQ(ReadText(*client, 64, 1000), std::string("\x16\x16\x01reply\x00\xFF", 10));
  // With nothing more sent, a 10 ms read returns empty instead of failing.
  EXPECT_EQ(ReadText(*client, 64, 10), "");
}

TEST(TcpClient, BytesBeyondTheCountAndQueuedOutputDiscardKeepReceivedData) {
  LoopbackServer server;
  auto client = platform::CreateTcpClient();
  client->Connect("127.0.0.1", server.Port(), 1000);
  server.Accept();
  server.Send("0123456789");
  // Read takes 4 of the 10 bytes. DiscardOutput must not drop the 6 still received, which two
  // zero-wait reads then return.
  EXPECT_EQ(ReadText(*client, 4, 1000), "0123");
  client->DiscardOutput();
  EXPECT_EQ(ReadText(*client, 4, 0), "4567");
  EXPECT_EQ(ReadText(*client, 64, 0), "89");

  server.Send("late");
  // Data that arrived before the discard also survives it.
  client->DiscardOutput();
  EXPECT_EQ(ReadText(*client, 64, 1000), "late");
}

TEST(TcpClient, ConnectFailuresAreQuickAndSayWhy) {
  std::uint16_t closedPort;
  {
    // The server is destroyed at the end of the block, so its port is free and a connection to it
    // is refused.
    LoopbackServer gone;
    closedPort = gone.Port();
  }
  // A refusal ends the attempt at once: with a time-out longer than any test may run, waiting it
  // out would hang here instead of reporting the refusal.
  constexpr int kLongerThanAnyRunMs = 3600 * 1000;
  EXPECT_EQ(ErrorOf([&] { platform::CreateTcpClient()->Connect("127.0.0.1", closedPort, kLongerThanAnyRunMs); }),
            "Cannot connect to 127.0.0.1:" + std::to_string(closedPort) + ": Connection refused");

  // Host names, three-part addresses, empty text and IPv6 are all refused with the same message,
  // which quotes the input.
  for (const char* bad : {"kassa1", "192.168.1", "", "::1"}) {
    EXPECT_EQ(ErrorOf([&] { platform::CreateTcpClient()->Connect(bad, 4999, 1000); }),
              std::string("Invalid IPv4 address \"") + bad + "\"");
  }
}

// The client's own time-out ends the attempt ("timed out"), not the system's much longer one
// ("Connection timed out").
TEST(TcpClient, ConnectGivesUpAfterTheTimeOutWhenNobodyAnswers) {
  // With the accept queue full the kernel drops further connection requests unanswered, as a
  // device that is switched off would.
  LoopbackServer server(0);
  std::vector<std::unique_ptr<platform::ITcpClient>> fillers;
  std::string error = "no error";
  // Connects until one attempt fails, at most 8 times. The earlier clients stay alive in fillers,
  // so their queue slots stay taken.
  for (int i = 0; i < 8 && error == "no error"; ++i) {
    fillers.push_back(platform::CreateTcpClient());
    error = ErrorOf([&] { fillers.back()->Connect("127.0.0.1", server.Port(), 200); });
  }
  // The failing attempt reports the client's own 200 ms time-out.
  EXPECT_EQ(error, "Cannot connect to 127.0.0.1:" + std::to_string(server.Port()) + ": timed out");
}

TEST(TcpClient, ClosedOrResetConnectionIsAnError) {
  LoopbackServer server;
  auto client = platform::CreateTcpClient();
  client->Connect("127.0.0.1", server.Port(), 1000);
  server.Accept();
  server.Send("bye");
  server.CloseClient();
  EXPECT_EQ(ReadText(*client, 64, 1000), "bye");  // data sent before the close still arrives
  const std::string target = "127.0.0.1:" + std::to_string(server.Port());
  // Once the data is read, the next read sees the orderly close and throws this message.
  EXPECT_EQ(ErrorOf([&] { ReadText(*client, 64, 1000); }), "The connection to " + target + " was closed by the device");

  // The same client object connects again and is accepted on a fresh server socket.
  client->Connect("127.0.0.1", server.Port(), 1000);
  server.Accept();
  server.ResetClient();
  // After a reset the read reports the system's reset text, and a later write fails too, whatever
  // its wording.
  EXPECT_EQ(ErrorOf([&] { ReadText(*client, 64, 1000); }),
            "Cannot receive from " + target + ": Connection reset by peer");
  EXPECT_NE(ErrorOf([&] { WriteText(*client, "x"); }), "no error");
}

TEST(TcpClient, DisconnectedClientRefusesIo) {
  LoopbackServer server;
  auto client = platform::CreateTcpClient();
  EXPECT_FALSE(client->IsConnected());
  // Before any Connect, and again after Disconnect, I/O throws "Not connected".
  EXPECT_EQ(ErrorOf([&] { WriteText(*client, "x"); }), "Not connected");
  client->Connect("127.0.0.1", server.Port(), 1000);
  client->Disconnect();
  EXPECT_FALSE(client->IsConnected());
  EXPECT_EQ(ErrorOf([&] { ReadText(*client, 1, 0); }), "Not connected");
}

}  // namespace
