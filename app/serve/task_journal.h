#pragma once
// The journal of tasks with a client's id: one JSON line when a task is accepted, written and on
// the disk before its job can reach a device, and one when it has finished, with its reply. On
// start the journal tells which ids were used and what came of them, so a repeated request is
// answered with the first one's outcome instead of being carried out again, also after a crash.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/sync_file.h"

namespace serve {

struct TJournalTask {
  std::string Printer;
  std::string Operation;
  std::string Time;        // when it was accepted, as written; empty in older journals
  std::uint64_t Order = 0;  // the place of its accepted line among the others
  std::optional<nlohmann::ordered_json> Reply;  // none: accepted, never finished
};

class TTaskJournal {
public:
  // Reads the journal (a missing file is an empty one) and opens it for appending. A last line
  // without its line break was torn by a crash while it was written: it is cut off. Throws when the
  // file exists but cannot be read or written.
  explicit TTaskJournal(const std::string& parPath);

  const std::map<std::string, TJournalTask>& Tasks() const { return mTasks; }
  // Lines that were not journal lines (a torn last line included); the service logs them.
  const std::vector<std::string>& Skipped() const { return mSkipped; }

  // Both throw std::runtime_error when the line cannot be written to the disk.
  void Accepted(const std::string& parId, const std::string& parPrinter, const std::string& parOperation,
                const std::string& parTime = {});
  void Finished(const std::string& parId, const nlohmann::ordered_json& parReply);

private:
  void Append(const nlohmann::ordered_json& parLine);
  std::map<std::string, TJournalTask> mTasks;
  std::vector<std::string> mSkipped;
  std::mutex mWriting;
  std::unique_ptr<platform::ISyncAppendFile> mFile;
};

}  // namespace serve
