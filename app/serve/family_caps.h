#pragma once
// What each device family can be asked for, as the service tells its
// clients and checks a request against before anything is sent.
#include <optional>
#include <string>
#include <vector>

#include "model/device_info.h"
#include "model/operations.h"

namespace serve {

struct TFamilyCaps {
  model::TFpDeviceType Family;
  const char* Code;  // lower-case name in the printer's uri
  const char* Manufacturer;
  int ItemTextMaxLength;
  int CommentTextMaxLength;
  int OperatorPasswordMaxLength;
  const char* TaxGroups;  // the groups it sells in, as the letters the drivers take (UTF-8)
  bool CashInOut;         // deposit and withdraw
  bool SetClock;
  bool NumbersOnClose;  // closing a receipt reports the fiscal-memory number
  bool SemicolonSeparates;  // ";" separates the fields of its requests, so no text may hold one
  int MaxPercentHundredths;    // the largest discount or surcharge percent, in hundredths
  bool SubtotalAmountOneGroup;  // an amount on the subtotal only while every sale is in one tax group
  bool SaleTextRequired;        // a sale without a name is refused by the device
};

// The row of a family; a row with no groups and no commands for fpdtNone and unknown values.
const TFamilyCaps& CapsOf(model::TFpDeviceType parFamily);

// The API's payment types the family has a device code for, in the API's order.
std::vector<std::string> SupportedPaymentTypes(model::TFpDeviceType parFamily);
// The payment type of an API name; empty for "change" and unknown names.
std::optional<model::TPaymentType> PaymentTypeOf(const std::string& parApiName);
// The highest department the family sells in; 0: none.
int MaxDepartment(model::TFpDeviceType parFamily);

// The letter of tax group 1..8 (А, Б, В, Г, Д, Е, Ж, З); empty outside that range.
std::string TaxGroupLetter(int parGroup);

}  // namespace serve
