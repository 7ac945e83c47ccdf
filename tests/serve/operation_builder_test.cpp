// Requests of the API as typed operations, and the requests refused whole before anything is sent.
#include <gtest/gtest.h>

#include "app/serve/operation_builder.h"
#include "model/fp_util.h"

namespace {

using model::TFpDeviceType;
using serve::CapsOf;

std::string Join(std::initializer_list<std::string> parParts) {
  std::string text;
  for (const std::string& part : parParts) text += (text.empty() ? "" : "|") + part;
  return text;
}

// One line per operation, the fields the drivers get separated by "|".
std::string Describe(const model::TOperationList& parOperations) {
  std::string text;
  for (const model::TOperation& operation : parOperations) {
    text += std::visit(
        model::TOverload{
            [](const model::TReceiptOpening& o) { return Join({"Open", o.Operator, o.Password, o.UniqueSaleNumber}); },
            [](const model::TStornoOpening& o) {
              return Join({"Storno", o.Operator, o.Password, o.UniqueSaleNumber,
                           model::TFpUtil::EnumToStr(model::CommandOf(o.Reason)), o.DocumentNo,
                           model::FormatIsoSeconds(o.DocumentDateTime), o.FiscalMemoryNo});
            },
            [](const model::TSale& o) {
              return Join({"Sale", o.Text1, o.Text2, o.TaxGroup, o.Price.Text(), o.Quantity.Text()});
            },
            [](const model::TTextLine& o) { return Join({"Text", o.Text}); },
            [](const model::TPayment& o) {
              return Join({"Pay", model::TFpUtil::EnumToStr(model::CommandOf(o.Method)), o.Amount.Text()});
            },
            [](const model::TCashInOut& o) { return Join({"Cash", o.Amount.Text()}); },
            [](const model::TClockSetting& o) {
              return Join({"Clock", o.DateTime ? model::FormatIsoSeconds(*o.DateTime) : "now"});
            },
            [](const model::TRawRequest& o) { return Join({"Raw", std::to_string(o.Command), o.Data}); },
            [](const auto& o) { return model::OperationName(o); },
        },
        operation);
    text += "\n";
  }
  return text;
}

struct TCase {
  const char* Name;
  TFpDeviceType Family;
  const char* Body;
  const char* Operations;  // as Describe writes them; "" when refused
  std::vector<std::string> Codes;
};

void PrintTo(const TCase& c, std::ostream* out) { *out << c.Name; }

// clang-format off
const TCase kReceipts[] = {
    {"SaleCommentFooterAndTwoPayments", TFpDeviceType::Daisy,
     R"({"uniqueSaleNumber":"DY448967-0007-0000412","operator":"7","operatorPassword":"0007","items":[
        {"text":"Хляб","quantity":2,"unitPrice":1.85,"taxGroup":2},{"type":"comment","text":"пресен"},
        {"type":"footer-comment","text":"Благодарим!"},{"text":"Кафе","unitPrice":0.125,"taxGroup":8}],
        "payments":[{"paymentType":"card","amount":2},{"paymentType":"CASH","amount":10}]})",
     "Open|7|0007|DY448967-0007-0000412\nSale|Хляб||Б|1.85|2\nText|пресен\nSale|Кафе||З|0.125|1\n"
     "Pay|PaymentMethodCard|2\nPay|PaymentMethodCash|10\nText|Благодарим!\nFiscalBonEnd\n",
     {}},
    {"NoPaymentsPaysTheRestInCash", TFpDeviceType::Tremol, R"({"items":[{"text":"A","unitPrice":3,"taxGroup":1}]})",
     "Open|||\nSale|A||А|3|1\nPay|PaymentMethodCash|0\nFiscalBonEnd\n", {}},
    {"PaymentsExactlyCoverTheRoundedTotal", TFpDeviceType::Daisy,
     R"({"items":[{"text":"A","quantity":0.333,"unitPrice":1.5,"taxGroup":1}],"payments":[{"paymentType":"cash","amount":0.5}]})",
     "Open|||\nSale|A||А|1.5|0.333\nPay|PaymentMethodCash|0.5\nFiscalBonEnd\n", {}},
    {"GroupTheFamilyLacks", TFpDeviceType::DatecsC, R"({"items":[{"text":"A","unitPrice":1,"taxGroup":2}]})", "", {"E411"}},
    {"GroupOutOfRange", TFpDeviceType::Daisy, R"({"items":[{"text":"A","unitPrice":1,"taxGroup":9}]})", "", {"E411"}},
    {"EveryFaultIsReported", TFpDeviceType::Daisy,
     R"({"operator":"1\t2","items":[{"text":"A","quantity":-1,"unitPrice":1,"taxGroup":1,"department":3},
        {"type":"discount-amount","amount":1}],"payments":[{"paymentType":"bank","amount":0}]})",
     "", {"E408", "E407", "E413", "E413", "E406", "E412"}},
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
  std::vector<std::string> codes;
  for (const serve::TMessage& message : job.Refusals) codes.push_back(message.Code);
  return codes;
}

class ReceiptMapping : public ::testing::TestWithParam<TCase> {};

