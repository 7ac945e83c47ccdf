// Driver transport: lent and owned serial ports, a pseudo-terminal as a real serial line, and
// TCP against a loopback listener.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "driver/test_driver.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_serial_port.h"
#include "fakes/loopback_listener.h"
#include "model/errors.h"
#include "platform/files.h"
#include "platform/pseudo_terminal.h"
#include "fakes/temp_dir.h"
#include "support/context.h"

namespace {

using driver_tests::TRecordingDriver;
using fakes::Bytes;

const std::uint8_t kRequest[] = {0x01, 0x24, 0x20, 0x4A, 0x05};
// Readiness waits on real lines: bytes that have not come after this long are lost.
constexpr int kArrivalWaitMs = 5000;

// ---- lent and owned ports ----

TEST(LentPortTest, OpenPortStaysOpenAndUsableAfterItsDriverIsGone) {
  fakes::FakeClock clock;
  fakes::FakeSerialPort port(clock, "COM3", 115200);
  port.Open();
  {
    TRecordingDriver fp;
    fp.Init(&port);
    EXPECT_TRUE(fp.IsConnected());  // no OpenPort needed
    EXPECT_EQ(fp.ComPort(), "COM3");
    EXPECT_EQ(fp.ComBaudRate(), 115200);
    fp.Write(kRequest, sizeof kRequest);
  }
  EXPECT_EQ(port.OpenCount, 1);
  ASSERT_TRUE(port.IsOpen());
  port.Write(kRequest, 2);  // the owner keeps using it
  ASSERT_EQ(port.Writes.size(), 2u);
  EXPECT_EQ(port.Writes[0], Bytes(std::begin(kRequest), std::end(kRequest)));
}

// Opening is explicit: reads and writes on a closed line are refused, never a hidden open.
TEST(LentPortTest, ClosedTransportRefusesWritesAndReadsUntilOpened) {
  fakes::FakeClock clock;
  fakes::FakeSerialPort port(clock, "COM4", 9600);
  TRecordingDriver fp;
  fp.Init(&port);
  EXPECT_FALSE(fp.IsConnected());
  EXPECT_EQ(fp.ComBaudRate(), 9600);
  EXPECT_THROW(fp.Write(kRequest, sizeof kRequest), model::EInOutError);
  EXPECT_EQ(port.OpenCount, 0);

  port.QueueReply({0x06, 0x02});
  ASSERT_TRUE(fp.OpenPort());
  fp.Write(kRequest, sizeof kRequest);
  EXPECT_TRUE(fp.IsConnected());
  ASSERT_EQ(port.Writes.size(), 1u);

  fp.ClosePort();
  EXPECT_FALSE(port.IsOpen());
  fp.ClosePort();  // closing a closed transport does nothing
  std::uint8_t buffer[8];
  EXPECT_THROW(fp.Read(buffer, sizeof buffer), model::EInOutError);
  ASSERT_TRUE(fp.OpenPort());
  EXPECT_EQ(port.OpenCount, 2);
}

// The engine polls a serial line between its own pauses: a read only looks at what has arrived,
// and only a read that is asked to wait lets time pass.
TEST(LentPortTest, ReadOnASerialLineLooksWithoutWaiting) {
  fakes::FakeClock clock;
  fakes::FakeSerialPort port(clock, "COM5", 9600);
  port.Replies.push_back(fakes::Reply{fakes::ReplyChunk{40, {0x06}}});
  TRecordingDriver fp;
  fp.Init(&port);
  ASSERT_TRUE(fp.OpenPort());
  fp.Write(kRequest, sizeof kRequest);
  std::uint8_t buffer[8];
  EXPECT_EQ(fp.Read(buffer, sizeof buffer), 0u);
  EXPECT_EQ(clock.NowMs, 0);
  EXPECT_EQ(fp.ReadWait(buffer, sizeof buffer, 100), 1u);
  EXPECT_EQ(clock.NowMs, 40);
}

TEST(LentPortTest, TransportThatCannotOpenRaisesOnWriteAndRead) {
  fakes::FakeClock clock;
  fakes::FakeSerialPort port(clock, "COM9", 9600);
  port.FailOpen = true;
  TRecordingDriver fp;
  fp.Init(&port);
  EXPECT_FALSE(fp.OpenPort());
  EXPECT_THROW(fp.Write(kRequest, sizeof kRequest), model::EInOutError);
  std::uint8_t buffer[8];
  EXPECT_THROW(fp.Read(buffer, sizeof buffer), model::EInOutError);
  EXPECT_TRUE(port.Writes.empty());
}

TEST(OwnedPortTest, PortThatCannotOpenGivesTheSystemsReasonInTheErrorAndTheLog) {
  fakes::TTempDir dir;
  support::TLogger logger(dir.File("ruvex.log"));
  const support::TContext context(nullptr, &logger);
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/dev/ruvex-no-such-port", "9600", "No such file or directory"},
      {"/dev/ruvex-no-such-port", "Custom", "No such file or directory"},
  };
  for (const auto& [name, speed, reason] : cases) {
    TRecordingDriver fp(context);
    fp.InitSerial(name, model::BaudRateFromText(speed));
    EXPECT_FALSE(fp.OpenPort());
    EXPECT_FALSE(fp.IsConnected());
    try {
      fp.Write(kRequest, sizeof kRequest);
      ADD_FAILURE() << "no error raised";
    } catch (const model::EInOutError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(reason), std::string::npos) << e.what();
    }
    EXPECT_NE(platform::ReadAllBytes(logger.FileName()).find(reason), std::string::npos);
  }
}

