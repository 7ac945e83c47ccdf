// pty-link: two pseudo-terminals joined back to back, a virtual null-modem cable. Prints the two
// slave paths on one line, then copies bytes both ways until SIGTERM or SIGINT. The Windows tests
// map one end to a COM port for ruvex-emu.exe and open the other from the Linux ruvex.
#include <poll.h>

#include <atomic>
#include <cstdio>
#include <exception>

#include "emulator/emu_line.h"
#include "platform/pseudo_terminal.h"

namespace {

std::atomic<bool> gStop{false};

// Copies what one master has to the other; false when the other end will not take it.
bool Forward(platform::TPseudoTerminal& from, platform::TPseudoTerminal& to) {
  std::uint8_t buffer[4096];
  const std::size_t n = from.Read(buffer, sizeof buffer, 0);
  if (n == 0) return true;
  try {
    to.Write(buffer, n);
    return true;
  } catch (const std::exception&) {
    return false;  // nobody reads that end: the bytes are lost, as on a cable
  }
}

}  // namespace

int main() {
  try {
    platform::TPseudoTerminal a, b;
    std::printf("%s %s\n", a.SlavePath().c_str(), b.SlavePath().c_str());
    std::fflush(stdout);
    emulator::RaiseOnStopRequest(gStop);
    while (!gStop) {
      pollfd fds[2] = {{a.MasterFd(), POLLIN, 0}, {b.MasterFd(), POLLIN, 0}};
      if (::poll(fds, 2, 200) <= 0) continue;
      if (fds[0].revents & POLLIN) Forward(a, b);
      if (fds[1].revents & POLLIN) Forward(b, a);
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "pty-link: %s\n", error.what());
    return 1;
  }
}
