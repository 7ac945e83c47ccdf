#include "driver/echo_filter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes B(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What comes out of the filter for the request "REQ!" when these pieces arrive in turn.
std::string Filtered(const std::vector<std::string>& pieces, bool& echoed) {
  const Bytes request = B("REQ!");
  driver::TEchoFilter filter(request.data(), request.size());
  std::string out;
  Bytes fresh;
  for (const std::string& piece : pieces) {
    const Bytes bytes = B(piece);
    filter.Take(bytes.data(), bytes.size(), fresh);
    out.append(fresh.begin(), fresh.end());
  }
  echoed = filter.Echoed();
  return out;
}

TEST(EchoFilter, DropsTheRequestAtTheStartAndNothingElse) {
  struct Case {
    std::vector<std::string> Pieces;
    std::string Out;
    bool Echoed;
  };
  const Case cases[] = {
      {{"REQ!reply"}, "reply", true},
      {{"RE", "Q", "!re", "ply"}, "reply", true},  // the echo split over reads
      {{"REQ!"}, "", true},                        // the echo alone
      {{"RE"}, "", false},                         // part of an echo, then silence
      {{"reply"}, "reply", false},
      {{"RE", "ply"}, "REply", false},  // held back, then given out when a byte differs
      {{"REQ!REQ!"}, "REQ!", true},     // only the first copy is the echo
  };
  for (const Case& c : cases) {
    bool echoed = false;
    EXPECT_EQ(Filtered(c.Pieces, echoed), c.Out) << c.Pieces.front();
    EXPECT_EQ(echoed, c.Echoed) << c.Pieces.front();
  }
}

}  // namespace
