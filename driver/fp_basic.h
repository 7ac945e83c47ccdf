#pragma once
// The abstract fiscal-device driver: transport (serial or TCP), vendor tables, status bits and the
// virtual operations that the script interpreter, the run flow and discovery call.
//
// Concrete drivers are `final` and call InitVendorData() first in their constructor body (a virtual
// call from the base constructor would not reach them).
//
// A class that overrides one overload of SendCommand or SetDateTime must bring the others back into
// scope with `using TFpBasic::SendCommand;` / `using TFpBasic::SetDateTime;`.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/baud_rate.h"
#include "model/date_time.h"
#include "model/decimal.h"
#include "model/device_info.h"
#include "model/fp_command.h"
#include "model/fp_result.h"
#include "model/operations.h"
#include "model/receipt_state.h"
#include "model/status_bits.h"
#include "model/vendor_const.h"
#include "driver/status_layout.h"
#include "driver/transport.h"
#include "platform/serial_port.h"
#include "support/context.h"

namespace driver {

class TWireTap;

using model::TDateTime;
using model::TDateTimeParts;
using model::TDecimal;
using model::TFpResult;
using TFpResultPtr = std::unique_ptr<TFpResult>;

class TFpBasic {
public:
  // The context must outlive the driver.
  explicit TFpBasic(const support::TContext& parContext);
  virtual ~TFpBasic();
  TFpBasic(const TFpBasic&) = delete;
  TFpBasic& operator=(const TFpBasic&) = delete;

  // ---- virtual operations, in slot order ----
  virtual void InitVendorData() = 0;  // 0
  virtual TFpResultPtr FiscalBonStart(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                      const std::string& parUnp);  // 1
  virtual TFpResultPtr FiscalBonStorno(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                       const std::string& parUnp, const std::string& parStornoReason,
                                       const std::string& parStornoDocNo, const TDateTimeParts& parStornoDocDateTime,
                                       const std::string& parStornoFpMem);  // 2
  virtual TFpResultPtr FiscalBonItem(const std::string& parText1, const std::string& parText2,
                                     const std::string& parDepartment, const TDecimal& parPrice,
                                     const TDecimal& parQuantity);     // 3
  virtual TFpResultPtr FiscalBonTextLine(const std::string& parText);  // 4
  // A zero amount pays the whole rest of the receipt.
  virtual TFpResultPtr FiscalBonTotal(const std::string& parText1, const std::string& parText2,
                                      const std::string& parPaymentCode, const TDecimal& parAmount);  // 5
  virtual TFpResultPtr FiscalBonEnd();                                                                // 6
  virtual TFpResultPtr FiscalBonCancel();                                                             // 7
  virtual TFpResultPtr CashInOut(const TDecimal& parAmount);  // 8; negative: cash out
  virtual TFpResultPtr XReport();                             // 9
  virtual TFpResultPtr ZReport();                             // 10
  virtual TFpResultPtr ReportPeriodShort(const TDateTimeParts& parFrom, const TDateTimeParts& parTo);  // 11
  // 12: base body records RequestRaw ("0x" + 4 hex digits + ": " + data); engines call it first.
  virtual void SendCommand(std::uint8_t parCommand, const std::string& parData, TFpResult& Result, bool parFast);
  // 13: sends the family's status request (mStatusLayout) and takes the device number, the
  // fiscal-memory number and the model from its reply; a transport error becomes an fprError result.
  virtual TFpResultPtr GetStatus(bool parFast);  // 13
  // 14: the clock where mStatusLayout finds it in the DateTimeGet reply; 0 when it cannot be read.
  virtual TDateTime GetDateTime();                                        // 14
  virtual void SetDateTime(TDateTime parDateTime, TFpResult& parResult);  // 15
  virtual bool CheckModel(const TFpResult& parFpResult);                  // 16
  // The drawer's cash, read without printing, in CashSum of the result.
  virtual TFpResultPtr CashRead();
  // A copy of the last receipt; the device marks it as a duplicate.
  virtual TFpResultPtr PrintDuplicate();
  // One request as the caller wrote it, the reply's data in ResponseRaw; a reply that answers an
  // earlier request ends it as an error rather than sending it again under a new sequence byte.
  virtual TFpResultPtr RawRequest(std::uint8_t parCommand, const std::string& parData);
  // Whether a receipt is open, how far it is paid and the last receipt number, read without changing
  // anything on the device; parState is filled only when the result is fprOk. A reply that does not
  // read as the family's layout is an fprError that quotes it.
  virtual TFpResultPtr ReadReceiptState(model::TReceiptState& parState);

