// Tremol: commands without output are acknowledged with two status characters (device state, then
// the outcome of the command, "0" "0" when all is well); commands with output answer a data frame.
#include "emulator/tremol_device.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "emulator/framed_device.h"
#include "emulator/tremol_codec.h"
#include "model/text.h"
#include "platform/cp1251.h"

namespace emulator {

namespace {

enum class TOp {
  Open,
  Item,
  Subtotal,
  Total,
  Text,
  Close,
  PayClose,
  Cancel,
  Duplicate,
  CashInOut,
  ClockSet,
  Numbers,
  ClockGet,
  CashSums,
  ReceiptInfo,
  ReceiptCounter,
  Report,
  RangeSet,
  RangeGet,
  Version
};

const std::pair<int, TOp> kCommands[] = {
    {0x30, TOp::Open},         // fiscal or storno receipt
    {0x31, TOp::Item},         //
    {0x33, TOp::Subtotal},     // print;display[:amount][,percent]
    {0x35, TOp::Total},        //
    {0x36, TOp::PayClose},     // what is due paid in cash, then closed
    {0x37, TOp::Text},         //
    {0x38, TOp::Close},        //
    {0x39, TOp::Cancel},       //
    {0x3A, TOp::Duplicate},    // while the "duplicates" parameter is on; no repeat limit stated
    {0x3B, TOp::CashInOut},    // op;password;0;amount[$print][;text], negative: paid out
    {0x48, TOp::ClockSet},     // DD-MM-YY HH:MM:SS
    {0x21, TOp::Version},      // the model name, as in "FP01-KL V2"
    {0x50, TOp::RangeSet},     // start(10);end(10), while none is held or it is used up
    {0x60, TOp::Numbers},      // device number;fiscal memory number
    {0x68, TOp::ClockGet},     //
    {0x6E, TOp::CashSums},     // 0: cash on hand by payment type
    {0x71, TOp::ReceiptCounter},  // the last receipt's number, six digits
    {0x70, TOp::RangeGet},     // start (the next number);end
    {0x72, TOp::ReceiptInfo},  // the current receipt, the fiscal receipt's number in field 20
    {0x7F, TOp::Report},       // X or Z
};

// A repeat is the same frame again; the sequence byte runs over 20h..9Fh.
constexpr TSequenceRules kSequence{TRepeatMatch::Frame, 0x20, 0x9F};

// "FP01-KL V2": KL as a word of its own, letter case aside.
bool HasKlToken(const std::string& model) {
  std::string word;
  for (std::size_t i = 0; i <= model.size(); ++i) {
    const char c = i < model.size() ? model[i] : ' ';
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      continue;
    }
    if (word == "KL") return true;
    word.clear();
  }
  return false;
}

// Outcome characters of a refused command.
char OutcomeOf(TRefusal refusal) {
  switch (refusal) {
    case TRefusal::Syntax: return '4';          // syntax error
    case TRefusal::UnknownCommand: return '1';  // invalid command
    case TRefusal::NoCash: return '8';          // insufficient amount on hand
    default: return '2';                        // illegal command
  }
}

class TTremolDevice : public IPersonality {
public:
  explicit TTremolDevice(const TDeviceSetup& setup)
      : mClock(setup.ClockOffsetSeconds, setup.Now), mBook(setup.Identity, setup.LastReceiptNo, setup.Printer) {
    if (setup.NoInvoiceRange) mBook.DropInvoiceRange();
    mKl = HasKlToken(setup.Identity.Model);
  }

  const IWireCodec& Codec() const override { return mCodec; }

  TReply Handle(const TRequest& request) override {
    for (const auto& [code, op] : kCommands)
      if (code == request.Command) return Do(op, request.Data);
    return Refused(TRefusal::UnknownCommand);
  }

  TReply RefuseWithError(const TRequest&, long) override { return Refused(TRefusal::NotAllowed); }

  void ForceStatus(TReply& reply, const std::string& status) const override {
    reply.Kind = TReply::TKind::Ack;
    reply.Data.clear();
    reply.Status = platform::Utf8ToCp1251(status);
  }

  std::string CheckFault(const TFaultRule& fault) const override {
    if (fault.Kind == TFaultKind::Status && platform::Utf8ToCp1251(fault.Text).size() != 2)
      return "a Tremol status is two characters, device state and outcome, as in status=40";
    if (fault.Kind == TFaultKind::Error) return "Tremol devices have no error numbers; choose status=XY instead";
    return "";
  }

