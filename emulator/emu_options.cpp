/*
 * Turns the command-line words into TEmuOptions and holds the help text. ParseEmuOptions walks the
 * arguments once: an option that takes a value takes the next word, and each value is checked by a
 * small reader (whole number, hex, choice word, identity text). Any bad input throws EUsageError.
 * Checks that involve several options run only after the whole list is read, so option order does
 * not matter. Those checks also derive Session.LineBaud from the transport and the timing mode.
 */
#include "emulator/emu_options.h"

#include <initializer_list>
#include <string>
#include <utility>

#include "emulator/family_registry.h"

namespace emulator {

namespace {

// Accepts an optional sign and decimal digits only. Stopping above 10^12 after each digit keeps
// value from overflowing. A lone sign or empty text fails, and out is written even when the range
// check then fails.
bool ReadWhole(const std::string& text, long long minimum, long long maximum, long long& out) {
  if (text.empty()) return false;
  std::size_t at = text[0] == '-' || text[0] == '+' ? 1 : 0;
  if (at == text.size()) return false;
  long long value = 0;
  for (std::size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
    if (value > 1000000000000LL) return false;
  }
  out = text[0] == '-' ? -value : value;
  return out >= minimum && out <= maximum;
}

// Device numbers end up inside comma-, TAB- and semicolon-separated replies.
std::string CheckIdentityText(const std::string& option, const std::string& value) {
  // Values that feed into separated replies may not be empty or carry separators or control bytes,
  // since those would break the reply's fields.
  if (value.empty()) throw EUsageError(option + " needs a non-empty value");
  for (char c : value)
    if (c == ',' || c == ';' || c == '\t' || static_cast<unsigned char>(c) < 0x20)
      throw EUsageError(option + " must not contain commas, semicolons or control characters: \"" + value + "\"");
  return value;
}

// One or more hexadecimal digits, at most maximum.
bool ReadHex(const std::string& text, int maximum, int& out) {
  // Caps the text at four digits, so "10000" fails before any parsing, while "4A" gives 74.
  if (text.empty() || text.size() > 4) return false;
  int value = 0;
  for (char c : text) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value * 16 + digit;
  }
  out = value;
  return value <= maximum;
}

// SEQ,CMD in hexadecimal, as in 22,4A.
TEmuSettings::TLastRequest ReadLastRequest(const std::string& text) {
  // Splits at the first comma; "22,4A" gives seq 22h and command 4Ah. A command here may reach
  // FFFFh, and the device constructor later checks it against the family's own maximum.
  const std::size_t comma = text.find(',');
  TEmuSettings::TLastRequest last;
  if (comma == std::string::npos || !ReadHex(text.substr(0, comma), 0xFF, last.Seq) ||
      !ReadHex(text.substr(comma + 1), 0xFFFF, last.Command))
    throw EUsageError("--last-request needs a sequence byte and a command in hexadecimal, as in 22,4A, not \"" + text +
                      "\"");
  return last;
}

// One of the words an option takes, each naming a value.
template <class T>
T ReadChoice(const std::string& option, const std::string& text,
             std::initializer_list<std::pair<const char*, T>> choices) {
  // Builds the choice list as it goes, so the error reads "device or frame" and a third choice
  // would add another " or ".
  std::string names;
  for (const auto& [name, value] : choices) {
    if (text == name) return value;
    names += names.empty() ? name : std::string(" or ") + name;
  }
  throw EUsageError(option + " needs " + names + ", not \"" + text + "\"");
}

}  // namespace

