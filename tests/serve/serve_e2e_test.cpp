// `ruvex serve` end to end: the real executable against emulated devices, curl as the client. What
// reaches a device is read from the emulator's journal, what it printed from its paper roll.
#include <gtest/gtest.h>

#include <thread>

#include "serve_harness.h"

namespace {

using serve_e2e::TJson;
using serve_e2e::TService;

struct TFamily {
  const char* Emulated;
  const char* FpType;
  const char* FpNo;
  const char* FpMem;
};

void PrintTo(const TFamily& family, std::ostream* out) { *out << family.FpType; }

const TFamily kFamilies[] = {
    {"daisy", "Daisy", "DY448967", "36607003"},      {"datecs-a", "DatecsA", "DT517985", "02517985"},
    {"datecs-b", "DatecsB", "DT636414", "02636414"}, {"datecs-c", "DatecsC", "DT279013", "02279013"},
    {"eltrade", "Eltrade", "ED311662", "44311662"},  {"tremol", "Tremol", "ZK133759", "50163145"},
};

const char* const kBread =
    R"({"uniqueSaleNumber":"DY448967-0001-0000001","items":[{"text":"Хляб","quantity":2,"unitPrice":1.2,"taxGroup":1},)"
    R"({"type":"comment","text":"пресен"}],"payments":[{"paymentType":"cash","amount":5}]})";

std::size_t Receipts(const std::string& roll) { return e2e::Occurrences(roll, "Бон № "); }

// One emulated device of the family over TCP, named "till", and the service.
struct TTill : serve_e2e::TTill {
  explicit TTill(const TFamily& family, const std::vector<std::string>& faults = {})
      : serve_e2e::TTill(family.Emulated, family.FpType, faults) {}
};

class ServeFamilyE2E : public ::testing::TestWithParam<TFamily> {};

TEST_P(ServeFamilyE2E, ListsReadsPrintsReversesMovesCashAndReports) {
  const TFamily& family = GetParam();
  TTill till(family);
  const TService& service = *till.Service;

  const TJson printers = service.Get("/printers").Json();
  ASSERT_TRUE(printers.contains("till")) << printers.dump();
  EXPECT_EQ(printers["till"]["serialNumber"], family.FpNo);
  EXPECT_EQ(printers["till"]["fiscalMemorySerialNumber"], family.FpMem);

  const TJson status = service.Get("/printers/till/status").Json();
  EXPECT_EQ(status["ok"], true) << status.dump();
  EXPECT_NE(status["deviceDateTime"], "0001-01-01T00:00:00");

  const TJson receipt = service.Post("/printers/till/receipt", kBread).Json();
  EXPECT_EQ(receipt["ok"], true) << receipt.dump();
  EXPECT_EQ(receipt["receiptNumber"], "0000001");
  EXPECT_EQ(receipt["receiptAmount"], 2.4);
  EXPECT_EQ(receipt["fiscalMemorySerialNumber"], family.FpMem);
  const std::string roll = till.Device.Roll();
  EXPECT_EQ(Receipts(roll), 1u) << roll;
  for (const char* piece : {"Хляб", "2.000 x 1.20", "пресен"}) EXPECT_NE(roll.find(piece), std::string::npos) << piece;

  TJson reversal = TJson::parse(kBread);
  reversal["receiptNumber"] = receipt["receiptNumber"];
  reversal["receiptDateTime"] = receipt["receiptDateTime"];
  reversal["fiscalMemorySerialNumber"] = receipt["fiscalMemorySerialNumber"];
  reversal["reason"] = "refund";
  const TJson reversed = service.Post("/printers/till/reversalreceipt", reversal.dump()).Json();
  EXPECT_EQ(reversed["ok"], true) << reversed.dump();

  // A payment type the family lacks: refused whole, nothing sent.
  const std::size_t sent = till.Device.JournalLines().size();
  const TJson cheque = service
                           .Post("/printers/till/receipt", R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}],)"
                                                           R"("payments":[{"paymentType":"check","amount":1}]})")
                           .Json();
  EXPECT_EQ(cheque, TJson::parse(R"({"ok":false,"messages":[{"type":"error","code":"E412",)"
                                 R"("text":"payments[0]: payment type 'check' is not supported by this device"}]})"));
  EXPECT_EQ(till.Device.JournalLines().size(), sent);
  for (const char* operation : {"deposit", "withdraw"}) {
    const TJson moved = service.Post(std::string("/printers/till/") + operation, R"({"amount":12.5})").Json();
    EXPECT_EQ(moved["ok"], true) << operation << moved.dump();
  }

  const TJson report = service.Post("/printers/till/xreport", "").Json();
  EXPECT_EQ(report["ok"], true) << report.dump();
  EXPECT_EQ(Receipts(till.Device.Roll()), 2u) << till.Device.Roll();
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, ServeFamilyE2E, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& c) { return std::string(c.param.FpType); });

