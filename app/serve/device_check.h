#pragma once
// The device check a technician runs when a device does not behave as expected: a fixed list of
// read-only requests (status, clock, receipt state, the drawer's cash, the invoice range where the
// family can read it), nothing printed and nothing written to the fiscal memory, and a report in one
// text file with the trace of every exchange, to send to support. The console job `ruvex check` and
// POST /printers/{id}/check both run it.
#include <string>

#include "driver/fp_basic.h"
#include "platform/clock.h"
#include "support/wire_trace.h"

namespace serve {

// Collects the trace of the check whatever the trace setting says, and passes it on to the trace
// file when that is on.
class TCheckTrace final : public support::ITrace {
public:
  explicit TCheckTrace(support::ITrace* parAlso) : mAlso(parAlso) {}
  bool On() const override { return true; }
  void Write(const std::string& parLines) override;
  const std::string& Text() const { return mText; }

private:
  support::ITrace* mAlso;
  std::string mText;
};

struct TDeviceCheck {
  bool Answered = false;  // the device answered the status request
  std::string Serial;     // its device number; empty when it did not tell it
  std::string Report;     // the whole report, UTF-8, CR LF line ends
};

// The requests, in order, as the README lists them: the status request, the clock, the receipt
// state, the cash read and the family's invoice-range read. parFp is open and was made with a
// context whose trace is parTrace.
TDeviceCheck RunDeviceCheck(driver::TFpBasic& parFp, const TCheckTrace& parTrace, const platform::IClock& parClock);

// "ruvex-check-<serial>-<YYYY-MM-DD>.txt"; what a file name cannot hold in the serial becomes "_",
// and a device that did not tell it is "unknown".
std::string CheckReportName(const std::string& parSerial, const platform::TLocalTime& parDate);

}  // namespace serve
