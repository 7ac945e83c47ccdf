// Who may call the service: addresses and ranges, the key, the lines the log gets, and what the
// settings file and the page may store.
#include <gtest/gtest.h>

#include <chrono>

#include "app/serve/client_access.h"

namespace {

using serve::TClientAccess;

TEST(ClientAccessTest, AddressesRangesAndTheKey) {
  const TClientAccess tills{{"192.168.1.20", "192.168.1.32/28", "fd00:1::/32"}, ""};
  const TClientAccess keyed{{"192.168.1.20"}, "s3cret-key"};
  const TClientAccess keyOnly{{}, "s3cret-key"};
  const TClientAccess open{};
  const struct {
    const TClientAccess* Access;
    const char* Peer;
    const char* Authorization;
    const char* ApiKey;
    int Status;  // 0: served
  } cases[] = {
      {&open, "203.0.113.9", "", "", 0},  // neither setting: served as before
      {&tills, "192.168.1.20", "", "", 0},
      {&tills, "192.168.1.21", "", "", 403},
      {&tills, "192.168.1.32", "", "", 0},  // the range's first and last address, and one past it
      {&tills, "192.168.1.47", "", "", 0},
      {&tills, "192.168.1.48", "", "", 403},
      {&tills, "::ffff:192.168.1.40", "", "", 0},  // an IPv4 client of a listener on [::]
      {&tills, "fd00:1:ffff::7", "", "", 0},
      {&tills, "fd00:2::7", "", "", 403},
      {&tills, "127.0.0.1", "", "", 0},  // the till's own computer, always
      {&tills, "::1", "", "", 0},
      {&tills, "127.0.0.2", "", "", 403},  // loopback, but not the computer's own address
      {&tills, "192.168.1.21", "Bearer s3cret-key", "", 403},  // no key set: a key opens nothing
      {&keyed, "192.168.1.20", "", "", 0},
      {&keyed, "10.0.0.5", "", "", 401},
      {&keyed, "10.0.0.5", "Bearer s3cret-key", "", 0},
      {&keyed, "10.0.0.5", "bearer  s3cret-key ", "", 0},
      {&keyed, "10.0.0.5", "", "s3cret-key", 0},
      {&keyed, "10.0.0.5", "Bearer s3cret-kez", "", 401},
      {&keyed, "10.0.0.5", "", "s3cret-key2", 401},
      {&keyed, "10.0.0.5", "Basic s3cret-key", "", 401},
      {&keyOnly, "192.168.1.20", "", "", 401},
      {&keyOnly, "127.0.0.1", "", "", 0},
      {&keyed, "", "", "", 401},  // an address not known
  };
  for (const auto& c : cases) {
    const auto refusal = serve::ClientRefusal(*c.Access, c.Peer, c.Authorization, c.ApiKey);
    EXPECT_EQ(refusal ? refusal->Status : 0, c.Status) << c.Peer << " " << c.Authorization << " " << c.ApiKey;
  }
  EXPECT_EQ(serve::ClientRefusal(tills, "192.168.1.21", "", "")->Title,
            "The address 192.168.1.21 may not call the service (ServeAllowedClients)");
  EXPECT_EQ(serve::ClientRefusal(keyed, "10.0.0.5", "", "")->Title,
            "The service needs its key: send Authorization: Bearer <key> or X-Api-Key: <key>");
}

TEST(ClientAccessTest, WhatTheListTakes) {
  std::vector<std::string> entries;
  EXPECT_EQ(serve::ReadClientList("192.168.1.20, 192.168.1.0/28;fd00::/8  ::1", entries), "");
  EXPECT_EQ(entries, (std::vector<std::string>{"192.168.1.20", "192.168.1.0/28", "fd00::/8", "::1"}));
  EXPECT_EQ(serve::ReadClientList("", entries), "");
  EXPECT_TRUE(entries.empty());
  for (const char* bad : {"192.168.1.300", "192.168.1.0/33", "fd00::/129", "192.168.1.0/", "192.168.1.0/2x", "till1"}) {
    entries = {"kept"};
    EXPECT_EQ(serve::ReadClientList(std::string("10.0.0.1, ") + bad, entries),
              std::string("\"") + bad + "\" is no address or address range (as 192.168.1.20 or 192.168.1.0/28)");
    EXPECT_EQ(entries, std::vector<std::string>{"kept"}) << bad;  // nothing taken from a list with a bad entry
  }
  EXPECT_EQ(serve::CheckApiKey("abc-123_XYZ"), "");
  EXPECT_NE(serve::CheckApiKey("two words"), "");
}

// A client retrying in a loop gets its refusal every time, and the log one line a minute.
TEST(ClientAccessTest, TheLogNamesARefusedAddressOnceAMinute) {
  auto now = std::chrono::steady_clock::time_point{};
  std::vector<std::string> lines;
  serve::TClientGate gate(TClientAccess{{"192.168.1.20"}, ""}, [&](const std::string& l) { lines.push_back(l); },
                          [&] { return now; });
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(gate.Check("192.168.1.66", "", ""));
  EXPECT_TRUE(gate.Check("192.168.1.67", "", ""));
  EXPECT_FALSE(gate.Check("192.168.1.20", "", ""));
  now += std::chrono::seconds(59);
  EXPECT_TRUE(gate.Check("192.168.1.66", "", ""));
  now += std::chrono::seconds(1);
  EXPECT_TRUE(gate.Check("192.168.1.66", "", ""));
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "Refused a request from 192.168.1.66 (403): The address 192.168.1.66 may not call the service "
                       "(ServeAllowedClients)",
                       "Refused a request from 192.168.1.67 (403): The address 192.168.1.67 may not call the service "
                       "(ServeAllowedClients)",
                       "Refused a request from 192.168.1.66 (403): The address 192.168.1.66 may not call the service "
                       "(ServeAllowedClients)"}));

  gate.Set(TClientAccess{});  // applies to the next request
  EXPECT_FALSE(gate.Check("192.168.1.66", "", ""));
}

}  // namespace
