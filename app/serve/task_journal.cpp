#include "app/serve/task_journal.h"

#include "platform/files.h"

namespace serve {

using json = nlohmann::ordered_json;

namespace {

// Applies one line to the table; false when it is no journal line.
bool Apply(const std::string& parLine, std::map<std::string, TJournalTask>& parTasks) {
  const json line = json::parse(parLine, nullptr, false);
  if (line.is_discarded() || !line.is_object() || !line.contains("id") || !line["id"].is_string() ||
      !line.contains("state"))
    return false;
  const std::string id = line["id"].get<std::string>();
  if (line["state"] == "accepted") {
    const std::uint64_t order = parTasks.size();
    TJournalTask& task = parTasks[id];
    task.Printer = line.value("printer", "");
    task.Operation = line.value("operation", "");
    if (line.contains("time") && line["time"].is_string()) task.Time = line["time"].get<std::string>();
    task.Order = order;
    return true;
  }
  if (line["state"] == "finished" && line.contains("reply")) {
    parTasks[id].Reply = line["reply"];
    return true;
  }
  return false;
}

}  // namespace

TTaskJournal::TTaskJournal(const std::string& parPath) {
  if (platform::FileExists(parPath)) {
    const std::string bytes = platform::ReadAllBytes(parPath);
    std::size_t start = 0;
    for (std::size_t end = bytes.find('\n'); end != std::string::npos; end = bytes.find('\n', start)) {
      const std::string line = bytes.substr(start, end - start);
      if (!line.empty() && !Apply(line, mTasks)) mSkipped.push_back(line);
      start = end + 1;
    }
    if (start < bytes.size()) {
      // Appending after the torn piece would glue the next line to it: cut it off for good.
      mSkipped.push_back(bytes.substr(start));
      platform::ReplaceFileAtomically(parPath, bytes.substr(0, start));
    }
  }
  mFile = platform::OpenSyncAppendFile(parPath);
}

void TTaskJournal::Accepted(const std::string& parId, const std::string& parPrinter, const std::string& parOperation,
                            const std::string& parTime) {
  json line = {{"id", parId}, {"state", "accepted"}, {"printer", parPrinter}, {"operation", parOperation}};
  if (!parTime.empty()) line["time"] = parTime;
  Append(line);
}

void TTaskJournal::Finished(const std::string& parId, const json& parReply) {
  Append({{"id", parId}, {"state", "finished"}, {"reply", parReply}});
}

void TTaskJournal::Append(const json& parLine) {
  const std::string text = parLine.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  std::lock_guard<std::mutex> lock(mWriting);
  mFile->Append(text);
}

}  // namespace serve
