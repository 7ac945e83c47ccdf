#pragma once
// The receipt-state reads of every family: the layouts of their replies, read into
// model::TReceiptState, and the exchanges that ask for them. A reply that does not read as its
// layout gives no state, never a guess.
#include <optional>
#include <string>

#include "driver/fp_basic.h"
#include "model/receipt_state.h"

namespace devices {

// How a framed family writes the amounts of its 4Ch reply when they carry no decimal point.
enum class TWholeAmounts { Cents, Units };

// Daisy, Datecs A and B, Eltrade: 4Ch with "T" answers Open,Items,Amount[,Tender[,Remainder]].
// Daisy's Tender is the last payment and Remainder what is still due; the others give the Tender
// alone, read as all that was paid.
std::optional<model::TReceiptState> ParseFramedReceiptState(const std::string& parReply, TWholeAmounts parWhole);
// 71h (and Tremol's 71h): the number of the last receipt or document, digits only.
std::optional<long long> ParseDocumentNumber(const std::string& parReply);
// Datecs C: 4Ch answers Err TAB IsOpen TAB Number TAB Items TAB Amount TAB Payed TAB; Number is the
// open receipt's while one is open, the last one's otherwise.
std::optional<model::TReceiptState> ParseDatecsCReceiptState(const std::string& parReply);
// Tremol: 72h answers twenty ";"-separated fields: IsOpen, SalesNum, three tax-group sums, ...,
// PaymentFinalized (10th), ..., five more sums, CurrentReceiptNumber (20th).
std::optional<model::TReceiptState> ParseTremolReceiptInfo(const std::string& parReply);

// The exchanges: 4Ch "T", then 71h while no receipt is open (the number is of no use while one is).
driver::TFpResultPtr ReadFramedReceiptState(driver::TFpBasic& parFp, model::TReceiptState& parState,
                                            TWholeAmounts parWhole);
// 4Ch alone.
driver::TFpResultPtr ReadDatecsCReceiptState(driver::TFpBasic& parFp, model::TReceiptState& parState);
// 72h, then 71h while no receipt is open.
driver::TFpResultPtr ReadTremolReceiptState(driver::TFpBasic& parFp, model::TReceiptState& parState);

}  // namespace devices
