// What the service refuses at the door: requests from pages of origins not allowed, and POST bodies
// that are not JSON, which is what a browser sends to another site without asking it first.
#include <gtest/gtest.h>

#include "app/serve/request_guard.h"

namespace {

TEST(RequestGuardTest, PagesOfOtherOriginsAndBodiesThatAreNotJson) {
  const std::vector<std::string> shop{"http://localhost:3000"}, slash{"http://localhost:3000/"}, null{"null"}, any{"*"};
  const struct {
    const std::vector<std::string>* Allowed;
    const char* Method;
    const char* Origin;
    const char* ContentType;
    const char* Body;
    const char* Host;
    const char* FetchSite;
    int Status;  // 0: served
  } cases[] = {
      {&shop, "POST", "http://localhost:3000", "application/json", "{}", "", "cross-site", 0},
      {&shop, "POST", "HTTP://LocalHost:3000", "application/json", "{}", "", "", 0},
      {&shop, "POST", "http://shop.example", "text/plain", "{}", "", "cross-site", 403},
      {&shop, "POST", "http://shop.example", "application/json", "{}", "", "", 403},
      {&shop, "GET", "http://shop.example", "", "", "", "", 403},
      {&slash, "POST", "http://localhost:3000", "application/json", "{}", "", "", 0},
      // a sandboxed frame, a page from a file: any page can send it, so no list names it
      {&shop, "POST", "null", "application/json", "{}", "", "", 403},
      {&null, "POST", "null", "application/json", "{}", "", "", 403},
      // an image or a link on another site's page: no Origin, but the browser says where it is from
      {&shop, "GET", "", "", "", "", "cross-site", 403},
      {&shop, "GET", "", "", "", "", "same-site", 403},
      {&shop, "GET", "", "", "", "", "none", 0},  // typed into the address bar
      {&shop, "GET", "", "", "", "", "same-origin", 0},
      // the service's own pages, but not under a name another site can point here
      {&shop, "POST", "http://127.0.0.1:8001", "application/json", "{}", "127.0.0.1:8001", "", 0},
      {&shop, "POST", "http://localhost:8001", "application/json", "{}", "localhost:8001", "", 0},
      {&shop, "POST", "http://rebound.example:8001", "application/json", "{}", "rebound.example:8001", "", 403},
      // programs
      {&shop, "POST", "", "application/json", "{}", "", "", 0},
      {&shop, "POST", "", "Application/JSON ; charset=utf-8", "{}", "", "", 0},
      {&shop, "POST", "", "text/plain;charset=UTF-8", "{}", "", "", 415},
      {&shop, "POST", "", "application/x-www-form-urlencoded", "", "", "", 415},
      {&shop, "POST", "", "application/jsonp", "{}", "", "", 415},
      {&shop, "POST", "", "", "{}", "", "", 415},
      {&shop, "POST", "", "", "", "", "", 0},  // `POST /xreport` without a body
      {&any, "POST", "http://shop.example", "application/json", "{}", "", "", 0},
      {&any, "POST", "null", "application/json", "{}", "", "", 0},
      {&any, "POST", "http://shop.example", "text/plain", "{}", "", "", 415},
      {&any, "GET", "", "", "", "", "cross-site", 0},
  };
  for (const auto& c : cases) {
    serve::TCorsPolicy cors;
    cors.AllowedOrigins = *c.Allowed;
    serve::THttpAsk ask;
    ask.Method = c.Method;
    ask.Target = "/printers/till/receipt";
    ask.Origin = c.Origin;
    ask.ContentType = c.ContentType;
    ask.Body = c.Body;
    ask.Host = c.Host;
    ask.FetchSite = c.FetchSite;
    const auto refusal = serve::CrossSiteRefusal(cors, ask);
    EXPECT_EQ(refusal ? refusal->Status : 0, c.Status)
        << c.Allowed->front() << " " << c.Method << " Origin: " << c.Origin << " Content-Type: " << c.ContentType
        << " Host: " << c.Host << " Sec-Fetch-Site: " << c.FetchSite;
  }
}

}  // namespace
