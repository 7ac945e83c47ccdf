// Invoices and credit notes on the framed families: what each request carries on the wire, in
// order, and the number the result reports.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "devices/daisy.h"
#include "devices/datecs_a.h"
#include "devices/datecs_b.h"
#include "devices/datecs_c.h"
#include "devices/eltrade.h"
#include "devices/framed_reply.h"
#include "devices/invoice_fixture.h"

namespace {

using devtest::Command6;
using devtest::Command8;
using devtest::Data6;
using devtest::Data8;
using driver::TFpBasic;
using driver::TFpResultPtr;

using devtest::CreditNoteOpening;
using devtest::kInvoiceBuyer;

// One request as written to the port: its command number and its data as UTF-8. The defaulted ==
// lets EXPECT_EQ compare whole sequences.
struct TExchange {
  unsigned Command;
  std::string Data;
  bool operator==(const TExchange&) const = default;
};
// gtest uses this to print a mismatching exchange as a hex command followed by the quoted data.
void PrintTo(const TExchange& e, std::ostream* out) { *out << std::hex << e.Command << " \"" << e.Data << '"'; }

// InvoiceNo is the number the result must report; it is empty for operations that report none.
struct TCase {
  const char* Name;
  std::function<TFpResultPtr(TFpBasic&)> Run;
  std::vector<TExchange> Wire;
  std::string InvoiceNo;
};

// The range read answers 1..9999999999 with 5 next, the receipt sums an open invoice numbered 42,
// everything else "P" (family C: error code 0).
template <class TDriver>
void Check(const std::vector<TCase>& parCases, bool parFamilyC) {
  for (const TCase& c : parCases) {
    SCOPED_TRACE(c.Name);
    // A fresh rig per case, so Writes holds only this case's frames.
    devtest::TRig<TDriver> rig;
    // The responder captures rig and parFamilyC by reference; it is used only while this
    // iteration's rig is alive.
    rig.Port.Responder = [&](const fakes::Bytes& req) {
      // Family C frames carry the command as four nibbles at offsets 6..9, while the six-status
      // frames carry one byte at offset 3.
      const unsigned command = parFamilyC ? Command8(req) : Command6(req);
      std::string data = parFamilyC ? "0\t" : "P";
      if (command == 0x42)
        data = parFamilyC ? "0\t0000000001\t9999999999\t0000000005\t" : "0000000001,9999999999,0000000005";
      // The last field, 0000000042, is the counter. On Daisy it holds the next number while an
      // invoice is open, so the recipient case expects 42 - 1 = "0000000041".
      if (command == 0x67) data = "1,0.00,7.00,0.00,0.00,0.00,0.00,0.00,0.00,1,0000000042";
      // Each reply echoes the request's sequence byte (offset 5 in family C, offset 2 otherwise)
      // along with all-0x80 status bytes.
      return fakes::Reply{fakes::ReplyChunk{
          0, parFamilyC ? devtest::Reply8(req[5], command, data, rig.AnswerStatus8)
                        : devtest::Reply6(req[2], static_cast<std::uint8_t>(command), data, rig.AnswerStatus6)}};
    };
    const TFpResultPtr result = c.Run(rig.Fp);
    std::vector<TExchange> wire;
    // Every written frame is decoded in order, so an extra, missing or reordered request fails the
    // comparison.
    for (const auto& frame : rig.Port.Writes)
      wire.push_back(parFamilyC ? TExchange{Command8(frame), Data8(frame)} : TExchange{Command6(frame), Data6(frame)});
    EXPECT_EQ(wire, c.Wire);
    EXPECT_EQ(result->ResultType, model::fprOk) << result->ResultText;
    EXPECT_EQ(result->InvoiceNo, c.InvoiceNo);
  }
}

// The password is a parameter because the families differ: Daisy and Datecs A put "0000" into the
// opening's data, and the others are given "0".
const auto kInvoice = [](const char* parPassword) {
  return [parPassword](TFpBasic& fp) {
    return fp.FiscalBonInvoice("1", parPassword, "DT000600-OP01-0001000", devtest::InvoiceRecipient());
  };
};
// The reason is passed as the family's own code ("0", "R" or "1"), and it appears in the wire data
// in that form.
const auto kCreditNote = [](const char* parPassword, const char* parReason) {
  return [=](TFpBasic& fp) { return fp.FiscalBonCreditNote("1", parPassword, parReason, CreditNoteOpening()); };
};
const auto kRecipient = [](TFpBasic& fp) { return fp.FiscalBonRecipient(devtest::InvoiceRecipient()); };
// Only the identifier type differs from the fixture, which isolates the mark placed before the
// identifier.
const auto kRecipientOfType = [](model::TIdentifierType parType) {
  return [parType](TFpBasic& fp) {
    model::TRecipient recipient = devtest::InvoiceRecipient();
    recipient.IdentifierType = parType;
    return fp.FiscalBonRecipient(recipient);
  };
};

// Daisy reads no range. Its credit note puts the invoice number, reason, document and dd-mm-yy
// date after a TAB and the fiscal memory after another; the full 39-character buyer name goes out.
TEST(InvoiceLayouts, Daisy) {
  Check<devices::TFPDaisy>(
      {{"invoice", kInvoice("0000"), {{0x30, "1,0000,DT000600-OP01-0001000\tI"}}, ""},
       {"credit note",
        kCreditNote("0000", "0"),
        {{0x30, "1,0000,DT000600-OP01-0001000\tC0000000007,0,0000012,08-03-24 14:06:30\t02654321"}},
        ""},
       // The counter is read first: while the invoice is open it holds the next number, so the open
       // one's is the number before. The device cuts long texts itself.
       {"recipient",
        kRecipient,
        {{0x67, ""}, {0x39, "8501011234\tBG123456789\tМария\tИван Петров\t" + kInvoiceBuyer + "\tул. Витоша 1\tСофия"}},
        "0000000041"}},
      false);
}

// Datecs A reads the range (0x42) before opening with 0x2E for a credit note. The buyer name is
// cut to the first 26 characters; the expected text ends before the space that is the 26th.
// Address and city are joined by LF, and "#" marks an EGN.
TEST(InvoiceLayouts, DatecsA) {
  Check<devices::TFpDatecsA>(
      {{"invoice", kInvoice("0000"), {{0x42, ""}, {0x30, "1,0000,1,I,DT000600-OP01-0001000"}}, "0000000005"},
       {"credit note",
        kCreditNote("0000", "R"),
        {{0x42, ""},
         {0x2E, "1,0000,1,I0000000007,DT000600-OP01-0001000,R0000012,DT000600-OP01-0001000,080324140630,02654321"}},
        "0000000005"},
       {"recipient",
        kRecipient,
        {{0x39, "#8501011234\tМария\tИван Петров\tТърговска компания Витоша\tBG123456789\tул. Витоша 1\nСофия"}},
        ""},
       // "*" marks a foreigner's number, "^" a service number; no mark, a BULSTAT.
       {"foreigner", kRecipientOfType(model::TIdentifierType::Foreigner),
        {{0x39, "*8501011234\tМария\tИван Петров\tТърговска компания Витоша\tBG123456789\tул. Витоша 1\nСофия"}},
        ""},
       {"service number", kRecipientOfType(model::TIdentifierType::Official),
        {{0x39, "^8501011234\tМария\tИван Петров\tТърговска компания Витоша\tBG123456789\tул. Витоша 1\nСофия"}},
        ""},
       {"BULSTAT", kRecipientOfType(model::TIdentifierType::Bulstat),
        {{0x39, "8501011234\tМария\tИван Петров\tТърговска компания Витоша\tBG123456789\tул. Витоша 1\nСофия"}},
        ""}},
      false);
}

// Datecs B cuts the buyer name to 36 characters and sends the identifier type as "1" right after
// the identifier.
TEST(InvoiceLayouts, DatecsB) {
  Check<devices::TFpDatecsB>(
      {{"invoice", kInvoice("0"), {{0x42, ""}, {0x30, "1,0,DT000600-OP01-0001000,1,I"}}, "0000000005"},
       {"credit note",
        kCreditNote("0", "1"),
        {{0x42, ""}, {0x2E, "1,0,DT000600-OP01-0001000,1,1,0000012,080324140630,02654321,I,0000000007,"}},
        "0000000005"},
       {"recipient",
        kRecipient,
        {{0x39,
          "8501011234\t1\tМария\tИван Петров\tТърговска компания Витоша Юг Запад Е\tBG123456789\tул. Витоша "
          "1\nСофия"}},
        ""}},
      false);
}

// Datecs C separates every field with a TAB, including a trailing one; its credit note opens with
// 0x2B and its date reads dd-mm-yy hh:mm:ss. The true argument selects family C framing.
TEST(InvoiceLayouts, DatecsC) {
  Check<devices::TFpDatecsC>(
      {{"invoice", kInvoice("0"), {{0x42, ""}, {0x30, "1\t0\tDT000600-OP01-0001000\t1\tI\t"}}, "0000000005"},
       {"credit note",
        kCreditNote("0", "1"),
        {{0x42, ""},
         {0x2B, "1\t0\t1\t1\t0000012\t08-03-24 14:06:30\t02654321\tI\t0000000007\t\tDT000600-OP01-0001000\t"}},
        "0000000005"},
       {"recipient",
        kRecipient,
        {{0x39,
          "Мария\tИван Петров\tТърговска компания Витоша Юг Запад Е\tул. Витоша 1\tСофия\t1\t8501011234\t"
          "BG123456789\t"}},
        ""}},
      true);
}

// Eltrade opens invoices with 0x90, the same command as receipts, marking them "I". The
// credit-note range read carries "S", and that opening reuses the receipt storno layout with the
// invoice number added last.
TEST(InvoiceLayouts, Eltrade) {
  Check<devices::TFpEltrade>(
      {{"invoice", kInvoice("0"), {{0x42, ""}, {0x90, "1,DT000600-OP01-0001000,I"}}, "0000000005"},
       // Credit notes have a range of their own.
       {"credit note",
        kCreditNote("0", "R"),
        {{0x42, "S"}, {0x90, "1,DT000600-OP01-0001000,S,02654321,R,0000012,2024-03-08T14:06:30,0000000007"}},
        "0000000005"},
       {"recipient",
        kRecipient,
        {{0x39, "#8501011234\tМария\tИван Петров\tТърговска компания Витоша\tBG123456789\tул. Витоша 1\nСофия"}},
        ""}},
      false);
}

// Without a usable range nothing but the read goes out, and the refusal says what to set.
TEST(InvoiceLayouts, ARangeMissingOrUsedUpIsRefusedBeforeTheOpening) {
  // Three replies: all zeros (no range), an empty one, and next 11 past last 10 (used up). Each
  // pairs with the text the refusal must contain.
  const std::pair<const char*, const char*> cases[] = {
      {"0000000000,0000000000,0000000000", "The device has no invoice number range; set it with command 42h"},
      {"", "The device has no invoice number range"},
      {"0000000001,0000000010,0000000011", "The device's invoice number range 1..10 is used up; set a new one"},
  };
  for (const auto& [reply, text] : cases) {
    SCOPED_TRACE(reply);
    devtest::TRig<devices::TFpDatecsB> rig;
    rig.AnswerData = reply;
    rig.AnswerEvery6();
    // The sale number is empty, since the call is refused before any opening is built.
    const TFpResultPtr result = rig.Fp.FiscalBonInvoice("1", "0", "", devtest::InvoiceRecipient());
    EXPECT_EQ(result->ResultType, model::fprError);
    EXPECT_NE(result->ResultText.find(text), std::string::npos) << result->ResultText;
    // Exactly one write, the range read, proves that no opening went out.
    ASSERT_EQ(rig.Port.Writes.size(), 1u);
    EXPECT_EQ(Command6(rig.Port.Writes[0]), 0x42);
  }
}

}  // namespace
