// The emulator on an existing serial line: here a pseudo-terminal stands for the cable, its master
// end for the driver.
#include <gtest/gtest.h>

#include "emulator/emu_line.h"
#include "platform/pseudo_terminal.h"

namespace {

using TEvent = emulator::IEmuLine::TEvent;

TEST(EmuSerialLine, WaitsForTheDriverAndAnswersIt) {
  platform::TPseudoTerminal cable;
  std::unique_ptr<emulator::IEmuLine> line = emulator::OpenSerialLine(cable.SlavePath(), 9600);
  EXPECT_EQ(line->Where(), "PORT " + cable.SlavePath());

  std::string bytes;
  EXPECT_EQ(line->Receive(bytes, 30), TEvent::Idle);
  cable.Write(std::string("\x01\x24\x20\x4A\x05", 5));
  TEvent event = TEvent::Idle;
  // Polls up to twenty times at 100 ms until an event other than Idle arrives, so the bytes
  // written on the master end have about two seconds to show up as one Data event.
  for (int i = 0; i < 20 && event == TEvent::Idle; ++i) event = line->Receive(bytes, 100);
  ASSERT_EQ(event, TEvent::Data);
  EXPECT_EQ(bytes, std::string("\x01\x24\x20\x4A\x05", 5));

  // A single byte sent by the emulator must reach the master end, where it stands for the driver.
  EXPECT_TRUE(line->Send("\x15"));
  std::uint8_t reply[8] = {};
  std::size_t n = 0;
  // Reading stops at the first read that returns anything; exactly that one byte must come.
  for (int i = 0; i < 20 && n == 0; ++i) n = cable.Read(reply, sizeof reply, 100);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(reply[0], 0x15);
}

// Opening a device path that does not exist must throw std::runtime_error, and its message must
// name the path.
TEST(EmuSerialLine, MissingPortIsAClearError) {
  try {
    emulator::OpenSerialLine("/dev/ruvex-no-such-port", 9600);
    ADD_FAILURE() << "opened a missing port";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/dev/ruvex-no-such-port"), std::string::npos) << error.what();
  }
}

}  // namespace
