#include "driver/operation_runner.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "support/time_u.h"

namespace driver {

namespace {

using namespace model;

constexpr const char* kOpenBonPrefix = "Вече има отворен бон, откажете го преди да изпратите друг.\r\n";
constexpr int kDefaultClockToleranceS = 180;

long long ToMilliseconds(TDateTime parValue) { return std::llround(parValue * 86400000.0); }

// The device clock as the operator reads it: DD.MM.YYYY and, unless it is exactly midnight, HH:MM:SS.
std::string ClockText(TDateTime parValue) {
  const auto parts = DecodeDateTime(parValue);
  const bool midnight = parts.Hour == 0 && parts.Minute == 0 && parts.Second == 0 && parts.Millisecond == 0;
  return FormatDateTime(parValue, midnight ? "DD.MM.YYYY" : "DD.MM.YYYY HH:NN:SS");
}

TFpResultPtr ErrorResult(TFpResultType parType, const std::string& parText) {
  auto result = Refusal(parText);
  result->ResultType = parType;
  return result;
}

// A step that uses what no driver offers yet is refused before anything is sent.
TFpResultPtr NotSupported(const std::string& parWhat) { return Refusal(parWhat + " not supported by this driver"); }

// A receipt left open by an earlier job makes the device refuse the new one; say why.
TFpResultPtr WithOpenBonPrefix(TFpResultPtr parResult) {
  if (parResult && (parResult->ResultType == fprError || parResult->ResultType == fprStatusError) &&
      parResult->FpIsBonOpen)
    parResult->ResultText = kOpenBonPrefix + parResult->ResultText;
  return parResult;
}

// The device refused the request: it answered, so it did not act on it.
bool Refused(const TFpResult& parResult) {
  return parResult.ResultType == fprStatusError || parResult.ResultType == fprError ||
         parResult.ResultType == fprCommandError;
}

std::string FirstNonEmpty(std::initializer_list<std::string> parValues) {
  for (const auto& value : parValues)
    if (!value.empty()) return value;
  return {};
}

// Throws without settings: a job's operator and clock rules come from them.
std::string Setting(const TFpBasic& parDriver, const char* parName) {
  return parDriver.Context().Settings().Get(parName);
}

std::string VendorText(const TFpBasic& parDriver, TFpCommand parCommand) {
  return parDriver.CommandTable().GetVendorCode(parCommand).AsText();
}

std::string StatusErrorText(const TFpResult& parDetail) {
  std::string text;
  for (const std::string* part : {&parDetail.ResultText, &parDetail.StatusErrors, &parDetail.ResponseRaw})
    if (!part->empty()) text += *part + "\r\n";
  return text;
}

}  // namespace

TOperationRunner::TOperationRunner(TFpBasic& parDriver, TDateTime parFpDateTime)
    : mDriver(parDriver), mFpDateTime(parFpDateTime), mResult(std::make_unique<TFpResult>()) {}

TFpResultPtr TOperationRunner::ClockRefusal() const {
  const support::TContext& context = mDriver.Context();
  const int tolerance =
      support::SettingAsInt(context.Settings(), "FpClockDifferenceToleranceS", kDefaultClockToleranceS);
  // An unreadable value can never be close; show it as "not set".
  const TDateTime fpDateTime = std::isfinite(mFpDateTime) ? mFpDateTime : 0;
  const long long difference =
      std::llabs(ToMilliseconds(support::Now(context.Clock())) - ToMilliseconds(fpDateTime)) / 1000;
  if (std::isfinite(mFpDateTime) && difference <= tolerance) return nullptr;
  return ErrorResult(fprDateTimeNotCorrect, "Невъзможно отпечатване на касов бон!\rДатата и часът " +
                                                ClockText(fpDateTime) + " на ФУ не са верни, моля настройте ги!");
}

namespace {

// An operator's password stays out of the wire trace while the opening that carries it is sent.
class TTraceSecret {
public:
  TTraceSecret(TFpBasic& parDriver, std::string parSecret) : mDriver(parDriver), mSecret(std::move(parSecret)) {
    mDriver.KeepOutOfTrace(mSecret);
  }
  ~TTraceSecret() { mDriver.ForgetTraceSecret(mSecret); }
  TTraceSecret(const TTraceSecret&) = delete;
  TTraceSecret& operator=(const TTraceSecret&) = delete;

private:
  TFpBasic& mDriver;
  std::string mSecret;
};

}  // namespace

TFpResultPtr TOperationRunner::Execute(const TOperation& parOperation) {
  TFpBasic& fp = mDriver;
  return std::visit(
      TOverload{
          [&](const TReceiptOpening& open) -> TFpResultPtr {
            const std::string code = open.Operator.empty()
                                         ? FirstNonEmpty({Setting(fp, "OperatorCode"), fp.DefaultOperatorCode()})
                                         : open.Operator;
            const std::string password = open.Password.empty()
                                             ? FirstNonEmpty({Setting(fp, "OperatorPassword"), fp.DefaultPassword()})
                                             : open.Password;
            const TTraceSecret hidden(fp, password);
            if (open.Invoice)
              return WithOpenBonPrefix(fp.FiscalBonInvoice(code, password, open.UniqueSaleNumber, *open.Invoice));
            return WithOpenBonPrefix(fp.FiscalBonStart(code, password, open.UniqueSaleNumber));
          },
          // Storno receipts have their own operator; the plain operator settings never apply.
          [&](const TStornoOpening& open) -> TFpResultPtr {
            const std::string code = open.Operator.empty()
                                         ? FirstNonEmpty({Setting(fp, "OperatorStornoCode"),
                                                          fp.DefaultOperatorStornoCode(), fp.DefaultOperatorCode()})
                                         : open.Operator;
            const std::string password = open.Password.empty()
                                             ? FirstNonEmpty({Setting(fp, "OperatorStornoPassword"),
                                                              fp.DefaultStornoPassword(), fp.DefaultPassword()})
                                             : open.Password;
            const TTraceSecret hidden(fp, password);
            if (open.CreditNote)
              return WithOpenBonPrefix(
                  fp.FiscalBonCreditNote(code, password, VendorText(fp, CommandOf(open.Reason)), open));
            return WithOpenBonPrefix(fp.FiscalBonStorno(code, password, open.UniqueSaleNumber,
                                                        VendorText(fp, CommandOf(open.Reason)), open.DocumentNo,
                                                        open.DocumentDateTime, open.FiscalMemoryNo));
          },
          [&](const TSale& sale) -> TFpResultPtr {
            if (!sale.ItemCode.empty()) return NotSupported("Item codes are");
            if (sale.Modifier || sale.Department != 0) return fp.FiscalBonSale(sale);
            return fp.FiscalBonItem(sale.Text1, sale.Text2, sale.TaxGroup, sale.Price, sale.Quantity);
          },
          [&](const TTextLine& line) { return fp.FiscalBonTextLine(line.Text); },
          [&](const TSubtotal& subtotal) { return fp.FiscalBonSubtotal(subtotal.Modifier); },
          [&](const TPayment& payment) -> TFpResultPtr {
            std::optional<std::string> code = VendorText(fp, CommandOf(payment.Method));
            if (payment.Type) code = fp.PaymentTypeCode(*payment.Type);
            if (!payment.Code.empty()) code = payment.Code;
            if (!code) return NotSupported("This payment type is");
            return fp.FiscalBonTotal(payment.Text1, payment.Text2, *code, payment.Amount);
          },
          [&](const TReceiptClosing&) { return fp.FiscalBonEnd(); },
          [&](const TReceiptCancel&) { return fp.FiscalBonCancel(); },
          [&](const TCashMove& cash) { return fp.CashInOut(cash.Amount); },
          [&](const TDailyReport& report) { return report.Zeroing ? fp.ZReport() : fp.XReport(); },
          [&](const TPeriodReport& report) { return fp.ReportPeriodShort(report.From, report.To); },
          [&](const TClockSetting& clock) {
            auto result = std::make_unique<TFpResult>();
            fp.SetDateTime(clock.DateTime ? EncodeDateTime(*clock.DateTime) : support::Now(fp.Context().Clock()),
                           *result);
            return result;
          },
          [&](const TDuplicate&) { return fp.PrintDuplicate(); },
          [&](const TCashRead&) { return fp.CashRead(); },
          [&](const TRawRequest& raw) {
            if (raw.Command < 0 || raw.Command > 0xFF) return ErrorResult(fprError, "The command code must be one byte");
            return fp.RawRequest(static_cast<std::uint8_t>(raw.Command), raw.Data);
          },
          [&](const TReceiptReset&) { return EndOpenDocument(fp); },
          [&](const TInvoiceRecipient& recipient) { return fp.FiscalBonRecipient(recipient.Recipient); },
      },
      parOperation);
}

bool TOperationRunner::Run(bool parOpens, const std::function<TOperation()>& parBuild, std::string parRequest) {
  TFpResultPtr detail = parOpens ? ClockRefusal() : nullptr;
  if (!detail) detail = Execute(parBuild());
  if (!detail) throw std::logic_error("TFpBasic.SendFile: the driver returned no result for: " + parRequest);
  detail->Request = std::move(parRequest);
  const bool ok = detail->ResultType == fprOk;
  mResult->Details.push_back(std::move(detail));
  return ok;
}

bool TOperationRunner::Run(const TOperation& parOperation) {
  return Run(
      OpensReceipt(parOperation), [&] { return parOperation; }, OperationName(parOperation));
}

TFpResultPtr TOperationRunner::Finish() {
  if (mResult->Details.empty()) return std::move(mResult);
  const TFpResult& last = *mResult->Details.back();
  mResult->ResultType = last.ResultType;
  mResult->FpNo = last.FpNo;
  mResult->FpBonNo = last.FpBonNo;
  mResult->FpMem = last.FpMem;
  mResult->FpIsBonOpen = last.FpIsBonOpen;
  mResult->FpDateTime = mFpDateTime;
  mResult->ResultText = last.ResultType == fprStatusError ? StatusErrorText(last) : last.ResultText;
  return std::move(mResult);
}

TFpResultPtr TOperationRunner::Fail(const std::string& parMessage) {
  mResult->ResultType = fprError;
  mResult->ResultText = parMessage;
  mResult->FpNo = mDriver.Context().ComputerName();
  return std::move(mResult);
}

TFpResultPtr TOperationRunner::RunGuarded(const std::function<void(TOperationRunner&)>& parSteps) {
  try {
    parSteps(*this);
    return Finish();
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    return Fail("Unknown error");
  }
}

namespace {

std::string NumberText(long long parNumber) {
  char text[32];
  std::snprintf(text, sizeof text, "%07lld", parNumber);
  return text;
}

}  // namespace

const model::TRecipient& PlaceholderRecipient() {
  // Ten zeros: an identifier every family takes (Eltrade's EIK is 9 to 10 characters, Datecs C's 8
  // to 13), and one no company has. The names stay empty.
  static const model::TRecipient placeholder = [] {
    model::TRecipient recipient;
    recipient.Identifier = "0000000000";
    recipient.IdentifierType = model::TIdentifierType::Bulstat;
    return recipient;
  }();
  return placeholder;
}

// Cancel first. A device refuses to cancel a receipt once a payment is made: what is due is then
// paid in cash and it is closed, an invoice with a placeholder recipient where the device will not
// close it without one. Whether a receipt is open is read from the device, never taken from the
// refusals' status flags (a Tremol with a payment under way reports no "receipt open" state), and
// read again afterwards, so a reset never answers success while something stays open.
TFpResultPtr EndOpenDocument(TFpBasic& parFp) {
  TFpResultPtr cancel = parFp.FiscalBonCancel();
  if (cancel->ResultType == fprOk) {
    cancel->ResultText = "The open receipt was cancelled";
    return cancel;
  }
  if (!Refused(*cancel)) return cancel;
  model::TReceiptState state;
  TFpResultPtr read = parFp.ReadReceiptState(state);
  if (read->ResultType == fprOk && !state.Open) {
    read->ResultText = "No receipt was open";
    return read;
  }
  if (read->ResultType != fprOk && !Refused(*read)) return read;
  // A device that does not tell its state: the receipt is taken as open, its payments as unknown.
  if (read->ResultType != fprOk) state = model::TReceiptState{};

  bool placeholder = false;
  TFpResultPtr closed = parFp.PayRestAndClose(state, PlaceholderRecipient(), placeholder);
  if (closed->ResultType != fprOk) {
    if (Refused(*closed))
      closed->ResultText = "A receipt is open and the device would neither cancel nor close it: " + closed->ResultText;
    return closed;
  }
  model::TReceiptState after;
  TFpResultPtr check = parFp.ReadReceiptState(after);
  if (check->ResultType == fprOk && after.Open) {
    check->ResultType = fprError;
    check->ResultText = "A receipt is still open on the device: it would neither cancel nor close it";
    return check;
  }
  if (check->ResultType == fprOk && after.LastNumber) closed->FpBonNo = NumberText(*after.LastNumber);
  closed->FpIsBonOpen = false;
  std::string text = "The open receipt could not be cancelled: what was still due was paid in cash and it was closed";
  if (!closed->FpBonNo.empty()) text += " as receipt " + closed->FpBonNo;
  if (!closed->InvoiceNo.empty()) text += ", invoice " + closed->InvoiceNo;
  if (placeholder)
    text +=
        ". The device closes an invoice or a credit note only with its recipient, so a placeholder (identifier "
        "0000000000) was printed as its recipient: the document must be corrected (a credit note)";
  closed->ResultText = text;
  return closed;
}

TFpResultPtr RunOperations(TFpBasic& parDriver, const model::TOperationList& parOperations, TDateTime parFpDateTime) {
  TOperationRunner runner(parDriver, parFpDateTime);
  return runner.RunGuarded([&](TOperationRunner& parRunner) {
    for (const model::TOperation& operation : parOperations)
      if (!parRunner.Run(operation)) break;
  });
}

}  // namespace driver
