#pragma once
// The buyer and the credit note the invoice layout tests send.
#include <string>

#include "model/operations.h"

namespace devtest {

// 39 characters: cut to 36 and to 26 on the families with those limits.
inline const std::string kInvoiceBuyer = "Търговска компания Витоша Юг Запад ЕООД";

inline model::TRecipient InvoiceRecipient() {
  model::TRecipient r;
  r.Name = kInvoiceBuyer;
  r.Identifier = "8501011234";
  r.IdentifierType = model::TIdentifierType::Egn;
  r.VatNumber = "BG123456789";
  r.Address = "ул. Витоша 1";
  r.City = "София";
  r.Receiver = "Иван Петров";
  r.Issuer = "Мария";
  return r;
}

// A refund of receipt 0000012 of 08.03.2024 14:06:30, reversing invoice 0000000007.
inline model::TStornoOpening CreditNoteOpening() {
  model::TStornoOpening open;
  open.UniqueSaleNumber = "DT000600-OP01-0001000";
  open.Reason = model::TStornoReason::Return;
  open.DocumentNo = "0000012";
  open.DocumentDateTime = model::TDateTimeParts{2024, 3, 8, 14, 6, 30, 0};
  open.FiscalMemoryNo = "02654321";
  open.CreditNote = InvoiceRecipient();
  open.InvoiceNo = "0000000007";
  return open;
}

}  // namespace devtest
