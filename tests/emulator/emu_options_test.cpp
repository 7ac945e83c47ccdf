/*
 * Checks how ParseEmuOptions turns argument lists into TEmuOptions: the defaults with no
 * arguments, the field each option fills, the line pace that follows from timing and transport
 * together, family names in other spellings, and the start of each usage error message. Good input
 * is read back field by field. Bad input must throw EUsageError, and only the start of its message
 * is compared.
 */
#include "emulator/emu_options.h"

#include <gtest/gtest.h>

namespace {

using emulator::ParseEmuOptions;

TEST(EmuOptions, ReadsTheCommandLine) {
  // With no arguments the family is daisy and the transport is a pseudo-terminal.
  emulator::TEmuOptions options = ParseEmuOptions({});
  EXPECT_EQ(options.Family, "daisy");
  EXPECT_EQ(options.Transport, emulator::TEmuOptions::TTransport::Pty);

  // One long list sets most options at once; the two --fault options both reach the fault plan, as
  // the count of 2 rules shows.
  options = ParseEmuOptions({"--family",     "daisy", "--tcp",   "0",          "--fp-no",        "DY1",
                             "--fp-mem",     "99",    "--model", "M",          "--clock-offset", "-90",
                             "--receipt-no", "41",    "--fault", "0x31:nak*1", "--fault",        "split=30",
                             "--journal",    "j.txt", "--roll",  "r.txt"});
  EXPECT_EQ(options.Transport, emulator::TEmuOptions::TTransport::Tcp);
  EXPECT_EQ(options.TcpPort, 0);
  EXPECT_EQ(options.FpNo, "DY1");
  EXPECT_EQ(options.FpMem, "99");
  EXPECT_EQ(options.Model, "M");
  EXPECT_EQ(options.ClockOffsetSeconds, -90);
  EXPECT_EQ(options.LastReceiptNo, 41);
  EXPECT_EQ(options.Faults.Rules().size(), 2u);
  EXPECT_EQ(options.JournalPath, "j.txt");
  EXPECT_EQ(options.RollPath, "r.txt");
  EXPECT_TRUE(ParseEmuOptions({"--help"}).Help);
  // These are defaults left by the same long parse: without --repeat-rule the rule is Device, and
  // without --last-request none is set.
  EXPECT_EQ(options.Session.Repeat, emulator::TEmuSettings::TRepeatRule::Device);
  EXPECT_FALSE(options.Session.LastRequest);

  // Both fields are hexadecimal, sequence byte first; lower case is read too ("4a" gives 0x4A),
  // and the command may take more digits, as FF,010A gives 0x10A.
  options = ParseEmuOptions({"--repeat-rule", "frame", "--last-request", "22,4a"});
  EXPECT_EQ(options.Session.Repeat, emulator::TEmuSettings::TRepeatRule::Frame);
  ASSERT_TRUE(options.Session.LastRequest);
  EXPECT_EQ(options.Session.LastRequest->Seq, 0x22);
  EXPECT_EQ(options.Session.LastRequest->Command, 0x4A);
  EXPECT_EQ(ParseEmuOptions({"--last-request", "FF,010A"}).Session.LastRequest->Command, 0x10A);
  EXPECT_TRUE(ParseEmuOptions({"--echo"}).Session.Echo);

  // The line's pace under device time: --baud on a serial port, --line-speed on a pseudo-terminal,
  // none over TCP; none at all without device time.
  using TTiming = emulator::TEmuSettings::TTiming;
  // One argument list with the timing mode and line pace it must give.
  struct TPace {
    std::vector<std::string> Args;
    TTiming Timing;
    int LineBaud;
  };
  // Traced: device timing alone gives 115200 on the pseudo-terminal; --line-speed replaces that;
  // on a serial port the pace is the --baud value; over TCP it is 0; and instant timing leaves it
  // 0 even when --baud is given.
  for (const TPace& c :
       {TPace{{}, TTiming::Instant, 0}, TPace{{"--port", "COM5", "--baud", "9600"}, TTiming::Instant, 0},
        TPace{{"--timing", "device"}, TTiming::Device, 115200},
        TPace{{"--timing", "device", "--line-speed", "9600"}, TTiming::Device, 9600},
        TPace{{"--timing", "device", "--port", "COM5", "--baud", "19200"}, TTiming::Device, 19200},
        TPace{{"--timing", "device", "--tcp", "0"}, TTiming::Device, 0},
        TPace{{"--timing", "instant"}, TTiming::Instant, 0}}) {
    options = ParseEmuOptions(c.Args);
    EXPECT_EQ(options.Session.Timing, c.Timing);
    EXPECT_EQ(options.Session.LineBaud, c.LineBaud);
  }

  // The settings file's names of the families, as it reads them.
  for (const auto& [name, family] : {std::pair{"DatecsC", "datecs-c"}, std::pair{"datecsa", "datecs-a"},
                                     std::pair{"Eltrade", "eltrade"}, std::pair{"datecs-b", "datecs-b"}})
    EXPECT_EQ(ParseEmuOptions({"--family", name}).Family, family) << name;

  // --port switches the transport to Serial and keeps the port name and the baud as given.
  options = ParseEmuOptions({"--port", "COM5", "--baud", "9600"});
  EXPECT_EQ(options.Transport, emulator::TEmuOptions::TTransport::Serial);
  EXPECT_EQ(options.SerialPort, "COM5");
  EXPECT_EQ(options.Baud, 9600);
}

TEST(EmuOptions, ExplainsMistakes) {
  // Each pair is an argument list and the start of its message; messages may run on past it, as
  // after "choose one of ". "Datecs-C" is refused though "DatecsC" is read, and a sequence byte of
  // 122 is refused.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--family", "epson"}, "unknown family \"epson\"; choose one of "},
      {{"--family", "Datecs-C"}, "unknown family \"Datecs-C\"; choose one of "},
      {{"--tcp"}, "--tcp needs a value"},
      {{"--tcp", "70000"}, "--tcp needs a port from 0 to 65535, not \"70000\""},
      {{"--pty", "--tcp", "1"}, "choose one of --pty, --tcp and --port"},
      {{"--tcp", "1", "--port", "COM5"}, "choose one of --pty, --tcp and --port"},
      {{"--port", ""}, "--port needs a serial port name, such as COM5 or /dev/ttyUSB0"},
      {{"--baud", "fast"}, "--baud needs bits per second, as in 9600, not \"fast\""},
      {{"--clock-offset", "5m"}, "--clock-offset needs whole seconds, as in 300 or -90, not \"5m\""},
      {{"--fp-no", "DY1,2"}, "--fp-no must not contain commas, semicolons or control characters: \"DY1,2\""},
      {{"--fault", "0x31:nack"}, "bad fault \"0x31:nack\": unknown action \"nack\" (see --help)"},
      {{"--repeat-rule", "seq"}, "--repeat-rule needs device or frame, not \"seq\""},
      {{"--last-request", "22"},
       "--last-request needs a sequence byte and a command in hexadecimal, as in 22,4A, not \"22\""},
      {{"--last-request", "122,4A"},
       "--last-request needs a sequence byte and a command in hexadecimal, as in 22,4A, not \"122,4A\""},
      {{"--last-request", "22,4G"},
       "--last-request needs a sequence byte and a command in hexadecimal, as in 22,4A, not \"22,4G\""},
      {{"--timing", "real"}, "--timing needs instant or device, not \"real\""},
      {{"--timing", "device", "--line-speed", "0"}, "--line-speed needs bits per second, as in 9600, not \"0\""},
      {{"--line-speed", "9600"},
       "--line-speed paces a pseudo-terminal under --timing device; a serial port runs at --baud"},
      {{"--timing", "device", "--tcp", "0", "--line-speed", "9600"},
       "--line-speed paces a pseudo-terminal under --timing device; a serial port runs at --baud"},
      {{"--verbose"}, "unknown option \"--verbose\""},
  };
  // A case passes only when parsing throws EUsageError; a normal return records a failure naming
  // the expected message, and any other exception leaves the test.
  for (const auto& [args, message] : cases) {
    try {
      ParseEmuOptions(args);
      ADD_FAILURE() << message;
    } catch (const emulator::EUsageError& error) {
      // A prefix comparison: the message need only begin with the expected text.
      EXPECT_EQ(std::string(error.what()).substr(0, std::string(message).size()), message);
    }
  }
}

}  // namespace
