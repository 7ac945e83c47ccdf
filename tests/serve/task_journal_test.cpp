// The task journal across restarts: what was accepted and finished comes back, a torn last line
// is cut off so the next line starts clean, and the rewrites that keep it small keep every task
// still needed, also when a crash interrupts one.
#include <gtest/gtest.h>

#include <fstream>

#include "app/serve/task_journal.h"
#include "fakes/fake_clock.h"
#include "fakes/temp_dir.h"

namespace {

class TaskJournalTest : public ::testing::Test {
protected:
  TaskJournalTest() {
    mClock.Start = {2026, 12, 13, 10, 0, 0, 0};
    mPolicy.Clock = &mClock;
    mPolicy.Log = [this](const std::string& line) { mLog.push_back(line); };
  }
  std::string Read() const { return fakes::ReadFile(mPath); }
  void Append(const std::string& bytes) const { std::ofstream(mPath, std::ios::binary | std::ios::app) << bytes; }
  std::vector<std::string> Ids(const serve::TTaskJournal& parJournal) const {
    std::vector<std::string> ids;
    for (const auto& [id, task] : parJournal.Tasks()) ids.push_back(id);
    return ids;
  }

  fakes::TTempDir mFolder{"journal"};
  std::string mPath = mFolder.File("ruvex.tasks");
  std::string mTemporary = serve::TTaskJournal::TemporaryOf(mPath);
  fakes::FakeClock mClock;
  serve::TJournalPolicy mPolicy;
  std::vector<std::string> mLog;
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

// A receipt's began line keeps what the device told before it began, and one accepted but never
// begun is told apart; a settled line replaces the reply of a task whose outcome was not known.
// Lines of older versions (facts in the accepted line, or none) still load.
TEST_F(TaskJournalTest, ReceiptFactsAndSettledOutcomesComeBackAfterARestart) {
  {
    serve::TTaskJournal journal(mPath);
    for (const char* id : {"killed", "silent", "found", "queued"}) journal.Accepted(id, "till", "receipt", "", true);
    journal.Began("killed", serve::TReceiptFacts{false, 41, 240});
    journal.Began("silent", serve::TReceiptFacts{false, 42, 100});
    journal.Finished("silent", {{"ok", false}, {"outcomeUnknown", true}});
    journal.Began("found", serve::TReceiptFacts{false, 43, 100});
    journal.Finished("found", {{"ok", false}, {"outcomeUnknown", true}});
    journal.Settled("found", {{"ok", true}, {"receiptNumber", "0000044"}});
  }
  Append(R"({"id":"old","state":"accepted","time":"2026-12-13T09:00:00","printer":"till","operation":"receipt"})"
         "\n"
         R"({"id":"older","state":"accepted","time":"2026-12-13T09:00:00","printer":"till","operation":"receipt",)"
         R"("before":{"open":false,"lastNumber":40},"amountCents":100})"
         "\n");
  serve::TTaskJournal journal(mPath);
  const auto& tasks = journal.Tasks();
  ASSERT_TRUE(tasks.at("killed").Before);
  EXPECT_EQ(tasks.at("killed").Before->LastNumber, 41);
  EXPECT_FALSE(tasks.at("killed").Before->Open);
  EXPECT_EQ(tasks.at("killed").Before->AmountCents, 240);
  EXPECT_TRUE(tasks.at("killed").OutcomeUnknown());
  EXPECT_TRUE(tasks.at("silent").OutcomeUnknown());
  EXPECT_FALSE(tasks.at("found").OutcomeUnknown());
  EXPECT_EQ(tasks.at("found").Reply->at("receiptNumber"), "0000044");
  EXPECT_FALSE(tasks.at("old").Before.has_value());
  EXPECT_TRUE(tasks.at("old").OutcomeUnknown());
  EXPECT_EQ(tasks.at("older").Before->LastNumber, 40);
  for (const char* id : {"killed", "silent", "found", "old", "older"}) EXPECT_FALSE(tasks.at(id).NeverBegan()) << id;
  EXPECT_TRUE(tasks.at("queued").NeverBegan());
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

// An edited or spoiled line whose known members have the wrong type is set aside like a torn one;
// the service still starts and the well-formed tasks come back.
TEST_F(TaskJournalTest, LinesWithMembersOfTheWrongTypeAreSetAside) {
  const std::vector<std::string> spoiled = {
      R"({"id":"p","state":"accepted","time":"2026-12-13T09:00:00","printer":5,"operation":"receipt"})",
      R"({"id":"o","state":"accepted","time":"2026-12-13T09:00:00","printer":"till","operation":["receipt"]})",
      R"({"id":"t","state":"accepted","time":20261213,"printer":"till","operation":"receipt"})",
      R"({"id":"b","state":"accepted","time":"2026-12-13T09:00:00","printer":"till","operation":"receipt","beginApart":"yes"})",
      R"({"id":7,"state":"accepted"})",
      R"(["id","state"])",
  };
  std::string text =
      R"({"id":"good","state":"accepted","time":"2026-12-13T09:00:00","printer":"till","operation":"receipt","before":{"open":"yes"}})"
      "\n"
      R"({"id":"good","state":"finished","time":"2026-12-13T09:00:01","reply":{"ok":false,"outcomeUnknown":1}})"
      "\n";
  for (const std::string& line : spoiled) text += line + "\n";
  fakes::WriteFile(mPath, text);
  serve::TTaskJournal journal(mPath, mPolicy);
  EXPECT_EQ(journal.Skipped(), spoiled);
  EXPECT_EQ(Ids(journal), (std::vector<std::string>{"good"}));
  const serve::TJournalTask& good = journal.Tasks().at("good");
  EXPECT_EQ(good.Printer, "till");
  ASSERT_TRUE(good.Before.has_value());
  EXPECT_FALSE(good.Before->Open);  // only a boolean true says open
  EXPECT_FALSE(good.OutcomeUnknown());
}

// Now is 2026-12-13 10:00; finished tasks are kept 7 days.
const char* const kFixture =
    // finished 8 days ago: forgotten
    R"({"id":"old","state":"accepted","time":"2026-12-05T09:00:00","printer":"till","operation":"receipt"})" "\n"
    R"({"id":"old","state":"finished","time":"2026-12-05T09:00:02","reply":{"ok":true}})" "\n"
    // finished 6 days ago: kept
    R"({"id":"young","state":"accepted","time":"2026-12-07T11:00:00","printer":"till","operation":"xreport"})" "\n"
    R"({"id":"young","state":"finished","time":"2026-12-07T11:00:01","reply":{"ok":true}})" "\n"
    // the service was killed while it ran, a month ago: unknown, kept
    R"({"id":"killed","state":"accepted","time":"2026-11-13T10:00:00","printer":"till","operation":"receipt"})" "\n"
    // the device went silent during it: unknown until settled, kept
    R"({"id":"silent","state":"accepted","time":"2026-11-13T10:01:00","printer":"back","operation":"receipt"})" "\n"
    R"({"id":"silent","state":"finished","time":"2026-11-13T10:01:30","reply":{"ok":false,"outcomeUnknown":true}})" "\n"
    // the same, settled long ago: forgotten
    R"({"id":"found","state":"accepted","time":"2026-11-13T10:02:00","printer":"back","operation":"receipt"})" "\n"
    R"({"id":"found","state":"finished","time":"2026-11-13T10:02:30","reply":{"ok":false,"outcomeUnknown":true}})" "\n"
    R"({"id":"found","state":"settled","time":"2026-11-14T08:00:00","printed":false})" "\n"
    // members this version does not know travel with their task
    R"({"id":"later","state":"accepted","time":"2026-12-13T09:00:00","printer":"till","operation":"receipt","before":{"receiptNumber":"0000041","open":false}})" "\n"
    "not a journal line\n"
    // written before lines had a time: their age counts from the first rewrite that reads them
    R"({"id":"unstamped","state":"accepted","printer":"till","operation":"zreport"})" "\n"
    R"({"id":"unstamped","state":"finished","reply":{"ok":true}})" "\n"
    R"({"id":"torn","state":"acc)";

const char* const kKept =
    R"({"id":"young","state":"accepted","time":"2026-12-07T11:00:00","printer":"till","operation":"xreport"})" "\n"
    R"({"id":"young","state":"finished","time":"2026-12-07T11:00:01","reply":{"ok":true}})" "\n"
    R"({"id":"killed","state":"accepted","time":"2026-11-13T10:00:00","printer":"till","operation":"receipt"})" "\n"
    R"({"id":"silent","state":"accepted","time":"2026-11-13T10:01:00","printer":"back","operation":"receipt"})" "\n"
    R"({"id":"silent","state":"finished","time":"2026-11-13T10:01:30","reply":{"ok":false,"outcomeUnknown":true}})" "\n"
    R"({"id":"later","state":"accepted","time":"2026-12-13T09:00:00","printer":"till","operation":"receipt","before":{"receiptNumber":"0000041","open":false}})" "\n"
    R"({"id":"unstamped","state":"accepted","printer":"till","operation":"zreport","time":"2026-12-13T10:00:00"})" "\n"
    R"({"id":"unstamped","state":"finished","reply":{"ok":true},"time":"2026-12-13T10:00:00"})" "\n";

TEST_F(TaskJournalTest, TheRewriteOnStartKeepsWhatIsStillNeeded) {
  fakes::WriteFile(mPath, kFixture);
  {
    serve::TTaskJournal journal(mPath, mPolicy);
    EXPECT_EQ(Read(), kKept);
    EXPECT_EQ(Ids(journal), (std::vector<std::string>{"killed", "later", "silent", "unstamped", "young"}));
    EXPECT_FALSE(journal.Tasks().at("killed").Reply.has_value());
    EXPECT_EQ(journal.Tasks().at("silent").Printer, "back");
    EXPECT_EQ(journal.Skipped(), (std::vector<std::string>{"not a journal line", R"({"id":"torn","state":"acc)"}));
    EXPECT_EQ(mLog, (std::vector<std::string>{"Task journal: 2 finished tasks older than 7 days forgotten"}));
    journal.Accepted("next", "till", "receipt");
  }
  // Eight days on, the stamped ones go as well; the unknown ones stay.
  mClock.NowMs = 8 * 86400000LL;
  serve::TTaskJournal journal(mPath, mPolicy);
  EXPECT_EQ(Ids(journal), (std::vector<std::string>{"killed", "later", "next", "silent"}));
}

TEST_F(TaskJournalTest, ARetentionOfNoDaysKeepsEveryTask) {
  fakes::WriteFile(mPath, kFixture);
  mPolicy.RetentionDays = 0;
  serve::TTaskJournal journal(mPath, mPolicy);
  EXPECT_EQ(Ids(journal), (std::vector<std::string>{"found", "killed", "later", "old", "silent", "unstamped", "young"}));
}

// Past the cap the oldest finished tasks go however young, while tasks of unknown outcome stay
// whatever their number: a journal (and the memory that reads it) stays bounded.
TEST_F(TaskJournalTest, OnlyTheLatestFinishedTasksAreKeptPastTheCap) {
  mPolicy.MostFinished = 2;
  {
    serve::TTaskJournal journal(mPath, mPolicy);
    journal.Accepted("killed", "till", "receipt", "", true);
    for (const char* id : {"a", "b", "c"}) {
      journal.Accepted(id, "till", "receipt");
      journal.Finished(id, {{"ok", true}});
    }
    journal.Accepted("silent", "till", "receipt");
    journal.Finished("silent", {{"ok", false}, {"outcomeUnknown", true}});
    journal.Finished("a", {{"ok", true}});  // its last line is now the latest of the finished
  }
  serve::TTaskJournal journal(mPath, mPolicy);
  EXPECT_EQ(Ids(journal), (std::vector<std::string>{"a", "c", "killed", "silent"}));
  EXPECT_EQ(mLog, (std::vector<std::string>{"Task journal: 1 finished tasks past the latest 2 forgotten"}));
}

// A crash during a rewrite leaves the temporary it was writing. The rename had not happened: the
// journal is whole and the temporary goes. Only when the journal itself is missing is the
// temporary all there is.
TEST_F(TaskJournalTest, ATemporaryLeftByACrashLosesNothing) {
  const std::string kept(kKept);
  for (const bool journalThere : {true, false}) {
    SCOPED_TRACE(journalThere ? "journal and temporary" : "temporary alone");
    if (journalThere) fakes::WriteFile(mPath, kFixture);
    fakes::WriteFile(mTemporary, journalThere ? kept.substr(0, 150) : kept);
    {
      serve::TTaskJournal journal(mPath, mPolicy);
      EXPECT_EQ(Read(), kept);
      EXPECT_FALSE(std::filesystem::exists(fakes::PathOfUtf8(mTemporary)));
      EXPECT_EQ(journal.Tasks().size(), 5u);
    }
    std::filesystem::remove(fakes::PathOfUtf8(mPath));
  }
}

TEST_F(TaskJournalTest, PastItsSizeTheJournalIsRewrittenWhileServing) {
  mPolicy.CompactAbove = 1500;
  {
    serve::TTaskJournal journal(mPath, mPolicy);
    for (int i = 0; i < 6; ++i) {
      journal.Accepted("old" + std::to_string(i), "till", "receipt");
      journal.Finished("old" + std::to_string(i), {{"ok", true}, {"receiptNumber", "000000" + std::to_string(i)}});
    }
    journal.Accepted("unknown", "till", "receipt");
    mClock.NowMs = 8 * 86400000LL;
    // The first line past the size rewrites; the young tasks after it stay.
    for (int i = 0; i < 20; ++i) {
      journal.Accepted("new" + std::to_string(i), "till", "xreport");
      journal.Finished("new" + std::to_string(i), {{"ok", true}});
    }
    const std::string text = Read();
    EXPECT_EQ(text.find(R"("id":"old)"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("id":"unknown")"), std::string::npos) << text;
    // Not on every line: a rewrite that keeps much lets the journal grow to twice that first.
    std::size_t rewrites = 0;
    for (const std::string& line : mLog) rewrites += line.rfind("Task journal rewritten", 0) == 0;
    EXPECT_GE(rewrites, 1u);
    EXPECT_LE(rewrites, 4u);
  }
  serve::TTaskJournal journal(mPath, mPolicy);
  EXPECT_EQ(journal.Tasks().size(), 21u);
  EXPECT_TRUE(journal.Skipped().empty());
}

// A second service on the same journal would lose its lines at the first one's rewrite.
TEST_F(TaskJournalTest, OnlyOneServiceWritesAJournal) {
  serve::TTaskJournal first(mPath, mPolicy);
  try {
    serve::TTaskJournal second(mPath, mPolicy);
    ADD_FAILURE() << "a second writer was let in";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open " + mPath + ": another process is writing it");
  }
}

}  // namespace
