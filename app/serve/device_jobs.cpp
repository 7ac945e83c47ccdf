// The service's only contact with discovery and the drivers: one driver per job, made for the
// address, opened for the job and closed after it.
#include "app/serve/device_jobs.h"

#include <cmath>

#include "app/serve/device_check.h"
#include "discovery/fp_manager.h"
#include "driver/fp_basic.h"
#include "driver/operation_runner.h"
#include "model/fp_util.h"

namespace serve {

namespace {

using TDriverPtr = std::unique_ptr<driver::TFpBasic>;

// Closes the line however the job ends, and hands the number of the last request back to the
// address: the next job, on a fresh connection too, continues after it even when this one broke off.
class TOpenLine {
public:
  TOpenLine(driver::TFpBasic& parFp, TDeviceAddress& parAddress) : mFp(parFp), mAddress(parAddress) {
    mOpen = mFp.OpenPort();
  }
  ~TOpenLine() {
    mFp.ClosePort();
    mAddress.LastSequenceNo = mFp.LastSequenceNo();
  }
  TOpenLine(const TOpenLine&) = delete;
  TOpenLine& operator=(const TOpenLine&) = delete;
  bool IsOpen() const { return mOpen; }

private:
  driver::TFpBasic& mFp;
  TDeviceAddress& mAddress;
  bool mOpen = false;
};

TDriverPtr MakeDriver(const support::TContext& parContext, const TDeviceAddress& parAddress) {
  TDriverPtr fp = discovery::TFpManagerBasic::CreateFp(parAddress.Family, parContext);
  if (!fp) return nullptr;
  if (parAddress.Tcp) {
    fp->Init(parAddress.Host, parAddress.TcpPort);
    fp->SetLanPassword(parAddress.LanPassword, parAddress.LanPasswordSetting);
  } else {
    fp->InitSerial(parAddress.ComPort, parAddress.BaudRate);
  }
  fp->ContinueSequenceAfter(parAddress.LastSequenceNo);
  // The service knows the device's numbers and reports no document number for a cash move.
  fp->SetReadsForReturnFile(false);
  return fp;
}

// Replies that never came, came spoiled, or a line that broke: the device may have acted.
bool MayHaveActed(model::TFpResultType parType) {
  switch (parType) {
    case model::fprNoResponse:
    case model::fprErrorInResponse:
    case model::fprUnknownError:
    case model::fprWait:
    case model::fprWrongSequenceNo:
    case model::fprWrongChecksum:
    case model::fprShortResponse:
    case model::fprLongResponse: return true;
    default: return false;
  }
}

std::vector<TStatusFlag> FlagsOf(const driver::TFpBasic& parFp) {
  std::vector<TStatusFlag> flags;
  const model::TFPStatusList& list = parFp.StatusList();
  for (std::size_t i = 0; i < list.Count(); ++i) {
    const model::TFPStatusBit& bit = list.At(i);
    if (!bit.IsSet) continue;
    std::string text = bit.Text;
    if (!bit.ErrorText.empty()) text += ": " + bit.ErrorText;
    flags.push_back({bit.IsForError, text, bit.Meaning});
  }
  return flags;
}

TDeviceOutcome NoDriver() {
  TDeviceOutcome outcome;
  outcome.Kind = TOutcomeKind::NotReached;
  outcome.Text = "No driver for this device family";
  return outcome;
}

TDeviceOutcome NotReached(driver::TFpBasic& parFp, const std::string& parText) {
  TDeviceOutcome outcome;
  outcome.Kind = TOutcomeKind::NotReached;
  outcome.Text = parText;
  outcome.Flags = FlagsOf(parFp);
  return outcome;
}

class TDriverJobs final : public IDeviceJobs {
public:
  explicit TDriverJobs(const support::TContext& parContext) : mContext(parContext) {}

  std::vector<TKnownDevice> ListSerialDevices(const std::vector<std::string>& parLeaveOut, int parTimeoutS) override {
    std::optional<std::int64_t> deadline;
    if (parTimeoutS > 0) deadline = mContext.Clock().MonotonicMs() + std::int64_t{parTimeoutS} * 1000;
    std::vector<TKnownDevice> found;
    for (const auto& info : discovery::TFpManagerBasic::ListComDevices(mContext, nullptr, parLeaveOut, deadline)) {
      TKnownDevice device;
      device.Address.Family = info->DeviceType;
      device.Address.ComPort = info->ComPort;
      device.Address.BaudRate = info->BaudRate;
      device.Address.LastSequenceNo = info->LastSequenceNo;
      device.FpNo = info->DeviceNumber;
      device.FpMem = info->DeviceMemoryNumber;
      if (device.Address.Family == model::TFpDeviceType::Tremol) device.Model = ReadModelName(device.Address);
      found.push_back(std::move(device));
    }
    return found;
  }

