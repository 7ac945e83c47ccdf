// Tremol: own frames, acknowledgements with status characters, the receipt-number reply.
#include <gtest/gtest.h>

#include "emu_test_util.h"
#include "emulator/framed_device.h"
#include "emulator/tremol_device.h"
#include "platform/cp1251.h"

namespace {

using emutest::Bytes;
using emutest::TremolAck;
using emutest::TremolFrame;

// Bench for a Tremol device with a fixed identity and a chosen model name; the KL test below shows
// the model name alone changing the payment codes and amount fields.
struct TTremol : emutest::TBench {
  int Seq = 0x21;
  explicit TTremol(std::vector<std::string> faults = {}, const std::string& model = "FP05")
      : TBench(&emulator::CreateTremolDevice, {model, "ZK133759", "50163145"}, std::move(faults)) {}
  // Seq is incremented before sending, so the first Ask goes out as 0x22, and AskOk then compares
  // against an acknowledgement carrying that same sequence.
  std::string Ask(int command, const std::string& data = "") { return Send(TremolFrame(++Seq, command, data)); }
  // True when the device acknowledges with "0" "0".
  bool AskOk(int command, const std::string& data = "") {
    std::string reply = Ask(command, data);
    // Any other reply counts as not ok, whether it is an acknowledgement with another status or a
    // full data frame.
    return reply == TremolAck(Seq, "00");
  }
};

TEST(Tremol, AnswersTheStatusRequestAndIgnoresFramedProbes) {
  // These are the same seven bytes the codec test skips as a foreign frame; here they must build
  // as a Tremol 60h request with sequence 0x22.
  const std::string probe = Bytes({0x02, 0x23, 0x22, 0x60, 0x36, 0x31, 0x0A});
  EXPECT_EQ(TremolFrame(0x22, 0x60), probe);
  TTremol device;
  // A classic-frame request gets no answer at all from the Tremol personality.
  EXPECT_EQ(device.Send(emutest::ClassicRequest(0x22, 0x5A)), "");
  EXPECT_EQ(device.Send(probe), TremolFrame(0x22, 0x60, "ZK133759;50163145"));
  // Setting Seq back makes the next Ask send 0x23, and the date reply must carry that sequence.
  device.Seq = 0x22;
  EXPECT_EQ(device.Ask(0x68), TremolFrame(0x23, 0x68, "05-03-2024 14:07:09"));
}

TEST(Tremol, KeepsAReceiptAndReportsItsNumberBeforeClosing) {
  TTremol device;
  EXPECT_TRUE(device.AskOk(0x30, "1;1     ;1;1;0$ZK133759-0001-0000001"));
  // The item name is padded to a fixed width, so four letters take 32 blanks. Name and group are
  // converted to CP1251 before sending.
  const std::string name = platform::Utf8ToCp1251("Хляб") + std::string(32, ' ');  // 36 characters
  EXPECT_TRUE(device.AskOk(0x31, name + ";" + platform::Utf8ToCp1251("А") + ";1.2*2,0:0"));
  EXPECT_TRUE(device.AskOk(0x37, "Text"));
  EXPECT_TRUE(device.AskOk(0x35, "0;0;5"));
  std::string info = device.Ask(0x72);
  // Drops the four leading and three trailing frame bytes, leaving only the semicolon-separated
  // data.
  std::vector<std::string> fields = emulator::SplitFields(info.substr(4, info.size() - 7), ';');
  ASSERT_EQ(fields.size(), 20u);
  EXPECT_EQ(fields[0], "1");      // open
  EXPECT_EQ(fields[2], "2.40");   // group А
  EXPECT_EQ(fields[9], "1");      // paid in full
  EXPECT_EQ(fields[12], "2.60");  // change
  EXPECT_EQ(fields[19], "0000001");
  // Each of the twenty fields must carry a value, even those this receipt does not use.
  for (const std::string& field : fields) EXPECT_FALSE(field.empty());
  EXPECT_TRUE(device.AskOk(0x38));
  ASSERT_EQ(device.Roll.size(), 1u);
  for (const char* piece : {"УНП ZK133759-0001-0000001", "Хляб\n", "2.000 x 1.20                    2.40 А", "Text",
                            "РЕСТО                               2.60", "Бон № 0000001"})
    EXPECT_NE(device.Roll[0].find(piece), std::string::npos) << piece << "\n" << device.Roll[0];

  // The longer opening with a receipt reference is accepted right after the close, and 39h cancels
  // it, printing a receipt marked АНУЛИРАН.
  EXPECT_TRUE(device.AskOk(0x30, "1;1     ;0;1;@;1;000001;05-03-24 14:07;50163145;U2"));
  EXPECT_TRUE(device.AskOk(0x39));
  EXPECT_NE(device.Roll.back().find("АНУЛИРАН"), std::string::npos);
}

TEST(Tremol, RefusesWithStatusCharacters) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<int, std::string>> Before;
    int Command;
    std::string Data;
    const char* Status;
  };
  // Each refusal is an acknowledgement whose two status characters give the reason, for example
  // "42" for a second open and "72" for a sale after full payment. Each case starts from a fresh
  // device.
  const TCase cases[] = {
      {"second receipt", {{0x30, "1;1     ;1;1;0"}}, 0x30, "1;1     ;1;1;0", "42"},
      {"sale without a receipt", {}, 0x31, "X;A;1*1,0:0", "02"},
      {"no such command", {}, 0x20, "", "01"},
      {"price is no number", {{0x30, "1;1     ;1;1;0"}}, 0x31, "X;A;x*1,0:0", "44"},
      {"paid in full, not closed",
       {{0x30, "1;1     ;1;1;0"}, {0x31, "X;A;1*1,0:0"}, {0x35, "0;0;"}},
       0x31,
       "Y;A;1*1,0:0",
       "72"},
  };
  for (const TCase& c : cases) {
    TTremol device;
    for (const auto& [command, data] : c.Before) device.Ask(command, data);
    std::string reply = device.Ask(c.Command, c.Data);
    EXPECT_EQ(reply, TremolAck(device.Seq, c.Status)) << c.Name;
  }
}

