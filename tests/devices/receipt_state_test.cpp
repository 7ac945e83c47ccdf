// The receipt-state replies of every family read into one state; garbage reads as none.
#include "devices/receipt_state.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using devices::TWholeAmounts;
using model::TDecimal;
using model::TReceiptState;

using TParse = std::function<std::optional<TReceiptState>(const std::string&)>;

// Daisy, Datecs A/B and Eltrade share one parser, with integer amounts read as cents, so
// "0000000240" reads as 2.40.
const TParse kDaisy = [](const std::string& s) { return devices::ParseFramedReceiptState(s, TWholeAmounts::Cents); };
const TParse kDatecsAB = kDaisy;  // the same layout, the Tender without a Remainder
const TParse kEltrade = kDaisy;
// Datecs C and Tremol each have their own parser over the raw reply.
const TParse kDatecsC = devices::ParseDatecsCReceiptState;
const TParse kTremol = devices::ParseTremolReceiptInfo;

struct TCase {
  const char* Family;
  TParse Parse;
  std::string Reply;
  // An empty Expected means the parser must reject the reply.
  std::optional<TReceiptState> Expected;
};

std::optional<TDecimal> Dec(const char* parText) { return TDecimal::Parse(parText); }

// Paid stays unset when parPaidSum is null, which matches the Daisy and Tremol replies that carry
// no paid sum.
TReceiptState State(bool parOpen, std::optional<bool> parPaid, long long parItems, const char* parAmount,
                    const char* parPaidSum = nullptr) {
  TReceiptState state;
  state.Open = parOpen;
  state.FullyPaid = parPaid;
  state.Items = parItems;
  state.Amount = Dec(parAmount);
  if (parPaidSum) state.Paid = Dec(parPaidSum);
  return state;
}

// Sets one optional number member, OpenNumber or LastNumber, through a member pointer on a copy of
// the state.
template <class T>
TReceiptState With(TReceiptState parState, std::optional<long long> TReceiptState::*parMember, T parValue) {
  parState.*parMember = parValue;
  return parState;
}

// Builds a semicolon-separated reply. The fixed 2.50 is a second tax-group sum, so open "2.40"
// receipts expect 2.40 + 2.50 = 4.90.
std::string Tremol(const char* parOpen, const char* parItems, const char* parGroupA, const char* parFinalized,
                   const char* parNumber) {
  return std::string(parOpen) + ";" + parItems + ";" + parGroupA + ";0.00;0.00;0;0;0;1;" + parFinalized +
         ";0;0;0.00;0;0.00;0.00;0.00;0.00;2.50;" + parNumber;
}

