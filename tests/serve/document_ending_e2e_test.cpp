// Nothing stays open on the device: a reset and a job whose step the device refuses both end the
// document, voided where the device allows it, else paid in cash and closed (an invoice with a
// placeholder recipient where the device keeps it open without one). The emulator plays the
// devices: a receipt is not voided once a payment is made, nor closed while something is due, and
// an invoice is not closed before its recipient.
#include <gtest/gtest.h>

#include "serve_harness.h"

namespace {

using serve_e2e::kFamilies;
using serve_e2e::TFamily;
using serve_e2e::TJson;
using serve_e2e::TTill;

const std::string kRecipient =
    R"("recipient":{"name":"Фирма ООД","identifier":"123456789","identifierType":"legal-registration",)"
    R"("vatNumber":"BG123456789","address":"ул. Витоша 1","city":"София"})";
const std::string kSale = R"("items":[{"text":"Кафе","quantity":2,"unitPrice":3.5,"taxGroup":1}])";
const std::string kBread = R"({"items":[{"text":"Хляб","quantity":2,"unitPrice":1.2,"taxGroup":1}]})";

std::string Texts(const TJson& reply) {
  std::string texts;
  for (const TJson& message : reply["messages"]) texts += message.value("text", "") + "\n";
  return texts;
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A console script on the same device that pays 1.00 of 3.00 and stops: the receipt stays open.
void LeavePartlyPaidReceipt(const TFamily& family, const TTill& till) {
  e2e::TRuvexHome console;
  console.WriteSettings({"DeviceAuto=0", "ComType=ctTcp", "Ipv4Address=127.0.0.1",
                         "Ipv4Port=" + std::to_string(till.Device.TcpPort()), std::string("FpType=") + family.FpType});
  console.Write("bon.txt",
                "FiscalBonStart;;;\r\n"
                "FiscalBonItem;Хляб;;А;1.50;2\r\n"
                "FiscalBonTotal;;;Cash;1\r\n");
  EXPECT_EQ(console.Run({"/writeBon", "/input:" + console.PathOf("bon.txt")}, {}).ExitCode, 0);
  ASSERT_TRUE(Has(console.ReturnText(), "ResultType: fprOk")) << console.ReturnText();
}

class DocumentEndingE2E : public ::testing::TestWithParam<TFamily> {};

// The device refuses to void a receipt with a payment, and to close it while something is due: the
// reset pays the rest in cash and closes it (Tremol: its pay-all-and-close command), and says so.
TEST_P(DocumentEndingE2E, ResetClosesAPartlyPaidReceipt) {
  const TFamily& family = GetParam();
  TTill till(family);
  LeavePartlyPaidReceipt(family, till);

  const TJson reset = till.Service->Post("/printers/till/reset", "").Json();
  EXPECT_EQ(reset["ok"], true) << reset.dump();
  EXPECT_TRUE(Has(Texts(reset), "paid in cash and it was closed as receipt 0000001")) << reset.dump();
  const std::string roll = till.Device.Roll();
  EXPECT_TRUE(Has(roll, "Бон № 0000001")) << roll;
  EXPECT_FALSE(Has(roll, "АНУЛИРАН")) << roll;
  const TJson next = till.Service->Post("/printers/till/receipt", kBread).Json();
  EXPECT_EQ(next["receiptNumber"], "0000002") << next.dump();
}

// A step refused after the payment (every footer line here): the receipt cannot be voided any
// more, so it is closed and printed, and the reply says which receipt that is.
TEST_P(DocumentEndingE2E, AStepRefusedAfterPaymentClosesTheReceipt) {
  const TFamily& family = GetParam();
  const std::string textLine = std::string(family.FpType) == "Tremol" ? "0x37" : "0x36";
  TTill till(family, {textLine + ":nak"});
  const TJson reply =
      till.Service
          ->Post("/printers/till/receipt",
                 R"({"items":[{"text":"Хляб","quantity":2,"unitPrice":1.2,"taxGroup":1},)"
                 R"({"type":"footer-comment","text":"Благодарим!"}],"payments":[{"paymentType":"cash","amount":5}]})")
          .Json();
  EXPECT_EQ(reply["ok"], false) << reply.dump();
  EXPECT_EQ(reply["receiptNumber"], "0000001") << reply.dump();
  EXPECT_TRUE(Has(Texts(reply), "After the refusal: The open receipt could not be cancelled")) << reply.dump();
  EXPECT_TRUE(Has(till.Device.Roll(), "Бон № 0000001")) << till.Device.Roll();
  EXPECT_EQ(till.Service->Post("/printers/till/receipt", kBread).Json()["receiptNumber"], "0000002");
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, DocumentEndingE2E, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& c) { return std::string(c.param.FpType); });

// The families whose invoice takes its recipient after the payment.
std::vector<TFamily> RecipientAfterPayment() {
  std::vector<TFamily> families;
  for (const TFamily& family : kFamilies)
    if (std::string(family.FpType) != "Tremol") families.push_back(family);
  return families;
}

class OpenInvoiceE2E : public ::testing::TestWithParam<TFamily> {};

// The connection breaks as the recipient goes out: the invoice stays open, paid, without its
// recipient, and the device closes it only with one. The reset gives it a placeholder recipient,
// closes it, and says that the invoice must be corrected.
TEST_P(OpenInvoiceE2E, ResetClosesAnOpenInvoiceWithAPlaceholderRecipient) {
  TTill till(GetParam(), {"0x39:hang-up*1"});
  const TJson lost = till.Service->Post("/printers/till/invoice", "{" + kRecipient + "," + kSale + "}").Json();
  EXPECT_EQ(lost["ok"], false) << lost.dump();

  const TJson reset = till.Service->Post("/printers/till/reset", "").Json();
  EXPECT_EQ(reset["ok"], true) << reset.dump();
  EXPECT_TRUE(Has(Texts(reset), "closed as receipt 0000001")) << reset.dump();
  EXPECT_TRUE(Has(Texts(reset), "placeholder (identifier 0000000000)")) << reset.dump();
  EXPECT_TRUE(Has(Texts(reset), "must be corrected (a credit note)")) << reset.dump();
  const std::string roll = till.Device.Roll();
  EXPECT_TRUE(Has(roll, "ФАКТУРА № 0000000001")) << roll;
  EXPECT_TRUE(Has(roll, "0000000000")) << roll;
  EXPECT_EQ(till.Service->Post("/printers/till/receipt", kBread).Json()["receiptNumber"], "0000002");
}

INSTANTIATE_TEST_SUITE_P(RecipientAfterPayment, OpenInvoiceE2E, ::testing::ValuesIn(RecipientAfterPayment()),
                         [](const ::testing::TestParamInfo<TFamily>& c) { return std::string(c.param.FpType); });

// The device refuses the recipient after the payment (as one does a VAT number shorter than it
// takes): the invoice is not left open but closed with a placeholder recipient, and the reply
// names the receipt and the invoice printed and that it must be corrected.
TEST(DocumentEndingE2E, ARefusedRecipientDoesNotLeaveTheInvoiceOpen) {
  TTill till(kFamilies[3], {"0x39:error=-112006*1"});
  ASSERT_EQ(std::string(kFamilies[3].FpType), "DatecsC");
  const TJson reply = till.Service
                          ->Post("/printers/till/invoice", "{" + kRecipient + "," + kSale +
                                                               R"(,"payments":[{"paymentType":"cash","amount":10}]})")
                          .Json();
  EXPECT_EQ(reply["ok"], false) << reply.dump();
  EXPECT_EQ(reply["receiptNumber"], "0000001") << reply.dump();
  EXPECT_EQ(reply["invoiceNumber"], "0000000001") << reply.dump();
  EXPECT_TRUE(Has(Texts(reply), "-112006")) << reply.dump();
  EXPECT_TRUE(Has(Texts(reply), "placeholder (identifier 0000000000)")) << reply.dump();
  EXPECT_TRUE(Has(Texts(reply), "must be corrected (a credit note)")) << reply.dump();
  EXPECT_TRUE(Has(till.Device.Roll(), "ФАКТУРА № 0000000001")) << till.Device.Roll();
  const TJson reset = till.Service->Post("/printers/till/reset", "").Json();
  EXPECT_TRUE(Has(Texts(reset), "No receipt was open")) << reset.dump();

  // A VAT number the device cannot take is refused before anything is sent.
  const std::string roll = till.Device.Roll();
  std::string shortVat = kRecipient;
  shortVat.replace(shortVat.find("BG123456789"), 11, "BG1");
  const TJson refused = till.Service->Post("/printers/till/invoice", "{" + shortVat + "," + kSale + "}").Json();
  EXPECT_EQ(refused["ok"], false);
  EXPECT_EQ(refused["messages"].back()["code"], "E401") << refused.dump();
  EXPECT_EQ(till.Device.Roll(), roll);
}

// Texts far longer than the device's fields are cut before anything is sent: the invoice and the
// credit note print, and nothing is left open.
TEST(DocumentEndingE2E, OverlongRecipientTextsAreCutBeforeSending) {
  TTill till(kFamilies[0]);
  ASSERT_EQ(std::string(kFamilies[0].FpType), "Daisy");
  std::string name230, name20000;
  for (int i = 0; i < 230; ++i) name230 += "Ж";
  for (int i = 0; i < 20000; ++i) name20000 += "Ж";
  const auto recipient = [](const std::string& parName) {
    return R"("recipient":{"name":")" + parName +
           R"(","identifier":"123456789","identifierType":"legal-registration","address":"ул. Витоша 1"})";
  };
  const TJson invoice =
      till.Service->Post("/printers/till/invoice", "{" + recipient(name230) + "," + kSale + "}").Json();
  ASSERT_EQ(invoice["ok"], true) << invoice.dump();
  EXPECT_TRUE(Has(till.Device.Roll(), "Име: ЖЖЖЖ")) << till.Device.Roll();

  const TJson creditNote =
      till.Service
          ->Post("/printers/till/creditnote",
                 "{" + recipient(name20000) + "," + kSale + R"(,"originalInvoiceNumber":"0000000001",)" +
                     R"("reason":"refund","receiptNumber":")" + invoice["receiptNumber"].get<std::string>() +
                     R"(","receiptDateTime":")" + invoice["receiptDateTime"].get<std::string>() +
                     R"(","fiscalMemorySerialNumber":")" + invoice["fiscalMemorySerialNumber"].get<std::string>() +
                     R"("})")
          .Json();
  EXPECT_EQ(creditNote["ok"], true) << creditNote.dump();
  EXPECT_EQ(till.Service->Post("/printers/till/receipt", kBread).Json()["ok"], true);
}

}  // namespace
