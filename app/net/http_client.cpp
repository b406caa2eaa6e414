#include "net/http_client.h"

#include <curl/curl.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>

#include "platform/failure.h"
#include "platform/temporary_file.h"

namespace vexilo::net {
namespace {

struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
  ~CurlGlobal() { curl_global_cleanup(); }
};

void ensure_global_init() { static CurlGlobal global; }

std::string kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return "Timeout";
    case CURLE_TOO_MANY_REDIRECTS:
      return "TooManyRedirects";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "InvalidURL";
    case CURLE_WRITE_ERROR:
      return "IOError";
    case CURLE_FILESIZE_EXCEEDED:
      return "FileTooLarge";
    default:
      return "ConnectionError";
  }
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

CurlHandle make_handle(const std::string& url, const HttpOptions& options) {
  ensure_global_init();
  CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) throw Failure("ConnectionError", "cannot create an HTTP session");
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, options.max_redirects);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_TIMEOUT, options.total_timeout_seconds);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, options.low_speed_bytes);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, options.low_speed_seconds);
  return curl;
}

void perform(CURL* h) {
  char error[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  CURLcode rc = curl_easy_perform(h);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
  if (rc != CURLE_OK) {
    throw Failure(kind_of(rc), error[0] ? std::string(error) : std::string(curl_easy_strerror(rc)));
  }
}

// Where a body goes, and how much of it may come. libcurl's own size limit sees only a length
// the server announces; this one also stops an answer without one.
struct Sink {
  std::string* text = nullptr;
  platform::TemporaryFile* file = nullptr;
  std::uint64_t limit = 0;
  std::uint64_t received = 0;
  bool too_large = false;
  // The write that failed, for a message that names its cause instead of libcurl's own.
  std::exception_ptr write_failure;
};

size_t take_body(char* data, size_t size, size_t count, void* target) {
  Sink& sink = *static_cast<Sink*>(target);
  const std::uint64_t n = std::uint64_t(size) * count;
  if (n > sink.limit - sink.received) {
    sink.too_large = true;
    return 0;  // ends the transfer with a write error
  }
  sink.received += n;
  if (sink.text) {
    sink.text->append(data, n);
    return n;
  }
  try {
    sink.file->write_all(data, n);
  } catch (...) {
    sink.write_failure = std::current_exception();
    return 0;
  }
  return n;
}

std::string megabytes(std::uint64_t bytes) {
  return bytes % (1 << 20) == 0 ? std::to_string(bytes >> 20) + " MB" : std::to_string(bytes) + " bytes";
}

// perform, with an answer over the sink's bound as a failure of its own.
void perform_into(CURL* h, Sink& sink) {
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(sink.limit));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &take_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  try {
    perform(h);
  } catch (const Failure& failure) {
    if (sink.too_large || failure.kind() == "FileTooLarge")
      throw Failure("ContentTooLarge", "the answer is larger than " + megabytes(sink.limit));
    if (sink.write_failure) std::rethrow_exception(sink.write_failure);
    throw;
  }
}

}  // namespace

std::string HttpClient::fetch(const std::string& url, const std::vector<std::string>& extra_headers) const {
  CurlHandle curl = make_handle(url, options);
  curl_slist* list = nullptr;
  for (const auto& line : extra_headers) {
    curl_slist* grown = curl_slist_append(list, line.c_str());
    if (!grown) {
      curl_slist_free_all(list);
      throw Failure("MemoryError", "cannot add a request header");
    }
    list = grown;
  }
  HeaderList headers(list, &curl_slist_free_all);
  if (headers) curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  std::string body;
  Sink sink;
  sink.text = &body;
  sink.limit = options.max_page_bytes;
  perform_into(curl.get(), sink);
  return body;
}

void HttpClient::download_to_file(const std::string& url, const std::string& path) const {
  CurlHandle curl = make_handle(url, options);
  // The file is there, empty, from the start, and gets the body only once it is whole, so that
  // a failed or cut-short transfer, or a kill, never leaves part of a picture under its name.
  // Close-on-exec: no program we start may hold a download open. Without blocking: a named pipe
  // with no reader fails at once instead of holding the worker.
  const int empty = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (empty < 0) platform::throw_io_error(errno, path);
  ::close(empty);
  platform::TemporaryFile file(path);
  Sink sink;
  sink.file = &file;
  sink.limit = options.max_download_bytes;
  perform_into(curl.get(), sink);
  file.commit(platform::new_file_mode());
}

}  // namespace vexilo::net
