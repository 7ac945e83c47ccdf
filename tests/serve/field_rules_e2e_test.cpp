// What devices in shops do, played by the emulator, through the service: Daisy's invoice counter is
// already the next number while an invoice is open; a Tremol's range start moves on as an invoice
// opens and its receipt information numbers the fiscal receipt only; a Tremol refuses recipient
// fields not padded to their sizes; a Tremol of the older KL line takes payment codes 0 to 4 only;
// Tremol departments go up to 127; Datecs A marks more identifier types; the API's integer -1 is the
// change.
#include <gtest/gtest.h>

#include "model/text.h"
#include "serve_harness.h"

namespace {

using serve_e2e::TJson;
using serve_e2e::TTill;

const std::string kSale = R"("items":[{"text":"Кафе","quantity":2,"unitPrice":3.5,"taxGroup":2}])";

// The number printed after the label in the last document on the roll.
std::string PrintedNumber(const std::string& roll, const std::string& label) {
  const std::size_t at = roll.rfind(label);
  if (at == std::string::npos) return "<no " + label + ">";
  const std::size_t start = at + label.size();
  return roll.substr(start, roll.find('\n', start) - start);
}

std::string CreditNoteOf(const TJson& invoice, const std::string& recipient) {
  return "{" + recipient + "," + kSale + R"(,"originalInvoiceNumber":")" + invoice["invoiceNumber"].get<std::string>() +
         R"(","reason":"refund","receiptNumber":")" + invoice["receiptNumber"].get<std::string>() +
         R"(","receiptDateTime":")" + invoice["receiptDateTime"].get<std::string>() +
         R"(","fiscalMemorySerialNumber":")" + invoice["fiscalMemorySerialNumber"].get<std::string>() + R"("})";
}

// A receipt and a few invoices first, so that no counter of the device happens to agree with the
// invoice numbers; then every invoice and credit note answers the number on its paper.
TEST(FieldRulesE2E, InvoiceAndCreditNoteNumbersAreThoseOnThePaper) {
  const std::string recipient =
      R"("recipient":{"name":"Фирма ООД","identifier":"123456789","identifierType":"legal-registration",)"
      R"("vatNumber":"BG123456789","address":"ул. Витоша 1","city":"София"},"receiver":"Иван Петров")";
  for (const auto& [emulated, fpType] : {std::pair{"daisy", "Daisy"}, std::pair{"tremol", "Tremol"}}) {
    SCOPED_TRACE(fpType);
    TTill till(emulated, fpType, {}, {}, {"--receipt-no", "40"});
    const auto& service = *till.Service;
    ASSERT_EQ(service.Post("/printers/till/receipt", "{" + kSale + "}").Json()["ok"], true);
    for (int i = 0; i < 2; ++i) {
      const TJson invoice = service.Post("/printers/till/invoice", "{" + recipient + "," + kSale + "}").Json();
      ASSERT_EQ(invoice["ok"], true) << invoice.dump();
      EXPECT_EQ(invoice["invoiceNumber"], PrintedNumber(till.Device.Roll(), "ФАКТУРА № ")) << invoice.dump();
      const TJson credit = service.Post("/printers/till/creditnote", CreditNoteOf(invoice, recipient)).Json();
      ASSERT_EQ(credit["ok"], true) << credit.dump();
      EXPECT_EQ(credit["invoiceNumber"], PrintedNumber(till.Device.Roll(), "КРЕДИТНО ИЗВЕСТИЕ № ")) << credit.dump();
    }
  }
}

TEST(FieldRulesE2E, TremolInvoiceWithShortRecipientTextsPrints) {
  TTill till("tremol", "Tremol");
  const TJson invoice = till.Service
                            ->Post("/printers/till/invoice",
                                   R"({"recipient":{"name":"Аз","identifier":"123","identifierType":"national-id",)"
                                   R"("address":"Русе"},)" +
                                       kSale + "}")
                            .Json();
  ASSERT_EQ(invoice["ok"], true) << invoice.dump();
  const std::string roll = till.Device.Roll();
  EXPECT_EQ(invoice["invoiceNumber"], PrintedNumber(roll, "ФАКТУРА № "));
  EXPECT_NE(roll.find("Име: Аз\n"), std::string::npos) << roll;
}

