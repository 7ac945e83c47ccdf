// The service's support desk: the device check on a printer, its report offered for download, and
// the trace switch, which holds after a restart.
#include <gtest/gtest.h>

#include "serve_harness.h"

namespace {

using serve_e2e::kFamilies;
using serve_e2e::TFamily;
using serve_e2e::TJson;
using serve_e2e::TService;
using serve_e2e::TTill;

// Runs once for each family in kFamilies.
class ServeCheckE2E : public ::testing::TestWithParam<TFamily> {};

TEST_P(ServeCheckE2E, ChecksAPrinterAndOffersTheReport) {
  const TFamily& family = GetParam();
  TTill till(family);
  const TService& service = *till.Service;

  // The check takes an empty body and answers with the name of the report it wrote.
  const TJson checked = service.Post("/printers/till/check", "").Json();
  EXPECT_EQ(checked["ok"], true) << checked.dump();
  const std::string file = checked["report"].get<std::string>();
  EXPECT_TRUE(file.starts_with(std::string("ruvex-check-") + family.FpNo + "-")) << file;
  // The check prints nothing on the roll.
  EXPECT_EQ(till.Device.Roll(), "");

  const TJson reports = service.Get("/service/checks").Json();
  ASSERT_EQ(reports.size(), 1u) << reports.dump();
  EXPECT_EQ(reports[0]["printer"], "till");
  EXPECT_EQ(reports[0]["file"], file);
  const serve_e2e::THttpResult download = service.Get("/service/checks/" + file);
  EXPECT_EQ(download.Status, 200);
  // The report aligns its values, so the device number follows the label after nine spaces.
  EXPECT_NE(download.Body.find(std::string("Device number:") + std::string(9, ' ') + family.FpNo), std::string::npos)
      << download.Body;
  EXPECT_NE(download.Body.find("Trace of the exchanges"), std::string::npos);
  // The download is exactly the file kept in the service's home folder.
  EXPECT_EQ(till.Home.Read(file), download.Body);
}

INSTANTIATE_TEST_SUITE_P(AllFamilies, ServeCheckE2E, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<TFamily>& c) { return std::string(c.param.FpType); });

TEST(ServeSupportE2E, TheTraceSwitchesAtOnceAndHoldsAfterARestart) {
  TTill till(kFamilies[0]);
  {
    const TService& service = *till.Service;
    EXPECT_EQ(service.Get("/service/trace").Json()["on"], false);
    service.Get("/printers/till/status");
    // Without the switch on, no trace file is created.
    EXPECT_FALSE(till.Home.Exists("ruvex.trace"));

    EXPECT_EQ(service.Post("/service/trace", R"({"on":true})").Json()["on"], true);
    service.Get("/printers/till/status");
    EXPECT_NE(till.Home.Read("ruvex.trace").find("= fprOk"), std::string::npos);
    // A value that is not a boolean is refused with 400.
    EXPECT_EQ(service.Post("/service/trace", R"({"on":"yes"})").Status, 400);
    // Only a report the service wrote is offered: no other file of its folder.
    EXPECT_EQ(service.Get("/service/checks/ruvex.ini").Status, 404);
    // An encoded path that leaves the folder is refused the same way as a plain file name.
    EXPECT_EQ(service.Get("/service/checks/..%2Fruvex.ini").Status, 404);
  }
  till.Service.reset();
  // The new service reads the same home with no faults, so the trace setting must come from what
  // the first one saved.
  till.Service = std::make_unique<TService>(till.Home, std::vector<std::string>{});
  EXPECT_EQ(till.Service->Get("/service/trace").Json()["on"], true);
}

}  // namespace
