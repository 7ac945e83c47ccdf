#include "devices/families.h"

#include "devices/daisy.h"
#include "devices/datecs_a.h"
#include "devices/datecs_b.h"
#include "devices/datecs_c.h"
#include "devices/eltrade.h"
#include "devices/tremol.h"

namespace devices {

namespace {

using model::TFpDeviceType;

template <class TDriver>
std::unique_ptr<driver::TFpBasic> Make(const support::TContext& parContext) {
  return std::make_unique<TDriver>(parContext);
}

const char* const kAllGroups = "АБВГДЕЖЗ";
// Every family has a code for these two; the script's third method (delayed payment) is no payment
// type of the API.
constexpr const char* kCashAndCard[] = {"cash", "card"};

// Tremol prints an item name of exactly 36 characters, takes a six-character password and separates
// its fields with ";"; the other lengths are the ones the framed families print on a line of their
// paper. Datecs C sells in group А only.
const TFamilyRow kFamilies[] = {
    {TFpDeviceType::Daisy, true, &Make<TFPDaisy>,
     {"daisy", "Daisy", 22, 42, 8, kAllGroups, kCashAndCard, true, true, false, false, false}},
    {TFpDeviceType::DatecsA, true, &Make<TFpDatecsA>,
     {"datecs-a", "Datecs", 36, 42, 8, kAllGroups, kCashAndCard, true, true, false, false, false}},
    {TFpDeviceType::DatecsB, true, &Make<TFpDatecsB>,
     {"datecs-b", "Datecs", 36, 42, 8, kAllGroups, kCashAndCard, true, true, false, false, false}},
    {TFpDeviceType::DatecsC, true, &Make<TFpDatecsC>,
     {"datecs-c", "Datecs", 36, 42, 8, "А", kCashAndCard, true, true, false, false, false}},
    {TFpDeviceType::Eltrade, true, &Make<TFpEltrade>,
     {"eltrade", "Eltrade", 36, 42, 8, kAllGroups, kCashAndCard, true, true, false, false, false}},
    {TFpDeviceType::Tremol, true, &Make<TFPTremol>,
     {"tremol", "Tremol", 36, 42, 6, kAllGroups, kCashAndCard, true, true, true, false, false}},
};

}  // namespace

std::span<const TFamilyRow> Families() { return kFamilies; }

const TFamilyRow* FamilyRow(model::TFpDeviceType parType) {
  for (const TFamilyRow& row : kFamilies)
    if (row.Type == parType) return &row;
  return nullptr;
}

}  // namespace devices
