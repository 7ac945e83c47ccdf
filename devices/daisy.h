#pragma once
// Daisy fiscal devices: command codes, status bits, the device error numbers carried in status
// byte 3, and the data layouts of receipts, sale items and the short period report.
#include <string>
#include <vector>

#include "model/fp_result.h"
#include "protocol/framed_engine.h"

namespace devices {

using driver::TFpResultPtr;
using model::TDateTime;

// One row of the device error table: number, what went wrong, what the operator should do.
struct TDaisyErrorRow {
  const char* Code;
  const char* Text;
  const char* ResolveSuggestions;
};
// The device error table in the order the device documents it.
const std::vector<TDaisyErrorRow>& DaisyErrorRows();

class TFPDaisy final : public protocol::TFPBaisicDaisyDatecs {
public:
  explicit TFPDaisy(const support::TContext& parContext = support::TContext::Plain());

  void InitVendorData() override;
  TFpResultPtr FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                              const std::string& parUnp) override;
  TFpResultPtr FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                               const std::string& parUnp, const std::string& parStornoReason,
                               const std::string& parStornoDocNo, const model::TDateTimeParts& parStornoDocDateTime,
                               const std::string& parStornoFpMem) override;
  // No range read in this protocol: a refusal says what to check.
  TFpResultPtr FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                const std::string& parUnp, const model::TRecipient& parRecipient) override;
  TFpResultPtr FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                   const std::string& parReasonCode, const model::TStornoOpening& parOpen) override;
  // Reads the invoice number (67h) of the open invoice, then sends the recipient (39h).
  TFpResultPtr FiscalBonRecipient(const model::TRecipient& parRecipient) override;
  TFpResultPtr FiscalBonItem(const std::string& parText1, const std::string& parText2, const std::string& parDepartment,
                             const model::TDecimal& parPrice, const model::TDecimal& parQuantity) override;
  TFpResultPtr FiscalBonSale(const model::TSale& parSale) override;
  TFpResultPtr FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) override;
  TFpResultPtr ReportPeriodShort(const model::TDateTimeParts& parFrom, const model::TDateTimeParts& parTo) override;
  // 4Ch "T", then 71h while no receipt is open.
  TFpResultPtr ReadReceiptState(model::TReceiptState& parState) override;
  // Adds the device error number of status byte 3 and the receipt-open flag, then the bit decoding.
  void DecodeStatusBytes(model::TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) override;

  // The first entry whose code equals the text exactly; null when there is none.
  const model::TFpError* FindError(const std::string& parCode) const;
  // The table is shared by every Daisy driver: a driver is made for each job of the service.
  const std::vector<model::TFpError>& ErrorCodes() const;

private:
  // Added to a refused invoice or credit-note opening: where the range is set (setting
  // DaisyInvoiceRangeParameters, "first,last", default 19,20).
  std::string NoRangeAdvice() const;
};

}  // namespace devices
