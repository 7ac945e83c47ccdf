// The service on the shop's network serves only the shop's tills. A client bound to 127.0.0.2
// stands for another computer: of the loopback addresses only 127.0.0.1 and ::1 are the service's
// own.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "serve_harness.h"

namespace {

using serve_e2e::TJson;
using serve_e2e::TTill;

const std::vector<std::string> kFromAnotherComputer{"--interface", "127.0.0.2"};

std::vector<std::string> With(std::vector<std::string> parArgs, const std::vector<std::string>& parMore) {
  parArgs.insert(parArgs.end(), parMore.begin(), parMore.end());
  return parArgs;
}

const char* const kReceipt =
    R"({"items":[{"text":"Хляб","quantity":1,"unitPrice":1.2,"taxGroup":2}],"payments":[{"paymentType":"cash","amount":2}]})";

// The request's head alone, from 127.0.0.2, with a body announced and never sent: the answer must
// come without waiting for it. Empty when none came within 10 s.
std::string HeadOnlyAnswer(const std::string& parUrl, const std::string& parHead) {
  const std::size_t colon = parUrl.rfind(':');
  const int port = std::atoi(parUrl.substr(colon + 1).c_str());
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.2", &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(static_cast<uint16_t>(port));
  ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
  timeval wait{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  std::string answer;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
      ::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
      ::send(fd, parHead.data(), parHead.size(), 0) == static_cast<ssize_t>(parHead.size())) {
    char buffer[4096];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
  }
  ::close(fd);
  return answer;
}

TEST(ClientAccessE2E, OnlyListedAddressesAreServed) {
  TTill till(serve_e2e::kFamilies[0], {}, {"ServeAllowedClients=192.168.1.0/28, 127.0.0.3"});
  const auto& service = *till.Service;
  const std::size_t heard = till.Device.JournalLines().size();

  const auto refused = service.Post("/printers/till/receipt", kReceipt, kFromAnotherComputer);
  EXPECT_EQ(refused.Status, 403);
  EXPECT_EQ(refused.Json()["title"], "The address 127.0.0.2 may not call the service (ServeAllowedClients)");
  EXPECT_EQ(service.Get("/printers/till/status", kFromAnotherComputer).Status, 403);
  EXPECT_EQ(service.Get("/", kFromAnotherComputer).Status, 403);  // the page too
  EXPECT_EQ(till.Device.JournalLines().size(), heard);               // no device was asked
  EXPECT_EQ(till.Device.Roll(), "");

  // Refused on its head: a body announced and never sent is not waited for.
  const std::string answer = HeadOnlyAnswer(
      service.Url(), "POST /printers/till/receipt HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                     "Content-Length: 5000\r\n\r\n");
  EXPECT_EQ(answer.rfind("HTTP/1.1 403 ", 0), 0u) << answer;

  // A listed address and the computer's own are served.
  EXPECT_EQ(service.Get("/printers/till/status", {"--interface", "127.0.0.3"}).Status, 200);
  EXPECT_EQ(service.Post("/printers/till/receipt", kReceipt).Status, 200);

  // Three refusals of 127.0.0.2 within the minute: one line.
  const std::string log = till.Home.Read("ruvex.log");
  const std::string line = "Refused a request from 127.0.0.2 (403)";
  const std::size_t first = log.find(line);
  EXPECT_NE(first, std::string::npos) << log;
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST(ClientAccessE2E, AKeyLetsInAClientWhoseAddressIsNotListed) {
  TTill till(serve_e2e::kFamilies[0], {}, {"ServeAllowedClients=192.168.1.20", "ServeApiKey=k3y-for-laptops"});
  const auto& service = *till.Service;

  EXPECT_EQ(service.Get("/printers/till/status", kFromAnotherComputer).Status, 401);
  EXPECT_EQ(service.Get("/printers/till/status", With(kFromAnotherComputer, {"-H", "X-Api-Key: wrong"})).Status, 401);
  EXPECT_EQ(service.Get("/printers/till/status",
                        With(kFromAnotherComputer, {"-H", "Authorization: Bearer k3y-for-laptops"}))
                .Status,
            200);
  const auto printed = service.Post("/printers/till/receipt", kReceipt,
                                    With(kFromAnotherComputer, {"-H", "X-Api-Key: k3y-for-laptops"}));
  EXPECT_EQ(printed.Status, 200);
  EXPECT_EQ(printed.Json()["ok"], true) << printed.Body;

  // Who may call it is changed only on the service's own computer, the key notwithstanding.
  const auto keyed = With(kFromAnotherComputer, {"-H", "X-Api-Key: k3y-for-laptops"});
  const TJson shown = service.Get("/service/clientaccess", keyed).Json();
  EXPECT_EQ(shown, TJson::parse(R"({"allowedClients":["192.168.1.20"],"apiKeySet":true,"changeable":false})"));
  EXPECT_EQ(service.Post("/service/clientaccess", R"({"allowedClients":"127.0.0.2"})", keyed).Status, 403);
  EXPECT_EQ(service.Post("/service/clientaccess", R"({"allowedClients":"192.168.1.300"})").Status, 400);

  // A key alone leaves the list as it is.
  EXPECT_EQ(service.Post("/service/clientaccess", R"({"apiKey":"n3w-key"})").Json()["allowedClients"],
            TJson::parse(R"(["192.168.1.20"])"));
  EXPECT_EQ(service.Get("/printers/till/status", With(kFromAnotherComputer, {"-H", "X-Api-Key: n3w-key"})).Status,
            200);

  // From 127.0.0.1: the key removed and 127.0.0.2 listed, for the next request on, and kept.
  const auto changed = service.Post("/service/clientaccess", R"({"allowedClients":"127.0.0.2/32","apiKey":""})");
  EXPECT_EQ(changed.Json(), TJson::parse(R"({"allowedClients":["127.0.0.2/32"],"apiKeySet":false,"changeable":true})"));
  EXPECT_EQ(service.Get("/printers/till/status", kFromAnotherComputer).Status, 200);
  EXPECT_EQ(service.Get("/printers/till/status", {"--interface", "127.0.0.4"}).Status, 403);
  const std::string ini = till.Home.Read("ruvex.ini");
  EXPECT_NE(ini.find("ServeAllowedClients=127.0.0.2/32"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("n3w-key"), std::string::npos) << ini;
}

}  // namespace
