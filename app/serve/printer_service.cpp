#include "app/serve/printer_service.h"

#include "app/serve/support_desk.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "app/serve/api_models.h"
#include "app/serve/envelope.h"
#include "app/serve/operation_builder.h"
#include "app/serve/service_settings.h"
#include "model/text.h"

namespace serve {

using json = nlohmann::ordered_json;
using std::chrono::milliseconds;

TReply Done(json parBody, long long parDeviceMicros) {
  TReply reply;
  reply.Body = std::move(parBody);
  reply.DeviceMicros = parDeviceMicros;
  return reply;
}

TReply Problem(TReplyKind parKind, std::string parTitle, std::string parMember, std::string parDetail) {
  TReply reply;
  reply.Kind = parKind;
  reply.Title = std::move(parTitle);
  reply.Member = std::move(parMember);
  reply.Detail = std::move(parDetail);
  return reply;
}

namespace {

constexpr int kDefaultAsyncTimeoutMs = 29000;
constexpr std::size_t kMaxTaskIdLength = 60;

TReply NotReady() {
  return Problem(TReplyKind::NotReady, "The printers are being detected; try again when detection ends");
}
TReply NoSuchPrinter(const std::string& parId) {
  return Problem(TReplyKind::NoSuchPrinter, "No printer with the id \"" + parId + "\"");
}
TReply BadRequest(const std::string& parMember, const std::string& parMessage) {
  return Problem(TReplyKind::Invalid, "One or more validation errors occurred.", parMember, parMessage);
}
TReply Plain(std::vector<TMessage> parMessages) { return Done(Envelope(parMessages)); }

// A whole number of milliseconds, signed, up to about 30 years; empty when the text is not one.
std::optional<long long> Milliseconds(const std::string& parText) {
  if (parText.size() > 12) return std::nullopt;
  return model::ParseInteger(parText);
}

const std::string* QueryValue(const TQuery& parQuery, const char* parName) {
  for (const auto& [name, value] : parQuery)
    if (model::IEquals(name, parName)) return &value;
  return nullptr;
}

bool IsInvoiceOperation(const std::string& parOperation) {
  return parOperation == "invoice" || parOperation == "creditnote";
}

bool IsReceiptOperation(const std::string& parOperation) {
  return parOperation == "receipt" || parOperation == "reversalreceipt" || IsInvoiceOperation(parOperation);
}

// Every job but a read may leave the device changed: it is journaled whether or not the client
// named it, so that a restart knows which open receipt is the service's own.
bool ChangesDevice(const std::string& parOperation) { return parOperation != "cash"; }

// What a settling found, for the log: the receipt's number when one was printed, else the reason.
std::string SettledText(const json& parReply) {
  if (parReply.value("ok", false)) {
    const auto number = parReply.find("receiptNumber");
    return number != parReply.end() && number->is_string() && !number->get<std::string>().empty()
               ? "printed, receipt " + number->get<std::string>()
               : "done";
  }
  const auto messages = parReply.find("messages");
  if (messages != parReply.end() && messages->is_array())
    for (const json& message : *messages)
      if (message.is_object() && message.value("type", "") == "error")
        return message.value("code", "") + " " + message.value("text", "");
  return "not printed";
}

// An invoice's or credit note's reply has its number too.
void AddReceiptFields(json& parReply, const std::string& parOperation, const TDeviceOutcome& parOutcome,
                      model::TDateTime parDateTime, std::int64_t parCents, const std::string& parFpMem) {
  ::serve::AddReceiptFields(parReply, parOutcome.BonNo, parDateTime, parCents, parFpMem);
  if (IsInvoiceOperation(parOperation)) parReply["invoiceNumber"] = parOutcome.InvoiceNo;
}

// The receipt fields of a reply without a receipt.
void AddNoReceipt(json& parReply, const std::string& parOperation) {
  AddReceiptFields(parReply, parOperation, TDeviceOutcome{}, 0, 0, "");
}

// The reply of an operation other than a receipt: its own field first (the cash, the raw reply, the
// device clock), then the envelope. An outcome without the value gives the field's empty value.
json OperationReply(const std::string& parOperation, const TDeviceOutcome& parOutcome,
                    const std::vector<TMessage>& parMessages) {
  json reply = json::object();
  if (parOperation == "cash") {
    const auto cash = model::TDecimal::Parse(parOutcome.CashSum);
    reply["amount"] = cash ? static_cast<double>(cash->Units(2).value_or(0)) / 100.0 : 0.0;
  } else if (parOperation == "rawrequest") {
    reply["rawResponse"] = parOutcome.Response;
  } else if (parOperation == "reset") {
    reply["deviceDateTime"] = IsoText(parOutcome.DeviceDateTime);
  }
  reply.update(Envelope(parMessages));
  return reply;
}

// A device job that raised instead of reporting (a line that broke while the clock was read, say):
// what the device did is not known. Nothing of it may end the device's queue or leave the task open.
template <class TJobCall>
TDeviceOutcome Guarded(const std::string& parStep, TJobCall&& parCall) {
  TDeviceOutcome outcome;
  outcome.Kind = TOutcomeKind::NoAnswer;
  outcome.FailedStep = parStep;
  try {
    return parCall();
  } catch (const std::exception& e) {
    outcome.Text = e.what();
  } catch (...) {
    outcome.Text = "Unknown error";
  }
  return outcome;
}

}  // namespace

struct TPrinterService::TJob {
  std::string Operation;
  bool ClientId = false;  // the client named the task
  model::TOperationList Operations;
  std::int64_t TotalCents = 0;
  std::string FpMem;  // the printer's, for a family that does not report it on closing
  std::chrono::steady_clock::time_point Deadline = std::chrono::steady_clock::time_point::max();
};

json InterruptedReply(const std::string& parOperation) {
  if (!IsReceiptOperation(parOperation))
    return OperationReply(parOperation, TDeviceOutcome{},
                          {Error("E999",
                                 "The service stopped while this task was under way: whether the device carried it "
                                 "out is not known. Check the device (and its paper) before repeating it under a new "
                                 "id.")});
  json reply =
      Envelope({Error("E999",
                      "The service stopped while this receipt was under way: whether the device printed it is "
                      "found out when the device answers again, before any other job on it. Ask again then.")});
  AddNoReceipt(reply, parOperation);
  reply["outcomeUnknown"] = true;
  return reply;
}

json NeverBeganReply(const std::string& parOperation) {
  json reply = Envelope({Error("E999",
                               "Not printed. The service stopped while this receipt waited for its printer: nothing "
                               "of it reached the device. It is safe to send it again under a new task id.")});
  AddNoReceipt(reply, parOperation);
  return reply;
}

TPrinterService::TPrinterService(IDeviceJobs& parJobs, std::vector<TConfiguredPrinter> parConfigured,
                                 std::unique_ptr<TTaskJournal> parJournal, TLog parLog)
    : mJobs(parJobs),
      mLog(std::move(parLog)),
      mJournal(std::move(parJournal)),
      mTasks(mJournal ? TTaskLimits{mJournal->Policy().MostFinished, mJournal->Policy().RetentionDays}
                      : TTaskLimits{}),
      mSettling([this](const std::shared_ptr<TTask>& parTask, const json& parReply) {
        if (parTask->Journaled) {
          try {
            mJournal->Settled(parTask->Id, parReply);
          } catch (const std::exception& e) {
            mLog(e.what());  // known in this run; after a restart it is settled again
          }
        }
        mLog("Task " + parTask->Id + " (" + parTask->Operation + " on " + parTask->Printer +
             ") settled: " + SettledText(parReply));
        mTasks.Finish(*parTask, parReply, true);
      }),
      mRegistry(parJobs, std::move(parConfigured), mLog) {
  if (!mJournal) return;
  for (const std::string& line : mJournal->Skipped()) mLog("Task journal: line skipped: " + line);
  std::vector<std::pair<std::string, const TJournalTask*>> unknown;
  // In the order they were accepted, so that the table's cap, should it bite, drops the oldest.
  std::vector<std::pair<std::string, const TJournalTask*>> read;
  for (const auto& [id, task] : mJournal->Tasks()) read.emplace_back(id, &task);
  std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.second->Order < b.second->Order; });
  for (const auto& [id, taskAt] : read) {
    const TJournalTask& task = *taskAt;
    if (task.NeverBegan()) {
      // Still waiting in its printer's queue when the service stopped: certainly not printed.
      const json reply = NeverBeganReply(task.Operation);
      mTasks.AddFinished(id, task.Printer, reply, task.Operation, task.Time, task.Order, true);
      try {
        mJournal->Settled(id, reply);
      } catch (const std::exception& e) {
        mLog(e.what());  // found out again on the next start
      }
      mLog("Task " + id + " (" + task.Operation + " on " + task.Printer +
           ") settled: never reached the device, not printed");
      continue;
    }
    mTasks.AddFinished(id, task.Printer, task.Reply ? *task.Reply : InterruptedReply(task.Operation), task.Operation,
                       task.Time, task.Order, task.Settled);
    if (IsReceiptOperation(task.Operation) && task.OutcomeUnknown()) unknown.emplace_back(id, &task);
  }
  // In the order their jobs began: the last one on a printer may have left a receipt open.
  std::sort(unknown.begin(), unknown.end(),
            [](const auto& a, const auto& b) { return a.second->Order < b.second->Order; });
  for (const auto& [id, task] : unknown)
    mSettling.Add(task->Printer,
                  {mTasks.Find(id), task->Before, task->Before ? task->Before->AmountCents : 0, !task->Reply});
  mJournal->ForgetRead();
}