  bool Identify(TDeviceAddress& parAddress, TKnownDevice& parFound) override {
    TDriverPtr fp = MakeDriver(mContext, parAddress);
    if (!fp) return false;
    driver::TFpResultPtr status;
    {
      TOpenLine line(*fp, parAddress);
      if (!line.IsOpen()) {
        if (fp->OpenRefused()) parFound.Refused = fp->NotOpenText();
        return false;
      }
      status = fp->GetStatus(true);
      // A family whose status reply names no model is asked for it (a Tremol's KL line pays with
      // codes of its own).
      if (status->FpModel.empty() &&
          (status->ResultType == model::fprOk || status->ResultType == model::fprStatusError))
        status->FpModel = fp->ReadModelName();
    }
    // A device that answers as its family while it reports a fault (paper out, cover open) is
    // the printer all the same: it is served, and its status tells what is wrong.
    if (status->ResultType == model::fprStatusError) status->ResultType = model::fprOk;
    if (!discovery::TFpManagerBasic::IsValidDevice(*fp, *status)) return false;
    parFound.Address = parAddress;
    parFound.FpNo = status->FpNo;
    parFound.FpMem = status->FpMem;
    parFound.Model = status->FpModel;
    return true;
  }

  // The model name of a Tremol the probe found (its status reply does not carry one); empty when the
  // line does not open or the device does not tell.
  std::string ReadModelName(TDeviceAddress& parAddress) {
    TDriverPtr fp = MakeDriver(mContext, parAddress);
    if (!fp) return {};
    TOpenLine line(*fp, parAddress);
    return line.IsOpen() ? fp->ReadModelName() : std::string();
  }

  TDeviceOutcome Status(TDeviceAddress& parAddress) override {
    TDriverPtr fp = MakeDriver(mContext, parAddress);
    if (!fp) return NoDriver();
    TDeviceOutcome outcome;
    {
      TOpenLine line(*fp, parAddress);
      if (!line.IsOpen()) return NotReached(*fp, fp->NotOpenText());
      // Every reply carries the device's status: the clock's gives both the clock and the flags.
      model::TDateTime clock = 0;
      const driver::TFpResultPtr status = fp->ReadClock(clock);
      outcome = FromResult(*fp, *status);
      // A device out of paper still tells its clock.
      outcome.DeviceDateTime = clock;
      if (outcome.Kind == TOutcomeKind::Ok)
        outcome.StepsDone = 1;
      else
        outcome.FailedStep = "status";
    }
    return outcome;
  }

  TDeviceOutcome Run(TDeviceAddress& parAddress, const model::TOperationList& parOperations) override {
    TDriverPtr fp = MakeDriver(mContext, parAddress);
    if (!fp) return NoDriver();
    TDeviceOutcome outcome;
    {
      TOpenLine line(*fp, parAddress);
      if (!line.IsOpen()) return NotReached(*fp, fp->NotOpenText());
      const model::TDateTime clock = fp->GetDateTime();
      // A device that does not tell its clock gets no receipt line: nothing of the job is sent.
      if (!std::isfinite(clock) || clock == 0) return NotReached(*fp, "The device did not tell its clock");
      const driver::TFpResultPtr result = driver::RunOperations(*fp, parOperations, clock);
      outcome = FromSteps(*fp, *result);
      outcome.DeviceDateTime = clock;
    }
    return outcome;
  }

  TDeviceOutcome ReadReceipt(TDeviceAddress& parAddress, model::TReceiptState& parState) override {
    TDriverPtr fp = MakeDriver(mContext, parAddress);
    if (!fp) return NoDriver();
    TDeviceOutcome outcome;
    {
      TOpenLine line(*fp, parAddress);
      if (!line.IsOpen()) return NotReached(*fp, fp->NotOpenText());
      model::TReceiptState state;
      const driver::TFpResultPtr result = fp->ReadReceiptState(state);
      outcome = FromResult(*fp, *result);
      if (outcome.Kind == TOutcomeKind::Ok) {
        outcome.StepsDone = 1;
        parState = state;
      } else {
        outcome.FailedStep = "receipt state";
      }
    }
    return outcome;
  }

