#pragma once
// Datecs devices of protocol family C: the framed engine over the family-C frame
// (protocol/datecs_c_frame.h), with data as TAB-separated, TAB-ended fields.
#include <string>

#include "protocol/framed_engine.h"

namespace devices {

class TFpDatecsC final : public protocol::TFPBaisicDaisyDatecs {
public:
  using driver::TFpBasic::SetDateTime;

  explicit TFpDatecsC(const support::TContext& parContext = support::TContext::Plain());

  // The message of the first device error row with that code ("-111047"); empty when there is none.
  static std::string GetErrorByCode(const std::string& parCode);

  void InitVendorData() override;
  driver::TFpResultPtr FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                      const std::string& parUnp) override;
  driver::TFpResultPtr FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                       const std::string& parUnp, const std::string& parStornoReason,
                                       const std::string& parStornoDocNo,
                                       const model::TDateTimeParts& parStornoDocDateTime,
                                       const std::string& parStornoFpMem) override;
  // Throws for a VAT group the device mapping does not know; nothing is sent then.
  // The range read (42h) first: the number comes from it.
  driver::TFpResultPtr FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                        const std::string& parUnp, const model::TRecipient& parRecipient) override;
  driver::TFpResultPtr FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                           const std::string& parReasonCode,
                                           const model::TStornoOpening& parOpen) override;
  driver::TFpResultPtr FiscalBonRecipient(const model::TRecipient& parRecipient) override;
  driver::TFpResultPtr FiscalBonItem(const std::string& parText1, const std::string& parText2,
                                     const std::string& parDepartment, const model::TDecimal& parPrice,
                                     const model::TDecimal& parQuantity) override;
  driver::TFpResultPtr FiscalBonSale(const model::TSale& parSale) override;
  driver::TFpResultPtr FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) override;
  driver::TFpResultPtr FiscalBonTextLine(const std::string& parText) override;
  driver::TFpResultPtr FiscalBonTotal(const std::string& parText1, const std::string& parText2,
                                      const std::string& parPaymentCode, const model::TDecimal& parAmount) override;
  driver::TFpResultPtr FiscalBonEnd() override;
  driver::TFpResultPtr CashInOut(const model::TDecimal& parAmount) override;
  // 46h with type cash-in and amount 0: the answer only, no printout.
  driver::TFpResultPtr CashRead() override;
  // 6Dh without data.
  driver::TFpResultPtr PrintDuplicate() override;
  // 4Ch: the open flag, the current or last number and the sums in one reply.
  driver::TFpResultPtr ReadReceiptState(model::TReceiptState& parState) override;
  driver::TFpResultPtr XReport() override;
  driver::TFpResultPtr ZReport() override;

  void SetDateTime(model::TDateTime parDateTime, model::TFpResult& parResult) override;
  bool CheckModel(const model::TFpResult& parFpResult) override;

  void ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                     model::TFpResult& Result) override;
  void DecodeStatusBytes(model::TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) override;

private:
  driver::TFpResultPtr ReadInvoiceRange();
  // A reply whose first field, the device's error code, is not 0 makes the result an error.
  static driver::TFpResultPtr ErrorField(driver::TFpResultPtr parResult, const char* parWhat);
};

}  // namespace devices