TPrinterService::~TPrinterService() { Shutdown(); }

void TPrinterService::Shutdown() { mTasks.Shutdown(); }

void TPrinterService::Administer(TServiceSettings& parSettings) {
  mSettings = &parSettings;
  mRegistry.SetPolicy([&parSettings] { return parSettings.DetectionPolicy(); });
}

TPrinterProps TPrinterService::PropsOf(const TPrinter& parPrinter) const {
  return mSettings ? mSettings->PropsOf(parPrinter.Device.FpNo) : TPrinterProps{};
}

void TPrinterService::Reconfigure() {
  if (mSettings) mRegistry.SetConfigured(mSettings->Configured());
}

std::string TPrinterService::Reconfigure(const std::string& parChanged) {
  return mSettings ? mRegistry.SetConfigured(mSettings->Configured(), parChanged) : "";
}

TReply TPrinterService::Try(TDeviceAddress parAddress) {
  if (mRegistry.Detecting()) return Problem(TReplyKind::Busy, "A detection is running");
  const auto same = [&](const TDeviceAddress& parServed) {
    return parServed.Tcp == parAddress.Tcp &&
           (parAddress.Tcp ? model::IEquals(parServed.Host, parAddress.Host) && parServed.TcpPort == parAddress.TcpPort
                           : model::IEquals(parServed.ComPort, parAddress.ComPort));
  };
  std::shared_ptr<TPrinter> served;
  for (const auto& printer : mRegistry.All())
    if (same(printer->Device.Address)) served = printer;
  TDeviceOutcome outcome;
  TKnownDevice found;
  // The device's numbers come with its identification; its status says how it is.
  const auto ask = [&](IDeviceJobs& parJobs, TDeviceAddress& parWhere) {
    try {
      parJobs.Identify(parWhere, found);
    } catch (const std::exception&) {
      // the status below meets the same fault and says it
    }
    outcome = Guarded("status", [&] { return parJobs.Status(parWhere); });
  };
  if (served) {
    // One connection at a time to a device (a Tremol serves no second one): through its queue, and
    // with the settings being tried, not those it is served with.
    served->Queue->RunNow([&](IDeviceJobs& parJobs, TDeviceAddress& parWhere) {
      TDeviceAddress tried = parAddress;
      tried.LastSequenceNo = parWhere.LastSequenceNo;
      ask(parJobs, tried);
      parWhere.LastSequenceNo = tried.LastSequenceNo;
    });
  } else {
    ask(mJobs, parAddress);
  }
  json reply = Envelope(OutcomeMessages(outcome));
  reply["deviceDateTime"] = IsoText(outcome.DeviceDateTime);
  reply["serialNumber"] = found.FpNo;
  reply["fiscalMemorySerialNumber"] = found.FpMem;
  return Done(reply);
}

