#pragma once
// What each device family can be asked for, as the service tells its
// clients and checks a request against before anything is sent.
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
  bool MovesCash;         // deposit and withdraw
  bool SetClock;
  bool NumbersOnClose;      // closing a receipt reports the fiscal-memory number
  bool SemicolonSeparates;  // ";" separates the fields of its requests, so no text may hold one
};

// The row of a family; a row with no groups and no commands for fpdtNone and unknown values.
const TFamilyCaps& CapsOf(model::TFpDeviceType parFamily);

// The API's payment types the drivers can pay with, and the driver's method for each.
struct TPaymentMethod {
  const char* ApiName;
  model::TPaymentMethod Method;
};
const std::vector<TPaymentMethod>& PaymentMethods();

// The letter of tax group 1..8 (А, Б, В, Г, Д, Е, Ж, З); empty outside that range.
std::string TaxGroupLetter(int parGroup);

}  // namespace serve