// The data of a frame the device sent.
std::string DataOf(const std::string& frame) { return frame.size() > 7 ? frame.substr(4, frame.size() - 7) : ""; }

// An invoice's recipient fields must be padded with blanks to their sizes; the range's start is the
// number the next invoice gets; the receipt information numbers the fiscal receipt, never the invoice.
TEST(Tremol, PlaysTheInvoiceRulesOfDevicesInShops) {
  TTremol device;
  // Before any invoice the range reports start 1. Opening one invoice moves the start, so
  // afterwards it reads 2.
  EXPECT_EQ(DataOf(device.Ask(0x70)), "0000000001;9999999999");
  const std::string unpadded = "1;1     ;0;0;1;Firma;;;123456789;Ruse;0";
  const std::string refused = device.Ask(0x30, unpadded);
  EXPECT_EQ(refused, TremolAck(device.Seq, "04"));  // a syntax error
  // Pads each recipient field with blanks to the size the device checks: 26, 16, 13, 13 and 30
  // characters in turn.
  const std::string padded = "1;1     ;0;0;1;Firma" + std::string(21, ' ') + ";" + std::string(16, ' ') + ";" +
                             std::string(13, ' ') + ";123456789    ;Ruse" + std::string(26, ' ') + ";0";
  EXPECT_TRUE(device.AskOk(0x30, padded));
  EXPECT_EQ(DataOf(device.Ask(0x70)), "0000000002;9999999999");
  const std::vector<std::string> info = emulator::SplitFields(DataOf(device.Ask(0x72)), ';');
  ASSERT_EQ(info.size(), 20u);
  EXPECT_EQ(info[11], "1");  // an invoice
  EXPECT_EQ(info[19], "0000001");
  EXPECT_TRUE(device.AskOk(0x31, "X;A;1*1,0:0"));
  // Payment code 0 with an empty amount pays the whole sum, which the close needs.
  EXPECT_TRUE(device.AskOk(0x35, "0;0;"));
  EXPECT_TRUE(device.AskOk(0x38));
  EXPECT_NE(device.Roll.back().find("ФАКТУРА № 0000000001\n"), std::string::npos) << device.Roll.back();
}

