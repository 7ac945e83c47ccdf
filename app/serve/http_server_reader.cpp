/*
 * Reads one connection's HTTP requests from bytes handed in by the server, using a Beast request
 * parser over a flat buffer that holds a full head plus one read. Space and Received take the
 * bytes in, and Progress feeds them to the parser until the request is done, more bytes are
 * needed, or it fails. Next starts a fresh parser and keeps any bytes that follow a finished
 * request for the next one. An error stays set until Next and decides the refusal's status and
 * title.
 */
#include "app/serve/http_server_reader.h"

#include <algorithm>

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/field.hpp>

namespace serve {

namespace http = boost::beast::http;

namespace {
// A head must lie whole in the buffer before it is parsed; body bytes pass through as they come.
constexpr std::size_t kReadSize = 4096;
}  // namespace

THttpRequestReader::THttpRequestReader(std::size_t parBodyLimit)
    : mBodyLimit(parBodyLimit), mBuffer(kMaxHeadBytes + kReadSize) {
  Next();
}

void THttpRequestReader::Next() {
  // A Beast parser takes only one message, so each request gets a new one.
  mParser.emplace();
  mParser->body_limit(mBodyLimit);
  mParser->header_limit(static_cast<std::uint32_t>(kMaxHeadBytes));
  // Eager parsing lets one put call run on from the head into the body.
  mParser->eager(true);
  mError = {};
  // Bytes left over from the previous request mean the next one has already started.
  mStarted = mBuffer.size() > 0;
  mContinueSent = false;
}

boost::asio::mutable_buffer THttpRequestReader::Space() {
  const std::size_t room = mBuffer.max_size() - mBuffer.size();
  // At least one byte is asked for, so the buffer is never empty while the reader still wants
  // More.
  return mBuffer.prepare(std::min(kReadSize, std::max<std::size_t>(room, 1)));
}

THttpRequestReader::TProgress THttpRequestReader::Received(std::size_t parCount) {
  mBuffer.commit(parCount);
  if (parCount > 0) mStarted = true;
  return Progress();
}

THttpRequestReader::TProgress THttpRequestReader::Progress() {
  if (mError) return TProgress::Refused;
  for (;;) {
    if (mParser->is_done()) return TProgress::Done;
    if (mBuffer.size() == 0) return TProgress::More;
    boost::system::error_code ec;
    const std::size_t used = mParser->put(mBuffer.data(), ec);
    mBuffer.consume(used);
    if (ec == http::error::need_more) {
      // The parser can use nothing of what is here, so it waits for more bytes; if it used some,
      // it tries again on the rest.
      if (used == 0) break;
      continue;
    }
    if (ec) {
      mError = ec;
      return TProgress::Refused;
    }
    if (used == 0) break;
  }
  // A head that fills the whole buffer is longer than any the service takes.
  if (mBuffer.size() >= mBuffer.max_size()) {
    mError = http::error::header_limit;
    return TProgress::Refused;
  }
  return TProgress::More;
}

bool THttpRequestReader::WaitsForContinue() const {
  return !mError && mParser->is_header_done() && !mParser->is_done() && !mContinueSent &&
         boost::beast::iequals(mParser->get()[http::field::expect], "100-continue");
}

int THttpRequestReader::RefusalStatus() const { return mError == http::error::body_limit ? 413 : 400; }

std::string THttpRequestReader::RefusalTitle() const {
  return mError == http::error::body_limit ? "The request body is too large" : "The request is no valid HTTP request";
}

}  // namespace serve
