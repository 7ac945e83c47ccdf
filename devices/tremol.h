#pragma once
// Tremol fiscal printers: command codes, control bytes, the texts of an acknowledgement's two status
// characters and the data layouts of receipts, over the Tremol exchange.
//
// ReportPeriodShort is not provided: the base raises the abstract-call error.
#include <string>

#include "protocol/tremol_engine.h"

namespace devices {

using driver::TFpResultPtr;
using model::TDateTime;

class TFPTremol final : public protocol::TFpTremolEngine {
public:
  using driver::TFpBasic::SetDateTime;

  explicit TFPTremol(const support::TContext& parContext = support::TContext::Plain());

  void InitVendorData() override;  // 0
  TFpResultPtr FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                              const std::string& parUnp) override;
  TFpResultPtr FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                               const std::string& parUnp, const std::string& parStornoReason,
                               const std::string& parStornoDocNo, const model::TDateTimeParts& parStornoDocDateTime,
                               const std::string& parStornoFpMem) override;
  // The range read (70h) first; the recipient goes in the opening. The number is the range's start
  // read again after the opening, less one.
  TFpResultPtr FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                const std::string& parUnp, const model::TRecipient& parRecipient) override;
  TFpResultPtr FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                   const std::string& parReasonCode, const model::TStornoOpening& parOpen) override;
  TFpResultPtr FiscalBonItem(const std::string& parText1, const std::string& parText2, const std::string& parDepartment,
                             const model::TDecimal& parPrice, const model::TDecimal& parQuantity) override;
  TFpResultPtr FiscalBonSale(const model::TSale& parSale) override;
  TFpResultPtr FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) override;
  TFpResultPtr FiscalBonTotal(const std::string& parText1, const std::string& parText2,
                              const std::string& parPaymentCode, const model::TDecimal& parAmount) override;
  TFpResultPtr FiscalBonEnd() override;
  TFpResultPtr FiscalBonCancel() override;
  // Its own command pays what is due in cash and closes, whatever the receipt; an invoice has its
  // recipient from the opening.
  TFpResultPtr PayRestAndClose(const model::TReceiptState& parState, const model::TRecipient& parPlaceholder,
                               bool& parUsedPlaceholder) override;
  TFpResultPtr XReport() override;
  TFpResultPtr ZReport() override;
  // Received on account or paid out (negative), by the operator of the settings or the default one.
  TFpResultPtr CashInOut(const model::TDecimal& parAmount) override;
  // Cash on hand by payment type; cash is the first amount.
  TFpResultPtr CashRead() override;
  // Works only while the device's "duplicates" parameter is enabled.
  TFpResultPtr PrintDuplicate() override;
  // 72h, then 71h while no receipt is open.
  TFpResultPtr ReadReceiptState(model::TReceiptState& parState) override;

  // 15: DD-MM-YY HH:MM:SS; the device prints the new values.
  void SetDateTime(TDateTime parDateTime, model::TFpResult& parResult) override;

  // The version read (21h): the model as the device names it, as in "FP01-KL V2".
  std::string ReadModelName() override;

private:
  // 70h: the range's start (the number the next invoice gets) and end, as the device wrote them.
  TFpResultPtr ReadInvoiceRange(std::string& parStart, std::string& parEnd);
  // Opens the invoice or credit note with that data; the range is checked first and read again
  // after, for the number (InvoiceNo of the result).
  TFpResultPtr OpenInvoice(const std::string& parData);
};

}  // namespace devices
