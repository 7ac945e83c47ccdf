// The receipt script interpreter: one command per line, fields separated by ";". Each line becomes
// one typed operation, run at once by the operation runner, so a line that cannot be read ends the
// script after the lines before it were sent.
#include <functional>
#include <stdexcept>
#include <vector>

#include "driver/fp_basic.h"
#include "driver/operation_runner.h"
#include "driver/script_line.h"
#include "model/errors.h"
#include "model/fp_util.h"
#include "support/iso_date_time.h"

namespace driver {

namespace {

using model::TFpCommand;
using model::TOperation;
using TFields = std::vector<std::string>;

// Fields are read by position; a field the line does not have is reported by its number.
const std::string& Field(const TFields& parFields, std::size_t parIndex) {
  if (parIndex >= parFields.size()) model::ThrowListIndex(static_cast<int>(parIndex));
  return parFields[parIndex];
}

// The command named "<parPrefix><parName>", which the family must have a code for.
TFpCommand VendorCommand(const TFpBasic& parDriver, const std::string& parPrefix, const std::string& parName) {
  const auto command = model::TFpUtil::StrToEnum<TFpCommand>(parPrefix + parName);
  if (static_cast<int>(command) == 255) throw std::runtime_error(model::kUndefinedVendorCommand);
  parDriver.CommandTable().GetVendorCode(command);  // raises when the family has none
  return command;
}

model::TDateTimeParts IsoDateTime(const std::string& parText) {
  return model::DecodeDateTime(support::ParseIsoDateTime(parText));
}

TOperation ClockLine(const TFpBasic&, const TFields& parFields) {
  return model::TClockSetting{TFpBasic::ParseClockText(parFields.size() > 1 ? parFields[1] : std::string())};
}

TOperation OpeningLine(const TFpBasic&, const TFields& parFields) {
  model::TReceiptOpening open;
  open.Operator = Field(parFields, 1);
  open.Password = Field(parFields, 2);
  open.UniqueSaleNumber = Field(parFields, 3);
  return open;
}

TOperation StornoLine(const TFpBasic& parDriver, const TFields& parFields) {
  model::TStornoOpening open;
  open.Operator = Field(parFields, 1);
  open.Password = Field(parFields, 2);
  open.UniqueSaleNumber = Field(parFields, 3);
  open.Reason = *model::StornoReasonOf(VendorCommand(parDriver, "StornoReason", Field(parFields, 4)));
  open.DocumentNo = Field(parFields, 5);
  open.DocumentDateTime = IsoDateTime(Field(parFields, 6));
  open.FiscalMemoryNo = Field(parFields, 7);
  return open;
}

// A quantity left empty or not a number sells one.
TOperation SaleLine(const TFpBasic&, const TFields& parFields) {
  model::TSale sale;
  sale.Text1 = Field(parFields, 1);
  sale.Text2 = Field(parFields, 2);
  sale.TaxGroup = Field(parFields, 3);
  sale.Price = ScriptStrToDecimal(Field(parFields, 4));
  if (auto quantity = TryScriptStrToDecimal(Field(parFields, 5))) sale.Quantity = *quantity;
  return sale;
}

TOperation TextLine(const TFpBasic&, const TFields& parFields) { return model::TTextLine{Field(parFields, 1)}; }

// Without a fourth field the payment takes the whole rest. The payment name is read before the
// texts, so a short line reports field 3 missing.
TOperation PaymentLine(const TFpBasic& parDriver, const TFields& parFields) {
  model::TPayment payment;
  if (parFields.size() >= 5) payment.Amount = ScriptStrToDecimal(parFields[4]);
  payment.Method = *model::PaymentMethodOf(VendorCommand(parDriver, "PaymentMethod", Field(parFields, 3)));
  payment.Text2 = Field(parFields, 2);
  payment.Text1 = Field(parFields, 1);
  return payment;
}

TOperation ClosingLine(const TFpBasic&, const TFields&) { return model::TReceiptClosing{}; }
TOperation CancelLine(const TFpBasic&, const TFields&) { return model::TReceiptCancel{}; }
TOperation XReportLine(const TFpBasic&, const TFields&) { return model::TDailyReport{false}; }
TOperation ZReportLine(const TFpBasic&, const TFields&) { return model::TDailyReport{true}; }

TOperation CashLine(const TFpBasic&, const TFields& parFields) {
  return model::TCashMove{ScriptStrToDecimal(Field(parFields, 1))};
}

TOperation PeriodReportLine(const TFpBasic&, const TFields& parFields) {
  model::TPeriodReport report;
  report.From = IsoDateTime(Field(parFields, 1));
  report.To = IsoDateTime(Field(parFields, 2));
  return report;
}

using TReader = TOperation (*)(const TFpBasic&, const TFields&);

struct TScriptCommand {
  TFpCommand Command;
  TReader Reader;
  bool Opens;  // a receipt opening: the device clock is checked before the line is read
};

// The commands a script may use; every other command name is an unrecognised line.
constexpr TScriptCommand kScriptCommands[] = {
    {TFpCommand::DateTimeSet, ClockLine, false},      {TFpCommand::FiscalBonStart, OpeningLine, true},
    {TFpCommand::FiscalBonStorno, StornoLine, true},  {TFpCommand::FiscalBonItem, SaleLine, false},
    {TFpCommand::FiscalBonTextLine, TextLine, false}, {TFpCommand::FiscalBonTotal, PaymentLine, false},
    {TFpCommand::FiscalBonEnd, ClosingLine, false},   {TFpCommand::FiscalBonCancel, CancelLine, false},
    {TFpCommand::CashInOut, CashLine, false},         {TFpCommand::XReport, XReportLine, false},
    {TFpCommand::ZReport, ZReportLine, false},        {TFpCommand::ReportPeriodShort, PeriodReportLine, false},
};

const TScriptCommand* FindCommand(TFpCommand parCommand) {
  for (const auto& entry : kScriptCommands)
    if (entry.Command == parCommand) return &entry;
  return nullptr;
}

// Such a run ends with no line result at all; the log says why, so that a script written with the
// wrong separator or saved as UTF-16 is found without reading it byte by byte.
void LogNothingRan(const support::TContext& parContext, bool parHadLines) {
  parContext.LogQuietly(parHadLines
                            ? "TFpBasic.SendFile: no line of the script was a known command, nothing was sent to "
                              "the device (fields are separated by \";\", the script is UTF-8 text)"
                            : "TFpBasic.SendFile: the script is empty, nothing was sent to the device");
}

void RunScript(TFpBasic& parDriver, const std::string& parFile, TOperationRunner& parRunner) {
  bool hadLines = false;
  for (const std::string& line : model::SplitLines(parFile)) {
    if (line.empty()) continue;
    hadLines = true;
    const TFields fields = SplitScriptLine(line);
    const TScriptCommand* command = FindCommand(model::TFpUtil::StrToEnum<TFpCommand>(fields[0]));
    if (command == nullptr) {
      parDriver.Context().LogQuietly("TFpBasic.SendFile line not recognized aLine: " + line);
      continue;
    }
    if (!parRunner.Run(
            command->Opens, [&] { return command->Reader(parDriver, fields); }, line))
      break;
  }
  if (!parRunner.Ran()) LogNothingRan(parDriver.Context(), hadLines);
}

}  // namespace

TFpResultPtr TFpBasic::SendFile(const std::string& parFile, TDateTime parFpDateTime) {
  TOperationRunner runner(*this, parFpDateTime);
  return runner.RunGuarded([&](TOperationRunner& parRunner) { RunScript(*this, parFile, parRunner); });
}

}  // namespace driver
