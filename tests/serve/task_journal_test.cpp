// The task journal across restarts: what was accepted and finished comes back, a torn last line
// is cut off so the next line starts clean.
#include <gtest/gtest.h>

#include <fstream>

#include "app/serve/task_journal.h"
#include "fakes/temp_dir.h"

namespace {

class TaskJournalTest : public ::testing::Test {
protected:
  std::string Read() const { return fakes::ReadFile(mPath); }
  void Append(const std::string& bytes) const { std::ofstream(mPath, std::ios::binary | std::ios::app) << bytes; }

  fakes::TTempDir mFolder{"journal"};
  std::string mPath = mFolder.File("ruvex.tasks");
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
