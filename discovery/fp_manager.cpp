// Choosing the device for a run: the settings first (TCP or serial), then a probe of every port.
#include "discovery/fp_manager.h"

#include "model/errors.h"
#include "model/fp_util.h"
#include "model/text.h"

namespace discovery {

using model::TFpDeviceType;
using model::TFpUtil;

namespace {

std::string Setting(const support::TContext& context, const std::string& key) { return context.Settings().Get(key); }

// A decimal integer, optionally signed, and nothing else.
int SettingToInt(const std::string& text) {
  const std::optional<int> value = model::ParseInt(text);
  if (!value) throw model::EConvertError("'" + text + "' is not a valid integer value");
  return *value;
}

}  // namespace

TFoundDevice TFpManagerBasic::GetDevice(const support::TContext& parContext, const std::string& parFiscalMemoryNo) {
  return GetDevice(parContext, parFiscalMemoryNo, driver::TFpBasic::CreatePort);
}

TFoundDevice TFpManagerBasic::GetDevice(const support::TContext& parContext, const std::string& parFiscalMemoryNo,
                                        const TPortFactory& parCreatePort) {
  const bool automatic = Setting(parContext, "DeviceAuto") != "0";
  const model::TCommType commType =
      automatic ? model::ctSerial : TFpUtil::StrToEnum<model::TCommType>(Setting(parContext, "ComType"));
  const std::string configuredPort = Setting(parContext, "ComPort");

  if (commType == model::ctTcp) return {GetTcpDeviceFromSettings(parContext, parFiscalMemoryNo), nullptr};

  if (auto fp = GetSerialDeviceFromSettings(parContext, parFiscalMemoryNo)) {
    parContext.LogQuietly("Found device in settings");
    return {std::move(fp), nullptr};
  }

  parContext.LogQuietly("No valid device in settings");
  model::TFpDeviceInfoList devices = ListComDevices(parContext, parCreatePort);
  parContext.LogQuietly("Found devices: " + std::to_string(devices.size()));

  std::unique_ptr<model::TFpDeviceInfo> chosen;
  for (auto& device : devices) {
    const bool fits =
        parFiscalMemoryNo.empty() ? device->ComPort == configuredPort : device->DeviceMemoryNumber == parFiscalMemoryNo;
    if (fits) {
      chosen = std::move(device);
      break;
    }
  }
  // Without a number any device will do; a device found this way is remembered for the next run.
  bool remember = false;
  if (!chosen && parFiscalMemoryNo.empty() && !devices.empty()) {
    chosen = std::move(devices.front());
    remember = automatic;
  }

  if (!chosen) {
    if (!parFiscalMemoryNo.empty())
      throw model::ERuvexError("Не е намерено фискално устройство с номер на фискална памет " + parFiscalMemoryNo +
                               "!");
    if (automatic) throw model::ERuvexError("Автоматични настройки, но не е намерено фискално устройство!");
    throw model::ERuvexError("Не е намерено фискално устройство!");
  }

  auto fp = CreateFp(chosen->DeviceType, parContext);
  if (!fp) throw model::ERuvexError("Не е намерено фискално устройство!");
  fp->InitSerial(chosen->ComPort, chosen->BaudRate);
  // The probe's last request is the last the device received: the job's first must not repeat its
  // sequence byte, or a Datecs or Eltrade device answers it with the probe's reply.
  fp->ContinueSequenceAfter(chosen->LastSequenceNo);
  TFoundDevice found{std::move(fp), nullptr};
  if (remember) found.Remember = std::move(chosen);
  return found;
}

std::unique_ptr<driver::TFpBasic> TFpManagerBasic::GetTcpDeviceFromSettings(const support::TContext& parContext,
                                                                            const std::string& parFiscalMemoryNo) {
  const std::string address = Setting(parContext, "Ipv4Address");
  const int port = SettingToInt(Setting(parContext, "Ipv4Port"));
  const std::string familyText = Setting(parContext, "FpType");
  auto fp = CreateFp(TFpUtil::StrToEnum<TFpDeviceType>(familyText), parContext);
  if (!fp)
    throw model::ERuvexError("В конфигурацията е указано, че ФУ комуникира по TCP, но типът на ФУ \"" + familyText +
                             "\" не е познат!");
  fp->Init(address, port);
  fp->SetLanPassword(Setting(parContext, "LanPassword"), "LanPassword");
  if (parFiscalMemoryNo.empty()) return fp;  // nothing is sent: the run flow opens the connection

  const std::string endpoint = address + ":" + std::to_string(port);
  // A connection that fails shows as a failed exchange; a device that refuses it says why.
  if (!fp->OpenPort() && fp->OpenRefused()) throw model::EConnectionRefused(fp->NotOpenText());
  const driver::TFpResultPtr status = fp->GetStatus(true);
  if (!IsValidDevice(*fp, *status))
    throw model::ERuvexError("В конфигурацията е указано, че ФУ комуникира по TCP, но не е намерено устройство на " +
                             endpoint);
  if (status->FpMem != parFiscalMemoryNo)
    throw model::ERuvexError("Намерено е фискално устройство на TCP" + endpoint +
                             ", но не е с търсения номер на фискална памет " + parFiscalMemoryNo);
  return fp;
}

std::unique_ptr<driver::TFpBasic> TFpManagerBasic::GetSerialDeviceFromSettings(const support::TContext& parContext,
                                                                               const std::string& parFiscalMemoryNo) {
  const std::string familyText = Setting(parContext, "FpType");
  const std::string comPort = Setting(parContext, "ComPort");
  const std::string baudRate = Setting(parContext, "ComBaudRate");
  parContext.LogQuietly("GetSerialDeviceFromSettings: aSettingsDeviceTypeStr: " + familyText +
                        ", aSettingsComPort:" + comPort + ", aSettingsBaudRate:" + baudRate + ".");
  if (familyText.empty() || comPort.empty() || baudRate.empty()) return nullptr;

  // Whatever goes wrong here only means the settings do not lead to the device: the probe follows.
  std::unique_ptr<driver::TFpBasic> fp;
  try {
    fp = CreateFp(TFpUtil::StrToEnum<TFpDeviceType>(familyText), parContext);
    if (!fp) return nullptr;
    fp->InitSerial(comPort, model::BaudRateFromText(baudRate));
    fp->OpenPort();
    const driver::TFpResultPtr status = fp->GetStatus(true);
    fp->ClosePort();
    const bool fits = parFiscalMemoryNo.empty() || status->FpMem == parFiscalMemoryNo;
    if (IsValidDevice(*fp, *status) && fits) return fp;
  } catch (...) {
    if (fp) fp->ClosePort();
  }
  return nullptr;
}

bool TFpManagerBasic::IsValidDevice(driver::TFpBasic& parFp, const model::TFpResult& parStatus) {
  return parStatus.ResultType == model::fprOk && model::StartsWith(parStatus.FpNo, parFp.VendorLetters()) &&
         parFp.CheckModel(parStatus);
}

}  // namespace discovery
