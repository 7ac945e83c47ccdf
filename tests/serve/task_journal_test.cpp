// The task journal across restarts: what was accepted and finished comes back, a torn last line
// is cut off so the next line starts clean.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/serve/task_journal.h"

namespace {

namespace fs = std::filesystem;

class TaskJournalTest : public ::testing::Test {
protected:
  void SetUp() override {
    mFolder = fs::temp_directory_path() / ("ruvex-journal-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(mFolder);
    mPath = (mFolder / "ruvex.tasks").string();
  }
  void TearDown() override { fs::remove_all(mFolder); }
  std::string Read() const {
    std::ifstream in(mPath, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void Append(const std::string& bytes) const { std::ofstream(mPath, std::ios::binary | std::ios::app) << bytes; }

  fs::path mFolder;
  std::string mPath;
};

TEST_F(TaskJournalTest, AcceptedAndFinishedTasksComeBackAfterARestart) {
  {
    serve::TTaskJournal journal(mPath);
    journal.Accepted("a", "till", "receipt");
    journal.Finished("a", {{"ok", true}, {"receiptNumber", "0000007"}});
    journal.Accepted("b", "till", "xreport");  // the service stops here
  }
  serve::TTaskJournal journal(mPath);
  ASSERT_EQ(journal.Tasks().size(), 2u);
  EXPECT_EQ(journal.Tasks().at("a").Reply->at("receiptNumber"), "0000007");
  EXPECT_EQ(journal.Tasks().at("b").Operation, "xreport");
  EXPECT_FALSE(journal.Tasks().at("b").Reply.has_value());
  EXPECT_TRUE(journal.Skipped().empty());
}

TEST_F(TaskJournalTest, ATornLastLineIsCutOffAndTheNextLineStartsClean) {
  {
    serve::TTaskJournal journal(mPath);
    journal.Accepted("a", "till", "receipt");
  }
  const std::string whole = Read();
  Append(R"({"id":"a","state":"fini)");
  {
    serve::TTaskJournal journal(mPath);
    EXPECT_EQ(journal.Skipped(), (std::vector<std::string>{R"({"id":"a","state":"fini)"}));
    EXPECT_FALSE(journal.Tasks().at("a").Reply.has_value());
    EXPECT_EQ(Read(), whole);
    journal.Finished("a", {{"ok", false}});
  }
  serve::TTaskJournal journal(mPath);
  EXPECT_TRUE(journal.Skipped().empty());
  EXPECT_EQ(journal.Tasks().at("a").Reply->at("ok"), false);
}

}  // namespace
