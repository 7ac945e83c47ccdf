/*
 * Keeps a device's named status bits in registration order and looks them up by code with ASCII
 * case folding. Add registers each code once. SetStatusBit updates a registered bit's state and
 * error details. The Get methods turn the set bits into CR LF text lines for the results.
 */
#include "model/status_bits.h"

#include "model/errors.h"
#include "model/text.h"

namespace model {

TFPStatusBit::TFPStatusBit(std::string parCode, bool parIsSet, bool parIsForError, std::string parText,
                           std::string parErrorResolveSuggestion)
    : Code(std::move(parCode)),
      IsSet(parIsSet),
      IsForError(parIsForError),
      Text(std::move(parText)),
      ErrorResolveSuggestion(std::move(parErrorResolveSuggestion)) {}

// Delegates with IsSet false, so a new bit starts clear.
TFPStatusBit::TFPStatusBit(std::string parCode, bool parIsForError, std::string parText,
                           std::string parErrorResolveSuggestion)
    : TFPStatusBit(std::move(parCode), false, parIsForError, std::move(parText), std::move(parErrorResolveSuggestion)) {
}

void TFPStatusList::Add(std::unique_ptr<TFPStatusBit> bit) {
  // A null bit, or a code already present in any letter case, is dropped: the first registration
  // wins, and the rejected bit is freed when the argument goes out of scope.
  if (!bit || Find(bit->Code)) return;
  mBits.push_back(std::move(bit));
}

void TFPStatusList::Add(const std::string& code, bool isForError, const std::string& text,
                        const std::string& suggestion) {
  Add(std::make_unique<TFPStatusBit>(code, isForError, text, suggestion));
}

void TFPStatusList::Add(const std::string& code, bool isForError, const std::string& text, TStatusMeaning meaning) {
  // This overload takes no suggestion and sets Meaning after construction.
  auto bit = std::make_unique<TFPStatusBit>(code, isForError, text);
  bit->Meaning = meaning;
  Add(std::move(bit));
}

// Linear scan returning the first match, or nullptr when no code matches.
TFPStatusBit* TFPStatusList::Find(const std::string& code) {
  for (auto& bit : mBits)
    if (IEquals(bit->Code, code)) return bit.get();
  return nullptr;
}

void TFPStatusList::SetStatusBit(const std::string& parCode, bool parIsSet) {
  // An unknown code is ignored here.
  if (TFPStatusBit* bit = Find(parCode)) bit->IsSet = parIsSet;
}

void TFPStatusList::SetStatusBit(const std::string& parCode, bool parIsSet, const std::string& parErrorCode,
                                 const std::string& parErrorText, const std::string& parErrorResolveSuggestion) {
  TFPStatusBit* bit = Find(parCode);
  if (!bit) return;
  bit->IsSet = parIsSet;
  // All three error details are replaced, even by empty strings, so details from an earlier call
  // do not survive.
  bit->ErrorCode = parErrorCode;
  bit->ErrorText = parErrorText;
  bit->ErrorResolveSuggestion = parErrorResolveSuggestion;
}

bool TFPStatusList::StatusBitIsSet(const std::string& parCode) const {
  for (const auto& bit : mBits)
    if (IEquals(bit->Code, parCode)) return bit->IsSet;
  // Unlike the setters, a query for an unknown code throws an ERuvexError that names the code.
  throw ERuvexError("Не е намерен статус бит с код " + parCode);
}

std::string TFPStatusList::GetStatusTexts() const {
  std::string s;
  // One line per set bit, with a leading blank and CR LF, in registration order.
  for (const auto& bit : mBits)
    if (bit->IsSet) s.append(" ").append(bit->Text).append("\r\n");
  return s;
}

std::string TFPStatusList::GetErrors() const {
  std::string s;
  for (const auto& bit : mBits) {
    // Only bits that are both error bits and set are listed. Each yields its text line, then a
    // line with its error code and text, which is just CR LF when both are empty.
    if (!bit->IsForError || !bit->IsSet) continue;
    s.append(" ").append(bit->Text).append(" \r\n");
    if (!bit->ErrorCode.empty()) s.append(bit->ErrorCode).append(" ");
    if (!bit->ErrorText.empty()) s.append(bit->ErrorText).append(" ");
    s.append("\r\n");
  }
  return s;
}

std::string TFPStatusList::GetErrorResolveSuggestions() const {
  std::string s;
  // Set error bits with an empty suggestion add no line.
  for (const auto& bit : mBits)
    if (bit->IsForError && bit->IsSet && !bit->ErrorResolveSuggestion.empty())
      s.append(bit->ErrorResolveSuggestion).append("\r\n");
  return s;
}

}  // namespace model
