// A flood run: pages full of picture addresses from the loopback fake site through the real
// searches, with no download worker to take any out, and the peak memory they leave. Two
// floods, each in a process of its own so that each peak is its own:
//   - a classifieds search whose one result page lists six ad pages of 30 MB each;
//   - an image search whose first three result pages are 30 MB each.
// The pages are made as they are sent, so the fake site holds none of them. Their addresses are
// as long as real ones, or as --address-bytes says (long ones meet the queue's bound of text
// before its bound of entries).
//
//   flood_run [--page-mb M] [--ad-pages N] [--image-pages K] [--address-bytes B]
//
// Not a test: it prints figures and judges nothing.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "../null_view.h"
#include "core/classifieds_search.h"
#include "core/image_search.h"
#include "core/site_hosts.h"
#include "process_memory.h"
#include "support/fake_site.h"

namespace {

using namespace vexilo;

// How long each address of a flood page is, at least: a real address's length by default.
std::size_t address_bytes = 34;

// A page of `bytes` made of picture addresses, one a line, sent in chunks as it is made.
test::SiteResponse flood_page(std::size_t bytes) {
  test::SiteResponse page{200, "", "text/html", {}};
  page.chunks = [left = bytes, n = 0LL](std::string& chunk) mutable {
    if (left == 0) return false;
    chunk.clear();
    while (chunk.size() < 64 * 1024) {
      char number[32];
      std::snprintf(number, sizeof number, "%09lld", n++);
      std::string line = "http://img.example/p/" + std::string(number);
      if (line.size() + 4 < address_bytes) line.append(address_bytes - line.size() - 4, 'x');
      chunk += line + ".jpg\n";
    }
    if (chunk.size() > left) chunk.resize(left);
    left -= chunk.size();
    return true;
  };
  return page;
}

struct Figures {
  long before_kib, peak_kib;
  std::size_t queued;
};

// Runs one search against the flood with standard output silenced; the process's figures.
template <typename Search>
Figures run(Core& core, Search search) {
  std::fflush(stdout);
  const int kept = dup(STDOUT_FILENO);
  std::FILE* null = std::fopen("/dev/null", "w");
  dup2(fileno(null), STDOUT_FILENO);
  const long before = bench::memory_kib().first;
  search();
  std::fflush(stdout);
  dup2(kept, STDOUT_FILENO);
  close(kept);
  std::fclose(null);
  return {before, bench::memory_kib().first, core.download_these_arr.size()};
}

void print(const char* name, const Figures& f) {
  std::printf("%-52s VmHWM %7.1f MiB before, %7.1f MiB at its peak (%+7.1f MiB); %zu requests queued\n", name,
              f.before_kib / 1024.0, f.peak_kib / 1024.0, (f.peak_kib - f.before_kib) / 1024.0, f.queued);
  std::fflush(stdout);
}

void classifieds_flood(std::size_t page_bytes, int ad_pages) {
  test::FakeSite site;
  std::string links;
  for (int i = 0; i < ad_pages; ++i) {
    const std::string path = "/sfo/zip/" + std::to_string(i) + ".html";
    links += "<a href=\"" + path + "\">ad</a>\n";
    site.route(craigslist_main_host, path, flood_page(page_bytes));
  }
  site.route(craigslist_city_host("sfbay"), "/search/zip", test::SiteResponse{200, links, "text/html", {}});
  bench::NullView view;
  bench::NoDesktop desktop;
  Core core(view, desktop);
  const Figures f = run(core, [&] { craigslistDownloader(core, "zip", "sfbay", "", 0, 100).main(); });
  char name[96];
  std::snprintf(name, sizeof name, "classifieds search, %d ad pages of %zu MiB:", ad_pages, page_bytes >> 20);
  print(name, f);
}

void image_flood(std::size_t page_bytes, int flood_pages) {
  test::FakeSite site;
  site.route(google_images_host, "/images", [&](const test::SiteRequest& r) {
    const auto at = r.query.find("&start=");
    const int offset = at == std::string::npos ? 1 : std::atoi(r.query.c_str() + at + 7);
    if ((offset - 1) / google_page_step < flood_pages) return flood_page(page_bytes);
    return test::SiteResponse{200, "<html>nothing</html>", "text/html", {}};
  });
  bench::NullView view;
  bench::NoDesktop desktop;
  Core core(view, desktop);
  const Figures f = run(core, [&] { googleDownloader(core, "flood", "flood").main(); });
  char name[96];
  std::snprintf(name, sizeof name, "image search, %d result pages of %zu MiB:", flood_pages, page_bytes >> 20);
  print(name, f);
}

template <typename Flood>
void in_child(Flood flood) {
  std::fflush(stdout);
  const pid_t child = fork();
  if (child == 0) {
    flood();
    std::fflush(stdout);
    std::_Exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t page_mb = 30;
  int ad_pages = 6, image_pages = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--page-mb" && i + 1 < argc) {
      page_mb = std::size_t(std::atoi(argv[++i]));
    } else if (arg == "--ad-pages" && i + 1 < argc) {
      ad_pages = std::atoi(argv[++i]);
    } else if (arg == "--image-pages" && i + 1 < argc) {
      image_pages = std::atoi(argv[++i]);
    } else if (arg == "--address-bytes" && i + 1 < argc) {
      address_bytes = std::size_t(std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: flood_run [--page-mb M] [--ad-pages N] [--image-pages K] [--address-bytes B]\n");
      return 2;
    }
  }
  in_child([&] { classifieds_flood(page_mb << 20, ad_pages); });
  in_child([&] { image_flood(page_mb << 20, image_pages); });
  return 0;
}
