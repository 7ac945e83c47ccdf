// Requests of the API as typed operations, and the requests refused whole before anything is sent.
#include <gtest/gtest.h>

#include "app/serve/operation_builder.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace {

using model::TFpDeviceType;
using serve::CapsOf;

// Separates the parts with "|" and keeps empty parts as empty slots: Join({"Open", "", "", "x"})
// gives "Open|||x". Only an empty first part loses its slot, because the separator test looks at
// the text so far; every call here starts with a nonempty label.
std::string Join(std::initializer_list<std::string> parParts) {
  std::string text;
  for (const std::string& part : parParts) text += (text.empty() ? "" : "|") + part;
  return text;
}

// Indexed by the payment type enum's integer value, so the order here must follow that enum's
// order.
const char* const kTypeNames[] = {"cash",   "check", "coupons", "ext-coupons", "packaging", "internal-usage",
                                  "damage", "card",  "bank",    "reserved1",   "reserved2"};
// Indexed by the modifier Kind's integer value. Together with the value this gives texts such as
// "-%10" for a 10 percent discount and "+0.5" for a surcharge amount on the subtotal.
const char* const kModifierNames[] = {"-%", "-", "+%", "+"};

// An empty optional gives "", so a subtotal without a modifier is written "Subtotal|".
std::string Modifier(const std::optional<model::TPriceModifier>& parModifier) {
  return parModifier ? kModifierNames[static_cast<int>(parModifier->Kind)] + parModifier->Value.Text() : "";
}

// One line per operation, the fields the drivers get separated by "|".
std::string Describe(const model::TOperationList& parOperations) {
  std::string text;
  for (const model::TOperation& operation : parOperations) {
    // Each lambda writes the fields one operation type hands to the drivers. The generic lambda
    // catches every other alternative and writes only its name, which is where "FiscalBonEnd" and
    // "ZReport" in the expected texts come from.
    text += std::visit(model::TOverload{
                           [](const model::TReceiptOpening& o) {
                             // The invoice suffix appears only when the opening carries the
                             // recipient, as the Tremol case expects.
                             return Join({"Open", o.Operator, o.Password, o.UniqueSaleNumber}) +
                                    (o.Invoice ? "|invoice to " + o.Invoice->Name : "");
                           },
                           [](const model::TStornoOpening& o) {
                             // The reason is written as its command's enum name ("refund" becomes
                             // StornoReasonReturn, "taxbase-reduction" becomes
                             // StornoReasonDecrease). The date-time is written with a space, not
                             // "T".
                             return Join({"Storno", o.Operator, o.Password, o.UniqueSaleNumber,
                                          model::TFpUtil::EnumToStr(model::CommandOf(o.Reason)), o.DocumentNo,
                                          model::FormatIsoSeconds(o.DocumentDateTime), o.FiscalMemoryNo}) +
                                    (o.CreditNote ? "|credit note to " + o.CreditNote->Name + " of " + o.InvoiceNo
                                                  : "");
                           },
                           [](const model::TInvoiceRecipient& o) {
                             const model::TRecipient& r = o.Recipient;
                             // The identifier type is written as its integer: legal-registration
                             // comes out as 0 and national-id as 1 in the expected texts.
                             return Join({"Recipient", r.Name, r.Identifier,
                                          std::to_string(static_cast<int>(r.IdentifierType)), r.VatNumber, r.Address,
                                          r.City, r.Receiver, r.Issuer});
                           },
                           [](const model::TSale& o) {
                             // The modifier and department slots are added only when either is
                             // set, so a sale with a modifier but no department reads
                             // "...|-%10|0".
                             return Join({"Sale", o.Text1, o.Text2, o.TaxGroup, o.Price.Text(), o.Quantity.Text()}) +
                                    (o.Modifier || o.Department
                                         ? "|" + Modifier(o.Modifier) + "|" + std::to_string(o.Department)
                                         : "");
                           },
                           [](const model::TSubtotal& o) {
                             return Join({"Subtotal", Modifier(o.Modifier)});
                           },
                           [](const model::TTextLine& o) {
                             return Join({"Text", o.Text});
                           },
                           [](const model::TPayment& o) {
                             // A payment without a Type is written as its method's enum name. When
                             // a request has no payments, the rest goes in cash as
                             // "Pay|PaymentMethodCash|0".
                             return Join({"Pay",
                                          o.Type ? kTypeNames[static_cast<int>(*o.Type)]
                                                 : model::TFpUtil::EnumToStr(model::CommandOf(o.Method)),
                                          o.Amount.Text()});
                           },
                           [](const model::TCashMove& o) {
                             return Join({"Cash", o.Amount.Text()});
                           },
                           [](const model::TClockSetting& o) {
                             // A clock setting with no date-time is written as "now", meaning the
                             // device is set to the present time.
                             return Join({"Clock", o.DateTime ? model::FormatIsoSeconds(*o.DateTime) : "now"});
                           },
                           [](const model::TRawRequest& o) {
                             // The command is written as a decimal number: "Z" gives 90.
                             return Join({"Raw", std::to_string(o.Command), o.Data});
                           },
                           [](const auto& o) { return model::OperationName(o); },
                       },
                       operation);
    // Every operation ends with a newline, so an empty list gives "". That is exactly what a
    // refused case expects in Operations.
    text += "\n";
  }
  return text;
}