  // ---- receipt steps beyond the script's ----
  // A sale with a price modifier or a department in the family's own layout; a plain sale is
  // FiscalBonItem's. By default, and for what the family's layout has no field for, a refusal that
  // sends nothing.
  virtual TFpResultPtr FiscalBonSale(const model::TSale& parSale);
  // Prints the subtotal, with a discount or surcharge on it when given.
  virtual TFpResultPtr FiscalBonSubtotal(const std::optional<model::TPriceModifier>& parModifier);
  // An invoice opened for the buyer: the family's range check first where it can read the range,
  // the recipient inline where the family takes it in the opening. InvoiceNo of the result is the
  // number when the family knows it by then. By default a refusal that sends nothing.
  virtual TFpResultPtr FiscalBonInvoice(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                        const std::string& parUnp, const model::TRecipient& parRecipient);
  // A credit note reversing parOpen.InvoiceNo; parReasonCode is the family's storno reason code.
  virtual TFpResultPtr FiscalBonCreditNote(const std::string& parOperatorCode, const std::string& parOperatorPassword,
                                           const std::string& parReasonCode, const model::TStornoOpening& parOpen);
  // The recipient of the open invoice or credit note, after full payment.
  virtual TFpResultPtr FiscalBonRecipient(const model::TRecipient& parRecipient);
  // The model name the device reports where its status reply does not carry it (Tremol's version
  // read); empty when the family has no such read or the device does not answer it. Sends nothing by
  // default.
  virtual std::string ReadModelName();
  // The family's payment code for the type; empty when it has none.
  std::optional<std::string> PaymentTypeCode(model::TPaymentType parType) const;
  // Ends an open receipt that the device would not cancel: what is still due paid in cash (not
  // sent when parState tells it is paid in full), then the closing. A device keeps an invoice or a
  // credit note open until it has its recipient: when the closing is refused, parPlaceholder goes
  // in as the recipient, parUsedPlaceholder becomes true, and the closing is sent again.
  virtual TFpResultPtr PayRestAndClose(const model::TReceiptState& parState, const model::TRecipient& parPlaceholder,
                                       bool& parUsedPlaceholder);

  // ---- command dispatch and clock ----
  // Looks the vendor byte up in the command table (throws "Недефинирана команда за вендора!").
  void SendCommand(model::TFpCommand parCommand, const std::string& parData, TFpResult& Result, bool parFast);
  // The clock request alone: its result, whose status bytes are decoded as every reply's are, and
  // in parClock the clock as GetDateTime reads it, also when the status bytes report a fault such
  // as paper out (0 when it cannot be read). A transport error becomes an fprError result, as in
  // GetStatus.
  TFpResultPtr ReadClock(TDateTime& parClock);
  // Fixed positions YYYY-MM-DD HH:MM[:SS]; empty = now. Throws on malformed text.
  TFpResultPtr SetDateTime(const std::string& parDateTime);
  // The same text read; none for empty text (now). Throws on malformed text.
  static std::optional<TDateTimeParts> ParseClockText(const std::string& parDateTime);

  // ---- receipt script ----
  // Runs the script text line by line (driver/operation_runner.h runs each line's operation); never throws.
  TFpResultPtr SendFile(const std::string& parFile, TDateTime parFpDateTime);

  // ---- configuration and transport ----
  // A serial port the driver makes at that speed in bits per second; it is opened by OpenPort (0:
  // it refuses to open).
  void InitSerial(const std::string& parComPort, int parBaudRate);
  // Lends an (open or closed) port; it stays the caller's.
  void Init(platform::ISerialPort* parCom);
  // A TCP device; connected by OpenPort.
  void Init(const std::string& parIpAddress, int parIpPort);

  // A closed port at that speed in bits per second (0: it refuses to open).
  static std::unique_ptr<platform::ISerialPort> CreatePort(const std::string& parComPort, int parBaudRate);

  // The password a device on the network expects on each connection (a Tremol on LAN or Wi-Fi;
  // empty: none) and the settings key it comes from, which the error names when the device refuses.
  void SetLanPassword(const std::string& parPassword, const std::string& parSettingName);

