#pragma once
// Whole-file reads and writes; errors are std::runtime_error with the path in the message.
#include <cstdint>
#include <string>

namespace platform {

class IClock;
class ISleeper;

bool FileExists(const std::string& path);
std::string ReadAllBytes(const std::string& path);
// Creates or truncates.
void WriteAllBytes(const std::string& path, const std::string& bytes);
// Writes a temporary file beside the target, on the disk before it is renamed over, so readers never
// see a torn file and a crash leaves either the old file or the new one.
void ReplaceFileAtomically(const std::string& path, const std::string& bytes);
// The same through a temporary of a fixed name (created, or emptied when a crash left it), so the
// owner of the file knows where a leftover would be.
void ReplaceFileAtomically(const std::string& path, const std::string& bytes, const std::string& temp);
// Appends while no other writer may write the file; creates it when missing. Waits up to half a
// second for another writer to finish, then throws a sharing error.
void AppendExclusive(const std::string& path, const std::string& bytes);
// The same, waiting in the time of the given clock and sleeper.
void AppendExclusive(const std::string& path, const std::string& bytes, IClock& clock, ISleeper& sleeper);
// When an appended file rolls over: before an entry would take it past MaxBytes (0: never), path.1
// becomes path.2 and so on, path becomes path.1, and what was path.Keep goes; the entry starts the
// new path.
struct TRollOver {
  std::uint64_t MaxBytes = 0;
  int Keep = 3;  // rolled files kept beside the path, at least 1
};
// AppendExclusive that rolls the file over first when the entry would outgrow it. Writers of one file
// in any number of processes each write their entry whole into the file the path names at that
// moment: none is lost to a roll-over made by another one meanwhile.
void AppendRolling(const std::string& path, const std::string& bytes, const TRollOver& roll);
void AppendRolling(const std::string& path, const std::string& bytes, const TRollOver& roll, IClock& clock,
                   ISleeper& sleeper);
// Folder part of a path, with a trailing separator.
std::string DirectoryOf(const std::string& path);

}  // namespace platform
