#include "app/entry.h"

#include <exception>
#include <optional>

#include "app/check_job.h"
#include "app/data_folder.h"
#include "app/serve/serve_main.h"
#include "app/service_command.h"
#include "app/usage.h"

#include "model/errors.h"
#include "model/text.h"
#include "platform/files.h"
#include "platform/system_service.h"
#include "platform/system.h"
#include "support/logger.h"
#include "support/context.h"
#include "support/settings.h"

namespace app {

namespace {

// Last resort: the settings could not be loaded, or the log could not take an error.
void PrintEscaped(std::ostream& out, const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const model::ERuvexError& e) {
    out << e.KindName() << ": " << e.what() << std::endl;
  } catch (const std::exception& e) {
    out << "Exception: " << e.what() << std::endl;
  } catch (...) {
    out << "Exception: unknown error" << std::endl;
  }
}

std::string MessageOf(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

// The services could not be created (a settings file that exists but cannot be read), so no job
// ran. Return.txt still says why: a caller must not read the result of an earlier run as this one's.
void WriteStartFailure(const TRunEnvironment& parEnv, const std::string& parMessage) {
  model::TFpResult result;
  result.ResultType = model::fprUnknownError;
  result.ResultText = parMessage;
  try {
    WriteReturnFile(parEnv.ResultFolder(), result);
  } catch (...) {
  }
}

}  // namespace

int RunEntry(const TRunEnvironment& parEnv) {
  std::ostream discard(nullptr);  // no stream given: the messages go nowhere
  std::ostream& out = parEnv.Out ? *parEnv.Out : discard;
  // Before the settings and the log exist: asking for help touches no file and no port.
  if (IsHelpRequest(parEnv.Arguments)) {
    out << UsageText(parEnv.ExecutablePath) << std::flush;
    return 0;
  }
  TRunEnvironment env = parEnv;
  try {
    if (const std::optional<std::string> folder = TakeDataFolderOption(env.Arguments)) {
      env.DataFolder = platform::AsFolder(*folder);
      platform::MakeFolders(env.DataFolder);
    }
    env.Trace = TakeTraceOption(env.Arguments);
  } catch (...) {
    out << MessageOf(std::current_exception()) << std::endl;
    if (IsServiceCommand(env.Arguments) || serve::IsServeRequest(env.Arguments)) return 2;
    WriteStartFailure(env, MessageOf(std::current_exception()));
    return 0;
  }
  // The HTTP service runs instead of a console job.
  if (serve::IsServeRequest(env.Arguments)) return serve::RunServe(env);
  if (IsServiceCommand(env.Arguments)) return RunServiceCommand(env);
  bool servicesReady = false;
  try {
    support::TPrgSettings settings(env.SettingsFileName(), env.ComputerName);
    support::TLogger logger(env.LogFileName(), platform::SystemClock(), support::RollOverOf(settings, "Log"));
    support::TTraceFile trace(env.TraceFileName(), support::RollOverOf(settings, "Trace"),
                              env.Trace || support::SettingAsInt(settings, "Trace", 0) == 1);
    support::TContext context(&settings, &logger);
    context.SetTrace(&trace);
    servicesReady = true;
    std::exception_ptr jobError;
    try {
      if (IsCheckRequest(env.Arguments))
        RunCheckJob(env, settings, context, out);
      else
        RunJob(env, settings, context);
      settings.SaveSettings();  // only after a normal end: values found during a failed run are not kept
    } catch (...) {
      jobError = std::current_exception();
    }
    if (jobError) {
      const std::string message = MessageOf(jobError);
      logger.Log(message);
      out << message << std::endl;
    }
  } catch (...) {
    PrintEscaped(out, std::current_exception());
    if (!servicesReady) WriteStartFailure(env, MessageOf(std::current_exception()));
  }
  return 0;
}

TRunEnvironment ProcessEnvironment(int argc, char** argv, std::ostream& parOut) {
  TRunEnvironment env;
  env.ExecutablePath = platform::ExecutablePath();
  env.ExecutableFolder = platform::DirectoryOf(env.ExecutablePath);
  env.Arguments = platform::CommandLineArguments(argc, argv);
  env.ComputerName = model::AsciiLower(platform::HostName());
  env.Out = &parOut;
  return env;
}

int RunProcess(int argc, char** argv, std::ostream& parOut) {
  try {
    return RunEntry(ProcessEnvironment(argc, argv, parOut));
  } catch (...) {
    PrintEscaped(parOut, std::current_exception());
  }
  return 0;
}

}  // namespace app
