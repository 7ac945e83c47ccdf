// `ruvex --help` and its short forms end to end: the usage on standard output and nothing else, no
// file written and no port opened, even when params.txt names a job; every other run, a bare
// `ruvex` included, still looks the device up.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e_harness.h"

namespace {

std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

struct THelpCase {
  const char* Name;
  std::vector<std::string> Args;
  const char* Params;  // params.txt, when not null
};

const THelpCase kHelpCases[] = {
    {"--help", {"--help"}, nullptr},
    {"-h", {"-h"}, nullptr},
    {"/?", {"/?"}, nullptr},
    {"beside a job, any letter case", {"/getStatus", "--HELP"}, nullptr},
    {"params.txt naming a job", {"/?"}, "/getStatus"},
};

TEST(HelpE2E, PrintsTheUsageAndTouchesNoFileAndNoPort) {
  for (const THelpCase& c : kHelpCases) {
    SCOPED_TRACE(c.Name);
    e2e::TRuvexHome home;
    e2e::TEmulator device(home.Folder(), "device", {"--family", "daisy", "--pty"});
    if (c.Params) home.Write("params.txt", c.Params);
    std::set<std::string> expectedFiles = FilesIn(home.Folder());
    expectedFiles.insert("stdout.txt");  // the harness's capture of standard output

    const e2e::TRun run = home.Run(c.Args, {device.Where()});
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Stdout.rfind("Usage: ruvex JOB [OPTIONS]\n", 0), 0u) << run.Stdout;
    for (const std::string& part : {std::string("/writeBon:PC:FpNo:Unp:DocId:SCRIPT"), std::string("/listDevices"),
                                    "Files in " + home.Folder() + "/:", std::string("ruvex.ini"),
                                    std::string("RUVEX_SERIAL_PORTS"), std::string("README.md")})
      EXPECT_NE(run.Stdout.find(part), std::string::npos) << part;
    EXPECT_EQ(FilesIn(home.Folder()), expectedFiles);
    EXPECT_TRUE(device.JournalLines().empty());
  }
}

TEST(HelpE2E, ABareRunStillLooksTheDeviceUpAndRemembersIt) {
  e2e::TRuvexHome home;
  e2e::TEmulator device(home.Folder(), "device", {"--family", "daisy", "--pty"});
  const e2e::TRun run = home.Run({}, {device.Where()});
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Stdout, "");
  EXPECT_FALSE(home.Exists("Return.txt"));  // no job, no result
  EXPECT_FALSE(device.JournalLines().empty());
  EXPECT_NE(home.Read("ruvex.ini").find("ComPort_" + e2e::ComputerName() + "=" + device.Where() + "\r\n"),
            std::string::npos)
      << home.Read("ruvex.ini");
  EXPECT_NE(home.Read("ruvex.log").find("Found devices: 1"), std::string::npos);
}

}  // namespace