  // Opens (or reopens) the line; never throws: a line that does not open keeps the system's reason
  // for the error that reads and writes then raise. A device that refuses the connection (see
  // GreetLine) leaves it closed, and that reason is the whole error text.
  bool OpenPort();
  // Why the line is not open, with the system's reason when the last open gave one: the text of
  // the error that reads and writes on it raise.
  std::string NotOpenText() const;
  // Whether the device took the last connection but refused to serve it.
  bool OpenRefused() const { return mOpenRefused; }
  void ClosePort();
  void ClearBuffers();
  // Throw model::EInOutError, with the system's reason, when the line is not open.
  void Write(const std::uint8_t* Buffer, std::size_t Count);
  std::size_t Read(std::uint8_t* Buffer, std::size_t Count);
  // Waits up to parWaitMs for the first bytes, then returns what has arrived (0: nothing came).
  std::size_t ReadWait(std::uint8_t* Buffer, std::size_t Count, int parWaitMs);

  // How an exchange waits for the reply. Early (the default): it takes bytes as they arrive and ends
  // as soon as the reply is in; silence, wait bytes and spoiled replies still end, resend and report
  // at the moments the fixed pauses would. Fixed (settings key ExchangeTiming=Fixed): the engines'
  // fixed pauses after writing and after every read, for a device that needs them.
  bool EarlyCompletion() const;

  // A password the wire trace shows as asterisks, in every request until it is forgotten (UTF-8).
  void KeepOutOfTrace(const std::string& parSecret);
  void ForgetTraceSecret(const std::string& parSecret);

  // Whether closing a receipt reads the device and fiscal-memory numbers again, and a cash move its
  // document number, for Return.txt (the default). A caller that knows the device and does not
  // report a cash move's number (the service) turns these reads off.
  void SetReadsForReturnFile(bool parOn) { mReadsForReturnFile = parOn; }

  // ---- read access for discovery, the interpreter and tests ----
  const support::TContext& Context() const { return *mContext; }
  bool IsConnected() const;
  // The number of the last request this driver framed (0: none yet). A driver that takes over a line
  // right after another continues after that number: a device that still holds the other driver's
  // last request would take a request with the same sequence byte for a resend and answer it with
  // the other request's reply.
  virtual int LastSequenceNo() const { return 0; }
  virtual void ContinueSequenceAfter(int /*parSequenceNo*/) {}
  bool IsIpComm() const { return mIsIpComm; }
  const std::string& ComPort() const { return mComPort; }
  int ComBaudRate() const { return mComBaudRate; }  // bits per second; 0: the speed named none
  const std::string& VendorLetters() const { return mFpVendorLetters; }
  const std::string& DefaultOperatorCode() const { return mDefaultOperatorCode; }
  const std::string& DefaultPassword() const { return mDefaultPassword; }
  const std::string& DefaultOperatorStornoCode() const { return mDefaultOperatorStornoCode; }
  const std::string& DefaultStornoPassword() const { return mDefaultStornoPassword; }
  const model::TFPVendorConstList<model::TFpCommand>& CommandTable() const { return mCommandTable; }
  const model::TFPVendorConstList<model::TFpResultType>& ResultTable() const { return mResultTable; }
  const model::TFPStatusList& StatusList() const { return mStatusList; }

  model::TFpDeviceType FpType = model::TFpDeviceType::fpdtNone;

protected:
  // Raises the abstract-call error for an operation this family does not provide.
  [[noreturn]] static void Abstract(const char* operation);
  // Sends one logical command with full retries into a new result, which the caller owns.
  TFpResultPtr Send(model::TFpCommand parCommand, const std::string& parData);
  // The same for a command the family's table does not name.
  TFpResultPtr SendCode(std::uint8_t parCommand, const std::string& parData);
  // New result with fprError, the message and the computer name in FpNo (GetStatus's exception path).
  void FillExceptionResult(TFpResult& result, const std::string& message) const;
  // The open line; throws model::EInOutError, with the system's reason, when it is not open.
  ITransport& OpenTransport();
  // Waits on the line until bytes arrive or the monotonic clock reaches parUntilMs (a last look at
  // that moment included); returns how many bytes were taken.
  std::size_t ReadUntil(std::uint8_t* Buffer, std::size_t Count, std::int64_t parUntilMs);
  // Sleeps until the monotonic clock reaches that moment; at once when it has.
  void SleepUntil(std::int64_t parMomentMs) const;
  void Pause(int parMs) const { mContext->Sleeper().SleepMs(parMs); }
  // The wire trace of this line while the context's trace is on; null otherwise.
  TWireTap* Tap();
  // Logs, once per line and run, that the line hands back what is sent on it.
  void NoteLineEcho() const;
  // Runs once the line has opened, before any request on it: what the family sends first on a new
  // connection. model::EConnectionRefused closes the line again, nothing more sent.
  virtual void GreetLine() {}