TEmuOptions ParseEmuOptions(const std::vector<std::string>& args) {
  TEmuOptions options;
  bool transportGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Advances i past the value it returns, so the loop does not read the value again as an
    // option; a value missing at the end throws, naming the option.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw EUsageError(arg + " needs a value");
      return args[++i];
    };
    // Scratch space for whichever ReadWhole call the branch below makes.
    long long number = 0;
    if (arg == "-h" || arg == "--help") {
      options.Help = true;
    } else if (arg == "--family") {
      const std::string& name = value();
      const TFamilyInfo* family = FindFamily(name);
      if (!family) {
        std::string names;
        for (const TFamilyInfo& known : Families()) names += (names.empty() ? "" : ", ") + known.Name;
        throw EUsageError("unknown family \"" + name + "\"; choose one of " + names +
                          " (or the settings names Daisy, DatecsA, ...)");
      }
      // Stores the registry's own name, so a settings name that FindFamily accepts still compares
      // equal to "tremol" in the checks below.
      options.Family = family->Name;
    } else if (arg == "--pty" || arg == "--tcp" || arg == "--port") {
      // Only one transport option may appear, even when the same one is given twice.
      if (transportGiven) throw EUsageError("choose one of --pty, --tcp and --port");
      transportGiven = true;
      if (arg == "--pty") {
        options.Transport = TEmuOptions::TTransport::Pty;
      } else if (arg == "--tcp") {
        options.Transport = TEmuOptions::TTransport::Tcp;
        const std::string& port = value();
        // Port 0 is allowed; the line then picks a free port.
        if (!ReadWhole(port, 0, 65535, number))
          throw EUsageError("--tcp needs a port from 0 to 65535, not \"" + port + "\"");
        options.TcpPort = static_cast<int>(number);
      } else {
        options.Transport = TEmuOptions::TTransport::Serial;
        options.SerialPort = value();
        if (options.SerialPort.empty())
          throw EUsageError("--port needs a serial port name, such as COM5 or /dev/ttyUSB0");
      }
    } else if (arg == "--baud") {
      const std::string& baud = value();
      if (!ReadWhole(baud, 50, 4000000, number))
        throw EUsageError("--baud needs bits per second, as in 9600, not \"" + baud + "\"");
      options.Baud = static_cast<int>(number);
    } else if (arg == "--fp-no") {
      options.FpNo = CheckIdentityText(arg, value());
    } else if (arg == "--fp-mem") {
      options.FpMem = CheckIdentityText(arg, value());
    } else if (arg == "--model") {
      options.Model = CheckIdentityText(arg, value());
    } else if (arg == "--clock-offset") {
      const std::string& offset = value();
      // The bound is ±3153600000 seconds.
      if (!ReadWhole(offset, -3153600000LL, 3153600000LL, number))
        throw EUsageError("--clock-offset needs whole seconds, as in 300 or -90, not \"" + offset + "\"");
      options.ClockOffsetSeconds = number;
    } else if (arg == "--receipt-no") {
      const std::string& receipt = value();
      // Limits the last receipt number to 0 through 9999998.
      if (!ReadWhole(receipt, 0, 9999998, number))
        throw EUsageError("--receipt-no needs a number from 0 to 9999998, not \"" + receipt + "\"");
      options.LastReceiptNo = static_cast<long>(number);
    } else if (arg == "--no-invoice-range") {
      options.NoInvoiceRange = true;
    } else if (arg == "--fault") {
      // Fault rule errors become usage errors, so main exits with 2 and prints the help hint.
      try {
        options.Faults.Add(ParseFaultRule(value()));
      } catch (const EFaultRuleError& error) {
        throw EUsageError(error.what());
      }
    } else if (arg == "--repeat-rule") {
      options.Session.Repeat = ReadChoice<TEmuSettings::TRepeatRule>(
          arg, value(), {{"device", TEmuSettings::TRepeatRule::Device}, {"frame", TEmuSettings::TRepeatRule::Frame}});
    } else if (arg == "--last-request") {
      options.Session.LastRequest = ReadLastRequest(value());
    } else if (arg == "--echo") {
      options.Session.Echo = true;
    } else if (arg == "--timing") {
      options.Session.Timing = ReadChoice<TEmuSettings::TTiming>(
          arg, value(), {{"instant", TEmuSettings::TTiming::Instant}, {"device", TEmuSettings::TTiming::Device}});
    } else if (arg == "--line-speed") {
      const std::string& speed = value();
      if (!ReadWhole(speed, 50, 4000000, number))
        throw EUsageError("--line-speed needs bits per second, as in 9600, not \"" + speed + "\"");
      options.LineSpeed = static_cast<int>(number);
    } else if (arg == "--lan-password") {
      options.LanPassword = value();
      // Allows only printable ASCII, 20h through 7Eh, and no empty value.
      if (options.LanPassword.empty()) throw EUsageError("--lan-password needs a non-empty value");
      for (const char c : options.LanPassword)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
          throw EUsageError("--lan-password takes printable ASCII characters only");
    } else if (arg == "--journal") {
      options.JournalPath = value();
    } else if (arg == "--roll") {
      options.RollPath = value();
    } else {
      // Any word not matched above, including a stray positional word, is an error.
      throw EUsageError("unknown option \"" + arg + "\"");
    }
  }
  // These checks need the full argument list, so they run after the loop.
  if (!options.LanPassword.empty() && (options.Family != "tremol" || options.Transport != TEmuOptions::TTransport::Tcp))
    throw EUsageError("--lan-password is for a Tremol on --tcp");
  const bool deviceTime = options.Session.Timing == TEmuSettings::TTiming::Device;
  // A line speed only paces a pseudo-terminal under device timing; with any other transport or
  // timing it is refused rather than ignored.
  if (options.LineSpeed && (!deviceTime || options.Transport != TEmuOptions::TTransport::Pty))
    throw EUsageError("--line-speed paces a pseudo-terminal under --timing device; a serial port runs at --baud");
  // Under device timing a serial port is paced at --baud and a pseudo-terminal at --line-speed or
  // 115200; TCP and instant timing leave LineBaud at 0, which means no pacing.
  if (deviceTime && options.Transport == TEmuOptions::TTransport::Serial) options.Session.LineBaud = options.Baud;
  if (deviceTime && options.Transport == TEmuOptions::TTransport::Pty)
    options.Session.LineBaud = options.LineSpeed.value_or(115200);
  return options;
}

