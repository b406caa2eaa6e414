// A soak run: many pictures from the loopback fake site through the real image search, the
// download worker with its resize and tags, and the collage worker, at the workers' own pace
// with their fixed waits shortened. It prints figures and fails only when something is lost:
// a picture that opened but is missing from the viewer list, neither pasted nor still queued,
// or a frame file that does not decode.
//
//   soak_run [--pictures N] [--wait-percent P] [--keep]
//
// Not a test: nothing here is judged on time.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include "../null_view.h"
#include "core/collage_engine.h"
#include "core/downloader.h"
#include "core/image_search.h"
#include "core/site_hosts.h"
#include "imaging/codec.h"
#include "imaging/picture.h"
#include "platform/desktop.h"
#include "process_memory.h"
#include "support/fake_site.h"
#include "support/program_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace vexilo;
using Clock = std::chrono::steady_clock;

// Keeps no history (a recording view would grow with every message): it only notes which
// pictures the collage worker reported as pasted.
class CountingView : public bench::NullView {
 public:
  // Called once after each message is written; another thread's message may have come in
  // front of it meanwhile, so the newest few lines are read.
  void show_messages(const MessageLog& log) override {
    static const std::string added = "Added ", tail = " to the collage...";
    const std::string text = log.text();
    std::lock_guard lock(mutex_);
    std::size_t start = 0;
    for (int line = 0; line < 8 && start < text.size(); ++line) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      const std::string_view message(text.data() + start, end - start);
      if (message.starts_with(added) && message.ends_with(tail))
        pasted_.emplace(message.substr(added.size(), message.size() - added.size() - tail.size()));
      start = end + 1;
    }
    count_ = pasted_.size();
  }
  void message_box(const std::string& caption, const std::string& text) override {
    std::fprintf(stderr, "message box: %s: %s\n", caption.c_str(), text.c_str());
  }

  std::size_t pasted_count() const { return count_.load(); }
  std::set<std::string> pasted() const {
    std::lock_guard lock(mutex_);
    return pasted_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<std::string> pasted_;
  std::atomic<std::size_t> count_{0};
};

int open_descriptors() {
  int count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
  return count - 1;  // the listing's own
}

// The workers open a file or a connection now and then for a moment; the fewest seen over
// 50 ms is what stays open, the most what was open at once.
std::pair<int, int> open_descriptors_over_a_moment() {
  int fewest = open_descriptors(), most = fewest;
  for (int i = 0; i < 50; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const int n = open_descriptors();
    fewest = std::min(fewest, n);
    most = std::max(most, n);
  }
  return {fewest, most};
}

struct Checkpoint {
  std::size_t pasted;
  double seconds;
  long hwm_kib, rss_kib;
  int descriptors, descriptors_most;
};

Checkpoint checkpoint(const CountingView& view, Clock::time_point start) {
  auto [hwm, rss] = bench::memory_kib();
  const std::size_t pasted = view.pasted_count();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  auto [fewest, most] = open_descriptors_over_a_moment();
  return {pasted, seconds, hwm, rss, fewest, most};
}

void print(const char* name, const Checkpoint& c) {
  std::printf("%-6s %6zu pasted after %6.1f s: VmHWM %6.1f MiB, VmRSS %6.1f MiB, %d open descriptors (%d at most)\n",
              name, c.pasted, c.seconds, c.hwm_kib / 1024.0, c.rss_kib / 1024.0, c.descriptors, c.descriptors_most);
}

