// The service's operations beside receipts, end to end on every family: the cash read, the
// duplicate, a receipt left open by a device gone silent, the raw request, the clock setting. What the device did is
// read from the emulator's paper roll.
#include <gtest/gtest.h>

#include "serve_harness.h"

namespace {

using serve_e2e::TJson;
using serve_e2e::TTill;

struct TFamily {
  const char* Emulated;
  const char* FpType;
  const char* FpNo;
  bool DuplicateOnce;     // the manual says a second copy of a receipt is refused
  const char* RawStatus;  // the family's status request: command character, then data
};

void PrintTo(const TFamily& family, std::ostream* out) { *out << family.FpType; }

const TFamily kFamilies[] = {
    {"daisy", "Daisy", "DY448967", false, "Z"},     {"datecs-a", "DatecsA", "DT517985", true, "Z"},
    {"datecs-b", "DatecsB", "DT636414", true, "Z"}, {"datecs-c", "DatecsC", "DT279013", false, "Z"},
    {"eltrade", "Eltrade", "ED311662", true, "Z"},  {"tremol", "Tremol", "ZK133759", false, "`"},
};

const char* const kBread = R"({"items":[{"text":"Хляб","quantity":2,"unitPrice":1.2,"taxGroup":1}],)"
                           R"("payments":[{"paymentType":"cash","amount":5}]})";

// The amount on the last "cash in the drawer" row of the roll.
std::string LastDrawerRow(const std::string& roll) {
  const std::size_t at = roll.rfind("НАЛИЧНОСТ В КАСАТА");
  if (at == std::string::npos) return "";
  const std::string row = roll.substr(at, roll.find('\n', at) - at);
  return row.substr(row.rfind(' ') + 1);
}

std::string MessageTexts(const TJson& reply) {
  std::string texts;
  for (const TJson& message : reply["messages"]) texts += message["text"].get<std::string>() + "\n";
  return texts;
}

class ServeOperationsE2E : public ::testing::TestWithParam<TFamily> {};

TEST_P(ServeOperationsE2E, CashReadDuplicateRawRequestAndClock) {
  const TFamily& family = GetParam();
  TTill till(family.Emulated, family.FpType);
  const serve_e2e::TService& service = *till.Service;

  ASSERT_EQ(service.Post("/printers/till/deposit", R"({"amount":10})").Json()["ok"], true);
  // Nothing to copy yet.
  EXPECT_EQ(service.Post("/printers/till/duplicate", "").Json()["ok"], false);
  ASSERT_EQ(service.Post("/printers/till/receipt", kBread).Json()["ok"], true);

  // Read without printing: the roll does not move; the amount is the device's own.
  const std::string before = till.Device.Roll();
  const TJson cash = service.Get("/printers/till/cash").Json();
  EXPECT_EQ(cash["ok"], true) << cash.dump();
  EXPECT_EQ(cash["amount"], 12.4) << cash.dump();
  EXPECT_EQ(till.Device.Roll(), before);
  ASSERT_EQ(service.Post("/printers/till/xreport", "").Json()["ok"], true);
  EXPECT_EQ(LastDrawerRow(till.Device.Roll()), "12.40");

  const TJson first = service.Post("/printers/till/duplicate", "").Json();
  EXPECT_EQ(first["ok"], true) << first.dump();
  EXPECT_EQ(e2e::Occurrences(till.Device.Roll(), "ДУБЛИКАТ"), 1u);
  const TJson second = service.Post("/printers/till/duplicate", "").Json();
  EXPECT_EQ(second["ok"], !family.DuplicateOnce) << second.dump();
  EXPECT_EQ(e2e::Occurrences(till.Device.Roll(), "ДУБЛИКАТ"), family.DuplicateOnce ? 1u : 2u);
  if (family.DuplicateOnce) {
    EXPECT_NE(MessageTexts(second).find("The device refused the duplicate"), std::string::npos) << second.dump();
  }

  const TJson raw = service.Post("/printers/till/rawrequest", TJson{{"rawRequest", family.RawStatus}}.dump()).Json();
  EXPECT_EQ(raw["ok"], true) << raw.dump();
  EXPECT_NE(raw["rawResponse"].get<std::string>().find(family.FpNo), std::string::npos) << raw.dump();
  EXPECT_EQ(service.Post("/printers/till/rawrequest", R"({"rawRequest":""})").Status, 400);

  // Last: the device clock is then far from the computer's.
  EXPECT_EQ(service.Post("/printers/till/datetime", R"({"deviceDateTime":"2024-03-08T14:10:00"})").Json()["ok"], true);
  const std::string clock = service.Get("/printers/till/status").Json()["deviceDateTime"];
  EXPECT_EQ(clock.substr(0, 16), "2024-03-08T14:10") << clock;
}

// The payment of the first receipt and the closing of the second are lost: each stays open on the
// device, the first unpaid, the second paid in full (which the device will not cancel).
// The device goes silent mid-receipt and answers again: the next job first finds out what became of
// the receipt (cancelled while unpaid, closed once paid in full), then runs; a reset then finds
// nothing open.
TEST_P(ServeOperationsE2E, AReceiptLeftOpenBySilenceIsSettledBeforeTheNextJob) {
  const TFamily& family = GetParam();
  TTill till(family.Emulated, family.FpType, {"0x35:drop*5", "0x38:drop*5"});
  const serve_e2e::TService& service = *till.Service;

  EXPECT_EQ(service.Post("/printers/till/receipt?taskId=unpaid", kBread).Json()["outcomeUnknown"], true);
  EXPECT_EQ(service.Post("/printers/till/receipt?taskId=paid", kBread).Json()["outcomeUnknown"], true);
  EXPECT_NE(till.Device.Roll().find("АНУЛИРАН"), std::string::npos);
  const TJson unpaid = service.Get("/printers/taskinfo?id=unpaid").Json()["result"];
  EXPECT_EQ(unpaid["ok"], false) << unpaid.dump();
  EXPECT_EQ(unpaid["messages"].back()["code"], "E101");
  EXPECT_NE(MessageTexts(unpaid).find("Not printed"), std::string::npos) << unpaid.dump();
  EXPECT_FALSE(unpaid.contains("outcomeUnknown"));

  const TJson sale = service.Post("/printers/till/receipt", kBread).Json();
  EXPECT_EQ(sale["ok"], true) << sale.dump();
  EXPECT_EQ(sale["receiptNumber"], "0000003");
  const TJson paid = service.Get("/printers/taskinfo?id=paid").Json()["result"];
  EXPECT_EQ(paid["ok"], true) << paid.dump();
  EXPECT_EQ(paid["receiptNumber"], "0000002");
  EXPECT_EQ(paid["receiptAmount"], 2.4);
  EXPECT_NE(paid["receiptDateTime"], "0001-01-01T00:00:00");
  EXPECT_NE(till.Device.Roll().find("Бон № 0000002"), std::string::npos);

  const TJson idle = service.Post("/printers/till/reset", "").Json();
  EXPECT_NE(MessageTexts(idle).find("No receipt was open"), std::string::npos) << idle.dump();
  EXPECT_EQ(e2e::Occurrences(till.Device.Roll(), "Бон № "), 3u) << till.Device.Roll();
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, ServeOperationsE2E, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& c) { return std::string(c.param.FpType); });

}  // namespace