std::string UsageText() {
  std::string families;
  for (const TFamilyInfo& family : Families()) {
    // Pads names shorter than ten characters to ten and puts one space after longer ones: "daisy"
    // is followed by five spaces.
    families += "  " + family.Name + std::string(family.Name.size() < 10 ? 10 - family.Name.size() : 1, ' ') +
                family.Summary + "\n" + std::string(12, ' ') + "settings name " + family.SettingsName +
                "; default: model " + family.Defaults.Model + ", device " + family.Defaults.FpNo + ", fiscal memory " +
                family.Defaults.FpMem + "\n";
  }
  return "Usage: ruvex-emu [--family NAME] [--pty | --tcp PORT | --port NAME [--baud N]] [options]\n"
         "\n"
         "Plays one fiscal device on a pseudo-terminal, a serial port or a loopback TCP port, so a\n"
         "point-of-sale program can be tried without hardware. The first line on standard output tells\n"
         "where:\n"
         "  PTY /dev/pts/N         open this path as the serial port (any speed)\n"
         "  PORT NAME              the program opens the other end of this serial line\n"
         "  TCP 127.0.0.1:PORT     connect here\n"
         "The device serves until SIGTERM or SIGINT (Ctrl+C on Windows). It keeps receipt state,\n"
         "numbers receipts when it closes them, answers a resent request again without acting twice,\n"
         "and prints every receipt, cash slip and report on its paper roll.\n"
         "\n"
         "A request whose sequence byte repeats the last request's is not carried out: the device sends\n"
         "its last message again, unchanged. Which requests count as repeats depends on the family:\n"
         "  Datecs A, B, C, Eltrade  the same sequence byte, whatever the command\n"
         "  Daisy                    the same sequence byte and the same command\n"
         "  Tremol                   the same whole frame\n"
         "Sequence bytes outside the family's range are answered, but marked in the journal. Ranges:\n"
         "Datecs A and B and Eltrade 20h-7Fh, Datecs C and Daisy 20h-FFh, Tremol 20h-9Fh.\n"
         "\n"
         "Options:\n"
         "  --family NAME          the device family (default daisy): its name below or the name the\n"
         "                         driver's settings file gives it (Daisy, DatecsA, DatecsB, DatecsC,\n"
         "                         Eltrade, Tremol)\n"
         "  --pty                  serve on a new pseudo-terminal (the default; not on Windows)\n"
         "  --tcp PORT             serve on 127.0.0.1:PORT; 0 picks a free port\n"
         "  --port NAME            serve on an existing serial port (COM5, /dev/ttyUSB0): one end of a\n"
         "                         null-modem cable or of a virtual port pair\n"
         "  --baud N               speed of that port in bits per second (default 115200)\n"
         "  --fp-no TEXT           device number\n"
         "  --fp-mem TEXT          fiscal-memory number\n"
         "  --model TEXT           model name the device reports\n"
         "  --clock-offset SECS    the device clock runs this many seconds ahead (negative: behind)\n"
         "  --receipt-no N         number of the last receipt printed (default 0)\n"
         "  --no-invoice-range     start without an invoice number range (default 1..9999999999)\n"
         "  --fault RULE           inject a fault; may be repeated (see below)\n"
         "  --repeat-rule RULE     device: each family's own rule for repeats (the default); frame: only\n"
         "                         the same whole frame again is a repeat, on every family\n"
         "  --last-request SEQ,CMD  start as if the device had just carried out a request with this\n"
         "                         sequence byte and command (hex, no data, as in 22,4A): its reply is\n"
         "                         the last message. Nothing is sent at start\n"
         "  --echo                 the line echoes: every request frame the device receives goes back\n"
         "                         unchanged before the device answers (as some serial converters do)\n"
         "  --timing MODE          instant: answer at once (the default); device: take about as long as\n"
         "                         a real device (see Device time below)\n"
         "  --line-speed N         bits per second of the pseudo-terminal under --timing device (default\n"
         "                         115200); a serial port runs at --baud, TCP is not paced\n"
         "  --lan-password TEXT    Tremol on --tcp: each connection must send TEXT and 0Ah first (as the\n"
         "                         device's LAN interface asks); frames before it are not acted on\n"
         "  --journal FILE         write one line per request received: sequence, command, data in hex,\n"
         "                         then \"repeat\" for a request answered with the last message,\n"
         "                         \"seq-out-of-range\" for a sequence byte outside the family's range,\n"
         "                         the faults that hit it, and under --timing device \"device-ms=N\"\n"
         "  --roll FILE            write the paper roll here instead of standard output\n"
         "  -h, --help             show this text\n"
         "\n"
         "Families:\n" +
         families +
         "\n"
         "A Tremol on --tcp plays the device's LAN interface: it answers the readiness ping 09h with 40h\n"
         "(ready), 50h (waiting for the password) or 70h (wrong password), serves one connection at a\n"
         "time and answers 60h (busy with another connection) to the pings of a second one.\n"
         "\n"
         "Faults: [COMMAND:]ACTION[*COUNT]. COMMAND is the request's command code (0x31 or 49); without\n"
         "it the fault hits every command. COUNT limits it to the first COUNT matching requests;\n"
         "without it the fault hits every one. Actions:\n"
         "  silence                the device acts but its reply is lost\n"
         "  drop                   the request is lost: no action, no reply\n"
         "  nak                    the device refuses the request with the refusal byte, without acting\n"
         "  echo                   the request comes back instead of a reply, without acting\n"
         "  echo-reply             the request comes back unchanged, then the device answers as usual\n"
         "  wrong-seq              the reply carries the next sequence byte\n"
         "  bad-checksum           the reply's checksum is off by one\n"
         "  delay=MS               the reply starts MS milliseconds late\n"
         "  wait=N[/MS]            N wait bytes before the reply, MS apart (default 100)\n"
         "  wait-inside=N[/MS]     N wait bytes in the middle of the reply\n"
         "  split=MS               the reply in two writes, MS milliseconds apart\n"
         "  error=CODE             the device refuses with its own error number, without acting:\n"
         "                         Daisy 1 to 127 (status byte 3), Datecs C a code such as -111047\n"
         "  status=B.b             bit b of status byte B set in the reply (Tremol: status=XY)\n"
         "  data=TEXT              the reply carries TEXT as its data (the rest of the rule; a *COUNT\n"
         "                         at its end is read as the count)\n"
         "  hang-up                the request is lost and the device closes the connection (TCP);\n"
         "                         it listens on for the next one\n"
         "Examples: --fault 0x38:silence*1   --fault 0x31:nak   --fault split=30   --fault 0x30:error=19\n"
         "A repeated request is answered with the last message as it was: faults that change what the\n"
         "device says (error, status, data) do not touch it; the others still do.\n"
         "\n"
         "Device time (--timing device): a request counts as received once the line has carried it, at\n"
         "10 bits a byte on a serial line or pseudo-terminal (not over TCP). The device answers 20 ms\n"
         "later. Commands that print (receipt opening, item, text, payment, closing, cancelling, cash\n"
         "in or out, clock set) then keep it busy for one printed line, 150 ms, and reports for five\n"
         "lines, 750 ms, while it sends its wait byte every 60 ms. Reads (status, clock, numbers,\n"
         "diagnostics), repeats and requests the fault plan refuses (nak, error) do not print.\n"
         "Replies go out no faster than the line.\n"
         "Each journal line of a request the device took in then ends with \"device-ms=N\": from the\n"
         "request's first byte until the last byte of the answer left, in milliseconds, rounded up.\n";
}

}  // namespace emulator
