#pragma once
// A listening TCP socket on 127.0.0.1 at a port the system picks, for tests that play the far end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace fakes {

struct TListeningSocket {
  int Fd = -1;  // the caller closes it
  std::uint16_t Port = 0;
};

inline TListeningSocket ListenOnLoopback(int backlog = 4) {
  TListeningSocket listening;
  listening.Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listening.Fd < 0 || ::bind(listening.Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listening.Fd, backlog) != 0 ||
      ::getsockname(listening.Fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listening.Fd >= 0) ::close(listening.Fd);
    throw std::runtime_error("cannot listen on the loopback");
  }
  listening.Port = ntohs(address.sin_port);
  return listening;
}

}  // namespace fakes