  TSequenceRules SequenceRules() const override { return kSequence; }

  TCommandClass ClassOf(int command) const override {
    for (const auto& [code, op] : kCommands) {
      if (code != command) continue;
      if (op == TOp::Numbers || op == TOp::ClockGet || op == TOp::ReceiptInfo || op == TOp::ReceiptCounter ||
          op == TOp::CashSums || op == TOp::RangeGet || op == TOp::Version)
        return TCommandClass::Read;
      return op == TOp::Report ? TCommandClass::Report : TCommandClass::Print;
    }
    return TCommandClass::Read;
  }

private:
  TReply Do(TOp op, const std::string& data) {
    switch (op) {
      case TOp::Open: return Open(data);
      case TOp::Item: return Item(data);
      case TOp::Subtotal: return Subtotal(data);
      case TOp::Total: return Total(data);
      case TOp::Text: return Ack(mBook.PrintText(platform::Cp1251ToUtf8(data)));
      case TOp::Close: return Ack(mBook.Close(mClock.Now()));
      case TOp::PayClose: return data.empty() ? Ack(mBook.PayRestAndClose(mClock.Now())) : Refused(TRefusal::Syntax);
      case TOp::Cancel: return Ack(mBook.Cancel(mClock.Now()));
      case TOp::Duplicate: return data.empty() ? Ack(mBook.Duplicate(false)) : Refused(TRefusal::Syntax);
      case TOp::CashInOut: return CashInOut(data);
      case TOp::ClockSet: {
        std::optional<TCivilTime> time = data.size() == 17 ? ParseDeviceDateTime(data) : std::nullopt;
        if (!time) return Refused(TRefusal::Syntax);
        mClock.Set(*time);
        return Ack(TRefusal::None);
      }
      case TOp::CashSums: {
        // Amounts on hand for payment types 0 to 11 (a KL device: 0 to 4); only cash is kept.
        if (data != "0") return Refused(TRefusal::Syntax);
        std::string text = "0;" + FormatMoney(mBook.Cash());
        for (int type = 1; type <= (mKl ? 4 : 11); ++type) text += ";0.00";
        return DataReply(text);
      }
      case TOp::Numbers: {
        const TIdentity& id = mBook.Identity();
        return DataReply(id.FpNo + ";" + id.FpMem);
      }
      case TOp::ClockGet: return DataReply(TDeviceClock::FormatLong(mClock.Now()));
      case TOp::ReceiptInfo: return data.empty() ? ReceiptInfo() : Refused(TRefusal::Syntax);
      case TOp::ReceiptCounter: {
        char number[16];
        std::snprintf(number, sizeof number, "%06ld", mBook.LastNumber());
        return data.empty() ? DataReply(number) : Refused(TRefusal::Syntax);
      }
      // The start moves on as an invoice opens; past the last number it stays at the end.
      case TOp::RangeGet: {
        const std::optional<TInvoiceRange>& range = mBook.InvoiceRange();
        return DataReply(range ? InvoiceNumberText(std::min(range->Next, range->End)) + ";" +
                                     InvoiceNumberText(range->End)
                               : "0000000000;0000000000");
      }
      case TOp::Version:
        return data.empty() ? DataReply(platform::Utf8ToCp1251(mBook.Identity().Model)) : Refused(TRefusal::Syntax);
      case TOp::RangeSet: {
        std::vector<std::string> f = SplitFields(data, ';');
        if (f.size() != 2 || f[0].size() != 10 || f[1].size() != 10) return Refused(TRefusal::Syntax);
        const std::optional<TMicro> start = ParseDecimal(f[0]), end = ParseDecimal(f[1]);
        if (!start || !end) return Refused(TRefusal::Syntax);
        return Ack(mBook.SetInvoiceRange(*start / kMicroPerUnit, *end / kMicroPerUnit));
      }
      case TOp::Report:
        if (data != "X" && data != "Z") return Refused(TRefusal::Syntax);
        return Ack(mBook.Report(data == "Z", mClock.Now()));
    }
    return Refused(TRefusal::UnknownCommand);
  }

  // A receipt with a payment under way reports "payment residue", not "opened fiscal receipt".
  char StateChar() const {
    if (!mBook.IsOpen()) return '0';
    const TReceipt& receipt = *mBook.OpenReceipt();
    if (receipt.Payments.empty()) return '4';
    return receipt.Due() == 0 ? '7' : '5';
  }