// ---- a pseudo-terminal as the serial line ----

TEST(SerialLineTest, BytesTravelBothWaysAndAnEmptyReadReturnsAtOnce) {
  platform::TPseudoTerminal pty;
  TRecordingDriver fp;
  fp.InitSerial(pty.SlavePath(), 115200);
  ASSERT_TRUE(fp.OpenPort());

  std::uint8_t buffer[16];
  EXPECT_EQ(fp.Read(buffer, sizeof buffer), 0u);  // nothing sent yet, and the read came back

  fp.Write(kRequest, sizeof kRequest);
  Bytes got;
  while (got.size() < sizeof kRequest) {
    const std::size_t n = pty.Read(buffer, sizeof buffer, kArrivalWaitMs);
    ASSERT_GT(n, 0u) << "request did not arrive";
    got.insert(got.end(), buffer, buffer + n);
  }
  EXPECT_EQ(got, Bytes(std::begin(kRequest), std::end(kRequest)));

  // One write reaches the line whole: once its first byte is read, the rest is there too.
  pty.Write(std::string("\x01\x30\x03\x16", 4));
  ASSERT_EQ(fp.ReadWait(buffer, 1, kArrivalWaitMs), 1u);
  EXPECT_EQ(buffer[0], 0x01);
  ASSERT_EQ(fp.Read(buffer, 2), 2u);  // never more than asked
  EXPECT_EQ(Bytes(buffer, buffer + 2), (Bytes{0x30, 0x03}));
  ASSERT_EQ(fp.Read(buffer, sizeof buffer), 1u);  // and the rest kept
  EXPECT_EQ(buffer[0], 0x16);

  fp.ClosePort();
  EXPECT_FALSE(fp.IsConnected());
  EXPECT_TRUE(fp.OpenPort());  // the port object stays for a later open
}

TEST(SerialLineTest, SpeedThatNamesNothingDoesNotOpen) {
  platform::TPseudoTerminal pty;
  TRecordingDriver fp;
  fp.InitSerial(pty.SlavePath(), model::BaudRateFromText("12345"));
  EXPECT_EQ(fp.ComBaudRate(), 0);
  EXPECT_FALSE(fp.OpenPort());
  EXPECT_FALSE(fp.IsConnected());
}

// ---- TCP ----

