#pragma once
#include <cstdint>

namespace model {

// What a status bit (or a status character) tells, whatever words the family's manual uses for it:
// the service codes its messages by this, never by the text.
enum class TStatusMeaning : std::uint8_t {
  None,                     // nothing a client acts on by name (a mode, a setting, a summary bit)
  Unused,                   // reserved or unused by the device: never reported
  PaperOut,
  PaperLow,
  CoverOpen,
  PrinterFault,             // the printing mechanism
  HeadOverheated,
  CutterFault,
  FiscalMemoryFull,
  FiscalMemoryNearlyFull,
  FiscalMemoryWriteError,
  FiscalMemoryReadError,
  FiscalMemoryReadOnly,
  FiscalMemoryMissing,
  FiscalMemoryFault,        // a fiscal-memory failure the device does not tell apart
  JournalFull,              // the electronic journal
  JournalNearlyFull,
  RamReset,
  RamFault,
  LowBattery,
  SyntaxError,
  InvalidCommand,
  CommandNotAllowed,
  WrongPassword,
  ClockNotSet,
  Overflow,
  ReceiptOpen,
  PowerLost,                // during printing
  ConditionsNotMet,
};

}  // namespace model