  TReply Ack(TRefusal refusal) const {
    if (refusal != TRefusal::None) return Refused(refusal);
    TReply reply;
    reply.Kind = TReply::TKind::Ack;
    reply.Status = "00";
    return reply;
  }

  TReply Refused(TRefusal refusal) const {
    TReply reply;
    reply.Kind = TReply::TKind::Ack;
    reply.Status = std::string{StateChar(), OutcomeOf(refusal)};
    return reply;
  }

  static TReply DataReply(const std::string& data) {
    TReply reply;
    reply.Data = data;
    return reply;
  }

  // The recipient fields from the opening (the first of five at parFirst, then the type); empty
  // when a field is not padded with blanks to exactly its size or the type is not 0..3.
  static std::optional<TRecipientBlock> InlineRecipient(const std::vector<std::string>& f, std::size_t first) {
    static const std::size_t kSizes[] = {26, 16, 13, 13, 30};
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < 5; ++i) {
      const std::string field = platform::Cp1251ToUtf8(f[first + i]);
      if (model::Utf8Length(field) != kSizes[i]) return std::nullopt;
      texts.push_back(model::Trim(field));
    }
    const std::string& type = f[first + 5];
    if (type.size() != 1 || type[0] < '0' || type[0] > '3' || texts[3].empty()) return std::nullopt;
    return TRecipientBlock{texts[0], type, texts[3], texts[2], texts[1], "", {texts[4]}};
  }

  // An invoice: op;password;0;0;PT(1,3,5,9);recipient;buyer;VAT no;UIC;address;UIC type[$unp]
  // A credit note: op;password;0;0;PT(A,C,E);recipient;buyer;VAT no;UIC;address;UIC type;reason;
  //   invoice(10);DD-MM-YY HH:MM:SS;receipt no;fiscal memory(8)[;unp]
  TReply OpenInvoice(std::vector<std::string> f) {
    const bool creditNote = f[4] == "A" || f[4] == "C" || f[4] == "E";
    std::string unp;
    if (!creditNote) {
      const std::size_t dollar = f[10].find('$');
      if (dollar != std::string::npos) unp = f[10].substr(dollar + 1);
      f[10] = f[10].substr(0, dollar);
    }
    std::optional<TRecipientBlock> block = InlineRecipient(f, 5);
    if (!block || f[0].empty()) return Refused(TRefusal::Syntax);
    TInvoice invoice;
    invoice.Recipient = RecipientLines(*block);
    std::optional<TStornoRef> ref;
    if (creditNote) {
      if (f[11].size() != 1 || f[11][0] < '0' || f[11][0] > '2' || f[12].size() != 10 || f[15].size() != 8)
        return Refused(TRefusal::Syntax);
      invoice.CreditNote = true;
      invoice.OriginalInvoice = f[12];
      ref = TStornoRef{f[11], platform::Cp1251ToUtf8(f[14]), f[13], f[15]};
      if (f.size() == 17) unp = f[16];
    }
    return Ack(mBook.OpenInvoice(platform::Cp1251ToUtf8(f[0]), platform::Cp1251ToUtf8(unp), std::move(ref),
                                 std::move(invoice)));
  }

  // op;password(6);1;1;0[$unp]
  // storno: op;password(6);0;1;@;reason;doc no(6);DD-MM-YY HH:MM;fiscal memory(8);unp
  TReply Open(const std::string& data) {
    std::vector<std::string> f = SplitFields(data, ';');
    if (f.size() == 11 && (f[4] == "1" || f[4] == "3" || f[4] == "5" || f[4] == "9")) return OpenInvoice(f);
    if ((f.size() == 16 || f.size() == 17) && (f[4] == "A" || f[4] == "C" || f[4] == "E")) return OpenInvoice(f);
    if (f.size() == 10 && f[4] == "@") {
      TStornoRef ref{platform::Cp1251ToUtf8(f[5]), model::Trim(platform::Cp1251ToUtf8(f[6])),
                     platform::Cp1251ToUtf8(f[7]), model::Trim(platform::Cp1251ToUtf8(f[8]))};
      if (f[0].empty() || f[5].empty()) return Refused(TRefusal::Syntax);
      return Ack(mBook.Open(platform::Cp1251ToUtf8(f[0]), platform::Cp1251ToUtf8(f[9]), std::move(ref)));
    }
    if (f.size() != 5 || f[0].empty() || f[4].empty() || f[4][0] != '0' || (f[4].size() > 1 && f[4][1] != '$'))
      return Refused(TRefusal::Syntax);
    const std::string unp = f[4].size() > 2 ? f[4].substr(2) : "";
    return Ack(mBook.Open(platform::Cp1251ToUtf8(f[0]), platform::Cp1251ToUtf8(unp), std::nullopt));
  }