// One row of the receipt or invoice table: the family picks the capabilities through CapsOf. Codes
// lists the refusal codes in the order they are reported, one per fault, and is empty when the job
// is accepted.
struct TCase {
  const char* Name;
  TFpDeviceType Family;
  const char* Body;
  const char* Operations;  // as Describe writes them; "" when refused
  std::vector<std::string> Codes;
};

// Google Test calls this to print a parameter, so a failing row is shown by its name instead of
// its bytes.
void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

// clang-format off
const TCase kReceipts[] = {
    {"SaleCommentFooterAndTwoPayments", TFpDeviceType::Daisy,
     R"({"uniqueSaleNumber":"DY448967-0007-0000412","operator":"7","operatorPassword":"0007","items":[
        {"text":"Хляб","quantity":2,"unitPrice":1.85,"taxGroup":2},{"type":"comment","text":"пресен"},
        {"type":"footer-comment","text":"Благодарим!"},{"text":"Кафе","unitPrice":0.125,"taxGroup":8}],
        "payments":[{"paymentType":"card","amount":2},{"paymentType":"CASH","amount":10}]})",
     "Open|7|0007|DY448967-0007-0000412\nSale|Хляб||Б|1.85|2\nText|пресен\nSale|Кафе||З|0.13|1\n"
     "Pay|card|2\nPay|cash|10\nText|Благодарим!\nFiscalBonEnd\n",
     {}},
    {"NoPaymentsPaysTheRestInCash", TFpDeviceType::Tremol, R"({"items":[{"text":"A","unitPrice":3,"taxGroup":1}]})",
     "Open|||\nSale|A||А|3|1\nPay|PaymentMethodCash|0\nFiscalBonEnd\n", {}},
    {"PaymentsExactlyCoverTheRoundedTotal", TFpDeviceType::Daisy,
     R"({"items":[{"text":"A","quantity":0.333,"unitPrice":1.5,"taxGroup":1}],"payments":[{"paymentType":"cash","amount":0.5}]})",
     "Open|||\nSale|A||А|1.5|0.333\nPay|cash|0.5\nFiscalBonEnd\n", {}},
    {"DatecsCSellsInEveryGroup", TFpDeviceType::DatecsC, R"({"items":[{"text":"A","unitPrice":1,"taxGroup":8}]})",
     "Open|||\nSale|A||З|1|1\nPay|PaymentMethodCash|0\nFiscalBonEnd\n", {}},
    // Numbers as JavaScript computed them are rounded to the device's decimals; enums in PascalCase or as integers.
    {"ClientNumbersAndEnums", TFpDeviceType::Daisy,
     R"({"items":[{"type":"Sale","text":"A","quantity":0.33333,"unitPrice":1.2000000000000002,"taxGroup":2,
        "priceModifierType":"DiscountPercent","priceModifierValue":10},
        {"type":0,"text":"B","unitPrice":7.199999999999999,"taxGroup":1,"priceModifierType":3,"priceModifierValue":2.5}],
        "payments":[{"paymentType":"Cash","amount":7.740000000000001}]})",
     "Open|||\nSale|A||Б|1.2|0.333|-%10|0\nSale|B||А|7.2|1|+%2.5|0\nPay|cash|7.74\nFiscalBonEnd\n", {}},
    // The change is stated, not sent: the device computes it from the cash tendered.
    {"ChangeIsNotSent", TFpDeviceType::Eltrade,
     R"({"items":[{"text":"A","unitPrice":6.65,"taxGroup":2}],
        "payments":[{"paymentType":"cash","amount":10},{"paymentType":"change","amount":-3.35}]})",
     "Open|||\nSale|A||Б|6.65|1\nPay|cash|10\nFiscalBonEnd\n", {}},
    {"PaymentsTheDeviceWouldRefuse", TFpDeviceType::Eltrade,
     R"({"items":[{"text":"A","unitPrice":6.65,"taxGroup":2}],
        "payments":[{"paymentType":"change","amount":1},{"paymentType":"card","amount":7},{"paymentType":"cash","amount":1}]})",
     "", {"E406", "E406", "E406"}},
    // The documented receipt: a line discount and a surcharge on the subtotal.
    {"ItemAndSubtotalModifiers", TFpDeviceType::Tremol,
     R"({"items":[{"text":"Bread","quantity":2,"unitPrice":1.85,"taxGroup":2},
        {"text":"Coffee","unitPrice":4.2,"taxGroup":2,"priceModifierType":"discount-percent","priceModifierValue":5},
        {"type":"surcharge-amount","amount":0.5}],
        "payments":[{"paymentType":"card","amount":5},{"paymentType":"cash","amount":3.19}]})",
     "Open|||\nSale|Bread||Б|1.85|2\nSale|Coffee||Б|4.2|1|-%5|0\nSubtotal|+0.5\nPay|card|5\nPay|cash|3.19\n"
     "FiscalBonEnd\n", {}},
    {"TremolAmountOnTheSubtotalOfOneGroupOnly", TFpDeviceType::Tremol,
     R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1},{"text":"B","unitPrice":1,"taxGroup":2},
        {"type":"discount-amount","amount":0.5}]})", "", {"E412"}},
    {"ModifiersOutOfRange", TFpDeviceType::DatecsA,
     R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1,"priceModifierType":"surcharge-percent","priceModifierValue":99.5},
        {"text":"B","unitPrice":1,"taxGroup":1,"priceModifierType":"discount-amount","priceModifierValue":1.01},
        {"type":"discount-amount","amount":5}]})", "", {"E403", "E407", "E407"}},
    {"DatecsCSaleNeedsAName", TFpDeviceType::DatecsC, R"({"items":[{"text":" ","unitPrice":1,"taxGroup":1}]})", "",
     {"E407"}},
    {"Departments", TFpDeviceType::DatecsB,
     R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1,"department":9},{"text":"B","unitPrice":1,"taxGroup":1,"department":10}]})",
     "", {"E407"}},
    {"LongTextsAreCut", TFpDeviceType::Daisy,
     R"({"items":[{"text":"Прясно изцеден портокалов сок","unitPrice":1,"taxGroup":1},
        {"type":"comment","text":"123456789012345678901234567890123456789012345"}]})",
     "Open|||\nSale|Прясно изцеден портока||А|1|1\nText|123456789012345678901234567890123456789012\n"
     "Pay|PaymentMethodCash|0\nFiscalBonEnd\n", {}},
    {"GroupOutOfRange", TFpDeviceType::Daisy, R"({"items":[{"text":"A","unitPrice":1,"taxGroup":9}]})", "", {"E411"}},
    {"EveryFaultIsReported", TFpDeviceType::Daisy,
     R"({"operator":"1\t2","items":[{"text":"A","quantity":-1,"unitPrice":1,"taxGroup":1,"department":3},
        {"type":"discount-amount","amount":1}],"payments":[{"paymentType":"bank","amount":0}]})",
     "", {"E408", "E407", "E407", "E412", "E406"}},
    {"ControlCharactersInAText", TFpDeviceType::Daisy,
     R"({"items":[{"text":"A\r\nZReport","unitPrice":1,"taxGroup":1}]})", "", {"E407"}},
    // The texts reach the driver as written, blanks around them cut as the console's fields are.
    {"SemicolonsReachTheDevice", TFpDeviceType::Daisy,
     R"({"operator":" 1;2 ","items":[{"text":" Хляб; бял ","unitPrice":1,"taxGroup":1},{"type":"comment","text":"a;b"}]})",
     "Open|1;2||\nSale|Хляб; бял||А|1|1\nText|a;b\nPay|PaymentMethodCash|0\nFiscalBonEnd\n", {}},
    // Tremol separates the fields of its requests with ";".
    {"NoSemicolonsOnTremol", TFpDeviceType::Tremol,
     R"({"operator":"1;2","items":[{"text":"A;B","unitPrice":1,"taxGroup":1},{"type":"comment","text":"a;b"}]})", "",
     {"E408", "E407", "E407"}},
    {"OnlyComments", TFpDeviceType::Daisy, R"({"items":[{"type":"comment","text":"hi"}]})", "", {"E410"}},
    {"PaymentsShortOfTheTotal", TFpDeviceType::Daisy,
     R"({"items":[{"text":"A","quantity":3,"unitPrice":1.1,"taxGroup":1}],"payments":[{"paymentType":"cash","amount":3.29}]})",
     "", {"E406"}},
    {"MalformedSaleNumber", TFpDeviceType::Daisy,
     R"({"uniqueSaleNumber":"dy448967-1-1","items":[{"text":"A","unitPrice":1,"taxGroup":1}]})", "", {"E401"}},
    {"TremolPasswordOverSixCharacters", TFpDeviceType::Tremol,
     R"({"operatorPassword":"1234567","items":[{"text":"A","unitPrice":1,"taxGroup":1}]})", "", {"E408"}},
};
// clang-format on