TEST_P(ReceiptMapping, OperationsOrRefusals) {
  const TCase& c = GetParam();
  const serve::TBuiltJob job = serve::BuildReceipt(serve::ReadReceipt(c.Body, false), CapsOf(c.Family), false);
  EXPECT_EQ(Codes(job), c.Codes);
  EXPECT_EQ(Describe(job.Operations), c.Operations);
}

INSTANTIATE_TEST_SUITE_P(Receipts, ReceiptMapping, ::testing::ValuesIn(kReceipts),
                         [](const ::testing::TestParamInfo<TCase>& c) { return std::string(c.param.Name); });

TEST(ReversalMapping, NamesTheOriginalReceiptAndTheReason) {
  const serve::TReceipt reversal = serve::ReadReceipt(
      R"({"uniqueSaleNumber":"DY448967-0001-0000001","receiptNumber":"0000412","receiptDateTime":"2024-03-08T14:06:30",
          "fiscalMemorySerialNumber":"36607003","reason":"taxbase-reduction",
          "items":[{"text":"A","unitPrice":1.85,"taxGroup":2}],"payments":[{"paymentType":"cash","amount":1.85}]})",
      true);
  EXPECT_EQ(Describe(serve::BuildReceipt(reversal, CapsOf(TFpDeviceType::Daisy), true).Operations),
            "Storno|||DY448967-0001-0000001|StornoReasonDecrease|0000412|2024-03-08 14:06:30|36607003\n"
            "Sale|A||Б|1.85|1\nPay|PaymentMethodCash|1.85\nFiscalBonEnd\n");
  const serve::TReceipt bare = serve::ReadReceipt(R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}]})", true);
  EXPECT_EQ(Codes(serve::BuildReceipt(bare, CapsOf(TFpDeviceType::Daisy), true)),
            (std::vector<std::string>{"E401", "E401", "E401"}));
}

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
  EXPECT_EQ(Describe(serve::BuildClock(serve::ReadClockSetting(""), daisy).Operations), "Clock|now\n");
  EXPECT_EQ(Describe(serve::BuildClock(serve::ReadClockSetting("{}"), tremol).Operations), "Clock|now\n");
  EXPECT_EQ(Describe(serve::BuildReport(true).Operations), "ZReport\n");
}

// The first character is the command in the device's code page, whatever its UTF-8 length; the rest
// goes as it is.
TEST(OtherMappings, RawRequests) {
  auto raw = [](const char* body) { return serve::BuildRawRequest(serve::ReadRawRequest(body)); };
  EXPECT_EQ(Describe(raw(R"({"rawRequest":"Z"})").Operations), "Raw|90|\n");
  EXPECT_EQ(Describe(raw(R"({"rawRequest":"5\tP20.00"})").Operations), "Raw|53|\tP20.00\n");
  EXPECT_EQ(Describe(raw(R"({"rawRequest":"АБВ"})").Operations), "Raw|192|БВ\n");  // А is C0h
  EXPECT_EQ(Codes(raw(R"({"rawRequest":"€x"})")), (std::vector<std::string>{}));  // 88h in the code page
  EXPECT_EQ(Codes(raw(R"({"rawRequest":"中x"})")), (std::vector<std::string>{"E401"}));
  EXPECT_THROW(raw(R"({"rawRequest":""})"), serve::EBadRequest);
  EXPECT_THROW(raw(R"({})"), serve::EBadRequest);
}

TEST(RequestReading, BadJsonAndWrongTypesNameTheMember) {
  const std::pair<const char*, const char*> bad[] = {
      {"[1]", ""},
      {R"({"items":{}})", "items"},
      {R"({"items":[{"quantity":"2"}]})", "items[0].quantity"},
      {R"({"items":[{"taxGroup":1.5}]})", "items[0].taxGroup"},
      {R"({"items":[],"payments":[{"amount":1}]})", "payments[0].paymentType"},
      {R"({"items":[],"payments":[{"paymentType":"cash"}]})", "payments[0].amount"},
      {R"({"items":[{"unitPrice":1.0000001}]})", "items[0].unitPrice"},
      {R"({"items":[{"unitPrice":1000000000001}]})", "items[0].unitPrice"},
      // More digits than a double keeps: what the client wrote cannot be known.
      {R"({"items":[{"unitPrice":123456789.1234567}]})", "items[0].unitPrice"},
  };
  for (const auto& [body, member] : bad) {
    try {
      serve::ReadReceipt(body, false);
      ADD_FAILURE() << body;
    } catch (const serve::EBadRequest& e) {
      EXPECT_EQ(e.Member, member) << body;
    }
  }
}

TEST(RequestReading, IsoDateTimes) {
  EXPECT_EQ(model::FormatIsoSeconds(*serve::ParseIsoInput("2024-03-08T14:05:09.123")), "2024-03-08 14:05:09");
  EXPECT_EQ(model::FormatIsoSeconds(*serve::ParseIsoInput("2024-03-08 14:05")), "2024-03-08 14:05:00");
  for (const char* bad : {"2024-3-8T14:05:09", "2024-02-30T00:00:00", "2024-03-08T14:05:09+25:00", "yesterday"})
    EXPECT_FALSE(serve::ParseIsoInput(bad).has_value()) << bad;
  EXPECT_TRUE(serve::ParseIsoInput("2024-03-08T12:05:09.000Z").has_value());
}

}  // namespace
