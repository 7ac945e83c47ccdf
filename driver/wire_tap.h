#pragma once
// What a driver tells the wire trace (support/wire_trace.h): each request frame as written, the
// bytes that came back, and how the reply was judged, with times in milliseconds. Passwords the
// driver was told to keep out (the LAN password, an operator's password while it is sent) are shown
// as asterisks, and so are the checksum bytes of a frame that carried one, which would give a short
// password away.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "model/fp_result.h"
#include "platform/clock.h"
#include "support/wire_trace.h"

namespace driver {

class TWireTap {
public:
  // parLine names the device's line in every entry (a port, or host:port); parSecrets are in the
  // code page of the wire and must outlive the tap.
  TWireTap(support::ITrace& parTrace, const platform::IClock& parClock, std::string parLine,
           const std::vector<std::string>& parSecrets);
  ~TWireTap();
  TWireTap(const TWireTap&) = delete;
  TWireTap& operator=(const TWireTap&) = delete;

  // A request goes out (again, from the second attempt on); parData is the data field as framed.
  void BeginRequest(std::uint8_t parCommand, int parSequenceByte, const std::string& parData, int parAttempt);
  void Sent(const std::uint8_t* parBytes, std::size_t parCount);
  void Received(const std::uint8_t* parBytes, std::size_t parCount);
  // How the attempt's reply was judged; parOlderReply: it answered an earlier request. Writes the
  // attempt's entries.
  void Judged(const model::TFpResult& parResult, bool parOlderReply, std::uint8_t parWaitByte);

  // The trace's view of bytes: hex pairs, then the text (Windows-1251 decoded, control bytes by
  // name as <STX>), hidden bytes as ** and *.
  static std::string Render(const std::vector<std::uint8_t>& parBytes, const std::vector<bool>& parHidden);
  // Which bytes a secret covers: fields (between control bytes, "," and ";") equal to one of them.
  static std::vector<bool> HiddenFields(const std::vector<std::uint8_t>& parBytes,
                                        const std::vector<std::string>& parSecrets);

private:
  std::string Stamp() const;
  void WriteNow(const std::string& parLine);
  void FlushBrokenOff();

  support::ITrace& mTrace;
  const platform::IClock& mClock;
  std::string mLine;
  const std::vector<std::string>& mSecrets;
  bool mInRequest = false;
  std::string mHeader;      // "> 4Ah seq 23h": the request under way
  std::string mData;        // its data field
  std::string mPending;     // the attempt's lines, written once it is judged
  std::vector<std::uint8_t> mInbound;
  std::int64_t mSentAt = 0, mLastByteAt = 0;
};

}  // namespace driver
