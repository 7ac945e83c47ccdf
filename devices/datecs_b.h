/*
 * Declares TFpDatecsB, the final family B driver built on TFpDatecsAB. It overrides status
 * registration, the four receipt openings and the recipient, and takes everything else from
 * TFpDatecsAB.
 */
#pragma once
// Datecs devices of protocol family B (DP-05, DP-25, DP-35, WP-50, DP-150).
#include "devices/datecs_ab.h"

namespace devices {

class TFpDatecsB final : public TFpDatecsAB {
public:
  // The default context lets the driver be built with no arguments.
  explicit TFpDatecsB(const support::TContext& parContext = support::TContext::Plain());

  void InitVendorData() override;
  TFpResultPtr FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                              const std::string& parUnp) override;
  TFpResultPtr FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                               const std::string& parUnp, const std::string& parStornoReason,
                               const std::string& parStornoDocNo, const model::TDateTimeParts& parStornoDocDateTime,
                               const std::string& parStornoFpMem) override;
  TFpResultPtr FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                const std::string& parUnp, const model::TRecipient& parRecipient) override;
  TFpResultPtr FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                   const std::string& parReasonCode, const model::TStornoOpening& parOpen) override;
  TFpResultPtr FiscalBonRecipient(const model::TRecipient& parRecipient) override;
};

}  // namespace devices
