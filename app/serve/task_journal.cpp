#include "app/serve/task_journal.h"

#include <algorithm>
#include <set>

#include "model/date_time.h"
#include "platform/files.h"
#include "platform/system.h"
#include "support/iso_date_time.h"
#include "support/time_u.h"

// The lines, one JSON object each, in the order they happened ("time": the computer's local time):
//   {"id":"sale-17","state":"accepted","time":"2026-12-13T09:14:04","printer":"till","operation":"receipt"}
//   {"id":"sale-17","state":"finished","time":"2026-12-13T09:14:06","reply":{...}}
// A receipt's accepted line says that its job's beginning gets a line of its own:
//   ..."operation":"receipt","beginApart":true}
// written just before anything of it reaches the device, with what the device told then, and the
// receipt's amount:
//   {"id":"sale-17","state":"began","time":"...","before":{"open":false,"lastNumber":16},"amountCents":240}
// (older versions put "before" and "amountCents" in the accepted line itself). A task whose
// outcome was not known gets one more line once it is found out:
//   {"id":"sale-17","state":"settled","time":"2026-12-13T09:20:11","reply":{...}}
// A rewrite carries every line of a task it keeps, also members and states it does not know (a
// later version may add them), so a journal stays readable both ways. Lines written before every
// line had a time are stamped with the time of the first rewrite that reads them.

namespace serve {

using json = nlohmann::ordered_json;

namespace {

std::string Stamp(model::TDateTime parNow) { return model::FormatDateTime(parNow, "YYYY-MM-DDTHH:NN:SS"); }

std::optional<model::TDateTime> StampTime(const json& parLine) {
  const auto at = parLine.find("time");
  if (at == parLine.end() || !at->is_string()) return std::nullopt;
  const auto stamp = support::TryParseIso8601(at->get<std::string>(), support::TIsoForm::Iso);
  if (!stamp) return std::nullopt;
  return model::EncodeDateTime(stamp->Parts);
}

// What the lines of one task tell about it.
struct TTaskFacts {
  bool Finished = false;
  bool OutcomeUnknown = false;  // finished, but the device may or may not have carried it out
  bool Settled = false;         // what came of it was found out afterwards
  std::optional<model::TDateTime> Last;
  std::size_t LastLine = 0;  // the place of its last line
};

// True only for a member that is there and is the boolean true; anything else is false.
bool IsTrue(const json& parObject, const char* parKey) {
  if (!parObject.is_object()) return false;
  const auto member = parObject.find(parKey);
  return member != parObject.end() && member->is_boolean() && member->get<bool>();
}

std::optional<TReceiptFacts> FactsOf(const json& parLine) {
  const auto before = parLine.find("before");
  if (before == parLine.end() || !before->is_object()) return std::nullopt;
  TReceiptFacts facts;
  facts.Open = IsTrue(*before, "open");
  const auto number = before->find("lastNumber");
  if (number != before->end() && number->is_number_integer()) facts.LastNumber = number->get<long long>();
  const auto amount = parLine.find("amountCents");
  if (amount != parLine.end() && amount->is_number_integer()) facts.AmountCents = amount->get<std::int64_t>();
  return facts;
}

bool HasReply(const json& parLine) { return parLine["state"] != "finished" || parLine.contains("reply"); }

// A line the service wrote, as far as its members of known meaning go: an edited or spoiled line
// is set aside like a torn one instead of stopping the service from starting.
bool WellFormed(const json& parLine) {
  if (!parLine.is_object()) return false;
  const auto text = [&](const char* parKey) {
    const auto member = parLine.find(parKey);
    return member == parLine.end() || member->is_string();
  };
  const auto apart = parLine.find("beginApart");
  return parLine.contains("id") && parLine["id"].is_string() && parLine.contains("state") &&
         parLine["state"].is_string() && text("printer") && text("operation") && text("time") &&
         (apart == parLine.end() || apart->is_boolean()) && HasReply(parLine);
}

}  // namespace

bool TJournalTask::OutcomeUnknown() const {
  if (Settled) return false;
  return !Reply || IsTrue(*Reply, "outcomeUnknown");
}

struct TTaskJournal::TRewrite {
  std::string Text;
  std::map<std::string, TJournalTask> Tasks;
  std::vector<std::string> Skipped;
  std::size_t Dropped = 0;  // tasks past the retention
  std::size_t Capped = 0;   // finished tasks within it, past the latest so many
};

// Only what deciding needs is held per line, not the parsed line: a journal near its cap holds tens
// of thousands of lines, and a rewrite while serving must not take many times its size in memory.
// A kept line is read again when its task is wanted (on start) or it needs its time stamped.
TTaskJournal::TRewrite TTaskJournal::Rewritten(const std::string& parBytes, bool parTasks) const {
  TRewrite rewrite;
  struct TLine {
    std::string Id;
    std::string State;
    bool OutcomeUnknown = false;  // a finished line whose reply says so
    std::string_view Text;        // as read, in parBytes
    std::optional<model::TDateTime> At;
  };
  std::vector<TLine> lines;  // in the journal's order
  std::size_t start = 0;
  for (std::size_t end = parBytes.find('\n'); end != std::string::npos; end = parBytes.find('\n', start)) {
    const std::string_view text(parBytes.data() + start, end - start);
    start = end + 1;
    if (text.empty()) continue;
    const json line = json::parse(text, nullptr, false);
    if (line.is_discarded() || !WellFormed(line)) {
      rewrite.Skipped.emplace_back(text);
      continue;
    }
    const std::string state = line["state"].get<std::string>();
    lines.push_back({line["id"].get<std::string>(), state,
                     state == "finished" && IsTrue(line["reply"], "outcomeUnknown"), text, StampTime(line)});
  }
  // Appending after a torn piece would glue the next line to it: it goes.
  if (start < parBytes.size()) rewrite.Skipped.push_back(parBytes.substr(start));

  std::map<std::string, TTaskFacts> facts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const TLine& line = lines[i];
    const auto& at = line.At;
    TTaskFacts& task = facts[line.Id];
    task.LastLine = i;
    if (line.State == "finished") {
      task.Finished = true;
      task.OutcomeUnknown = line.OutcomeUnknown;
    } else if (line.State == "settled") {
      task.Finished = true;
      task.Settled = true;
    }
    if (at) task.Last = task.Last ? std::max(*task.Last, *at) : *at;
  }
  const model::TDateTime now = Now();
  std::set<std::string> kept;
  std::vector<std::pair<std::size_t, std::string>> finished;  // kept for their age: by their last line
  for (const auto& [id, task] : facts) {
    // Unstamped lines come from before stamps: their age counts from now.
    const bool young = mPolicy.RetentionDays == 0 || !task.Last || now - *task.Last < mPolicy.RetentionDays;
    if (!task.Finished || (task.OutcomeUnknown && !task.Settled)) {
      kept.insert(id);
    } else if (young) {
      kept.insert(id);
      finished.emplace_back(task.LastLine, id);
    } else {
      ++rewrite.Dropped;
    }
  }
  // Past the cap the oldest finished tasks go, however young.
  if (mPolicy.MostFinished > 0 && finished.size() > mPolicy.MostFinished) {
    std::sort(finished.begin(), finished.end());
    for (std::size_t i = 0; i + mPolicy.MostFinished < finished.size(); ++i) {
      kept.erase(finished[i].second);
      ++rewrite.Capped;
    }
  }

