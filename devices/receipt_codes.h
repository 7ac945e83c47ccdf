#pragma once
// What the families' receipts take beyond the script's commands: the payment codes as the drivers
// keep them, and the layouts of a sale with a discount, surcharge or department and of a subtotal on the
// families whose requests share the framed layout (Daisy, Datecs A and B, Eltrade).
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/device_info.h"
#include "model/operations.h"

namespace devices {

using TPaymentTypeCodes = std::vector<std::pair<model::TPaymentType, std::string>>;

// The family's payment code for each payment type it has (its row in families.cpp); empty for an
// unknown family.
TPaymentTypeCodes PaymentTypeCodes(model::TFpDeviceType parFamily);

// ",-10.00" for a percent, parAmountMark and "-0.50" for an amount: signed, two decimals.
std::string ModifierSuffix(const model::TPriceModifier& parModifier, char parAmountMark);

// Text1 LF Text2 TAB, the group letter (or the department and a TAB), price*quantity and the
// modifier suffix.
std::string FramedSaleData(const model::TSale& parSale, const model::TDecimal& parPrice,
                           const model::TDecimal& parQuantity, char parAmountMark);
// Print and no display, and the modifier suffix.
std::string FramedSubtotalData(const std::optional<model::TPriceModifier>& parModifier, char parAmountMark);

}  // namespace devices