  // ",percent" and ":value" (either may be zero: none), signed; a discount or surcharge needs one of
  // them non-zero. Empty on bad text; both non-zero is refused too, as the manual does not say
  // the device takes them together.
  static std::optional<std::optional<TModifier>> Modifier(const std::string& percentText,
                                                          const std::string& valueText) {
    std::optional<TMicro> percent = percentText.empty() ? TMicro(0) : ParseDecimal(percentText);
    std::optional<TMicro> value = valueText.empty() ? TMicro(0) : ParseDecimal(valueText);
    if (!percent || !value || (*percent != 0 && *value != 0)) return std::nullopt;
    if (*percent != 0) return std::optional<TModifier>(TModifier{true, *percent});
    if (*value != 0) return std::optional<TModifier>(TModifier{false, *value});
    return std::optional<TModifier>();
  }

  // The text of the part that starts with the mark, up to the next of ",:!" (empty: no such part).
  static std::string Part(const std::string& text, char mark) {
    std::size_t at = text.find(mark);
    if (at == std::string::npos) return "";
    return text.substr(at + 1, text.find_first_of(",:!", at + 1) - at - 1);
  }

  // name(36);group;price*quantity[,percent][:value][!department byte]  (the name may hold ";")
  TReply Item(const std::string& data) {
    std::size_t amounts = data.rfind(';');
    std::size_t group = amounts == std::string::npos || amounts == 0 ? std::string::npos : data.rfind(';', amounts - 1);
    if (group == std::string::npos || amounts - group != 2) return Refused(TRefusal::Syntax);
    std::string tail = data.substr(amounts + 1);
    int department = 0;
    if (std::size_t bang = tail.find('!'); bang != std::string::npos) {
      const auto byte = static_cast<unsigned char>(tail.size() == bang + 2 ? tail[bang + 1] : 0);
      if (byte < 0x81) return Refused(TRefusal::Syntax);
      department = byte - 0x80;
      tail.resize(bang);
    }
    std::string numbers = tail.substr(0, tail.find_first_of(",:"));
    std::size_t star = numbers.find('*');
    std::optional<TMicro> price = ParseDecimal(numbers.substr(0, star));
    std::optional<TMicro> quantity =
        star == std::string::npos ? std::optional<TMicro>(kMicroPerUnit) : ParseDecimal(numbers.substr(star + 1));
    const auto modifier = Modifier(Part(tail, ','), Part(tail, ':'));
    if (!price || !quantity || *quantity <= 0 || !modifier) return Refused(TRefusal::Syntax);
    TReceiptLine sale;
    sale.Text1 = model::Trim(platform::Cp1251ToUtf8(data.substr(0, group)));
    sale.TaxGroup = platform::Cp1251ToUtf8(data.substr(group + 1, 1));
    sale.Department = department;
    sale.Price = *price;
    sale.Quantity = *quantity;
    return Ack(mBook.Sell(std::move(sale), *modifier));
  }

  // print;display[:value][,percent]; the reply is the subtotal. An amount is refused unless every
  // sale of the receipt is in one tax group.
  TReply Subtotal(const std::string& data) {
    if (data.size() < 3 || (data[0] != '0' && data[0] != '1') || data[1] != ';' || (data[2] != '0' && data[2] != '1'))
      return Refused(TRefusal::Syntax);
    const std::string rest = data.substr(3);
    if (!rest.empty() && rest[0] != ':' && rest[0] != ',') return Refused(TRefusal::Syntax);
    const auto modifier = Modifier(Part(rest, ','), Part(rest, ':'));
    if (!modifier) return Refused(TRefusal::Syntax);
    const TReceipt* receipt = mBook.OpenReceipt();
    if (receipt && *modifier && !(*modifier)->Percent) {
      std::string group;
      for (const TReceiptLine& line : receipt->Lines) {
        if (line.IsText || line.IsSubtotal) continue;
        if (!group.empty() && line.TaxGroup != group) return Refused(TRefusal::NotAllowed);
        group = line.TaxGroup;
      }
    }
    TRefusal refusal = mBook.Subtotal(*modifier);
    if (refusal != TRefusal::None) return Refused(refusal);
    return DataReply(FormatMoney(mBook.OpenReceipt()->Total()));
  }

