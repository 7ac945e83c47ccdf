/*
 * Maps payment methods and storno reasons to the commands that carry them on the wire and maps
 * those commands back. It also names each operation for logs. The reverse lookups try every
 * enumerator through the forward mapping, so both directions stay consistent as long as the
 * enumerator lists in PaymentMethodOf and StornoReasonOf are kept complete.
 */
#include "model/operations.h"

#include "model/fp_util.h"

namespace model {

namespace {

// The enumerator's declared name, e.g. "FiscalBonItem" for TFpCommand::FiscalBonItem.
std::string Name(TFpCommand parCommand) { return TFpUtil::EnumToStr(parCommand); }

}  // namespace

TFpCommand CommandOf(TPaymentMethod parMethod) {
  switch (parMethod) {
    case TPaymentMethod::Card: return TFpCommand::PaymentMethodCard;
    case TPaymentMethod::Delayed: return TFpCommand::PaymentMethodDelayed;
    // Cash and any value outside the enumerators map to the cash command.
    default: return TFpCommand::PaymentMethodCash;
  }
}

TFpCommand CommandOf(TStornoReason parReason) {
  switch (parReason) {
    case TStornoReason::Return: return TFpCommand::StornoReasonReturn;
    case TStornoReason::Decrease: return TFpCommand::StornoReasonDecrease;
    // Error and any value outside the enumerators map to StornoReasonError.
    default: return TFpCommand::StornoReasonError;
  }
}

std::optional<TPaymentMethod> PaymentMethodOf(TFpCommand parCommand) {
  // The inverse is a search over the three methods, so PaymentMethodCard gives Card. A command
  // that is not a payment command, such as XReport, gives an empty result. A new method must be
  // added to this list.
  for (const auto method : {TPaymentMethod::Cash, TPaymentMethod::Card, TPaymentMethod::Delayed})
    if (CommandOf(method) == parCommand) return method;
  return std::nullopt;
}

std::optional<TStornoReason> StornoReasonOf(TFpCommand parCommand) {
  // Same search for storno reasons; StornoReasonReturn gives Return.
  for (const auto reason : {TStornoReason::Error, TStornoReason::Return, TStornoReason::Decrease})
    if (CommandOf(reason) == parCommand) return reason;
  return std::nullopt;
}

std::string OperationName(const TOperation& parOperation) {
  // std::visit needs one lambda per TOperation alternative, all returning std::string. Adding an
  // alternative without a lambda here stops compiling. TDailyReport's name depends on Zeroing:
  // ZReport when true, XReport when false. The last five alternatives get fixed names, not command
  // names.
  return std::visit(
      TOverload{
          [](const TReceiptOpening&) { return Name(TFpCommand::FiscalBonStart); },
          [](const TStornoOpening&) { return Name(TFpCommand::FiscalBonStorno); },
          [](const TSale&) { return Name(TFpCommand::FiscalBonItem); },
          [](const TTextLine&) { return Name(TFpCommand::FiscalBonTextLine); },
          [](const TSubtotal&) { return Name(TFpCommand::FiscalBonSubtotal); },
          [](const TPayment&) { return Name(TFpCommand::FiscalBonTotal); },
          [](const TReceiptClosing&) { return Name(TFpCommand::FiscalBonEnd); },
          [](const TReceiptCancel&) { return Name(TFpCommand::FiscalBonCancel); },
          [](const TCashMove&) { return Name(TFpCommand::CashInOut); },
          [](const TDailyReport& report) { return Name(report.Zeroing ? TFpCommand::ZReport : TFpCommand::XReport); },
          [](const TPeriodReport&) { return Name(TFpCommand::ReportPeriodShort); },
          [](const TClockSetting&) { return Name(TFpCommand::DateTimeSet); },
          [](const TDuplicate&) { return std::string("Duplicate"); },
          [](const TCashRead&) { return std::string("CashRead"); },
          [](const TRawRequest&) { return std::string("RawRequest"); },
          [](const TReceiptReset&) { return std::string("Reset"); },
          [](const TInvoiceRecipient&) { return std::string("InvoiceRecipient"); },
      },
      parOperation);
}

bool OpensReceipt(const TOperation& parOperation) {
  // Both a sales receipt and a storno receipt count as openings.
  return std::holds_alternative<TReceiptOpening>(parOperation) || std::holds_alternative<TStornoOpening>(parOperation);
}

}  // namespace model