TEST(ServeE2E, TheSameTaskIdPrintsOnceAndAnswersTheSame) {
  TTill till(kFamilies[0]);
  const auto first = till.Service->Post("/printers/till/receipt?taskId=sale-17", kBread);
  const std::size_t sent = till.Device.JournalLines().size();
  const auto second = till.Service->Post("/printers/till/receipt?taskId=sale-17", kBread);
  EXPECT_EQ(first.Json()["ok"], true) << first.Body;
  EXPECT_EQ(second.Body, first.Body);
  EXPECT_EQ(till.Device.JournalLines().size(), sent);
  EXPECT_EQ(Receipts(till.Device.Roll()), 1u);
  const TJson info = till.Service->Get("/printers/taskinfo?id=sale-17").Json();
  EXPECT_EQ(info["taskStatus"], "finished");
  EXPECT_EQ(info["result"], first.Json());
}

// The closing's reply is lost: the device printed the receipt, the service cannot know it.
TEST(ServeE2E, KilledMidReceiptTheRepeatAfterARestartPrintsNothing) {
  TTill till(kFamilies[0], {"0x38:silence"});
  const TJson accepted = till.Service->Post("/printers/till/receipt?taskId=sale-18&asyncTimeout=0", kBread).Json();
  EXPECT_EQ(accepted, TJson::parse(R"({"taskId":"sale-18"})"));
  ASSERT_TRUE(serve_e2e::WaitForJournal(till.Device, till.Home.Folder(), "till", "cmd=38"));
  till.Service->Kill();
  const std::size_t sent = till.Device.JournalLines().size();

  till.Service = std::make_unique<TService>(till.Home, std::vector<std::string>{});
  const TJson repeated = till.Service->Post("/printers/till/receipt?taskId=sale-18", kBread).Json();
  EXPECT_EQ(repeated["ok"], false);
  EXPECT_EQ(repeated["messages"][0]["code"], "E999") << repeated.dump();
  EXPECT_EQ(repeated["receiptNumber"], "");
  // Detection asked for the status once; no receipt line went out again.
  for (std::size_t i = sent; i < till.Device.JournalLines().size(); ++i)
    EXPECT_NE(till.Device.JournalLines()[i].find("cmd=5A"), std::string::npos) << till.Device.JournalLines()[i];
  EXPECT_EQ(Receipts(till.Device.Roll()), 1u);
}

TEST(ServeE2E, DeviceSilentAtTheClosingLeavesTheOutcomeUnknown) {
  TTill till(kFamilies[0], {"0x38:silence"});
  const TJson reply = till.Service->Post("/printers/till/receipt", kBread).Json();
  EXPECT_EQ(reply["ok"], false);
  EXPECT_EQ(reply["outcomeUnknown"], true) << reply.dump();
  const std::string last = reply["messages"].back()["text"];
  EXPECT_EQ(reply["messages"].back()["code"], "E101");
  EXPECT_NE(last.find("The outcome of the receipt is unknown: the device stopped answering at FiscalBonEnd"),
            std::string::npos)
      << last;
  // Nothing was sent to void it: the receipt may well be printed.
  for (const std::string& line : till.Device.JournalLines()) EXPECT_EQ(line.find("cmd=3C"), std::string::npos) << line;
}

// Out of paper when the service starts: the printer is still served, and its status says why it
// does not print.
TEST(ServeE2E, APrinterOutOfPaperIsServedAndItsStatusSaysSo) {
  TTill till(kFamilies[0], {"status=2.0"});
  EXPECT_TRUE(till.Service->Get("/printers").Json().contains("till"));
  const TJson status = till.Service->Get("/printers/till/status").Json();
  EXPECT_EQ(status["ok"], false);
  EXPECT_EQ(status["messages"][0], TJson::parse(R"({"type":"error","code":"E301","text":"(2.0*) Няма хартия"})"))
      << status.dump();
}