TReply TPrinterService::Detect() {
  if (mRegistry.Detecting() || mTasks.Pending() > 0)
    return Problem(TReplyKind::Busy, "A detection is running or tasks are waiting");
  if (!mRegistry.Detect()) return Problem(TReplyKind::Busy, "A detection is running");
  // What became of receipts of unknown outcome is found out as soon as their printers are known.
  for (const auto& printer : mRegistry.All())
    if (mSettling.Pending(printer->Id)) SettleSoon(printer->Id, milliseconds(0));
  return Done(json::object());
}

TReply TPrinterService::Printers() const {
  if (!mRegistry.Ready()) return NotReady();
  json all = json::object();
  for (const auto& printer : mRegistry.All()) all[printer->Id] = DeviceInfo(*printer, PropsOf(*printer));
  return Done(all);
}

TReply TPrinterService::Printer(const std::string& parId) const {
  if (!mRegistry.Ready()) return NotReady();
  const auto printer = mRegistry.Find(parId);
  if (!printer) return NoSuchPrinter(parId);
  return Done(DeviceInfo(*printer, PropsOf(*printer)));
}

TReply TPrinterService::Status(const std::string& parId) {
  if (!mRegistry.Ready()) return NotReady();
  const auto printer = mRegistry.Find(parId);
  if (!printer) return NoSuchPrinter(parId);
  TDeviceOutcome outcome;
  long long micros = 0;
  printer->Queue->RunNow([&](IDeviceJobs& jobs, TDeviceAddress& address) {
    const auto started = std::chrono::steady_clock::now();
    outcome = Guarded("status", [&] { return jobs.Status(address); });
    micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
  });
  json reply = Envelope(OutcomeMessages(outcome));
  reply["deviceDateTime"] = IsoText(outcome.DeviceDateTime);
  return Done(reply, micros);
}

