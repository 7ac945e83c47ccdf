#pragma once
// One device family: its frame layout, its commands and data layouts, its status bits, its rules
// for sequence bytes. A personality acts on fresh requests; repeats, faults and timing belong to
// the session.
#include <cstdint>
#include <string>

#include "emulator/device_clock.h"
#include "emulator/fault_plan.h"
#include "emulator/receipt_book.h"
#include "emulator/wire.h"

namespace emulator {

// What the device does with a request whose sequence byte is the one of the request before it:
// it does not act again but sends its last message once more, when the rest matches as well.
enum class TRepeatMatch {
  Seq,            // the sequence byte alone, whatever the command
  SeqAndCommand,  // the sequence byte and the command
  Frame,          // the whole frame: sequence byte, command and data
};

struct TSequenceRules {
  TRepeatMatch Repeat = TRepeatMatch::Frame;
  int First = 0x20, Last = 0xFF;  // the sequence bytes the device's documentation allows
};

// What a command costs the device in time: a read answers at once; a printing command prints a
// line, a report several.
enum class TCommandClass { Read, Print, Report };

// What every personality is built from.
struct TDeviceSetup {
  TIdentity Identity;
  std::int64_t ClockOffsetSeconds = 0;
  long LastReceiptNo = 0;
  bool NoInvoiceRange = false;  // the device starts without an invoice number range
  TReceiptBook::TPrinter Printer;
  TDeviceClock::TNow Now = &TDeviceClock::SystemLocalSeconds;
};

class IPersonality {
public:
  virtual ~IPersonality() = default;
  virtual const IWireCodec& Codec() const = 0;
  // Carries out a fresh request and tells what to answer.
  virtual TReply Handle(const TRequest& request) = 0;
  // The answer when the device refuses the request with its own error number (fault "error=").
  virtual TReply RefuseWithError(const TRequest& request, long code) = 0;
  // Sets chosen status bits or characters in a reply (fault "status=").
  virtual void ForceStatus(TReply& reply, const std::string& status) const = 0;
  // Empty when the fault means something to this family; otherwise why not.
  virtual std::string CheckFault(const TFaultRule& fault) const = 0;
  virtual TSequenceRules SequenceRules() const = 0;
  // Unknown commands are reads: the device refuses them at once.
  virtual TCommandClass ClassOf(int command) const = 0;
};

}  // namespace emulator
