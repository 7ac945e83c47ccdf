// The TCP path of device selection against a Daisy device listening on the loopback interface.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "discovery/discovery_rig.h"
#include "fakes/loopback_listener.h"
#include "model/errors.h"

namespace {

using discovery::TFpManagerBasic;
using disctest::TRig;

// Accepts one connection and answers every status request with the given device numbers.
class TLoopbackDevice {
public:
  // Listening starts here, before Serve, so Port is known for Configure and a client that connects
  // without Serve still lands in the backlog. The answer holds six comma-separated fields, with
  // fpNo fifth and fpMem sixth.
  TLoopbackDevice(std::string fpNo, std::string fpMem)
      : mAnswer("Model,1.00,01-01-24,ABCD," + fpNo + "," + fpMem), mListening(fakes::ListenOnLoopback()) {}
  // The server thread reads mListening.Fd, so it is joined before the descriptor is closed; a
  // device that was never served has no thread to join.
  ~TLoopbackDevice() {
    if (mServer.joinable()) mServer.join();
    ::close(mListening.Fd);
  }
  // Whether a client has connected (pending or accepted).
  bool ConnectionPending() const {
    // A zero timeout makes this a look, not a wait: a completed but unaccepted connection shows as
    // readable on the listening socket.
    pollfd p{mListening.Fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
  }
  void Serve() {
    mServer = std::thread([this] {
      pollfd p{mListening.Fd, POLLIN, 0};
      // With no client within five seconds the thread ends without accepting, so the destructor's
      // join cannot hang.
      if (::poll(&p, 1, 5000) <= 0) return;
      const int conn = ::accept(mListening.Fd, nullptr, nullptr);
      fakes::Bytes pending;
      std::uint8_t buf[512];
      for (;;) {
        pollfd c{conn, POLLIN, 0};
        // Five seconds of silence, or a closed or failed read just below, ends the session.
        if (::poll(&c, 1, 5000) <= 0) break;
        const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.insert(pending.end(), buf, buf + n);
        // One whole request frame: 01 LEN SEQ CMD ... 03, LEN counting up to the 05 byte.
        while (pending.size() >= 10 && pending.size() >= std::size_t(pending[1] - 0x20 + 6)) {
          const std::size_t size = pending[1] - 0x20 + 6;
          // The reply reuses the request's sequence and command bytes, with the fixed answer text
          // and six status bytes.
          const fakes::Bytes reply =
              devtest::Reply6(pending[2], pending[3], mAnswer, {0x80, 0x80, 0x80, 0x80, 0x80, 0x80});
          ::send(conn, reply.data(), reply.size(), MSG_NOSIGNAL);
          // Only the answered frame is dropped; bytes of a following request stay and are answered
          // on the next pass of the loop.
          pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(size));
        }
      }
      ::close(conn);
    });
  }
  int Port() const { return mListening.Port; }

private:
  std::string mAnswer;
  fakes::TListeningSocket mListening;
  std::thread mServer;
};

class TcpDeviceTest : public ::testing::Test {
protected:
  // Settings for device selection: DeviceAuto set to 0, a TCP address on the loopback interface
  // with the given port, and the Daisy family.
  void Configure(int port) {
    rig.Settings.SetValue("DeviceAuto", "0");
    rig.Settings.SetValue("ComType", "ctTcp");
    rig.Settings.SetValue("FpType", "Daisy");
    rig.Settings.SetValue("Ipv4Address", "127.0.0.1");
    rig.Settings.SetValue("Ipv4Port", std::to_string(port));
  }
  // Returns the message GetDevice raised, or "<no error>" so an unexpected success shows up in the
  // comparison as text.
  std::string Thrown(const std::string& fpMem) {
    try {
      TFpManagerBasic::GetDevice(rig.Context, fpMem, rig.Factory());
    } catch (const std::exception& e) {
      return e.what();
    }
    return "<no error>";
  }
  TRig rig;
};

TEST_F(TcpDeviceTest, WithoutNumberNothingIsSent) {
  TLoopbackDevice device("DY000009", "36000009");
  Configure(device.Port());
  // With an empty fiscal memory number the driver is made for TCP but not opened, and no
  // connection reaches the listener.
  auto fp = TFpManagerBasic::GetDevice(rig.Context, "", rig.Factory()).Fp;
  ASSERT_NE(fp, nullptr);
  EXPECT_TRUE(fp->IsIpComm());
  EXPECT_FALSE(fp->IsConnected());
  // Serve was never called, so any connection attempt would still wait in the backlog and make
  // this true.
  EXPECT_FALSE(device.ConnectionPending());
  EXPECT_TRUE(rig.Ports().empty());  // no serial port touched either
}

TEST_F(TcpDeviceTest, NumberIsCheckedAgainstTheDevice) {
  TLoopbackDevice device("DY000009", "36000009");
  device.Serve();
  Configure(device.Port());
  // A matching number takes a status exchange with the served device.
  auto fp = TFpManagerBasic::GetDevice(rig.Context, "36000009", rig.Factory()).Fp;
  ASSERT_NE(fp, nullptr);
  EXPECT_TRUE(fp->IsConnected());  // left open after the check
  fp.reset();

  // Each device thread accepts a single connection, so the mismatch case gets a fresh listener.
  TLoopbackDevice other("DY000009", "36000009");
  other.Serve();
  Configure(other.Port());
  EXPECT_EQ(Thrown("36000001"), "Намерено е фискално устройство на TCP127.0.0.1:" + std::to_string(other.Port()) +
                                    ", но не е с търсения номер на фискална памет 36000001");
}

TEST_F(TcpDeviceTest, NoValidDeviceAtTheAddress) {
  // A device of another vendor answers; then nothing listens at all.
  TLoopbackDevice foreign("DT000009", "36000009");
  // The answer's device number starts with DT instead of DY; the expected message is the same one
  // a closed port gives below.
  foreign.Serve();
  Configure(foreign.Port());
  const std::string prefix = "В конфигурацията е указано, че ФУ комуникира по TCP, но не е намерено устройство на ";
  EXPECT_EQ(Thrown("36000009"), prefix + "127.0.0.1:" + std::to_string(foreign.Port()));

  int closedPort = 0;
  {
    // Built and destroyed without Serve: the destructor closes the listening socket, so its port
    // then refuses connections.
    TLoopbackDevice gone("", "");
    closedPort = gone.Port();
  }
  Configure(closedPort);
  EXPECT_EQ(Thrown("36000009"), prefix + "127.0.0.1:" + std::to_string(closedPort));
}

TEST_F(TcpDeviceTest, BadPortOrFamilySettings) {
  // Port 0 is replaced at once; the invalid text must fail conversion with EConvertError, and its
  // message quotes the text, even when empty.
  Configure(0);
  rig.Settings.SetValue("Ipv4Port", "41a");
  EXPECT_THROW(TFpManagerBasic::GetDevice(rig.Context, "", rig.Factory()), model::EConvertError);
  EXPECT_EQ(Thrown(""), "'41a' is not a valid integer value");
  rig.Settings.SetValue("Ipv4Port", "");
  EXPECT_EQ(Thrown(""), "'' is not a valid integer value");

  rig.Settings.SetValue("Ipv4Port", "4999");
  rig.Settings.SetValue("FpType", "Olivetti");
  // An unsupported family fails with a message that names it.
  EXPECT_NE(Thrown("").find("Olivetti"), std::string::npos);
}

}  // namespace
