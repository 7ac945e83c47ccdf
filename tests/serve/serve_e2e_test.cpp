// `ruvex serve` end to end: the real executable against emulated devices, curl as the client. What
// reaches a device is read from the emulator's journal, what it printed from its paper roll.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "emulator/emu_device.h"
#include "platform/code_page.h"
#include "serve_harness.h"

namespace {

using serve_e2e::kFamilies;
using serve_e2e::TFamily;
using serve_e2e::TJson;
using serve_e2e::TService;
using serve_e2e::TTill;

const char* const kBread =
    R"({"uniqueSaleNumber":"DY448967-0001-0000001","items":[{"text":"Хляб","quantity":2,"unitPrice":1.2,"taxGroup":1},)"
    R"({"type":"comment","text":"пресен"}],"payments":[{"paymentType":"cash","amount":5}]})";

std::size_t Receipts(const std::string& roll) { return e2e::Occurrences(roll, "Бон № "); }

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
  if (family.Unmapped) {
    const std::string type = family.Unmapped;
    const TJson refused = service
                              .Post("/printers/till/receipt", R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}],)"
                                                              R"("payments":[{"paymentType":")" +
                                                                  type + R"(","amount":1}]})")
                              .Json();
    EXPECT_EQ(refused, TJson::parse(R"({"ok":false,"messages":[{"type":"error","code":"E412",)"
                                    R"("text":"payments[0]: payment type ')" +
                                    type + R"(' is not supported by this device"}]})"));
    EXPECT_EQ(till.Device.JournalLines().size(), sent);
  }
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

// Paper out (2.0), paper low (2.1) and a full fiscal memory (4.4) sit on the same bits in every framed
// family's status bytes, worded differently by each manual: the codes are the same on all of them.
// Datecs B has no paper-low bit.
class ServeConditionE2E : public ::testing::TestWithParam<TFamily> {};

TEST_P(ServeConditionE2E, PaperOutPaperLowAndAFullFiscalMemoryHaveTheirCodes) {
  const TFamily& family = GetParam();
  TTill till(family, {"status=2.0", "status=2.1", "status=4.4"});
  const std::size_t sent = till.Device.JournalLines().size();
  const TJson status = till.Service->Get("/printers/till/status").Json();
  EXPECT_EQ(till.Device.JournalLines().size(), sent + 1);  // the clock's reply carries the status
  ASSERT_TRUE(status.contains("messages")) << status.dump();
  EXPECT_EQ(status["ok"], false) << status.dump();
  std::vector<std::string> codes;
  for (const TJson& message : status["messages"])
    if (message.contains("code")) codes.push_back(message["code"]);
  for (const char* code : {"E301", "E201"})
    EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code << status.dump();
  const bool paperLowBit = std::string(family.FpType) != "DatecsB";
  EXPECT_EQ(std::find(codes.begin(), codes.end(), "W301") != codes.end(), paperLowBit) << status.dump();
  // The faults are in the status bytes; the clock in the same reply is read all the same.
  EXPECT_NE(status["deviceDateTime"], "0001-01-01T00:00:00") << status.dump();
}

