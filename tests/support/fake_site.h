// A loopback web server that stands in for every site the program talks to. It is reached as
// the HTTP proxy (http_proxy), so requests for any host arrive here in absolute form and are
// routed by host and path. Every request line and header is recorded.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexilo::test {

struct SiteRequest {
  std::string host;
  std::string path;    // without the query
  std::string query;   // as sent, without "?"
  std::string target;  // the whole address as sent
  std::multimap<std::string, std::string> headers;
  bool has_header(const std::string& name) const;
  std::string header(const std::string& name) const;
};

struct SiteResponse {
  int status = 200;
  std::string body;
  std::string content_type = "text/html";
  std::vector<std::pair<std::string, std::string>> headers;
  // When set, the body is sent in chunks without a length instead: each call gives the next
  // chunk, until it returns false or the client goes away (so one that always returns true
  // sends for ever).
  std::function<bool(std::string& chunk)> chunks = nullptr;
};

// A gate that a handler can wait at until the test opens it (no sleep races).
class Gate {
 public:
  void open();
  void wait();
  // True once some handler is waiting at the gate.
  bool reached() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  bool open_ = false;
  bool reached_ = false;
};

class FakeSite {
 public:
  using Handler = std::function<SiteResponse(const SiteRequest&)>;

  // Starts listening on 127.0.0.1 and makes itself the process's http_proxy.
  FakeSite();
  ~FakeSite();
  FakeSite(const FakeSite&) = delete;
  FakeSite& operator=(const FakeSite&) = delete;

  // Serves path on host (query ignored); unrouted requests get 404.
  void route(const std::string& host, const std::string& path, SiteResponse response);
  void route(const std::string& host, const std::string& path, Handler handler);

  std::vector<SiteRequest> requests() const;
  int port() const { return port_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// An answer, chunked without a length, that sends first and then holds until gate opens; it
// then ends, short of whatever a client was still waiting for.
SiteResponse held_after(std::string first, Gate& gate, std::string content_type = "image/jpeg");

// A small RGB baseline JPEG made on the fly.
std::string jpeg_bytes(int width, int height);

}  // namespace vexilo::test
