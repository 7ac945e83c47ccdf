#pragma once
// What the families share in invoices and credit notes: the range read's check, fields cut to a
// device's lengths (in characters), and the refusal of a device without a usable number range.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "driver/fp_basic.h"
#include "model/operations.h"

namespace devices {

// The text cut to that many characters, without the blanks the cut leaves at its end.
std::string CutTo(const std::string& parText, std::size_t parLength);
// The type's code on devices that take one: "0" BULSTAT, "1" EGN, "2" foreigner, "3" official number.
std::string IdentifierTypeCode(model::TIdentifierType parType);

// The number before a device's counter, in as many digits as the counter has (leading zeros kept):
// "0000000008" -> "0000000007". Empty when the text is no positive whole number.
std::string PreviousNumber(const std::string& parCounter);

// The lengths of a recipient layout's fields, in characters.
struct TRecipientLengths {
  std::size_t Identifier, Name, VatNumber, Address, City;
};
// [#]EIK TAB Seller TAB Receiver TAB Client TAB VATNo TAB Address LF City, a leading "#" marking an
// EGN (Datecs A, Eltrade); with parAllMarks also "*" a foreigner's number and "^" a service number
// (Datecs A). The issuer is the seller, the buyer's name the client.
std::string HashMarkedRecipient(const model::TRecipient& parRecipient, const TRecipientLengths& parLengths,
                                bool parAllMarks = false);

// What a family's invoice recipient takes, in characters: the texts longer than their field are
// cut to it; an identifier or a VAT number outside its bounds is refused instead (cut, it would name
// someone else). 0 as a lower bound: none stated. The lengths together fit the family's frame.
struct TRecipientLimits {
  std::size_t Name, Receiver, Issuer, Address, City;
  std::size_t IdentifierMin, IdentifierMax, VatMin, VatMax;
};
// The limits of the family whose service offer has that code ("daisy", "tremol", ...); null for
// none.
const TRecipientLimits* RecipientLimitsOf(std::string_view parFamilyCode);

// Takes the range read's reply (Start, End and Current in three fields from parFirst on): the
// number the next invoice gets in InvoiceNo of the read's result, which then comes back, or a
// refusal naming what to set on a device without a range or with one used up. A failed read
// comes back as it is.
driver::TFpResultPtr CheckInvoiceRange(driver::TFpResultPtr parRead, const std::string& parSeparator,
                                       std::size_t parFirst, const std::string& parHowToSet);

// The opening sent once the range read (CheckInvoiceRange's result) allows it, with the range's next
// number in InvoiceNo of its result; a failed read comes back instead, nothing sent.
driver::TFpResultPtr OpenAfterRange(driver::TFpResultPtr parRange,
                                    const std::function<driver::TFpResultPtr()>& parOpen);

}  // namespace devices
