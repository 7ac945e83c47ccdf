// The driver for each device family, as the family's row makes it.
#include "devices/families.h"
#include "discovery/fp_manager.h"

namespace discovery {

std::unique_ptr<driver::TFpBasic> TFpManagerBasic::CreateFp(model::TFpDeviceType parFpType,
                                                            const support::TContext& parContext) {
  const devices::TFamilyRow* row = devices::FamilyRow(parFpType);
  return row ? row->Create(parContext) : nullptr;
}

}  // namespace discovery
