#pragma once
// The device's fiscal state, common to every family: the open receipt with its sales, texts and
// payments, receipt numbering, the cash drawer and the day's totals. Families only translate their
// wire layouts into these calls and the refusals back into their status bits or error codes.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "emulator/device_clock.h"
#include "emulator/emu_numbers.h"

namespace emulator {

enum class TRefusal {
  None,
  Syntax,          // the data do not parse
  UnknownCommand,  // no such command on this device
  NotAllowed,      // not possible in the current state (payment started, nothing sold, ...)
  ReceiptOpen,     // needs a closed receipt
  NoReceipt,       // needs an open receipt
  NoCash,          // cash out beyond the drawer
};

enum class TPayKind { Cash, Card, Delayed, Other };

struct TStornoRef {
  std::string Reason, DocNo, DocDateTime, FpMem;
};

// A discount (negative) or a surcharge on a sale or on the subtotal: a percent or an amount.
struct TModifier {
  bool Percent = false;
  TMicro Value = 0;
};

// One body line of a receipt: a sale, a free text line when IsText, the subtotal when IsSubtotal.
struct TReceiptLine {
  bool IsText = false;
  bool IsSubtotal = false;
  std::string Text1, Text2;  // UTF-8
  std::string TaxGroup;
  int Department = 0;  // 0: none
  TMicro Price = 0, Quantity = 0;
  std::optional<TModifier> Modifier;
  TCents Base = 0;    // a sale: price x quantity; the subtotal: the sum before its modifier
  TCents Amount = 0;  // a sale: with its modifier; the subtotal: what its modifier adds (negative: takes)
};

struct TPayment {
  TPayKind Kind = TPayKind::Cash;
  std::string Code;
  TCents Amount = 0;
};

// The invoice number range the device holds: Next is the number the next invoice or credit note
// gets; beyond End the range is used up.
struct TInvoiceRange {
  long long Start = 0, End = 0, Next = 0;
};
inline constexpr TInvoiceRange kDefaultInvoiceRange{1, 9999999999LL, 1};

// What makes a receipt an invoice or a credit note.
struct TInvoice {
  long long Number = 0;
  bool CreditNote = false;
  std::string OriginalInvoice;  // a credit note: the invoice it reverses
  bool PrintsOriginal = false;  // the family prints "ОРИГИНАЛ" under the number
  // The recipient block as printed (UTF-8), none until the device received it.
  std::optional<std::vector<std::string>> Recipient;
};

struct TReceipt {
  long Number = 0;
  std::string Operator, Unp;
  std::optional<TStornoRef> Storno;
  std::optional<TInvoice> Invoice;
  std::vector<TReceiptLine> Lines;
  std::vector<TPayment> Payments;
  std::vector<std::string> Footer;  // text lines sent once payment began: printed below the payments
  bool Cancelled = false;
  TCivilTime At;

  TCents Total() const;
  TCents Paid() const;
  TCents Due() const { return Total() > Paid() ? Total() - Paid() : 0; }
  // Only cash gives change.
  TCents Change() const;
  int SaleCount() const;
};

struct TDayTotals {
  long Receipts = 0;
  TCents Sales = 0, Storno = 0, CashIn = 0, CashOut = 0;
  std::map<std::string, TCents> ByTaxGroup;  // sales minus storno
};

struct TIdentity {
  std::string Model, FpNo, FpMem;
};

class TReceiptBook {
public:
  using TPrinter = std::function<void(const std::string& utf8Text)>;

  TReceiptBook(TIdentity identity, long lastReceiptNo, TPrinter printer);