// The model name the device reports says it; cash, check, coupons and card are all it offers, and
// a type it has no code for is refused with nothing sent.
TEST(FieldRulesE2E, TremolKlSaleByCardPrints) {
  TTill till("tremol", "Tremol", {}, {}, {"--model", "FP01-KL V2"});
  const auto& service = *till.Service;
  const TJson info = service.Get("/printers/till").Json();
  EXPECT_EQ(info["model"], "FP01-KL V2");
  EXPECT_EQ(info["supportedPaymentTypes"], TJson::parse(R"(["cash","check","coupons","card"])"));

  const TJson card =
      service.Post("/printers/till/receipt", "{" + kSale + R"(,"payments":[{"paymentType":"card","amount":7}]})")
          .Json();
  ASSERT_EQ(card["ok"], true) << card.dump();
  std::string roll = till.Device.Roll();
  EXPECT_NE(roll.find("С КАРТА"), std::string::npos) << roll;

  const TJson bank =
      service.Post("/printers/till/receipt", "{" + kSale + R"(,"payments":[{"paymentType":"bank","amount":7}]})")
          .Json();
  EXPECT_EQ(bank["ok"], false);
  EXPECT_NE(bank.dump().find("E412"), std::string::npos) << bank.dump();
  EXPECT_EQ(till.Device.Roll(), roll);

  // The device's properties win over its model name, either way.
  EXPECT_EQ(
      service.Post("/service/printersprops", R"({"zk133759":{"printerOptions":{"klPaymentCodes":"false"}}})").Status,
      200);
  EXPECT_EQ(service.Get("/printers/till").Json()["supportedPaymentTypes"].size(), 11u);
}

TEST(FieldRulesE2E, TremolSaleInDepartment100Prints) {
  TTill till("tremol", "Tremol");
  const TJson sale =
      till.Service
          ->Post("/printers/till/receipt", R"({"items":[{"text":"Вода","unitPrice":1,"taxGroup":1,"department":100}]})")
          .Json();
  ASSERT_EQ(sale["ok"], true) << sale.dump();
  EXPECT_NE(till.Device.Roll().find("ОТДЕЛ 100\n"), std::string::npos) << till.Device.Roll();
}

// Besides "#" for an EGN, Datecs A marks a foreigner's number with "*" and a service number with "^".
TEST(FieldRulesE2E, DatecsAInvoicesForAForeignerAndAServiceNumber) {
  TTill till("datecs-a", "DatecsA");
  for (const auto& [type, label] :
       {std::pair{"foreigner-id", "ЛНЧ: 1234567890\n"}, std::pair{"tax-number", "СЛ.№: 1234567890\n"}}) {
    SCOPED_TRACE(type);
    const TJson invoice =
        till.Service
            ->Post("/printers/till/invoice", R"({"recipient":{"name":"John Smith","identifier":"1234567890",)"
                                             R"("identifierType":")" +
                                                 std::string(type) + R"(","address":"Sofia"},)" + kSale + "}")
            .Json();
    ASSERT_EQ(invoice["ok"], true) << invoice.dump();
    EXPECT_NE(till.Device.Roll().rfind(label), std::string::npos) << till.Device.Roll();
  }
}

TEST(FieldRulesE2E, PaymentTypeMinusOneIsTheChange) {
  TTill till("daisy", "Daisy");
  const TJson sale = till.Service
                         ->Post("/printers/till/receipt",
                                R"({"items":[{"text":"Кафе","unitPrice":6.65,"taxGroup":2}],)"
                                R"("payments":[{"paymentType":1,"amount":10},{"paymentType":-1,"amount":-3.35}]})")
                         .Json();
  ASSERT_EQ(sale["ok"], true) << sale.dump();
  const std::string roll = till.Device.Roll();
  EXPECT_NE(roll.find("РЕСТО"), std::string::npos) << roll;
  EXPECT_NE(roll.find("3.35"), std::string::npos) << roll;
}

}  // namespace
