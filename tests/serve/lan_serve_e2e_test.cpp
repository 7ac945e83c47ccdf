// `ruvex serve` and a Tremol on the network: each printer's LAN password from the settings, the
// device's refusals as the job's error, and a connection the device closes mid-job followed by a
// working job on a fresh connection.
#include <gtest/gtest.h>

#include "serve_harness.h"

namespace {

using serve_e2e::TJson;
using serve_e2e::TService;

const char* const kBread =
    R"({"uniqueSaleNumber":"ZK133759-0001-0000001","items":[{"text":"Хляб","quantity":2,"unitPrice":1.2,"taxGroup":1}],)"
    R"("payments":[{"paymentType":"cash","amount":5}]})";

TEST(LanServeE2E, EachPrinterTakesItsPasswordAndARefusalIsTheJobsError) {
  e2e::TRuvexHome home;
  e2e::TEmulator front(home.Folder(), "front", {"--family", "tremol", "--tcp", "0", "--lan-password", "1234"});
  e2e::TEmulator back(home.Folder(), "back", {"--family", "tremol", "--tcp", "0", "--lan-password", "1234"});
  std::vector<std::string> settings{"ServePrinters=front,back", "LanPassword.front=1234", "LanPassword.back=12345"};
  for (const auto& [id, device] : {std::pair<const char*, const e2e::TEmulator*>{"front", &front}, {"back", &back}})
    for (const std::string& line : serve_e2e::TcpPrinterSettings(id, "Tremol", device->TcpPort()))
      settings.push_back(line);
  home.WriteSettings(settings);
  TService service(home, {});

  const TJson receipt = service.Post("/printers/front/receipt", kBread).Json();
  EXPECT_EQ(receipt["ok"], true) << receipt.dump();
  EXPECT_EQ(e2e::Occurrences(front.Roll(), "Бон № "), 1u) << front.Roll();

  // The printer with the wrong password is listed, and every job on it says what to fix.
  const TJson printers = service.Get("/printers").Json();
  EXPECT_TRUE(printers.contains("back")) << printers.dump();
  const std::string reason = "The device at 127.0.0.1:" + std::to_string(back.TcpPort()) +
                             " says the LAN password is wrong: check LanPassword.back in the settings";
  for (const TJson& reply :
       {service.Get("/printers/back/status").Json(), service.Post("/printers/back/receipt", kBread).Json()}) {
    EXPECT_EQ(reply["ok"], false) << reply.dump();
    ASSERT_FALSE(reply["messages"].empty()) << reply.dump();
    EXPECT_EQ(reply["messages"].back()["code"], "E101");
    EXPECT_EQ(reply["messages"].back()["text"], reason);
  }
  for (const std::string& line : back.JournalLines()) EXPECT_EQ(line.find("cmd="), std::string::npos) << line;
}

TEST(LanServeE2E, AConnectionTheDeviceClosesMidStatusIsFollowedByAWorkingJob) {
  e2e::TRuvexHome home;
  e2e::TEmulator till(home.Folder(), "till", {"--family", "tremol", "--tcp", "0", "--fault", "0x68:hang-up*1"});
  std::vector<std::string> settings{"ServePrinters=till"};
  for (const std::string& line : serve_e2e::TcpPrinterSettings("till", "Tremol", till.TcpPort()))
    settings.push_back(line);
  home.WriteSettings(settings);
  TService service(home, {});

  const TJson broken = service.Get("/printers/till/status").Json();
  EXPECT_EQ(broken["ok"], false) << broken.dump();
  const TJson status = service.Get("/printers/till/status").Json();
  EXPECT_EQ(status["ok"], true) << status.dump();
  const TJson receipt = service.Post("/printers/till/receipt", kBread).Json();
  EXPECT_EQ(receipt["ok"], true) << receipt.dump();
  // The requests count on across the connections: none is taken for a repeat of an earlier one.
  for (const std::string& line : till.JournalLines()) EXPECT_EQ(line.find("repeat"), std::string::npos) << line;
}

}  // namespace
