/*
 * Builds reply frames byte by byte for benchmarks, apart from the code being measured, and
 * simulates devices that answer at once. Each frame is assembled in a byte vector, with its
 * checksum computed from the second byte onward. The answer functions pick data by the request's
 * command byte and return a single 0x15 for a request that is too short or has the wrong lead
 * byte. TInstantPort calls its answer function on each write and queues the result for reads.
 * TwentyLineReceipt loads the script from a path fixed at build time.
 */
#include "bench/bench_device.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/code_page.h"

namespace bench {

namespace {

// Each nibble, most significant first, becomes 0x30 plus the nibble, so values above 9 give ':' to
// '?': 0x1A2B gives 0x31 0x3A 0x32 0x3B.
void PutFourDigits(TBytes& out, std::uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4)
    out.push_back(static_cast<std::uint8_t>(0x30 + ((value >> shift) & 0x0F)));
}

// Sum of out[from..] modulo 0x10000, as four digits.
void PutSumChecksum(TBytes& out, std::size_t from) {
  std::uint16_t sum = 0;
  for (std::size_t i = from; i < out.size(); ++i) sum = static_cast<std::uint16_t>(sum + out[i]);
  PutFourDigits(out, sum);
}

void PutXorChecksum(TBytes& out, std::size_t from) {
  std::uint8_t x = 0;
  for (std::size_t i = from; i < out.size(); ++i) x ^= out[i];
  // The XOR byte is split into two digits the same 0x30-plus-nibble way.
  out.push_back(static_cast<std::uint8_t>(0x30 + (x >> 4)));
  out.push_back(static_cast<std::uint8_t>(0x30 + (x & 0x0F)));
}

void PutText(TBytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

}  // namespace

TBytes FramedReply(std::uint8_t seq, std::uint8_t cmd, const std::string& ansiData, const TBytes& status) {
  // LEN counts from itself through the 0x05: LEN, SEQ, CMD, 0x04, six status bytes and 0x05 make
  // 11; with 5 data bytes it is 0x30.
  TBytes out{0x01, static_cast<std::uint8_t>(0x20 + 11 + ansiData.size()), seq, cmd};
  PutText(out, ansiData);
  out.push_back(0x04);
  out.insert(out.end(), status.begin(), status.end());
  out.push_back(0x05);
  // The sum starts after the 0x01 lead byte and runs through the 0x05 just pushed.
  PutSumChecksum(out, 1);
  out.push_back(0x03);
  return out;
}

TBytes DatecsCReply(std::uint8_t seq, std::uint16_t cmd, const std::string& ansiData, const TBytes& status) {
  TBytes out{0x01};
  // The 19 are four LEN digits, SEQ, four CMD digits, 0x04, eight status bytes and 0x05.
  PutFourDigits(out, static_cast<std::uint16_t>(0x20 + 19 + ansiData.size()));
  out.push_back(seq);
  PutFourDigits(out, cmd);
  PutText(out, ansiData);
  out.push_back(0x04);
  out.insert(out.end(), status.begin(), status.end());
  out.push_back(0x05);
  PutSumChecksum(out, 1);
  out.push_back(0x03);
  return out;
}

TBytes TremolDataReply(std::uint8_t seq, std::uint8_t cmd, const std::string& ansiData) {
  // The 3 are LEN, SEQ and CMD; the checksum digits and 0x0A are not counted.
  TBytes out{0x02, static_cast<std::uint8_t>(0x20 + 3 + ansiData.size()), seq, cmd};
  PutText(out, ansiData);
  PutXorChecksum(out, 1);
  out.push_back(0x0A);
  return out;
}

TBytes TremolAck(std::uint8_t seq, char state, char outcome) {
  TBytes out{0x06, seq, static_cast<std::uint8_t>(state), static_cast<std::uint8_t>(outcome)};
  // The checksum covers SEQ and the two state characters.
  PutXorChecksum(out, 1);
  out.push_back(0x0A);
  return out;
}

TBytes DaisyAnswer(const TBytes& request) {
  // Status of a fiscalised device: serial and fiscal-memory numbers, tax rates, in service.
  static const TBytes kStatus{0x80, 0x80, 0x80, 0x80, 0x80, 0xB8};
  if (request.size() < 10 || request[0] != 0x01) return {0x15};
  const std::uint8_t seq = request[2], cmd = request[3];
  std::string data;
  if (cmd == 0x5A) data = "CompactM 02.01 15Mar23 1200,3F8A,00000000,BG,DY448967,36607003";
  if (cmd == 0x3E) data = "05-03-24 14:07:09";
  if (cmd == 0x71) data = "1234";
  // Any other command gets an empty data field with the same status.
  return FramedReply(seq, cmd, data, kStatus);
}

TBytes TremolAnswer(const TBytes& request) {
  if (request.size() < 7 || request[0] != 0x02) return {0x15};
  const std::uint8_t seq = request[2], cmd = request[3];
  if (cmd == 0x60) return TremolDataReply(seq, cmd, "ZK123456;50123456");
  if (cmd == 0x68) return TremolDataReply(seq, cmd, "05-03-2024 14:07:09");
  if (cmd == 0x72) return TremolDataReply(seq, cmd, "0001234;0000567");
  // Commands without data get an acknowledgement with '0' for both characters.
  return TremolAck(seq, '0', '0');
}

void TInstantPort::Write(const std::uint8_t* data, std::size_t count) {
  TBytes answer = mAnswer(TBytes(data, data + count));
  // Answers accumulate, so several writes before a read are all read back in order.
  mPending.insert(mPending.end(), answer.begin(), answer.end());
}

std::size_t TInstantPort::Read(std::uint8_t* buffer, std::size_t count) {
  // Never blocks: takes up to count bytes from the front, and returns 0 when nothing is queued.
  const std::size_t n = std::min(count, mPending.size());
  std::copy_n(mPending.begin(), n, buffer);
  mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(n));
  return n;
}

std::string TwentyLineReceipt() {
  // The path macro is a string literal supplied by the build, which is why it joins the error
  // message by literal concatenation.
  std::ifstream in(RUVEX_BENCH_RECEIPT, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " RUVEX_BENCH_RECEIPT);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace bench