std::vector<std::string> Codes(const serve::TBuiltJob& job) {
  // The refusal codes in order; an accepted job gives an empty vector.
  std::vector<std::string> codes;
  for (const serve::TMessage& message : job.Refusals) codes.push_back(message.Code);
  return codes;
}

// Parameterised over the rows of kReceipts.
class ReceiptMapping : public ::testing::TestWithParam<TCase> {};

// Both the codes and the operations are compared, so a refused row must produce no operations at
// all: nothing half-built reaches a driver. The false arguments read and build a plain sale; the
// reversal test below passes true.
TEST_P(ReceiptMapping, OperationsOrRefusals) {
  const TCase& c = GetParam();
  const serve::TBuiltJob job = serve::BuildReceipt(serve::ReadReceipt(c.Body, false), CapsOf(c.Family), false);
  EXPECT_EQ(Codes(job), c.Codes);
  EXPECT_EQ(Describe(job.Operations), c.Operations);
}

// Rows are named after their Name field, which therefore has to be unique and a valid test-name
// identifier.
INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptMapping, ::testing::ValuesIn(kReceipts),
                         [](const ::testing::TestParamInfo<TCase>& c) { return std::string(c.param.Name); });

// With the reversal flag set, the opening becomes a storno that carries the original receipt's
// number, date-time and fiscal memory serial, plus the reason.
TEST(ReversalMapping, NamesTheOriginalReceiptAndTheReason) {
  const serve::TReceipt reversal = serve::ReadReceipt(
      R"({"uniqueSaleNumber":"DY448967-0001-0000001","receiptNumber":"0000412","receiptDateTime":"2024-03-08T14:06:30",
          "fiscalMemorySerialNumber":"36607003","reason":"taxbase-reduction",
          "items":[{"text":"A","unitPrice":1.85,"taxGroup":2}],"payments":[{"paymentType":"cash","amount":1.85}]})",
      true);
  EXPECT_EQ(Describe(serve::BuildReceipt(reversal, CapsOf(TFpDeviceType::Daisy), true).Operations),
            "Storno|||DY448967-0001-0000001|StornoReasonDecrease|0000412|2024-03-08 14:06:30|36607003\n"
            "Sale|A||Б|1.85|1\nPay|cash|1.85\nFiscalBonEnd\n");
  // A reversal body with none of the original receipt's fields is refused with three E401 codes;
  // only the codes are checked here.
  const serve::TReceipt bare = serve::ReadReceipt(R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}]})", true);
  EXPECT_EQ(Codes(serve::BuildReceipt(bare, CapsOf(TFpDeviceType::Daisy), true)),
            (std::vector<std::string>{"E401", "E401", "E401"}));
}