INSTANTIATE_TEST_SUITE_P(FramedFamilies, ServeConditionE2E, ::testing::ValuesIn(kFamilies, kFamilies + 5),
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

// The closing's reply is lost: the device printed the receipt, the service cannot know it until the
// device answers again. The repeat after a restart asks it first: printed, under the next number.
TEST(ServeE2E, KilledMidReceiptTheRepeatAfterARestartPrintsNothing) {
  TTill till(kFamilies[0], {"0x38:silence"});
  const TJson accepted = till.Service->Post("/printers/till/receipt?taskId=sale-18&asyncTimeout=0", kBread).Json();
  EXPECT_EQ(accepted, TJson::parse(R"({"taskId":"sale-18"})"));
  ASSERT_TRUE(serve_e2e::WaitForJournal(till.Device, till.Home.Folder(), "till", "cmd=38"));
  till.Service->Kill();
  const std::size_t sent = till.Device.JournalLines().size();

  till.Service = std::make_unique<TService>(till.Home, std::vector<std::string>{});
  const TJson repeated = till.Service->Post("/printers/till/receipt?taskId=sale-18", kBread).Json();
  EXPECT_EQ(repeated["ok"], true) << repeated.dump();
  EXPECT_EQ(repeated["receiptNumber"], "0000001");
  EXPECT_NE(repeated["receiptDateTime"], "0001-01-01T00:00:00");
  // Only reads went out: the status, the receipt state and number, the clock.
  const std::vector<std::string> lines = till.Device.JournalLines();
  for (std::size_t i = sent; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    EXPECT_TRUE(line.find("cmd=5A") != std::string::npos || line.find("cmd=4C") != std::string::npos ||
                line.find("cmd=71") != std::string::npos || line.find("cmd=3E") != std::string::npos)
        << line;
  }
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

// A ";" in a text is the client's: on a family whose fields are not separated by it, it reaches the
// device as written.
TEST(ServeE2E, SemicolonsInTextsReachTheDevice) {
  TTill till(kFamilies[0]);
  const TJson receipt =
      till.Service
          ->Post("/printers/till/receipt", R"({"items":[{"text":"Хляб; бял","unitPrice":1.2,"taxGroup":1},)"
                                           R"({"type":"comment","text":"пресен; топъл"}]})")
          .Json();
  EXPECT_EQ(receipt["ok"], true) << receipt.dump();
  const auto hex = [](const std::string& utf8) { return emulator::HexBytes(platform::Utf8ToAnsi(utf8)); };
  const std::vector<std::string> journal = till.Device.JournalLines();
  for (const std::string& sent : {"cmd=31 data=" + hex("Хляб; бял\n\tА1.2*1"), "cmd=36 data=" + hex("пресен; топъл")})
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(), [&](const std::string& line) {
      return line.find(sent) != std::string::npos;
    })) << sent;
  EXPECT_NE(till.Device.Roll().find("пресен; топъл"), std::string::npos) << till.Device.Roll();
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
  TTill till(kFamilies[3]);  // Datecs C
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
      {"/printers/till/receipt", R"({"items":[{"text":"A","unitPrice":"1,00","taxGroup":1}]})", 400, ""},
      {"/printers/till/receipt", R"({"items":[{"type":"gift","text":"A"}]})", 400, ""},
      {"/printers/nowhere/receipt", R"({"items":[]})", 404, ""},
      {"/printers/till/receipt", R"({"items":[{"text":"A","unitPrice":1,"taxGroup":9}]})", 200, "E411"},
      {"/printers/till/receipt",
       R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1,"priceModifierType":"discount-percent","priceModifierValue":100}]})",
       200, "E403"},
      {"/printers/till/receipt",
       R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1,"priceModifierType":"discount-amount","priceModifierValue":2}]})",
       200, "E407"},
      {"/printers/till/receipt",
       R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}],"payments":[{"paymentType":"bank","amount":1}]})", 200,
       "E412"},
      {"/printers/till/receipt",
       R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}],"payments":[{"paymentType":"card","amount":2}]})", 200,
       "E406"},
      {"/printers/till/receipt", R"({"items":[{"text":"A\nZReport","unitPrice":1,"taxGroup":1}]})", 200, "E407"},
      {"/printers/till/receipt",
       R"({"items":[{"text":"A","unitPrice":3,"taxGroup":1}],"payments":[{"paymentType":"cash","amount":2}]})", 200,
       "E406"},
      {"/printers/till/invoice", R"({"items":[{"text":"A","unitPrice":1,"taxGroup":1}]})", 200, "E401"},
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

// A serial device named in the settings is asked for its status once and served under its id; its
// port is not probed. A status is one request on every family; a Tremol, whose status names no
// model, is asked for its model name too.
TEST(ServeE2E, ASerialPrinterOfTheSettingsIsServedWithoutAProbe) {
  for (const TFamily& family : kFamilies) {
    e2e::TRuvexHome home;
    e2e::TEmulator device(home.Folder(), "front", {"--family", family.Emulated, "--pty"});
    home.WriteSettings({"ServePrinters=front", std::string("FpType.front=") + family.FpType,
                        "ComPort.front=" + device.Where(), "ComBaudRate.front=115200"});
    TService service(home, {device.Where()});
    const std::size_t detection = std::string(family.FpType) == "Tremol" ? 2u : 1u;
    EXPECT_EQ(device.JournalLines().size(), detection) << family.FpType;  // no probe
    const TJson printers = service.Get("/printers").Json();
    ASSERT_EQ(printers.size(), 1u) << printers.dump();
    EXPECT_EQ(printers["front"]["serialNumber"], family.FpNo);
    // The emulator's family names are the uri's.
    EXPECT_EQ(printers["front"]["uri"], std::string("ruvex.") + family.Emulated + ".com://" + device.Where());
    const TJson status = service.Get("/printers/front/status").Json();
    EXPECT_EQ(status["ok"], true) << status.dump();
    EXPECT_NE(status["deviceDateTime"], "0001-01-01T00:00:00");
    EXPECT_EQ(device.JournalLines().size(), detection + 1) << family.FpType;
  }
}