  // op;password;0;amount[$print available][;text]
  TReply CashInOut(const std::string& data) {
    std::vector<std::string> f = SplitFields(data, ';');
    if (f.size() < 4 || f.size() > 5 || f[0].empty() || f[2] != "0") return Refused(TRefusal::Syntax);
    const std::string amountText = f[3].substr(0, f[3].find('$'));
    std::optional<TMicro> value = ParseDecimal(amountText);
    if (!value || *value == 0) return Refused(TRefusal::Syntax);
    return Ack(mBook.CashInOut(MicroToCents(*value), mClock.Now()));
  }

  // type;0;[amount]
  TReply Total(const std::string& data) {
    std::vector<std::string> f = SplitFields(data, ';');
    if (f.size() != 3 || f[0].empty() || f[0].size() > 2) return Refused(TRefusal::Syntax);
    std::optional<TCents> amount;
    if (!f[2].empty()) {
      std::optional<TMicro> value = ParseDecimal(f[2]);
      if (!value) return Refused(TRefusal::Syntax);
      amount = MicroToCents(*value);
    }
    // 0 cash; 1 to 3 keep the older devices' defaults (card, check, coupons); 7 is the card of the
    // full code list. A KL device has only 0 to 4 (4: the foreign currency).
    const std::string& code = f[0];
    if (mKl && !(code.size() == 1 && code[0] >= '0' && code[0] <= '4')) return Refused(TRefusal::Syntax);
    TPayKind kind = code == "0"                  ? TPayKind::Cash
                    : code == "1" || code == "7" ? TPayKind::Card
                    : code == "2"                ? TPayKind::Delayed
                                                 : TPayKind::Other;
    return Ack(mBook.Pay(kind, f[0], amount));
  }

  // IsOpen;SalesNum;VAT_А;VAT_Б;VAT_В;ForbiddenVoid;VATinReceipt;Format;PaymentInitiated;
  // PaymentFinalized;PowerDownInReceipt;TypeReceipt;ChangeAmount;ChangeType;VAT_Г..VAT_З;
  // CurrentReceiptNumber: the open receipt's number, or the last one's while none is open.
  TReply ReceiptInfo() const {
    const TReceipt* receipt = mBook.OpenReceipt();
    const auto groupSum = [&](const char* group) {
      TCents sum = 0;
      if (receipt)
        for (const TReceiptLine& line : receipt->Lines)
          if (!line.IsText && !line.IsSubtotal && line.TaxGroup == group) sum += line.Amount;
      return FormatMoney(sum);
    };
    const bool paying = receipt && !receipt->Payments.empty();
    std::vector<std::string> f = {receipt ? "1" : "0", std::to_string(receipt ? receipt->SaleCount() : 0)};
    for (const char* group : {"А", "Б", "В"}) f.push_back(groupSum(group));
    f.insert(f.end(), {"0", "0", "0", paying ? "1" : "0", paying && receipt->Due() == 0 ? "1" : "0", "0"});
    // Even: a sale (0) or a storno (2); odd: an invoice (1) or a credit note (3).
    f.push_back(std::to_string((receipt && receipt->Storno ? 2 : 0) + (receipt && receipt->Invoice ? 1 : 0)));
    f.push_back(FormatMoney(receipt ? receipt->Change() : 0));
    f.push_back("0");
    for (const char* group : {"Г", "Д", "Е", "Ж", "З"}) f.push_back(groupSum(group));
    // The fiscal receipt's number, on an invoice as well: the invoice's own is the range's.
    f.push_back(ReceiptNumberText(mBook.CurrentNumber()));
    std::string text;
    for (const std::string& field : f) text += (text.empty() ? "" : ";") + field;
    return DataReply(platform::Utf8ToCp1251(text));
  }

  TTremolCodec mCodec;
  TDeviceClock mClock;
  TReceiptBook mBook;
  bool mKl;  // an older KL device: its model name carries the token KL
};

}  // namespace

std::unique_ptr<IPersonality> CreateTremolDevice(const TDeviceSetup& setup) {
  return std::make_unique<TTremolDevice>(setup);
}

}  // namespace emulator
