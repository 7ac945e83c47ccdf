/*
 * Reads the receipt state of each family: a state command is sent, its reply is parsed into a
 * TReceiptState, and on framed and Tremol devices a last-number request follows while no receipt
 * is open. Each parser rejects a reply whose fields do not match the layout exactly. The Read
 * functions return a failed exchange unchanged and turn an unparsable reply into an error that
 * quotes the raw reply. parState is written only once every step has succeeded, so a failure
 * leaves the caller's state untouched.
 */
#include "devices/receipt_state.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "model/text.h"

namespace devices {

using model::TDecimal;
using model::TReceiptState;

namespace {

constexpr std::uint8_t kReceiptStateGet = 0x4C;  // Daisy, Datecs A, B, C, Eltrade
constexpr std::uint8_t kLastNumberGet = 0x71;    // Daisy, Datecs A, B, Eltrade, Tremol
constexpr std::uint8_t kTremolReceiptInfo = 0x72;

bool AllDigits(const std::string& parText) {
  return !parText.empty() && std::all_of(parText.begin(), parText.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<long long> Count(const std::string& parText) {
  const std::string text = model::Trim(parText);
  // Empty text fails AllDigits; the 18-digit cap keeps every accepted count within long long.
  if (!AllDigits(text) || text.size() > 18) return std::nullopt;
  return model::ParseInteger(text);
}

// A flag written as one of the digits 0 to parHighest.
std::optional<int> Flag(const std::string& parText, int parHighest) {
  const std::string text = model::Trim(parText);
  // With parHighest 1, only "0" or "1" is accepted; "2" or "10" gives no flag.
  if (text.size() != 1 || text[0] < '0' || text[0] > '0' + parHighest) return std::nullopt;
  return text[0] - '0';
}

// An amount with a decimal point as written; a whole number as parWhole says.
std::optional<TDecimal> Amount(const std::string& parText, TWholeAmounts parWhole) {
  const std::string text = model::Trim(parText);
  // Only signs, digits and a decimal point pass this check; anything else makes the amount
  // unreadable rather than guessed.
  if (text.empty() || text.find_first_not_of("+-0123456789.") != std::string::npos) return std::nullopt;
  const std::optional<TDecimal> value = TDecimal::Parse(text);
  // Text with a decimal point, and every amount under Units, is taken as written. Otherwise the
  // whole number counts cents, so "1250" under Cents becomes 12.50. A leading '+' is dropped
  // before the integer read.
  if (!value || text.find('.') != std::string::npos || parWhole == TWholeAmounts::Units) return value;
  const std::optional<long long> cents = model::ParseInteger(text.front() == '+' ? text.substr(1) : text);
  if (!cents) return std::nullopt;
  return TDecimal::FromUnits(*cents, 2);
}

// Paid in full: something was paid and it covers the amount.
bool Covers(const TDecimal& parPaid, const TDecimal& parAmount) {
  // Nothing paid never counts as covering, even when the amount is zero.
  return parPaid > TDecimal(0) && parPaid >= parAmount;
}

// The frame was sound, its data are not the layout: the device answered, and does not tell this.
driver::TFpResultPtr Unreadable(driver::TFpResultPtr parResult, const char* parWhat) {
  // The exchange itself succeeded, so the result is marked as an error here; without this the
  // caller would see fprOk with no state.
  parResult->ResultType = model::fprError;
  parResult->ResultText =
      std::string("The device's ") + parWhat + " cannot be read: \"" + parResult->ResponseRaw + "\"";
  return parResult;
}

driver::TFpResultPtr Ask(driver::TFpBasic& parFp, std::uint8_t parCommand, const std::string& parData) {
  auto result = std::make_unique<model::TFpResult>();
  parFp.SendCommand(parCommand, parData, *result, false);
  return result;
}

// 71h while no receipt is open; the first result that is not fprOk ends it.
driver::TFpResultPtr WithLastNumber(driver::TFpBasic& parFp, driver::TFpResultPtr parReply, TReceiptState parFound,
                                    TReceiptState& parState) {
  if (!parFound.Open) {
    driver::TFpResultPtr number = Ask(parFp, kLastNumberGet, "");
    // A failed 71h ends the read with its own result, and parState is not written.
    if (number->ResultType != model::fprOk) return number;
    parFound.LastNumber = ParseDocumentNumber(number->ResponseRaw);
    if (!parFound.LastNumber) return Unreadable(std::move(number), "last receipt number");
  }
  // This is the only point where the framed and Tremol reads store the state, after the optional
  // number read has succeeded.
  parState = parFound;
  return parReply;
}

}  // namespace

std::optional<TReceiptState> ParseFramedReceiptState(const std::string& parReply, TWholeAmounts parWhole) {
  const std::vector<std::string> f = model::SplitAll(parReply, ",");
  // Three to five fields are accepted; the fourth and fifth are optional.
  if (f.size() < 3 || f.size() > 5) return std::nullopt;
  const auto open = Flag(f[0], 1);
  const auto items = Count(f[1]);
  const auto amount = Amount(f[2], parWhole);
  if (!open || !items || !amount) return std::nullopt;
  TReceiptState state;
  state.Open = *open == 1;
  state.Items = items;
  state.Amount = amount;
  if (f.size() >= 4) {
    const auto tender = Amount(f[3], parWhole);
    if (!tender) return std::nullopt;
    // With five fields, Paid stays unset, and the receipt counts as fully paid once a payment was
    // made and the remainder is zero or below.
    if (f.size() == 5) {
      const auto remainder = Amount(f[4], parWhole);
      if (!remainder) return std::nullopt;
      if (state.Open) state.FullyPaid = *tender > TDecimal(0) && *remainder <= TDecimal(0);
    } else {
      // With four fields, "1,2,1500,1500" under Cents gives an amount of 15.00 and a payment of
      // 15.00, so the open receipt counts as fully paid.
      state.Paid = tender;
      if (state.Open) state.FullyPaid = Covers(*tender, *amount);
    }
  }
  return state;
}

std::optional<long long> ParseDocumentNumber(const std::string& parReply) { return Count(parReply); }

std::optional<TReceiptState> ParseDatecsCReceiptState(const std::string& parReply) {
  // The reply must end with a TAB, which is cut off so that the split yields exactly six fields;
  // the first field, the error code, must be "0".
  if (parReply.empty() || parReply.back() != '\t') return std::nullopt;
  const std::vector<std::string> f = model::SplitAll(parReply.substr(0, parReply.size() - 1), "\t");
  if (f.size() != 6 || model::Trim(f[0]) != "0") return std::nullopt;
  const auto open = Flag(f[1], 4);
  const auto number = Count(f[2]);
  const auto items = Count(f[3]);
  const auto amount = Amount(f[4], TWholeAmounts::Units);
  const auto paid = Amount(f[5], TWholeAmounts::Units);
  if (!open || !number || !items || !amount || !paid) return std::nullopt;
  TReceiptState state;
  state.Open = *open != 0;
  // The open flag runs from 0 to 4; any value of 2 or more marks a storno receipt.
  state.Storno = *open >= 2;
  state.Items = items;
  state.Amount = amount;
  state.Paid = paid;
  (state.Open ? state.OpenNumber : state.LastNumber) = number;
  if (state.Open) state.FullyPaid = Covers(*paid, *amount);
  return state;
}

std::optional<TReceiptState> ParseTremolReceiptInfo(const std::string& parReply) {
  const std::vector<std::string> f = model::SplitAll(model::Trim(parReply), ";");
  if (f.size() < 20) return std::nullopt;
  const auto open = Flag(f[0], 1);
  const auto items = Count(f[1]);
  const auto finalized = Flag(f[9], 1);
  const auto number = Count(f[19]);
  if (!open || !items || !finalized || !number) return std::nullopt;
  TReceiptState state;
  state.Open = *open == 1;
  state.Items = items;
  std::int64_t cents = 0;
  // Eight sum fields are read as cents: fields 2 to 4 and 14 to 18. Each must be between 0 and
  // 10^18, so their total of at most 8·10^18 still fits in int64.
  for (const std::size_t i : {2, 3, 4, 14, 15, 16, 17, 18}) {
    const auto sum = Amount(f[i], TWholeAmounts::Units);
    const auto units = sum ? sum->Units(2) : std::nullopt;
    if (!units || *units < 0 || *units > 1'000'000'000'000'000) return std::nullopt;
    cents += *units;
  }
  state.Amount = TDecimal::FromUnits(cents, 2);
  if (state.Open) {
    // The finalized flag alone decides full payment. A closed receipt's number is left unset here
    // for 71h to supply.
    state.FullyPaid = *finalized == 1;
    state.OpenNumber = number;
  }
  return state;
}

driver::TFpResultPtr ReadFramedReceiptState(driver::TFpBasic& parFp, TReceiptState& parState, TWholeAmounts parWhole) {
  driver::TFpResultPtr read = Ask(parFp, kReceiptStateGet, "T");
  if (read->ResultType != model::fprOk) return read;
  std::optional<TReceiptState> state = ParseFramedReceiptState(read->ResponseRaw, parWhole);
  if (!state) return Unreadable(std::move(read), "receipt state");
  return WithLastNumber(parFp, std::move(read), *state, parState);
}

driver::TFpResultPtr ReadDatecsCReceiptState(driver::TFpBasic& parFp, TReceiptState& parState) {
  // Datecs C takes no data here, and its reply already carries the number.
  driver::TFpResultPtr read = Ask(parFp, kReceiptStateGet, "");
  if (read->ResultType != model::fprOk) return read;
  const std::optional<TReceiptState> state = ParseDatecsCReceiptState(read->ResponseRaw);
  if (!state) return Unreadable(std::move(read), "receipt state");
  parState = *state;
  return read;
}

driver::TFpResultPtr ReadTremolReceiptState(driver::TFpBasic& parFp, TReceiptState& parState) {
  driver::TFpResultPtr read = Ask(parFp, kTremolReceiptInfo, "");
  if (read->ResultType != model::fprOk) return read;
  std::optional<TReceiptState> state = ParseTremolReceiptInfo(read->ResponseRaw);
  if (!state) return Unreadable(std::move(read), "receipt state");
  return WithLastNumber(parFp, std::move(read), *state, parState);
}

}  // namespace devices
