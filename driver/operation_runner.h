#pragma once
// The one executor of typed operations (model/operations.h) on a driver, with the rules every job
// follows, from a script line or a JSON body alike: a receipt is opened only while the device clock
// is close to the computer's, an opening refused while a receipt is open says so, operator codes
// and passwords left empty come from the settings and then the family, and the job stops at the
// first step that fails.
#include <functional>
#include <string>

#include "driver/fp_basic.h"
#include "model/operations.h"

namespace driver {

class TOperationRunner {
public:
  // parFpDateTime: the device clock, read at the start of the job.
  TOperationRunner(TFpBasic& parDriver, TDateTime parFpDateTime);

  // Runs one step, named parRequest in its result. An opening is checked against the clock before
  // parBuild makes the operation, so a clock refusal comes before any fault of the step itself.
  // Raises what the driver or parBuild raises. False when the step failed: the job ends there.
  bool Run(bool parOpens, const std::function<model::TOperation()>& parBuild, std::string parRequest);
  bool Run(const model::TOperation& parOperation);

  bool Ran() const { return !mResult->Details.empty(); }
  // The job's result: every step in Details, the outcome of the last one; an empty result when no
  // step ran.
  TFpResultPtr Finish();
  // The job's result when an error was raised on the way: fprError with its message, the steps
  // done so far in Details.
  TFpResultPtr Fail(const std::string& parMessage);
  // Runs parSteps, which feeds this runner, and gives the job's result; what it raises becomes a
  // failed result with the steps done so far. Never raises.
  TFpResultPtr RunGuarded(const std::function<void(TOperationRunner&)>& parSteps);

private:
  TFpResultPtr Execute(const model::TOperation& parOperation);
  // The refusal when the device clock is too far from the computer's; null when it is close enough.
  TFpResultPtr ClockRefusal() const;

  TFpBasic& mDriver;
  TDateTime mFpDateTime;
  TFpResultPtr mResult;
};

// Ends the receipt, invoice or credit note open on the device so that none stays open: cancelled
// where the device allows it, otherwise paid in cash and closed (an invoice the device keeps open
// without its recipient gets PlaceholderRecipient() first). The result's text says what was done:
// "The open receipt was cancelled", "No receipt was open", or closed with its number (in FpBonNo)
// and, where a placeholder was printed, that the document must be corrected with a credit note.
// A refusal in the end is an error result that says the device would neither cancel nor close it.
TFpResultPtr EndOpenDocument(TFpBasic& parFp);
// The recipient printed on an invoice that had to be closed without its own.
const model::TRecipient& PlaceholderRecipient();

// Runs the operations in order until one fails; never raises.
TFpResultPtr RunOperations(TFpBasic& parDriver, const model::TOperationList& parOperations, TDateTime parFpDateTime);

}  // namespace driver
