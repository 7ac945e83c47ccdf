/*
 * Holds the fixed table of families the emulator can play and finds one by name. Each entry pairs
 * a --family name with the name the driver's settings file uses, a one-line summary, a default
 * identity and the factory that builds its personality.
 */
#include "emulator/family_registry.h"

#include "emulator/daisy_device.h"
#include "emulator/datecs_ab_device.h"
#include "emulator/datecs_c_device.h"
#include "emulator/eltrade_device.h"
#include "emulator/tremol_device.h"
#include "model/text.h"

namespace emulator {

// The table is a function-local static built on first call, so pointers that FindFamily hands out
// stay valid for the rest of the program.
const std::vector<TFamilyInfo>& Families() {
  // clang-format off
  static const std::vector<TFamilyInfo> kFamilies = {
      {"daisy", "Daisy", "Daisy: classic frame, error number in status byte 3", {"CompactM", "DY448967", "36607003"},
       &CreateDaisyDevice},
      {"datecs-a", "DatecsA", "Datecs family A: classic frame, models FP-800 FP-2000 FP-650 SK1-21F SK1-31F FMP-10 FP-700",
       {"FP-700", "DT517985", "02517985"}, &CreateDatecsADevice},
      {"datecs-b", "DatecsB", "Datecs family B: classic frame, models DP-05 DP-25 DP-35 WP-50 DP-150",
       {"DP-25", "DT636414", "02636414"}, &CreateDatecsBDevice},
      {"datecs-c", "DatecsC", "Datecs family C: wide frame, TAB fields, eight status bytes, negative error codes",
       {"FP-700MX", "DT279013", "02279013"}, &CreateDatecsCDevice},
      {"eltrade", "Eltrade", "Eltrade: classic frame, seven-field diagnostic reply", {"A3-KL", "ED311662", "44311662"},
       &CreateEltradeDevice},
      {"tremol", "Tremol", "Tremol: own frames, acknowledgements with two status characters",
       {"FP05", "ZK133759", "50163145"}, &CreateTremolDevice},
  };
  // clang-format on
  return kFamilies;
}

// Table order decides, and the first match wins. The --family name must match exactly, while the
// settings name ignores ASCII case: "DATECSC" finds datecs-c through its settings name, but
// "Datecs-C" finds nothing.
const TFamilyInfo* FindFamily(std::string_view name) {
  for (const TFamilyInfo& family : Families())
    if (family.Name == name || model::IEquals(family.SettingsName, name)) return &family;
  return nullptr;
}

}  // namespace emulator
