/*
 * Every overridden operation turns its arguments into one call string, stored in Calls in call
 * order, and hands the string to Answer. Answer pops the front of Replies and, depending on which
 * of its fields is set, runs the base operation, throws, returns null or builds a result from the
 * reply's fields. The constructor fills the command table and the default operator code and
 * password that the tests expect to see in call strings. Tests fill Replies before a run and clear
 * Calls between cases, because neither is reset here.
 */
#pragma once
// A driver for the tests of the script interpreter and the operation runner: it records each
// operation it is asked for as "Name|arg|arg..." and answers from a queue (fprOk when empty).
#include <deque>
#include <string>
#include <vector>

#include "driver/fp_basic.h"
#include "model/errors.h"

namespace driver_tests {

using driver::TFpResultPtr;
using model::TDateTime;
using model::TFpCommand;
using model::TFpResult;
using model::TFpResultType;

// What the recording driver answers to one call.
struct TReply {
  // Copied into the built result's type; the default keeps a call with no queued reply successful.
  TFpResultType Type = model::fprOk;
  std::string Text{};
  std::string StatusErrors{};
  std::string ResponseRaw{};
  bool BonOpen = false;
  // Copied into the result's device number, fiscal memory number and receipt number.
  std::string FpNo{}, FpMem{}, FpBonNo{};
  bool CallBase = false;  // the base operation runs (abstract ones raise)
  std::string Throw{};    // raised as a transport failure
  // Makes Answer return a null result pointer; it is checked after CallBase and Throw, so either
  // of those wins when both are set.
  bool Null = false;
};

// Uses the decimal's own text form, so call strings show e.g. 0.295 or 1.0005 exactly as given.
inline std::string Num(const model::TDecimal& value) { return value.Text(); }

class TOperationRecorder final : public driver::TFpBasic {
public:
  using TFpBasic::SetDateTime;

  // Numeric code for the date-time command and letter codes for cash/card payments and
  // error/return storno reasons; the tests expect P, C, E and R in call strings and the
  // undefined-command message for any command left unmapped.
  explicit TOperationRecorder(const support::TContext& context) : TFpBasic(context) {
    InitVendorData();
    // Used when neither the script nor the settings give an operator code or password; the tests
    // expect 1 and 0000.
    mDefaultOperatorCode = "1";
    mDefaultPassword = "0000";
    mCommandTable.Add(TFpCommand::DateTimeSet, 61);
    mCommandTable.Add(TFpCommand::PaymentMethodCash, "P");
    mCommandTable.Add(TFpCommand::PaymentMethodCard, "C");
    mCommandTable.Add(TFpCommand::StornoReasonError, "E");
    mCommandTable.Add(TFpCommand::StornoReasonReturn, "R");
    // PaymentMethodDelayed and StornoReasonDecrease: not defined by this vendor.
  }
  // Tests pass empty strings to clear these, or 9 and 9999 to see where storno defaults rank among
  // the settings.
  void SetStornoDefaults(std::string code, std::string password) {
    mDefaultOperatorStornoCode = std::move(code);
    mDefaultStornoPassword = std::move(password);
  }

  // One entry per operation, never emptied here; status queries add nothing.
  std::vector<std::string> Calls;
  // Consumed front first, one per recorded call; replies not used stay queued for the next run.
  std::deque<TReply> Replies;

  void InitVendorData() override {}
  // Returns a default result without recording or consuming a reply, so queued replies line up
  // only with recorded operations.
  TFpResultPtr GetStatus(bool) override { return std::make_unique<TFpResult>(); }

