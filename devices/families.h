#pragma once
// The device families as rows: one row names the family, whether and in which order the probe asks
// for it, how its driver is made, and what the service may offer on it. Everything else of a family
// is in its own files in this folder.
#include <memory>
#include <span>
#include <string>

#include "driver/fp_basic.h"
#include "model/device_info.h"
#include "support/context.h"

namespace devices {

// A payment type the family has and the code its payment command takes for it.
struct TPaymentCode {
  model::TPaymentType Type;
  const char* Code;
};

// What the service may offer clients on a family's devices.
struct TServiceOffer {
  const char* Code;  // lower-case name in the printer's uri
  const char* Manufacturer;
  int ItemTextMaxLength;
  int CommentTextMaxLength;
  int OperatorPasswordMaxLength;
  const char* TaxGroups;                       // the groups it sells in, as Cyrillic capitals (UTF-8)
  std::span<const TPaymentCode> PaymentTypes;  // the ones it has, in the API's order
  bool MovesCash;                              // deposit and withdraw
  bool SetClock;
  bool SemicolonSeparates;  // ";" separates the fields of its requests: no text may hold one
  // What the device can do that the service announces as such; the service still refuses what it
  // does not implement itself.
  bool PriceModifiers;          // discounts and surcharges on items and subtotals
  bool Invoices;                // invoices and credit notes
  int MaxPercentHundredths;     // the largest discount or surcharge percent, in hundredths
  bool SubtotalAmountOneGroup;  // an amount on the subtotal only while every sale is in one tax group
  bool SaleTextRequired;        // a sale without a name is refused by the device
  int MaxDepartment;            // the highest department its sale takes; 0: it sells in none
  // The buyer's identifier types its invoices can say, as model::TIdentifierType codes ("0123").
  const char* IdentifierTypes;
  bool RecipientInOpening;  // the invoice's recipient goes in the opening, not after payment
};

struct TFamilyRow {
  model::TFpDeviceType Type;
  bool Probed;  // the serial probe asks for it, in the order of the rows
  std::unique_ptr<driver::TFpBasic> (*Create)(const support::TContext& parContext);
  TServiceOffer Offer;
};

// The payment codes of the older Tremol KL devices, in the API's order.
std::span<const TPaymentCode> TremolKlPayments();
// Whether a Tremol's model name (its version read) marks one of the older KL devices: the word KL
// in it, letter case aside, as in "FP01-KL V2".
bool IsTremolKlModel(const std::string& parModel);

// Every family, in probe order.
std::span<const TFamilyRow> Families();
// The family's row; null for fpdtNone and values no row names.
const TFamilyRow* FamilyRow(model::TFpDeviceType parType);

}  // namespace devices
