/*
 * Runs a fixed sequence of read-only driver requests against an open device and writes each answer
 * into a plain-text report with CR LF line ends. Every read goes through Guarded, so an exception
 * becomes an error outcome in the report and the remaining reads still run. The facts section
 * reuses the status, clock, receipt and range results to give each fact a confirms or contradicts
 * verdict. TCheckTrace keeps every exchange written to it, and its text is appended after the
 * report, so the driver must be made with that trace before the reads.
 */
#include "app/serve/device_check.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <optional>

#include "devices/families.h"
#include "model/fp_util.h"
#include "model/text.h"
#include "support/time_u.h"

namespace serve {

namespace {

using driver::TFpResultPtr;

struct TRangeRead {
  model::TFpDeviceType Family;
  std::uint8_t Command;  // read with empty data: the range is never set by it
  // Splits the range reply into fields; two or more fields count as a start and an end in the
  // facts section.
  const char* Separator;
};

// The families whose manuals give a range read; Daisy's protocol has none.
constexpr TRangeRead kRangeReads[] = {
    {model::TFpDeviceType::DatecsA, 0x42, ","},  {model::TFpDeviceType::DatecsB, 0x42, ","},
    {model::TFpDeviceType::DatecsC, 0x42, "\t"}, {model::TFpDeviceType::Eltrade, 0x42, ","},
    {model::TFpDeviceType::Tremol, 0x70, ";"},
};

// Indexed by the payment type's enumeration value, so the order here must follow that enumeration.
const char* const kPaymentTypeNames[] = {"cash",           "check",  "coupons", "ext-coupons", "packaging",
                                         "internal-usage", "damage", "card",    "bank",        "reserved1",
                                         "reserved2"};

std::string Outcome(const model::TFpResult& parResult) {
  std::string text = model::TFpUtil::EnumToStr(parResult.ResultType);
  if (!parResult.ResultText.empty()) text += ": " + parResult.ResultText;
  return text;
}

// Runs one read; an operation the driver does not offer or a broken line becomes its outcome text.
template <class TRead>
TFpResultPtr Guarded(TRead parRead) {
  try {
    return parRead();
  } catch (const std::exception& e) {
    auto result = std::make_unique<model::TFpResult>();
    result->ResultType = model::fprError;
    result->ResultText = e.what();
    return result;
  }
}

class TReport {
public:
  void Line(const std::string& parText) { mText += parText + "\r\n"; }
  void Field(const std::string& parName, const std::string& parValue) {
    std::string name = parName + ":";
    // Pads the name and its colon to 22 columns so the values line up: "Family:" has 7 characters
    // and gets 15 spaces, then the separating space.
    if (name.size() < 22) name.append(22 - name.size(), ' ');
    Line(name + " " + parValue);
  }
  void Fact(const std::string& parFact, const char* parVerdict, const std::string& parWhy) {
    Line(std::string("  [") + parVerdict + "] " + parFact + " (" + parWhy + ")");
  }
  std::string Text() const { return mText; }

private:
  std::string mText;
};

std::string ClockText(model::TDateTime parClock) {
  // A clock of 0 is what the caller leaves when the read failed, so it prints as not read instead
  // of as a date.
  return parClock == 0 ? std::string("not read") : model::FormatDateTime(parClock, "YYYY-MM-DD HH:NN:SS");
}

}  // namespace

void TCheckTrace::Write(const std::string& parLines) {
  mText += parLines;
  // The check keeps every line whatever happens; the trace file gets them only when one is given
  // and switched on.
  if (mAlso && mAlso->On()) mAlso->Write(parLines);
}

std::string CheckReportName(const std::string& parSerial, const platform::TLocalTime& parDate) {
  std::string serial;
  for (const char c : parSerial)
    serial += (std::isalnum(static_cast<unsigned char>(c)) || c == '-') ? c : '_';
  if (serial.empty()) serial = "unknown";
  char date[16];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d", parDate.Year, parDate.Month, parDate.Day);
  return "ruvex-check-" + serial + "-" + date + ".txt";
}

TDeviceCheck RunDeviceCheck(driver::TFpBasic& parFp, const TCheckTrace& parTrace, const platform::IClock& parClock) {
  TDeviceCheck check;
  TReport report;
  const platform::TLocalTime now = parClock.LocalNow();
  char stamp[32];
  // Taken once at the start; it heads the report and is shown beside the device clock so the two
  // can be compared.
  std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", now.Year, now.Month, now.Day, now.Hour,
                now.Minute, now.Second);
  report.Line("Ruvex device check, " + std::string(stamp));
  report.Line("Read-only requests: nothing is printed and nothing is written to the fiscal memory.");
  report.Line("");

  const std::string family = model::TFpUtil::EnumToStr(parFp.FpType);
  report.Field("Family", family);
  report.Field("Line", parFp.IsIpComm() ? "TCP" : parFp.ComPort() + " at " + std::to_string(parFp.ComBaudRate()) +
                                                      " bit/s");

