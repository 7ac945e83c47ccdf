#pragma once
// Where a family's replies carry what GetStatus and GetDateTime report: one row per family.
//
// The status request goes out with empty data; its reply is cut into fields at Separator, and only
// a reply of exactly FieldCount fields sets anything: each *Field names the field (counted from 0)
// that holds the value, taken without surrounding blanks; kNoField: the reply does not carry it.
// The clock reply (DateTimeGet) is the clock text itself, or, with a ClockSeparator, its field
// ClockField (no clock when the reply has fewer fields).
#include <cstddef>

#include "model/fp_command.h"

namespace driver {

struct TStatusLayout {
  static constexpr int kNoField = -1;

  model::TFpCommand Request = model::TFpCommand::DiagnosticInfoGet;
  const char* Separator = ",";
  std::size_t FieldCount = 0;
  int ModelField = kNoField;
  int DeviceNoField = kNoField;
  int FiscalMemoryNoField = kNoField;
  const char* ClockSeparator = "";
  std::size_t ClockField = 0;
};

}  // namespace driver
