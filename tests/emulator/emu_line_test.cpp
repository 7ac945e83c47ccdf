// The emulator's lines against real peers: the program's own TCP client and serial port.
#include "emulator/emu_line.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/tcp_client.h"

namespace {

using TEvent = emulator::IEmuLine::TEvent;

// The first event other than Idle within about two seconds.
TEvent NextEvent(emulator::IEmuLine& line, std::string& bytes) {
  // Each of the twenty polls waits up to 100 ms and clears bytes first, so on return bytes holds
  // only what the last Receive delivered.
  for (int i = 0; i < 20; ++i) {
    bytes.clear();
    const TEvent event = line.Receive(bytes, 100);
    if (event != TEvent::Idle) return event;
  }
  return TEvent::Idle;
}

// Stops once want bytes have come or twenty 100 ms reads have passed, appending whatever each read
// returns; it can return fewer bytes than wanted, and the caller's comparison then fails.
std::string ReadAvailable(platform::ITcpClient& client, std::size_t want) {
  std::string got;
  std::uint8_t buffer[64];
  for (int i = 0; i < 20 && got.size() < want; ++i) {
    const std::size_t n = client.Read(buffer, sizeof buffer, 100);
    got.append(reinterpret_cast<const char*>(buffer), n);
  }
  return got;
}

TEST(EmuLine, TcpServesOneConnectionAtATime) {
  std::unique_ptr<emulator::IEmuLine> line = emulator::OpenTcpLine(0);
  const std::string where = line->Where();
  ASSERT_EQ(where.rfind("TCP 127.0.0.1:", 0), 0u) << where;
  const auto port = static_cast<std::uint16_t>(std::atoi(where.c_str() + where.rfind(':') + 1));
  ASSERT_NE(port, 0);
  std::string bytes;
  // Before any client connects, Receive reports Idle and Send returns false.
  EXPECT_EQ(line->Receive(bytes, 50), TEvent::Idle);
  EXPECT_FALSE(line->Send("nobody listens")) << "no connection yet";

  std::unique_ptr<platform::ITcpClient> first = platform::CreateTcpClient();
  first->Connect("127.0.0.1", port, 2000);
  EXPECT_EQ(NextEvent(*line, bytes), TEvent::Reset) << "a new connection voids a half-read frame";
  first->Write(reinterpret_cast<const std::uint8_t*>("\x01\x02"), 2);
  ASSERT_EQ(NextEvent(*line, bytes), TEvent::Data);
  EXPECT_EQ(bytes, "\x01\x02");
  // The length-taking string constructor keeps the embedded zero byte, which a bare literal would
  // cut short at the 0x00.
  EXPECT_TRUE(line->Send(std::string("\x16\x00\x03", 3)));
  EXPECT_EQ(ReadAvailable(*first, 3), std::string("\x16\x00\x03", 3));

  // A second driver replaces the first.
  std::unique_ptr<platform::ITcpClient> second = platform::CreateTcpClient();
  second->Connect("127.0.0.1", port, 2000);
  EXPECT_EQ(NextEvent(*line, bytes), TEvent::Reset);
  second->Write(reinterpret_cast<const std::uint8_t*>("B"), 1);
  ASSERT_EQ(NextEvent(*line, bytes), TEvent::Data);
  EXPECT_EQ(bytes, "B");

  // The current client going away raises Reset as well, and after it Send fails again as it did
  // before any connection.
  second->Disconnect();
  EXPECT_EQ(NextEvent(*line, bytes), TEvent::Reset) << "the driver went away";
  EXPECT_FALSE(line->Send("late reply"));
}

TEST(EmuLine, TcpPortInUseIsAClearError) {
  std::unique_ptr<emulator::IEmuLine> line = emulator::OpenTcpLine(0);
  const std::string where = line->Where();
  const int port = std::atoi(where.c_str() + where.rfind(':') + 1);
  try {
    emulator::OpenTcpLine(port);
    ADD_FAILURE() << "a second listener on " << port;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("cannot listen on 127.0.0.1:" + std::to_string(port), 0), 0u)
        << error.what();
  }
}

}  // namespace