// Daisy: a Remainder of 0 means fully paid, while 140 means not. A closed receipt leaves FullyPaid
// unset. Datecs A/B and Eltrade compare the paid sum with the amount, so 1300 against 1250 cents
// is fully paid. Eltrade's "12.50" keeps its decimal point and is not read as cents. The garbage
// rows cover an open flag of 2, a letter, an exponent, too many fields, too few fields, a negative
// error code, receipt kind 5, a missing trailing TAB, an empty flag and non-numeric fields.
const TCase kCases[] = {
    // Daisy: Remainder says what is still due; Tender alone is the last payment.
    {"Daisy", kDaisy, "1,2,0000000240,0000000500,0000000000", State(true, true, 2, "2.40")},
    {"Daisy", kDaisy, "1,2,0000000240,0000000100,0000000140", State(true, false, 2, "2.40")},
    {"Daisy", kDaisy, "1,1,0000000240,0000000000,0000000240", State(true, false, 1, "2.40")},
    {"Daisy", kDaisy, "0,2,0000000240,0000000500,0000000000", State(false, std::nullopt, 2, "2.40")},
    // Datecs A and B: nine characters with a sign, in stotinki.
    {"DatecsAB", kDatecsAB, "1,0002,+00000240,+00000240", State(true, true, 2, "2.40", "2.40")},
    {"DatecsAB", kDatecsAB, "1,0002,+00000240,+00000000", State(true, false, 2, "2.40", "0")},
    {"DatecsAB", kDatecsAB, "0,0000,+00000000,+00000000", State(false, std::nullopt, 0, "0", "0")},
    {"Eltrade", kEltrade, "1,3,12.50,10.00", State(true, false, 3, "12.50", "10.00")},
    {"Eltrade", kEltrade, "1,3,1250,1300", State(true, true, 3, "12.50", "13.00")},
    // Datecs C: the number is the open receipt's while one is open, the last one's otherwise.
    {"DatecsC", kDatecsC, "0\t1\t8\t2\t2.40\t5.00\t",
     With(State(true, true, 2, "2.40", "5.00"), &TReceiptState::OpenNumber, 8LL)},
    {"DatecsC", kDatecsC, "0\t0\t7\t2\t2.40\t5.00\t",
     With(State(false, std::nullopt, 2, "2.40", "5.00"), &TReceiptState::LastNumber, 7LL)},
    {"DatecsC", kDatecsC, "0\t1\t8\t1\t2.40\t0.00\t",
     With(State(true, false, 1, "2.40", "0.00"), &TReceiptState::OpenNumber, 8LL)},
    // Tremol: the tax-group sums add up to the amount; PaymentFinalized says paid in full.
    {"Tremol", kTremol, Tremol("1", "2", "2.40", "1", "000008"),
     With(State(true, true, 2, "4.90"), &TReceiptState::OpenNumber, 8LL)},
    {"Tremol", kTremol, Tremol("1", "2", "2.40", "0", "000008"),
     With(State(true, false, 2, "4.90"), &TReceiptState::OpenNumber, 8LL)},
    {"Tremol", kTremol, Tremol("0", "0", "0.00", "0", "000007"), State(false, std::nullopt, 0, "2.50")},
    // Garbage from a device reads as no state.
    {"Daisy", kDaisy, "", std::nullopt},
    {"Daisy", kDaisy, "2,1,100", std::nullopt},
    {"Daisy", kDaisy, "1,x,100", std::nullopt},
    {"Daisy", kDaisy, "1,1,1e5", std::nullopt},
    {"Daisy", kDaisy, "1,1,100,100,0,9", std::nullopt},
    {"DatecsAB", kDatecsAB, "1,0002", std::nullopt},
    {"DatecsC", kDatecsC, "-111003\t", std::nullopt},
    {"DatecsC", kDatecsC, "0\t5\t8\t2\t2.40\t5.00\t", std::nullopt},
    {"DatecsC", kDatecsC, "0\t1\t8\t2\t2.40\t5.00", std::nullopt},
    {"Tremol", kTremol, "1;2;2.40", std::nullopt},
    {"Tremol", kTremol, Tremol("1", "2", "2.40", "", "000008"), std::nullopt},
    {"Tremol", kTremol, Tremol("1", "2", "abc", "1", "000008"), std::nullopt},
    {"Tremol", kTremol, Tremol("1", "2", "2.40", "1", "N/A"), std::nullopt},
};

void ExpectSame(const std::optional<TReceiptState>& parGot, const std::optional<TReceiptState>& parWant,
                const TCase& parCase) {
  // The trace names the family and quotes the reply, so a failing row can be found.
  SCOPED_TRACE(std::string(parCase.Family) + " \"" + parCase.Reply + "\"");
  // ASSERT stops before dereferencing when only one side has a value.
  ASSERT_EQ(parGot.has_value(), parWant.has_value());
  if (!parGot) return;
  EXPECT_EQ(parGot->Open, parWant->Open);
  EXPECT_EQ(parGot->FullyPaid, parWant->FullyPaid);
  EXPECT_EQ(parGot->Items, parWant->Items);
  EXPECT_EQ(parGot->Amount, parWant->Amount);
  EXPECT_EQ(parGot->Paid, parWant->Paid);
  EXPECT_EQ(parGot->LastNumber, parWant->LastNumber);
  EXPECT_EQ(parGot->OpenNumber, parWant->OpenNumber);
}

TEST(ReceiptStateTest, EachFamilysReplyReadsAsItsLayoutSaysAndGarbageAsNone) {
  for (const TCase& c : kCases) ExpectSame(c.Parse(c.Reply), c.Expected, c);
}

TEST(ReceiptStateTest, DatecsCTellsAnOpenStornoReceipt) {
  // Receipt kinds 2, 3 and 4 each read as an open storno receipt.
  for (const char* kind : {"2", "3", "4"}) {
    const auto state = devices::ParseDatecsCReceiptState(std::string("0\t") + kind + "\t9\t1\t1.00\t0.00\t");
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->Open && state->Storno) << kind;
  }
}

TEST(ReceiptStateTest, TheLastNumberIsDigitsOnly) {
  // Leading zeros are dropped, as are surrounding spaces and CRLF in the next line.
  EXPECT_EQ(devices::ParseDocumentNumber("0000412"), 412);
  EXPECT_EQ(devices::ParseDocumentNumber(" 000412\r\n"), 412);
  // An empty text, a sign, a letter, a hex digit and 22 digits, which are too many to fit the
  // number, are all rejected.
  for (const char* bad : {"", "-1", "12a", "F", "1234567890123456789012"})
    EXPECT_EQ(devices::ParseDocumentNumber(bad), std::nullopt) << bad;
}

}  // namespace