TReply TPrinterService::Check(const std::string& parId) {
  if (!mDesk) return Problem(TReplyKind::NoSuchRoute, "Not Found");
  if (!mRegistry.Ready()) return NotReady();
  const auto printer = mRegistry.Find(parId);
  if (!printer) return NoSuchPrinter(parId);
  TDeviceOutcome outcome;
  std::string report, serial;
  printer->Queue->RunNow([&](IDeviceJobs& jobs, TDeviceAddress& address) {
    outcome = Guarded("check", [&] { return jobs.Check(address, report, serial); });
  });
  json reply = Envelope(OutcomeMessages(outcome));
  reply["report"] = nullptr;
  if (!report.empty()) {
    try {
      reply["report"] = mDesk->KeepReport(parId, serial, report);
    } catch (const std::exception& e) {
      mLog(std::string("The device check's report was not written: ") + e.what());
    }
  }
  return Done(reply);
}

TReply TPrinterService::TaskInfo(const TQuery& parQuery) const {
  const std::string* id = QueryValue(parQuery, "id");
  if (!id || id->empty()) return BadRequest("id", "The task id is required");
  const auto task = mTasks.Find(*id);
  if (!task) return Done({{"taskStatus", "unknown"}, {"result", json::object()}});
  auto [state, reply] = mTasks.Snapshot(*task);
  return Done({{"taskStatus", StateName(state)}, {"result", reply}});
}

bool TPrinterService::IsOperation(const std::string& parOperation) {
  for (const char* name : {"receipt", "reversalreceipt", "deposit", "withdraw", "xreport", "zreport", "datetime",
                           "invoice", "creditnote", "duplicate", "reset", "rawrequest", "cash"})
    if (parOperation == name) return true;
  return false;
}

