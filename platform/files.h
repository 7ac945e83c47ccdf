#pragma once
// Whole-file reads and writes; errors are std::runtime_error with the path in the message.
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
// Folder part of a path, with a trailing separator.
std::string DirectoryOf(const std::string& path);

}  // namespace platform
