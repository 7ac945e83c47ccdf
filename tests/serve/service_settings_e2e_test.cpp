// The /service settings take effect while the service runs: excluded ports, the detection
// timeout, the printers' properties and the web access, each changed through the API and seen in
// what the service then does.
#include <gtest/gtest.h>

#include <algorithm>

#include "emulator/emu_device.h"
#include "platform/code_page.h"
#include "serve_harness.h"

namespace {

using serve_e2e::TJson;
using serve_e2e::TService;
using serve_e2e::TTill;

std::vector<std::string> Ids(const TJson& printers) {
  std::vector<std::string> ids;
  for (const auto& [id, info] : printers.items()) ids.push_back(id);
  return ids;
}

// A port just excluded lets go of the printer a probe found there, and no detection probes it
// again until it is no longer excluded.
TEST(ServiceSettingsE2E, AnExcludedPortIsLeftAlone) {
  e2e::TRuvexHome home;
  e2e::TEmulator daisy(home.Folder(), "daisy", {"--family", "daisy", "--pty"});
  e2e::TEmulator tremol(home.Folder(), "tremol", {"--family", "tremol", "--pty"});
  TService service(home, {daisy.Where(), tremol.Where()});
  ASSERT_EQ(Ids(service.Get("/printers").Json()), (std::vector<std::string>{"dy448967", "zk133759"}));

  const TJson vars =
      service.Post("/service/excludeports", TJson{{"ExcludePortList", "com9;" + tremol.Where()}}.dump()).Json();
  std::string upper = tremol.Where();
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
  EXPECT_EQ(vars["excludePortList"], "COM9, " + upper);
  EXPECT_EQ(Ids(service.Get("/printers").Json()), std::vector<std::string>{"dy448967"});
  EXPECT_EQ(service.Get("/printers/zk133759/status").Status, 404);

  const std::size_t heard = tremol.JournalLines().size();
  EXPECT_EQ(service.Get("/service/detect").Status, 200);
  EXPECT_EQ(Ids(service.Get("/printers").Json()), std::vector<std::string>{"dy448967"});
  EXPECT_EQ(tremol.JournalLines().size(), heard);  // not probed

  service.Post("/service/excludeports", R"({"ExcludePortList": ""})");
  EXPECT_EQ(service.Get("/service/detect").Status, 200);
  EXPECT_EQ(Ids(service.Get("/printers").Json()), (std::vector<std::string>{"dy448967", "zk133759"}));
}

// A port nobody answers on would hold a detection through every family at every speed; the
// detection timeout ends its probe, and a device that answered in time is served.
TEST(ServiceSettingsE2E, TheDetectionTimeoutBoundsTheProbe) {
  e2e::TRuvexHome home;
  e2e::TEmulator daisy(home.Folder(), "daisy", {"--family", "daisy", "--pty"});
  e2e::TSilentPort silent;
  home.WriteSettings({"ServeAutoDetect=0"});
  TService service(home, {daisy.Where(), silent.Path()});
  EXPECT_EQ(service.Post("/service/detectiontimeout", R"({"DetectionTimeout": "1"})").Json()["detectionTimeout"], 1);
  EXPECT_EQ(service.Get("/service/toggleautodetect").Json()["autoDetect"], true);

  EXPECT_EQ(service.Get("/service/detect").Status, 200);
  EXPECT_EQ(Ids(service.Get("/printers").Json()), std::vector<std::string>{"dy448967"});
  const std::string log = home.Read("ruvex.log");
  EXPECT_NE(log.find("Port " + silent.Path() + ": the detection time ran out"), std::string::npos) << log;
  EXPECT_EQ(log.find("Port " + daisy.Where() + ": the detection time ran out"), std::string::npos) << log;
}

// A payment type mapped to a code of the device is offered and sent with that code; text lengths
// of the properties cut the texts; the payment terminal options have no meaning here.
TEST(ServiceSettingsE2E, PrinterPropertiesApplyToTheDeviceWithThatSerial) {
  TTill till(serve_e2e::kFamilies[0]);  // Daisy: no code of its own for "bank"
  TService& service = *till.Service;
  const TJson before = service.Get("/printers/till").Json();
  ASSERT_EQ(before["supportedPaymentTypes"], TJson::parse(R"(["cash","check","card"])"));

  EXPECT_EQ(service.Post("/service/printersprops", R"({"dy448967":{"paymentTypeMappings":{"bank":"D;"}}})").Status,
            400);
  const TJson props = TJson::parse(
      R"({"DY448967":{"paymentTypeMappings":{"bank":"D"},"printerConstants":{"itemTextMaxLength":"5"},)"
      R"("printerOptions":{"usePaymentTerminal":"True"}},"OTHER1":{"printerConstants":{"itemTextMaxLength":"3"}}})");
  EXPECT_EQ(service.Post("/service/printersprops", props.dump()).Json(), props);
  const TJson after = service.Get("/printers/till").Json();
  EXPECT_EQ(after["supportedPaymentTypes"], TJson::parse(R"(["cash","check","card","bank"])"));
  EXPECT_EQ(after["itemTextMaxLength"], 5);
  EXPECT_EQ(after["commentTextMaxLength"], before["commentTextMaxLength"]);
  EXPECT_EQ(after["usePaymentTerminal"], false);

  const TJson receipt =
      service
          .Post("/printers/till/receipt", R"({"items":[{"text":"Хлебче","unitPrice":2,"taxGroup":1}],)"
                                          R"("payments":[{"paymentType":"bank","amount":2}]})")
          .Json();
  EXPECT_EQ(receipt["ok"], true) << receipt.dump();
  const auto hex = [](const std::string& utf8) { return emulator::HexBytes(platform::Utf8ToAnsi(utf8)); };
  const std::vector<std::string> journal = till.Device.JournalLines();
  for (const std::string& sent : {"cmd=31 data=" + hex("Хлебч\n\tА2*1"), "cmd=35 data=" + hex("\n\tD2")})
    EXPECT_TRUE(std::any_of(journal.begin(), journal.end(),
                            [&](const std::string& line) { return line.find(sent) != std::string::npos; }))
        << sent;
}

// A change of the web access holds from the next request on, without a restart.
TEST(ServiceSettingsE2E, WebAccessHoldsFromTheNextRequest) {
  TTill till(serve_e2e::kFamilies[0]);
  TService& service = *till.Service;
  const auto statusFrom = [&](const std::string& origin) {
    return service.Get("/printers/till/status", {"-H", "Origin: " + origin}).Status;
  };
  EXPECT_EQ(statusFrom("http://shop.example"), 200);  // any origin by default

  const TJson vars =
      service.Post("/service/webaccess", R"({"allowedOrigins":["http://localhost:3000"],"enablePrivateNetwork":true})")
          .Json();
  EXPECT_EQ(vars["webAccess"], TJson::parse(R"({"allowedOrigins":["http://localhost:3000"],"enablePrivateNetwork":true})"));
  EXPECT_EQ(statusFrom("http://shop.example"), 403);
  EXPECT_EQ(statusFrom("http://localhost:3000"), 200);
  const std::string headers = till.Home.PathOf("preflight");
  service.Get("/printers/till/status", {"-X", "OPTIONS", "-H", "Origin: http://localhost:3000", "-H",
                                        "Access-Control-Request-Method: GET", "-H",
                                        "Access-Control-Request-Private-Network: true", "-D", headers});
  EXPECT_NE(till.Home.Read("preflight").find("Access-Control-Allow-Private-Network: true"), std::string::npos);

  service.Post("/service/webaccess", R"({"allowedOrigins":["*"]})");
  EXPECT_EQ(statusFrom("http://shop.example"), 200);
}

}  // namespace
