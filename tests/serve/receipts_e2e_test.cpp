// Receipts shaped as the API's clients send them, on every emulated family: change stated as a
// negative payment, a line discount on a price with binary-arithmetic digits, PascalCase enums,
// a name longer than the device prints, a receipt with item and subtotal modifiers, and a sale in
// a department. What the
// device printed is read from its paper roll.
#include <gtest/gtest.h>

#include "model/text.h"
#include "serve_harness.h"

namespace {

using serve_e2e::kFamilies;
using serve_e2e::TFamily;
using serve_e2e::TJson;
using serve_e2e::TTill;

// The right-hand text of the first roll line that starts with the label (blanks before it skipped).
std::string RowValue(const std::string& roll, const std::string& label) {
  std::size_t start = 0;
  while (start < roll.size()) {
    std::size_t end = roll.find('\n', start);
    if (end == std::string::npos) end = roll.size();
    const std::string line = model::Trim(roll.substr(start, end - start));
    if (line.compare(0, label.size(), label) == 0) return model::Trim(line.substr(label.size()));
    start = end + 1;
  }
  return "<no row " + label + ">";
}

class ClientReceiptsE2E : public ::testing::TestWithParam<TFamily> {};

TEST_P(ClientReceiptsE2E, PrintsChangeDiscountsSurchargesAndCutNames) {
  TTill till(GetParam());
  const auto& service = *till.Service;
  const TJson info = service.Get("/printers/till").Json();
  const int nameLength = info["itemTextMaxLength"];

  // The till sends the cash tendered and states the change.
  const TJson change =
      service
          .Post("/printers/till/receipt",
                R"({"items":[{"text":"Кафе","quantity":1,"unitPrice":6.65,"taxGroup":2}],)"
                R"("payments":[{"paymentType":"cash","amount":10},{"paymentType":"change","amount":-3.35}]})")
          .Json();
  EXPECT_EQ(change["ok"], true) << change.dump();
  EXPECT_EQ(change["receiptAmount"], 6.65);
  std::string roll = till.Device.Roll();
  EXPECT_EQ(RowValue(roll, "В БРОЙ"), "10.00") << roll;
  EXPECT_EQ(RowValue(roll, "РЕСТО"), "3.35") << roll;

  // A .NET client's enum names, prices and payments as JavaScript computed them, a long name.
  const std::string name = "Прясно изцеден портокалов сок с лед и мента, голям";  // 50 characters
  const TJson discounted =
      service
          .Post("/printers/till/receipt",
                R"({"items":[{"type":"Sale","text":")" + name +
                    R"(","quantity":3,"unitPrice":1.2000000000000002,"taxGroup":2,)"
                    R"("priceModifierType":"DiscountPercent","priceModifierValue":10},)"
                    R"({"text":"Обяд","unitPrice":44.26,"taxGroup":2},{"type":"FooterComment","text":"Благодарим!"}],)"
                    R"("payments":[{"paymentType":"Card","amount":40.300000000000004},)"
                    R"({"paymentType":"cash","amount":7.199999999999999}]})")
          .Json();
  EXPECT_EQ(discounted["ok"], true) << discounted.dump();
  EXPECT_EQ(discounted["receiptAmount"], 47.5);
  roll = till.Device.Roll();
  const std::string cut = model::Trim(model::Utf8Left(name, static_cast<std::size_t>(nameLength)));
  EXPECT_NE(roll.find(cut + "\n"), std::string::npos) << cut << "\n" << roll;
  EXPECT_EQ(roll.find(model::Utf8Left(name, static_cast<std::size_t>(nameLength) + 1)), std::string::npos) << roll;
  EXPECT_EQ(RowValue(roll, "ОТСТЪПКА 10.00%"), "-0.36") << roll;
  EXPECT_EQ(RowValue(roll, "СТОЙНОСТ"), "3.24 Б") << roll;
  EXPECT_EQ(RowValue(roll.substr(roll.rfind(cut)), "ОБЩА СУМА"), "47.50") << roll;

  // The API's documented receipt: a line discount, a surcharge on the subtotal, two payments.
  const TJson documented =
      service
          .Post(
              "/printers/till/receipt",
              R"({"uniqueSaleNumber":"AB123456-0007-0000412","items":[)"
              R"({"text":"Bread","quantity":2,"unitPrice":1.85,"taxGroup":2},{"type":"comment","text":"fresh today"},)"
              R"({"text":"Coffee","quantity":1,"unitPrice":4.2,"taxGroup":2,)"
              R"("priceModifierType":"discount-percent","priceModifierValue":5},)"
              R"({"type":"surcharge-amount","amount":0.5},{"type":"footer-comment","text":"Thank you!"}],)"
              R"("payments":[{"paymentType":"card","amount":5},{"paymentType":"cash","amount":3.19}]})")
          .Json();
  EXPECT_EQ(documented["ok"], true) << documented.dump();
  EXPECT_EQ(documented["receiptAmount"], 8.19);
  roll = till.Device.Roll();
  roll = roll.substr(roll.rfind("Bread"));
  EXPECT_EQ(RowValue(roll, "ОТСТЪПКА 5.00%"), "-0.21") << roll;
  EXPECT_EQ(RowValue(roll, "МЕЖДИННА СУМА"), "7.69") << roll;
  EXPECT_EQ(RowValue(roll, "НАДБАВКА"), "0.50") << roll;
  EXPECT_EQ(RowValue(roll, "ОБЩА СУМА"), "8.19") << roll;

  // A sale in a department, where the family has them.
  const TJson department =
      service.Post("/printers/till/receipt", R"({"items":[{"text":"Вода","unitPrice":1,"taxGroup":1,"department":3}]})")
          .Json();
  EXPECT_EQ(department["ok"], true) << department.dump();
  roll = till.Device.Roll();
  roll = roll.substr(roll.rfind("ФИСКАЛЕН БОН\n", roll.rfind("ФИСКАЛЕН БОН\n") - 1));
  EXPECT_NE(roll.find("ОТДЕЛ 3\n"), std::string::npos) << roll;
  // Daisy's department sale carries no text: the device prints the department's name.
  EXPECT_NE(roll.find(std::string(GetParam().Emulated) == "daisy" ? "Отдел 3\n" : "Вода\n"), std::string::npos) << roll;
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, ClientReceiptsE2E, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& c) { return std::string(c.param.FpType); });

}  // namespace
