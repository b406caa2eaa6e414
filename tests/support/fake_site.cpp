#include "support/fake_site.h"

#include "support/jpeg_fixture.h"

#include <httplib.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <stdexcept>

namespace vexilo::test {

// Header names are compared without regard to case, as HTTP requires.
bool SiteRequest::has_header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return true;
  return false;
}

std::string SiteRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}

// open_ is set under the lock before notifying, so a waiter checking its predicate cannot miss the
// wakeup.
void Gate::open() {
  {
    std::lock_guard lock(mutex_);
    open_ = true;
  }
  cv_.notify_all();
}

// reached_ is set before blocking, so a test can poll reached() to know a handler is now held.
// Once opened, the gate stays open and later waits return at once.
void Gate::wait() {
  std::unique_lock lock(mutex_);
  reached_ = true;
  cv_.wait(lock, [this] { return open_; });
}

bool Gate::reached() const {
  std::lock_guard lock(mutex_);
  return reached_;
}

struct FakeSite::Impl {
  httplib::Server server;
  std::thread thread;
  mutable std::mutex mutex;
  std::map<std::pair<std::string, std::string>, Handler> routes;
  std::vector<SiteRequest> requests;
};

FakeSite::FakeSite() : impl_(std::make_unique<Impl>()) {
  impl_->server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
    SiteRequest r;
    r.target = req.target;
    static const std::regex absolute(R"(http://([^/]+)(/[^?]*)(\?(.*))?)");
    std::smatch m;
    if (std::regex_match(req.target, m, absolute)) {
      r.host = m[1];
      r.path = m[2];
      r.query = m[4];
    } else {
      r.host = req.get_header_value("Host");
      auto q = req.target.find('?');
      r.path = req.target.substr(0, q);
      if (q != std::string::npos) r.query = req.target.substr(q + 1);
    }
    for (const auto& [k, v] : req.headers) r.headers.emplace(k, v);
    Handler handler;
    {
      // The request is recorded and the handler copied under the lock, but the handler runs after
      // release, so one held at a Gate does not block route(), requests() or other connections.
      std::lock_guard lock(impl_->mutex);
      impl_->requests.push_back(r);
      auto it = impl_->routes.find({r.host, r.path});
      if (it != impl_->routes.end()) handler = it->second;
    }
    // Requests with no route get a 404.
    SiteResponse answer = handler ? handler(r) : SiteResponse{404, "not found", "text/plain", {}};
    res.status = answer.status;
    for (const auto& [k, v] : answer.headers) res.set_header(k, v);
    if (!answer.chunks) {
      res.set_content(answer.body, answer.content_type);
      return;
    }
    res.set_chunked_content_provider(answer.content_type,
                                     [chunks = answer.chunks](std::size_t, httplib::DataSink& sink) {
                                       std::string chunk;
                                       if (!chunks(chunk)) {
                                         sink.done();
                                         return true;
                                       }
                                       return sink.write(chunk.data(), chunk.size());
                                     });
  });
  // A port of zero or less means binding failed.
  port_ = impl_->server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("the fake site cannot listen");
  // The loop waits until the server is running, so a request made just after construction cannot
  // race the listener.
  impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
  while (!impl_->server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::string proxy = "http://127.0.0.1:" + std::to_string(port_);
  // The proxy setting is process-wide. Clearing no_proxy keeps every host routed here, and the
  // destructor removes the setting.
  setenv("http_proxy", proxy.c_str(), 1);
  unsetenv("no_proxy");
  unsetenv("NO_PROXY");
}

FakeSite::~FakeSite() {
  unsetenv("http_proxy");
  // Stopping and joining the server thread before Impl is destroyed keeps the handler, which uses
  // this, from outliving the object.
  impl_->server.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

void FakeSite::route(const std::string& host, const std::string& path, SiteResponse response) {
  // The fixed response is copied into a handler that returns it for every request.
  route(host, path, [response](const SiteRequest&) { return response; });
}

void FakeSite::route(const std::string& host, const std::string& path, Handler handler) {
  std::lock_guard lock(impl_->mutex);
  // A later route for the same host and path replaces the earlier one.
  impl_->routes[{host, path}] = std::move(handler);
}

std::vector<SiteRequest> FakeSite::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->requests;
}

SiteResponse held_after(std::string first, Gate& gate, std::string content_type) {
  SiteResponse held{200, "", std::move(content_type), {}};
  // The first call yields first. The second call blocks at the gate and then ends the stream. The
  // gate is captured by reference, so it must outlive the response.
  held.chunks = [&gate, first = std::move(first), sent = false](std::string& next) mutable {
    if (sent) {
      gate.wait();
      return false;
    }
    next = first;
    sent = true;
    return true;
  };
  return held;
}

std::string jpeg_bytes(int width, int height) {
  std::vector<unsigned char> samples(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      unsigned char* p = &samples[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      // The picture is a gradient: red rises across the width, green rises down the height, and
      // blue stays at 128. For width 3, x = 0, 1 and 2 give 0, 127 and 255. A width or height of 1
      // divides by 1 to avoid dividing by zero.
      p[0] = (unsigned char)(x * 255 / (width > 1 ? width - 1 : 1));
      p[1] = (unsigned char)(y * 255 / (height > 1 ? height - 1 : 1));
      p[2] = 128;
    }
  return encode_jpeg(JpegSpec(width, height), samples.data());
}

}  // namespace vexilo::test
