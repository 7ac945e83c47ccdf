// The folders a service keeps its files in. (That a console program is no service is checked with
// the command that needs it, in tests/app: wine takes ten seconds to say so.)
#include "platform/system_service.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/win32/wide.h"

namespace {

TEST(Win32Service, TheDataFolderIsBelowTheProgramDataOfAllUsers) {
  const std::string folder = platform::ServiceDataFolder("Ruvex");
  ASSERT_GE(folder.size(), 4u);
  EXPECT_EQ(folder.substr(1, 2), ":\\") << folder;
  EXPECT_EQ(folder.substr(folder.size() - 7), "\\Ruvex\\") << folder;
  EXPECT_EQ(platform::AsFolder("C:\\data"), "C:\\data\\");
  EXPECT_EQ(platform::AsFolder("C:\\Каса 1\\"), "C:\\Каса 1\\");
  wchar_t current[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, current), 0u);
  const std::string here = platform::AsFolder(platform::win32::Narrow(current));
  EXPECT_EQ(platform::AsFolder("data"), here + "data\\");
}

TEST(Win32Service, MakeFoldersCreatesEveryMissingLevelOfACyrillicPath) {
  wchar_t temp[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
  const std::string top = platform::win32::Narrow(temp) + "ruvex-folders-" + std::to_string(GetCurrentProcessId());
  const std::string deep = top + "\\Каса 1\\данни\\";
  platform::MakeFolders(deep);
  platform::MakeFolders(deep);  // already there: no error
  platform::WriteAllBytes(deep + "ruvex.exe.ini", "x");
  EXPECT_TRUE(platform::FileExists(deep + "ruvex.exe.ini"));
  std::filesystem::remove_all(std::filesystem::path(platform::win32::Widen(top)));
}

}  // namespace