  const support::TContext* mContext;
  bool mIsIpComm = false;
  std::unique_ptr<ITransport> mTransport;  // none until Init
  std::string mComPort;
  int mComBaudRate = 9600;
  std::string mIpAddress;
  int mIpPort = 0;
  std::string mOpenError;     // the system's reason the last open failed; empty when it did not
  bool mOpenRefused = false;  // the device refused the last connection: mOpenError says why
  std::string mLanPassword;
  std::string mLanPasswordSetting = "LanPassword";
  std::vector<std::string> mTraceSecrets;  // Windows-1251, as they go on the wire
  std::unique_ptr<TWireTap> mTap;
  bool mReadsForReturnFile = true;
  std::string mFpNo;
  std::string mFpVendorLetters;
  std::string mDefaultOperatorCode;
  std::string mDefaultPassword;
  std::string mDefaultOperatorStornoCode;
  std::string mDefaultStornoPassword;
  model::TFPVendorConstList<model::TFpCommand> mCommandTable;
  model::TFPVendorConstList<model::TFpResultType> mResultTable;
  model::TFPStatusList mStatusList;
  TStatusLayout mStatusLayout;  // the family's own, set by its constructor
  // The payment types the family has a code for, set by its constructor.
  std::vector<std::pair<model::TPaymentType, std::string>> mPaymentTypeCodes;
};

// A result that refuses a step without sending anything.
TFpResultPtr Refusal(const std::string& parText);

// Adds the frame sequence number shared by both protocol engines. The sequence byte is 20h + the
// number; the first request of a driver carries 22h, and the number wraps from the family's highest
// back to 1 (21h), since devices act only on the sequence bytes their manuals document.
class TFpSimple : public TFpBasic {
public:
  explicit TFpSimple(const support::TContext& parContext) : TFpBasic(parContext) {}
  using TFpBasic::SendCommand;
  int SequenceNo() const { return mSequenceNo; }
  int LastSequenceNo() const override { return mSequenceNo; }
  void ContinueSequenceAfter(int parSequenceNo) override {
    if (parSequenceNo >= 1 && parSequenceNo <= mMaxSequenceNo) mSequenceNo = parSequenceNo;
  }
  int MaxSequenceNo() const { return mMaxSequenceNo; }
  TFpResultPtr RawRequest(std::uint8_t parCommand, const std::string& parData) override;

  // Fills the result from a received frame.
  virtual void ParseResponse(const std::uint8_t* parBuffer, std::size_t parStart, std::size_t parCount,
                             TFpResult& Result) = 0;  // 17

protected:
  // After a reply that answers another command (the device took the request for a resend of the
  // last one it received and repeated its last message): the first time the number moves on, the
  // change is logged and true comes back (send the request again under the new number); a second
  // time Result becomes an error in the response and false comes back. The only case in which a
  // request goes out under a new number: a lost or spoiled reply is answered by the same frame, so
  // that a sale is never made twice.
  bool RenumberAfterOlderReply(std::uint8_t parCommand, bool& parRenumbered, TFpResult& Result);
  // 2, 3, ..., mMaxSequenceNo, 1, 2, ...
  void NextSequenceNo() { mSequenceNo = mSequenceNo + 1 > mMaxSequenceNo ? 1 : mSequenceNo + 1; }
  int mSequenceNo = 1;
  // The highest number before the wrap: Daisy and Datecs C keep the 21h-E8h cycle (both take up to
  // FFh); Datecs A/B and Eltrade stop at 7Fh (5Fh), Tremol at 9Fh (7Fh).
  int mMaxSequenceNo = 200;

private:
  // False while a raw request is under way: the caller's request goes out under one number only.
  bool mRenumberAllowed = true;
};

}  // namespace driver
