// What a Daisy, Datecs A/B or Eltrade device may send back after a request, fed to the framed
// protocol engine.
//
// Input: byte 0 chooses the path and its options, the rest is the device's side.
//   Reply path (byte 0 bit 0 clear): InterpretResponse on exactly the bytes given, in a buffer of
//     exactly that size (so any read past them is caught), judged against an independent reading of
//     the frame: which outcome, which data text, which status bits.
//   Exchange path (bit 0 set): a whole operation on a real driver over an in-memory port whose
//     device answers every transmission with those bytes, cut into chunks that arrive late or
//     straddle read cycles. Nothing may escape as an exception, the texts stay valid UTF-8, every
//     request goes out at most five times and every resend is the same frame.
//   With bit 1 set the bytes are first made into a well-formed frame for the request (length,
//   sequence byte, 05, checksum, 03), so that the status decoding and the drivers' readings of the
//   data are reached on most inputs instead of a few.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/daisy.h"
#include "devices/datecs_a.h"
#include "devices/datecs_b.h"
#include "devices/eltrade.h"
#include "fuzz_frames.h"
#include "fuzz_support.h"
#include "model/fp_util.h"
#include "platform/code_page.h"
#include "protocol/framed_engine.h"

namespace {

using namespace model::literals;

using fuzz::Bytes;
using model::TFpResult;

constexpr std::uint8_t kWait = 0x16;
constexpr std::uint8_t kNak = 0x15;

// The engine alone, with a few status bits of each kind, and its reply interpretation in reach.
class TExposedEngine final : public protocol::TFPBaisicDaisyDatecs {
public:
  TExposedEngine() : TFPBaisicDaisyDatecs(support::TContext::Plain()) {
    InitVendorData();
    mResultTable.Add(model::fprWait, kWait);
    mResultTable.Add(model::fprCommandError, kNak);
  }
  void InitVendorData() override {
    mStatusList.Add("0.0", true, "(0.0) syntax error");
    mStatusList.Add("0.5", false, "(0.5) general error");
    mStatusList.Add("2.3", false, "(2.3) receipt open");
    mStatusList.Add("4.4", true, "(4.4) fiscal memory full", "replace the fiscal memory");
    mStatusList.Add("5.6", true, "(5.6) last error bit");
  }
  driver::TFpResultPtr GetStatus(bool) override { return std::make_unique<TFpResult>(); }
  using TFPBaisicDaisyDatecs::InterpretResponse;
};

// A frame of L bytes is 01 LEN SEQ CMD data 04 S0..S5 05 CS CS CS CS 03 with LEN = 0x20 + L - 6.
bool IsValidFrame(const Bytes& f, int seq) {
  const std::size_t L = f.size();
  if (L < 17 || f[0] != 0x01 || f[1] < 0x20 || std::size_t(f[1] - 0x20) != L - 6) return false;
  if (f[2] != 0x20 + seq || f[L - 1] != 0x03 || f[L - 6] != 0x05) return false;
  // The separator before six status bytes, each with bit 7 set.
  if (f[L - 13] != 0x04 || !std::all_of(f.begin() + L - 12, f.end() - 6, [](std::uint8_t b) { return b & 0x80; }))
    return false;
  const auto cs = fuzz::SumChecksum(f, 1, L - 6);
  return std::equal(cs.begin(), cs.end(), f.begin() + static_cast<std::ptrdiff_t>(L - 5));
}

// Makes the bytes a frame answering seq, keeping their data and status bits (bit 7 set, as devices do).
void Repair(Bytes& f, int seq) {
  const std::size_t L = f.size();
  if (L < 17 || L > 0xFF - 0x20 + 6) return;
  f[0] = 0x01;
  f[1] = static_cast<std::uint8_t>(0x20 + L - 6);
  f[2] = static_cast<std::uint8_t>(0x20 + seq);
  f[L - 6] = 0x05;
  f[L - 1] = 0x03;
  f[L - 13] = 0x04;
  for (std::size_t i = L - 12; i < L - 6; ++i) f[i] |= 0x80;
  const auto cs = fuzz::SumChecksum(f, 1, L - 6);
  std::copy(cs.begin(), cs.end(), f.begin() + static_cast<std::ptrdiff_t>(L - 5));
}

void ReplyPath(fuzz::TInput& in, bool repair) {
  const int seq = 1 + in.Byte() % 200;
  const std::size_t leadingWait = in.Byte() % 4;
  Bytes body = in.Rest();
  if (repair) Repair(body, seq);
  Bytes reply(leadingWait, kWait);
  reply.insert(reply.end(), body.begin(), body.end());

  // Exactly the bytes given, on the heap: one byte more read is an ASan report.
  std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[reply.size() ? reply.size() : 1]);
  std::copy(reply.begin(), reply.end(), exact.get());

