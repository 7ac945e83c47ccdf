#pragma once
// One connection's requests read from the bytes as they arrive, without any I/O of its own: the
// server puts what it received into Space(), and the reader says whether a request is complete,
// needs more, or cannot be taken. Heads and bodies of any framing HTTP/1.1 allows (a length,
// chunked) are read alike, and the body limit holds for both. Bytes after a complete request stay
// for the next one (a client may send its requests back to back).
#include <cstddef>
#include <optional>
#include <string>

#include <boost/asio/buffer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace serve {

class THttpRequestReader {
public:
  enum class TProgress { More, Done, Refused };
  using TRequest = boost::beast::http::request<boost::beast::http::string_body>;

  static constexpr std::size_t kMaxHeadBytes = 8 * 1024;

  explicit THttpRequestReader(std::size_t parBodyLimit);

  // Where the next bytes received go (never empty while More), then Received(how many went there).
  boost::asio::mutable_buffer Space();
  TProgress Received(std::size_t parCount);
  // Reads the bytes of the next request already here; after Next().
  TProgress Progress();

  // Some byte of the current request has arrived.
  bool Started() const { return mStarted; }
  bool HeadDone() const { return mParser->is_header_done(); }
  // The client waits for leave to send its body, and has not got it yet.
  bool WaitsForContinue() const;
  void ContinueSent() { mContinueSent = true; }
  // The request once Done.
  const TRequest& Request() const { return mParser->get(); }
  // Once Refused: the answer's status (413 for a body over the limit, else 400) and title.
  int RefusalStatus() const;
  std::string RefusalTitle() const;

  // Begins the next request on the connection.
  void Next();

private:
  std::size_t mBodyLimit;
  boost::beast::flat_buffer mBuffer;
  std::optional<boost::beast::http::request_parser<boost::beast::http::string_body>> mParser;
  boost::system::error_code mError;
  bool mStarted = false;
  bool mContinueSent = false;
};

}  // namespace serve
