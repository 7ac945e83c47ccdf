// The bytes a client sends on one connection, read into requests as the HTTP service reads them:
// heads, bodies by length or chunked, requests back to back, refusals.
//
// The first byte sets the size of the pieces the rest arrives in (1 to 16 bytes); the rest is what
// the client sent. What must hold for any input: the requests read and the refusal are the same
// whether the bytes come in pieces or all at once (but for a malformed head, which may be caught
// before its end when its bytes come at once); a body is never longer than the limit, and one
// sent with a length has that length; a refusal is 400 or 413; the reader always has room for more
// while it waits for more.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "app/serve/http_server_reader.h"
#include "fuzz_support.h"

namespace {

constexpr std::size_t kBodyLimit = 256;

std::vector<std::string> ReadAll(const std::string& parBytes, std::size_t parPiece) {
  serve::THttpRequestReader reader(kBodyLimit);
  std::vector<std::string> seen;
  std::size_t at = 0;
  auto progress = reader.Progress();
  for (;;) {
    if (progress == serve::THttpRequestReader::TProgress::Refused) {
      const int status = reader.RefusalStatus();
      FUZZ_CHECK(status == 400 || status == 413, "a refusal with status " + std::to_string(status));
      seen.push_back(std::to_string(status) + " " + reader.RefusalTitle());
      return seen;
    }
    if (progress == serve::THttpRequestReader::TProgress::Done) {
      const auto& request = reader.Request();
      FUZZ_CHECK(request.body().size() <= kBodyLimit, "a body over the limit was taken");
      if (!request.chunked() && request.has_content_length()) {
        const std::string length(request[boost::beast::http::field::content_length]);
        std::uint64_t expected = 0;
        std::from_chars(length.data(), length.data() + length.size(), expected);
        FUZZ_CHECK(request.body().size() == expected,
                   "a body of " + std::to_string(request.body().size()) + " bytes for a length of " + length);
      }
      seen.push_back(std::string(request.method_string()) + " " + std::string(request.target()) + " " +
                     std::to_string(request.version()) + " " + request.body());
      reader.Next();
      progress = reader.Progress();
      continue;
    }
    if (at == parBytes.size()) {
      seen.push_back(reader.Started() ? "more" : "end");
      return seen;
    }
    const auto space = reader.Space();
    FUZZ_CHECK(space.size() > 0, "no room for the bytes of a request that needs more");
    const std::size_t count = std::min({parPiece, space.size(), parBytes.size() - at});
    parBytes.copy(static_cast<char*>(space.data()), count, at);
    at += count;
    progress = reader.Received(count);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 16;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> whole = ReadAll(bytes, bytes.size() + 1);
  const std::vector<std::string> pieces = ReadAll(bytes, piece);
  // A malformed head may be caught before its end arrives when the bytes come at once, and only at
  // the head limit (or the deadline) when they trickle in: either way it is never taken.
  const auto caughtEarly = [](const std::string& a, const std::string& b) {
    return a.rfind("400 ", 0) == 0 && b == "more";
  };
  const bool sameEnd = whole.back() == pieces.back() || caughtEarly(whole.back(), pieces.back()) ||
                       caughtEarly(pieces.back(), whole.back());
  FUZZ_CHECK(whole.size() == pieces.size() && std::equal(whole.begin(), whole.end() - 1, pieces.begin()) && sameEnd,
             "the bytes read differently in pieces of " + std::to_string(piece) + ": " + whole.back() + " / " +
                 pieces.back());
  return 0;
}