  TExposedEngine engine;
  TFpResult result;
  result.ResultText = "before";
  // The request's command: the frame's own, so that a valid frame answers it.
  const std::uint8_t command = body.size() > 3 ? body[3] : 0;
  if (!engine.InterpretResponse(seq, command, exact.get(), reply.size(), result)) {
    FUZZ_CHECK(result.ResultText == "before", "a reply to another command changed the result");
    return;
  }
  fuzz::CheckResultTexts(result);

  const std::size_t k = fuzz::CheckBeforeFrame(reply, result, kWait, kNak);
  if (k == std::string::npos) return;
  const Bytes frame(reply.begin() + static_cast<std::ptrdiff_t>(k), reply.end());
  if (!IsValidFrame(frame, seq)) {
    FUZZ_CHECK(result.ResultType == model::fprErrorInResponse, "an invalid frame was accepted");
    FUZZ_CHECK(result.ResultText.empty() && result.ResponseRaw.empty() && result.StatusCode.empty(),
               "an invalid frame left data behind");
    return;
  }
  const std::size_t L = frame.size();
  const std::uint8_t* status = frame.data() + L - 12;
  const bool errorBit = (status[0] & 0x01) || (status[4] & 0x10) || (status[5] & 0x40);
  FUZZ_CHECK(result.ResultType == (errorBit ? model::fprStatusError : model::fprOk), "wrong outcome of a valid frame");
  FUZZ_CHECK(result.ResultText.empty(), "a valid frame kept an earlier result text");
  const std::string data(reinterpret_cast<const char*>(frame.data()) + 4, L - 17);
  FUZZ_CHECK(result.ResponseRaw == platform::AnsiToUtf8(data), "reply data not taken from offset 4 to the 04 byte");
  std::string code = "(";
  for (int i = 0; i < 6; ++i) code += (i ? ", " : "") + model::TFpUtil::ByteToBinaryString(status[i]);
  FUZZ_CHECK(result.StatusCode == code + ")", "status code not read from the six bytes before 05");
  FUZZ_CHECK(errorBit == !result.StatusErrors.empty(), "status errors disagree with the error bits");
}

// ---- exchange path ----

std::unique_ptr<protocol::TFPBaisicDaisyDatecs> MakeDriver(std::uint8_t choice, const support::TContext& context) {
  switch (choice % 4) {
    case 0: return std::make_unique<devices::TFpDatecsA>(context);
    case 1: return std::make_unique<devices::TFpDatecsB>(context);
    case 2: return std::make_unique<devices::TFpEltrade>(context);
    default: return std::make_unique<devices::TFPDaisy>(context);
  }
}

// The reply to one request: raw bytes, or a frame built around them for that request's sequence byte.
Bytes ReplyFor(const Bytes& request, const Bytes& raw, bool repair) {
  if (!repair) return raw;
  // The first six bytes are the status, the rest (within one frame, wait codes left out) the data.
  Bytes status(6, 0x80);
  std::size_t i = 0;
  for (; i < raw.size() && i < 6; ++i) status[i] = raw[i] | 0x80;
  Bytes data;
  for (; i < raw.size() && data.size() < 200; ++i) data.push_back(raw[i] == kWait ? 0x20 : raw[i]);
  return fuzz::ClassicReply(request.size() > 2 ? request[2] : std::uint8_t{0x22},
                            request.size() > 3 ? request[3] : std::uint8_t{0}, data, status);
}

void ExchangePath(fuzz::TInput& in, bool repair) {
  fuzz::TExchange exchange(in);
  exchange.AnswerWith(kWait, [&](const Bytes& request) { return ReplyFor(request, exchange.Raw, repair); });
  const std::unique_ptr<protocol::TFPBaisicDaisyDatecs> fp = MakeDriver(exchange.Choice, exchange.Services.Context);
  exchange.Run(*fp, (exchange.Choice / 4) % 6, true, 2,
               [&](unsigned operation) { exchange.Check(operation == 4 ? fp->CashInOut(-12.5_dec) : fp->XReport()); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::TInput in(data, size);
  const std::uint8_t mode = in.Byte();
  if (mode & 1)
    ExchangePath(in, (mode & 2) != 0);
  else
    ReplyPath(in, (mode & 2) != 0);
  return 0;
}
