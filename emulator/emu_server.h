#pragma once
// The serving loop: waits for bytes on the line, hands them to the device, and writes the device's
// timed output, pausing as it asks. Returns soon after stop is raised.
#include <atomic>

#include "emulator/emu_device.h"
#include "emulator/emu_line.h"
#include "emulator/lan_gate.h"

namespace emulator {

// parGate, when given, stands between a network connection and the device (a Tremol's LAN interface).
void Serve(IEmuLine& line, TEmuDevice& device, const std::atomic<bool>& stop, TLanGate* parGate = nullptr);

}  // namespace emulator