// clang-format off
const TCase kInvoices[] = {
    // The recipient goes after the last payment, before the footer.
    {"RecipientAfterThePayments", TFpDeviceType::DatecsB,
     R"({"recipient":{"name":" Фирма ООД ","identifier":"8501011234","identifierType":"national-id","vatNumber":"",
        "address":"ул. Витоша 1","city":"София"},"receiver":"Иван","issuer":"Мария",
        "items":[{"text":"A","unitPrice":2,"taxGroup":1},{"type":"footer-comment","text":"Благодарим!"}],
        "payments":[{"paymentType":"card","amount":1},{"paymentType":"cash","amount":1}]})",
     "Open||||invoice to Фирма ООД\nSale|A||А|2|1\nPay|card|1\nPay|cash|1\n"
     "Recipient|Фирма ООД|8501011234|1||ул. Витоша 1|София|Иван|Мария\nText|Благодарим!\nFiscalBonEnd\n", {}},
    // Tremol takes the recipient in the opening.
    {"TremolRecipientInTheOpening", TFpDeviceType::Tremol,
     R"({"recipient":{"name":"Фирма","identifier":"123456789","identifierType":"tax-number","address":"А"},
        "items":[{"text":"A","unitPrice":2,"taxGroup":1}]})",
     "Open||||invoice to Фирма\nSale|A||А|2|1\nPay|PaymentMethodCash|0\nFiscalBonEnd\n", {}},
    {"NoRecipient", TFpDeviceType::Daisy, R"({"items":[{"text":"A","unitPrice":2,"taxGroup":1}]})", "", {"E401"}},
    {"RecipientIncomplete", TFpDeviceType::Daisy,
     R"({"recipient":{"name":"","identifier":" ","address":"a\tb"},"items":[{"text":"A","unitPrice":2,"taxGroup":1}]})",
     "", {"E401", "E401", "E401", "E401"}},
    // A type the device cannot say, a number it would assign itself.
    {"WhatTheDeviceCannotDo", TFpDeviceType::Eltrade,
     R"({"recipient":{"name":"F","identifier":"123456789","identifierType":"foreigner-id","address":"A"},"number":"12",
        "items":[{"text":"A","unitPrice":2,"taxGroup":1}]})", "", {"E412", "E412"}},
    {"NotOnAnUnknownFamily", TFpDeviceType::fpdtNone, R"({"items":[]})", "", {"E413"}},
};
// clang-format on

class InvoiceMapping : public ::testing::TestWithParam<TCase> {};

// The third argument of ReadReceipt reads the body as an invoice, with its recipient; BuildInvoice
// then places the recipient where the family takes it.
TEST_P(InvoiceMapping, OperationsOrRefusals) {
  const TCase& c = GetParam();
  const serve::TBuiltJob job = serve::BuildInvoice(serve::ReadReceipt(c.Body, false, true), CapsOf(c.Family), false);
  EXPECT_EQ(Codes(job), c.Codes);
  EXPECT_EQ(Describe(job.Operations), c.Operations);
}

// Rows are named after their Name field.
INSTANTIATE_TEST_SUITE_P(Invoices, InvoiceMapping, ::testing::ValuesIn(kInvoices),
                         [](const ::testing::TestParamInfo<TCase>& c) { return std::string(c.param.Name); });

