/*
 * Turns the bytes a driver sends into timed output for one emulated device. Feed keeps unfinished
 * bytes in mPending, throws away a stale partial frame and lets the family codec cut whole frames
 * from the front. Each request goes to Answer. Answer takes the fault rules for its command,
 * decides whether it repeats the last exchange, gets a reply from the personality and records it
 * in mLast, and Schedule shapes the bytes into chunks. Under device timing, Time lays those chunks
 * on a line timeline; otherwise they are appended as they are. mLast and mLastSent carry state
 * from one request to the next, and the constructor can seed mLast.
 */
#include "emulator/emu_device.h"

#include <algorithm>
#include <cstdio>

#include "emulator/device_time.h"
#include "platform/cp1251.h"

namespace emulator {

// Writes two uppercase hex digits per byte, high nibble first, so "1,1" becomes "312C31"; empty
// input gives an empty string.
std::string HexBytes(std::string_view bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    out += kDigits[u >> 4];
    out += kDigits[u & 0xF];
  }
  return out;
}

std::string JournalLine(const TRequest& request) {
  char head[40];
  // A command above 0xFF prints with four digits so two-byte commands show whole; seq 0x22 with
  // command 0x5A gives "seq=22 cmd=5A".
  std::snprintf(head, sizeof head, request.Command > 0xFF ? "seq=%02X cmd=%04X" : "seq=%02X cmd=%02X", request.Seq,
                request.Command);
  return std::string(head) + " data=" + HexBytes(request.Data);
}

TEmuDevice::TEmuDevice(std::unique_ptr<IPersonality> personality, TFaultPlan faults, TJournal journal,
                       TEmuSettings settings)
    : mPersonality(std::move(personality)),
      mFaults(std::move(faults)),
      mJournal(std::move(journal)),
      mSettings(settings) {
  // Every rule in the plan is checked against the family once, here, so a rule the family cannot
  // honor stops the program at start rather than in mid-session.
  for (const TFaultRule& fault : mFaults.Rules()) {
    std::string why = mPersonality->CheckFault(fault);
    if (!why.empty()) throw EFaultRuleError("bad fault \"" + fault.Source + "\": " + why);
  }
  // The seeded request runs through the personality's Handle with no data, and its reply becomes
  // mLast, so a first request with that sequence byte can be answered as a repeat.
  if (mSettings.LastRequest) {
    // A request of an earlier session that the device carried out: its reply is the last message.
    const TEmuSettings::TLastRequest& given = *mSettings.LastRequest;
    if (given.Seq < 0 || given.Seq > 0xFF || given.Command < 0 || given.Command > mPersonality->Codec().MaxCommand())
      throw ESettingsError("the last request's sequence byte or command does not fit this family's frame");
    TRequest request;
    request.Seq = given.Seq;
    request.Command = given.Command;
    mLast = TLastExchange{request, mPersonality->Handle(request)};
  }
}

// A repeat needs the same sequence byte as mLast. Beyond that, the Frame setting overrides the
// family's rule. With a last request of seq 22h, command 4Ah and a new one of seq 22h, command
// 30h, the Seq rule calls it a repeat, but SeqAndCommand and Frame do not.
bool TEmuDevice::IsRepeat(const TRequest& request) const {
  if (!mLast || mLast->Request.Seq != request.Seq) return false;
  const TRepeatMatch match =
      mSettings.Repeat == TEmuSettings::TRepeatRule::Frame ? TRepeatMatch::Frame : mPersonality->SequenceRules().Repeat;
  switch (match) {
    case TRepeatMatch::Seq: return true;
    case TRepeatMatch::SeqAndCommand: return mLast->Request.Command == request.Command;
    // A well-formed frame follows from its sequence byte, command and data.
    case TRepeatMatch::Frame: return mLast->Request.Command == request.Command && mLast->Request.Data == request.Data;
  }
  // Reached only when the match value lies outside the enum's three cases.
  return false;
}

