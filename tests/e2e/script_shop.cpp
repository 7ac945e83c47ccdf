/*
 * Helpers for receipt-script runs against one emulated device. TScriptShop starts the emulator on
 * a pseudo-terminal or on TCP and writes settings with DeviceAuto=0 that name it, so runs go
 * straight to that device; RunFile puts the script in bon.txt and passes /writeBon through Run,
 * which checks the exit code and stdout. Received turns the emulator's journal into TSent records
 * with the data decoded back to UTF-8, and PrintTo lets gtest show them. LineValue, WithoutClock
 * and OutputText read result texts and UTF-16 output files.
 */
#include "script_shop.h"

#include <gtest/gtest.h>

#include "model/text.h"
#include "platform/code_page.h"

namespace e2e {

namespace {

// Two hex digits make one byte, so "4865" gives "He"; a trailing odd digit is dropped, and
// std::stoi throws on a pair that does not start with a hex digit.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::vector<std::string> SettingsFor(const TEmulator& device, const std::string& fpType, TScriptShop::TLine line,
                                     const std::vector<std::string>& more) {
  // The caller's settings are appended last, after DeviceAuto, the type and the line entries.
  std::vector<std::string> lines{"DeviceAuto=0", "FpType=" + fpType};
  if (line == TScriptShop::TLine::Tcp) {
    // A TCP device is always reached on the loopback address, at the port the emulator reports
    // through TcpPort().
    lines.insert(lines.end(),
                 {"ComType=ctTcp", "Ipv4Address=127.0.0.1", "Ipv4Port=" + std::to_string(device.TcpPort())});
  } else {
    lines.insert(lines.end(), {"ComPort=" + device.Where(), "ComBaudRate=9600"});
  }
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

std::vector<std::string> DeviceArgs(const std::string& family, TScriptShop::TLine line,
                                    const std::vector<std::string>& more) {
  std::vector<std::string> args{"--family", family};
  if (line == TScriptShop::TLine::Tcp) {
    // The port actually in use is read back through TcpPort() when the settings are written.
    args.insert(args.end(), {"--tcp", "0"});
  } else {
    args.push_back("--pty");
  }
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

}  // namespace

// Cyrillic stays readable; the separators that matter (LF, TAB) show as escapes.
void PrintTo(const TSent& sent, std::ostream* out) {
  *out << "{" << sent.Command << " \"";
  for (char c : sent.Data) {
    // Control bytes other than LF and TAB show as \xHH, so 0x1B prints as \x1B; bytes from 0x80 up
    // are printed as they are.
    if (c == '\n') {
      *out << "\\n";
    } else if (c == '\t') {
      *out << "\\t";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      *out << "\\x"
           << "0123456789ABCDEF"[c >> 4] << "0123456789ABCDEF"[c & 0xF];
    } else {
      *out << c;
    }
  }
  *out << "\"" << sent.Marks << "}";
}

// Journal lines read "seq=22 cmd=31 data=48656C6C6F" and may carry markers after the data.
std::vector<TSent> Received(const TEmulator& device) {
  std::vector<TSent> out;
  for (const std::string& line : device.JournalLines()) {
    const std::size_t cmd = line.find(" cmd=");
    const std::size_t data = line.find(" data=");
    // A line not in the journal's format becomes a "?" command holding the whole line as its data,
    // so a comparison shows it instead of losing it.
    if (line.rfind("seq=", 0) != 0 || cmd == std::string::npos || data == std::string::npos) {
      out.push_back(TSent{"?", line, ""});
      continue;
    }
    // 6 is the length of " data="; when no marker follows, hexEnd is npos and the substr below
    // takes the rest of the line.
    const std::size_t hexStart = data + 6;
    const std::size_t hexEnd = line.find(' ', hexStart);
    TSent sent;
    sent.Command = line.substr(cmd + 5, data - cmd - 5);
    sent.Data = platform::AnsiToUtf8(FromHex(line.substr(hexStart, hexEnd - hexStart)));
    // The marks keep their leading space, as in " repeat".
    if (hexEnd != std::string::npos) sent.Marks = line.substr(hexEnd);
    out.push_back(sent);
  }
  return out;
}

TScriptShop::TScriptShop(const std::string& family, const std::string& fpType, TLine line,
                         const std::vector<std::string>& emulatorArgs, const std::vector<std::string>& settings)
    : Device(Home.Folder(), family, DeviceArgs(family, line, emulatorArgs)), mLine(line) {
  Home.WriteSettings(SettingsFor(Device, fpType, line, settings));
}

TRun TScriptShop::RunFile(const std::string& script, const std::vector<std::string>& moreArgs) {
  Home.Write("bon.txt", script);
  std::vector<std::string> args{"/writeBon", "/input:" + Home.PathOf("bon.txt")};
  args.insert(args.end(), moreArgs.begin(), moreArgs.end());
  return Run(args);
}

TRun TScriptShop::Run(const std::vector<std::string>& args) {
  // A pseudo-terminal run sees the device's path as its only serial port; a TCP run sees none.
  TRun run =
      Home.Run(args, mLine == TLine::Pty ? std::vector<std::string>{Device.Where()} : std::vector<std::string>{});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Stdout, "");
  return run;
}

std::string LineValue(const std::string& text, const std::string& label) {
  // The label counts at the very start or right after a CRLF. For "ResultCode: OK\r\nFpBonNo:
  // 0000001\r\n" the CRLF is found at 14, the value starts at 14+2+9=25, and "0000001" is
  // returned.
  std::size_t at = text.rfind(label, 0) == 0 ? 0 : text.find("\r\n" + label);
  if (at == std::string::npos) return "";
  if (at != 0) at += 2;
  at += label.size();
  return text.substr(at, text.find("\r\n", at) - at);
}

std::string WithoutClock(const std::string& text) {
  const std::string label = "FpDateTime: ";
  std::string out;
  std::size_t from = 0;
  // Each value runs up to the next CRLF and becomes "*", and copying resumes at that CRLF; if the
  // last value has no CRLF, the text ends with "*".
  for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, from)) {
    out += text.substr(from, at - from) + label + "*";
    from = text.find("\r\n", at);
    if (from == std::string::npos) return out;
  }
  return out + text.substr(from);
}

std::string OutputText(const TRuvexHome& home, const std::string& name) {
  const std::string bytes = home.Read(name);
  // A file must start with FF FE and have an even length; otherwise the test fails here and an
  // empty string is returned.
  if (bytes.size() < 2 || bytes.compare(0, 2, "\xFF\xFE") != 0 || bytes.size() % 2 != 0) {
    ADD_FAILURE() << name << " is not UTF-16LE with a byte-order mark (" << bytes.size() << " bytes)";
    return "";
  }
  std::u16string units;
  // Each code unit is little-endian, with the low byte first, so the bytes 1F 04 give 0x041F.
  for (std::size_t i = 2; i < bytes.size(); i += 2)
    units +=
        static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  return model::Utf16ToUtf8(units);
}

}  // namespace e2e
