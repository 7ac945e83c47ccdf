#pragma once
// What each device family can be asked for, as the service tells its clients and checks a request
// against before anything is sent: the family's row says it (devices/families.h).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devices/families.h"
#include "model/device_info.h"
#include "model/operations.h"

namespace serve {

using TFamilyCaps = devices::TServiceOffer;

// What the service's settings say of one device (/service/printersprops), found by its serial.
struct TPrinterProps {
  std::map<std::string, std::string> PaymentCodes;      // API payment type -> the code the device is sent
  int ItemTextMaxLength = 0, CommentTextMaxLength = 0;  // above 0: instead of the family's
  // printerOptions.klPaymentCodes: a Tremol paid with the older KL devices' codes 0-4 (true) or with
  // the full list (false), whatever its model name says; none: as the model name says.
  std::optional<bool> KlPaymentCodes;
};

// The offer of a family; an offer of nothing for fpdtNone and values no row names.
const TFamilyCaps& CapsOf(model::TFpDeviceType parFamily);
// Whether a row names the family.
bool IsKnownFamily(model::TFpDeviceType parFamily);

// The family's offer with the text lengths of a device's properties.
TFamilyCaps CapsWith(const TFamilyCaps& parCaps, const TPrinterProps& parProps);
// The offer for one device: CapsWith, and on a Tremol that pays with the older KL devices' codes
// (its model name, or its properties saying so) those codes.
TFamilyCaps DeviceCaps(model::TFpDeviceType parFamily, const std::string& parModel, const TPrinterProps& parProps);
// The API's names of the payment types the family or the device's properties have a code for, in
// the API's order.
std::vector<std::string> SupportedPaymentTypes(const TFamilyCaps& parCaps, const TPrinterProps& parProps = {});
// The payment type of an API name; empty for "change" and unknown names.
std::optional<model::TPaymentType> PaymentTypeOf(const std::string& parApiName);

// The letter of tax group 1..8 (А, Б, В, Г, Д, Е, Ж, З); empty outside that range.
std::string TaxGroupLetter(int parGroup);

}  // namespace serve