void TEmuDevice::Journal(const std::string& line) const {
  if (mJournal) mJournal(line);
}

std::vector<TOutChunk> TEmuDevice::Feed(std::string_view bytes, std::int64_t nowMs) {
  // A partial frame whose last byte is more than kStaleMs old is dropped before the new bytes join
  // it: last byte at 1000 ms and now 1301 ms clears it.
  if (!mPending.empty() && nowMs - mLastByteMs > kStaleMs) mPending.clear();
  if (!bytes.empty()) {
    // Set only when the buffer was empty, so it marks the first byte of the oldest frame not yet
    // consumed.
    if (mPending.empty()) mFirstByteUs = nowMs * 1000;
    mPending.append(bytes);
    mLastByteMs = nowMs;
  }
  std::vector<TOutChunk> out;
  const bool deviceTime = mSettings.Timing == TEmuSettings::TTiming::Device;
  TOutTimeline timeline(out, mSettings.LineBaud);
  const IWireCodec& codec = mPersonality->Codec();
  while (!mPending.empty()) {
    TScan scan = codec.Scan(mPending);
    // NeedMore leaves mPending as it is for the next Feed to complete.
    if (scan.Result == TScan::TResult::NeedMore) break;
    std::string consumed = mPending.substr(0, scan.Consumed);
    mPending.erase(0, scan.Consumed);
    // Bytes that came together followed one another on the line.
    const std::int64_t firstByteUs = mFirstByteUs - nowMs * 1000;
    // The next frame in the same buffer is taken to start when this one finished crossing the line
    // at LineBaud.
    mFirstByteUs += LineUs(consumed.size(), mSettings.LineBaud);

    TAnswer answer;
    // A frame the codec rejects is journaled raw and answered with a single refusal byte, with no
    // delay.
    if (scan.Result == TScan::TResult::Reject) {
      answer.Line = "rejected frame=" + HexBytes(consumed);
      answer.Chunks.push_back(TOutChunk{0, std::string(1, codec.RefusalByte())});
    } else if (scan.Result == TScan::TResult::Request) {
      // A frame equal to the last reply sent is the line handing that reply back; it gets no
      // answer and no request journal line.
      if (!mLastSent.empty() && scan.Request.Frame == mLastSent) {
        Journal("echo of the last reply ignored");
        continue;
      }
      answer = Answer(scan.Request);
    } else {
      continue;
    }
    const bool echo = mSettings.Echo || answer.Echo;
    // Under device timing, Time places both the echo and the answer on the timeline; otherwise the
    // echo goes first and the chunks keep their own delays.
    if (deviceTime) {
      const std::int64_t deviceMs = Time(answer, consumed, echo, firstByteUs, timeline);
      if (answer.TakenIn) answer.Line += " device-ms=" + std::to_string(deviceMs);
    } else {
      if (echo) out.push_back(TOutChunk{0, consumed});
      out.insert(out.end(), answer.Chunks.begin(), answer.Chunks.end());
    }
    Journal(answer.Line);
    // The hang-up chunk comes after any output. Clearing mPending drops every later frame that was
    // in the same buffer.
    if (answer.HangUp) {
      // Whatever else came on this connection goes with it.
      mPending.clear();
      out.push_back(TOutChunk{0, {}, true});
    }
  }
  return out;
}

