// Tremol receipt operations: the data layouts of each command.
#include "devices/tremol.h"

#include <cstdio>
#include <string>
#include <vector>

#include "devices/invoice_fields.h"
#include "devices/receipt_codes.h"
#include "devices/receipt_state.h"
#include "model/date_time.h"
#include "model/fp_util.h"
#include "model/text.h"
#include "platform/code_page.h"
#include "protocol/cash_reply.h"

namespace devices {

using driver::TFpResultPtr;
using model::TFpCommand;
using model::TFpResult;
using model::TFpUtil;

namespace {

std::string P6(const std::string& value) { return model::Utf8PadRight(value, 6); }
// Fiscal-memory numbers are eight characters wide; a short value is padded to the full width.
std::string P8(const std::string& value) { return model::Utf8PadRight(value, 8); }

// Fields of the receipt-number reply: separated by ";" or line breaks, leading blanks dropped, empty
// fields dropped, a quoted stretch kept whole (without its quotes).
std::vector<std::string> SplitReplyFields(const std::string& text) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string field;
    while (i < n && text[i] != ';' && text[i] != '\r' && text[i] != '\n') {
      const char c = text[i];
      if (c == '"' || c == '\'') {
        const std::size_t close = text.find(c, i + 1);
        const std::size_t end = close == std::string::npos ? n : close;
        field.append(text, i + 1, end - i - 1);
        i = close == std::string::npos ? n : close + 1;
      } else {
        field += c;
        ++i;
      }
    }
    if (!field.empty()) fields.push_back(std::move(field));
    ++i;
  }
  return fields;
}

}  // namespace

// ---- clock ----

void TFPTremol::SetDateTime(TDateTime parDateTime, TFpResult& parResult) {
  SendCommand(TFpCommand::DateTimeSet, model::FormatDateTime(parDateTime, "DD-MM-YY HH:NN:SS"), parResult, false);
}

// ---- cash ----

TFpResultPtr TFPTremol::CashInOut(const model::TDecimal& parAmount) {
  std::string code, password;
  if (Context().HasSettings()) {
    code = Context().Settings().Get("OperatorCode");
    password = Context().Settings().Get("OperatorPassword");
  }
  if (code.empty()) code = DefaultOperatorCode();
  if (password.empty()) password = DefaultPassword();
  // Two decimals always, as the manual writes the amount.
  const std::optional<std::int64_t> cents = parAmount.Units(2, model::TRounding::HalfEven);
  if (!cents) {
    auto refused = std::make_unique<TFpResult>();
    refused->ResultType = model::fprError;
    refused->ResultText = "The amount " + parAmount.Text() + " is too large";
    return refused;
  }
  const long long magnitude = *cents < 0 ? -*cents : *cents;
  char amount[32];
  std::snprintf(amount, sizeof amount, "%s%lld.%02lld", *cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  return Send(TFpCommand::CashInOut, code + ";" + P6(password) + ";0;" + std::string(amount));
}

TFpResultPtr TFPTremol::CashRead() {
  auto result = Send(TFpCommand::CashSumGet, "0");
  protocol::TakeCashSum(*result, ";", "0");
  return result;
}

TFpResultPtr TFPTremol::PrintDuplicate() { return Send(TFpCommand::DuplicatePrint, ""); }

TFpResultPtr TFPTremol::ReadReceiptState(model::TReceiptState& parState) {
  return ReadTremolReceiptState(*this, parState);
}

// ---- receipt operations ----

TFpResultPtr TFPTremol::FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                       const std::string& parUnp) {
  std::string data = parOperatorCode + ";" + P6(parOperatorPassword) + ";1;1;0";
  if (!parUnp.empty()) data += "$" + parUnp;
  auto result = Send(TFpCommand::FiscalBonStart, data);
  // The device needs a moment after opening a receipt before it takes the first item.
  Pause(SettingPauseMs("SleepAfterBonStart"));
  return result;
}

