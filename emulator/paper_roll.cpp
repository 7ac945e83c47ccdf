/*
 * Renders receipts, duplicates, cash slips, and day and period reports as plain text for a roll
 * kRollWidth characters wide. Each document is framed by double rules, with single rules between
 * sections. Line, Row and Centered measure and cut text through model::Utf8Length and Utf8Left, so
 * Cyrillic labels are sized by those helpers rather than by raw string size. Prices and modifier
 * values are TMicro and pass through MicroToCents before FormatMoney. Receipt and Z numbers are
 * padded to seven digits and invoice numbers to ten.
 */
#include "emulator/paper_roll.h"

#include <cstdio>

#include "model/text.h"

namespace emulator {

namespace {

const std::string kRule(kRollWidth, '-');
const std::string kDoubleRule(kRollWidth, '=');

// Text past the roll width is cut off before the newline, not wrapped.
std::string Line(const std::string& text) { return model::Utf8Left(text, kRollWidth) + "\n"; }

// Left text, then right text flush with the right edge; the left text gives way when both do not fit.
std::string Row(const std::string& left, const std::string& right) {
  const long rightWidth = static_cast<long>(model::Utf8Length(right));
  // The left text may use the width less the right text and one space. With W as kRollWidth and a
  // 10-character right text, the left is cut to W-11 characters, so the gap is at least one space.
  const long room = rightWidth + 1 >= kRollWidth ? 0 : kRollWidth - rightWidth - 1;
  std::string leftPart = model::Utf8Left(left, static_cast<std::size_t>(room));
  const long gap = kRollWidth - static_cast<long>(model::Utf8Length(leftPart)) - rightWidth;
  // When the right text alone fills W-1 or more, the room is 0 and the left text vanishes. The gap
  // is then forced to one space, so the row runs past the width.
  return leftPart + std::string(static_cast<std::size_t>(gap > 0 ? gap : 1), ' ') + right + "\n";
}

std::string Centered(const std::string& text) {
  const long width = static_cast<long>(model::Utf8Length(text));
  // Padding is half the spare width, rounded down. Text at or over the width gets none, and Line
  // then cuts it.
  const std::size_t pad = width >= kRollWidth ? 0 : static_cast<std::size_t>((kRollWidth - width) / 2);
  return Line(std::string(pad, ' ') + text);
}

std::string DeviceLine(const TIdentity& device) { return Row("ФУ " + device.FpNo, "ФП " + device.FpMem); }

std::string PaymentLabel(const TPayment& payment) {
  switch (payment.Kind) {
    case TPayKind::Cash: return "В БРОЙ";
    case TPayKind::Card: return "С КАРТА";
    case TPayKind::Delayed: return "ОТЛОЖЕНО ПЛАЩАНЕ";
    case TPayKind::Other: break;
  }
  return "ПЛАЩАНЕ " + payment.Code;
}

// "ОТСТЪПКА 10.00%", "НАДБАВКА".
std::string ModifierLabel(const TModifier& modifier) {
  // The sign picks the label, and a zero value counts as a surcharge. Only a percent shows its
  // size, as the magnitude with two decimals. An amount modifier's sum is shown in the row that
  // follows instead.
  const TMicro size = modifier.Value < 0 ? -modifier.Value : modifier.Value;
  return std::string(modifier.Value < 0 ? "ОТСТЪПКА" : "НАДБАВКА") +
         (modifier.Percent ? " " + FormatMoney(MicroToCents(size)) + "%" : "");
}

std::string NumberText(long number) {
  char text[24];
  // 42 prints as "0000042"; numbers with more digits print whole.
  std::snprintf(text, sizeof text, "%07ld", number);
  return text;
}

}  // namespace

std::string RollDateTime(const TCivilTime& t) {
  char text[32];
  // Gives "DD.MM.YYYY HH:MM:SS". The period report takes its first ten characters as the date.
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.Day, t.Month, t.Year, t.Hour, t.Minute, t.Second);
  return text;
}

