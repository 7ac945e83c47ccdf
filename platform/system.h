#pragma once
// Process and machine facts: executable path, arguments, host name, serial port names.
#include <string>
#include <vector>

namespace platform {

// Full path of the running executable (UTF-8).
std::string ExecutablePath();
// Arguments 1..N as UTF-8, split the way the platform's runtime splits them.
std::vector<std::string> CommandLineArguments(int argc, char** argv);
// The computer's name, or empty when the platform does not give it.
std::string HostName();
// Names of the system's serial ports (unsorted; callers sort).
std::vector<std::string> SerialPortNames();
// Lets the system wake this process's sleeping threads when they asked to be woken, not the tens of
// microseconds later it may choose to save power (Linux's timer slack): a pause before a request or
// a device's answer then lasts what it was asked to, no more. Affects the threads started after it.
// Where the system has no such setting, nothing changes.
void WakeOnTime();
// Gives memory freed within the process back to the system where the allocator keeps it (a large
// piece of work done once in a while on any of many threads otherwise leaves its high-water mark
// behind in that thread's heap). Where the system has no such call, nothing changes.
void ReturnFreeMemory();
// Has the allocator give every large block (a journal read whole, a rewrite's text) a mapping of its
// own, handed back to the system when the block is freed, for the whole run. Left to itself the
// allocator raises that bound once such a block is freed, and later ones, taken from the heap
// instead, leave it in pieces that a long-running service never gets back. Where the system has no
// such setting, nothing changes.
void ReturnLargeBlocksWhenFreed();
// Raises this process's own limit of open descriptors (files, sockets) as far as the system lets
// it, and returns the limit now in force; 0 where the system sets no such limit per process.
unsigned long RaiseOpenFileLimit();

}  // namespace platform