std::size_t count_files(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) ++n;
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  int pictures = 2000, wait_percent = 1;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--pictures" && i + 1 < argc) {
      pictures = std::atoi(argv[++i]);
    } else if (arg == "--wait-percent" && i + 1 < argc) {
      wait_percent = std::atoi(argv[++i]);
    } else if (arg == "--keep") {
      keep = true;
    } else {
      std::fprintf(stderr, "usage: soak_run [--pictures N] [--wait-percent P] [--keep]\n");
      return 2;
    }
  }
  // After every fifty pictures one address answers a page instead: its file stays in the
  // session folder, and it must reach neither the viewer list nor the collage.
  constexpr int not_a_picture_every = 51;
  const int addresses = pictures + pictures / (not_a_picture_every - 1);
  const int per_page = (addresses + 9) / 10;  // the image search reads ten result pages

  auto folder = std::make_unique<test::ProgramFolder>();
  test::FakeSite site;
  // A few sizes, wider and taller than the 400-pixel edge, so the resize always works.
  const std::vector<std::string> bodies = {test::jpeg_bytes(800, 600), test::jpeg_bytes(640, 960),
                                           test::jpeg_bytes(1200, 500), test::jpeg_bytes(500, 500)};
  site.route(google_images_host, "/images", [&](const test::SiteRequest& r) {
    const auto at = r.query.find("&start=");
    const int offset = at == std::string::npos ? 1 : std::atoi(r.query.c_str() + at + 7);
    const int page = (offset - 1) / google_page_step;
    std::string html;
    for (int i = page * per_page; i < std::min(addresses, (page + 1) * per_page); ++i)
      html += "<img src=\"http://pics" + std::to_string(i % 7) + ".example/p/" + std::to_string(i) + ".jpg\">\n";
    return test::SiteResponse{200, html, "text/html", {}};
  });
  for (int i = 0; i < addresses; ++i) {
    const std::string host = "pics" + std::to_string(i % 7) + ".example";
    const std::string path = "/p/" + std::to_string(i) + ".jpg";
    if (i % not_a_picture_every == not_a_picture_every - 1)
      site.route(host, path, test::SiteResponse{200, "<html>moved</html>", "text/html", {}});
    else
      site.route(host, path, test::SiteResponse{200, bodies[std::size_t(i) % bodies.size()], "image/jpeg", {}});
  }
  const int expected = addresses - addresses / not_a_picture_every;
  const int first_checkpoint = std::min(500, expected);

  CountingView view;
  bench::NoDesktop desktop;
  Core core(view, desktop);
  core.settings.worker_wait_percent = wait_percent;
  // Detached, as the program runs them; the process ends with _Exit.
  std::thread([&] { downloaderThread(core).main(); }).detach();
  std::thread([&] { collagerThread(core).main(); }).detach();

  std::printf("soak: %d addresses (%d pictures), waits at %d %%, in %s\n", addresses, expected, wait_percent,
              folder->path().c_str());
  const auto start = Clock::now();
  query_google(core, "soak");

  auto wait_for = [&](std::size_t pasted) {
    const auto deadline = Clock::now() + std::chrono::minutes(30);
    while (view.pasted_count() < pasted || (pasted == std::size_t(expected) && !core.collage_pics_arr.empty())) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
  };
  int failures = 0;
  if (!wait_for(std::size_t(first_checkpoint))) {
    std::printf("FAILED: %zu pasted after 30 minutes\n", view.pasted_count());
    std::_Exit(1);
  }
  const Checkpoint early = checkpoint(view, start);
  const bool whole = wait_for(std::size_t(expected));
  const Checkpoint late = checkpoint(view, start);
  print("first", early);
  print("last", late);
  if (!whole) {
    std::printf("FAILED: only %zu of %d pasted after 30 minutes\n", late.pasted, expected);
    ++failures;
  }
  std::printf("pictures per second: %.1f downloaded, tagged and pasted\n", late.pasted / late.seconds);
  std::printf("peak memory growth from the first to the last checkpoint: %+.1f %%\n",
              100.0 * (late.hwm_kib - early.hwm_kib) / early.hwm_kib);
  std::printf("open descriptors: %d and %d\n", early.descriptors, late.descriptors);

  // Nothing lost: every picture file that opens is in the viewer list, and pasted or queued.
  const std::string session = core.session_name.get();
  std::set<std::string> listed;
  for (const PictureRecord& record : core.all_images_arr.snapshot()) listed.insert(record.path);
  const std::set<std::string> pasted = view.pasted();
  const auto queued_list = core.collage_pics_arr.snapshot();
  const std::set<std::string> queued(queued_list.begin(), queued_list.end());
  int opened = 0, not_opened = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(core.settings.temp_dir) / session)) {
    const std::string path = (fs::path(core.settings.temp_dir) / session / entry.path().filename()).string();
    if (entry.path().filename() == "counter.txt") continue;
    if (!imaging::open_picture(path)) {
      ++not_opened;
      continue;
    }
    ++opened;
    if (!listed.count(path)) {
      std::printf("LOST: %s opens but is not in the viewer list\n", path.c_str());
      ++failures;
    }
    if (!pasted.count(path) && !queued.count(path)) {
      std::printf("LOST: %s is neither pasted nor queued\n", path.c_str());
      ++failures;
    }
  }
  if (opened != expected) {
    std::printf("FAILED: %d picture files open, %d expected\n", opened, expected);
    ++failures;
  }

  int frames = 0;
  for (const auto& entry : fs::directory_iterator(core.settings.movies_dir + "/temp")) {
    ++frames;
    try {
      imaging::decode_picture_rgba(entry.path().string());
    } catch (...) {
      std::printf("BROKEN FRAME: %s\n", entry.path().c_str());
      ++failures;
    }
  }
  if (frames != core.collage_counter.load()) {
    std::printf("FAILED: %d frame files, %lld counted\n", frames, core.collage_counter.load());
    ++failures;
  }
  std::printf("files written: %zu (%d pictures, %d other downloads, %d frames, the collage files and the counter)\n",
              count_files(folder->path()), opened, not_opened, frames);
  std::printf("requests served: %zu\n", site.requests().size());
  std::printf(failures ? "soak: FAILED, %d faults\n" : "soak: ok, nothing lost\n", failures);
  std::fflush(stdout);
  if (!keep) folder.reset();
  std::_Exit(failures ? 1 : 0);
}