// A step refused after the payment would leave the invoice to be closed without its recipient, so
// the recipient is fitted to the family's fields first: texts cut in characters, an identifier or
// VAT number the device cannot take refused with nothing sent.
TEST(InvoiceMapping, RecipientFittedToTheFamilysFields) {
  // An invoice body with one sale and a legal-registration recipient, in which only the name,
  // identifier and VAT number vary.
  const auto body = [](const std::string& parName, const std::string& parIdentifier, const std::string& parVat) {
    return R"({"recipient":{"name":")" + parName + R"(","identifier":")" + parIdentifier +
           R"(","identifierType":"legal-registration","vatNumber":")" + parVat +
           R"(","address":"A"},"items":[{"text":"A","unitPrice":2,"taxGroup":1}]})";
  };
  // Looks first for a separate recipient step, then for a recipient carried in the opening
  // (Tremol's way). It returns an empty recipient when the job has neither.
  const auto recipient = [](const serve::TBuiltJob& parJob) -> model::TRecipient {
    for (const model::TOperation& operation : parJob.Operations)
      if (const auto* step = std::get_if<model::TInvoiceRecipient>(&operation)) return step->Recipient;
    for (const model::TOperation& operation : parJob.Operations)
      if (const auto* open = std::get_if<model::TReceiptOpening>(&operation); open && open->Invoice)
        return *open->Invoice;
    return {};
  };
  std::string name;
  // 230 characters from the Cyrillic block, each two bytes in UTF-8. Cutting at 36 or 26
  // characters must count characters, not bytes, or a letter would be split.
  for (int i = 0; i < 230; ++i) name += i % 2 ? "Ж" : "ф";
  const serve::TBuiltJob daisy = serve::BuildInvoice(
      serve::ReadReceipt(body(name, "123456789", "BG123456789"), false, true), CapsOf(TFpDeviceType::Daisy), false);
  ASSERT_EQ(Codes(daisy), std::vector<std::string>{});
  // Daisy keeps 36 characters of the name.
  EXPECT_EQ(recipient(daisy).Name, model::Utf8Left(name, 36));
  const serve::TBuiltJob tremol = serve::BuildInvoice(serve::ReadReceipt(body(name, "123456789", ""), false, true),
                                                      CapsOf(TFpDeviceType::Tremol), false);
  // Tremol keeps 26, with an empty VAT number.
  EXPECT_EQ(recipient(tremol).Name, model::Utf8Left(name, 26));

  // One identifier-and-VAT pair against one family's limits. A refused pair must give exactly one
  // E401 and no operations.
  struct TBound {
    TFpDeviceType Family;
    const char* Identifier;
    const char* Vat;
    bool Refused;
  };
  const TBound bounds[] = {
      {TFpDeviceType::DatecsC, "123456789", "BG1", true},  // VAT number 10 to 14
      {TFpDeviceType::DatecsC, "1234567", "", true},       // identifier 8 to 13
      {TFpDeviceType::DatecsC, "1234567890123", "BG12345678901", false},
      {TFpDeviceType::DatecsA, "12345678", "", true},                // EIK 9 to 14
      {TFpDeviceType::Eltrade, "1234567890123", "", true},           // EIK 9 to 10
      {TFpDeviceType::Tremol, "123456789", "BG12345678901", false},  // 13
      {TFpDeviceType::Tremol, "123456789", "BG123456789012", true},
      {TFpDeviceType::Daisy, "123456789012345", "", true},  // at most 14
      {TFpDeviceType::Daisy, "123456789", "BG1", false},    // no lower bound stated
  };
  // Each row sits just inside or just outside a bound: for example, a 7-digit identifier on
  // DatecsC is one below the stated 8.
  for (const TBound& b : bounds) {
    const serve::TBuiltJob job =
        serve::BuildInvoice(serve::ReadReceipt(body("F", b.Identifier, b.Vat), false, true), CapsOf(b.Family), false);
    EXPECT_EQ(Codes(job), b.Refused ? std::vector<std::string>{"E401"} : std::vector<std::string>{})
        << static_cast<int>(b.Family) << " " << b.Identifier << " " << b.Vat;
    // An empty job is what "nothing sent" means here. An accepted pair must still yield
    // operations.
    EXPECT_EQ(job.Operations.empty(), b.Refused);
  }
}

// A credit note on DatecsC: the storno opening names the invoice, and the recipient step comes
// after the payment. Its empty fields keep their slots, as in "A|||".
TEST(CreditNoteMapping, NamesTheInvoice) {
  const char* const body =
      R"({"recipient":{"name":"F","identifier":"123456789","identifierType":"legal-registration","address":"A"},
          "originalInvoiceNumber":"0000000007","uniqueSaleNumber":"DT636414-0001-0000001","receiptNumber":"0000412",
          "receiptDateTime":"2024-03-08T14:06:30","fiscalMemorySerialNumber":"02636414","reason":"refund",
          "items":[{"text":"A","unitPrice":1.85,"taxGroup":2}]})";
  EXPECT_EQ(
      Describe(
          serve::BuildInvoice(serve::ReadReceipt(body, true, true), CapsOf(TFpDeviceType::DatecsC), true).Operations),
      "Storno|||DT636414-0001-0000001|StornoReasonReturn|0000412|2024-03-08 14:06:30|02636414|credit note to F "
      "of 0000000007\nSale|A||Б|1.85|1\nPay|PaymentMethodCash|0\n"
      "Recipient|F|123456789|0||A|||\nFiscalBonEnd\n");
  // Missing, or not a number of up to ten digits (a "," would start another field of the request).
  for (const char* invoice : {"", "1,2", "12345678901"}) {
    // Copies the body with the ten-digit invoice number replaced by each bad value; each copy must
    // be refused with a single E401.
    const std::string other = std::string(body).replace(std::string(body).find("0000000007"), 10, invoice);
    EXPECT_EQ(Codes(serve::BuildInvoice(serve::ReadReceipt(other, true, true), CapsOf(TFpDeviceType::DatecsC), true)),
              (std::vector<std::string>{"E401"}))
        << invoice;
  }
}

