#pragma once
// What a job asks of a fiscal device, as plain data: one structure per operation. The console's
// receipt script and the service's JSON bodies are both read into these, and one executor
// (driver/operation_runner.h) runs them on a driver. Money and quantities are exact decimals, dates
// are calendar values; nothing here is text that has to be split again.
//
// Some members and operations are room for what the drivers do not offer yet (item codes):
// the executor refuses a step that uses them, and nothing of
// that step reaches the device.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/date_time.h"
#include "model/decimal.h"
#include "model/fp_command.h"

namespace model {

enum class TPaymentMethod { Cash, Card, Delayed };
enum class TStornoReason { Error, Return, Decrease };

// The command whose vendor code names the method or reason on the wire, and back (none for any
// other command).
TFpCommand CommandOf(TPaymentMethod parMethod);
TFpCommand CommandOf(TStornoReason parReason);
std::optional<TPaymentMethod> PaymentMethodOf(TFpCommand parCommand);
std::optional<TStornoReason> StornoReasonOf(TFpCommand parCommand);

// The kinds of payment the tax authority tells apart; each family has device codes for some of them.
enum class TPaymentType {
  Cash,
  Check,
  Coupons,
  ExtCoupons,
  Packaging,
  InternalUsage,
  Damage,
  Card,
  Bank,
  Reserved1,
  Reserved2
};

enum class TModifierKind { DiscountPercent, DiscountAmount, SurchargePercent, SurchargeAmount };
// A discount or surcharge on a sale line or on the subtotal; Value is positive (a percent or money).
struct TPriceModifier {
  TModifierKind Kind = TModifierKind::DiscountPercent;
  TDecimal Value;

  bool IsPercent() const { return Kind == TModifierKind::DiscountPercent || Kind == TModifierKind::SurchargePercent; }
  bool IsDiscount() const { return Kind == TModifierKind::DiscountPercent || Kind == TModifierKind::DiscountAmount; }
  // The value with the sign the devices take: negative for a discount.
  TDecimal Signed() const { return IsDiscount() ? Value.Negated() : Value; }
};

// What kind of number identifies the buyer, with the code the devices that take a type use.
enum class TIdentifierType { Bulstat = 0, Egn = 1, Foreigner = 2, Official = 3 };

// The buyer named on an invoice or a credit note.
struct TRecipient {
  std::string Name;  // the buyer: a company or a person
  std::string Identifier;
  TIdentifierType IdentifierType = TIdentifierType::Bulstat;
  std::string VatNumber;  // empty: not VAT-registered
  std::string Address, City;
  std::string Receiver;  // who received the goods on the buyer's side; may be empty
  std::string Issuer;    // who made the invoice out on the seller's side; may be empty
};

// Operator and password empty: the settings' values, then the family's defaults.
struct TReceiptOpening {
  std::string Operator, Password;
  std::string UniqueSaleNumber;       // empty: none is sent
  std::optional<TRecipient> Invoice;  // given: the receipt is an invoice to this buyer
};

struct TStornoOpening {
  std::string Operator, Password;  // empty: the storno operator's settings, then the defaults
  std::string UniqueSaleNumber;
  TStornoReason Reason = TStornoReason::Error;
  std::string DocumentNo;  // the reversed receipt
  TDateTimeParts DocumentDateTime;
  std::string FiscalMemoryNo;
  std::optional<TRecipient> CreditNote;  // given: a credit note to this buyer
  std::string InvoiceNo;                 // a credit note: the invoice it reverses
};

// The recipient of the open invoice or credit note, on the families that take it in a request of
// its own after the receipt is paid in full (it then goes before the closing).
struct TInvoiceRecipient {
  TRecipient Recipient;
};

struct TSale {
  std::string Text1, Text2;
  std::string TaxGroup;  // as the family takes it: the Cyrillic letter А..З
  TDecimal Price;
  TDecimal Quantity = 1;
  std::optional<TPriceModifier> Modifier;
  int Department = 0;    // 0: none
  std::string ItemCode;  // not offered yet
};

struct TTextLine {
  std::string Text;
};

// The subtotal of the receipt so far, printed, with a discount or surcharge on it when given.
struct TSubtotal {
  std::optional<TPriceModifier> Modifier;
};

struct TPayment {
  std::string Text1, Text2;
  TPaymentMethod Method = TPaymentMethod::Cash;
  std::optional<TPaymentType> Type;  // given: the family's code for it instead of Method's
  TDecimal Amount;                   // zero: the whole rest of the receipt
  std::string Code = {};             // given: sent as the device's payment code, instead of Type's or Method's
};

struct TReceiptClosing {};
struct TReceiptCancel {};

struct TCashMove {
  TDecimal Amount;  // negative: taken out
};

struct TDailyReport {
  bool Zeroing = false;  // Z; X without
};

struct TPeriodReport {
  TDateTimeParts From, To;
};

struct TClockSetting {
  std::optional<TDateTimeParts> DateTime;  // none: the computer's time when the step runs
};

struct TDuplicate {};
struct TCashRead {};  // the drawer's cash, without printing
// One request of the family's protocol as the caller wrote it; never sent again under a new
// sequence byte.
struct TRawRequest {
  int Command = 0;   // 0..255
  std::string Data;  // UTF-8; goes out in the device's code page
};
// Brings the device back to ready: an open receipt is cancelled, or closed where it is fully paid
// and the device refuses to cancel it; with nothing open, nothing is sent.
struct TReceiptReset {};

using TOperation = std::variant<TReceiptOpening, TStornoOpening, TSale, TTextLine, TSubtotal, TPayment, TReceiptClosing,
                                TReceiptCancel, TCashMove, TDailyReport, TPeriodReport, TClockSetting, TDuplicate,
                                TCashRead, TRawRequest, TReceiptReset, TInvoiceRecipient>;
using TOperationList = std::vector<TOperation>;

// One lambda per operation for std::visit.
template <class... TFunctions>
struct TOverload : TFunctions... {
  using TFunctions::operator()...;
};
template <class... TFunctions>
TOverload(TFunctions...) -> TOverload<TFunctions...>;

// The step's name in logs and messages (the console script's command name where it has one).
std::string OperationName(const TOperation& parOperation);
// Receipt openings run only while the device clock is right.
bool OpensReceipt(const TOperation& parOperation);

}  // namespace model