TReply TPrinterService::Submit(const std::string& parId, const std::string& parOperation, const std::string& parBody,
                               const TQuery& parQuery) {
  if (!mRegistry.Ready()) return NotReady();
  const auto printer = mRegistry.Find(parId);
  if (!printer) return NoSuchPrinter(parId);

  long long wait = kDefaultAsyncTimeoutMs, deadline = 0;
  if (const std::string* text = QueryValue(parQuery, "asyncTimeout")) {
    const auto value = Milliseconds(*text);
    if (!value) return BadRequest("asyncTimeout", "asyncTimeout must be a whole number of milliseconds");
    wait = *value < 0 ? kDefaultAsyncTimeoutMs : *value;
  }
  if (const std::string* text = QueryValue(parQuery, "timeout")) {
    const auto value = Milliseconds(*text);
    if (!value) return BadRequest("timeout", "timeout must be a whole number of milliseconds");
    deadline = *value;
  }
  std::string taskId;
  if (const std::string* text = QueryValue(parQuery, "taskId")) {
    taskId = *text;
    if (model::Utf8Length(taskId) > kMaxTaskIdLength)
      return Plain({Error("E110", "The task id is too long: at most 60 characters")});
    for (const char c : taskId)
      if (static_cast<unsigned char>(c) < 0x20) return Plain({Error("E110", "The task id has control characters")});
    // An id already accepted: the first request's outcome, never a second run. One not known yet is
    // found out first, when the device answers.
    if (const auto known = mTasks.Find(taskId)) {
      if (mSettling.IsUnsettled(taskId)) SettleSoon(known->Printer, milliseconds(wait));
      return AwaitTask(known, milliseconds(wait));
    }
  }

  const TPrinterProps props = PropsOf(*printer);
  const TFamilyCaps caps = DeviceCaps(printer->Device.Address.Family, printer->Device.Model, props);
  TBuiltJob built;
  try {
    if (parOperation == "receipt" || parOperation == "reversalreceipt")
      built = BuildReceipt(ReadReceipt(parBody, parOperation == "reversalreceipt"), caps,
                           parOperation == "reversalreceipt", props);
    else if (IsInvoiceOperation(parOperation))
      built = BuildInvoice(ReadReceipt(parBody, parOperation == "creditnote", true), caps, parOperation == "creditnote",
                           props);
    else if (parOperation == "deposit" || parOperation == "withdraw")
      built = BuildTransfer(ReadTransfer(parBody), caps, parOperation == "withdraw");
    else if (parOperation == "xreport" || parOperation == "zreport")
      built = BuildReport(parOperation == "zreport");
    else if (parOperation == "datetime")
      built = BuildClock(ReadClockSetting(parBody), caps);
    else if (parOperation == "cash")
      built = BuildSingle(model::TCashRead{});
    else if (parOperation == "duplicate")
      built = BuildSingle(model::TDuplicate{});
    else if (parOperation == "reset")
      built = BuildSingle(model::TReceiptReset{});
    else if (parOperation == "rawrequest")
      built = BuildRawRequest(ReadRawRequest(parBody));
    else
      built.Refusals = {Error("E413", "'" + parOperation + "' is not supported by this driver")};
  } catch (const EBadRequest& e) {
    return BadRequest(e.Member, e.what());
  }
  if (!built.Refusals.empty()) return Refuse(printer, parOperation, built.Refusals, taskId, milliseconds(wait));

  auto job = std::make_unique<TJob>();
  job->Operation = parOperation;
  job->ClientId = !taskId.empty();
  job->Operations = std::move(built.Operations);
  job->TotalCents = built.TotalCents;
  job->FpMem = printer->Device.FpMem;
  return Enqueue(printer, parOperation, std::move(job), taskId, milliseconds(wait), milliseconds(deadline));
}

// A client that named the task may poll for it only: the refusal is its outcome, kept and answered
// under its id like any other, and its first answer is the id when it asked not to wait.
TReply TPrinterService::Refuse(const std::shared_ptr<TPrinter>& parPrinter, const std::string& parOperation,
                               const std::vector<TMessage>& parRefusals, const std::string& parTaskId,
                               milliseconds parWait) {
  if (parTaskId.empty()) return Plain(parRefusals);
  const auto [task, added] = mTasks.FindOrAdd(parTaskId, parPrinter->Id, parOperation);
  if (!added) return AwaitTask(task, parWait);  // the same id came in at the same moment
  if (!JournalAccepted(task)) return Done(task->Reply);
  FinishTask(task, Envelope(parRefusals));
  if (parWait.count() == 0) return Done({{"taskId", task->Id}});
  return AwaitTask(task, parWait);
}