// The third argument of BuildTransfer makes the amount a withdrawal, written negative on both
// families. A negative amount in the request is refused with E403 on that path.
TEST(OtherMappings, CashClockAndReports) {
  const auto& daisy = CapsOf(TFpDeviceType::Daisy);
  const auto& tremol = CapsOf(TFpDeviceType::Tremol);
  EXPECT_EQ(Describe(serve::BuildTransfer(serve::ReadTransfer(R"({"amount":12.5})"), daisy, false).Operations),
            "Cash|12.5\n");
  EXPECT_EQ(Describe(serve::BuildTransfer(serve::ReadTransfer(R"({"amount":12.5})"), daisy, true).Operations),
            "Cash|-12.5\n");
  EXPECT_EQ(Describe(serve::BuildTransfer(serve::ReadTransfer(R"({"amount":12.5})"), tremol, true).Operations),
            "Cash|-12.5\n");
  EXPECT_EQ(Codes(serve::BuildTransfer(serve::ReadTransfer(R"({"amount":-1})"), tremol, true)),
            (std::vector<std::string>{"E403"}));
  EXPECT_EQ(
      Describe(
          serve::BuildClock(serve::ReadClockSetting(R"({"deviceDateTime":"2024-03-08T14:10:00"})"), daisy).Operations),
      "Clock|2024-03-08 14:10:00\n");
  // An empty body reads as a clock setting without a date-time, the same as "{}".
  EXPECT_EQ(Describe(serve::BuildClock(serve::ReadClockSetting(""), daisy).Operations), "Clock|now\n");
  EXPECT_EQ(Describe(serve::BuildClock(serve::ReadClockSetting("{}"), tremol).Operations), "Clock|now\n");
  EXPECT_EQ(Describe(serve::BuildReport(true).Operations), "ZReport\n");
}

// The code each payment goes with.
std::vector<std::string> PaymentCodes(const serve::TBuiltJob& job) {
  std::vector<std::string> codes;
  for (const model::TOperation& operation : job.Operations)
    if (const auto* pay = std::get_if<model::TPayment>(&operation)) codes.push_back(pay->Code);
  return codes;
}

// A Tremol of the older KL line, told by its model name or by its properties either way, pays card
// with 1 and check with 2, and has no code for the later types: they are refused before anything
// is sent. Other families do not look at the model name.
TEST(PaymentCodeMapping, TremolKlLine) {
  // Three payments of 1 each cover the single sale of 3 exactly, so any refusal would come from
  // the codes alone.
  const std::string body = R"({"items":[{"text":"A","unitPrice":3,"taxGroup":1}],
      "payments":[{"paymentType":"card","amount":1},{"paymentType":"check","amount":1},{"paymentType":"cash","amount":1}]})";
  // One bank payment, the type the KL line has no code for.
  const std::string bank = R"({"items":[{"text":"A","unitPrice":3,"taxGroup":1}],"payments":[{"paymentType":"bank","amount":3}]})";
  // Kl is the property that overrides the model name; nullopt leaves the choice to the name. The
  // rows show the name match ignores case and that "KL" inside another word, as in "KLIMA", does
  // not count.
  const struct {
    TFpDeviceType Family;
    const char* Model;
    std::optional<bool> Kl;
    std::vector<std::string> Codes;
    std::vector<std::string> BankRefusals;
  } kCases[] = {
      {TFpDeviceType::Tremol, "FP01-KL V2", std::nullopt, {"1", "2", "0"}, {"E412"}},
      {TFpDeviceType::Tremol, "fp05-kl", std::nullopt, {"1", "2", "0"}, {"E412"}},
      {TFpDeviceType::Tremol, "FP05", std::nullopt, {"7", "1", "0"}, {}},
      {TFpDeviceType::Tremol, "KLIMA 3", std::nullopt, {"7", "1", "0"}, {}},
      {TFpDeviceType::Tremol, "FP05", true, {"1", "2", "0"}, {"E412"}},
      {TFpDeviceType::Tremol, "FP01-KL V2", false, {"7", "1", "0"}, {}},
      {TFpDeviceType::Eltrade, "A3-KL", std::nullopt, {"L", "N", "P"}, {}},
  };
  // The same props go both into DeviceCaps and into BuildReceipt. The Eltrade row shows that a
  // "-KL" name does not change that family's codes.
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.Model);
    serve::TPrinterProps props;
    props.KlPaymentCodes = c.Kl;
    const serve::TFamilyCaps caps = serve::DeviceCaps(c.Family, c.Model, props);
    const serve::TBuiltJob job = serve::BuildReceipt(serve::ReadReceipt(body, false), caps, false, props);
    EXPECT_EQ(Codes(job), std::vector<std::string>{});
    EXPECT_EQ(PaymentCodes(job), c.Codes);
    // Only the KL line refuses a bank payment, with one E412.
    EXPECT_EQ(Codes(serve::BuildReceipt(serve::ReadReceipt(bank, false), caps, false, props)), c.BankRefusals);
  }
}

