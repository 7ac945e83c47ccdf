// Tremol vendor data: command and control codes, where the status replies carry the device numbers,
// and the texts of the two status characters of an acknowledgement.
#include <iterator>

#include "devices/status_rows.h"
#include "devices/receipt_codes.h"
#include "devices/tremol.h"

namespace devices {

using model::TFpCommand;
using M = model::TStatusMeaning;

namespace {

// In device order. There is no code for a storno receipt of its own or for the period report.
const TCommandRow kCommands[] = {
    {TFpCommand::DateTimeGet, 0x68},
    {TFpCommand::FiscalBonStart, 0x30},
    {TFpCommand::FiscalBonItem, 0x31},
    {TFpCommand::FiscalBonSubtotal, 0x33},
    {TFpCommand::FiscalBonTotal, 0x35},
    {TFpCommand::FiscalBonTextLine, 0x37},
    {TFpCommand::FiscalBonEnd, 0x38},
    {TFpCommand::FiscalBonCancel, 0x39},
    {TFpCommand::DuplicatePrint, 0x3A},
    {TFpCommand::CashInOut, 0x3B},
    {TFpCommand::DateTimeSet, 0x48},
    {TFpCommand::DiagnosticInfoGet, 0x20},
    {TFpCommand::FpNumberGet, 0x60},
    {TFpCommand::XReport, 0x7F},
    {TFpCommand::ZReport, 0x7F},
    {TFpCommand::CashSumGet, 0x6E},
    {TFpCommand::FiscalBonNumberGet, 0x72},
    {TFpCommand::QrCodeDataGet, 0x72},
    {TFpCommand::PaymentMethodCash, "0"},
    {TFpCommand::PaymentMethodCard, "1"},
    {TFpCommand::PaymentMethodDelayed, "2"},
    {TFpCommand::StornoReasonError, "0"},
    {TFpCommand::StornoReasonReturn, "1"},
    // The device knows no separate code for a decrease; it is booked as a return.
    {TFpCommand::StornoReasonDecrease, "1"},
};
static_assert(std::size(kCommands) == 24);

// Device state, status character "0" to "?".
constexpr protocol::TStatusCharacter kStateTexts[] = {
    {"OK"},
    {"Out of paper, printer failure", M::PaperOut},
    {"Registers overflow", M::Overflow},
    {"Clock failure or incorrect date&time", M::ClockNotSet},
    {"Opened fiscal receipt", M::ReceiptOpen},
    {"Payment residue account"},
    {"Opened non-fiscal receipt"},
    {"Registered payment but receipt is not closed"},
    {"Fiscal memory failure", M::FiscalMemoryFault},
    {"Incorrect password", M::WrongPassword},
    {"Missing external display"},
    {"24 hours block – missing Z report"},
    {"Overheated printer thermal head.", M::HeadOverheated},
    {"Interrupt power supply in fiscal receipt (one time until status is read)", M::PowerLost},
    {"Overflow EJ", M::JournalFull},
    {"Insufficient conditions", M::ConditionsNotMet},
};
static_assert(std::size(kStateTexts) == 16);

// Outcome of the command, status character "0" to "8".
constexpr protocol::TStatusCharacter kOutcomeTexts[] = {
    {"OK"},
    {"Invalid command", M::InvalidCommand},
    {"Illegal command", M::CommandNotAllowed},
    {"Z daily report is not zero"},
    {"Syntax error", M::SyntaxError},
    {"Input registers overflow", M::Overflow},
    {"Zero input registers"},
    {"Unavailable transaction for correction"},
    {"Insufficient amount on hand"},
};
static_assert(std::size(kOutcomeTexts) == 9);

// The number request answers "device number;fiscal-memory number".
constexpr driver::TStatusLayout kStatusLayout{.Request = TFpCommand::FpNumberGet,
                                              .Separator = ";",
                                              .FieldCount = 2,
                                              .DeviceNoField = 0,
                                              .FiscalMemoryNoField = 1};

}  // namespace

TFPTremol::TFPTremol(const support::TContext& parContext) : TFpTremolEngine(parContext) {
  InitVendorData();
  FpType = model::TFpDeviceType::Tremol;
  mPaymentTypeCodes = PaymentTypeCodes(FpType);
  mFpVendorLetters = "ZK";
  mDefaultOperatorCode = "01";
  mDefaultPassword = "0";
  AddCommandRows(mCommandTable, kCommands);
  mResultTable.Add(model::fprCommandError, 0x15);
  mResultTable.Add(model::fprWait, 0x0E);
  mResultTable.Add(model::fprShortResponse, 0x06);
  mResultTable.Add(model::fprLongResponse, 0x02);
  mStatusLayout = kStatusLayout;
  mStateTexts = kStateTexts;
  mOutcomeTexts = kOutcomeTexts;
}

// An acknowledgement carries two status characters, read with the texts above; no Tremol reply
// sets a status bit, so the family has no status rows.
void TFPTremol::InitVendorData() {}

}  // namespace devices