std::vector<std::string> RecipientLines(const TRecipientBlock& block) {
  static const char* const kTypes[] = {"ЕИК", "ЕГН", "ЛНЧ", "СЛ.№"};
  const std::string& type = block.IdentifierType;
  // A type of "0" to "3" picks the label ЕИК, ЕГН, ЛНЧ or СЛ.№. Any other value, or more than one
  // character, gives "ИД".
  const std::string label = type.size() == 1 && type[0] >= '0' && type[0] <= '3' ? kTypes[type[0] - '0'] : "ИД";
  std::vector<std::string> lines;
  const auto add = [&](const std::string& name, const std::string& value) {
    // Empty fields print no line, so the order stays fixed but gaps close up.
    if (!value.empty()) lines.push_back(name + value);
  };
  add("Име: ", block.Client);
  add(label + ": ", block.Identifier);
  add("ДДС №: ", block.VatNumber);
  for (const std::string& line : block.Address) add("Адрес: ", line);
  add("Получил: ", block.Receiver);
  add("Съставил: ", block.Seller);
  return lines;
}

std::string RenderReceipt(const TReceipt& receipt, const TIdentity& device) {
  std::string out = kDoubleRule + "\n";
  out += Centered(receipt.Storno ? "СТОРНО БОН" : "ФИСКАЛЕН БОН");
  if (receipt.Invoice) {
    const TInvoice& invoice = *receipt.Invoice;
    char number[24];
    // The invoice number is zero-padded to ten digits, e.g. 42 becomes "0000000042".
    std::snprintf(number, sizeof number, "%010lld", invoice.Number);
    out += Centered(std::string(invoice.CreditNote ? "КРЕДИТНО ИЗВЕСТИЕ" : "ФАКТУРА") + " № " + number);
    if (invoice.PrintsOriginal) out += Centered("ОРИГИНАЛ");
    if (invoice.CreditNote) out += Line("към фактура № " + invoice.OriginalInvoice);
  }
  out += DeviceLine(device);
  out += Line("Оператор " + receipt.Operator);
  if (!receipt.Unp.empty()) out += Line("УНП " + receipt.Unp);
  if (receipt.Storno) {
    const TStornoRef& ref = *receipt.Storno;
    out += Line("Причина " + ref.Reason + ", към бон " + ref.DocNo);
    out += Line("от " + ref.DocDateTime + ", ФП " + ref.FpMem);
  }
  out += kRule + "\n";
  for (const TReceiptLine& line : receipt.Lines) {
    if (line.IsText) {
      out += Line(line.Text1);
      continue;
    }
    if (line.IsSubtotal) {
      out += Row("МЕЖДИННА СУМА", FormatMoney(line.Base));
      // A subtotal prints its base, then, if it carries a modifier, a row with line.Amount.
      if (line.Modifier) out += Row(ModifierLabel(*line.Modifier), FormatMoney(line.Amount));
      continue;
    }
    out += Line(line.Text1);
    if (!line.Text2.empty()) out += Line(line.Text2);
    // Department 0 prints no department line.
    if (line.Department != 0) out += Line("  ОТДЕЛ " + std::to_string(line.Department));
    out += Row("  " + FormatQuantity(line.Quantity) + " x " + FormatMoney(MicroToCents(line.Price)),
               FormatMoney(line.Base) + " " + line.TaxGroup);
    if (line.Modifier) {
      // For an item, the modifier row shows the difference Amount − Base. СТОЙНОСТ then shows the
      // final Amount with the tax group.
      out += Row("  " + ModifierLabel(*line.Modifier), FormatMoney(line.Amount - line.Base));
      out += Row("  СТОЙНОСТ", FormatMoney(line.Amount) + " " + line.TaxGroup);
    }
  }
  out += kRule + "\n";
  // A cancelled receipt prints no total, payments, change or footer. Its closing line reads
  // НЕФИСКАЛЕН instead.
  if (receipt.Cancelled) {
    out += Centered("*** АНУЛИРАН БОН ***");
  } else {
    out += Row("ОБЩА СУМА", FormatMoney(receipt.Total()));
    for (const TPayment& payment : receipt.Payments) out += Row(PaymentLabel(payment), FormatMoney(payment.Amount));
    // Change appears only when the payments exceed the total.
    if (receipt.Change() > 0) out += Row("РЕСТО", FormatMoney(receipt.Change()));
    for (const std::string& text : receipt.Footer) out += Line(text);
  }
  // The recipient block prints whenever the invoice has one, even on a cancelled receipt.
  if (receipt.Invoice && receipt.Invoice->Recipient) {
    out += kRule + "\n";
    out += Line("ПОЛУЧАТЕЛ");
    for (const std::string& line : *receipt.Invoice->Recipient) out += Line(line);
  }
  out += kRule + "\n";
  out += Row("Бон № " + NumberText(receipt.Number), RollDateTime(receipt.At));
  out += Centered(receipt.Cancelled ? "НЕФИСКАЛЕН" : "ФИСКАЛЕН БОН");
  out += kDoubleRule + "\n\n";
  return out;
}

