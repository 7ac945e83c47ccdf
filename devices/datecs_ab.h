#pragma once
// What the Datecs families A and B have in common: the command table apart from the storno reason
// codes, the status request with the model name, the model check against a "|model|" list, the sale
// item layout and the receipt-open flag read from the previous reply's bits.
#include <initializer_list>
#include <string>
#include <vector>

#include "protocol/framed_engine.h"

namespace devices {

using driver::TFpResultPtr;
using model::TDateTime;

// The Datecs diagnostic reply: six ","-separated fields, the model first, the device and
// fiscal-memory numbers last.
inline constexpr driver::TStatusLayout kDatecsStatusLayout{.Request = model::TFpCommand::DiagnosticInfoGet,
                                                           .Separator = ",",
                                                           .FieldCount = 6,
                                                           .ModelField = 0,
                                                           .DeviceNoField = 4,
                                                           .FiscalMemoryNoField = 5};

// The storno document date-time as the Datecs devices take it: DDMMYYYYHHMM.
std::string DatecsStornoDateTime(const model::TDateTimeParts& parDateTime);

class TFpDatecsAB : public protocol::TFPBaisicDaisyDatecs {
public:
  TFpResultPtr FiscalBonItem(const std::string& parText1, const std::string& parText2, const std::string& parDepartment,
                             const model::TDecimal& parPrice, const model::TDecimal& parQuantity) override;
  TFpResultPtr FiscalBonSale(const model::TSale& parSale) override;
  TFpResultPtr FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) override;
  // Case-sensitive: the model, enclosed in "|", must occur in the model list; an empty model never does.
  bool CheckModel(const model::TFpResult& parFpResult) override;
  // 4Ch "T", then 71h while no receipt is open.
  TFpResultPtr ReadReceiptState(model::TReceiptState& parState) override;
  void DecodeStatusBytes(model::TFpResult& Result, const std::uint8_t* parStatus, std::size_t parCount) override;

  const std::string& ModelList() const { return mModelList; }

protected:
  // parBonOpenBits: the status bits that mean a receipt of some kind is open.
  TFpDatecsAB(const support::TContext& parContext, std::string parModelList,
              std::initializer_list<const char*> parBonOpenBits);
  // Vendor letters, default operator, command and result tables; the storno reason codes differ per family.
  void InitDatecsTables(const std::string& parDefaultPassword, const char* parStornoError, const char* parStornoReturn,
                        const char* parStornoDecrease);
  // The invoice number range (42h, empty data: read), checked: InvoiceNo of the result is the next number.
  TFpResultPtr ReadInvoiceRange();
  // Reply P or F: F makes the result an error.
  static TFpResultPtr PassOrFail(TFpResultPtr parResult, const char* parWhat);
  // A receipt-open flag for a new reply reflects the bits as the previous reply left them.
  bool PreviousReplyHadBonOpen() const;

  std::string mModelList;

private:
  std::vector<std::string> mBonOpenBits;
};

}  // namespace devices