// A page of another origin reaches no device, also with the requests a browser sends without asking
// (a plain-text body, an image); programs and the allowed page print as before.
TEST(ServeE2E, PagesOfOtherOriginsReachNoDevice) {
  TTill till(kFamilies[0], {}, {"ServeAllowedOrigins=http://localhost:3000"});
  const TService& service = *till.Service;
  const std::size_t sent = till.Device.JournalLines().size();
  const auto post = [&](const std::string& path, const std::vector<std::string>& headers) {
    std::vector<std::string> args{"-X", "POST", "--data-binary", kBread};
    for (const std::string& header : headers) args.insert(args.end(), {"-H", header});
    return service.Get(path, args);
  };
  const struct {
    std::string Path;
    std::vector<std::string> Headers;
    int Status;
  } refused[] = {
      {"/printers/till/receipt", {"Origin: http://shop.example", "Content-Type: text/plain"}, 403},
      {"/printers/till/receipt", {"Origin: http://shop.example", "Content-Type: application/json"}, 403},
      {"/printers/till/receipt", {"Origin: null", "Content-Type: application/json"}, 403},
      {"/printers/till/receipt", {"Content-Type: text/plain"}, 415},
      {"/printers/till/receipt", {"Content-Type: application/x-www-form-urlencoded"}, 415},
  };
  for (const auto& c : refused) EXPECT_EQ(post(c.Path, c.Headers).Status, c.Status) << c.Headers[0];
  EXPECT_EQ(service.Get("/printers/till/status", {"-H", "Sec-Fetch-Site: cross-site"}).Status, 403);
  EXPECT_EQ(service.Get("/service/detect", {"-H", "Origin: http://shop.example"}).Status, 403);
  EXPECT_EQ(till.Device.JournalLines().size(), sent);
  EXPECT_EQ(till.Device.Roll(), "");

  // Preflights as before: the allowed origin is told what it may send, another is told nothing.
  for (const bool allowed : {true, false}) {
    const std::string origin = allowed ? "http://localhost:3000" : "http://shop.example";
    const std::string name = allowed ? "headers.allowed" : "headers.other";
    const auto preflight =
        service.Get("/printers/till/receipt", {"-X", "OPTIONS", "-H", "Origin: " + origin, "-H",
                                               "Access-Control-Request-Method: POST", "-D", till.Home.PathOf(name)});
    EXPECT_EQ(preflight.Status, 204);
    const std::string answer = till.Home.Read(name);
    EXPECT_EQ(answer.find("Access-Control-Allow-Origin: " + origin + "\r\n") != std::string::npos, allowed) << answer;
    EXPECT_EQ(answer.find("Access-Control-Allow-Headers: Content-Type\r\n") != std::string::npos, allowed) << answer;
  }

  const TJson program = service.Post("/printers/till/receipt", kBread).Json();
  EXPECT_EQ(program["receiptNumber"], "0000001") << program.dump();
  const TJson page =
      post("/printers/till/receipt", {"Origin: http://localhost:3000", "Content-Type: application/json; charset=utf-8"})
          .Json();
  EXPECT_EQ(page["receiptNumber"], "0000002") << page.dump();
  EXPECT_EQ(Receipts(till.Device.Roll()), 2u);
  EXPECT_EQ(service.Get("/printers/till/xreport", {"-X", "POST"}).Json()["ok"], true);  // no body at all
}

// On start the journal keeps finished tasks as long as the settings say; older ids are free again.
TEST(ServeE2E, FinishedTasksPastTheRetentionAreForgottenOnStart) {
  TTill till(kFamilies[0], {}, {"ServeTaskRetentionDays=1"});
  till.Service->Kill();
  till.Home.Write(
      "ruvex.tasks",
      R"({"id":"old","state":"accepted","time":"2020-01-01T09:00:00","printer":"till","operation":"receipt"})"
      "\n"
      R"({"id":"old","state":"finished","time":"2020-01-01T09:00:01","reply":{"ok":true}})"
      "\n"
      R"({"id":"killed","state":"accepted","time":"2020-01-01T09:01:00","printer":"till","operation":"receipt"})"
      "\n");
  till.Service = std::make_unique<TService>(till.Home, std::vector<std::string>{});
  EXPECT_EQ(till.Service->Get("/printers/taskinfo?id=old").Json()["taskStatus"], "unknown");
  EXPECT_EQ(till.Service->Get("/printers/taskinfo?id=killed").Json()["taskStatus"], "finished");
  EXPECT_EQ(till.Service->Post("/printers/till/receipt?taskId=old", kBread).Json()["receiptNumber"], "0000001");
  EXPECT_EQ(till.Home.Read("ruvex.tasks").find(R"("id":"old","state":"accepted","time":"2020)"), std::string::npos);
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
