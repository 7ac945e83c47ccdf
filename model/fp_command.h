#pragma once
#include <cstdint>

#include "model/enum_names.h"

namespace model {

// Logical commands; the names are also the receipt script's command names. Ordinals matter.
enum class TFpCommand : std::uint8_t {
  None,
  DateTimeGet,
  DateTimeSet,
  DiagnosticInfoGet,
  FpNumberGet,
  FiscalBonStart,
  FiscalBonStorno,
  FiscalBonEnd,
  FiscalBonCancel,
  FiscalBonItem,
  FiscalBonTotal,
  FiscalBonTextLine,
  FiscalBonNumberGet,
  QrCodeDataGet,
  XReport,
  ZReport,
  CashInOut,
  ReportPeriodShort,
  PaymentMethodCash,
  PaymentMethodCard,
  PaymentMethodDelayed,
  StornoReasonError,
  StornoReasonReturn,
  StornoReasonDecrease,
  FiscalBonSubtotal,
  CashSumGet,      // the drawer's cash, read without printing
  DuplicatePrint,  // a copy of the last receipt
};

template <>
struct TEnumNames<TFpCommand> {
  // clang-format off
  static constexpr std::array<std::string_view, 27> Names = {
      "None",           "DateTimeGet",       "DateTimeSet",        "DiagnosticInfoGet", "FpNumberGet",
      "FiscalBonStart", "FiscalBonStorno",   "FiscalBonEnd",       "FiscalBonCancel",   "FiscalBonItem",
      "FiscalBonTotal", "FiscalBonTextLine", "FiscalBonNumberGet", "QrCodeDataGet",     "XReport",
      "ZReport",        "CashInOut",         "ReportPeriodShort",  "PaymentMethodCash", "PaymentMethodCard",
      "PaymentMethodDelayed", "StornoReasonError", "StornoReasonReturn", "StornoReasonDecrease",
      "FiscalBonSubtotal", "CashSumGet",  "DuplicatePrint"};
  // clang-format on
};

}  // namespace model