  // Each override builds its string from its arguments in order, with "|" between them, and gives
  // Answer a lambda that runs the base operation only when the reply asks for it.
  TFpResultPtr FiscalBonStart(const std::string& code, const std::string& password, const std::string& unp) override {
    return Answer("FiscalBonStart|" + code + "|" + password + "|" + unp,
                  [&] { return TFpBasic::FiscalBonStart(code, password, unp); });
  }
  TFpResultPtr FiscalBonStorno(const std::string& code, const std::string& password, const std::string& unp,
                               const std::string& reason, const std::string& docNo,
                               const model::TDateTimeParts& docDateTime, const std::string& docFpMem) override {
    // The document date is formatted to seconds, so a date-only field shows as e.g. 2024-03-01
    // 00:00:00.
    return Answer("FiscalBonStorno|" + code + "|" + password + "|" + unp + "|" + reason + "|" + docNo + "|" +
                      model::FormatIsoSeconds(docDateTime) + "|" + docFpMem,
                  [&] { return TFpBasic::FiscalBonStorno(code, password, unp, reason, docNo, docDateTime, docFpMem); });
  }
  TFpResultPtr FiscalBonItem(const std::string& text1, const std::string& text2, const std::string& department,
                             const model::TDecimal& price, const model::TDecimal& quantity) override {
    return Answer("FiscalBonItem|" + text1 + "|" + text2 + "|" + department + "|" + Num(price) + "|" + Num(quantity),
                  [&] { return TFpBasic::FiscalBonItem(text1, text2, department, price, quantity); });
  }
  TFpResultPtr FiscalBonTextLine(const std::string& text) override {
    return Answer("FiscalBonTextLine|" + text, [&] { return TFpBasic::FiscalBonTextLine(text); });
  }
  TFpResultPtr FiscalBonTotal(const std::string& text1, const std::string& text2, const std::string& code,
                              const model::TDecimal& amount) override {
    return Answer("FiscalBonTotal|" + text1 + "|" + text2 + "|" + code + "|" + Num(amount),
                  [&] { return TFpBasic::FiscalBonTotal(text1, text2, code, amount); });
  }
  TFpResultPtr FiscalBonEnd() override {
    return Answer("FiscalBonEnd", [&] { return TFpBasic::FiscalBonEnd(); });
  }
  TFpResultPtr FiscalBonCancel() override {
    return Answer("FiscalBonCancel", [&] { return TFpBasic::FiscalBonCancel(); });
  }
  TFpResultPtr CashInOut(const model::TDecimal& amount) override {
    return Answer("CashInOut|" + Num(amount), [&] { return TFpBasic::CashInOut(amount); });
  }
  TFpResultPtr XReport() override {
    return Answer("XReport", [&] { return TFpBasic::XReport(); });
  }
  TFpResultPtr ZReport() override {
    return Answer("ZReport", [&] { return TFpBasic::ZReport(); });
  }
  TFpResultPtr ReportPeriodShort(const model::TDateTimeParts& from, const model::TDateTimeParts& to) override {
    return Answer("ReportPeriodShort|" + model::FormatIsoSeconds(from) + "|" + model::FormatIsoSeconds(to),
                  [&] { return TFpBasic::ReportPeriodShort(from, to); });
  }
  // The result is returned through the caller's object, so only the reply's type and text are
  // copied; a CallBase reply gets an empty default result here, never the base SetDateTime.
  void SetDateTime(TDateTime value, TFpResult& result) override {
    auto answer = Answer("SetDateTime|" + model::FormatIsoSeconds(value), [] { return std::make_unique<TFpResult>(); });
    result.ResultType = answer->ResultType;
    result.ResultText = answer->ResultText;
  }

private:
  // The call is recorded before the reply is read, so a throwing or null reply still shows in
  // Calls.
  template <class Base>
  TFpResultPtr Answer(std::string call, Base base) {
    Calls.push_back(std::move(call));
    TReply reply;
    // With an empty queue the default reply stands: fprOk with all texts empty.
    if (!Replies.empty()) {
      reply = Replies.front();
      Replies.pop_front();
    }
    // Checked in this order: CallBase, then Throw, then Null; only the first one set takes effect.
    if (reply.CallBase) return base();
    if (!reply.Throw.empty()) throw model::EInOutError(reply.Throw);
    if (reply.Null) return nullptr;
    auto result = std::make_unique<TFpResult>();
    result->ResultType = reply.Type;
    result->ResultText = reply.Text;
    result->StatusErrors = reply.StatusErrors;
    result->ResponseRaw = reply.ResponseRaw;
    result->FpIsBonOpen = reply.BonOpen;
    result->FpNo = reply.FpNo;
    result->FpMem = reply.FpMem;
    result->FpBonNo = reply.FpBonNo;
    return result;
  }
};

}  // namespace driver_tests