TFpResultPtr TFPTremol::FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                        const std::string& parUnp, const std::string& parStornoReason,
                                        const std::string& parStornoDocNo,
                                        const model::TDateTimeParts& parStornoDocDateTime,
                                        const std::string& parStornoFpMem) {
  // The device takes the reversed receipt's number in six characters: leading zeros give way first,
  // and a number that still does not fit is refused here rather than sent cut short (it would name
  // another receipt).
  std::string docNo = parStornoDocNo;
  while (model::Utf8Length(docNo) > 6 && docNo.front() == '0') docNo.erase(0, 1);
  if (model::Utf8Length(docNo) > 6) {
    auto refused = std::make_unique<TFpResult>();
    refused->ResultType = model::fprError;
    refused->ResultText = "Номерът на сторнирания бон \"" + parStornoDocNo + "\" е по-дълъг от 6 цифри!";
    return refused;
  }
  const std::string data = parOperatorCode + ";" + P6(parOperatorPassword) + ";0;1;@;" + parStornoReason + ";" +
                           P6(docNo) + ";" + model::FormatDateTime(parStornoDocDateTime, "DD-MM-YY HH:NN") + ";" +
                           P8(parStornoFpMem) + ";" + parUnp;
  // A storno receipt is opened with the same command as a sale.
  auto result = Send(TFpCommand::FiscalBonStart, data);
  Pause(SettingPauseMs("SleepAfterBonStart"));
  return result;
}

namespace {

constexpr std::uint8_t kInvoiceRangeGet = 0x70;
constexpr std::uint8_t kVersionGet = 0x21;

// Recipient 26, buyer (the receiver) 16, VAT number 13, identifier 13, address 30 characters, then
// the identifier type. The device refuses a shorter field with a syntax error: each is cut to its
// size first, then padded with blanks to it.
std::string Field(const std::string& parText, std::size_t parSize) {
  return model::Utf8PadRight(CutTo(parText, parSize), parSize);
}

std::string RecipientFields(const model::TRecipient& parRecipient) {
  const model::TRecipient& r = parRecipient;
  const std::string address = r.City.empty() ? r.Address : r.Address + ", " + r.City;
  return Field(r.Name, 26) + ";" + Field(r.Receiver, 16) + ";" + Field(r.VatNumber, 13) + ";" +
         Field(r.Identifier, 13) + ";" + Field(address, 30) + ";" + IdentifierTypeCode(r.IdentifierType);
}

}  // namespace

TFpResultPtr TFPTremol::ReadInvoiceRange(std::string& parStart, std::string& parEnd) {
  auto read = std::make_unique<TFpResult>();
  SendCommand(kInvoiceRangeGet, std::string(), *read, false);
  if (read->ResultType != model::fprOk) return read;
  const auto fields = SplitReplyFields(read->ResponseRaw);
  parStart = fields.size() > 0 ? model::Trim(fields[0]) : "";
  parEnd = fields.size() > 1 ? model::Trim(fields[1]) : "";
  return read;
}

// The range's start is the number the next invoice gets: it moves on as an invoice opens, so the
// open invoice's number is the start read after the opening less one. The last number of a range
// leaves the start where it was; that case is told by the read before the opening, where start and
// end were equal already.
TFpResultPtr TFPTremol::OpenInvoice(const std::string& parData) {
  std::string before, end;
  TFpResultPtr range = ReadInvoiceRange(before, end);
  if (range->ResultType != model::fprOk) return range;
  if (model::ParseInteger(before).value_or(0) <= 0 || model::ParseInteger(end).value_or(0) <= 0)
    return driver::Refusal(
        "The device has no invoice number range; set it with command 50h (first and last number, ten digits each) "
        "before issuing invoices");
  auto result = Send(TFpCommand::FiscalBonStart, parData);
  Pause(SettingPauseMs("SleepAfterBonStart"));
  if (result->ResultType != model::fprOk) return result;
  std::string after, afterEnd;
  const TFpResultPtr again = ReadInvoiceRange(after, afterEnd);
  const std::string previous = PreviousNumber(after);
  // Should the read fail, the start read before the opening is the number the invoice took.
  result->InvoiceNo = again->ResultType != model::fprOk || previous.empty() || before == end ? before : previous;
  return result;
}

std::string TFPTremol::ReadModelName() {
  TFpResult read;
  SendCommand(kVersionGet, std::string(), read, false);
  return read.ResultType == model::fprOk ? model::Trim(read.ResponseRaw) : std::string();
}

// Printed step by step.
TFpResultPtr TFPTremol::FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                         const std::string& parUnp, const model::TRecipient& parRecipient) {
  std::string data = parOperatorCode + ";" + P6(parOperatorPassword) + ";0;0;1;" + RecipientFields(parRecipient);
  if (!parUnp.empty()) data += "$" + parUnp;
  return OpenInvoice(data);
}

