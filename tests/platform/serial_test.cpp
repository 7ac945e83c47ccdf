/*
 * Tests the serial port from CreateSerialPort against a pseudo-terminal: the port opens the slave
 * end while the test reads and writes the master end. Each test checks one area: byte
 * transparency, read semantics, raw line settings, speeds, open errors, exclusive opening,
 * reopening, purge and hang-up. The read helpers loop with a five-second arrival wait, so data
 * split over several reads is gathered before it is compared. A short result then means lost bytes
 * rather than a hung test.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/pseudo_terminal.h"
#include "platform/serial_port.h"
#include "line_speed_probe.h"
#include "fakes/temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes AllByteValues() {
  Bytes bytes;
  // All 256 byte values in ascending order.
  for (int b = 0; b <= 0xFF; ++b) bytes.push_back(static_cast<std::uint8_t>(b));
  return bytes;
}

// Readiness waits: each read waits for the next bytes, and a line that stays silent for this long
// has lost them.
constexpr int kArrivalWaitMs = 5000;

// Collects what the master end receives until count bytes are there or the line falls silent.
Bytes ReadFromMaster(platform::TPseudoTerminal& pty, std::size_t count) {
  // A read that returns nothing within kArrivalWaitMs ends the loop. The caller then sees fewer
  // bytes than it asked for.
  Bytes got;
  while (got.size() < count) {
    std::uint8_t buf[512];
    const std::size_t n = pty.Read(buf, sizeof buf, kArrivalWaitMs);
    if (n == 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

Bytes ReadFromPort(platform::ISerialPort& port, std::size_t count) {
  Bytes got;
  while (got.size() < count) {
    std::uint8_t buf[512];
    // Each read asks for no more than is still missing, so bytes beyond count stay in the port for
    // the next read.
    const std::size_t n = port.ReadWait(buf, std::min(sizeof buf, count - got.size()), kArrivalWaitMs);
    if (n == 0) break;
    got.insert(got.end(), buf, buf + n);
  }
  return got;
}

// Returns the exception text from Open, or "opened" on success. After a failed Open the port must
// report itself closed.
std::string OpenError(const std::string& name, int baud) {
  auto port = platform::CreateSerialPort(name, baud);
  try {
    port->Open();
  } catch (const std::runtime_error& e) {
    EXPECT_FALSE(port->IsOpen());
    return e.what();
  }
  return "opened";
}

TEST(SerialPort, EveryByteValuePassesUnchangedBothWays) {
  platform::TPseudoTerminal pty;
  auto port = platform::CreateSerialPort(pty.SlavePath(), 9600);
  port->Open();
  // Twice over, so CR/LF, XON/XOFF, DEL and the high half meet each other in every order.
  Bytes sent = AllByteValues();
  // The second half runs downward, so every pair of neighbouring values also appears in reverse
  // order.
  for (int b = 0xFF; b >= 0; --b) sent.push_back(static_cast<std::uint8_t>(b));

  port->Write(sent.data(), sent.size());
  EXPECT_EQ(ReadFromMaster(pty, sent.size()), sent);

  // The same 512 bytes go back from the master, to check the receiving side.
  pty.Write(sent.data(), sent.size());
  EXPECT_EQ(ReadFromPort(*port, sent.size()), sent);
}

TEST(SerialPort, ReadWithNothingPendingReturnsZeroAtOnce) {
  platform::TPseudoTerminal pty;
  auto port = platform::CreateSerialPort(pty.SlavePath(), 115200);
  port->Open();
  std::uint8_t buf[16];
  // Read with nothing pending returns 0 without waiting, both before any data and after all of it
  // was taken.
  EXPECT_EQ(port->Read(buf, sizeof buf), 0u);
  pty.Write("\x06\x15");
  const Bytes got = ReadFromPort(*port, 2);
  EXPECT_EQ(got, (Bytes{0x06, 0x15}));
  EXPECT_EQ(port->Read(buf, sizeof buf), 0u);
}

TEST(SerialPort, ReadTakesAtMostTheCountAndKeepsTheRest) {
  platform::TPseudoTerminal pty;
  auto port = platform::CreateSerialPort(pty.SlavePath(), 9600);
  port->Open();
  pty.Write("abcdef");
  EXPECT_EQ(ReadFromPort(*port, 1).size(), 1u);  // waits for the bytes to arrive
  std::uint8_t buf[2];
  // Read takes only the 2 bytes asked for, "b" and "c", out of the 5 still pending, leaving "def".
  EXPECT_EQ(port->Read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, buf + 2), "bc");
  EXPECT_EQ(ReadFromPort(*port, 3), (Bytes{'d', 'e', 'f'}));
}

TEST(SerialPort, LineIsRaw8N1WithoutFlowControl) {
  platform::TPseudoTerminal pty;
  auto port = platform::CreateSerialPort(pty.SlavePath(), 19200);
  port->Open();
  termios tio{};
  // The settings are read through the master descriptor, on the pseudo-terminal pair that the port
  // configured.
  ASSERT_EQ(tcgetattr(pty.MasterFd(), &tio), 0);
  // Eight data bits; no parity, second stop bit or hardware flow control; receiver on and modem
  // lines ignored.
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
  // No software flow control and no CR/LF translation or stripping of the high bit on input.
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  // Output is not post-processed, and input is raw: no line editing, echo or signal characters.
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

TEST(SerialPort, OpensAtEverySpeedTheDevicesUseInBothDirections) {
  platform::TPseudoTerminal pty;
  // 9600 comes again last: a standard speed after a custom one must not keep the old input speed.
  for (unsigned baud :
       {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200, 128000, 256000, 9600}) {
    // Each speed gets a fresh port on the same slave. ReadLineSpeeds reports the input and output
    // speeds the line was actually set to, including those without a standard termios constant.
    auto port = platform::CreateSerialPort(pty.SlavePath(), static_cast<int>(baud));
    ASSERT_NO_THROW(port->Open()) << baud;
    const auto speeds = platform_tests::ReadLineSpeeds(pty.MasterFd());
    EXPECT_EQ(speeds.Output, baud);
    EXPECT_EQ(speeds.Input, baud);
  }
}

TEST(SerialPort, OpenFailuresSayWhy) {
  platform::TPseudoTerminal pty;
  fakes::TTempDir dir;
  platform::WriteAllBytes(dir.File("plain"), "");
  const struct {
    std::string Name;
    int Baud;
    std::string Expected;
  } cases[] = {
      {"/dev/ruvex-no-such-port", 9600, "Cannot open serial port /dev/ruvex-no-such-port: No such file or directory"},
      {pty.SlavePath(), 0, "Serial port " + pty.SlavePath() + ": no such speed"},
      {dir.File("plain"), 9600, "Cannot open serial port " + dir.File("plain") + ": Inappropriate ioctl for device"},
  };
  // Three causes: a missing device, speed 0 rejected with its own message, and a regular file that
  // cannot take terminal settings.
  for (const auto& c : cases) EXPECT_EQ(OpenError(c.Name, c.Baud), c.Expected);
}

TEST(SerialPort, ASecondOpenerIsRefusedUntilTheFirstCloses) {
  platform::TPseudoTerminal pty;
  auto first = platform::CreateSerialPort(pty.SlavePath(), 9600);
  first->Open();
  // While the first port is open, a second Open fails with the in-use message. After Close the
  // same path opens again.
  EXPECT_EQ(OpenError(pty.SlavePath(), 9600),
            "Cannot open serial port " + pty.SlavePath() + ": the port is in use by another program");
  first->Close();
  EXPECT_FALSE(first->IsOpen());
  EXPECT_EQ(OpenError(pty.SlavePath(), 9600), "opened");
}

TEST(SerialPort, ReopenedPortStillCarriesData) {
  platform::TPseudoTerminal pty;
  auto port = platform::CreateSerialPort(pty.SlavePath(), 9600);
  port->Open();
  port->Close();
  // Open after Close must set the line up again, so a byte written afterwards still reaches the
  // master.
  port->Open();
  const std::uint8_t byte = 0x05;
  port->Write(&byte, 1);
  EXPECT_EQ(ReadFromMaster(pty, 1), (Bytes{0x05}));
}

TEST(SerialPort, PurgeDropsReceivedBytes) {
  platform::TPseudoTerminal pty;
  auto port = platform::CreateSerialPort(pty.SlavePath(), 9600);
  port->Open();
  pty.Write("stale reply");
  // The first byte read means the reply has arrived: the terminal hands over one write at once.
  std::uint8_t buf[32];
  ASSERT_EQ(port->ReadWait(buf, 1, kArrivalWaitMs), 1u);
  port->Purge();
  // Purge dropped the other 10 bytes of the reply, so a plain Read finds nothing.
  EXPECT_EQ(port->Read(buf, sizeof buf), 0u);
}

// Waiting on a line whose far end has gone fails at once, instead of reporting "nothing yet" to a
// reader that would ask again and again until its deadline.
TEST(SerialPort, WaitingOnALineThatHungUpFails) {
  auto pty = std::make_unique<platform::TPseudoTerminal>();
  const std::string name = pty->SlavePath();
  auto port = platform::CreateSerialPort(name, 9600);
  port->Open();
  // Destroying the pseudo-terminal closes the master, and the slave still held by the port sees
  // that as a hang-up.
  pty.reset();
  std::uint8_t buf[8];
  try {
    // The 60-second wait must not run out. The call fails straight away with the hang-up message.
    port->ReadWait(buf, sizeof buf, 60000);
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot read from serial port " + name + ": the line has hung up");
  }
}

TEST(SerialPort, ClosedPortRefusesIo) {
  // The port was never opened, so each call throws even though the path exists.
  auto port = platform::CreateSerialPort("/dev/null", 9600);
  std::uint8_t buf[1] = {0};
  EXPECT_THROW(port->Write(buf, 1), std::runtime_error);
  EXPECT_THROW(port->Read(buf, 1), std::runtime_error);
  EXPECT_THROW(port->Purge(), std::runtime_error);
}

TEST(PseudoTerminal, MasterReadsNothingWhenNothingWasSent) {
  platform::TPseudoTerminal pty;
  std::uint8_t buf[8];
  // A zero wait only polls, and a 20 ms wait expires; with nothing sent, both return 0.
  EXPECT_EQ(pty.Read(buf, sizeof buf, 0), 0u);
  EXPECT_EQ(pty.Read(buf, sizeof buf, 20), 0u);
}

}  // namespace