std::string RenderDuplicate(const TReceipt& receipt, const TIdentity& device) {
  // A duplicate is the full receipt rendering under two service header lines.
  return Centered("СЛУЖЕБЕН БОН") + Centered("*** ДУБЛИКАТ ***") + RenderReceipt(receipt, device);
}

std::string RenderCashSlip(TCents amount, TCents cashAfter, const TCivilTime& at, const TIdentity& device) {
  std::string out = kDoubleRule + "\n";
  out += Centered("СЛУЖЕБЕН БОН");
  out += DeviceLine(device);
  out += kRule + "\n";
  // The sign chooses deposit or withdrawal, and the printed sum is the magnitude. An amount of
  // zero reads as a withdrawal.
  out += Row(amount > 0 ? "СЛУЖЕБНО ВЪВЕДЕНИ" : "СЛУЖЕБНО ИЗВЕДЕНИ", FormatMoney(amount > 0 ? amount : -amount));
  out += Row("НАЛИЧНОСТ В КАСАТА", FormatMoney(cashAfter));
  out += kRule + "\n";
  out += Line(RollDateTime(at));
  out += kDoubleRule + "\n\n";
  return out;
}

std::string RenderDayReport(bool zeroing, long zNumber, const TDayTotals& day, TCents cash, const TCivilTime& at,
                            const TIdentity& device) {
  std::string out = kDoubleRule + "\n";
  out += Centered(zeroing ? "ДНЕВЕН ОТЧЕТ С НУЛИРАНЕ" : "ДНЕВЕН ОТЧЕТ БЕЗ НУЛИРАНЕ");
  out += Centered(zeroing ? "Z-ОТЧЕТ № " + NumberText(zNumber) : "X-ОТЧЕТ");
  out += DeviceLine(device);
  out += kRule + "\n";
  // One turnover row per tax group, in the order ByTaxGroup iterates.
  for (const auto& [group, amount] : day.ByTaxGroup) out += Row("ОБОРОТ " + group, FormatMoney(amount));
  out += Row("ПРОДАЖБИ", FormatMoney(day.Sales));
  out += Row("СТОРНО", FormatMoney(day.Storno));
  out += Row("ФИСКАЛНИ БОНОВЕ", std::to_string(day.Receipts));
  out += Row("СЛУЖЕБНО ВЪВЕДЕНИ", FormatMoney(day.CashIn));
  out += Row("СЛУЖЕБНО ИЗВЕДЕНИ", FormatMoney(day.CashOut));
  out += Row("НАЛИЧНОСТ В КАСАТА", FormatMoney(cash));
  out += kRule + "\n";
  out += Line(RollDateTime(at));
  out += kDoubleRule + "\n\n";
  return out;
}

std::string RenderPeriodReport(const TCivilTime& from, const TCivilTime& to, long zReports, const TCivilTime& at,
                               const TIdentity& device) {
  auto date = [](const TCivilTime& t) { return RollDateTime(t).substr(0, 10); };
  std::string out = kDoubleRule + "\n";
  out += Centered("СЪКРАТЕН ОТЧЕТ НА ФП");
  out += DeviceLine(device);
  out += Line("от " + date(from) + " до " + date(to));
  out += kRule + "\n";
  out += Row("Z-ОТЧЕТИ ДО МОМЕНТА", std::to_string(zReports));
  out += kRule + "\n";
  out += Line(RollDateTime(at));
  out += kDoubleRule + "\n\n";
  return out;
}

}  // namespace emulator
