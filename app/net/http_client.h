// The HTTP client: one GET per fetch, over libcurl. It honours http_proxy as libcurl does.
//
// Choices: redirects are followed, at most max_redirects of them; an answer with an error
// status is not a failure (its body is the page, or the file, and the caller decides what it
// is worth); every fetch has a connect time-out and a low-speed limit, so that a server that
// stalls fails the fetch instead of holding up every later download, and a bound on its whole
// time, so that one that trickles forever fails too. Only http and https addresses are
// fetched, also behind a redirect: a page cannot make us read a local file. An answer larger
// than its bound (limits::max_download_bytes for a file, max_page_bytes for a page) fails the
// fetch as ContentTooLarge: refused from its length where it gives one, cut off where it
// passes the bound where it does not (a chunked answer).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/size_limits.h"

namespace vexilo::net {

struct HttpOptions {
  long connect_timeout_seconds = 20;
  // A transfer slower than low_speed_bytes per second for low_speed_seconds fails.
  long low_speed_bytes = 1;
  long low_speed_seconds = 40;
  long total_timeout_seconds = 300;
  long max_redirects = 5;
  std::uint64_t max_download_bytes = limits::max_download_bytes;
  std::uint64_t max_page_bytes = limits::max_page_bytes;
};

class HttpClient {
 public:
  HttpOptions options;

  // The whole body of the answer. extra_headers are full header lines ("User-Agent: ...");
  // a header named there replaces the client's own. Throws a Failure on a failed transfer.
  std::string fetch(const std::string& url, const std::vector<std::string>& extra_headers = {}) const;

  // Writes the body of the answer to the file at path, with the client's default request
  // headers only. The file is made empty at once and gets the body, through a temporary file
  // beside it, only when the whole answer has come: a transfer that fails, is cut short or goes
  // over max_download_bytes leaves it empty. Throws a Failure when the file cannot be written
  // (IOError with the system's message, "No space left on device") or the transfer fails.
  void download_to_file(const std::string& url, const std::string& path) const;
};

}  // namespace vexilo::net