TEST(ServeE2E, RefusedRequestsNeverReachTheDevice) {
  TTill till(kFamilies[3]);  // Datecs C sells in group А only
  const TService& service = *till.Service;
  const std::size_t sent = till.Device.JournalLines().size();
  struct TCase {
    std::string Path;
    const char* Body;
    int Status;
    const char* Code;  // of the first message; "" for HTTP errors
  };
  const TCase cases[] = {
      {"/printers/till/receipt", R"({"items":[)", 400, ""},
      {"/printers/till/receipt", R"({"payments":[]})", 400, ""},
      {"/printers/till/receipt", R"({"items":[{"text":"A","unitPrice":"1","taxGroup":1}]})", 400, ""},
      {"/printers/till/receipt", R"({"items":[{"type":"gift","text":"A"}]})", 400, ""},
      {"/printers/nowhere/receipt", R"({"items":[]})", 404, ""},
      {"/printers/till/receipt", R"({"items":[{"text":"A","unitPrice":1,"taxGroup":2}]})", 200, "E411"},
      {"/printers/till/receipt",
       R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1,"priceModifierType":"discount-percent","priceModifierValue":5}]})",
       200, "E413"},
      {"/printers/till/receipt", R"({"items":[{"text":"A\nZReport","unitPrice":1,"taxGroup":1}]})", 200, "E407"},
      {"/printers/till/receipt",
       R"({"items":[{"text":"A","unitPrice":3,"taxGroup":1}],"payments":[{"paymentType":"cash","amount":2}]})", 200,
       "E406"},
      {"/printers/till/invoice", R"({"items":[]})", 200, "E413"},
      {"/printers/till/xreport?taskId=" + std::string(61, 'x'), "", 200, "E110"},
      {"/printers/till/xreport?taskId=a%01b", "", 200, "E110"},
  };
  for (const TCase& c : cases) {
    const auto result = service.Post(c.Path, c.Body);
    EXPECT_EQ(result.Status, c.Status) << c.Path << " " << c.Body << "\n" << result.Body;
    if (*c.Code) {
      EXPECT_EQ(result.Json()["messages"][0]["code"], c.Code) << c.Body << "\n" << result.Body;
    }
  }
  EXPECT_EQ(service.Post("/printers/till/receipt", std::string(70000, ' ')).Status, 413);
  EXPECT_EQ(till.Device.JournalLines().size(), sent);
  EXPECT_EQ(till.Device.Roll(), "");

  // A web page on this computer may call the service.
  const auto preflight =
      service.Get("/printers/till/receipt", {"-X", "OPTIONS", "-H", "Origin: http://localhost:3000", "-H",
                                             "Access-Control-Request-Method: POST", "-D", till.Home.PathOf("headers")});
  EXPECT_EQ(preflight.Status, 204);
  const std::string headers = till.Home.Read("headers");
  for (const char* header :
       {"Access-Control-Allow-Origin: http://localhost:3000\r\n",
        "Access-Control-Allow-Methods: GET, POST, OPTIONS\r\n", "Access-Control-Allow-Headers: Content-Type\r\n"})
    EXPECT_NE(headers.find(header), std::string::npos) << header << headers;
}

// Two devices, one found on a serial port and one named in the settings, served at the same time.
TEST(ServeE2E, TwoDevicesAtOnce) {
  e2e::TRuvexHome home;
  e2e::TEmulator serial(home.Folder(), "serial", {"--family", "daisy", "--pty"});
  e2e::TEmulator tcp(home.Folder(), "tcp", {"--family", "datecs-c", "--tcp", "0"});
  std::vector<std::string> settings{"ServePrinters=front"};
  for (const std::string& line : serve_e2e::TcpPrinterSettings("front", "DatecsC", tcp.TcpPort()))
    settings.push_back(line);
  home.WriteSettings(settings);
  TService service(home, {serial.Where()});
  const TJson printers = service.Get("/printers").Json();
  ASSERT_TRUE(printers.contains("dy448967")) << printers.dump();
  ASSERT_TRUE(printers.contains("front")) << printers.dump();

  auto sell = [&](const std::string& id, std::vector<TJson>& replies) {
    for (int i = 0; i < 3; ++i) {
      replies.push_back(service.Post("/printers/" + id + "/receipt", kBread).Json());
      replies.push_back(service.Get("/printers/" + id + "/status").Json());
    }
  };
  std::vector<TJson> serialReplies, tcpReplies;
  std::thread other([&] { sell("dy448967", serialReplies); });
  sell("front", tcpReplies);
  other.join();
  for (const auto* replies : {&serialReplies, &tcpReplies})
    for (const TJson& reply : *replies) EXPECT_EQ(reply["ok"], true) << reply.dump();
  EXPECT_EQ(Receipts(serial.Roll()), 3u);
  EXPECT_EQ(Receipts(tcp.Roll()), 3u);
  for (const auto* device : {&serial, &tcp})
    for (const std::string& line : device->JournalLines()) EXPECT_EQ(line.find("repeat"), std::string::npos) << line;
}

}  // namespace