  const TFpResultPtr status = Guarded([&] { return parFp.GetStatus(false); });
  // A reply that reports a fault still counts as an answer.
  check.Answered = status->ResultType == model::fprOk || status->ResultType == model::fprStatusError;
  check.Serial = status->FpNo;
  report.Field("Model", status->FpModel.empty() ? "not told" : status->FpModel);
  report.Field("Device number", status->FpNo.empty() ? "not told" : status->FpNo);
  report.Field("Fiscal memory", status->FpMem.empty() ? "not told" : status->FpMem);
  // Firmware and the other identification fields come in the status reply as the device words them.
  report.Field("Status reply", status->ResponseRaw.empty() ? "none" : status->ResponseRaw);
  report.Field("Status request", Outcome(*status));
  report.Field("Status bytes", status->StatusCode.empty() ? "none" : status->StatusCode);
  report.Line("Status flags set:");
  bool anyFlag = false;
  // Read after the status request, so these are the flags of its reply.
  const model::TFPStatusList& flags = parFp.StatusList();
  for (std::size_t i = 0; i < flags.Count(); ++i) {
    const model::TFPStatusBit& bit = flags.At(i);
    if (!bit.IsSet) continue;
    anyFlag = true;
    report.Line(std::string("  ") + (bit.IsForError ? "error: " : "") + bit.Text);
  }
  if (!anyFlag) report.Line("  none");

  // Stays 0 when the read fails, which ClockText and the clock fact both treat as unread.
  model::TDateTime clock = 0;
  const TFpResultPtr clockRead = Guarded([&] { return parFp.ReadClock(clock); });
  report.Field("Clock", ClockText(clock) + " (computer: " + stamp + ")");

  model::TReceiptState state;
  const TFpResultPtr receipt = Guarded([&] { return parFp.ReadReceiptState(state); });
  if (receipt->ResultType == model::fprOk) {
    report.Field("Receipt open", state.Open ? "yes" : "no");
    report.Field("Last receipt number", state.LastNumber ? std::to_string(*state.LastNumber) : "not told");
  } else {
    report.Field("Receipt state", Outcome(*receipt));
  }

  const TFpResultPtr cash = Guarded([&] { return parFp.CashRead(); });
  report.Field("Cash sum", cash->ResultType == model::fprOk ? cash->CashSum : Outcome(*cash));

  std::optional<TRangeRead> rangeRead;
  // There is no break, so a family with more than one row would use the last one; a family with no
  // row leaves rangeRead empty.
  for (const TRangeRead& row : kRangeReads)
    if (row.Family == parFp.FpType) rangeRead = row;
  TFpResultPtr range;
  if (rangeRead) {
    range = Guarded([&] { return parFp.RawRequest(rangeRead->Command, ""); });
    report.Field("Invoice range", range->ResultType == model::fprOk ? range->ResponseRaw : Outcome(*range));
  } else {
    report.Field("Invoice range", "this family's protocol has no read for it");
  }

  // The devices are not asked for the names: no family's manual gives a read that prints nothing.
  report.Line("Payment codes the driver sends (names as programmed on the device are not read):");
  // Taken from the driver's family table, not from the device; a family with no row lists no
  // codes.
  if (const devices::TFamilyRow* row = devices::FamilyRow(parFp.FpType))
    for (const devices::TPaymentCode& code : row->Offer.PaymentTypes)
      report.Line("  " + std::string(kPaymentTypeNames[static_cast<int>(code.Type)]) + " = " + code.Code);

  report.Line("");
  report.Line("Facts of the README that these answers show:");
  // Both numbers must be present, and one alone contradicts the fact; the raw reply is then quoted
  // instead.
  const bool statusRead = !status->FpNo.empty() && !status->FpMem.empty();
  report.Fact("the status reply carries the device and fiscal-memory numbers where the driver reads them",
              statusRead ? "confirms" : "contradicts",
              statusRead ? "both read" : "not found in the reply: " + status->ResponseRaw);
  report.Fact("the clock reply reads as DD-MM-YY HH:MM:SS", clock != 0 ? "confirms" : "contradicts",
              clock != 0 ? ClockText(clock) : Outcome(*clockRead));
  report.Fact("the receipt-state read has the layout the driver reads",
              receipt->ResultType == model::fprOk ? "confirms" : "contradicts", Outcome(*receipt));
  // Only families with a range read get this fact; for the others, range stays null.
  if (range) {
    const std::size_t fields = model::SplitAll(range->ResponseRaw, rangeRead->Separator).size();
    // An Ok reply whose split gives fewer than two fields still contradicts the fact.
    const bool layout = range->ResultType == model::fprOk && fields >= 2;
    report.Fact("the invoice-range read answers the range's start and end", layout ? "confirms" : "contradicts",
                range->ResultType == model::fprOk ? "reply " + range->ResponseRaw : Outcome(*range));
  }
  // Stated only when the family A driver reads the model name FP-300; other models add no line.
  if (parFp.FpType == model::TFpDeviceType::DatecsA && model::IEquals(status->FpModel, "FP-300"))
    report.Fact("FP-300 belongs to family A", "confirms", "it answers as family A");

  report.Line("");
  report.Line("Trace of the exchanges (passwords shown as *):");
  // The trace holds every exchange made through it so far, so it comes last, after its heading.
  check.Report = report.Text() + parTrace.Text();
  return check;
}

}  // namespace serve
