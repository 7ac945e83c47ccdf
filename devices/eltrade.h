#pragma once
// Eltrade fiscal printers: the framed protocol unchanged, with their own command codes, status texts
// and receipt layouts.
#include <string>

#include "protocol/framed_engine.h"

namespace devices {

class TFpEltrade final : public protocol::TFPBaisicDaisyDatecs {
public:
  explicit TFpEltrade(const support::TContext& parContext = support::TContext::Plain());

  void InitVendorData() override;
  driver::TFpResultPtr FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                      const std::string& parUnp) override;
  driver::TFpResultPtr FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                       const std::string& parUnp, const std::string& parStornoReason,
                                       const std::string& parStornoDocNo,
                                       const model::TDateTimeParts& parStornoDocDateTime,
                                       const std::string& parStornoFpMem) override;
  driver::TFpResultPtr FiscalBonItem(const std::string& parText1, const std::string& parText2,
                                     const std::string& parDepartment, const model::TDecimal& parPrice,
                                     const model::TDecimal& parQuantity) override;
  driver::TFpResultPtr FiscalBonSale(const model::TSale& parSale) override;
  driver::TFpResultPtr FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) override;
  // 4Ch "T", then 71h while no receipt is open.
  driver::TFpResultPtr ReadReceiptState(model::TReceiptState& parState) override;
  // The range read first (42h; credit notes have a range of their own): the number comes from it.
  driver::TFpResultPtr FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                        const std::string& parUnp, const model::TRecipient& parRecipient) override;
  driver::TFpResultPtr FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                           const std::string& parReasonCode,
                                           const model::TStornoOpening& parOpen) override;
  driver::TFpResultPtr FiscalBonRecipient(const model::TRecipient& parRecipient) override;
  void DecodeStatusBytes(model::TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) override;

private:
  driver::TFpResultPtr ReadInvoiceRange(bool parCreditNotes);
};

}  // namespace devices
