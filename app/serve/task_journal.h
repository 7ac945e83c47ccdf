#pragma once
// The journal of tasks with a client's id: one JSON line when a task is accepted, written and on
// the disk before its job can reach a device, and one when it has finished, with its reply. On
// start the journal tells which ids were used and what came of them, so a repeated request is
// answered with the first one's outcome instead of being carried out again, also after a crash.
//
// It is kept small by rewriting it (on start, and whenever it has grown past a size) with only the
// tasks still needed: every task whose outcome is not known, and the finished ones younger than the
// retention, at most a number of them (the latest). The others' ids are forgotten. The rewrite goes to a temporary file that is on the disk
// before it is renamed over the journal, so a crash leaves the old journal or the new one.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/date_time.h"
#include "platform/clock.h"
#include "platform/sync_file.h"

namespace serve {

// What the device told just before a receipt task's job began, and the receipt's amount: what a
// restart needs to find out whether the receipt was printed.
struct TReceiptFacts {
  bool Open = false;                    // a receipt was open already
  std::optional<long long> LastNumber;  // the last receipt the device had issued
  std::int64_t AmountCents = 0;         // the receipt's total as the request gave it
};

struct TJournalTask {
  std::string Printer;
  std::string Operation;
  std::string Time;         // when it was accepted, as written
  std::uint64_t Order = 0;  // the place of its accepted line among the others kept
  std::optional<nlohmann::ordered_json> Reply;  // none: accepted, never finished
  std::optional<TReceiptFacts> Before;          // none: a line written without them
  bool Settled = false;  // Reply is what was found out afterwards about a task of unknown outcome
  // A receipt's job is marked on the disk with a line of its own as it begins, before anything of
  // it reaches the device (lines of older versions have no such mark).
  bool BeginJournaled = false;
  bool Began = false;

  // Accepted, marked to have its beginning journaled, and never begun: the device got nothing of it.
  bool NeverBegan() const { return BeginJournaled && !Began && !Reply; }

  // Accepted and never finished, or finished without knowing whether the device carried it out.
  bool OutcomeUnknown() const;
};

struct TJournalPolicy {
  static constexpr int kDefaultRetentionDays = 7;
  static constexpr std::uintmax_t kDefaultCompactAbove = 4 * 1024 * 1024;

  static constexpr std::size_t kDefaultMostFinished = 20000;

  int RetentionDays = kDefaultRetentionDays;  // a finished task older than this is dropped; 0: none is
  // Of the finished tasks within the retention only the latest this many are kept; 0: all are.
  std::size_t MostFinished = kDefaultMostFinished;
  // Grown past this (or past twice its size after the last rewrite, whichever is more), the
  // journal is rewritten.
  std::uintmax_t CompactAbove = kDefaultCompactAbove;
  const platform::IClock* Clock = nullptr;      // the system's when none
  std::function<void(const std::string&)> Log;  // rewrites, and a rewrite that failed while serving
};

class TTaskJournal {
public:
  // Reads the journal (a missing file is an empty one, or the temporary a crash left mid-rewrite),
  // rewrites it and opens it for appending, as its only writer. A last line without its line break
  // was torn by a crash while it was written: it is dropped. Throws when the file exists but cannot
  // be read or written, or when another service writes it.
  explicit TTaskJournal(const std::string& parPath, TJournalPolicy parPolicy = {});

  // The tasks the rewrite on start kept.
  const std::map<std::string, TJournalTask>& Tasks() const { return mTasks; }
  // Lines that were not journal lines (a torn last line included); the service logs them.
  const std::vector<std::string>& Skipped() const { return mSkipped; }
  const TJournalPolicy& Policy() const { return mPolicy; }
  // The tasks read on start are not needed once the service holds them.
  void ForgetRead() { std::map<std::string, TJournalTask>().swap(mTasks); }

  // Both throw std::runtime_error when the line cannot be written to the disk.
  // parTime: when it was accepted (yyyy-MM-ddTHH:mm:ss, local); none: now.
  // parBeginApart: the job's beginning gets a line of its own (Began), so that a restart tells a
  // task that never reached the device from one that did.
  void Accepted(const std::string& parId, const std::string& parPrinter, const std::string& parOperation,
                const std::string& parTime = {}, bool parBeginApart = false);
  // The job begins: what the device told just before, and the receipt's amount.
  void Began(const std::string& parId, const TReceiptFacts& parBefore);
  void Finished(const std::string& parId, const nlohmann::ordered_json& parReply);
  // What became of a task whose outcome was not known; kept like a finished task.
  void Settled(const std::string& parId, const nlohmann::ordered_json& parReply);

  // Where a rewrite writes before it renames.
  static std::string TemporaryOf(const std::string& parPath) { return parPath + ".compacting"; }

private:
  struct TRewrite;
  // parTasks: also the tasks kept (on start; a rewrite while serving needs only the text).
  TRewrite Rewritten(const std::string& parBytes, bool parTasks) const;
  void Replace(const std::string& parText);
  void CompactWhileServing();
  model::TDateTime Now() const;
  nlohmann::ordered_json Line(const std::string& parId, const char* parState) const;
  void Append(const nlohmann::ordered_json& parLine);

  std::string mPath;
  TJournalPolicy mPolicy;
  std::map<std::string, TJournalTask> mTasks;
  std::vector<std::string> mSkipped;
  std::mutex mWriting;  // guards what follows
  std::unique_ptr<platform::ISyncAppendFile> mFile;
  std::uintmax_t mSize = 0;
  std::uintmax_t mCompactAt = 0;
};

}  // namespace serve