// The older KL line, told by its model name: payment codes 0 to 4 only, the amounts on hand of
// those five.
TEST(Tremol, AKlDeviceTakesPaymentCodesUpToFour) {
  TTremol device({}, "FP01-KL V2");
  // The 21h reply gives back the model name the bench was built with.
  EXPECT_EQ(DataOf(device.Ask(0x21)), "FP01-KL V2");
  // The 6Eh amounts reply has six fields on this KL model and thirteen on the default FP05 model
  // below.
  EXPECT_EQ(emulator::SplitFields(DataOf(device.Ask(0x6E, "0")), ';').size(), 6u);
  EXPECT_TRUE(device.AskOk(0x30, "1;1     ;1;1;0"));
  EXPECT_TRUE(device.AskOk(0x31, "X;A;5*1,0:0"));
  // Codes 5, 7 and 10 are all refused with "44", the same status a malformed price gets in the
  // refusal test.
  for (const char* code : {"7", "5", "10"}) {
    const std::string refused = device.Ask(0x35, std::string(code) + ";0;1");
    EXPECT_EQ(refused, TremolAck(device.Seq, "44")) << code;
  }
  // Payments of 2 and 3 under codes 1 and 4 cover the 5.00 sale, and the roll prints one of them
  // as a card payment.
  EXPECT_TRUE(device.AskOk(0x35, "1;0;2"));
  EXPECT_TRUE(device.AskOk(0x35, "4;0;3"));
  EXPECT_TRUE(device.AskOk(0x38));
  EXPECT_NE(device.Roll.back().find("С КАРТА"), std::string::npos) << device.Roll.back();

  TTremol full;
  EXPECT_EQ(emulator::SplitFields(DataOf(full.Ask(0x6E, "0")), ';').size(), 13u);
}

TEST(Tremol, InjectsFaultsAndRepeatsTheLastAnswer) {
  const std::string probe = TremolFrame(0x22, 0x60);
  const std::string clean = TremolFrame(0x22, 0x60, "ZK133759;50163145");
  using Chunks = std::vector<std::pair<int, std::string>>;
  // Each fault changes how the answer leaves. Wait sends 0Eh twice, 50 ms apart, before the
  // answer, and nak sends only 15h. Status replaces the answer with an acknowledgement of that
  // status, and wrong-seq answers with 0x23. Split cuts the answer in half with a 30 ms pause.
  const std::pair<const char*, Chunks> cases[] = {
      {"0x60:wait=2/50", {{0, "\x0E"}, {50, "\x0E"}, {50, clean}}},
      {"0x60:nak", {{0, "\x15"}}},
      {"status=40", {{0, TremolAck(0x22, "40")}}},
      {"wrong-seq", {{0, TremolFrame(0x23, 0x60, "ZK133759;50163145")}}},
      {"split=30", {{0, clean.substr(0, clean.size() / 2)}, {30, clean.substr(clean.size() / 2)}}},
  };
  for (const auto& [fault, expected] : cases) {
    TTremol device({fault});
    Chunks got;
    // Records each chunk as its delay in ms and its bytes, so timing is compared as well as
    // content.
    for (const emulator::TOutChunk& chunk : device.Chunks(probe)) got.emplace_back(chunk.DelayMs, chunk.Bytes);
    EXPECT_EQ(got, expected) << fault;
  }
  std::string damaged = TTremol({"bad-checksum"}).Send(probe);
  // bad-checksum must keep every byte but the last three and still change the frame.
  EXPECT_EQ(damaged.substr(0, damaged.size() - 3), clean.substr(0, clean.size() - 3));
  EXPECT_NE(damaged, clean);

  // A lost acknowledgement of the closing: the resend gets it again, the receipt prints once.
  TTremol device({"0x38:silence*1"});
  device.Ask(0x30, "1;1     ;1;1;0");
  device.Ask(0x31, "X;A;1*1,0:0");
  const std::string close = TremolFrame(0x40, 0x38);
  // silence*1 swallows the first send of the close. The resend with the same sequence 0x40 gets
  // the acknowledgement, and the journal marks it as a repeat, so the receipt prints only once.
  EXPECT_EQ(device.Send(close), "");
  EXPECT_EQ(device.Send(close), TremolAck(0x40, "00"));
  EXPECT_EQ(device.Roll.size(), 1u);
  EXPECT_EQ(device.Journal.back(), "seq=40 cmd=38 data= repeat");

  // Fault rules are checked when the device is built: for Tremol, a one-digit status and a device
  // error number both throw EFaultRuleError.
  for (const char* bad : {"status=4", "error=3"}) {
    emulator::TFaultPlan plan;
    plan.Add(emulator::ParseFaultRule(bad));
    emulator::TDeviceSetup setup;
    EXPECT_THROW(emulator::TEmuDevice(emulator::CreateTremolDevice(setup), plan), emulator::EFaultRuleError) << bad;
  }
}

}  // namespace
