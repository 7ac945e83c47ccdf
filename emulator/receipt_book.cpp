/*
 * Keeps one device's fiscal state: at most one open receipt, the running receipt number, the cash
 * drawer, the day's totals and the invoice number ranges. A receipt is opened, plainly or as an
 * invoice, then filled with sales, subtotals and texts, then paid, and finally closed or
 * cancelled. Each mutator checks the state first and returns a TRefusal, changing nothing when it
 * refuses. Closing and cancelling both take the next number, but only closing moves the drawer and
 * the day's totals. Printouts are rendered by the paper_roll functions and go to the printer
 * callback when one is set.
 */
#include "emulator/receipt_book.h"

#include "emulator/paper_roll.h"

namespace emulator {

// Sale lines hold their modified amounts, and subtotal lines hold only their modifier's change, so
// a sum over all lines gives the receipt's total; for example, sales of 10.00 and 5.00 with a
// subtotal at -10% give 15.00 - 1.50 = 13.50.
TCents TReceipt::Total() const {
  TCents total = 0;
  for (const TReceiptLine& line : Lines) total += line.Amount;
  return total;
}

TCents TReceipt::Paid() const {
  TCents paid = 0;
  for (const TPayment& payment : Payments) paid += payment.Amount;
  return paid;
}

// The overpayment is capped by the cash paid, since only cash gives change; for example, a total
// of 10.00 paid with 20.00 cash gives 10.00 back.
TCents TReceipt::Change() const {
  TCents over = Paid() - Total();
  if (over <= 0) return 0;
  TCents cash = 0;
  for (const TPayment& payment : Payments)
    if (payment.Kind == TPayKind::Cash) cash += payment.Amount;
  return over < cash ? over : cash;
}

int TReceipt::SaleCount() const {
  int count = 0;
  // Text and subtotal lines do not count, so a receipt holding only texts has no sales and cannot
  // be paid or closed.
  for (const TReceiptLine& line : Lines) count += line.IsText || line.IsSubtotal ? 0 : 1;
  return count;
}

namespace {

// This is 99.99 percent in TMicro; both bounds are inclusive, so exactly ±99.99 is accepted.
constexpr TMicro kMaxPercent = 9999 * kMicroPerUnit / 100;

// What the modifier adds to the amount (negative: takes); none when the percent is out of range.
std::optional<TCents> ModifierCents(const TModifier& modifier, TCents amount) {
  // An amount modifier is only converted to cents; only a percent is range-checked.
  if (!modifier.Percent) return MicroToCents(modifier.Value);
  if (modifier.Value > kMaxPercent || modifier.Value < -kMaxPercent) return std::nullopt;
  return PercentOf(amount, modifier.Value);
}

}  // namespace

// lastReceiptNo is the number already used, so the first receipt closed gets lastReceiptNo + 1.
TReceiptBook::TReceiptBook(TIdentity identity, long lastReceiptNo, TPrinter printer)
    : mIdentity(std::move(identity)), mLastNumber(lastReceiptNo), mPrinter(std::move(printer)) {}

TRefusal TReceiptBook::Open(const std::string& operatorCode, const std::string& unp, std::optional<TStornoRef> storno) {
  if (mOpen) return TRefusal::ReceiptOpen;
  mOpen.emplace();
  mOpen->Operator = operatorCode;
  mOpen->Unp = unp;
  mOpen->Storno = std::move(storno);
  return TRefusal::None;
}

TRefusal TReceiptBook::OpenInvoice(const std::string& operatorCode, const std::string& unp,
                                   std::optional<TStornoRef> storno, TInvoice invoice) {
  if (mOpen) return TRefusal::ReceiptOpen;
  // Credit notes draw from the second slot only after SeparateCreditNoteRange; otherwise both
  // kinds share the first. A range whose Next is past End is used up.
  std::optional<TInvoiceRange>& range = mRanges[invoice.CreditNote && mSeparate ? 1 : 0];
  if (!range || range->Next > range->End) return TRefusal::NotAllowed;
  // Open cannot refuse here because mOpen was checked above. For a range of 5..5, this invoice
  // gets 5 and Next becomes 6, so the next invoice is refused.
  invoice.Number = range->Next++;
  Open(operatorCode, unp, std::move(storno));
  mOpen->Invoice = std::move(invoice);
  return TRefusal::None;
}

TRefusal TReceiptBook::GiveRecipient(std::vector<std::string> lines, bool parAfterPayment) {
  if (!mOpen) return TRefusal::NoReceipt;
  if (!mOpen->Invoice) return TRefusal::NotAllowed;
  // After payment, the recipient is refused until at least one payment exists and nothing is due.
  if (parAfterPayment && (mOpen->Payments.empty() || mOpen->Due() > 0)) return TRefusal::NotAllowed;
  mOpen->Invoice->Recipient = std::move(lines);
  return TRefusal::None;
}

TRefusal TReceiptBook::SetInvoiceRange(long long start, long long end, bool parCreditNotes) {
  std::optional<TInvoiceRange>& range = mRanges[parCreditNotes && mSeparate ? 1 : 0];
  // Numbers are limited to ten digits, from 1 to 9999999999.
  if (start < 1 || end < start || end > 9999999999LL) return TRefusal::Syntax;
  // A range that still has numbers left cannot be replaced; an empty or used-up slot can.
  if (range && range->Next <= range->End) return TRefusal::NotAllowed;
  range = TInvoiceRange{start, end, start};
  return TRefusal::None;
}

TRefusal TReceiptBook::ExtendInvoiceRange(long long end) {
  // Only the invoices' range is extended, even on a device with a separate credit-note range.
  std::optional<TInvoiceRange>& range = mRanges[0];
  if (!range || range->Next > range->End) return TRefusal::NotAllowed;
  // The end may go down, but not below Next; for example, with Next at 11, an end of 10 is refused
  // and an end of 11 is accepted.
  if (end < range->Next || end > 9999999999LL) return TRefusal::Syntax;
  range->End = end;
  return TRefusal::None;
}

TRefusal TReceiptBook::Sell(TReceiptLine sale, std::optional<TModifier> modifier) {
  if (!mOpen) return TRefusal::NoReceipt;
  if (!mOpen->Payments.empty()) return TRefusal::NotAllowed;
  // These fields are overwritten so that a caller's flags or amounts never reach the receipt.
  sale.IsText = false;
  sale.IsSubtotal = false;
  sale.Base = LineAmount(sale.Price, sale.Quantity);
  sale.Amount = sale.Base;
  if (modifier) {
    std::optional<TCents> change = ModifierCents(*modifier, sale.Base);
    if (!change) return TRefusal::Syntax;
    // A discount larger than the line is refused; for example, a base of 5.00 with -6.00 would
    // leave -1.00.
    if (sale.Base + *change < 0) return TRefusal::NotAllowed;
    sale.Amount += *change;
    sale.Modifier = modifier;
  }
  mOpen->Lines.push_back(std::move(sale));
  return TRefusal::None;
}

TRefusal TReceiptBook::Subtotal(std::optional<TModifier> modifier) {
  if (!mOpen) return TRefusal::NoReceipt;
  if (!mOpen->Payments.empty() || mOpen->SaleCount() == 0) return TRefusal::NotAllowed;
  TReceiptLine line;
  line.IsSubtotal = true;
  // The base already includes any earlier subtotal modifiers.
  line.Base = mOpen->Total();
  if (modifier) {
    std::optional<TCents> change = ModifierCents(*modifier, line.Base);
    if (!change) return TRefusal::Syntax;
    if (line.Base + *change < 0) return TRefusal::NotAllowed;
    // Amount holds only the change, so Total() counts the subtotal once.
    line.Amount = *change;
    line.Modifier = modifier;
  }
  mOpen->Lines.push_back(std::move(line));
  return TRefusal::None;
}

TRefusal TReceiptBook::PrintText(const std::string& text) {
  if (!mOpen) return TRefusal::NoReceipt;
  if (!mOpen->Payments.empty()) {
    mOpen->Footer.push_back(text);
    return TRefusal::None;
  }
  TReceiptLine line;
  line.IsText = true;
  line.Text1 = text;
  mOpen->Lines.push_back(std::move(line));
  return TRefusal::None;
}

TRefusal TReceiptBook::Pay(TPayKind kind, const std::string& code, std::optional<TCents> amount) {
  if (!mOpen) return TRefusal::NoReceipt;
  if (mOpen->SaleCount() == 0) return TRefusal::NotAllowed;
  if (!mOpen->Payments.empty() && mOpen->Due() == 0) return TRefusal::NotAllowed;
  if (amount && *amount <= 0) return TRefusal::Syntax;
  // A card or a delayed payment cannot exceed what is due: there is no change to give.
  TCents paid = amount ? *amount : mOpen->Due();
  if (kind != TPayKind::Cash && paid > mOpen->Due()) return TRefusal::NotAllowed;
  mOpen->Payments.push_back(TPayment{kind, code, paid});
  return TRefusal::None;
}

TRefusal TReceiptBook::Close(const TCivilTime& now) {
  if (!mOpen) return TRefusal::NoReceipt;
  if (mOpen->SaleCount() == 0) return TRefusal::NotAllowed;
  if (mOpen->Invoice && !mOpen->Invoice->Recipient) return TRefusal::NotAllowed;
  if (!mOpen->Payments.empty() && mOpen->Due() > 0) return TRefusal::NotAllowed;
  // A receipt with no payment is settled in cash here; a receipt with a partial payment was
  // refused on the line above.
  if (mOpen->Due() > 0) mOpen->Payments.push_back(TPayment{TPayKind::Cash, "", mOpen->Due()});
  TReceipt receipt = std::move(*mOpen);
  mOpen.reset();
  // The number is taken only after every check has passed.
  receipt.Number = ++mLastNumber;
  receipt.At = now;

  // The drawer gains the cash paid minus the change; for example, 20.00 - 7.70 = 12.30. For a
  // storno, the drawer loses that amount instead.
  TCents cashIn = -receipt.Change();
  for (const TPayment& payment : receipt.Payments)
    if (payment.Kind == TPayKind::Cash) cashIn += payment.Amount;
  bool storno = receipt.Storno.has_value();
  mCash += storno ? -cashIn : cashIn;
  ++mDay.Receipts;
  (storno ? mDay.Storno : mDay.Sales) += receipt.Total();
  for (const TReceiptLine& line : receipt.Lines)
    if (!line.IsText && !line.IsSubtotal) mDay.ByTaxGroup[line.TaxGroup] += storno ? -line.Amount : line.Amount;

  if (mPrinter) mPrinter(RenderReceipt(receipt, mIdentity));
  mLastClosed = std::move(receipt);
  // The newly closed receipt can be copied once again.
  mDuplicated = false;
  return TRefusal::None;
}

TRefusal TReceiptBook::PayRestAndClose(const TCivilTime& now) {
  if (!mOpen) return TRefusal::NoReceipt;
  if (mOpen->SaleCount() == 0 || (mOpen->Invoice && !mOpen->Invoice->Recipient)) return TRefusal::NotAllowed;
  // Unlike Close alone, this also settles a receipt that was only partly paid.
  if (mOpen->Due() > 0) mOpen->Payments.push_back(TPayment{TPayKind::Cash, "", mOpen->Due()});
  return Close(now);
}

TRefusal TReceiptBook::Cancel(const TCivilTime& now) {
  if (!mOpen) return TRefusal::NoReceipt;
  if (!mOpen->Payments.empty()) return TRefusal::NotAllowed;
  TReceipt receipt = std::move(*mOpen);
  mOpen.reset();
  // A cancelled receipt uses up a number but leaves the drawer, the totals and mLastClosed as they
  // were, so Duplicate still copies the earlier sale.
  receipt.Number = ++mLastNumber;
  receipt.At = now;
  receipt.Cancelled = true;
  if (mPrinter) mPrinter(RenderReceipt(receipt, mIdentity));
  return TRefusal::None;
}

TRefusal TReceiptBook::Duplicate(bool parOnce) {
  if (mOpen) return TRefusal::ReceiptOpen;
  // Without parOnce, copies are unlimited, although the flag is still set.
  if (!mLastClosed || (parOnce && mDuplicated)) return TRefusal::NotAllowed;
  mDuplicated = true;
  if (mPrinter) mPrinter(RenderDuplicate(*mLastClosed, mIdentity));
  return TRefusal::None;
}

TRefusal TReceiptBook::CashInOut(TCents amount, const TCivilTime& now) {
  if (mOpen) return TRefusal::ReceiptOpen;
  // A zero amount is accepted, with nothing printed or counted.
  if (amount == 0) return TRefusal::None;
  // For example, a drawer holding 50.00 refuses a cash-out of -60.00.
  if (amount < 0 && -amount > mCash) return TRefusal::NoCash;
  mCash += amount;
  (amount > 0 ? mDay.CashIn : mDay.CashOut) += amount > 0 ? amount : -amount;
  if (mPrinter) mPrinter(RenderCashSlip(amount, mCash, now, mIdentity));
  return TRefusal::None;
}

TRefusal TReceiptBook::Report(bool zeroing, const TCivilTime& now) {
  if (mOpen) return TRefusal::ReceiptOpen;
  // The Z number is raised before printing, so the report carries its own number; the totals are
  // cleared only after it prints.
  if (zeroing) ++mZReports;
  if (mPrinter) mPrinter(RenderDayReport(zeroing, mZReports, mDay, mCash, now, mIdentity));
  if (zeroing) mDay = TDayTotals{};
  return TRefusal::None;
}

TRefusal TReceiptBook::PeriodReport(const TCivilTime& from, const TCivilTime& to, const TCivilTime& now) {
  if (mOpen) return TRefusal::ReceiptOpen;
  // Equal times are accepted; only a start after the end is refused.
  if (ToLocalSeconds(from) > ToLocalSeconds(to)) return TRefusal::Syntax;
  if (mPrinter) mPrinter(RenderPeriodReport(from, to, mZReports, now, mIdentity));
  return TRefusal::None;
}

}  // namespace emulator