class LoopbackListener {
public:
  LoopbackListener() : mListening(fakes::ListenOnLoopback()) {}
  ~LoopbackListener() {
    for (int fd : mAccepted) ::close(fd);
    if (mListening.Fd >= 0) ::close(mListening.Fd);
  }
  int Port() const { return mListening.Port; }
  // Stops listening; the port then refuses connections.
  void Stop() {
    ::close(mListening.Fd);
    mListening.Fd = -1;
  }
  int Accept() {
    pollfd p{mListening.Fd, POLLIN, 0};
    if (::poll(&p, 1, 2000) != 1) return -1;
    const int fd = ::accept(mListening.Fd, nullptr, nullptr);
    mAccepted.push_back(fd);
    return fd;
  }
  // Bytes from a connection within waitMs; empty on end of stream or silence.
  static std::string Receive(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) != 1) return {};
    char buffer[64];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
  }
  // True when the peer closed the connection within waitMs.
  static bool Ended(int fd, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) != 1) return false;
    char c;
    return ::recv(fd, &c, 1, MSG_PEEK) == 0;
  }

private:
  fakes::TListeningSocket mListening;
  std::vector<int> mAccepted;
};

std::string ReadAtLeast(TRecordingDriver& fp, std::size_t count) {
  std::string got;
  std::uint8_t buffer[16];
  while (got.size() < count) {
    const std::size_t n = fp.ReadWait(buffer, sizeof buffer, kArrivalWaitMs);
    if (n == 0) break;
    got.append(reinterpret_cast<const char*>(buffer), n);
  }
  return got;
}

TEST(TcpTest, OpeningTwiceLeavesOneConnection) {
  LoopbackListener listener;
  TRecordingDriver fp;
  fp.Init("127.0.0.1", listener.Port());
  ASSERT_TRUE(fp.OpenPort());
  const int first = listener.Accept();
  ASSERT_TRUE(fp.OpenPort());
  const int second = listener.Accept();
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(LoopbackListener::Ended(first, 2000));

  fp.Write(kRequest, sizeof kRequest);
  EXPECT_EQ(LoopbackListener::Receive(second, 2000), std::string(std::begin(kRequest), std::end(kRequest)));
  fp.ClosePort();
  EXPECT_FALSE(fp.IsConnected());
  EXPECT_TRUE(LoopbackListener::Ended(second, 2000));
}

TEST(TcpTest, ReceivedBytesSurviveClearBuffers) {
  LoopbackListener listener;
  TRecordingDriver fp;
  fp.Init("127.0.0.1", listener.Port());
  ASSERT_TRUE(fp.OpenPort());
  const int device = listener.Accept();
  ASSERT_GE(device, 0);
  ASSERT_EQ(::send(device, "\x01\x2B\x03", 3, 0), 3);
  // The first byte read means the reply has arrived (one small segment), so the clearing below
  // meets received bytes.
  std::uint8_t first = 0;
  ASSERT_EQ(fp.ReadWait(&first, 1, kArrivalWaitMs), 1u);
  EXPECT_EQ(first, 0x01);
  fp.ClearBuffers();
  EXPECT_EQ(ReadAtLeast(fp, 2), "\x2B\x03");
}

TEST(TcpTest, ClosedPortFailsWithOneLogLineAndWriteRaises) {
  fakes::TTempDir dir;
  support::TLogger logger(dir.File("ruvex.log"));
  const support::TContext context(nullptr, &logger);
  LoopbackListener listener;
  listener.Stop();

  TRecordingDriver fp(context);
  fp.Init("127.0.0.1", listener.Port());
  EXPECT_FALSE(fp.OpenPort());
  EXPECT_FALSE(fp.IsConnected());
  const std::string log = platform::ReadAllBytes(logger.FileName());
  // One entry: time stamp, CR LF, message, CR LF, empty line.
  EXPECT_EQ(log.find("\r\n\r\n"), log.size() - 4) << log;
  EXPECT_NE(log.find(std::to_string(listener.Port())), std::string::npos) << log;

  try {
    fp.Write(kRequest, sizeof kRequest);
    FAIL() << "no error raised";
  } catch (const model::EInOutError& e) {
    EXPECT_NE(std::string(e.what()).find("127.0.0.1:" + std::to_string(listener.Port())), std::string::npos);
  }
}

}  // namespace
