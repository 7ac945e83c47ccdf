// Datecs families A and B: the same commands on the classic frame; they differ in the layouts of
// receipt opening and storno opening, and family A reports an open storno receipt in bit 1.4.
#include "emulator/datecs_ab_device.h"

#include <algorithm>

namespace emulator {

namespace {

const std::vector<TFramedCommand> kDatecsCommands = {
    {0x2E, TFramedOp::Storno},      //
    {0x30, TFramedOp::Open},        //
    {0x31, TFramedOp::Item},        //
    {0x33, TFramedOp::Subtotal},    // print display [, percent | mark amount]
    {0x35, TFramedOp::Total},       //
    {0x36, TFramedOp::Text},        //
    {0x38, TFramedOp::Close},       //
    {0x39, TFramedOp::Recipient},   // invoice recipient, after full payment
    {0x3C, TFramedOp::Cancel},      //
    {0x3D, TFramedOp::ClockSet},    // DD-MM-YY HH:MM:SS
    {0x3E, TFramedOp::ClockGet},    //
    {0x42, TFramedOp::Range},       // empty: Start,End,Current; Start,End: set
    {0x45, TFramedOp::Report},      // 0 X, 1 Z
    {0x46, TFramedOp::Cash},        // signed amount
    {0x4C, TFramedOp::ReceiptState},  // [T]
    {0x5A, TFramedOp::Diagnostic},  //
    {0x6D, TFramedOp::Duplicate},   // 1
    {0x71, TFramedOp::Number},      // last receipt number
};

// Fiscalised, serial and fiscal-memory numbers and tax number set, tax rates set, memory formatted.
TFramedStatusStyle DatecsStatus(bool stornoBit) {
  return {
      /*Always*/ {"4.2", "4.1", "5.4", "5.3", "5.1"},
      /*ReceiptOpen*/ {"2.3"},
      /*StornoOpen*/ stornoBit ? std::vector<std::string>{"1.4"} : std::vector<std::string>{},
      /*Syntax*/ {"0.0", "0.5"},
      /*UnknownCommand*/ {"0.1", "0.5"},
      /*NotAllowed*/ {"1.1", "0.5"},
  };
}

// A request with the sequence byte of the one before it is not carried out, whatever its command:
// the device sends its last message again. The byte runs over 20h..7Fh.
constexpr TSequenceRules kDatecsSequence{TRepeatMatch::Seq, 0x20, 0x7F};

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

class TDatecsDevice : public TFramedDevice {
public:
  TDatecsDevice(const TDeviceSetup& setup, bool familyA)
      : TFramedDevice(setup, kDatecsCommands, DatecsStatus(familyA), "PCN", kDatecsSequence), mFamilyA(familyA) {}

protected:
  // A: op,password,till[,I][,unp]    B: op,password,[unp,]till[,I] (I: an invoice)
  TReply Open(const std::string& data) override {
    std::vector<std::string> f = SplitFields(data, ',');
    std::optional<TInvoice> invoice;
    if (!mFamilyA && f.back() == "I") {
      invoice.emplace();
      f.pop_back();
    }
    if (mFamilyA && f.size() >= 4 && f[3] == "I") {
      invoice.emplace();
      f.erase(f.begin() + 3);
    }
    if (f.size() != 3 && f.size() != 4) return Refused(TRefusal::Syntax);
    const std::string& till = mFamilyA ? f[2] : f.back();
    std::string unp = f.size() == 4 ? (mFamilyA ? f[3] : f[2]) : "";
    if (!AllDigits(till)) return Refused(TRefusal::Syntax);
    return OpenInBook(f[0], unp, std::nullopt, std::move(invoice));
  }

  // A: [#]EIK [TAB Seller [TAB Receiver [TAB Client [TAB VATNo [TAB Address LF Address]]]]]
  // B: EIK TAB EIKType [TAB Seller [TAB Receiver [TAB Client [TAB VATNo [TAB Address LF Address]]]]]
  TReply Recipient(const std::string& data) override {
    if (mFamilyA) return HashMarkedRecipient(data, true);
    std::vector<std::string> f = SplitFields(data, '\t');
    if (f.size() < 2 || f[0].empty() || f[1].size() != 1 || f[1][0] < '0' || f[1][0] > '3')
      return Refused(TRefusal::Syntax);
    f.resize(std::max<std::size_t>(f.size(), 7));
    TRecipientBlock block{f[4], f[1], f[0], f[5], f[3], f[2], {}};
    for (const std::string& line : SplitFields(f[6], '\n')) block.Address.push_back(line);
    return RecipientToBook(std::move(block));
  }

  // A: op,password,till,unp,<reason><doc no>,unp,DDMMYYYYHHMM,fiscal memory
  //    a credit note: op,password,till,I<invoice>[,unp],<reason><doc no>,unp,DDMMYYhhmmss,fiscal memory
  // B: op,password,unp,till,reason,doc no,DDMMYYYYHHMM,fiscal memory[,I,invoice no,text] (a credit note)
  TReply Storno(const std::string& data) override {
    std::vector<std::string> f = SplitFields(data, ',');
    std::optional<TInvoice> creditNote;
    if (mFamilyA && (f.size() == 8 || f.size() == 9) && f[3].size() > 1 && f[3].size() <= 11 && f[3][0] == 'I' &&
        AllDigits(f[3].substr(1))) {
      const std::string invoice = f[3].substr(1);
      creditNote = TInvoice{0, true, invoice, false, std::nullopt};
      // Back to the storno layout: the sale number where the invoice mark was.
      if (f.size() == 8) f.insert(f.begin() + 4, f[5]);
      f.erase(f.begin() + 3);
    }
    if (!mFamilyA && f.size() == 11 && f[8] == "I") {
      if (!AllDigits(f[9]) || f[9].size() > 10 || f[10].size() > 42) return Refused(TRefusal::Syntax);
      creditNote.emplace();
      creditNote->CreditNote = true;
      creditNote->OriginalInvoice = f[9];
      f.resize(8);
    }
    if (f.size() != 8 || f[6].size() != 12 || !AllDigits(f[6])) return Refused(TRefusal::Syntax);
    TStornoRef ref;
    ref.DocDateTime = f[6];
    ref.FpMem = f[7];
    std::string unp;
    if (mFamilyA) {
      if (!AllDigits(f[2]) || f[4].size() < 2 || f[3] != f[5]) return Refused(TRefusal::Syntax);
      unp = f[3];
      ref.Reason = f[4].substr(0, 1);
      ref.DocNo = f[4].substr(1);
    } else {
      if (!AllDigits(f[3]) || f[4].empty()) return Refused(TRefusal::Syntax);
      unp = f[2];
      ref.Reason = f[4];
      ref.DocNo = f[5];
    }
    return OpenInBook(f[0], unp, std::move(ref), std::move(creditNote));
  }

  std::string DiagnosticData() const override {
    const TIdentity& id = mBook.Identity();
    return id.Model + ",1.00BG 23Oct23 1200,7D5C,00000000," + id.FpNo + "," + id.FpMem;
  }

private:
  bool mFamilyA;
};

}  // namespace

std::unique_ptr<IPersonality> CreateDatecsADevice(const TDeviceSetup& setup) {
  return std::make_unique<TDatecsDevice>(setup, true);
}

std::unique_ptr<IPersonality> CreateDatecsBDevice(const TDeviceSetup& setup) {
  return std::make_unique<TDatecsDevice>(setup, false);
}

}  // namespace emulator
