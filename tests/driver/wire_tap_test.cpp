// The wire trace's entries: frames shown in hex and as text, passwords never shown, resends and
// time-outs named.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/wire_tap.h"
#include "fakes/fake_clock.h"

namespace {

class TCollected final : public support::ITrace {
public:
  bool On() const override { return true; }
  void Write(const std::string& parLines) override { Text += parLines; }
  std::string Text;
};

std::vector<std::uint8_t> Bytes(const std::string& parText) { return {parText.begin(), parText.end()}; }

TEST(WireTap, RendersHexAndTextWithControlBytesNamedAndCyrillicDecoded) {
  const std::vector<std::uint8_t> frame = Bytes("\x01\x25\x23J\xD5\xEB\xFF\xE1\x05\x7F");
  EXPECT_EQ(driver::TWireTap::Render(frame, std::vector<bool>(frame.size(), false)),
            "01 25 23 4A D5 EB FF E1 05 7F | <SOH>%#JХляб<ENQ><DEL>");
}

TEST(WireTap, HidesOnlyWholeFieldsEqualToASecret) {
  const struct {
    const char* Data;
    const char* Shown;
  } cases[] = {
      {"1,8642,1", "1,****,1"},            // Daisy, Datecs A/B
      {"1;8642;0;0;1", "1;****;0;0;1"},    // Tremol
      {"1\t8642\t1\t\t", "1\t****\t1\t\t"},  // Datecs C
      {"1,86420,1", "1,86420,1"},          // a longer number is not the password
      {"1;8642  ;1", "1;******;1"},        // padded to the field's width
      {"8642\n", "****\n"},                // a LAN password line
  };
  for (const auto& c : cases) {
    const std::vector<std::uint8_t> data = Bytes(c.Data);
    const std::vector<bool> hidden = driver::TWireTap::HiddenFields(data, {"8642"});
    std::string shown;
    for (std::size_t i = 0; i < data.size(); ++i) shown += hidden[i] ? '*' : static_cast<char>(data[i]);
    EXPECT_EQ(shown, c.Shown) << c.Data;
  }
}

// The password is the first field of no request, but a command byte that is a digit ("0", 30h)
// stands right before the data: the data is read as fields from its own start. The checksum after
// it is hidden too, and nothing of the password shows in hex or text.
TEST(WireTap, ARequestHidesThePasswordAndItsChecksumAndNamesResendsAndTimeOuts) {
  fakes::FakeClock clock;
  TCollected trace;
  const std::vector<std::string> secrets = {"1"};
  driver::TWireTap tap(trace, clock, "COM7", secrets);
  const std::string frame = "\x01\x2A\x22" "0" "2,1,3" "\x05" "0312" "\x03";
  tap.BeginRequest(0x30, 0x22, "2,1,3", 1);
  tap.Sent(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
  model::TFpResult silence;
  silence.ResultType = model::fprNoResponse;
  clock.SleepMs(500);
  tap.Judged(silence, false, 0x16);

  tap.BeginRequest(0x30, 0x22, "2,1,3", 2);
  tap.Sent(reinterpret_cast<const std::uint8_t*>(frame.data()), frame.size());
  clock.SleepMs(60);
  const std::string reply = "\x16\x16\x01\x2B\x22" "0" "\x04" "\x80\x00" "\x05" "0000" "\x03";
  tap.Received(reinterpret_cast<const std::uint8_t*>(reply.data()), reply.size());
  model::TFpResult ok;
  ok.ResultType = model::fprOk;
  ok.StatusCode = "80 00";
  ok.StatusText = " Paper low\r\n Clock not set\r\n";
  tap.Judged(ok, false, 0x16);

  const std::string& text = trace.Text;
  EXPECT_NE(text.find("COM7 > 30h seq 22h | 01 2A 22 30 32 2C ** 2C 33 ** ** ** ** ** 03 | <SOH>*\"02,*,3*****<ETX>"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("= fprNoResponse; time-out: nothing came in 500 ms"), std::string::npos) << text;
  EXPECT_NE(text.find("> 30h seq 22h resend 1 |"), std::string::npos) << text;
  EXPECT_NE(text.find("< 60 ms | 16 16 01 2B"), std::string::npos) << text;
  EXPECT_NE(text.find("= fprOk; wait bytes 2; device took 60 ms; status bytes 80 00; flags: Paper low; Clock not set"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("31 2C 33"), std::string::npos) << text;  // the password "1" before ",3"
}

}  // namespace