// Times are in microseconds relative to the current Feed call. The return value is whole
// milliseconds from the frame's first byte to the moment its output ended.
std::int64_t TEmuDevice::Time(const TAnswer& answer, const std::string& frame, bool echo, std::int64_t firstByteUs,
                              TOutTimeline& timeline) const {
  // An echoing line hands the bytes back as they pass, so the echo ends with the request.
  if (echo) timeline.Put(firstByteUs, frame);
  // A request the device never saw produces at most the echo and reports 0.
  if (!answer.TakenIn) return 0;
  const std::int64_t receivedUs = firstByteUs + LineUs(frame.size(), mSettings.LineBaud);
  // The answer cannot start before the frame has fully arrived, before the previous answer's
  // output is done, or before now; kLatencyMs is then added.
  const std::int64_t startUs = std::max({receivedUs, timeline.DeviceFreeUs, std::int64_t{0}}) + kLatencyMs * 1000;
  const std::int64_t busyUs = std::int64_t{BusyMs(answer.Busy)} * 1000;
  const std::string wait(1, mPersonality->Codec().WaitByte());
  // Wait bytes fall strictly inside the busy time, the first one a full interval in: 150 ms busy
  // with a 60 ms step puts them at 60 and 120 ms.
  for (std::int64_t at = kWaitByteEveryMs * 1000; at < busyUs; at += kWaitByteEveryMs * 1000)
    timeline.Put(startUs + at, wait);
  std::int64_t readyUs = startUs + busyUs;
  std::int64_t doneUs = readyUs;
  // Each chunk's delay adds to the previous ready time, not to when the timeline finished sending
  // that chunk; doneUs keeps what Put returned for the last chunk.
  for (const TOutChunk& chunk : answer.Chunks) {
    readyUs += std::int64_t{chunk.DelayMs} * 1000;
    doneUs = timeline.Put(readyUs, chunk.Bytes);
  }
  // The next answer on this timeline waits for this one's output to finish.
  timeline.DeviceFreeUs = doneUs;
  // Rounds up, so 20001 µs reports 21.
  return (doneUs - firstByteUs + 999) / 1000;
}

TEmuDevice::TAnswer TEmuDevice::Answer(const TRequest& request) {
  // faults holds the plan's rules for this command; the has() lookups below all search this one
  // list.
  const std::vector<TFaultRule> faults = mFaults.Take(request.Command);
  auto has = [&](TFaultKind kind) { return FindFault(faults, kind); };
  // Lost, refused or echoed requests never reach the device: they leave it untouched, and a resend
  // counts as new.
  const bool reaches =
      !has(TFaultKind::Drop) && !has(TFaultKind::HangUp) && !has(TFaultKind::Nak) && !has(TFaultKind::Echo);
  // Only a request that reaches the device can count as a repeat, so a resend after drop, hang-up,
  // nak or echo is carried out anew.
  const bool repeat = reaches && IsRepeat(request);
  const TSequenceRules rules = mPersonality->SequenceRules();
  TAnswer answer;
  answer.Line = JournalLine(request);
  if (repeat) answer.Line += " repeat";
  // A sequence byte outside the family's range is still answered; it is only marked in the
  // journal.
  if (request.Seq < rules.First || request.Seq > rules.Last) answer.Line += " seq-out-of-range";
  if (!faults.empty()) {
    answer.Line += " faults=";
    for (std::size_t i = 0; i < faults.size(); ++i) answer.Line += (i ? "," : "") + faults[i].Source;
  }
  answer.Echo = has(TFaultKind::EchoReply) != nullptr;

  const IWireCodec& codec = mPersonality->Codec();
  // Drop and hang-up schedule nothing and mark the request as never taken in, which suppresses
  // device-ms and device time.
  if (has(TFaultKind::Drop) || has(TFaultKind::HangUp)) {
    answer.TakenIn = false;
    answer.HangUp = has(TFaultKind::HangUp) != nullptr;
    return answer;
  }
  // Nak and echo return before mLast changes, so the exchange before them stays the one a repeat
  // is matched against.
  if (has(TFaultKind::Nak)) {
    Schedule(std::string(1, codec.RefusalByte()), faults, answer.Chunks);
    return answer;
  }
  if (has(TFaultKind::Echo)) {
    Schedule(request.Frame, faults, answer.Chunks);
    return answer;
  }

  if (!repeat) {
    // A repeat is not carried out: the device sends its last message as it was, so faults that
    // change what the device says do not touch it.
    TReply reply;
    // Busy stays at its default Read for an error refusal, so a refused request spends no printing
    // time.
    if (const TFaultRule* error = has(TFaultKind::Error)) {
      reply = mPersonality->RefuseWithError(request, error->Number);
    } else {
      reply = mPersonality->Handle(request);
      answer.Busy = mPersonality->ClassOf(request.Command);
    }
    // Status faults apply in the order the plan lists them, each one on the reply the previous one
    // left.
    for (const TFaultRule& fault : faults)
      if (fault.Kind == TFaultKind::Status) mPersonality->ForceStatus(reply, fault.Text);
    // A data fault turns even a refusal into a data frame whose text is converted from UTF-8 to
    // CP1251.
    if (const TFaultRule* data = has(TFaultKind::Data)) {
      reply.Kind = TReply::TKind::Frame;
      reply.Data = platform::Utf8ToCp1251(data->Text);
    }
    TRequest answered = request;
    // The stored request loses its raw bytes; repeat matching and BuildReply use only the sequence
    // byte, command and data.
    answered.Frame.clear();
    mLast = TLastExchange{std::move(answered), std::move(reply)};
  }

  // Under silence the device has acted and mLast is updated, but nothing goes out and mLastSent
  // keeps the older reply.
  if (has(TFaultKind::Silence)) return answer;
  // Reads mLast rather than a local reply, so a repeat of a refused request gets the refusal byte
  // again.
  if (mLast->Reply.Kind == TReply::TKind::Refusal) {
    Schedule(std::string(1, codec.RefusalByte()), faults, answer.Chunks);
    return answer;
  }
  // Wire damage is not part of mLast, so it also hits a repeat, which is otherwise resent
  // unchanged.
  TWireDamage damage;
  damage.WrongSeq = has(TFaultKind::WrongSeq) != nullptr;
  damage.BadChecksum = has(TFaultKind::BadChecksum) != nullptr;
  // Kept so that the line echoing this reply back is recognised in Feed.
  mLastSent = codec.BuildReply(mLast->Request, mLast->Reply, damage);
  Schedule(mLastSent, faults, answer.Chunks);
  return answer;
}

