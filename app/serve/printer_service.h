#pragma once
// The operations of the HTTP API on the printers, apart from HTTP itself: each returns the status
// code and the JSON body of the reply. Queued operations become tasks: checked whole first, then
// journaled when they may change the device, queued on their printer and waited for as asked. A
// refusal of a task the client named is that task's outcome.
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app/serve/envelope.h"
#include "app/serve/printer_registry.h"
#include "app/serve/receipt_settling.h"
#include "app/serve/task_journal.h"
#include "app/serve/task_table.h"

namespace serve {

// How a request ended; the router alone turns it into an HTTP status.
enum class TReplyKind {
  Done,           // Body is the answer
  Invalid,        // the request does not say what it must (a body, a query value)
  NoSuchPrinter,  // no printer has the id
  NoSuchRoute,    // no operation has the path
  WrongMethod,    // the path takes another method
  NotReady,       // the printers are being detected
  Busy,           // a detection runs or tasks wait
  Forbidden,      // this client may not ask it
};

struct TReply {
  TReplyKind Kind = TReplyKind::Done;
  nlohmann::ordered_json Body;  // Done: the answer
  // Otherwise: what went wrong, and the member of the request it concerns (empty: none named).
  std::string Title, Member, Detail;
  // The time the device work of a status request took, in microseconds (0: none).
  long long DeviceMicros = 0;
};

TReply Done(nlohmann::ordered_json parBody, long long parDeviceMicros = 0);
TReply Problem(TReplyKind parKind, std::string parTitle, std::string parMember = {}, std::string parDetail = {});

using TQuery = std::map<std::string, std::string>;

class TServiceSettings;
class TSupportDesk;

class TPrinterService {
public:
  using TLog = std::function<void(const std::string&)>;
  // parJournal may be null (no task survives a restart).
  TPrinterService(IDeviceJobs& parJobs, std::vector<TConfiguredPrinter> parConfigured,
                  std::unique_ptr<TTaskJournal> parJournal, TLog parLog);
  ~TPrinterService();
  TPrinterService(const TPrinterService&) = delete;
  TPrinterService& operator=(const TPrinterService&) = delete;

  // GET /service/detect: 200 once done, 423 when a detection runs or tasks are waiting.
  TReply Detect();
  TReply Printers() const;
  TReply Printer(const std::string& parId) const;
  TReply Status(const std::string& parId);
  TReply TaskInfo(const TQuery& parQuery) const;
  // POST /printers/{id}/{operation}, and GET .../cash.
  TReply Submit(const std::string& parId, const std::string& parOperation, const std::string& parBody,
                const TQuery& parQuery);
  // Every operation name Submit knows, carried out or not.
  static bool IsOperation(const std::string& parOperation);
  // Every task of this run and those the journal kept (GET /service/tasks).
  const TTaskTable& Tasks() const { return mTasks; }
  // Stops the queues and wakes every waiting request.
  void Shutdown();

  // The settings the /service routes show and change (none: those routes are not found). A
  // detection probes the serial ports while they say so, and finds the printers they configure.
  void Administer(TServiceSettings& parSettings);
  TServiceSettings* Settings() const { return mSettings; }
  // The wire-trace switch and the check reports (none: the check is not offered).
  void Equip(TSupportDesk& parDesk) { mDesk = &parDesk; }
  TSupportDesk* Desk() const { return mDesk; }
  // POST /printers/{id}/check: the device check on the printer's queue; its report is kept by the desk.
  TReply Check(const std::string& parId);

  // The printers configured now take part from the next detection on, and parChanged, just added or
  // removed, at once (see TPrinterRegistry::SetConfigured): empty text, or why it is not served.
  void Reconfigure();
  std::string Reconfigure(const std::string& parChanged);
  // POST /service/printers/try: the status of the device at parAddress, as a printer's status, with
  // its serial and fiscal memory numbers; nothing is stored. A device the service serves at that
  // address is asked through its queue, between its tasks.
  TReply Try(TDeviceAddress parAddress);
  // Ports just excluded: the printers a probe found there are dropped at once.
  void LeavePortsAlone(const std::vector<std::string>& parPorts) { mRegistry.DropProbed(parPorts); }
  bool Detecting() const { return mRegistry.Detecting(); }

private:
  struct TJob;
  IDeviceJobs& mJobs;
  TReply Enqueue(const std::shared_ptr<TPrinter>& parPrinter, const std::string& parOperation,
                 std::unique_ptr<TJob> parJob, const std::string& parTaskId, std::chrono::milliseconds parWait,
                 std::chrono::milliseconds parDeadline);
  TReply Refuse(const std::shared_ptr<TPrinter>& parPrinter, const std::string& parOperation,
                const std::vector<TMessage>& parRefusals, const std::string& parTaskId,
                std::chrono::milliseconds parWait);
  TReply AwaitTask(const std::shared_ptr<TTask>& parTask, std::chrono::milliseconds parWait);
  void RunTask(const std::shared_ptr<TTask>& parTask, const TJob& parJob, IDeviceJobs& parJobs,
               TDeviceAddress& parAddress);
  void FinishTask(const std::shared_ptr<TTask>& parTask, nlohmann::ordered_json parReply);
  TPrinterProps PropsOf(const TPrinter& parPrinter) const;
  // The receipt's job: the receipt state first (a receipt open already stops it), the journal's
  // accepted line with it, then the job; an outcome not known is settled later.
  void RunReceipt(const std::shared_ptr<TTask>& parTask, const TJob& parJob, IDeviceJobs& parJobs,
                  TDeviceAddress& parAddress);
  // Each false (and the task finished with the reason) when its line cannot be written.
  bool Journal(const std::shared_ptr<TTask>& parTask, const std::function<void()>& parWrite);
  bool JournalAccepted(const std::shared_ptr<TTask>& parTask);
  bool JournalBegan(const std::shared_ptr<TTask>& parTask, const TReceiptFacts& parBefore);
  // Queues a settling of the printer's unknown outcomes and waits for it at most parWait.
  void SettleSoon(const std::string& parPrinter, std::chrono::milliseconds parWait);

  // The registry goes first: its queues finish or drop their tasks into the table and the journal.
  TLog mLog;
  std::unique_ptr<TTaskJournal> mJournal;
  TTaskTable mTasks;
  TReceiptSettling mSettling;
  TPrinterRegistry mRegistry;
  TServiceSettings* mSettings = nullptr;
  TSupportDesk* mDesk = nullptr;
};

// The reply of a task that was accepted and never finished: the service stopped while it ran.
nlohmann::ordered_json InterruptedReply(const std::string& parOperation);

}  // namespace serve
