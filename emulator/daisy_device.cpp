#include "emulator/daisy_device.h"

#include <algorithm>
#include <cstdio>

namespace emulator {

namespace {

const std::vector<TFramedCommand> kDaisyCommands = {
    {0x30, TFramedOp::Open},          // fiscal or storno receipt
    {0x31, TFramedOp::Item},          //
    {0x33, TFramedOp::Subtotal},    // print display [, percent | mark amount]
    {0x35, TFramedOp::Total},         //
    {0x36, TFramedOp::Text},          //
    {0x38, TFramedOp::Close},         //
    {0x39, TFramedOp::Recipient},     // invoice recipient, after full payment
    {0x3D, TFramedOp::ClockSet},      // DD-MM-YY HH:MM:SS
    {0x3E, TFramedOp::ClockGet},      //
    {0x45, TFramedOp::Report},        // 0 X, 1 Z
    {0x46, TFramedOp::Cash},          // signed amount
    {0x4C, TFramedOp::ReceiptState},  // [T]
    {0x4F, TFramedOp::PeriodReport},  // DDMMYY,DDMMYY
    {0x5A, TFramedOp::Diagnostic},    //
    {0x67, TFramedOp::ReceiptSums},   // CanVoid,Tax1..Tax8,InvoiceFlag,InvoiceNo (next)
    {0x6D, TFramedOp::Duplicate},     // 1
    {0x71, TFramedOp::Number},        // last receipt number
    {0x82, TFramedOp::Cancel},        //
    {0x8A, TFramedOp::DepartmentSale},  // department@price*quantity, no text
};

// A fiscalised device with serial and fiscal-memory numbers and tax rates set.
const TFramedStatusStyle kDaisyStatus = {
    /*Always*/ {"5.5", "5.4", "5.3"},
    /*ReceiptOpen*/ {"2.3"},
    /*StornoOpen*/ {},
    /*Syntax*/ {"0.0", "0.5"},
    /*UnknownCommand*/ {"0.1", "0.5"},
    /*NotAllowed*/ {"1.1", "0.5"},
};

constexpr long kErrorReceiptOpen = 19;

// Daisy takes a request as a repeat only when the command repeats too; the sequence byte runs
// over 20h..FFh.
constexpr TSequenceRules kDaisySequence{TRepeatMatch::SeqAndCommand, 0x20, 0xFF};

class TDaisyDevice : public TFramedDevice {
public:
  explicit TDaisyDevice(const TDeviceSetup& setup)
      : TFramedDevice(setup, kDaisyCommands, kDaisyStatus, "PCN", kDaisySequence) {}

protected:
  // Daisy marks an amount of discount or surcharge with "$".
  char AmountMark() const override { return '$'; }

  // op,password,unp  [TAB I]  [TAB R reason,doc no,DD-MM-YY HH:MM TAB fiscal memory]
  //   [TAB C[|]invoice,reason,doc no,DD-MM-YY HH:MM[:SS] TAB fiscal memory]
  // An invoice prints its number and "ORIGINAL".
  TReply Open(const std::string& data) override {
    std::vector<std::string> parts = SplitFields(data, '\t');
    std::vector<std::string> head = SplitFields(parts[0], ',');
    if (head.size() != 3 || parts.size() > 3) return Refused(TRefusal::Syntax);
    TInvoice invoice;
    invoice.PrintsOriginal = true;
    if (parts.size() == 2) {
      if (parts[1] != "I") return Refused(TRefusal::Syntax);
      return OpenInBook(head[0], head[2], std::nullopt, invoice);
    }
    if (parts.size() == 1) return OpenInBook(head[0], head[2], std::nullopt);
    std::string reference = parts[1];
    const bool creditNote = !reference.empty() && reference[0] == 'C';
    if (creditNote) reference.erase(0, reference.size() > 1 && reference[1] == '|' ? 2 : 1);
    std::vector<std::string> ref = SplitFields(reference, ',');
    if (creditNote) {
      if (ref.size() != 4 || ref[0].empty() || ref[1].size() != 1 || ref[1][0] < '0' || ref[1][0] > '2')
        return Refused(TRefusal::Syntax);
      invoice.CreditNote = true;
      invoice.OriginalInvoice = ref[0];
      return OpenInBook(head[0], head[2], TStornoRef{ref[1], ref[2], ref[3], parts[2]}, invoice);
    }
    if (ref.size() != 3 || ref[0].size() != 2 || ref[0][0] != 'R') return Refused(TRefusal::Syntax);
    return OpenInBook(head[0], head[2], TStornoRef{ref[0].substr(1), ref[1], ref[2], parts[2]});
  }

  // IdentNo [TAB VATNo [TAB Seller [TAB Receiver [TAB Client [TAB address line]...]]]]
  TReply Recipient(const std::string& data) override {
    std::vector<std::string> fields = SplitFields(data, '\t');
    if (fields[0].empty()) return Refused(TRefusal::Syntax);
    fields.resize(std::max<std::size_t>(fields.size(), 5));
    TRecipientBlock block;
    block.Identifier = fields[0];
    block.VatNumber = fields[1];
    block.Seller = fields[2];
    block.Receiver = fields[3];
    block.Client = fields[4];
    block.Address.assign(fields.begin() + 5, fields.end());
    return RecipientToBook(std::move(block));
  }

  std::string DiagnosticData() const override {
    const TIdentity& id = mBook.Identity();
    return id.Model + " 02.01 15Mar23 1200,3F8A,00000000,BG," + id.FpNo + "," + id.FpMem;
  }

  // Open,Items,Amount[,Tender,Remainder]: ten digits of stotinki; Tender is the last payment,
  // Remainder what is still due.
  std::string ReceiptStateData(bool parTender) const override {
    const auto digits = [](TCents cents) {
      char text[24];
      std::snprintf(text, sizeof text, "%010lld", static_cast<long long>(cents < 0 ? 0 : cents));
      return std::string(text);
    };
    const TReceipt* receipt = mBook.CurrentOrLast();
    std::string data = std::string(mBook.IsOpen() ? "1" : "0") + "," +
                       std::to_string(receipt ? receipt->SaleCount() : 0) + "," +
                       digits(receipt ? receipt->Total() : 0);
    if (!parTender) return data;
    const TCents last = receipt && !receipt->Payments.empty() ? receipt->Payments.back().Amount : 0;
    return data + "," + digits(last) + "," + digits(receipt ? receipt->Due() : 0);
  }

  bool HasErrorNumbers() const override { return true; }
  // The manual states no limit on repeated duplicates.
  bool DuplicateOnce() const override { return false; }

  void MarkRefusal(std::string& status, TRefusal refusal) const override {
    TFramedDevice::MarkRefusal(status, refusal);
    if (refusal == TRefusal::ReceiptOpen) status[3] = static_cast<char>(0x80 | kErrorReceiptOpen);
  }
};

}  // namespace

std::unique_ptr<IPersonality> CreateDaisyDevice(const TDeviceSetup& setup) {
  return std::make_unique<TDaisyDevice>(setup);
}

}  // namespace emulator