// The first character is the command in the device's code page, whatever its UTF-8 length; the rest
// goes as it is.
TEST(OtherMappings, RawRequests) {
  // Reads a {"rawRequest": ...} body and builds the single raw operation from it.
  auto raw = [](const char* body) { return serve::BuildRawRequest(serve::ReadRawRequest(body)); };
  // With only the command character, the data is empty.
  EXPECT_EQ(Describe(raw(R"({"rawRequest":"Z"})").Operations), "Raw|90|\n");
  EXPECT_EQ(Describe(raw(R"({"rawRequest":"5\tP20.00"})").Operations), "Raw|53|\tP20.00\n");
  // The two UTF-8 bytes of the first letter become one code-page byte, 192; the rest stays UTF-8.
  EXPECT_EQ(Describe(raw(R"({"rawRequest":"АБВ"})").Operations), "Raw|192|БВ\n");  // А is C0h
  EXPECT_EQ(Codes(raw(R"({"rawRequest":"€x"})")), (std::vector<std::string>{}));   // 88h in the code page
  // A first character with no code-page byte is a refusal with E401, not an exception.
  EXPECT_EQ(Codes(raw(R"({"rawRequest":"中x"})")), (std::vector<std::string>{"E401"}));
  // An empty or missing rawRequest is a bad request thrown while reading, not a refusal.
  EXPECT_THROW(raw(R"({"rawRequest":""})"), serve::EBadRequest);
  EXPECT_THROW(raw(R"({})"), serve::EBadRequest);
}

// Member holds the path to the bad value, such as "items[0].quantity", or "" when the body is not
// an object at all.
TEST(RequestReading, BadJsonAndWrongTypesNameTheMember) {
  const std::pair<const char*, const char*> bad[] = {
      {"[1]", ""},
      {R"({"items":{}})", "items"},
      {R"({"items":[{"quantity":"two"}]})", "items[0].quantity"},
      {R"({"items":[{"taxGroup":1.5}]})", "items[0].taxGroup"},
      {R"({"items":[],"payments":[{"amount":1}]})", "payments[0].paymentType"},
      {R"({"items":[],"payments":[{"paymentType":"cash"}]})", "payments[0].amount"},
      {R"({"items":[{"unitPrice":1000000000001}]})", "items[0].unitPrice"},
      {R"({"items":[{"type":"gift"}]})", "items[0].type"},
      {R"({"items":[{"type":5}]})", "items[0].type"},
      {R"({"items":[{"priceModifierType":"DiscountPercentage"}]})", "items[0].priceModifierType"},
      {R"({"items":[],"payments":[{"paymentType":"bitcoin","amount":1}]})", "payments[0].paymentType"},
  };
  // A body that reads without throwing is itself a failure.
  for (const auto& [body, member] : bad) {
    try {
      serve::ReadReceipt(body, false);
      ADD_FAILURE() << body;
    } catch (const serve::EBadRequest& e) {
      EXPECT_EQ(e.Member, member) << body;
    }
  }
}

// Numbers round half away from zero to the device's decimals (money 2, quantities 3), whatever
// digits a client's binary arithmetic left.
TEST(RequestReading, NumbersRoundToTheDevicesDecimals) {
  // The double 2.675 is stored just below 2.675, yet it must still round to 2.68. 0.125 rounds
  // half away from zero to 0.13, and payment type 12 reads as change.
  const serve::TReceipt receipt = serve::ReadReceipt(
      R"({"items":[{"quantity":0.3335,"unitPrice":1.2000000000000002,"priceModifierValue":2.675},
                   {"quantity":1.0000001,"unitPrice":123456789.1234567,"amount":0.125}],
          "payments":[{"paymentType":"CASH","amount":40.300000000000004},{"paymentType":12,"amount":-7.199999999999999}]})",
      false);
  EXPECT_EQ(receipt.Items[0].Quantity.Text(), "0.334");
  EXPECT_EQ(receipt.Items[0].UnitPrice.Text(), "1.2");
  EXPECT_EQ(receipt.Items[0].PriceModifierValue.Text(), "2.68");
  EXPECT_EQ(receipt.Items[1].Quantity.Text(), "1");
  EXPECT_EQ(receipt.Items[1].UnitPrice.Text(), "123456789.12");
  EXPECT_EQ(receipt.Items[1].Amount.Text(), "0.13");
  EXPECT_EQ((*receipt.Payments)[0].PaymentType, "cash");
  EXPECT_EQ((*receipt.Payments)[0].Amount.Text(), "40.3");
  EXPECT_EQ((*receipt.Payments)[1].PaymentType, "change");
  EXPECT_EQ((*receipt.Payments)[1].Amount.Text(), "-7.2");
}

// The API's integers: 1 cash ... 11 reserved2 in its order, -1 the change (12 as earlier versions
// read it); 0, the unspecified type, and any other number name no type.
TEST(RequestReading, IntegerPaymentTypes) {
  // Each listed integer must read as its named type, and the upper-case "CASH" above shows names
  // are lowered.
  const std::pair<int, const char*> kCases[] = {{1, "cash"},       {2, "check"}, {8, "card"}, {9, "bank"},
                                                {11, "reserved2"}, {-1, "change"}, {12, "change"}};
  for (const auto& [number, name] : kCases) {
    const std::string body = R"({"items":[],"payments":[{"paymentType":)" + std::to_string(number) + R"(,"amount":1}]})";
    EXPECT_EQ((*serve::ReadReceipt(body, false).Payments)[0].PaymentType, name) << number;
  }
  // Numbers outside the list throw instead of falling back to some type.
  for (const int number : {0, 13, -2}) {
    const std::string body = R"({"items":[],"payments":[{"paymentType":)" + std::to_string(number) + R"(,"amount":1}]})";
    EXPECT_THROW(serve::ReadReceipt(body, false), serve::EBadRequest) << number;
  }
}

