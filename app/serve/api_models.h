#pragma once
// The request bodies of the HTTP API read into plain structures. Reading checks the JSON itself:
// malformed text, a member of the wrong type, an unknown enum string or a missing required member
// raise EBadRequest (HTTP 400). Numbers are rounded half away from zero to the decimals the devices
// take (money 2, quantities 3); enum names are read in any case, kebab-case or PascalCase. Whether a
// well-formed request can be carried out is the mapping's
// business (operation_builder.h).
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/date_time.h"
#include "model/decimal.h"
#include "platform/clock.h"

namespace serve {

using model::TDecimal;

// The request cannot be read; the member it concerns ("" for the whole body) and why.
class EBadRequest : public std::runtime_error {
public:
  EBadRequest(std::string parMember, const std::string& parMessage)
      : std::runtime_error(parMessage), Member(std::move(parMember)) {}
  std::string Member;
};

enum class TItemType { Sale, Comment, FooterComment, DiscountAmount, SurchargeAmount };
enum class TPriceModifier { None, DiscountPercent, DiscountAmount, SurchargePercent, SurchargeAmount };
enum class TReversalReason { OperatorError, Refund, TaxBaseReduction };
enum class TIdentifierType { Unspecified, LegalRegistration, NationalId, ForeignerId, TaxNumber };

// The buyer of an invoice or a credit note.
struct TRecipientBody {
  std::string Name, Identifier, VatNumber, Address, City;
  TIdentifierType IdentifierType = TIdentifierType::Unspecified;
};

struct TItem {
  TItemType Type = TItemType::Sale;
  std::string Text;
  TDecimal Quantity;  // zero: left out, counts as 1
  TDecimal UnitPrice;
  int TaxGroup = 0;  // 1..8, 0: not given
  int Department = 0;
  TPriceModifier PriceModifier = TPriceModifier::None;
  TDecimal PriceModifierValue;
  TDecimal Amount;  // subtotal modifiers
};

struct TPayment {
  std::string PaymentType;  // one of kPaymentTypes
  TDecimal Amount;          // a "change" payment states the change as a negative amount
};

struct TReceipt {
  std::string UniqueSaleNumber;
  std::string Operator;
  std::string OperatorPassword;
  std::vector<TItem> Items;
  std::optional<std::vector<TPayment>> Payments;  // none: the whole total in cash
  // Reversal receipts only.
  std::string ReceiptNumber;
  model::TDateTime ReceiptDateTime = 0;  // 0: not given
  std::string FiscalMemorySerialNumber;
  TReversalReason Reason = TReversalReason::OperatorError;
  // Invoices and credit notes only.
  std::optional<TRecipientBody> Recipient;
  std::string Receiver, Issuer, Number;
  std::string OriginalInvoiceNumber, FiscalDeviceSerialNumber;  // credit notes
};

struct TTransfer {
  TDecimal Amount;
  std::string Operator;
  std::string OperatorPassword;
};

struct TClockSetting {
  std::optional<model::TDateTime> DeviceDateTime;  // none: the computer's time now
};

struct TRawRequestBody {
  std::string RawRequest;  // the command code, then the data
};

// The payment types of the API, in its order, and "change", which only states the change.
extern const char* const kPaymentTypes[12];

TReceipt ReadReceipt(const std::string& parBody, bool parReversal, bool parInvoice = false);
TTransfer ReadTransfer(const std::string& parBody);
TClockSetting ReadClockSetting(const std::string& parBody);
// "rawRequest" is required and must not be empty.
TRawRequestBody ReadRawRequest(const std::string& parBody);

// ISO 8601 date and time ("2024-03-08T14:05:09", "2024-03-08T12:05:09.000Z", "...+02:00", a blank
// instead of the T); a value with a zone designator or offset becomes the local time of parClock's
// time zone (this computer's), fractions of a second are dropped. Empty when the text is no such
// date and time.
std::optional<model::TDateTime> ParseIsoInput(const std::string& parText,
                                              const platform::IClock& parClock = platform::SystemClock());

}  // namespace serve
