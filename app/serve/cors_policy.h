#pragma once
// Which web pages may call the service (the /service/webaccess settings).
#include <string>
#include <vector>

namespace serve {

struct TCorsPolicy {
  std::vector<std::string> AllowedOrigins{"*"};  // "*": any origin
  bool PrivateNetwork = false;                   // answer private-network preflights
};

}  // namespace serve
