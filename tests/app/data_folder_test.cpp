// The --data-dir option taken out of the command line, and where a job's files go with it.
#include "app/data_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "app/entry.h"
#include "platform/files.h"
#include "fakes/env_scope.h"
#include "fakes/temp_dir.h"

namespace {

// One row of the option table: the arguments given, the folder TakeDataFolderOption should return
// (none when absent) and the arguments it should leave behind.
struct TOptionCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::optional<std::string> Folder;
  std::vector<std::string> Rest;
};

// The option is found before or after other arguments, in the two-argument and the "=" form; a job
// argument that merely contains the option's words is not taken.
const TOptionCase kOptionCases[] = {
    {"absent", {"/getStatus"}, std::nullopt, {"/getStatus"}},
    {"before the job", {"--data-dir", "/srv/ruvex", "/getStatus"}, "/srv/ruvex", {"/getStatus"}},
    {"after serve's options",
     {"serve", "--listen", "127.0.0.1:0", "--data-dir=C:\\Data"},
     "C:\\Data",
     {"serve", "--listen", "127.0.0.1:0"}},
    {"a folder with spaces and Cyrillic", {"/getStatus", "--data-dir", "D:\\Каса 1"}, "D:\\Каса 1", {"/getStatus"}},
    {"a job argument that only contains the words", {"/output:--data-dir"}, std::nullopt, {"/output:--data-dir"}},
};

TEST(DataFolderOption, IsTakenOutOfTheArguments) {
  for (const TOptionCase& c : kOptionCases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> arguments = c.Arguments;
    // TakeDataFolderOption removes the option and its folder from the vector itself, so both the
    // return value and the remaining arguments are checked.
    EXPECT_EQ(app::TakeDataFolderOption(arguments), c.Folder);
    EXPECT_EQ(arguments, c.Rest);
  }
}

TEST(DataFolderOption, RefusesAMissingFolderAndASecondOne) {
  const std::pair<std::vector<std::string>, const char*> bad[] = {
      {{"/getStatus", "--data-dir"}, "--data-dir needs a folder"},
      {{"--data-dir=", "/getStatus"}, "--data-dir needs a folder"},
      {{"--data-dir", "a", "--data-dir=b"}, "--data-dir is given twice"},
  };
  // Each bad case must throw std::invalid_argument with exactly this message; "--data-dir=" with
  // nothing after it counts as a missing folder, and a call that returns records a failure naming
  // the case.
  for (const auto& [arguments, message] : bad) {
    std::vector<std::string> copy = arguments;
    try {
      app::TakeDataFolderOption(copy);
      ADD_FAILURE() << "accepted: " << message;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

// A job run with the option: its files are made in the data folder (created when missing), none
// beside the executable.
class DataFolderRun : public ::testing::Test {
protected:
  // Runs the in-process entry as if the executable lived in bin/ of the temp folder, so files
  // written beside it can be told apart from those in the data folder.
  int Run(std::vector<std::string> parArguments) {
    std::filesystem::create_directories(Bin());
    app::TRunEnvironment env;
    env.ExecutablePath = Bin() + "ruvex";
    env.ExecutableFolder = Bin();
    env.Arguments = std::move(parArguments);
    env.ComputerName = "kassa1";
    env.Out = &out;
    return app::RunEntry(env);
  }
  std::string Bin() const { return dir.Path() + "/bin/"; }
  std::string Data() const { return dir.Path() + "/data/shop/"; }

  fakes::TTempDir dir;
  // Points serial discovery at a port name that does not exist, so no run probes the real ports of
  // the machine.
  fakes::TEnvScope ports{"RUVEX_SERIAL_PORTS", "ruvex-no-such-port"};
  std::ostringstream out;
};

TEST_F(DataFolderRun, SettingsLogAndResultGoToTheDataFolder) {
  EXPECT_EQ(Run({"/getStatus", "--data-dir", dir.Path() + "/data/shop"}), 0);
  for (const char* file : {"ruvex.ini", "ruvex.log", "Return.txt"}) {
    EXPECT_TRUE(platform::FileExists(Data() + file)) << file;
    EXPECT_FALSE(platform::FileExists(Bin() + file)) << file;
  }
  // No settings file existed, so loading stored DeviceAuto under this computer's name, kassa1.
  EXPECT_NE(platform::ReadAllBytes(Data() + "ruvex.ini").find("DeviceAuto_kassa1=1\r\n"), std::string::npos);
}

TEST_F(DataFolderRun, ARelativeFolderIsTakenAgainstTheCurrentOne) {
  const std::filesystem::path previous = std::filesystem::current_path();
  // The current directory is switched only around the run, so "data/shop" resolves under the temp
  // folder.
  std::filesystem::current_path(dir.Path());
  Run({"--data-dir", "data/shop", "/getStatus"});
  std::filesystem::current_path(previous);
  EXPECT_TRUE(platform::FileExists(Data() + "Return.txt"));
  EXPECT_FALSE(platform::FileExists(Bin() + "Return.txt"));
}

TEST_F(DataFolderRun, AMissingFolderIsTheJobsError) {
  // A missing folder still exits with 0: the message is printed and becomes the job's result in
  // bin/Return.txt, and no log is made there.
  EXPECT_EQ(Run({"/getStatus", "--data-dir"}), 0);
  EXPECT_EQ(out.str(), "--data-dir needs a folder\n");
  EXPECT_NE(platform::ReadAllBytes(Bin() + "Return.txt").find("ResultText: --data-dir needs a folder\r\n"),
            std::string::npos);
  EXPECT_FALSE(platform::FileExists(Bin() + "ruvex.log"));
}

TEST_F(DataFolderRun, ServiceCommandsThatCannotRunSayWhyAndTouchNoFile) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      // Off Windows the init system runs the service; on Windows a console is no service either.
      {{"serve", "--service", "--listen", "127.0.0.1:0"},
       "serve: --service is for the service manager, which did not start this program"},
      {{"service", "start"}, "service: expected \"install [--listen ADDR:PORT]\" or \"uninstall\""},
      {{"service", "install", "--listen", "8001"}, "service install: --listen needs ADDR:PORT"},
  };
  for (const auto& [arguments, message] : cases) {
    SCOPED_TRACE(message);
    out.str("");
    // Each of these exits with 2 and prints a text beginning with the expected message; rfind at
    // position 0 tests just the prefix.
    EXPECT_EQ(Run(arguments), 2);
    EXPECT_EQ(out.str().rfind(message, 0), 0u) << out.str();
  }
  // Run creates bin/ before the entry starts, so it must still be empty afterwards.
  EXPECT_TRUE(std::filesystem::is_empty(Bin()));
}

}  // namespace