TReply TPrinterService::Enqueue(const std::shared_ptr<TPrinter>& parPrinter, const std::string& parOperation,
                                std::unique_ptr<TJob> parJob, const std::string& parTaskId, milliseconds parWait,
                                milliseconds parDeadline) {
  const bool clientId = !parTaskId.empty();
  std::shared_ptr<TTask> task;
  for (bool added = false; !added;) {
    std::tie(task, added) = mTasks.FindOrAdd(clientId ? parTaskId : NewTaskId(), parPrinter->Id, parOperation);
    if (!added && clientId) return AwaitTask(task, parWait);  // the same id came in at the same moment
  }
  // On the disk before the job can reach the device: after a crash the id is still known, and a
  // receipt left open by it is known as this service's own. A receipt's job also marks its
  // beginning, with what the device tells just before.
  if (ChangesDevice(parOperation) && !JournalAccepted(task)) return Done(task->Reply);
  if (parDeadline.count() > 0) parJob->Deadline = std::chrono::steady_clock::now() + parDeadline;
  std::shared_ptr<const TJob> job(std::move(parJob));
  const bool queued = parPrinter->Queue->Enqueue(
      [this, task, job](IDeviceJobs& jobs, TDeviceAddress& address) { RunTask(task, *job, jobs, address); },
      [this, task, operation = parOperation] {
        FinishTask(task, Envelope({Error("E999", "The service stopped before the task was sent to the device")}));
      });
  if (!queued)
    FinishTask(task, Envelope({Error("E999", "The printer's queue has stopped; nothing was sent to the device")}));
  return AwaitTask(task, parWait);
}

// A task whose line cannot be written is not run, and a request that came in with its id meanwhile
// gets this answer.
bool TPrinterService::Journal(const std::shared_ptr<TTask>& parTask, const std::function<void()>& parWrite) {
  try {
    parWrite();
    return true;
  } catch (const std::exception& e) {
    json reply =
        Envelope({Error("E999", std::string("The task journal cannot be written, nothing was sent: ") + e.what())});
    if (IsReceiptOperation(parTask->Operation)) AddNoReceipt(reply, parTask->Operation);
    mTasks.Finish(*parTask, reply);
    mLog(e.what());
    return false;
  }
}

// Without its accepted line the id stays free for a later try.
bool TPrinterService::JournalAccepted(const std::shared_ptr<TTask>& parTask) {
  if (!mJournal) return true;
  const bool written = Journal(parTask, [&] {
    mJournal->Accepted(parTask->Id, parTask->Printer, parTask->Operation, parTask->Accepted,
                       IsReceiptOperation(parTask->Operation));
    parTask->Journaled = true;
  });
  if (!written) mTasks.Remove(parTask->Id);
  return written;
}

// Should this line not be written, a restart finds the receipt never began: nothing of it is sent.
bool TPrinterService::JournalBegan(const std::shared_ptr<TTask>& parTask, const TReceiptFacts& parBefore) {
  if (!mJournal || !parTask->Journaled) return true;
  return Journal(parTask, [&] { mJournal->Began(parTask->Id, parBefore); });
}

void TPrinterService::SettleSoon(const std::string& parPrinter, milliseconds parWait) {
  const auto printer = mRegistry.Find(parPrinter);
  if (!printer) return;
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> settled = done->get_future();
  // The work holds no reference to the printer: the queue belongs to it.
  const bool queued = printer->Queue->Enqueue(
      [this, id = printer->Id, fpMem = printer->Device.FpMem, done](IDeviceJobs& jobs, TDeviceAddress& address) {
        mSettling.Settle(id, fpMem, jobs, address);
        done->set_value();
      },
      [done] { done->set_value(); });
  if (queued) settled.wait_for(parWait);
}

TReply TPrinterService::AwaitTask(const std::shared_ptr<TTask>& parTask, milliseconds parWait) {
  if (auto reply = mTasks.Await(*parTask, parWait)) return Done(*reply);
  return Done({{"taskId", parTask->Id}});
}

void TPrinterService::FinishTask(const std::shared_ptr<TTask>& parTask, json parReply) {
  if (parTask->Journaled) {
    try {
      mJournal->Finished(parTask->Id, parReply);
    } catch (const std::exception& e) {
      // The task stays "accepted" in the journal: after a restart its outcome reads as unknown,
      // which is true of what the journal can tell.
      mLog(e.what());
    }
  }
  mTasks.Finish(*parTask, std::move(parReply));
}