  rewrite.Text.reserve(parBytes.size());
  for (const TLine& read : lines) {
    const std::string& id = read.Id;
    if (!kept.count(id)) continue;
    if (read.At && !parTasks) {
      rewrite.Text.append(read.Text).push_back('\n');
      continue;
    }
    json line = json::parse(read.Text, nullptr, false);
    if (read.At) {
      rewrite.Text.append(read.Text).push_back('\n');
    } else {
      line["time"] = Stamp(now);
      rewrite.Text.append(line.dump(-1, ' ', false, json::error_handler_t::replace)).push_back('\n');
    }
    if (!parTasks) continue;
    const std::uint64_t order = rewrite.Tasks.size();
    TJournalTask& task = rewrite.Tasks[id];
    if (line["state"] == "accepted") {
      task.Printer = line.value("printer", "");
      task.Operation = line.value("operation", "");
      task.Time = line["time"].get<std::string>();
      task.Order = order;
      task.Before = FactsOf(line);
      task.BeginJournaled = IsTrue(line, "beginApart");
    } else if (line["state"] == "began") {
      task.Before = FactsOf(line);
      task.Began = true;
    } else if (line["state"] == "finished" && !task.Settled) {
      task.Reply = line["reply"];
    } else if (line["state"] == "settled") {
      if (line.contains("reply")) task.Reply = line["reply"];
      task.Settled = true;
    }
  }
  return rewrite;
}