void TEmuDevice::Schedule(const std::string& bytes, const std::vector<TFaultRule>& faults,
                          std::vector<TOutChunk>& out) const {
  const char wait = mPersonality->Codec().WaitByte();
  int delay = 0;
  // The delay applies only to the first chunk that goes out.
  if (const TFaultRule* fault = FindFault(faults, TFaultKind::Delay)) delay = static_cast<int>(fault->Number);
  if (const TFaultRule* fault = FindFault(faults, TFaultKind::Wait)) {
    // Wait bytes go first: the first after the delay, each later one GapMs after the one before.
    // The reply then follows the last wait byte by GapMs. A count of 0 leaves the delay as it was.
    for (long i = 0; i < fault->Number; ++i) {
      out.push_back(TOutChunk{delay, std::string(1, wait)});
      delay = fault->GapMs;
    }
  }
  const TFaultRule* inside = FindFault(faults, TFaultKind::WaitInside);
  const TFaultRule* split = FindFault(faults, TFaultKind::Split);
  // Without split or wait-inside, or with fewer than two bytes, the message goes out as one chunk.
  if ((!inside && !split) || bytes.size() < 2) {
    out.push_back(TOutChunk{delay, bytes});
    return;
  }
  // Splits at the integer half, so 7 bytes go out as 3 and then 4.
  const std::size_t half = bytes.size() / 2;
  out.push_back(TOutChunk{delay, bytes.substr(0, half)});
  // With both faults present, wait-inside wins: its wait bytes sit between the halves, and its gap
  // replaces the split's.
  int restDelay = split ? static_cast<int>(split->Number) : 0;
  if (inside) {
    for (long i = 0; i < inside->Number; ++i) out.push_back(TOutChunk{inside->GapMs, std::string(1, wait)});
    restDelay = inside->GapMs;
  }
  out.push_back(TOutChunk{restDelay, bytes.substr(half)});
}

}  // namespace emulator
