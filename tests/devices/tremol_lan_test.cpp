// A Tremol on the network: the LAN password line and the readiness ping on every connection, against
// a device played on the loopback interface; pauses in virtual time.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "devices/tremol.h"
#include "fakes/fake_clock.h"
#include "fakes/loopback_listener.h"
#include "model/errors.h"
#include "support/context.h"

namespace {

// Accepts one connection, keeps what it receives and answers each readiness ping (09h) with the
// next of its answers; after the last it answers nothing more.
class TLanDevice {
public:
  explicit TLanDevice(std::vector<std::uint8_t> pingAnswers)
      : mAnswers(std::move(pingAnswers)), mListening(fakes::ListenOnLoopback()) {
    mServer = std::thread([this] {
      pollfd p{mListening.Fd, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      const int conn = ::accept(mListening.Fd, nullptr, nullptr);
      std::size_t next = 0;
      for (;;) {
        pollfd c{conn, POLLIN, 0};
        if (::poll(&c, 1, 5000) <= 0) break;
        char buf[256];
        const ssize_t n = ::recv(conn, buf, sizeof buf, 0);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
          Received += buf[i];
          if (buf[i] == 0x09 && next < mAnswers.size()) ::send(conn, &mAnswers[next++], 1, MSG_NOSIGNAL);
        }
      }
      ::close(conn);
    });
  }
  ~TLanDevice() {
    if (mServer.joinable()) mServer.join();
    ::close(mListening.Fd);
  }
  int Port() const { return mListening.Port; }
  // Waits until the client has gone (the thread has seen the connection close).
  void Join() { mServer.join(); }

  std::string Received;

private:
  std::vector<std::uint8_t> mAnswers;
  fakes::TListeningSocket mListening;
  std::thread mServer;
};

struct TLanCase {
  const char* Name;
  std::string Password;
  std::vector<std::uint8_t> Answers;
  bool Opens;
  std::string Sent;         // everything the device received, the connection closed afterwards
  std::string Error;        // after "The device at 127.0.0.1:PORT"
  std::vector<int> Sleeps;  // the pauses between pings of a busy device
};

void PrintTo(const TLanCase& c, std::ostream* out) { *out << c.Name; }

const TLanCase kCases[] = {
    {"Ready", "", {0x40}, true, "\x09", "", {}},
    {"PasswordFirst", "1234", {0x40}, true, "1234\n\x09", "", {}},
    // Paper out and the other flags do not stop the connection: the requests report them.
    {"ReadyWithFlags", "", {0x46}, true, "\x09", "", {}},
    {"BusyIsAskedAgain", "", {0x41, 0x41, 0x40}, true, "\x09\x09\x09", "", {200, 200}},
    {"BusyFiveTimesGoesOn", "", {0x41, 0x41, 0x41, 0x41, 0x41}, true, "\x09\x09\x09\x09\x09", "", {200, 200, 200, 200}},
    {"AwaitsPassword",
     "",
     {0x50},
     false,
     "\x09",
     " waits for its LAN password: set LanPassword.front in the settings",
     {}},
    {"OtherConnection",
     "1234",
     {0x60},
     false,
     "1234\n\x09",
     " is serving another connection: try again once it is free",
     {}},
    {"WrongPassword",
     "123",
     {0x70},
     false,
     "123\n\x09",
     " says the LAN password is wrong: check LanPassword.front in the settings",
     {}},
};

class TremolLan : public ::testing::TestWithParam<TLanCase> {};

TEST_P(TremolLan, GreetsEveryConnectionAndRefusesWhatTheDeviceRefuses) {
  const TLanCase& c = GetParam();
  TLanDevice device(c.Answers);
  fakes::FakeClock clock;
  const support::TContext context(nullptr, nullptr, &clock, &clock);
  devices::TFPTremol fp(context);
  fp.Init("127.0.0.1", device.Port());
  fp.SetLanPassword(c.Password, "LanPassword.front");

  EXPECT_EQ(fp.OpenPort(), c.Opens);
  EXPECT_EQ(fp.IsConnected(), c.Opens);
  EXPECT_EQ(fp.OpenRefused(), !c.Opens);
  EXPECT_EQ(clock.Sleeps, c.Sleeps);
  if (!c.Opens) {
    EXPECT_EQ(fp.NotOpenText(), "The device at 127.0.0.1:" + std::to_string(device.Port()) + c.Error);
    model::TFpResult result;
    EXPECT_THROW(fp.SendCommand(0x60, "", result, false), model::EInOutError);  // nothing more goes out
  }
  fp.ClosePort();
  device.Join();
  EXPECT_EQ(device.Received, c.Sent);
}

INSTANTIATE_TEST_SUITE_P(Answers, TremolLan, ::testing::ValuesIn(kCases),
                         [](const auto& c) { return std::string(c.param.Name); });

}  // namespace
