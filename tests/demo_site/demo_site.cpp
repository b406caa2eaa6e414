// The loopback fake site as a program of its own, for scripts that run the real program
// against it (the screenshots): an image search whose first result page lists colourful
// pictures on a few picture hosts. It prints "port <n>" once it listens, to be used as
// http_proxy=http://127.0.0.1:<n>, and serves until it is ended.
//
//   demo_site [--pictures N]
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/image_search.h"
#include "core/site_hosts.h"
#include "support/fake_site.h"
#include "support/jpeg_fixture.h"

namespace {

using namespace vexilo::test;

// Soft rings of two colours around an off-centre point, different for every number.
std::string colourful_jpeg(int number) {
  const int width = 480 + (number * 97) % 400, height = 360 + (number * 53) % 300;
  const double hue = number * 0.61803398875 * 2 * M_PI;
  auto channel = [](double angle) { return 0.5 + 0.5 * std::cos(angle); };
  const double a[3] = {channel(hue), channel(hue + 2.1), channel(hue + 4.2)};
  const double b[3] = {channel(hue + 3.1), channel(hue + 5.2), channel(hue + 1.0)};
  const double cx = width * (0.3 + 0.4 * channel(number)), cy = height * (0.3 + 0.4 * channel(number * 2.0));
  std::vector<unsigned char> samples(std::size_t(width) * std::size_t(height) * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double r = std::hypot(x - cx, y - cy);
      const double t = channel(r / (18.0 + number % 5 * 6));
      unsigned char* p = &samples[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
      for (int c = 0; c < 3; ++c) p[c] = (unsigned char)(255 * (a[c] * t + b[c] * (1 - t)));
    }
  return encode_jpeg(JpegSpec(width, height), samples.data());
}

}  // namespace

int main(int argc, char** argv) {
  int pictures = 40;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--pictures" && i + 1 < argc) {
      pictures = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr, "usage: demo_site [--pictures N]\n");
      return 2;
    }
  }

  FakeSite site;
  std::string page;
  for (int i = 0; i < pictures; ++i) {
    const std::string host = "pics" + std::to_string(i % 3) + ".example";
    const std::string path = "/demo/" + std::to_string(i) + ".jpg";
    page += "<a href=\"/page" + std::to_string(i) + "\"><img src=\"http://" + host + path + "\"></a>\n";
    site.route(host, path, SiteResponse{200, colourful_jpeg(i), "image/jpeg", {}});
  }
  site.route(vexilo::google_images_host, "/images", [page](const SiteRequest& r) {
    const bool first = r.query.find("&start=1&") != std::string::npos;
    return SiteResponse{200, first ? page : "<html>no more results</html>", "text/html", {}};
  });

  std::printf("port %d\n", site.port());
  std::fflush(stdout);
  for (;;) pause();  // the server runs on its own thread
}