  TRefusal Open(const std::string& operatorCode, const std::string& unp, std::optional<TStornoRef> storno);
  // An invoice (a credit note with a storno reference): it takes the next number of the range, and
  // is refused without a range or with one used up.
  TRefusal OpenInvoice(const std::string& operatorCode, const std::string& unp, std::optional<TStornoRef> storno,
                       TInvoice invoice);
  // The recipient block of the open invoice; parAfterPayment: only once the receipt is paid in full.
  // An invoice is not closed before it has one.
  TRefusal GiveRecipient(std::vector<std::string> lines, bool parAfterPayment);
  // Sets a range only while none is held or the one held is used up. parCreditNotes: the credit
  // notes' range, on a device that keeps one of its own.
  TRefusal SetInvoiceRange(long long start, long long end, bool parCreditNotes = false);
  // A new end for a range not used up yet.
  TRefusal ExtendInvoiceRange(long long end);
  // Credit notes take their numbers from a range of their own (with the default range too).
  void SeparateCreditNoteRange() {
    mRanges[1] = mRanges[0] ? std::optional(kDefaultInvoiceRange) : std::nullopt;
    mSeparate = true;
  }
  bool SeparatesCreditNotes() const { return mSeparate; }
  void DropInvoiceRange() {
    mRanges[0].reset();
    mRanges[1].reset();
  }
  const std::optional<TInvoiceRange>& InvoiceRange(bool parCreditNotes = false) const {
    return mRanges[parCreditNotes && mSeparate ? 1 : 0];
  }
  // A percent beyond 99.99 does not parse; a discount beyond the line's value is not allowed.
  TRefusal Sell(TReceiptLine sale, std::optional<TModifier> modifier = std::nullopt);
  // The subtotal so far, printed, with a modifier when given; OpenReceipt()->Total() is the new sum.
  TRefusal Subtotal(std::optional<TModifier> modifier);
  TRefusal PrintText(const std::string& text);
  // Without an amount the rest is paid. After the call Due() and Change() of OpenReceipt() tell the outcome.
  TRefusal Pay(TPayKind kind, const std::string& code, std::optional<TCents> amount);
  // The receipt gets the next number and is printed. One without any payment is paid in cash; one
  // whose payment has begun is not closed while anything is still due.
  TRefusal Close(const TCivilTime& now);
  // What is due paid in cash, then closed (Tremol's pay-all-and-close).
  TRefusal PayRestAndClose(const TCivilTime& now);
  // A cancelled receipt is printed and uses up its number too. Once a payment is made (in part or
  // in full) the receipt is not cancelled any more.
  TRefusal Cancel(const TCivilTime& now);
  // A copy of the last closed receipt with sales. parOnce: the device makes one copy of a receipt
  // and refuses any further one.
  TRefusal Duplicate(bool parOnce);
  // Positive: cash in; negative: cash out; zero only reports.
  TRefusal CashInOut(TCents amount, const TCivilTime& now);
  TRefusal Report(bool zeroing, const TCivilTime& now);
  TRefusal PeriodReport(const TCivilTime& from, const TCivilTime& to, const TCivilTime& now);

  bool IsOpen() const { return mOpen.has_value(); }
  bool IsStornoOpen() const { return mOpen && mOpen->Storno; }
  const TReceipt* OpenReceipt() const { return mOpen ? &*mOpen : nullptr; }
  // The open receipt, else the last closed one with sales; null when there is neither.
  const TReceipt* CurrentOrLast() const { return mOpen ? &*mOpen : mLastClosed ? &*mLastClosed : nullptr; }
  // The number of the last closed (or cancelled) receipt; an open receipt will get LastNumber() + 1.
  long LastNumber() const { return mLastNumber; }
  long CurrentNumber() const { return mOpen ? mLastNumber + 1 : mLastNumber; }
  long ZReports() const { return mZReports; }
  TCents Cash() const { return mCash; }
  TCents CashInTotal() const { return mDay.CashIn; }
  TCents CashOutTotal() const { return mDay.CashOut; }
  const TDayTotals& Day() const { return mDay; }
  const TIdentity& Identity() const { return mIdentity; }

private:
  TIdentity mIdentity;
  long mLastNumber;
  long mZReports = 0;
  TCents mCash = 0;
  TDayTotals mDay;
  std::optional<TReceipt> mOpen;
  std::optional<TInvoiceRange> mRanges[2] = {kDefaultInvoiceRange, std::nullopt};  // invoices, credit notes
  bool mSeparate = false;                                                          // credit notes have the second range
  std::optional<TReceipt> mLastClosed;  // the last closed receipt with sales
  bool mDuplicated = false;             // a copy of it has been printed
  TPrinter mPrinter;
};

}  // namespace emulator
