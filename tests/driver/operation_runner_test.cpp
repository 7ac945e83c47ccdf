// Typed operations run on a recording driver: what each reaches the driver as, the names of the
// steps, the clock rule, and the operations no driver offers yet refused before anything is sent.
#include "driver/operation_runner.h"

#include <gtest/gtest.h>

#include "driver/operation_recorder.h"
#include "fakes/fake_clock.h"
#include "fakes/temp_dir.h"
#include "support/time_u.h"

namespace {

using driver_tests::TReply;
using namespace model::literals;
using Calls = std::vector<std::string>;

// Settings for station KASSA1 in a temp folder and a context with no logger, the fake clock
// filling both clock slots; Fp is declared last so the context exists before the recorder is
// built.
class OperationRunnerTest : public ::testing::Test {
protected:
  OperationRunnerTest() : Settings(mDir.File("ruvex.ini"), "KASSA1"), Context(&Settings, nullptr, &Clock, &Clock) {}

  // The fake clock's time is passed as the device time, so the clock check before openings passes
  // in every run made through this helper.
  driver::TFpResultPtr Run(const model::TOperationList& operations) {
    return driver::RunOperations(Fp, operations, support::Now(Clock));
  }
  // One request name per detail, i.e. per step that ran.
  static std::vector<std::string> Requests(const model::TFpResult& result) {
    std::vector<std::string> requests;
    for (const auto& detail : result.Details) requests.push_back(detail->Request);
    return requests;
  }

  fakes::TTempDir mDir;
  fakes::FakeClock Clock;  // 2024-03-05 14:07:09
  support::TPrgSettings Settings;
  support::TContext Context;
  driver_tests::TOperationRecorder Fp{Context};
};

TEST_F(OperationRunnerTest, AReceiptReachesTheDriverExactlyAndItsStepsAreNamed) {
  // Decimals with three and four places, to show they reach the driver unrounded.
  model::TSale sale{"Хляб; бял", "", "Б", 0.295_dec, 1.0005_dec, {}, 0, {}};
  model::TStornoOpening storno;
  storno.Reason = model::TStornoReason::Return;
  storno.DocumentNo = "0000412";
  storno.DocumentDateTime = {2024, 3, 8, 14, 6, 30, 0};
  storno.FiscalMemoryNo = "36607003";
  // An empty TPayment reaches the driver as the cash code P with amount 0, and the empty
  // TClockSetting as the fake clock's current time.
  const auto result = Run({model::TReceiptOpening{"", "", "DY448967-0001-0000001", {}}, sale, model::TTextLine{"a;b"},
                           model::TPayment{"", "", model::TPaymentMethod::Card, {}, 12.5_dec}, model::TPayment{},
                           model::TReceiptClosing{}, model::TCashMove{-20},
                           model::TPeriodReport{{2024, 3, 1, 0, 0, 0, 0}, {2024, 3, 31, 23, 59, 59, 0}},
                           model::TClockSetting{}, storno});
  EXPECT_EQ(result->ResultType, model::fprOk) << result->ResultText;
  EXPECT_EQ(Fp.Calls, (Calls{"FiscalBonStart|1|0000|DY448967-0001-0000001", "FiscalBonItem|Хляб; бял||Б|0.295|1.0005",
                             "FiscalBonTextLine|a;b", "FiscalBonTotal|||C|12.5", "FiscalBonTotal|||P|0", "FiscalBonEnd",
                             "CashInOut|-20", "ReportPeriodShort|2024-03-01 00:00:00|2024-03-31 23:59:59",
                             "SetDateTime|2024-03-05 14:07:09",
                             "FiscalBonStorno|1|0000||R|0000412|2024-03-08 14:06:30|36607003"}));
  // Step names are command names, so the clock step is DateTimeSet while the recorder's call is
  // SetDateTime.
  EXPECT_EQ(Requests(*result),
            (std::vector<std::string>{"FiscalBonStart", "FiscalBonItem", "FiscalBonTextLine", "FiscalBonTotal",
                                      "FiscalBonTotal", "FiscalBonEnd", "CashInOut", "ReportPeriodShort", "DateTimeSet",
                                      "FiscalBonStorno"}));
}

TEST_F(OperationRunnerTest, WhatNoDriverOffersYetIsRefusedAndEndsTheJob) {
  // Each case carries one refused feature: a 10 percent discount, department 3, an invoice
  // recipient, or a subtotal.
  model::TSale discounted{"A", "", "Б", 1, 1, model::TPriceModifier{model::TModifierKind::DiscountPercent, 10}, 0, {}};
  model::TSale inDepartment{"A", "", "Б", 1, 1, {}, 3, {}};
  model::TReceiptOpening invoice;
  invoice.Invoice = model::TRecipient{};
  const std::pair<model::TOperation, const char*> cases[] = {
      {discounted, "Price modifiers are not supported by this driver"},
      {inDepartment, "Departments are not supported by this driver"},
      {invoice, "Invoices are not supported by this driver"},
      {model::TSubtotal{}, "Subtotals are not supported by this driver"},
  };
  // The closing after each refused operation must not run: one detail, and no call reaches the
  // recorder.
  for (const auto& [operation, text] : cases) {
    Fp.Calls.clear();
    const auto result = Run({operation, model::TReceiptClosing{}});
    EXPECT_EQ(result->ResultType, model::fprError) << text;
    EXPECT_EQ(result->ResultText, text);
    EXPECT_EQ(result->Details.size(), 1u) << text;
    EXPECT_TRUE(Fp.Calls.empty()) << text;
  }
}

TEST_F(OperationRunnerTest, StopsAtTheFirstFailureAndAtTheClock) {
  // The first, default reply lets XReport pass; the second fails ZReport, so the last report never
  // runs.
  Fp.Replies = {{}, {model::fprStatusError, "out of paper"}};
  auto result = Run({model::TDailyReport{false}, model::TDailyReport{true}, model::TDailyReport{false}});
  EXPECT_EQ(Fp.Calls, (Calls{"XReport", "ZReport"}));
  EXPECT_EQ(result->ResultType, model::fprStatusError);
  // A status error's text ends with CR LF even though the reply has no status errors or raw
  // response.
  EXPECT_EQ(result->ResultText, "out of paper\r\n");

  // A device clock ten minutes off opens no receipt.
  Fp.Calls.clear();
  // 600 / 86400 of a day puts the device ten minutes ahead of the fake clock.
  result = driver::RunOperations(Fp, {model::TReceiptOpening{}, model::TReceiptClosing{}},
                                 support::Now(Clock) + 600.0 / 86400.0);
  EXPECT_EQ(result->ResultType, model::fprDateTimeNotCorrect);
  EXPECT_TRUE(Fp.Calls.empty());

  // A family without the payment's code raises: the job ends with that message, the steps before kept.
  result = Run({model::TDailyReport{false}, model::TPayment{"", "", model::TPaymentMethod::Delayed, {}, 1}});
  EXPECT_EQ(result->ResultType, model::fprError);
  EXPECT_EQ(result->ResultText, "Недефинирана команда за вендора!");
  // On a raised error the device number is the station name in lower case, not anything from a
  // reply.
  EXPECT_EQ(result->FpNo, "kassa1");
  // Only XReport's step is kept; the failing payment adds no detail.
  EXPECT_EQ(Requests(*result), (std::vector<std::string>{"XReport"}));
}

}  // namespace
