#pragma once
// What the service asks of a fiscal device, and the one place that talks to discovery and the
// drivers. The rest of the service (and its tests, with a fake) sees only this interface: every
// job opens the line, runs and closes it again, so other programs may use the port in between.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "model/date_time.h"
#include "model/device_info.h"
#include "model/operations.h"
#include "model/fp_result.h"
#include "model/receipt_state.h"
#include "model/status_meaning.h"
#include "support/context.h"

namespace serve {

// Where a device is and what the last job sent it.
struct TDeviceAddress {
  model::TFpDeviceType Family = model::TFpDeviceType::fpdtNone;
  bool Tcp = false;
  std::string ComPort;   // serial
  int BaudRate = 0;      // serial, bits per second
  std::string Host;      // TCP
  int TcpPort = 0;       // TCP
  // TCP: the password the device asks each connection for (a Tremol on the network; empty: none)
  // and the settings key it comes from.
  std::string LanPassword;
  std::string LanPasswordSetting;
  // The number of the last request the device received from us: the next job's driver continues
  // after it, so its first request is never taken for a resend of the last one.
  int LastSequenceNo = 0;
};

// A device found by probing the serial ports, or a configured device that answered.
struct TKnownDevice {
  TDeviceAddress Address;
  std::string FpNo;   // device number, as the device reports it
  std::string FpMem;  // fiscal-memory number
  std::string Model;
  // A device on the network that took the connection but refused to serve it: why (its LAN password,
  // another client). Empty for a device that answered.
  std::string Refused;
};

// One status flag the device reported as set.
struct TStatusFlag {
  bool IsForError = false;
  std::string Text;
  model::TStatusMeaning Meaning = model::TStatusMeaning::None;
};

// How a job ended.
enum class TOutcomeKind {
  Ok,          // every step was answered and accepted
  Refused,     // the device answered and refused a step, or the step never reached it
  NoAnswer,    // a step met silence, a broken line or garbled replies: it may or may not have acted
  NotReached,  // the line did not open or the device did not answer before the job's first step
};

struct TDeviceOutcome {
  TOutcomeKind Kind = TOutcomeKind::Ok;
  std::string Text;                // the failure's text; empty when Ok
  model::TFpResultType ResultType = model::fprNone;  // the driver's result kind
  bool ClockRefused = false;       // the device clock is too far from the computer's
  // What refused the step, where the reply names one condition rather than status bits.
  model::TStatusMeaning RefusalMeaning = model::TStatusMeaning::None;
  std::size_t StepsDone = 0;       // steps (operations) answered with success
  std::string FailedStep;          // the step that ended the job; empty when Ok
  std::string FpNo, FpMem, BonNo;  // as the last step reported them
  std::string InvoiceNo;           // an invoice or credit note: its number, from the step that read it
  bool BonOpen = false;
  model::TDateTime DeviceDateTime = 0;  // the device clock, read at the start of the job; 0: unread
  std::vector<TStatusFlag> Flags;       // the status flags set after the last step
  std::string Response;                 // the last step's reply data, as the device sent it
  std::string CashSum;                  // a cash read: the drawer's cash (decimal text)
  std::string Note;                     // a reset: what it did
};

class IDeviceJobs {
public:
  virtual ~IDeviceJobs() = default;
  // Probes the serial ports but those in parLeaveOut, starting no request once parTimeoutS seconds
  // have passed (0: no bound); the devices found, in port order.
  virtual std::vector<TKnownDevice> ListSerialDevices(const std::vector<std::string>& parLeaveOut,
                                                      int parTimeoutS) = 0;
  // Asks a configured device for its status; false when it does not answer as a device of its family.
  virtual bool Identify(TDeviceAddress& parAddress, TKnownDevice& parFound) = 0;
  // Status and clock, in one exchange.
  virtual TDeviceOutcome Status(TDeviceAddress& parAddress) = 0;
  // Reads the clock, then runs the operations; those that follow a failed one are not sent.
  virtual TDeviceOutcome Run(TDeviceAddress& parAddress, const model::TOperationList& parOperations) = 0;
  // Whether a receipt is open, how far it is paid and the last receipt number, read without changing
  // anything; parState is set when the outcome is Ok. By default the device does not tell (Refused).
  virtual TDeviceOutcome ReadReceipt(TDeviceAddress& parAddress, model::TReceiptState& parState);
  // The device check (app/serve/device_check.h): its report and the device number it read. By
  // default the check is not offered (Refused).
  virtual TDeviceOutcome Check(TDeviceAddress& parAddress, std::string& parReport, std::string& parSerial);
};

// The drivers of this program behind the interface, with the services of parContext (which must
// outlive it); jobs on different devices may run at the same time.
std::unique_ptr<IDeviceJobs> MakeDriverJobs(const support::TContext& parContext);

}  // namespace serve