  TDeviceOutcome Check(TDeviceAddress& parAddress, std::string& parReport, std::string& parSerial) override {
    // The check's own trace, whatever the trace setting says; the driver is made with it.
    TCheckTrace trace(mContext.Trace());
    support::TContext context = mContext;
    context.SetTrace(&trace);
    TDriverPtr fp = MakeDriver(context, parAddress);
    if (!fp) return NoDriver();
    TDeviceOutcome outcome;
    {
      TOpenLine line(*fp, parAddress);
      if (!line.IsOpen()) return NotReached(*fp, fp->NotOpenText());
      const TDeviceCheck check = RunDeviceCheck(*fp, trace, context.Clock());
      parReport = check.Report;
      parSerial = check.Serial;
      outcome.Flags = FlagsOf(*fp);
      outcome.FpNo = check.Serial;
      if (check.Answered) {
        outcome.StepsDone = 1;
      } else {
        outcome.Kind = TOutcomeKind::NoAnswer;
        outcome.Text = "The device did not answer its status request";
        outcome.FailedStep = "check";
      }
    }
    return outcome;
  }

private:
  const support::TContext& mContext;

  static TDeviceOutcome FromResult(const driver::TFpBasic& parFp, const model::TFpResult& parResult) {
    TDeviceOutcome outcome;
    outcome.ResultType = parResult.ResultType;
    if (parResult.ResultType != model::fprOk) {
      outcome.Kind = MayHaveActed(parResult.ResultType) ? TOutcomeKind::NoAnswer : TOutcomeKind::Refused;
      outcome.Text = parResult.ResultText;
      if (!parResult.StatusErrors.empty() && parResult.StatusErrors != parResult.ResultText)
        outcome.Text += (outcome.Text.empty() ? "" : " ") + parResult.StatusErrors;
    }
    outcome.ClockRefused = parResult.ResultType == model::fprDateTimeNotCorrect;
    outcome.RefusalMeaning = parResult.StatusMeaning;
    outcome.FpNo = parResult.FpNo;
    outcome.FpMem = parResult.FpMem;
    outcome.BonNo = parResult.FpBonNo;
    outcome.BonOpen = parResult.FpIsBonOpen;
    outcome.Flags = FlagsOf(parFp);
    outcome.Response = parResult.ResponseRaw;
    outcome.CashSum = parResult.CashSum;
    if (parResult.ResultType == model::fprOk && parResult.Request == model::OperationName(model::TReceiptReset{}))
      outcome.Note = parResult.ResultText;
    return outcome;
  }

  static TDeviceOutcome FromSteps(const driver::TFpBasic& parFp, const model::TFpResult& parResult) {
    std::size_t done = 0;
    for (const auto& detail : parResult.Details)
      if (detail->ResultType == model::fprOk) ++done;
    TDeviceOutcome outcome;
    if (parResult.ResultType == model::fprOk) {
      outcome = FromResult(parFp, *parResult.Details.back());
    } else if (!parResult.Details.empty() && parResult.Details.back()->ResultType != model::fprOk) {
      outcome = FromResult(parFp, *parResult.Details.back());
      outcome.FailedStep = parResult.Details.back()->Request;
    } else {
      // The runner caught an error raised while a step was under way (a line that broke): what
      // the device did with that step is not known.
      outcome = FromResult(parFp, parResult);
      outcome.Kind = TOutcomeKind::NoAnswer;
      outcome.FailedStep = "line " + std::to_string(parResult.Details.size() + 1);
      if (!parResult.Details.empty()) {
        const model::TFpResult& last = *parResult.Details.back();
        outcome.FpNo = last.FpNo;
        outcome.FpMem = last.FpMem;
        outcome.BonNo = last.FpBonNo;
        outcome.BonOpen = last.FpIsBonOpen;
      }
    }
    outcome.StepsDone = done;
    for (const auto& detail : parResult.Details)
      if (!detail->InvoiceNo.empty() && detail->ResultType == model::fprOk) outcome.InvoiceNo = detail->InvoiceNo;
    return outcome;
  }
};

}  // namespace

TDeviceOutcome IDeviceJobs::ReadReceipt(TDeviceAddress&, model::TReceiptState&) {
  TDeviceOutcome outcome;
  outcome.Kind = TOutcomeKind::Refused;
  outcome.Text = "The device does not tell its receipt state";
  outcome.FailedStep = "receipt state";
  return outcome;
}

TDeviceOutcome IDeviceJobs::Check(TDeviceAddress&, std::string&, std::string&) {
  TDeviceOutcome outcome;
  outcome.Kind = TOutcomeKind::Refused;
  outcome.Text = "The device check is not offered";
  outcome.FailedStep = "check";
  return outcome;
}

std::unique_ptr<IDeviceJobs> MakeDriverJobs(const support::TContext& parContext) {
  return std::make_unique<TDriverJobs>(parContext);
}

}  // namespace serve
