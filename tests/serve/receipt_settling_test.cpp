// Settling receipts of unknown outcome against a scripted device: what the device tells decides,
// and what it cannot tell is said so rather than guessed.
#include "app/serve/receipt_settling.h"

#include <gtest/gtest.h>

namespace {

using serve::TDeviceAddress;
using serve::TDeviceOutcome;
using serve::TOutcomeKind;
using TJson = nlohmann::ordered_json;

// `Run` records "close" or "cancel" according to the type of the first operation only;
// `ReadReceipt` copies `State` out only when `ReadKind` is Ok.
class TScriptedDevice final : public serve::IDeviceJobs {
public:
  model::TReceiptState State;
  TOutcomeKind ReadKind = TOutcomeKind::Ok;
  bool RefusesCancel = false;
  std::vector<std::string> Sent;

  std::vector<serve::TKnownDevice> ListSerialDevices(const std::vector<std::string>&, int) override { return {}; }
  bool Identify(TDeviceAddress&, serve::TKnownDevice&) override { return true; }
  TDeviceOutcome Status(TDeviceAddress&) override {
    TDeviceOutcome outcome;
    outcome.DeviceDateTime = 45359.5;  // 2024-03-08 12:00
    return outcome;
  }
  TDeviceOutcome Run(TDeviceAddress&, const model::TOperationList& parOperations) override {
    TDeviceOutcome outcome;
    outcome.DeviceDateTime = 45359.5;
    const bool close = std::holds_alternative<model::TReceiptClosing>(parOperations.at(0));
    Sent.push_back(close ? "close" : "cancel");
    // Only a cancel can be refused; a close always succeeds and reports bon number 0000042.
    if (!close && RefusesCancel) outcome.Kind = TOutcomeKind::Refused;
    if (close) outcome.BonNo = "0000042";
    return outcome;
  }
  TDeviceOutcome ReadReceipt(TDeviceAddress&, model::TReceiptState& parState) override {
    TDeviceOutcome outcome;
    outcome.Kind = ReadKind;
    if (ReadKind == TOutcomeKind::Ok) parState = State;
    return outcome;
  }
};

class ReceiptSettlingTest : public ::testing::Test {
protected:
  // `parBefore` is the device's last receipt number when the task began; `parOld` leaves those
  // facts unset, as for a journal line that carries no such number. Every task is added for
  // printer "till".
  std::shared_ptr<serve::TTask> Add(const char* parId, std::optional<long long> parBefore, bool parOld = false) {
    auto task = std::make_shared<serve::TTask>();
    task->Id = parId;
    task->Printer = "till";
    std::optional<serve::TReceiptFacts> before;
    if (!parOld) before = serve::TReceiptFacts{false, parBefore, 240};
    mSettling.Add("till", {task, before, 240, true});
    return task;
  }
  std::optional<TDeviceOutcome> Settle() { return mSettling.Settle("till", "36607003", mDevice, mAddress); }
  // Reads the code of the last message, or "" if that message has none.
  static std::string Code(const TJson& parReply) { return parReply["messages"].back().value("code", ""); }

  TScriptedDevice mDevice;
  TDeviceAddress mAddress;
  std::map<std::string, TJson> mSettled;
  // Records each settled task's reply by id, so the tests can check what every task was told.
  serve::TReceiptSettling mSettling{[this](const std::shared_ptr<serve::TTask>& parTask, const TJson& parReply) {
    mSettled[parTask->Id] = parReply;
  }};
};

TEST_F(ReceiptSettlingTest, TheLastTaskOwnsTheOpenReceiptAndEarlierOnesCompareNumbers) {
  // The numbers run 10, 11, 11. The first task gets receipt 11 because the number rose between the
  // first and the second, the second printed nothing, and the third owns the open receipt.
  Add("first", 10);
  Add("second", 11);  // the first printed receipt 11 before the second began
  Add("third", 11);
  mDevice.State.Open = true;
  mDevice.State.FullyPaid = true;
  // An empty result means nothing is left pending for "till".
  EXPECT_FALSE(Settle());
  EXPECT_EQ(mDevice.Sent, std::vector<std::string>{"close"});
  EXPECT_EQ(mSettled["first"]["receiptNumber"], "0000011");
  EXPECT_EQ(Code(mSettled["second"]), "E999");  // the third began with the number unchanged
  EXPECT_NE(mSettled["second"]["messages"].back()["text"].get<std::string>().find("Not printed."), std::string::npos);
  EXPECT_EQ(mSettled["third"]["ok"], true);
  EXPECT_EQ(mSettled["third"]["receiptNumber"], "0000042");
  EXPECT_EQ(mSettled["third"]["receiptAmount"], 2.4);
  EXPECT_FALSE(mSettling.Pending("till"));
}

TEST_F(ReceiptSettlingTest, AnOpenReceiptNotKnownToBePaidIsCancelledElseClosed) {
  Add("unpaid", 10);
  mDevice.State.Open = true;
  // `FullyPaid` is not set, so a cancel is sent; the reply is a plain failure, not an unknown
  // outcome.
  Settle();
  EXPECT_EQ(mDevice.Sent, std::vector<std::string>{"cancel"});
  EXPECT_EQ(mSettled["unpaid"]["ok"], false);
  EXPECT_FALSE(mSettled["unpaid"].contains("outcomeUnknown"));

  // Paid in full as far as the device is concerned: it refuses the cancel, and closing prints it.
  mDevice.Sent.clear();
  // The device refuses the cancel, so a close follows and its bon number goes to the task.
  mDevice.RefusesCancel = true;
  Add("paid", 10);
  Settle();
  EXPECT_EQ(mDevice.Sent, (std::vector<std::string>{"cancel", "close"}));
  EXPECT_EQ(mSettled["paid"]["receiptNumber"], "0000042");
}

TEST_F(ReceiptSettlingTest, WhatTheDeviceCannotTellIsSaidSoAndSilenceLeavesItForLater) {
  Add("old", std::nullopt, true);
  mDevice.ReadKind = TOutcomeKind::NoAnswer;
  // With no answer the result is non-empty, no reply is sent, and the task stays unsettled for a
  // later try.
  ASSERT_TRUE(Settle());
  EXPECT_TRUE(mSettled.empty());
  EXPECT_TRUE(mSettling.IsUnsettled("old"));

  // An older journal line has no number from before: with none open it cannot be told.
  mDevice.ReadKind = TOutcomeKind::Ok;
  // No receipt is open and there is no earlier number to compare 12 against, so the outcome is
  // reported as unknown and nothing is sent to the device.
  mDevice.State.LastNumber = 12;
  EXPECT_FALSE(Settle());
  EXPECT_EQ(mSettled["old"]["outcomeUnknown"], true);
  EXPECT_EQ(Code(mSettled["old"]), "E999");
  EXPECT_NE(mSettled["old"]["messages"].back()["text"].get<std::string>().find("older version"), std::string::npos);
  EXPECT_TRUE(mDevice.Sent.empty());
  EXPECT_FALSE(mSettling.IsUnsettled("old"));
}

}  // namespace
