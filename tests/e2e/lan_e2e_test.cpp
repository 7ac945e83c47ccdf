// A Tremol on the network end to end: the LAN password from the settings, the device's refusals
// (password awaited, wrong, another client connected) ending the job with their reason before any
// frame goes out, and a connection the device closes in the middle of a job.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "e2e_harness.h"
#include "script_shop.h"

namespace {

const char* const kReceipt =
    "/writeBon:PC1:ZK133759:ZK133759-0001-0000001:17:"
    "FiscalBonStart;;;ZK133759-0001-0000001\\nFiscalBonItem;Хляб;;А;1.20;2\\nFiscalBonTotal;;;Cash\\nFiscalBonEnd";

// The console's TCP device in the settings, a Tremol at that port, and these lines besides.
void Configure(const e2e::TRuvexHome& home, int port, std::vector<std::string> more = {}) {
  std::vector<std::string> lines{"DeviceAuto=0", "ComType=ctTcp", "Ipv4Address=127.0.0.1",
                                 "Ipv4Port=" + std::to_string(port), "FpType=Tremol"};
  lines.insert(lines.end(), more.begin(), more.end());
  home.WriteSettings(lines);
}

bool AnyFrame(const e2e::TEmulator& device) {
  for (const std::string& line : device.JournalLines())
    if (line.find("cmd=") != std::string::npos) return true;
  return false;
}

std::size_t Receipts(const std::string& roll) { return e2e::Occurrences(roll, "Бон № "); }

TEST(LanE2E, TheSettingsPasswordOpensTheDevice) {
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), "tremol", {"--family", "tremol", "--tcp", "0", "--lan-password", "1234"});
  Configure(home, device.TcpPort(), {"LanPassword_" + e2e::ComputerName() + "=1234"});
  const e2e::TRun run = home.Run({kReceipt}, {});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(e2e::ResultHead(home.ReturnText()), "ResultCode: OK\r\nResultType: fprOk") << home.ReturnText();
  EXPECT_EQ(Receipts(device.Roll()), 1u) << device.Roll();
}

struct TRefusalCase {
  const char* Name;
  std::vector<std::string> Settings;
  std::string Reason;  // after "The device at 127.0.0.1:PORT"
};

void PrintTo(const TRefusalCase& c, std::ostream* out) { *out << c.Name; }

class LanRefusalE2E : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(LanRefusalE2E, EndsTheJobWithTheReasonAndSendsNoFrame) {
  const TRefusalCase& c = GetParam();
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), "tremol", {"--family", "tremol", "--tcp", "0", "--lan-password", "1234"});
  Configure(home, device.TcpPort(), c.Settings);
  for (const std::vector<std::string>& job :
       {std::vector<std::string>{"/getStatus"}, std::vector<std::string>{kReceipt}}) {
    home.Run(job, {});
    const std::string text = home.ReturnText();
    EXPECT_EQ(e2e::LineValue(text, "ResultCode: "), "ERROR");
    EXPECT_EQ(e2e::LineValue(text, "ResultText: "),
              "The device at 127.0.0.1:" + std::to_string(device.TcpPort()) + c.Reason)
        << text;
  }
  EXPECT_FALSE(AnyFrame(device));
  EXPECT_EQ(Receipts(device.Roll()), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, LanRefusalE2E,
    ::testing::Values(TRefusalCase{"NoPassword", {}, " waits for its LAN password: set LanPassword in the settings"},
                      TRefusalCase{"WrongPassword",
                                   {"LanPassword=4321"},
                                   " says the LAN password is wrong: check LanPassword in the settings"}),
    [](const auto& c) { return std::string(c.param.Name); });

// A connection from this test, held open while ruvex tries.
class TOtherClient {
public:
  explicit TOtherClient(int port) {
    mFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Served: its ping is answered (the device has no password here).
    const char ping = 0x09;
    char answer = 0;
    EXPECT_EQ(::send(mFd, &ping, 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(::recv(mFd, &answer, 1, 0), 1);
    EXPECT_EQ(answer, 0x40);
  }
  ~TOtherClient() { Close(); }
  void Close() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
  }

private:
  int mFd = -1;
};

TEST(LanE2E, ASecondClientIsToldTheDeviceIsBusyAndGetsItOnceFree) {
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), "tremol", {"--family", "tremol", "--tcp", "0"});
  Configure(home, device.TcpPort());
  TOtherClient other(device.TcpPort());
  home.Run({"/getStatus"}, {});
  EXPECT_EQ(e2e::LineValue(home.ReturnText(), "ResultText: "),
            "The device at 127.0.0.1:" + std::to_string(device.TcpPort()) +
                " is serving another connection: try again once it is free");
  EXPECT_FALSE(AnyFrame(device));
  other.Close();
  home.Run({"/getStatus"}, {});
  EXPECT_EQ(e2e::ResultHead(home.ReturnText()), "ResultCode: OK\r\nResultType: fprOk") << home.ReturnText();
}

// The device drops the connection at the clock request of a status job (the request is lost): the
// job ends as a broken line does, and the next one connects afresh and is answered. With the
// fiscal-memory number the run connects twice, and its requests keep counting on.
TEST(LanE2E, AConnectionTheDeviceClosesMidJobIsFollowedByAWorkingJob) {
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), "tremol", {"--family", "tremol", "--tcp", "0", "--fault", "0x68:hang-up*1"});
  Configure(home, device.TcpPort());
  home.Run({"/getStatus", "/fiscalMemoryNo:50163145"}, {});
  const std::string broken = home.ReturnText();
  EXPECT_EQ(e2e::LineValue(broken, "ResultCode: "), "ERROR");
  EXPECT_NE(e2e::LineValue(broken, "ResultText: ").find("closed by the device"), std::string::npos) << broken;
  home.Run({"/getStatus", "/fiscalMemoryNo:50163145"}, {});
  EXPECT_EQ(e2e::ResultHead(home.ReturnText()), "ResultCode: OK\r\nResultType: fprOk") << home.ReturnText();
  const std::vector<e2e::TSent> received = e2e::Received(device);
  ASSERT_EQ(received.size(), 6u);  // status twice and the lost clock request; then status twice, clock
  for (const std::string& line : device.JournalLines()) EXPECT_EQ(line.find("repeat"), std::string::npos) << line;
}

}  // namespace