void TPrinterService::RunTask(const std::shared_ptr<TTask>& parTask, const TJob& parJob, IDeviceJobs& parJobs,
                              TDeviceAddress& parAddress) {
  if (std::chrono::steady_clock::now() >= parJob.Deadline) {
    FinishTask(parTask, Envelope({Error("E999",
                                        "User timeout: the task had not started by its deadline, the "
                                        "request was not sent to the device")}));
    return;
  }
  if (!mTasks.Start(*parTask)) return;
  // What became of a receipt whose outcome is not known is found out before anything else goes to
  // the device; while it does not answer, nothing else goes to it.
  if (const auto silent = mSettling.Settle(parTask->Printer, parJob.FpMem, parJobs, parAddress)) {
    std::vector<TMessage> messages = OutcomeMessages(*silent);
    messages.push_back(Error("E101",
                             "The device does not answer, and what became of an earlier receipt on it is "
                             "still to be found out: nothing of this request was sent"));
    json reply =
        IsReceiptOperation(parJob.Operation) ? Envelope(messages) : OperationReply(parJob.Operation, *silent, messages);
    if (IsReceiptOperation(parJob.Operation)) AddNoReceipt(reply, parJob.Operation);
    FinishTask(parTask, reply);
    return;
  }
  if (IsReceiptOperation(parJob.Operation)) {
    RunReceipt(parTask, parJob, parJobs, parAddress);
    return;
  }
  const TDeviceOutcome outcome = Guarded("the first line", [&] { return parJobs.Run(parAddress, parJob.Operations); });
  std::vector<TMessage> messages = OutcomeMessages(outcome);
  if (outcome.Kind == TOutcomeKind::NoAnswer)
    messages.push_back(Error("E101", "The device may or may not have carried out the request"));
  if (!outcome.Note.empty()) messages.push_back({"info", "", outcome.Note});
  if (parJob.Operation == "duplicate" && outcome.Kind == TOutcomeKind::Refused)
    messages.push_back(Error("E404",
                             "The device refused the duplicate: it prints one copy of its last receipt, "
                             "and only while there is one"));
  FinishTask(parTask, OperationReply(parJob.Operation, outcome, messages));
}

namespace {

std::string OpenReceiptText(const model::TReceiptState& parState) {
  std::string text = "A receipt is open on the device";
  if (parState.OpenNumber) text += " (receipt " + ReceiptNumberText(*parState.OpenNumber) + ")";
  if (parState.Items) text += ", " + std::to_string(*parState.Items) + " sales";
  if (parState.Amount) text += ", " + parState.Amount->FixedText(2);
  return text;
}

std::string ResetAdvice(const std::string& parPrinter) {
  return "no receipt of this service whose outcome is still to be found out can have left it, so it is left as it "
         "is: nothing of this receipt was sent. POST /printers/" +
         parPrinter + "/reset cancels it";
}

// The ending closed the document: it is printed.
bool Printed(const TDeviceOutcome& parEnded) {
  return parEnded.Kind == TOutcomeKind::Ok && parEnded.Note.rfind("The open receipt could not be cancelled", 0) == 0;
}

// A reset's job on the device: the routine that ends whatever document is open.
TDeviceOutcome EndOpenDocument(IDeviceJobs& parJobs, TDeviceAddress& parAddress) {
  const model::TOperation reset = model::TReceiptReset{};
  return Guarded(model::OperationName(reset), [&] { return parJobs.Run(parAddress, {reset}); });
}

// What ending the document after a refused step did, for the reply.
TMessage EndingMessage(const TDeviceOutcome& parEnded, const std::string& parPrinter) {
  if (parEnded.Kind != TOutcomeKind::Ok)
    return Error("E199", "The receipt is still open on the device: it could be neither voided nor closed (" +
                             model::Trim(parEnded.Text) + "). POST /printers/" + parPrinter + "/reset tries again");
  if (Printed(parEnded)) return {"warning", "", "After the refusal: " + parEnded.Note};
  if (parEnded.Note == "No receipt was open") return {"info", "", "Nothing was left open on the device"};
  return {"info", "", "The receipt was voided"};
}

}  // namespace

