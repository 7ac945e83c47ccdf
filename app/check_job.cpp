/*
 * Runs the device check as a console job. Check reads options only from the arguments after the
 * word "check", finds the device and writes a probed one into the settings, then runs the check
 * with a trace wrapped around the context's trace. It writes the report into the result folder and
 * returns a result that names the report. RunCheckJob turns a std::exception from Check into an
 * fprUnknownError result and writes Return.txt in either case.
 */
#include "app/check_job.h"

#include <exception>

#include "app/params.h"
#include "app/run_job.h"
#include "app/serve/device_check.h"
#include "discovery/fp_manager.h"
#include "model/errors.h"
#include "model/fp_util.h"
#include "model/text.h"
#include "platform/files.h"

namespace app {

// Case-insensitive match on the first argument only; an empty list is never a check request.
bool IsCheckRequest(const std::vector<std::string>& parArguments) {
  return !parArguments.empty() && model::IEquals(parArguments[0], "check");
}

namespace {

std::unique_ptr<model::TFpResult> Check(const TRunEnvironment& parEnv, support::TPrgSettings& parSettings,
                                        const support::TContext& parContext, std::ostream& parOut) {
  // Only the device's choice comes from the options; params.txt holds another job's options.
  TParamsList list;
  // Starts at index 1 to skip the word "check" itself; for example "check /fiscalMemoryNo:5"
  // yields the single entry "fiscalMemoryNo=5".
  for (std::size_t i = 1; i < parEnv.Arguments.size(); ++i)
    list.push_back(TFpParamsHandlerBasic::TokenToEntry(parEnv.Arguments[i]));
  TFpInputParameters params;
  TFpParamsHandlerBasic::LoadParametersObject(list, params);

  serve::TCheckTrace trace(parContext.Trace());
  // parContext is const, so the check's trace is set on a copy; the device lookup and the check
  // both record through that copy.
  support::TContext context = parContext;
  context.SetTrace(&trace);
  discovery::TFoundDevice found = discovery::TFpManagerBasic::GetDevice(context, params.FiscalMemoryNo);
  // The same three keys a normal job remembers; the caller saves the settings once the job
  // returns.
  if (found.Remember) {
    parSettings.SetValue("FpType", model::TFpUtil::EnumToStr(found.Remember->DeviceType));
    parSettings.SetValue("ComPort", found.Remember->ComPort);
    parSettings.SetValue("ComBaudRate", std::to_string(found.Remember->BaudRate));
  }
  std::unique_ptr<driver::TFpBasic> fp = std::move(found.Fp);
  if (!fp) throw model::ERuvexError("Не е намерено фискално устройство!");

  serve::TDeviceCheck check;
  fp->OpenPort();
  // ClosePort runs on both paths; the catch rethrows so the error still reaches RunCheckJob.
  try {
    check = serve::RunDeviceCheck(*fp, trace, context.Clock());
  } catch (...) {
    fp->ClosePort();
    throw;
  }
  fp->ClosePort();
  // The report name is built from the serial the check read and the clock's local time, so two
  // checks on one device at different times get different files.
  const std::string file = parEnv.ResultFolder() + serve::CheckReportName(check.Serial, context.Clock().LocalNow());
  platform::WriteAllBytes(file, check.Report);
  parOut << "Device check report: " << file << std::endl;

  auto result = std::make_unique<model::TFpResult>();
  // A check the device never answered still writes its report but yields fprNoResponse.
  result->ResultType = check.Answered ? model::fprOk : model::fprNoResponse;
  result->ResultText = "Device check report: " + file;
  result->FpNo = check.Serial;
  return result;
}

}  // namespace

void RunCheckJob(const TRunEnvironment& parEnv, support::TPrgSettings& parSettings, const support::TContext& parContext,
                 std::ostream& parOut) {
  std::unique_ptr<model::TFpResult> result;
  try {
    result = Check(parEnv, parSettings, parContext, parOut);
  } catch (const std::exception& e) {
    // Only std::exception is turned into a result; any other exception leaves RunCheckJob without
    // writing Return.txt.
    parContext.LogQuietly(e.what());
    result = std::make_unique<model::TFpResult>();
    result->ResultType = model::fprUnknownError;
    result->ResultText = e.what();
  }
  // Outside the try: a failure to write Return.txt propagates to the caller.
  WriteReturnFile(parEnv.ResultFolder(), *result);
}

}  // namespace app
