#pragma once
// A fresh folder of its own for one test, removed with everything in it afterwards. Every test
// that needs files makes them here, so parallel test processes never meet in a folder.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

namespace fakes {

// Whole-file helpers for the tests' own reads and writes (a missing file reads as empty), so an
// assertion never goes through the code under test.
inline std::filesystem::path PathOfUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string ReadFile(const std::string& path) {
  std::ifstream in(PathOfUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(PathOfUtf8(path), std::ios::binary) << bytes;
}

class TTempDir {
public:
  // ruvex-<tag>-<random> under base (default: the system's temporary folder).
  explicit TTempDir(const std::string& tag = "test",
                    const std::filesystem::path& base = std::filesystem::temp_directory_path()) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / ("ruvex-" + tag + "-" + std::to_string(random()) + std::to_string(random()));
      std::error_code error;
      // Creating the folder, not finding it free, is what claims the name.
      if (std::filesystem::create_directory(candidate, error)) {
        mPath = candidate;
        return;
      }
      if (error) break;
    }
    throw std::runtime_error("cannot make a temporary folder under " + base.string());
  }
  ~TTempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(mPath, ignored);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;

  // UTF-8, with the system's own separators.
  std::string Path() const { return Utf8(mPath); }
  std::string File(const std::string& name) const { return Utf8(mPath) + Separator() + name; }
  int Entries() const {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(mPath)) ++n;
    return n;
  }

private:
  static char Separator() { return static_cast<char>(std::filesystem::path::preferred_separator); }
  static std::string Utf8(const std::filesystem::path& path) {
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
  }
  std::filesystem::path mPath;
};

}  // namespace fakes