void TPrinterService::RunReceipt(const std::shared_ptr<TTask>& parTask, const TJob& parJob, IDeviceJobs& parJobs,
                                 TDeviceAddress& parAddress) {
  const auto finish = [&](std::vector<TMessage> parMessages) {
    json reply = Envelope(parMessages);
    AddNoReceipt(reply, parJob.Operation);
    FinishTask(parTask, reply);
  };
  // The receipt number before the receipt, to compare with should its outcome not be known. A
  // device that does not tell it is served all the same.
  model::TReceiptState state;
  const TDeviceOutcome read = Guarded("receipt state", [&] { return parJobs.ReadReceipt(parAddress, state); });
  std::optional<TReceiptFacts> before;
  if (read.Kind == TOutcomeKind::Ok) {
    if (state.Open) return finish({Error("E404", OpenReceiptText(state) + ": " + ResetAdvice(parTask->Printer))});
    before = TReceiptFacts{false, state.LastNumber, parJob.TotalCents};
  } else if (read.Kind != TOutcomeKind::Refused) {
    std::vector<TMessage> messages = OutcomeMessages(read);
    if (read.Kind == TOutcomeKind::NoAnswer)
      messages.push_back(Error("E101", "The device did not answer before the receipt: nothing of it was sent"));
    return finish(messages);
  }
  if (!JournalBegan(parTask, before.value_or(TReceiptFacts{false, std::nullopt, parJob.TotalCents}))) return;

  const TDeviceOutcome outcome = Guarded("the first line", [&] { return parJobs.Run(parAddress, parJob.Operations); });
  std::vector<TMessage> messages = OutcomeMessages(outcome);
  const std::string fpMem = outcome.FpMem.empty() ? parJob.FpMem : outcome.FpMem;
  json reply;
  if (outcome.Kind == TOutcomeKind::Ok) {
    reply = Envelope(messages);
    AddReceiptFields(reply, parJob.Operation, outcome, outcome.DeviceDateTime, parJob.TotalCents, fpMem);
  } else if (outcome.Kind == TOutcomeKind::NoAnswer) {
    // The device went quiet (or the line broke) during the receipt: it may be printed, open or
    // never started. Nothing more is sent now; the device is asked when it answers again.
    std::string text = "The outcome of the receipt is unknown: the device stopped answering at " + outcome.FailedStep +
                       " after " + std::to_string(outcome.StepsDone) + " accepted lines.";
    if (!outcome.BonNo.empty()) text += " It last reported receipt number " + outcome.BonNo + ".";
    text += outcome.BonOpen ? " It last reported a receipt open." : "";
    text += " Whether it was printed is found out when the device answers again, before any other job on it";
    text += parJob.ClientId ? ": ask for the task then."
                            : ": ask for it then with GET /printers/taskinfo?id=" + parTask->Id + ".";
    messages.push_back(Error("E101", text));
    reply = Envelope(messages);
    AddReceiptFields(reply, parJob.Operation, outcome, outcome.DeviceDateTime, 0, fpMem);
    reply["outcomeUnknown"] = true;
    mSettling.Add(parTask->Printer, {parTask, before, parJob.TotalCents, false});
  } else if (outcome.Kind == TOutcomeKind::Refused && outcome.StepsDone == 0 && outcome.BonOpen) {
    // Opened meanwhile by something else: the device refused the opening.
    messages = FlagMessages(outcome.Flags);
    messages.push_back(Error("E404", "A receipt is open on the device: " + ResetAdvice(parTask->Printer) +
                                         ". The device said: " + model::Trim(outcome.Text)));
    reply = Envelope(messages);
    AddNoReceipt(reply, parJob.Operation);
  } else {
    // Refused part-way: the document is open on the device and is ended as a reset ends it, never
    // left open: voided, or once paid (the devices will not void it then) closed and printed.
    std::optional<TDeviceOutcome> ended;
    if (outcome.Kind == TOutcomeKind::Refused && outcome.StepsDone > 0) {
      ended = EndOpenDocument(parJobs, parAddress);
      messages.push_back(EndingMessage(*ended, parTask->Printer));
    }
    reply = Envelope(messages);
    AddNoReceipt(reply, parJob.Operation);
    if (ended && Printed(*ended)) {
      reply["receiptNumber"] = ended->BonNo;
      if (IsInvoiceOperation(parJob.Operation))
        reply["invoiceNumber"] = !outcome.InvoiceNo.empty() ? outcome.InvoiceNo : ended->InvoiceNo;
    }
  }
  FinishTask(parTask, reply);
}

}  // namespace serve