TTaskJournal::TTaskJournal(const std::string& parPath, TJournalPolicy parPolicy)
    : mPath(parPath), mPolicy(std::move(parPolicy)) {
  const std::string temporary = TemporaryOf(mPath);
  const bool missing = !platform::FileExists(mPath);
  // Taken first, so no other service rewrites the file while this one reads it.
  mFile = platform::OpenSyncAppendFile(mPath);
  // A rename never leaves the journal missing beside a temporary; should something else have
  // removed it, the temporary is the best there is. Otherwise a temporary is a rewrite that did not
  // reach its rename: the journal has all of it, and this rewrite writes over it.
  const std::string onDisk = missing ? std::string() : platform::ReadAllBytes(mPath);
  const bool leftover = platform::FileExists(temporary);
  const std::string fromTemporary = missing && leftover ? platform::ReadAllBytes(temporary) : std::string();
  TRewrite rewrite = Rewritten(missing && leftover ? fromTemporary : onDisk, true);
  std::lock_guard<std::mutex> lock(mWriting);
  if (rewrite.Text != onDisk || leftover) Replace(rewrite.Text);
  mSize = rewrite.Text.size();
  mCompactAt = std::max<std::uintmax_t>(mPolicy.CompactAbove, 2 * mSize);
  mTasks = std::move(rewrite.Tasks);
  mSkipped = std::move(rewrite.Skipped);
  if (rewrite.Dropped > 0 && mPolicy.Log)
    mPolicy.Log("Task journal: " + std::to_string(rewrite.Dropped) + " finished tasks older than " +
                std::to_string(mPolicy.RetentionDays) + " days forgotten");
  if (rewrite.Capped > 0 && mPolicy.Log)
    mPolicy.Log("Task journal: " + std::to_string(rewrite.Capped) + " finished tasks past the latest " +
                std::to_string(mPolicy.MostFinished) + " forgotten");
}

model::TDateTime TTaskJournal::Now() const {
  return support::Now(mPolicy.Clock ? *mPolicy.Clock : platform::SystemClock());
}

json TTaskJournal::Line(const std::string& parId, const char* parState) const {
  return {{"id", parId}, {"state", parState}, {"time", Stamp(Now())}};
}

void TTaskJournal::Accepted(const std::string& parId, const std::string& parPrinter, const std::string& parOperation,
                            const std::string& parTime, bool parBeginApart) {
  json line = Line(parId, "accepted");
  if (!parTime.empty()) line["time"] = parTime;
  line["printer"] = parPrinter;
  line["operation"] = parOperation;
  if (parBeginApart) line["beginApart"] = true;
  Append(line);
}

void TTaskJournal::Began(const std::string& parId, const TReceiptFacts& parBefore) {
  json line = Line(parId, "began");
  line["before"] = {{"open", parBefore.Open}};
  if (parBefore.LastNumber) line["before"]["lastNumber"] = *parBefore.LastNumber;
  line["amountCents"] = parBefore.AmountCents;
  Append(line);
}

void TTaskJournal::Settled(const std::string& parId, const json& parReply) {
  json line = Line(parId, "settled");
  line["reply"] = parReply;
  Append(line);
}

void TTaskJournal::Finished(const std::string& parId, const json& parReply) {
  json line = Line(parId, "finished");
  line["reply"] = parReply;
  Append(line);
}

// Windows renames nothing over an open file: the journal is closed for the rename and opened again.
void TTaskJournal::Replace(const std::string& parText) {
  mFile.reset();
  try {
    platform::ReplaceFileAtomically(mPath, parText, TemporaryOf(mPath));
  } catch (...) {
    mFile = platform::OpenSyncAppendFile(mPath);
    throw;
  }
  mFile = platform::OpenSyncAppendFile(mPath);
}

void TTaskJournal::CompactWhileServing() {
  try {
    const TRewrite rewrite = Rewritten(platform::ReadAllBytes(mPath), false);
    Replace(rewrite.Text);
    mSize = rewrite.Text.size();
    if (mPolicy.Log)
      for (const std::string& line : rewrite.Skipped) mPolicy.Log("Task journal: line skipped: " + line);
    if (mPolicy.Log)
      mPolicy.Log("Task journal rewritten: " + std::to_string(rewrite.Dropped + rewrite.Capped) +
                  " finished tasks forgotten, " +
                  std::to_string(mSize) + " bytes kept");
  } catch (const std::exception& e) {
    // The line itself is on the disk; the journal stays as it was and grows on.
    if (mPolicy.Log) mPolicy.Log(std::string("Task journal: the rewrite failed: ") + e.what());
  }
  mCompactAt = std::max<std::uintmax_t>(mPolicy.CompactAbove, 2 * mSize);
  // The rewrite's buffers, as large as the journal, are not kept by the thread that happened to do it.
  platform::ReturnFreeMemory();
}

void TTaskJournal::Append(const json& parLine) {
  const std::string text = parLine.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::lock_guard<std::mutex> lock(mWriting);
  // A reopen that failed after a rewrite is tried again.
  if (!mFile) mFile = platform::OpenSyncAppendFile(mPath);
  mFile->Append(text);
  mSize += text.size();
  if (mSize >= mCompactAt) CompactWhileServing();
}

}  // namespace serve