// The reason as the credit note takes it (0 operator error, 1 return, 2 tax relief), the invoice in
// ten digits, the reversed receipt's number, the fiscal memory in eight.
TFpResultPtr TFPTremol::FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                            const std::string&, const model::TStornoOpening& parOpen) {
  const model::TRecipient recipient = parOpen.CreditNote.value_or(model::TRecipient{});
  std::string invoiceNo = parOpen.InvoiceNo;
  if (invoiceNo.size() < 10) invoiceNo.insert(0, 10 - invoiceNo.size(), '0');
  std::string data = parOperatorCode + ";" + P6(parOperatorPassword) + ";0;0;A;" + RecipientFields(recipient) + ";" +
                     std::to_string(static_cast<int>(parOpen.Reason)) + ";" + invoiceNo + ";" +
                     model::FormatDateTime(parOpen.DocumentDateTime, "DD-MM-YY HH:NN:SS") + ";" + parOpen.DocumentNo +
                     ";" + P8(parOpen.FiscalMemoryNo);
  if (!parOpen.UniqueSaleNumber.empty()) data += ";" + parOpen.UniqueSaleNumber;
  return OpenInvoice(data);
}

TFpResultPtr TFPTremol::FiscalBonItem(const std::string& parText1, const std::string& parText2,
                                      const std::string& parDepartment, const model::TDecimal& parPrice,
                                      const model::TDecimal& parQuantity) {
  const std::string name = model::Utf8PadRight(model::Trim(parText1 + " " + parText2), 36);
  const std::string data =
      name + ";" + parDepartment + ";" + parPrice.GeneralText() + "*" + parQuantity.GeneralText() + ",0:0";
  return Send(TFpCommand::FiscalBonItem, data);
}

// "," and a percent or ":" and an amount after the quantity; a department is one byte, 80h + its
// number (1 to 127), after "!".
TFpResultPtr TFPTremol::FiscalBonSale(const model::TSale& parSale) {
  const std::string name = model::Utf8PadRight(model::Trim(parSale.Text1 + " " + parSale.Text2), 36);
  std::string data =
      name + ";" + parSale.TaxGroup + ";" + parSale.Price.GeneralText() + "*" + parSale.Quantity.GeneralText();
  if (parSale.Modifier) data += ModifierSuffix(*parSale.Modifier, ':');
  if (parSale.Department == 0) return Send(TFpCommand::FiscalBonItem, data);
  if (parSale.Department < 1 || parSale.Department > 127)
    return driver::Refusal("Department " + std::to_string(parSale.Department) + " is beyond 1 to 127");
  // The byte goes as it is: 98h (department 24) has no character in the code page.
  auto result = std::make_unique<TFpResult>();
  SendEncoded(static_cast<std::uint8_t>(mCommandTable.GetVendorCode(TFpCommand::FiscalBonItem).AsInteger() & 0xFF),
              platform::Utf8ToAnsi(data) + "!" + static_cast<char>(0x80 + parSale.Department), *result, false);
  return result;
}

// Print, no display; the amount field comes before the percent.
TFpResultPtr TFPTremol::FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier) {
  return Send(TFpCommand::FiscalBonSubtotal, "1;0" + (parModifier ? ModifierSuffix(*parModifier, ':') : std::string()));
}

TFpResultPtr TFPTremol::FiscalBonTotal(const std::string&, const std::string&, const std::string& parPaymentCode,
                                       const model::TDecimal& parAmount) {
  std::string data = parPaymentCode + ";0;";
  if (!parAmount.IsZero()) data += parAmount.GeneralText();
  return Send(TFpCommand::FiscalBonTotal, data);
}

TFpResultPtr TFPTremol::FiscalBonEnd() {
  // The number is asked for while the receipt is still open, so the reply describes this receipt.
  TFpResult number;
  SendCommand(TFpCommand::FiscalBonNumberGet, std::string(), number, false);
  auto result = Send(TFpCommand::FiscalBonEnd, std::string());
  // The current number there is the fiscal receipt's, also on an invoice; an invoice's own number
  // comes from the range read at its opening.
  if (number.ResultType == model::fprOk) {
    const auto fields = SplitReplyFields(number.ResponseRaw);
    if (fields.size() >= 20) result->FpBonNo = fields[19];
  }
  return result;
}

TFpResultPtr TFPTremol::FiscalBonCancel() { return Send(TFpCommand::FiscalBonCancel, std::string()); }

TFpResultPtr TFPTremol::PayRestAndClose(const model::TReceiptState&, const model::TRecipient&, bool&) {
  constexpr std::uint8_t kPayAllAndClose = 0x36;
  return SendCode(kPayAllAndClose, std::string());
}

TFpResultPtr TFPTremol::XReport() { return Send(TFpCommand::XReport, "X"); }

TFpResultPtr TFPTremol::ZReport() { return Send(TFpCommand::ZReport, "Z"); }

}  // namespace devices
