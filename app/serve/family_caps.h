#pragma once
// What each device family can be asked for, as the service tells its clients and checks a request
// against before anything is sent: the family's row says it (devices/families.h).
#include <optional>
#include <string>
#include <vector>

#include "devices/families.h"
#include "model/device_info.h"
#include "model/operations.h"

namespace serve {

using TFamilyCaps = devices::TServiceOffer;

// The offer of a family; an offer of nothing for fpdtNone and values no row names.
const TFamilyCaps& CapsOf(model::TFpDeviceType parFamily);
// Whether a row names the family.
bool IsKnownFamily(model::TFpDeviceType parFamily);

// The API's names of the payment types the family has a device code for, in the API's order.
std::vector<std::string> SupportedPaymentTypes(const TFamilyCaps& parCaps);
// The payment type of an API name; empty for "change" and unknown names.
std::optional<model::TPaymentType> PaymentTypeOf(const std::string& parApiName);

// The letter of tax group 1..8 (А, Б, В, Г, Д, Е, Ж, З); empty outside that range.
std::string TaxGroupLetter(int parGroup);

}  // namespace serve
