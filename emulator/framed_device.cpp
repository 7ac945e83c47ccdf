/*
 * Plays the command set of the classic-frame families on a receipt book and a device clock. Handle
 * looks the request's command code up in the table given at construction and picks an operation.
 * The operation parses the CP1251 request data, turns its texts into UTF-8 and calls the book. A
 * refusal from the book becomes status bits chosen by the family's status style. Success returns
 * reply data with the six status bytes as they stand after the change. Storno and Recipient answer
 * as unknown commands at this level.
 */
#include "emulator/framed_device.h"

#include <cstdio>

#include "model/text.h"
#include "platform/cp1251.h"

namespace emulator {

namespace {

constexpr std::size_t kStatusBytes = 6;
constexpr char kLineFeed = 0x0A;
constexpr char kTab = 0x09;

// Six digits as DDMMYY, with years 2000 to 2099. "290224" is accepted, while "300224" fails the
// calendar check.
std::optional<TCivilTime> ParseDdMmYy(const std::string& text) {
  if (text.size() != 6) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  TCivilTime t;
  t.Day = std::stoi(text.substr(0, 2));
  t.Month = std::stoi(text.substr(2, 2));
  t.Year = 2000 + std::stoi(text.substr(4, 2));
  if (!IsValidCivil(t)) return std::nullopt;
  return t;
}

// Digits only, at most ten of them (the width of an invoice number).
std::optional<long long> ParseLongLong(const std::string& text) {
  // Ten digits at most keeps the value below 10^10, well inside long long.
  if (text.empty() || text.size() > 10) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

// "," and the sum of each group А..З of the receipt's sales (none: all zero).
std::string GroupSums(const TReceipt* receipt) {
  std::string text;
  for (const char* group : {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З"}) {
    TCents sum = 0;
    if (receipt)
      for (const TReceiptLine& line : receipt->Lines)
        if (!line.IsText && !line.IsSubtotal && line.TaxGroup == group) sum += line.Amount;
    text += "," + FormatMoney(sum);
  }
  return text;
}

}  // namespace

// Only the form "B.b" with one digit each is accepted. "2.3" gives byte 2, bit 3. "2.8" fails, and
// so does "6.0" when byteCount is 6.
bool ParseBitCode(const std::string& code, std::size_t byteCount, int& byte, int& bit) {
  if (code.size() != 3 || code[1] != '.' || code[0] < '0' || code[0] > '9' || code[2] < '0' || code[2] > '7')
    return false;
  byte = code[0] - '0';
  bit = code[2] - '0';
  return static_cast<std::size_t>(byte) < byteCount;
}

// A code that does not parse or names a byte beyond the status is ignored. Bits are ORed in, so
// earlier bits stay.
void SetBit(std::string& status, const std::string& code) {
  int byte = 0, bit = 0;
  if (ParseBitCode(code, status.size(), byte, bit))
    status[static_cast<std::size_t>(byte)] |= static_cast<char>(1 << bit);
}

// There is always at least one field: "" gives one empty field and "a,,b" gives three. Separators
// never appear inside fields.
std::vector<std::string> SplitFields(const std::string& text, char separator) {
  std::vector<std::string> fields(1);
  for (char c : text) {
    if (c == separator)
      fields.emplace_back();
    else
      fields.back() += c;
  }
  return fields;
}

// Zero-padded to ten digits: 42 becomes "0000000042".
std::string InvoiceNumberText(long long number) {
  char text[24];
  std::snprintf(text, sizeof text, "%010lld", number);
  return text;
}

// Zero-padded to seven digits: 42 becomes "0000042".
std::string ReceiptNumberText(long number) {
  char text[24];
  std::snprintf(text, sizeof text, "%07ld", number);
  return text;
}

TFramedDevice::TFramedDevice(const TDeviceSetup& setup, std::vector<TFramedCommand> commands, TFramedStatusStyle style,
                             std::string paymentCodes, TSequenceRules sequence)
    : mClock(setup.ClockOffsetSeconds, setup.Now),
      mBook(setup.Identity, setup.LastReceiptNo, setup.Printer),
      mCommands(std::move(commands)),
      mSequence(sequence),
      mStyle(std::move(style)),
      mPaymentCodes(std::move(paymentCodes)) {
  // The body runs after mBook is constructed, so the range can be dropped from the book as built.
  if (setup.NoInvoiceRange) mBook.DropInvoiceRange();
}

std::string TFramedDevice::StatusNow() const {
  // Every status byte starts with only its top bit set. The style's lists are then ORed in: the
  // Always bits first, then those for an open receipt and an open storno.
  std::string status(kStatusBytes, static_cast<char>(0x80));
  for (const std::string& code : mStyle.Always) SetBit(status, code);
  if (mBook.IsOpen())
    for (const std::string& code : mStyle.ReceiptOpen) SetBit(status, code);
  if (mBook.IsStornoOpen())
    for (const std::string& code : mStyle.StornoOpen) SetBit(status, code);
  return status;
}

// Status is computed at reply time, so it reflects the book after this command's change. The reply
// to an opening already shows the receipt-open bits.
TReply TFramedDevice::Ok(const std::string& data) const {
  TReply reply;
  reply.Data = data;
  reply.Status = StatusNow();
  return reply;
}

// Every refusal other than Syntax and UnknownCommand sets the NotAllowed bits.
void TFramedDevice::MarkRefusal(std::string& status, TRefusal refusal) const {
  const std::vector<std::string>* bits = &mStyle.NotAllowed;
  if (refusal == TRefusal::Syntax) bits = &mStyle.Syntax;
  if (refusal == TRefusal::UnknownCommand) bits = &mStyle.UnknownCommand;
  for (const std::string& code : *bits) SetBit(status, code);
}

TReply TFramedDevice::Refused(TRefusal refusal) const {
  TReply reply = Ok();
  MarkRefusal(reply.Status, refusal);
  return reply;
}

// Writes the code into the low seven bits of status byte 3, keeping its top bit: code 30 gives
// 0x9E. CheckFault limits codes to 1..127, so nothing is masked away.
TReply TFramedDevice::RefuseWithError(const TRequest&, long code) {
  TReply reply = Ok();
  reply.Status[3] = static_cast<char>(0x80 | (code & 0x7F));
  return reply;
}

// Takes the same B.b form as ParseBitCode; a code that does not parse leaves the reply unchanged.
void TFramedDevice::ForceStatus(TReply& reply, const std::string& status) const { SetBit(reply.Status, status); }

// An empty string means the rule suits this family. Otherwise the text explains what to write
// instead.
std::string TFramedDevice::CheckFault(const TFaultRule& fault) const {
  int byte = 0, bit = 0;
  if (fault.Kind == TFaultKind::Status && !ParseBitCode(fault.Text, kStatusBytes, byte, bit))
    return "status needs a bit as BYTE.BIT, byte 0 to 5 and bit 0 to 7, as in status=2.3";
  if (fault.Kind == TFaultKind::Error && !HasErrorNumbers())
    return "this family has no device error numbers; choose status bits instead, as in status=1.1";
  if (fault.Kind == TFaultKind::Error && (fault.Number < 1 || fault.Number > 127))
    return "the device error number goes in 7 bits: 1 to 127";
  return "";
}

// A linear search: if two rows share a code, the first wins.
const TFramedCommand* TFramedDevice::Find(int command) const {
  for (const TFramedCommand& row : mCommands)
    if (row.Code == command) return &row;
  return nullptr;
}

// Unknown codes count as reads. Every op not listed, including ClockSet and Cash, counts as Print.
TCommandClass TFramedDevice::ClassOf(int command) const {
  const TFramedCommand* row = Find(command);
  if (!row) return TCommandClass::Read;
  switch (row->Op) {
    case TFramedOp::ClockGet:
    case TFramedOp::Diagnostic:
    case TFramedOp::Number:
    case TFramedOp::ReceiptState: return TCommandClass::Read;
    case TFramedOp::ReceiptSums: return TCommandClass::Read;
    case TFramedOp::Report:
    case TFramedOp::PeriodReport: return TCommandClass::Report;
    default: return TCommandClass::Print;
  }
}

TReply TFramedDevice::Handle(const TRequest& request) {
  const TFramedCommand* command = Find(request.Command);
  if (!command) return Refused(TRefusal::UnknownCommand);
  const std::string& data = request.Data;
  switch (command->Op) {
    case TFramedOp::ClockGet: return Ok(TDeviceClock::FormatShort(mClock.Now()));
    case TFramedOp::ClockSet: return ClockSet(data);
    case TFramedOp::Open: return Open(data);
    case TFramedOp::Storno: return Storno(data);
    case TFramedOp::Item: return Item(data);
    case TFramedOp::Subtotal: return Subtotal(data);
    case TFramedOp::DepartmentSale: return DepartmentSale(data);
    case TFramedOp::Total: return Total(data);
    case TFramedOp::Text: {
      // Free text reaches the book as UTF-8, like every other text this class passes on.
      TRefusal refusal = mBook.PrintText(platform::Cp1251ToUtf8(data));
      return refusal == TRefusal::None ? Ok() : Refused(refusal);
    }
    case TFramedOp::Close: return Close();
    case TFramedOp::Cancel: {
      TRefusal refusal = mBook.Cancel(mClock.Now());
      return refusal == TRefusal::None ? Ok() : Refused(refusal);
    }
    case TFramedOp::Diagnostic: return Ok(DiagnosticData());
    case TFramedOp::Number: return Ok(ReceiptNumberText(mBook.LastNumber()));
    case TFramedOp::ReceiptState:
      // Only empty data or "T" is accepted; "T" adds the amount paid to the reply.
      if (!data.empty() && data != "T") return Refused(TRefusal::Syntax);
      return Ok(ReceiptStateData(data == "T"));
    case TFramedOp::Report: return Report(data);
    case TFramedOp::PeriodReport: return PeriodReport(data);
    case TFramedOp::Cash: return Cash(data);
    case TFramedOp::Duplicate: return Duplicate(data);
    case TFramedOp::Recipient: return Recipient(data);
    case TFramedOp::Range: return InvoiceRange(data);
    case TFramedOp::ReceiptSums: return ReceiptSums();
  }
  // Reached only when Op holds a value none of the cases name.
  return Refused(TRefusal::UnknownCommand);
}

TReply TFramedDevice::Storno(const std::string&) { return Refused(TRefusal::UnknownCommand); }

// Reports on the open receipt or else the last one. With no receipt at all the reply is
// "0,0000,+00000000". Amounts always carry a sign and eight digits: -150 cents becomes
// "-00000150".
std::string TFramedDevice::ReceiptStateData(bool parTender) const {
  const auto signedCents = [](TCents cents) {
    char text[24];
    const long long magnitude = cents < 0 ? -cents : cents;
    std::snprintf(text, sizeof text, "%c%08lld", cents < 0 ? '-' : '+', magnitude);
    return std::string(text);
  };
  const TReceipt* receipt = mBook.CurrentOrLast();
  char items[8];
  std::snprintf(items, sizeof items, "%04d", receipt ? receipt->SaleCount() : 0);
  std::string data =
      std::string(mBook.IsOpen() ? "1" : "0") + "," + items + "," + signedCents(receipt ? receipt->Total() : 0);
  if (parTender) data += "," + signedCents(receipt ? receipt->Paid() : 0);
  return data;
}

TReply TFramedDevice::Recipient(const std::string&) { return Refused(TRefusal::UnknownCommand); }

// A leading "S" addresses the credit notes' range on a device that keeps one.
TReply TFramedDevice::InvoiceRange(const std::string& request) {
  // "S" on a device without a separate credit-note range is a syntax refusal, not a query of the
  // ordinary range.
  const bool creditNotes = !request.empty() && request[0] == 'S';
  if (creditNotes && !mBook.SeparatesCreditNotes()) return Refused(TRefusal::Syntax);
  const std::string data = creditNotes ? request.substr(1) : request;
  if (data.empty()) {
    const std::optional<TInvoiceRange>& range = mBook.InvoiceRange(creditNotes);
    // With no range set, the reply is three zero fields, keeping the reply the same shape.
    if (!range) return Ok("0000000000,0000000000,0000000000");
    return Ok(InvoiceNumberText(range->Start) + "," + InvoiceNumberText(range->End) + "," +
              InvoiceNumberText(range->Next));
  }
  std::vector<std::string> fields = SplitFields(data, ',');
  // Setting needs exactly "start,end". On success the reply comes from calling this method again
  // with only the prefix, so it shows the range as the book now holds it.
  if (fields.size() != 2) return Refused(TRefusal::Syntax);
  const std::optional<long long> start = ParseLongLong(fields[0]), end = ParseLongLong(fields[1]);
  if (!start || !end) return Refused(TRefusal::Syntax);
  TRefusal refusal = mBook.SetInvoiceRange(*start, *end, creditNotes);
  return refusal == TRefusal::None ? InvoiceRange(creditNotes ? "S" : "") : Refused(refusal);
}

TReply TFramedDevice::RecipientToBook(TRecipientBlock block) {
  // Every text field and address line is converted to UTF-8 before the block reaches the book.
  for (std::string* text :
       {&block.Client, &block.IdentifierType, &block.Identifier, &block.VatNumber, &block.Receiver, &block.Seller})
    *text = platform::Cp1251ToUtf8(*text);
  for (std::string& line : block.Address) line = platform::Cp1251ToUtf8(line);
  TRefusal refusal = mBook.GiveRecipient(RecipientLines(block), true);
  return refusal == TRefusal::None ? Ok("P") : Refused(refusal);
}

TReply TFramedDevice::HashMarkedRecipient(const std::string& data, bool allMarks) {
  // Fields are separated by tabs. The first is the identifier, which may start with a mark. The
  // sixth holds the address, whose line feeds split it into lines. Missing fields become empty.
  std::vector<std::string> f = SplitFields(data, kTab);
  const std::string marks = allMarks ? "#*^" : "#";
  const std::size_t mark = f[0].empty() ? std::string::npos : marks.find(f[0][0]);
  if (mark != std::string::npos) f[0].erase(0, 1);
  // The identifier is checked after its mark is removed, so a lone "#" is a syntax refusal, as is
  // a seventh field.
  if (f[0].empty() || f.size() > 6) return Refused(TRefusal::Syntax);
  f.resize(6);
  // The identifier types: none BULSTAT, "#" EGN, "*" a foreigner's number, "^" a service number.
  const std::string type = mark == std::string::npos ? "0" : std::to_string(mark + 1);
  TRecipientBlock block{f[3], type, f[0], f[4], f[2], f[1], SplitFields(f[5], kLineFeed)};
  return RecipientToBook(std::move(block));
}

// CanVoid, the sums of groups А..З, whether an invoice is open and the invoice counter. The counter
// has moved on when the invoice opened: while one is open it shows the number the next one gets.
TReply TFramedDevice::ReceiptSums() const {
  const TReceipt* receipt = mBook.OpenReceipt();
  const std::string reply = (receipt ? "1" : "0") + GroupSums(receipt);
  const bool invoice = receipt && receipt->Invoice;
  // The number shown is the open invoice's own number plus one: invoice 41 gives "1,0000000042".
  // With nothing open the reply is "0", eight zero sums and "0,".
  return Ok(reply + "," + (invoice ? "1," + InvoiceNumberText(receipt->Invoice->Number + 1) : "0,"));
}

TReply TFramedDevice::OpenInBook(const std::string& operatorCode, const std::string& unp,
                                 std::optional<TStornoRef> storno, std::optional<TInvoice> invoice) {
  // An empty operator code is refused before the book is touched.
  if (operatorCode.empty()) return Refused(TRefusal::Syntax);
  if (storno) {
    storno->Reason = platform::Cp1251ToUtf8(storno->Reason);
    storno->DocNo = platform::Cp1251ToUtf8(storno->DocNo);
    storno->DocDateTime = platform::Cp1251ToUtf8(storno->DocDateTime);
    storno->FpMem = platform::Cp1251ToUtf8(storno->FpMem);
  }
  TRefusal refusal =
      invoice ? mBook.OpenInvoice(platform::Cp1251ToUtf8(operatorCode), platform::Cp1251ToUtf8(unp), std::move(storno),
                                  std::move(*invoice))
              : mBook.Open(platform::Cp1251ToUtf8(operatorCode), platform::Cp1251ToUtf8(unp), std::move(storno));
  if (refusal != TRefusal::None) return Refused(refusal);
  // The reply gives the day's receipt count, then the opened receipt's number in seven digits.
  return Ok(std::to_string(mBook.Day().Receipts) + "," + ReceiptNumberText(mBook.CurrentNumber()));
}

TReply TFramedDevice::ClockSet(const std::string& data) {
  std::optional<TCivilTime> time = ParseDeviceDateTime(data);
  // Unparsable data leaves the clock unchanged.
  if (!time) return Refused(TRefusal::Syntax);
  mClock.Set(*time);
  return Ok();
}

// Empty text: no modifier. Otherwise "," and a percent or the amount mark and an amount, signed
// (no sign: a surcharge); empty (no value) when it does not parse.
std::optional<std::optional<TModifier>> TFramedDevice::ParseModifier(const std::string& text) const {
  // There are three outcomes. An empty outer value means the text does not parse. An empty inner
  // value means no modifier. Otherwise the first field is true for a percent (",") and false for
  // the amount mark. ",-10" is a 10 percent discount, "" means no modifier, and "x5" fails.
  if (text.empty()) return std::optional<TModifier>();
  if (text[0] != ',' && text[0] != AmountMark()) return std::nullopt;
  std::optional<TMicro> value = ParseDecimal(text.substr(1));
  if (!value) return std::nullopt;
  return std::optional<TModifier>(TModifier{text[0] == ',', *value});
}

// text1 [LF text2] TAB (group | department TAB) price [* quantity] [, percent | <mark> amount]
TReply TFramedDevice::Item(const std::string& data) {
  std::size_t tab = data.find(kTab);
  // At least one character must follow the tab: the group letter or the department.
  if (tab == std::string::npos || tab + 2 > data.size()) return Refused(TRefusal::Syntax);
  std::string texts = data.substr(0, tab);
  std::string rest = data.substr(tab + 1);
  TReceiptLine sale;
  std::size_t lineFeed = texts.find(kLineFeed);
  sale.Text1 = platform::Cp1251ToUtf8(texts.substr(0, lineFeed));
  if (lineFeed != std::string::npos) sale.Text2 = platform::Cp1251ToUtf8(texts.substr(lineFeed + 1));
  // A department sells in the tax group programmed for it; this device has them all in group А.
  std::size_t departmentEnd = rest.find(kTab);
  if (departmentEnd != std::string::npos) {
    // A department must be a whole number from 1 to 1200; "3.5" and "0" are syntax refusals.
    std::optional<TMicro> department = ParseDecimal(rest.substr(0, departmentEnd));
    if (!department || *department <= 0 || *department % kMicroPerUnit != 0 || *department > 1200 * kMicroPerUnit)
      return Refused(TRefusal::Syntax);
    sale.Department = static_cast<int>(*department / kMicroPerUnit);
    sale.TaxGroup = "А";
    // Leaves the rest shaped as in the group-letter case. "Bread\t3\t1.20*2" becomes " 1.20*2"
    // with department 3 in group А.
    rest = " " + rest.substr(departmentEnd + 1);  // in the group letter's place
  } else {
    sale.TaxGroup = platform::Cp1251ToUtf8(rest.substr(0, 1));
  }
  const std::string marks = std::string(",") + AmountMark();
  // The search starts at 1 so the group letter in position 0 is never taken for a modifier mark.
  std::size_t end = rest.find_first_of(marks, 1);
  std::string amounts = rest.substr(1, end == std::string::npos ? std::string::npos : end - 1);
  const auto modifier = ParseModifier(end == std::string::npos ? "" : rest.substr(end));
  if (!modifier) return Refused(TRefusal::Syntax);
  std::size_t star = amounts.find('*');
  std::optional<TMicro> price = ParseDecimal(amounts.substr(0, star));
  std::optional<TMicro> quantity =
      star == std::string::npos ? std::optional<TMicro>(kMicroPerUnit) : ParseDecimal(amounts.substr(star + 1));
  // "-" and "+" are refused as group letters even when the numbers parse.
  if (!price || !quantity || *quantity <= 0 || sale.TaxGroup == "-" || sale.TaxGroup == "+")
    return Refused(TRefusal::Syntax);
  sale.Price = *price;
  sale.Quantity = *quantity;
  TRefusal refusal = mBook.Sell(std::move(sale), *modifier);
  return refusal == TRefusal::None ? Ok() : Refused(refusal);
}

// [-]department @ price [* quantity] [, percent | <mark> amount]; every department of this device
// is named "Отдел N" and sells in group А. A correction ("-") is not played.
TReply TFramedDevice::DepartmentSale(const std::string& data) {
  std::size_t at = data.find('@');
  if (at == std::string::npos || at == 0 || at > 2) return Refused(TRefusal::Syntax);
  for (std::size_t i = 0; i < at; ++i)
    if (data[i] < '0' || data[i] > '9') return Refused(TRefusal::Syntax);
  const std::string marks = std::string(",") + AmountMark();
  std::size_t end = data.find_first_of(marks, at);
  std::string amounts = data.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
  std::size_t star = amounts.find('*');
  std::optional<TMicro> price = ParseDecimal(amounts.substr(0, star));
  std::optional<TMicro> quantity =
      star == std::string::npos ? std::optional<TMicro>(kMicroPerUnit) : ParseDecimal(amounts.substr(star + 1));
  const auto modifier = ParseModifier(end == std::string::npos ? "" : data.substr(end));
  // stoi cannot throw here, since one or two digits were checked. "0@" and "00@" parse to 0 and
  // are refused below.
  const int department = std::stoi(data.substr(0, at));
  if (!price || !quantity || *quantity <= 0 || !modifier || department == 0) return Refused(TRefusal::Syntax);
  TReceiptLine sale;
  sale.Text1 = "Отдел " + std::to_string(department);
  sale.TaxGroup = "А";
  sale.Department = department;
  sale.Price = *price;
  sale.Quantity = *quantity;
  TRefusal refusal = mBook.Sell(std::move(sale), *modifier);
  return refusal == TRefusal::None ? Ok() : Refused(refusal);
}

// print display [, percent | <mark> amount]; the reply is the subtotal and the sums of groups А..З.
TReply TFramedDevice::Subtotal(const std::string& data) {
  // The first two characters must each be '0' or '1', and a modifier may follow: "10,-5" takes 5
  // percent off.
  if (data.size() < 2 || (data[0] != '0' && data[0] != '1') || (data[1] != '0' && data[1] != '1'))
    return Refused(TRefusal::Syntax);
  const auto modifier = ParseModifier(data.substr(2));
  if (!modifier) return Refused(TRefusal::Syntax);
  TRefusal refusal = mBook.Subtotal(*modifier);
  if (refusal != TRefusal::None) return Refused(refusal);
  const TReceipt& receipt = *mBook.OpenReceipt();
  // The reply is the receipt total followed by the eight group sums.
  return Ok(FormatMoney(receipt.Total()) + GroupSums(&receipt));
}

// text1 [LF text2] TAB code [amount]
TReply TFramedDevice::Total(const std::string& data) {
  std::size_t tab = data.find(kTab);
  // Without a tab the whole data is the payment. The texts before the tab are not used here.
  std::string payment = tab == std::string::npos ? data : data.substr(tab + 1);
  if (payment.empty()) return Refused(TRefusal::Syntax);
  const char code = payment[0];
  std::optional<TCents> amount;
  if (payment.size() > 1) {
    std::optional<TMicro> value = ParseDecimal(payment.substr(1));
    if (!value) return Refused(TRefusal::Syntax);
    amount = MicroToCents(*value);
  }
  TPayKind kind = TPayKind::Other;
  // The code's position in the family's payment codes picks the kind: 0 is cash, 1 card, 2
  // delayed. Anything else, including a code not in the string, is Other.
  std::size_t at = mPaymentCodes.find(code);
  if (at == 0) kind = TPayKind::Cash;
  if (at == 1) kind = TPayKind::Card;
  if (at == 2) kind = TPayKind::Delayed;
  TRefusal refusal = mBook.Pay(kind, platform::Cp1251ToUtf8(std::string(1, code)), amount);
  if (refusal != TRefusal::None) return Refused(refusal);
  const TReceipt& receipt = *mBook.OpenReceipt();
  // "D" and the amount still due while the receipt is short, otherwise "R" and the change.
  if (receipt.Due() > 0) return Ok("D" + FormatMoney(receipt.Due()));
  return Ok("R" + FormatMoney(receipt.Change()));
}

TReply TFramedDevice::Close() {
  TRefusal refusal = mBook.Close(mClock.Now());
  if (refusal != TRefusal::None) return Refused(refusal);
  // After closing, the reply gives the day's receipt count and the just-closed receipt's number.
  return Ok(std::to_string(mBook.Day().Receipts) + "," + ReceiptNumberText(mBook.LastNumber()));
}

TReply TFramedDevice::Report(const std::string& data) {
  // Only "0", "1" and "2" are accepted, and only "1" is a zeroing report.
  if (data != "0" && data != "1" && data != "2") return Refused(TRefusal::Syntax);
  const bool zeroing = data == "1";
  // The totals are copied before the report runs, so the reply carries the sums as they stood when
  // it was made.
  const TDayTotals day = mBook.Day();
  TRefusal refusal = mBook.Report(zeroing, mClock.Now());
  if (refusal != TRefusal::None) return Refused(refusal);
  return Ok(ReceiptNumberText(mBook.ZReports()) + "," + FormatMoney(day.Sales) + "," + FormatMoney(day.Storno));
}

TReply TFramedDevice::PeriodReport(const std::string& data) {
  // Exactly two DDMMYY dates separated by a comma. Their order is not checked here; the book gets
  // them as written.
  std::vector<std::string> dates = SplitFields(data, ',');
  if (dates.size() != 2) return Refused(TRefusal::Syntax);
  std::optional<TCivilTime> from = ParseDdMmYy(dates[0]);
  std::optional<TCivilTime> to = ParseDdMmYy(dates[1]);
  if (!from || !to) return Refused(TRefusal::Syntax);
  TRefusal refusal = mBook.PeriodReport(*from, *to, mClock.Now());
  return refusal == TRefusal::None ? Ok() : Refused(refusal);
}

// The answer says P (done) or F (refused) and the drawer's counters.
TReply TFramedDevice::Cash(const std::string& data) {
  TCents amount = 0;
  // Empty data means an amount of zero, which still answers with the counters.
  if (!data.empty()) {
    std::optional<TMicro> value = ParseDecimal(data);
    if (!value) return Refused(TRefusal::Syntax);
    amount = MicroToCents(*value);
  }
  TRefusal refusal = mBook.CashInOut(amount, mClock.Now());
  // Only a syntax refusal sets refusal status bits. Any other refusal still answers normally, with
  // "F" and the counters.
  if (refusal == TRefusal::Syntax) return Refused(refusal);
  return Counters(refusal == TRefusal::None);
}

TReply TFramedDevice::Duplicate(const std::string& data) {
  // Only "1" is accepted; anything else is a syntax refusal.
  if (data != "1") return Refused(TRefusal::Syntax);
  TRefusal refusal = mBook.Duplicate(DuplicateOnce());
  return refusal == TRefusal::None ? Ok() : Refused(refusal);
}

TReply TFramedDevice::Counters(bool ok) const {
  // The answer is P or F, then the cash in the drawer, the total cash in and the total cash out.
  return Ok(std::string(ok ? "P" : "F") + "," + FormatMoney(mBook.Cash()) + "," + FormatMoney(mBook.CashInTotal()) +
            "," + FormatMoney(mBook.CashOutTotal()));
}

}  // namespace emulator
