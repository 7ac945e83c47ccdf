#pragma once
// The families on the classic frame (Daisy, Datecs A and B, Eltrade): six status bytes with bit 7
// always set, comma-separated reply data, and the same item, payment, closing, cash and report
// layouts. A family supplies its command table, its receipt-opening layouts, its diagnostic reply
// and its status bits; the rest is here.
#include <string>
#include <vector>

#include "emulator/framed_codec.h"
#include "emulator/paper_roll.h"
#include "emulator/personality.h"

namespace emulator {

enum class TFramedOp {
  ClockGet,
  ClockSet,
  Open,    // the family's opening layout; may carry a storno reference
  Storno,  // a separate storno opening command
  Item,
  DepartmentSale,  // Daisy: no text, the department's name and group
  Subtotal,
  Total,
  Text,
  Close,
  Cancel,
  Diagnostic,
  Number,
  ReceiptState,  // open flag, sales, amount [, payments] of the open or last receipt
  Report,
  PeriodReport,
  Cash,          // with no amount (Daisy also "0"): the counters only, nothing printed
  Duplicate,     // "1": a copy of the last receipt
  Recipient,     // an invoice's recipient data
  Range,         // the invoice number range: empty: read Start,End,Current; Start,End: set; S first:
                 // the credit notes' range
  ReceiptSums,   // the open receipt's sums and the invoice counter (the next number while one is open)
};

struct TFramedCommand {
  int Code;
  TFramedOp Op;
};

// What a family's status bytes say, as "byte.bit" codes.
struct TFramedStatusStyle {
  std::vector<std::string> Always;       // informational bits of a fiscalised device
  std::vector<std::string> ReceiptOpen;  // a fiscal receipt is open
  std::vector<std::string> StornoOpen;   // a storno receipt is open (besides ReceiptOpen)
  std::vector<std::string> Syntax, UnknownCommand, NotAllowed;
};

// "1.1" -> byte 1, bit 1; false unless byte < byteCount and bit < 8.
bool ParseBitCode(const std::string& code, std::size_t byteCount, int& byte, int& bit);
void SetBit(std::string& status, const std::string& code);

class TFramedDevice : public IPersonality {
public:
  const IWireCodec& Codec() const override { return mCodec; }
  TReply Handle(const TRequest& request) override;
  TReply RefuseWithError(const TRequest& request, long code) override;
  void ForceStatus(TReply& reply, const std::string& status) const override;
  std::string CheckFault(const TFaultRule& fault) const override;
  TSequenceRules SequenceRules() const override { return mSequence; }
  TCommandClass ClassOf(int command) const override;

protected:
  TFramedDevice(const TDeviceSetup& setup, std::vector<TFramedCommand> commands, TFramedStatusStyle style,
                std::string paymentCodes, TSequenceRules sequence);

  // Family layouts. Data arrive as received (Windows-1251).
  virtual TReply Open(const std::string& data) = 0;
  virtual TReply Storno(const std::string& data);
  // The family's recipient layout (39h).
  virtual TReply Recipient(const std::string& data);
  virtual std::string DiagnosticData() const = 0;
  // Daisy reports its error number in status byte 3; the others have none.
  virtual bool HasErrorNumbers() const { return false; }
  virtual void MarkRefusal(std::string& status, TRefusal refusal) const;
  // The mark before an amount of discount or surcharge in a sale or subtotal (Daisy "$"); ","
  // marks a percent on every family.
  virtual char AmountMark() const { return ';'; }
  // Datecs and Eltrade print one duplicate of a receipt and refuse any repeat.
  virtual bool DuplicateOnce() const { return true; }
  // The data of the receipt-state reply (4Ch); parTender: "T" asked for the payments too. By default
  // Open,Items,Amount[,Tender], the amounts in stotinki, nine characters with the sign.
  virtual std::string ReceiptStateData(bool parTender) const;

  TReply Ok(const std::string& data = "") const;
  TReply Refused(TRefusal refusal) const;
  // Opens a receipt in the book; texts in Windows-1251. With an invoice: an invoice, or a credit
  // note when storno is given too.
  TReply OpenInBook(const std::string& operatorCode, const std::string& unp, std::optional<TStornoRef> storno,
                    std::optional<TInvoice> invoice = std::nullopt);
  // The recipient block in Windows-1251 fields, to the book; after full payment only.
  TReply RecipientToBook(TRecipientBlock block);
  // [#]EIK [TAB Seller [TAB Receiver [TAB Client [TAB VATNo [TAB Address LF Address]]]]]: a
  // leading "#" marks an EGN; with allMarks "*" a foreigner's and "^" a service number too.
  TReply HashMarkedRecipient(const std::string& data, bool allMarks = false);
  std::string StatusNow() const;

  TDeviceClock mClock;
  TReceiptBook mBook;

private:
  TReply ClockSet(const std::string& data);
  TReply Item(const std::string& data);
  TReply Subtotal(const std::string& data);
  TReply DepartmentSale(const std::string& data);
  TReply Total(const std::string& data);
  // A "," percent or AmountMark() amount at the start of the text; none for empty text, an
  // empty TModifier{} with Value 0 marking bad text.
  std::optional<std::optional<TModifier>> ParseModifier(const std::string& text) const;
  TReply Close();
  TReply Report(const std::string& data);
  TReply PeriodReport(const std::string& data);
  TReply Cash(const std::string& data);
  TReply Duplicate(const std::string& data);
  TReply Counters(bool ok) const;
  TReply ReceiptSums() const;
  // [S]: Start,End,Current (10 digits each) or, given [S]Start,End, sets them.
  TReply InvoiceRange(const std::string& request);

  const TFramedCommand* Find(int command) const;

  TFramedCodec mCodec;
  std::vector<TFramedCommand> mCommands;
  TSequenceRules mSequence;
  TFramedStatusStyle mStyle;
  // Payment codes in the order cash, card, delayed.
  std::string mPaymentCodes;
};

// Splits at every separator; empty parts kept.
std::vector<std::string> SplitFields(const std::string& text, char separator);
// A receipt number as the devices print it: seven digits.
std::string ReceiptNumberText(long number);
// An invoice number: ten digits.
std::string InvoiceNumberText(long long number);

}  // namespace emulator
