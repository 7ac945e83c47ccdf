// `ruvex serve` as an installed service runs it: its files in a data folder of their own, stopped
// by the init system's SIGTERM while a device is printing.
#include <gtest/gtest.h>

#include <filesystem>

#include "serve_harness.h"

namespace {

using serve_e2e::TJson;
using serve_e2e::TService;

const char* const kBread =
    R"({"uniqueSaleNumber":"DY448967-0001-0000001","items":[{"text":"Хляб","quantity":2,"unitPrice":1.2,"taxGroup":1}],)"
    R"("payments":[{"paymentType":"cash","amount":5}]})";

// A Daisy over TCP whose receipt closing answers late, and a data folder below the home whose
// settings name it.
struct TInstalled {
  e2e::TRuvexHome Home;
  e2e::TEmulator Device{Home.Folder(), "till", {"--family", "daisy", "--tcp", "0", "--fault", "0x38:delay=1500*1"}};
  std::string Data = Home.PathOf("data");

  TInstalled() {
    std::filesystem::create_directories(Data);
    std::string settings = "ServePrinters=till\r\n";
    for (const std::string& line : serve_e2e::TcpPrinterSettings("till", "Daisy", Device.TcpPort()))
      settings += line + "\r\n";
    Home.Write("data/ruvex.ini", settings);
  }
  std::unique_ptr<TService> Start() const {
    return std::make_unique<TService>(Home, std::vector<std::string>{}, std::vector<std::string>{"--data-dir", Data});
  }
};

TEST(ServeDataFolderE2E, StoppedWhilePrintingTheReceiptEndsAndItsOutcomeIsJournaled) {
  TInstalled shop;
  auto service = shop.Start();
  const TJson accepted = service->Post("/printers/till/receipt?taskId=sale-1&asyncTimeout=0", kBread).Json();
  EXPECT_EQ(accepted, TJson::parse(R"({"taskId":"sale-1"})"));
  ASSERT_TRUE(serve_e2e::WaitForJournal(shop.Device, shop.Home.Folder(), "till", "cmd=38"));
  EXPECT_EQ(service->Stop(), 0);

  // The closing was under way: it was finished, and its outcome is in the journal in the data folder.
  EXPECT_EQ(e2e::Occurrences(shop.Device.Roll(), "Бон № "), 1u);
  const std::string journal = shop.Home.Read("data/ruvex.tasks");
  EXPECT_NE(journal.find("\"sale-1\""), std::string::npos) << journal;
  EXPECT_NE(journal.find("\"ok\":true"), std::string::npos) << journal;
  EXPECT_NE(shop.Home.Read("data/ruvex.log").find("HTTP service stopped"), std::string::npos);
  for (const char* beside : {"ruvex.ini", "ruvex.log", "ruvex.tasks"}) EXPECT_FALSE(shop.Home.Exists(beside)) << beside;

  // Started again on the same folder, the service knows the task and does not print it twice.
  service = shop.Start();
  const TJson info = service->Get("/printers/taskinfo?id=sale-1").Json();
  EXPECT_EQ(info["taskStatus"], "finished") << info.dump();
  EXPECT_EQ(service->Post("/printers/till/receipt?taskId=sale-1", kBread).Json()["ok"], true);
  EXPECT_EQ(e2e::Occurrences(shop.Device.Roll(), "Бон № "), 1u);
}

}  // namespace