// Tills that write their JSON by hand quote numbers: such a string is read exactly (no double in
// between) and then rounded and range-checked like a number; any other string is still refused.
TEST(RequestReading, NumbersSentAsStrings) {
  // Blanks, including JSON-escaped tabs and newlines, are trimmed. Exponents are accepted, and an
  // exponent too large to hold still gives 0 for a zero or a tiny value.
  const std::pair<const char*, const char*> read[] = {
      {"4.60", "4.6"},     {" -1 ", "-1"},   {"1e2", "100"},      {"+2.675", "2.68"},  {"\\t.5\\n", "0.5"},
      {"5.", "5"},         {"1.5E-1", "0.15"}, {"-0.125e+1", "-1.25"}, {"0e99999999", "0"}, {"1e-99999999", "0"},
      {"1000000000000", "1000000000000"},  // the largest amount taken
      {"0.29499999999999999999", "0.29"},  // a double would have made this 0.295 and rounded it up
  };
  for (const auto& [text, expected] : read) {
    // The text goes inside quotes, so the amount reaches the reader as a JSON string, not a
    // number.
    const std::string body = std::string(R"({"items":[],"payments":[{"paymentType":"cash","amount":")") + text + "\"}]}";
    EXPECT_EQ((*serve::ReadReceipt(body, false).Payments)[0].Amount.Text(), expected) << text;
  }
  // Quoted integer fields are accepted too: " 3.0 " gives department 3, "1" gives the comment
  // type, and "8" gives card.
  const serve::TReceipt receipt = serve::ReadReceipt(
      R"({"items":[{"quantity":"0.3335","unitPrice":"4.60","taxGroup":"2","department":" 3.0 ","type":"1"}],
          "payments":[{"paymentType":"8","amount":"29.50"}]})",
      false);
  EXPECT_EQ(receipt.Items[0].Quantity.Text(), "0.334");
  // FixedText keeps the trailing zero that Text drops ("4.60" against "4.6").
  EXPECT_EQ(receipt.Items[0].UnitPrice.FixedText(2), "4.60");
  EXPECT_EQ(receipt.Items[0].TaxGroup, 2);
  EXPECT_EQ(receipt.Items[0].Department, 3);
  EXPECT_EQ(receipt.Items[0].Type, serve::TItemType::Comment);
  EXPECT_EQ((*receipt.Payments)[0].PaymentType, "card");
  EXPECT_EQ(serve::ReadTransfer(R"({"amount":"-12.5"})").Amount.Text(), "-12.5");

  // A text that is not a number and a number beyond the limit give different messages. 1e13 and
  // -1e99999999 fall in the second group.
  const std::pair<const char*, const char*> refused[] = {
      {"", "must be a number"},        {" ", "must be a number"},       {"4,60", "must be a number"},
      {"1e", "must be a number"},      {"e2", "must be a number"},      {"0x10", "must be a number"},
      {"NaN", "must be a number"},     {"Infinity", "must be a number"}, {"1 2", "must be a number"},
      {"--1", "must be a number"},     {"1.2.3", "must be a number"},   {"4.60 лв", "must be a number"},
      {"1000000000001", "is out of range"}, {"1e13", "is out of range"}, {"-1e99999999", "is out of range"},
  };
  // The message is exactly the quoted member name followed by the reason, and Member is "amount".
  for (const auto& [text, message] : refused) {
    const std::string body = std::string(R"({"amount":")") + text + "\"}";
    try {
      serve::ReadTransfer(body);
      ADD_FAILURE() << text;
    } catch (const serve::EBadRequest& e) {
      EXPECT_EQ(e.Member, "amount") << text;
      EXPECT_EQ(e.what(), std::string("'amount' ") + message) << text;
    }
  }
  // A quoted tax group must hold a whole number, and a quoted payment type must be one of the
  // known integers.
  for (const char* body : {R"({"items":[{"taxGroup":"1.5"}]})", R"({"items":[{"taxGroup":"x"}]})",
                           R"({"items":[],"payments":[{"paymentType":"99","amount":1}]})"})
    EXPECT_THROW(serve::ReadReceipt(body, false), serve::EBadRequest) << body;
}

// Fractions of a second are dropped, and missing seconds become 00. A one-digit month, a day past
// the month's end and an offset of 25 hours are all rejected.
TEST(RequestReading, IsoDateTimes) {
  EXPECT_EQ(model::FormatIsoSeconds(*serve::ParseIsoInput("2024-03-08T14:05:09.123")), "2024-03-08 14:05:09");
  EXPECT_EQ(model::FormatIsoSeconds(*serve::ParseIsoInput("2024-03-08 14:05")), "2024-03-08 14:05:00");
  for (const char* bad : {"2024-3-8T14:05:09", "2024-02-30T00:00:00", "2024-03-08T14:05:09+25:00", "yesterday"})
    EXPECT_FALSE(serve::ParseIsoInput(bad).has_value()) << bad;
  EXPECT_TRUE(serve::ParseIsoInput("2024-03-08T12:05:09.000Z").has_value());
}

}  // namespace
