// Invoices and credit notes through the service on every emulated family: the recipient block and
// the number on the paper roll, the number in the reply, a credit note that names its invoice, and
// the refusals of what a device cannot do (no number range, a caller's number, an identifier type).
#include <gtest/gtest.h>

#include "serve_harness.h"

namespace {

using serve_e2e::kFamilies;
using serve_e2e::TFamily;
using serve_e2e::TJson;
using serve_e2e::TTill;

// A JSON fragment with no braces of its own, spliced into request bodies beside kSale. It holds
// every recipient field plus the top-level "receiver", so the printout checks below can find the
// name, identifier, address and receiver on the roll.
const std::string kRecipient =
    R"("recipient":{"name":"Фирма ООД","identifier":"123456789","identifierType":"legal-registration",)"
    R"("vatNumber":"BG123456789","address":"ул. Витоша 1","city":"София"},"receiver":"Иван Петров")";
// One line of 2 × 3.5, so the document total is 7.0. That is the receiptAmount checked below, and
// the 10 paid in cash on the first invoice is more than the total.
const std::string kSale = R"("items":[{"text":"Кафе","quantity":2,"unitPrice":3.5,"taxGroup":2}])";

// Scans the reply's "messages" array; a message without a "code" member is compared as "".
bool HasCode(const TJson& reply, const std::string& code) {
  for (const TJson& message : reply["messages"])
    if (message.value("code", "") == code) return true;
  return false;
}

// The last printout on the roll.
std::string LastPrintout(const std::string& roll) {
  // Finds the last "=\n\n", then the last "=\n" that starts before it, and returns the roll from
  // there. If there is no "=\n\n", npos - 1 makes the second search cover the whole roll; if
  // neither is found, the whole roll comes back.
  const std::size_t start = roll.rfind("=\n", roll.rfind("=\n\n") - 1);
  return start == std::string::npos ? roll : roll.substr(start);
}

// Parameterised by emulated family; the instantiation at the end runs every test for each entry of
// kFamilies.
class InvoicesE2E : public ::testing::TestWithParam<TFamily> {};

// One till carries the whole sequence, so the invoice numbers run on from test step to test step:
// 1, 2, then the credit note.
TEST_P(InvoicesE2E, PrintsTheRecipientAndReturnsTheNumbers) {
  TTill till(GetParam());
  const auto& service = *till.Service;
  const TJson info = service.Get("/printers/till").Json();
  EXPECT_EQ(info["supportsInvoice"], true);
  EXPECT_EQ(info["supportsCreditNote"], true);
  EXPECT_EQ(info["invoiceNumberAssignment"], "device-assigned");

  const TJson invoice = service
                            .Post("/printers/till/invoice", "{" + kRecipient + "," + kSale +
                                                                R"(,"payments":[{"paymentType":"cash","amount":10}]})")
                            .Json();
  ASSERT_EQ(invoice["ok"], true) << invoice.dump();
  EXPECT_EQ(invoice["invoiceNumber"], "0000000001") << invoice.dump();
  EXPECT_EQ(invoice["receiptAmount"], 7.0);
  std::string printout = LastPrintout(till.Device.Roll());
  EXPECT_NE(printout.find("ФАКТУРА № 0000000001\n"), std::string::npos) << printout;
  EXPECT_NE(printout.find("ПОЛУЧАТЕЛ\n"), std::string::npos) << printout;
  EXPECT_NE(printout.find("Име: Фирма ООД\n"), std::string::npos) << printout;
  EXPECT_NE(printout.find("123456789\n"), std::string::npos) << printout;
  EXPECT_NE(printout.find("ул. Витоша 1"), std::string::npos) << printout;
  EXPECT_NE(printout.find("Иван Петров\n"), std::string::npos) << printout;

  // No payments here: the invoice is still accepted, and its number follows the first.
  const TJson second = service.Post("/printers/till/invoice", "{" + kRecipient + "," + kSale + "}").Json();
  ASSERT_EQ(second["ok"], true) << second.dump();
  EXPECT_EQ(second["invoiceNumber"], "0000000002");

  // The credit note names the first invoice by number and copies the receipt number, date-time and
  // fiscal memory serial from that invoice's reply.
  const TJson creditNote =
      service
          .Post("/printers/till/creditnote",
                "{" + kRecipient + "," + kSale + R"(,"originalInvoiceNumber":"0000000001","reason":"refund",)" +
                    R"("receiptNumber":")" + invoice["receiptNumber"].get<std::string>() + R"(","receiptDateTime":")" +
                    invoice["receiptDateTime"].get<std::string>() + R"(","fiscalMemorySerialNumber":")" +
                    invoice["fiscalMemorySerialNumber"].get<std::string>() + R"("})")
          .Json();
  ASSERT_EQ(creditNote["ok"], true) << creditNote.dump();
  // Eltrade numbers its credit notes in a range of their own.
  const std::string creditNo = std::string(GetParam().FpType) == "Eltrade" ? "0000000001" : "0000000003";
  // Families other than Eltrade share one range with invoices, so after invoices 1 and 2 the
  // credit note gets 3.
  EXPECT_EQ(creditNote["invoiceNumber"], creditNo);
  printout = LastPrintout(till.Device.Roll());
  EXPECT_NE(printout.find("КРЕДИТНО ИЗВЕСТИЕ № " + creditNo + "\n"), std::string::npos) << printout;
  EXPECT_NE(printout.find("към фактура № 0000000001\n"), std::string::npos) << printout;
  EXPECT_NE(printout.find("Име: Фирма ООД\n"), std::string::npos) << printout;

  // What the device cannot do is refused before anything is sent.
  const std::string roll = till.Device.Roll();
  // A caller's "number" while the device assigns its own numbers is answered with E412.
  const TJson numbered =
      service.Post("/printers/till/invoice", "{" + kRecipient + "," + kSale + R"(,"number":"0000000077"})").Json();
  EXPECT_EQ(numbered["ok"], false);
  EXPECT_TRUE(HasCode(numbered, "E412")) << numbered.dump();
  // A recipient without an identifierType is answered with E401.
  const TJson untyped =
      service
          .Post("/printers/till/invoice", R"({"recipient":{"name":"X","identifier":"1","address":"A"},)" + kSale + "}")
          .Json();
  EXPECT_TRUE(HasCode(untyped, "E401")) << untyped.dump();
  // An unchanged roll shows that neither refused request reached the device.
  EXPECT_EQ(till.Device.Roll(), roll);
}

TEST_P(InvoicesE2E, ADeviceWithoutANumberRangeSaysWhatToSet) {
  // The emulator starts without an invoice number range; the refusal names the setting and leaves
  // invoiceNumber empty.
  TTill till(GetParam(), {}, {}, {"--no-invoice-range"});
  const TJson reply = till.Service->Post("/printers/till/invoice", "{" + kRecipient + "," + kSale + "}").Json();
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["invoiceNumber"], "");
  EXPECT_NE(reply.dump().find("invoice number range"), std::string::npos) << reply.dump();
  // Nothing is left open: a receipt prints.
  const TJson receipt = till.Service->Post("/printers/till/receipt", "{" + kSale + "}").Json();
  EXPECT_EQ(receipt["ok"], true) << receipt.dump();
}

// Each instance is named after its family's FpType, so a failure names the family.
INSTANTIATE_TEST_SUITE_P(AllFamilies, InvoicesE2E, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& c) { return std::string(c.param.FpType); });

}  // namespace
