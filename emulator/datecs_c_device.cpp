// Datecs family C: the wide frame, TAB-ended fields, eight status bytes. Replies start with an
// error code field, "0" when all went well; a refused request answers with the negative error code
// alone and an error bit in the status.
#include "emulator/datecs_c_device.h"

#include <algorithm>

#include "emulator/framed_device.h"
#include "emulator/wide_codec.h"
#include "platform/cp1251.h"

namespace emulator {

namespace {

constexpr std::size_t kStatusBytes = 8;
constexpr char kTab = '\t';

enum class TOp {
  Storno,
  Open,
  Item,
  Subtotal,
  Total,
  Text,
  Close,
  Cancel,
  ClockSet,
  ClockGet,
  Report,
  Cash,
  Diagnostic,
  Duplicate,
  ReceiptState,
  Recipient,
  Range
};

const std::pair<int, TOp> kCommands[] = {
    {0x2B, TOp::Storno},      //
    {0x30, TOp::Open},        //
    {0x31, TOp::Item},        //
    {0x33, TOp::Subtotal},    // print TAB display TAB discount type TAB value TAB
    {0x35, TOp::Total},       //
    {0x36, TOp::Text},        //
    {0x38, TOp::Close},       // the reply carries the receipt number
    {0x39, TOp::Recipient},   // an invoice's recipient, once it is paid in full
    {0x3C, TOp::Cancel},      //
    {0x3D, TOp::ClockSet},    // DD-MM-YY HH:MM:SS[ DST]
    {0x3E, TOp::ClockGet},    //
    {0x42, TOp::Range},       // empty: read; End TAB: extend; Start TAB End TAB: a new range
    {0x45, TOp::Report},      // X or Z
    {0x46, TOp::Cash},        // 0 in, 1 out; amount without sign
    {0x4C, TOp::ReceiptState},  // open flag, number, sales, amount, paid
    {0x5A, TOp::Diagnostic},  //
    {0x6D, TOp::Duplicate},   // no data; the manual states no limit on repeats
};

// The sequence byte alone marks a repeat; it runs over 20h..FFh on this family.
constexpr TSequenceRules kSequence{TRepeatMatch::Seq, 0x20, 0xFF};

// The device's error codes for the refusals it makes on its own.
struct TRefusalRow {
  TRefusal Refusal;
  long Code;
  const char* Bit;
};
const TRefusalRow kRefusals[] = {
    {TRefusal::Syntax, -111002, "0.0"},          // ERR_R_SYNTAX
    {TRefusal::UnknownCommand, -111003, "0.1"},  // ERR_R_NPOSSIBLE
    {TRefusal::NotAllowed, -111003, "1.1"},      // ERR_R_NPOSSIBLE
    {TRefusal::ReceiptOpen, -111047, "1.1"},     // ERR_R_OPEN_FISCALBON
    {TRefusal::NoReceipt, -111016, "1.1"},       // ERR_R_CLOSED_BON
    {TRefusal::NoCash, -111017, "1.1"},          // ERR_R_PAY_NOCASH
};

constexpr long kShortVatNumber = -112006;

// Tax groups are numbered on this family; the receipt shows their letters.
const char* const kTaxGroups[] = {"А", "Б", "В", "Г", "Д", "Е", "Ж", "З"};

// Fields of a TAB-ended list: "a\tb\t" gives a and b.
std::vector<std::string> TabFields(const std::string& data) {
  if (data.empty() || data.back() != kTab) return {};
  return SplitFields(data.substr(0, data.size() - 1), kTab);
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class TDatecsCDevice : public IPersonality {
public:
  explicit TDatecsCDevice(const TDeviceSetup& setup)
      : mClock(setup.ClockOffsetSeconds, setup.Now), mBook(setup.Identity, setup.LastReceiptNo, setup.Printer) {
    if (setup.NoInvoiceRange) mBook.DropInvoiceRange();
  }

  const IWireCodec& Codec() const override { return mCodec; }

  TReply Handle(const TRequest& request) override {
    for (const auto& [code, op] : kCommands)
      if (code == request.Command) return Do(op, request.Data);
    return Refused(TRefusal::UnknownCommand);
  }

  TReply RefuseWithError(const TRequest&, long code) override {
    TReply reply = Ok("");
    reply.Data = std::to_string(code < 0 ? code : -code);
    SetBit(reply.Status, "1.1");
    return reply;
  }

  void ForceStatus(TReply& reply, const std::string& status) const override { SetBit(reply.Status, status); }

  std::string CheckFault(const TFaultRule& fault) const override {
    int byte = 0, bit = 0;
    if (fault.Kind == TFaultKind::Status && !ParseBitCode(fault.Text, kStatusBytes, byte, bit))
      return "status needs a bit as BYTE.BIT, byte 0 to 7 and bit 0 to 7, as in status=2.3";
    if (fault.Kind == TFaultKind::Error && fault.Number == 0) return "the error code must not be 0";
    return "";
  }

  TSequenceRules SequenceRules() const override { return kSequence; }

  TCommandClass ClassOf(int command) const override {
    for (const auto& [code, op] : kCommands) {
      if (code != command) continue;
      if (op == TOp::ClockGet || op == TOp::Diagnostic || op == TOp::Range || op == TOp::ReceiptState)
        return TCommandClass::Read;
      return op == TOp::Report ? TCommandClass::Report : TCommandClass::Print;
    }
    return TCommandClass::Read;
  }

private:
  TReply Do(TOp op, const std::string& data) {
    switch (op) {
      case TOp::Open: return Open(data, false);
      case TOp::Storno: return Open(data, true);
      case TOp::Item: return Item(data);
      case TOp::Subtotal: return Subtotal(data);
      case TOp::Total: return Total(data);
      case TOp::Text: {
        std::vector<std::string> f = TabFields(data);
        if (f.size() != 1) return Refused(TRefusal::Syntax);
        return Result(mBook.PrintText(platform::Cp1251ToUtf8(f[0])));
      }
      case TOp::Close: {
        TRefusal refusal = mBook.Close(mClock.Now());
        if (refusal != TRefusal::None) return Refused(refusal);
        return Ok(ReceiptNumberText(mBook.LastNumber()) + "\t");
      }
      case TOp::Cancel: return Result(mBook.Cancel(mClock.Now()));
      case TOp::ClockSet: return ClockSet(data);
      case TOp::ClockGet: return Ok(TDeviceClock::FormatShort(mClock.Now()) + "\t");
      case TOp::Report: return Report(data);
      case TOp::Cash: return Cash(data);
      case TOp::Duplicate: return data.empty() ? Result(mBook.Duplicate(false)) : Refused(TRefusal::Syntax);
      case TOp::ReceiptState: return data.empty() ? ReceiptState() : Refused(TRefusal::Syntax);
      case TOp::Recipient: return Recipient(data);
      case TOp::Range: return InvoiceRange(data);
      case TOp::Diagnostic: {
        // Comma-separated, without the error code field.
        const TIdentity& id = mBook.Identity();
        TReply reply = Ok("");
        reply.Data = id.Model + ",1.00BG 08Jul20 1200,C7AF,00," + id.FpNo + "," + id.FpMem;
        return reply;
      }
    }
    return Refused(TRefusal::UnknownCommand);
  }

  // IsOpen: 0 closed, 1 a sale, 2 + the storno reason (0 operator error, 1 refund, 2 tax-base
  // reduction); Number: the open receipt's, or the last one's.
  TReply ReceiptState() const {
    const TReceipt* receipt = mBook.CurrentOrLast();
    std::string open = "0";
    if (mBook.IsStornoOpen()) {
      const std::string& reason = mBook.OpenReceipt()->Storno->Reason;
      open = reason == "1" || reason == "2" ? std::to_string(2 + (reason[0] - '0')) : "2";
    } else if (mBook.IsOpen()) {
      open = "1";
    }
    return Ok(open + "\t" + std::to_string(mBook.CurrentNumber()) + "\t" +
              std::to_string(receipt ? receipt->SaleCount() : 0) + "\t" + FormatMoney(receipt ? receipt->Total() : 0) +
              "\t" + FormatMoney(receipt ? receipt->Paid() : 0) + "\t");
  }

  std::string StatusNow() const {
    std::string status(kStatusBytes, static_cast<char>(0x80));
    for (const char* code : {"4.2", "4.1", "5.4", "5.3"}) SetBit(status, code);
    if (mBook.IsOpen()) SetBit(status, "2.3");
    return status;
  }

  // "0", TAB, then the fields given (each already TAB-ended).
  TReply Ok(const std::string& fields) const {
    TReply reply;
    reply.Data = "0\t" + fields;
    reply.Status = StatusNow();
    return reply;
  }

  TReply Refused(TRefusal refusal) const {
    TReply reply;
    reply.Status = StatusNow();
    for (const TRefusalRow& row : kRefusals) {
      if (row.Refusal != refusal) continue;
      reply.Data = std::to_string(row.Code);
      SetBit(reply.Status, row.Bit);
    }
    return reply;
  }

  TReply Result(TRefusal refusal) const { return refusal == TRefusal::None ? Ok("") : Refused(refusal); }

  // op TAB password TAB [unp TAB] till TAB [I] TAB  (I: an invoice)
  // storno: op TAB password TAB unp TAB till TAB reason TAB doc no TAB DDMMYYYYHHMM TAB fiscal memory TAB
  // credit note: op TAB password TAB till TAB reason TAB doc no TAB DD-MM-YY hh:mm:ss TAB fiscal memory TAB
  //   I TAB invoice TAB text TAB unp TAB
  TReply Open(const std::string& data, bool storno) {
    std::vector<std::string> f = TabFields(data);
    std::optional<TStornoRef> ref;
    std::optional<TInvoice> invoice;
    std::string unp;
    if (storno && f.size() == 11) {
      if (f[7] != "I" || !AllDigits(f[2]) || !AllDigits(f[8]) || f[8].size() > 10 || f[5].size() != 17)
        return Refused(TRefusal::Syntax);
      unp = f[10];
      ref = TStornoRef{platform::Cp1251ToUtf8(f[3]), platform::Cp1251ToUtf8(f[4]), f[5], platform::Cp1251ToUtf8(f[6])};
      invoice = TInvoice{0, true, f[8], false, std::nullopt};
    } else if (storno) {
      if (f.size() != 8 || !AllDigits(f[3]) || f[6].size() != 12 || !AllDigits(f[6])) return Refused(TRefusal::Syntax);
      unp = f[2];
      ref = TStornoRef{platform::Cp1251ToUtf8(f[4]), platform::Cp1251ToUtf8(f[5]), f[6], platform::Cp1251ToUtf8(f[7])};
    } else {
      if (f.size() != 4 && f.size() != 5) return Refused(TRefusal::Syntax);
      const std::size_t till = f.size() - 2;
      if (!AllDigits(f[till]) || (!f[till + 1].empty() && f[till + 1] != "I")) return Refused(TRefusal::Syntax);
      if (f[till + 1] == "I") invoice.emplace();
      if (f.size() == 5) unp = f[2];
    }
    if (f[0].empty()) return Refused(TRefusal::Syntax);
    const std::string operatorCode = platform::Cp1251ToUtf8(f[0]);
    TRefusal refusal = invoice ? mBook.OpenInvoice(operatorCode, platform::Cp1251ToUtf8(unp), std::move(ref), *invoice)
                               : mBook.Open(operatorCode, platform::Cp1251ToUtf8(unp), std::move(ref));
    if (refusal != TRefusal::None) return Refused(refusal);
    return Ok(ReceiptNumberText(mBook.CurrentNumber()) + "\t");
  }

  // Seller TAB Receiver TAB Buyer TAB Addr1 TAB Addr2 TAB TypeTAXN TAB TAXN TAB VATN TAB; the texts are
  // at most 36 characters, TAXN 8 to 13, VATN at most 14. A longer field is an error, not cut.
  TReply Recipient(const std::string& data) {
    std::vector<std::string> f = TabFields(data);
    if (f.size() != 8 || f[5].size() != 1 || f[5][0] < '0' || f[5][0] > '3' || f[6].size() < 8 || f[6].size() > 13 ||
        f[7].size() > 14)
      return Refused(TRefusal::Syntax);
    for (int i = 0; i < 5; ++i)
      if (f[i].size() > 36) return Refused(TRefusal::Syntax);
    // A VAT number shorter than ten characters is refused with this code (seen on real devices).
    if (!f[7].empty() && f[7].size() < 10) return RefuseWithError(TRequest{}, kShortVatNumber);
    TRecipientBlock block{f[2], f[5], f[6], f[7], f[1], f[0], {f[3], f[4]}};
    for (std::string* text : {&block.Client, &block.Identifier, &block.VatNumber, &block.Receiver, &block.Seller,
                              &block.Address[0], &block.Address[1]})
      *text = platform::Cp1251ToUtf8(*text);
    return Result(mBook.GiveRecipient(RecipientLines(block), true));
  }

  // Empty: Start TAB End TAB Current TAB (zeros without a range). End TAB extends the range while it
  // is not used up; Start TAB End TAB sets a new one once it is.
  TReply InvoiceRange(const std::string& data) {
    const std::optional<TInvoiceRange>& range = mBook.InvoiceRange();
    if (data.empty()) {
      if (!range) return Ok("0\t0\t0\t");
      return Ok(InvoiceNumberText(range->Start) + "\t" + InvoiceNumberText(range->End) + "\t" +
                InvoiceNumberText(range->Next) + "\t");
    }
    std::vector<std::string> f = TabFields(data);
    for (const std::string& number : f)
      if (!AllDigits(number) || number.size() > 10) return Refused(TRefusal::Syntax);
    if (f.size() != 1 && f.size() != 2) return Refused(TRefusal::Syntax);
    const TRefusal refusal = f.size() == 2 ? mBook.SetInvoiceRange(std::stoll(f[0]), std::stoll(f[1]))
                                           : mBook.ExtendInvoiceRange(std::stoll(f[0]));
    return refusal == TRefusal::None ? InvoiceRange("") : Refused(refusal);
  }

  // Discount type 0 or empty (the value empty too), 1 surcharge %, 2 discount %, 3 surcharge amount,
  // 4 discount amount; the value is unsigned, at most two decimals. Empty on bad fields.
  static std::optional<std::optional<TModifier>> Modifier(const std::string& type, const std::string& value) {
    if (type.empty() || type == "0") {
      if (!value.empty()) return std::nullopt;
      return std::optional<TModifier>();
    }
    std::optional<TMicro> size = ParseDecimal(value);
    if (type.size() != 1 || type[0] < '1' || type[0] > '4' || !size || *size <= 0 || value[0] == '+' ||
        *size % 10000 != 0)
      return std::nullopt;
    const bool percent = type[0] <= '2', discount = type[0] == '2' || type[0] == '4';
    return std::optional<TModifier>(TModifier{percent, discount ? -*size : *size});
  }

  // name TAB vat group TAB price TAB quantity TAB discount type TAB discount TAB department TAB
  TReply Item(const std::string& data) {
    std::vector<std::string> f = TabFields(data);
    if (f.size() != 7 || f[1].size() != 1 || f[1][0] < '1' || f[1][0] > '8') return Refused(TRefusal::Syntax);
    std::optional<TMicro> price = ParseDecimal(f[2]);
    std::optional<TMicro> quantity = f[3].empty() ? std::optional<TMicro>(kMicroPerUnit) : ParseDecimal(f[3]);
    const auto modifier = Modifier(f[4], f[5]);
    const bool department = f[6].empty() || (AllDigits(f[6]) && f[6].size() <= 2);
    if (!price || !quantity || *quantity <= 0 || !modifier || !department || f[0].empty())
      return Refused(TRefusal::Syntax);
    TReceiptLine sale;
    sale.Text1 = platform::Cp1251ToUtf8(f[0]);
    sale.TaxGroup = kTaxGroups[f[1][0] - '1'];
    sale.Department = f[6].empty() ? 0 : std::stoi(f[6]);
    sale.Price = *price;
    sale.Quantity = *quantity;
    return Result(mBook.Sell(std::move(sale), *modifier));
  }

  // print TAB display TAB discount type TAB value TAB; the reply: slip number, subtotal, sums of the groups.
  TReply Subtotal(const std::string& data) {
    std::vector<std::string> f = TabFields(data);
    if (f.size() != 4 || (f[0] != "0" && f[0] != "1") || (f[1] != "0" && f[1] != "1")) return Refused(TRefusal::Syntax);
    const auto modifier = Modifier(f[2], f[3]);
    if (!modifier) return Refused(TRefusal::Syntax);
    TRefusal refusal = mBook.Subtotal(*modifier);
    if (refusal != TRefusal::None) return Refused(refusal);
    const TReceipt& receipt = *mBook.OpenReceipt();
    std::string reply = ReceiptNumberText(mBook.CurrentNumber()) + "\t" + FormatMoney(receipt.Total()) + "\t";
    for (const char* group : kTaxGroups) {
      TCents sum = 0;
      for (const TReceiptLine& line : receipt.Lines)
        if (!line.IsText && !line.IsSubtotal && line.TaxGroup == group) sum += line.Amount;
      reply += FormatMoney(sum) + "\t";
    }
    return Ok(reply);
  }

  // payment type TAB [amount] TAB; the reply tells what is still due (D) or the change (R).
  TReply Total(const std::string& data) {
    std::vector<std::string> f = TabFields(data);
    if (f.size() != 2 || f[0].size() != 1) return Refused(TRefusal::Syntax);
    std::optional<TCents> amount;
    if (!f[1].empty()) {
      std::optional<TMicro> value = ParseDecimal(f[1]);
      if (!value) return Refused(TRefusal::Syntax);
      amount = MicroToCents(*value);
    }
    const char code = f[0][0];
    TPayKind kind = code == '0'   ? TPayKind::Cash
                    : code == '1' ? TPayKind::Card
                    : code == '3' ? TPayKind::Delayed
                                  : TPayKind::Other;
    TRefusal refusal = mBook.Pay(kind, f[0], amount);
    if (refusal != TRefusal::None) return Refused(refusal);
    const TReceipt& receipt = *mBook.OpenReceipt();
    if (receipt.Due() > 0) return Ok("D\t" + FormatMoney(receipt.Due()) + "\t");
    return Ok("R\t" + FormatMoney(receipt.Change()) + "\t");
  }

  TReply ClockSet(const std::string& data) {
    std::vector<std::string> f = TabFields(data);
    if (f.size() != 1) return Refused(TRefusal::Syntax);
    std::string text = f[0];
    // The host marks summer time; the device's clock is local time either way.
    if (text.size() > 4 && text.compare(text.size() - 4, 4, " DST") == 0) text.resize(text.size() - 4);
    std::optional<TCivilTime> time = ParseDeviceDateTime(text);
    if (!time) return Refused(TRefusal::Syntax);
    mClock.Set(*time);
    return Ok("");
  }

  TReply Report(const std::string& data) {
    std::vector<std::string> f = TabFields(data);
    if (f.size() != 1 || (f[0] != "X" && f[0] != "Z")) return Refused(TRefusal::Syntax);
    const TDayTotals day = mBook.Day();
    TRefusal refusal = mBook.Report(f[0] == "Z", mClock.Now());
    if (refusal != TRefusal::None) return Refused(refusal);
    return Ok(ReceiptNumberText(mBook.ZReports()) + "\t" + FormatMoney(day.Sales) + "\t" + FormatMoney(day.Storno) +
              "\t");
  }

  TReply Cash(const std::string& data) {
    std::vector<std::string> f = TabFields(data);
    if (f.size() != 2 || (f[0] != "0" && f[0] != "1")) return Refused(TRefusal::Syntax);
    std::optional<TMicro> value = ParseDecimal(f[1]);
    if (!value || *value < 0) return Refused(TRefusal::Syntax);
    const TCents amount = MicroToCents(*value);
    TRefusal refusal = mBook.CashInOut(f[0] == "0" ? amount : -amount, mClock.Now());
    if (refusal != TRefusal::None) return Refused(refusal);
    return Ok(FormatMoney(mBook.Cash()) + "\t" + FormatMoney(mBook.CashInTotal()) + "\t" +
              FormatMoney(mBook.CashOutTotal()) + "\t");
  }

  TWideCodec mCodec;
  TDeviceClock mClock;
  TReceiptBook mBook;
};

}  // namespace

std::unique_ptr<IPersonality> CreateDatecsCDevice(const TDeviceSetup& setup) {
  return std::make_unique<TDatecsCDevice>(setup);
}

}  // namespace emulator
