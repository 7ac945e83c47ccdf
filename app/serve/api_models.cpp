#include "app/serve/api_models.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "model/text.h"
#include "support/iso_date_time.h"

namespace serve {

using json = nlohmann::ordered_json;

const char* const kPaymentTypes[12] = {"cash",   "check", "coupons",   "ext-coupons", "packaging", "internal-usage",
                                       "damage", "card",  "bank",      "reserved1",   "reserved2", "change"};

namespace {

json ParseBody(const std::string& parBody) {
  json body = json::parse(parBody, nullptr, /*allow_exceptions=*/false);
  if (body.is_discarded()) throw EBadRequest("", "The body is not valid JSON");
  if (!body.is_object()) throw EBadRequest("", "The body must be a JSON object");
  return body;
}

// Member names match in any letter case; null counts as absent.
const json* Member(const json& parObject, const char* parName) {
  for (auto it = parObject.begin(); it != parObject.end(); ++it)
    if (model::IEquals(it.key(), parName)) return it->is_null() ? nullptr : &*it;
  return nullptr;
}

std::string String(const json& parObject, const char* parName, const std::string& parPath) {
  const json* value = Member(parObject, parName);
  if (!value) return {};
  if (!value->is_string()) throw EBadRequest(parPath + parName, std::string("'") + parName + "' must be a string");
  return value->get<std::string>();
}

constexpr std::int64_t kMaxWhole = 1000000000000LL;  // far beyond any till amount; keeps products in range

// The number as the client wrote it. A fraction reaches us as the double the JSON parser made of
// it; the shortest decimal text that reads back as that double is the client's text for every
// number of up to 15 significant digits. Longer ones are what a client's binary arithmetic left
// (1.2000000000000002), and the rounding to the device's decimals takes them back.
std::optional<TDecimal> Decimal(const json& parValue) {
  if (!parValue.is_number_float())
    return TDecimal::Parse(parValue.is_number_unsigned() ? std::to_string(parValue.get<std::uint64_t>())
                                                         : std::to_string(parValue.get<std::int64_t>()));
  const double number = parValue.get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  char buffer[400];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number, std::chars_format::fixed);
  if (error != std::errc()) return std::nullopt;
  return TDecimal::Parse(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// Blanks a client may leave around a number in a string: space, tab, CR, LF, VT, FF.
bool IsBlank(char parChar) { return parChar == ' ' || (parChar >= '\t' && parChar <= '\r'); }

// A number sent as a string ("4.60", " -1 ", "1e2", ".5"): an optional sign, digits with at most one
// decimal point, an optional exponent, blanks around it. Read exactly, never through a double.
// Empty when the text is no such number; a value beyond any the drivers format reads as one out of
// range (kMaxWhole + 1), a vanishingly small one as zero.
std::optional<TDecimal> NumericText(const std::string& parText) {
  std::size_t begin = 0, end = parText.size();
  while (begin < end && IsBlank(parText[begin])) ++begin;
  while (end > begin && IsBlank(parText[end - 1])) --end;
  const std::string_view text = std::string_view(parText).substr(begin, end - begin);
  const std::size_t mark = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, mark);
  const std::optional<TDecimal> plain = TDecimal::Parse(mantissa);
  if (!plain) return std::nullopt;
  if (mark == std::string_view::npos) return plain;
  std::string_view exponentText = text.substr(mark + 1);
  bool negative = false;
  if (!exponentText.empty() && (exponentText.front() == '+' || exponentText.front() == '-')) {
    negative = exponentText.front() == '-';
    exponentText.remove_prefix(1);
  }
  if (exponentText.empty() || exponentText.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  // Past 10^±6000 a value is out of range or zero after any rounding; the cap keeps the text below short.
  long long exponent = 0;
  for (const char c : exponentText) exponent = std::min(exponent * 10 + (c - '0'), 6000LL);
  if (negative) exponent = -exponent;
  if (plain->IsZero()) return TDecimal();
  // The mantissa's digits with the decimal point moved by the exponent.
  const bool minus = mantissa.front() == '-';
  if (mantissa.front() == '+' || mantissa.front() == '-') mantissa.remove_prefix(1);
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  std::string digits(mantissa.substr(0, point));
  if (point < mantissa.size()) digits += mantissa.substr(point + 1);
  const long long at = static_cast<long long>(point) + exponent;
  std::string shifted = minus ? "-" : "";
  if (at <= 0)
    shifted += "0." + std::string(static_cast<std::size_t>(-at), '0') + digits;
  else if (at >= static_cast<long long>(digits.size()))
    shifted += digits + std::string(static_cast<std::size_t>(at) - digits.size(), '0');
  else
    shifted += digits.substr(0, static_cast<std::size_t>(at)) + "." + digits.substr(static_cast<std::size_t>(at));
  const std::optional<TDecimal> value = TDecimal::Parse(shifted);
  return value ? *value : TDecimal(kMaxWhole + 1);
}

// A JSON number, or a string holding one (tills that build their JSON by hand quote their
// numbers); empty when the value is neither. parInRange: false for one too large for any till
// (a JSON number the parser made infinite included).
std::optional<TDecimal> NumericValue(const json& parValue, bool& parInRange) {
  std::optional<TDecimal> decimal;
  if (parValue.is_number())
    decimal = Decimal(parValue);
  else if (parValue.is_string())
    decimal = NumericText(parValue.get_ref<const std::string&>());
  else
    return std::nullopt;
  if (!decimal && parValue.is_number()) decimal = TDecimal(kMaxWhole + 1);
  parInRange = !decimal || decimal->Abs() < TDecimal(kMaxWhole + 1);
  return decimal;
}

// A number rounded half away from zero to the decimals the devices take: money 2, quantities 3.
TDecimal Number(const json& parObject, const char* parName, const std::string& parPath, int parDecimals,
                bool parRequired = false) {
  const json* value = Member(parObject, parName);
  if (!value) {
    if (parRequired) throw EBadRequest(parPath + parName, std::string("'") + parName + "' is required");
    return {};
  }
  bool inRange = true;
  const std::optional<TDecimal> decimal = NumericValue(*value, inRange);
  if (!decimal) throw EBadRequest(parPath + parName, std::string("'") + parName + "' must be a number");
  if (!inRange) throw EBadRequest(parPath + parName, std::string("'") + parName + "' is out of range");
  return decimal->Rounded(parDecimals, model::TRounding::HalfAwayFromZero);
}

// A whole number written as one (3, 3.0, "3", "3e0"); empty for anything else.
std::optional<std::int64_t> WholeValue(const json& parValue, std::int64_t parLimit) {
  bool inRange = true;
  const std::optional<TDecimal> decimal = NumericValue(parValue, inRange);
  if (!decimal || !inRange || decimal->Decimals() != 0 || decimal->Abs() > TDecimal(parLimit)) return std::nullopt;
  return decimal->Units(0);
}

constexpr int kMoney = 2, kQuantity = 3;

// Enum names compare without case, "-" and "_": footer-comment, FooterComment and FOOTER_COMMENT
// are one name.
std::string EnumKey(const std::string& parText) {
  std::string key;
  for (const char c : parText)
    if (c != '-' && c != '_') key += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return key;
}

int Integer(const json& parObject, const char* parName, const std::string& parPath) {
  const json* value = Member(parObject, parName);
  if (!value) return 0;
  const std::optional<std::int64_t> whole = WholeValue(*value, 1000000000);
  if (!whole) throw EBadRequest(parPath + parName, std::string("'") + parName + "' must be a whole number");
  return static_cast<int>(*whole);
}

// An enum as a kebab-case name in any case, its PascalCase form, or its integer value (the
// enumerators are declared in the API's order).
template <class T, std::size_t N>
T Enum(const json& parObject, const char* parName, const std::string& parPath, T parDefault,
       const std::pair<const char*, T> (&parNames)[N]) {
  const json* value = Member(parObject, parName);
  if (!value) return parDefault;
  if (value->is_string())
    for (const auto& [name, item] : parNames)
      if (EnumKey(value->get<std::string>()) == EnumKey(name)) return item;
  if (const std::optional<std::int64_t> number = WholeValue(*value, 1000000000))
    for (const auto& [name, item] : parNames)
      if (*number == static_cast<std::int64_t>(item)) return item;
  throw EBadRequest(parPath + parName, std::string("'") + parName + "' has an unknown value");
}

const std::pair<const char*, TItemType> kItemTypes[] = {
    {"sale", TItemType::Sale},
    {"comment", TItemType::Comment},
    {"footer-comment", TItemType::FooterComment},
    {"discount-amount", TItemType::DiscountAmount},
    {"surcharge-amount", TItemType::SurchargeAmount},
};
const std::pair<const char*, TPriceModifier> kPriceModifiers[] = {
    {"none", TPriceModifier::None},
    {"discount-percent", TPriceModifier::DiscountPercent},
    {"discount-amount", TPriceModifier::DiscountAmount},
    {"surcharge-percent", TPriceModifier::SurchargePercent},
    {"surcharge-amount", TPriceModifier::SurchargeAmount},
};
const std::pair<const char*, TReversalReason> kReasons[] = {
    {"operator-error", TReversalReason::OperatorError},
    {"refund", TReversalReason::Refund},
    {"tax-base-reduction", TReversalReason::TaxBaseReduction},
    {"taxbase-reduction", TReversalReason::TaxBaseReduction},  // the older spelling
};

TItem ReadItem(const json& parItem, const std::string& parPath) {
  if (!parItem.is_object()) throw EBadRequest(parPath, "An item must be a JSON object");
  TItem item;
  item.Type = Enum(parItem, "type", parPath, TItemType::Sale, kItemTypes);
  item.Text = String(parItem, "text", parPath);
  item.Quantity = Number(parItem, "quantity", parPath, kQuantity);
  item.UnitPrice = Number(parItem, "unitPrice", parPath, kMoney);
  item.TaxGroup = Integer(parItem, "taxGroup", parPath);
  item.Department = Integer(parItem, "department", parPath);
  item.PriceModifier = Enum(parItem, "priceModifierType", parPath, TPriceModifier::None, kPriceModifiers);
  item.PriceModifierValue = Number(parItem, "priceModifierValue", parPath, kMoney);
  item.Amount = Number(parItem, "amount", parPath, kMoney);
  if (const json* code = Member(parItem, "itemCode"); code && !code->is_number_integer() && !WholeValue(*code, kMaxWhole))
    throw EBadRequest(parPath + "itemCode", "'itemCode' must be a whole number");
  return item;
}

TPayment ReadPayment(const json& parPayment, const std::string& parPath) {
  if (!parPayment.is_object()) throw EBadRequest(parPath, "A payment must be a JSON object");
  const json* type = Member(parPayment, "paymentType");
  if (!type) throw EBadRequest(parPath + "paymentType", "'paymentType' is required");
  TPayment payment;
  // As integers: 0 is the unspecified type, then 1 cash to 11 reserved2 in the API's order; "change"
  // is -1. Earlier versions took 12 for "change"; it still means that.
  const std::optional<std::int64_t> number = WholeValue(*type, 1000000000);
  for (std::size_t i = 0; i < std::size(kPaymentTypes); ++i)
    if ((type->is_string() && EnumKey(type->get<std::string>()) == EnumKey(kPaymentTypes[i])) ||
        (number && *number == static_cast<std::int64_t>(i) + 1))
      payment.PaymentType = kPaymentTypes[i];
  if (number && *number == -1) payment.PaymentType = "change";
  if (payment.PaymentType.empty()) throw EBadRequest(parPath + "paymentType", "'paymentType' has an unknown value");
  payment.Amount = Number(parPayment, "amount", parPath, kMoney, true);
  return payment;
}

const json& Array(const json* parValue, const char* parName) {
  if (!parValue->is_array()) throw EBadRequest(parName, std::string("'") + parName + "' must be an array");
  return *parValue;
}

model::TDateTime DateTime(const json& parObject, const char* parName) {
  const json* value = Member(parObject, parName);
  if (!value) return 0;
  std::optional<model::TDateTime> parsed;
  if (value->is_string()) parsed = ParseIsoInput(value->get<std::string>());
  if (!parsed) throw EBadRequest(parName, std::string("'") + parName + "' must be an ISO 8601 date and time");
  return *parsed;
}

}  // namespace

std::optional<model::TDateTime> ParseIsoInput(const std::string& parText, const platform::IClock& parClock) {
  const std::optional<support::TIsoDateTime> value = support::TryParseIso8601(parText, support::TIsoForm::Iso);
  if (!value) return std::nullopt;
  const std::optional<model::TDateTimeParts> local = support::LocalPartsOf(*value, parClock);
  if (!local) return std::nullopt;
  return model::EncodeDateTime(*local);
}

namespace {

const std::pair<const char*, TIdentifierType> kIdentifierTypes[] = {
    {"unspecified", TIdentifierType::Unspecified}, {"legal-registration", TIdentifierType::LegalRegistration},
    {"national-id", TIdentifierType::NationalId},  {"foreigner-id", TIdentifierType::ForeignerId},
    {"tax-number", TIdentifierType::TaxNumber},
};

TRecipientBody ReadRecipient(const json& parRecipient) {
  if (!parRecipient.is_object()) throw EBadRequest("recipient", "'recipient' must be an object");
  TRecipientBody recipient;
  recipient.Name = String(parRecipient, "name", "recipient.");
  recipient.Identifier = String(parRecipient, "identifier", "recipient.");
  recipient.IdentifierType =
      Enum(parRecipient, "identifierType", "recipient.", TIdentifierType::Unspecified, kIdentifierTypes);
  recipient.VatNumber = String(parRecipient, "vatNumber", "recipient.");
  recipient.Address = String(parRecipient, "address", "recipient.");
  recipient.City = String(parRecipient, "city", "recipient.");
  return recipient;
}

}  // namespace

TReceipt ReadReceipt(const std::string& parBody, bool parReversal, bool parInvoice) {
  const json body = ParseBody(parBody);
  TReceipt receipt;
  receipt.UniqueSaleNumber = String(body, "uniqueSaleNumber", "");
  receipt.Operator = String(body, "operator", "");
  receipt.OperatorPassword = String(body, "operatorPassword", "");
  const json* items = Member(body, "items");
  if (!items) throw EBadRequest("items", "'items' is required");
  for (const json& item : Array(items, "items"))
    receipt.Items.push_back(ReadItem(item, "items[" + std::to_string(receipt.Items.size()) + "]."));
  if (const json* payments = Member(body, "payments")) {
    receipt.Payments.emplace();
    for (const json& payment : Array(payments, "payments"))
      receipt.Payments->push_back(ReadPayment(payment, "payments[" + std::to_string(receipt.Payments->size()) + "]."));
  }
  if (parReversal) {
    receipt.ReceiptNumber = String(body, "receiptNumber", "");
    receipt.ReceiptDateTime = DateTime(body, "receiptDateTime");
    receipt.FiscalMemorySerialNumber = String(body, "fiscalMemorySerialNumber", "");
    receipt.Reason = Enum(body, "reason", "", TReversalReason::OperatorError, kReasons);
  }
  if (parInvoice) {
    if (const json* recipient = Member(body, "recipient")) receipt.Recipient = ReadRecipient(*recipient);
    receipt.Receiver = String(body, "receiver", "");
    receipt.Issuer = String(body, "issuer", "");
    receipt.Number = String(body, "number", "");
    receipt.OriginalInvoiceNumber = String(body, "originalInvoiceNumber", "");
    receipt.FiscalDeviceSerialNumber = String(body, "fiscalDeviceSerialNumber", "");
  }
  return receipt;
}

TTransfer ReadTransfer(const std::string& parBody) {
  const json body = ParseBody(parBody);
  TTransfer transfer;
  transfer.Amount = Number(body, "amount", "", kMoney, true);
  transfer.Operator = String(body, "operator", "");
  transfer.OperatorPassword = String(body, "operatorPassword", "");
  return transfer;
}

TClockSetting ReadClockSetting(const std::string& parBody) {
  TClockSetting setting;
  // No body at all: the computer's time.
  if (model::Trim(parBody).empty()) return setting;
  const json body = ParseBody(parBody);
  if (Member(body, "deviceDateTime")) setting.DeviceDateTime = DateTime(body, "deviceDateTime");
  return setting;
}

TRawRequestBody ReadRawRequest(const std::string& parBody) {
  const json body = ParseBody(parBody);
  TRawRequestBody request;
  request.RawRequest = String(body, "rawRequest", "");
  if (request.RawRequest.empty())
    throw EBadRequest("rawRequest", "'rawRequest' is required: the command code, then the data");
  return request;
}

}  // namespace serve
