// Both search commands on the real main window: the form is filled in, the command sent as the
// button sends it, and the download queue fills with what the fake sites list.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/fake_site.h"
#include "support/gui_app.h"
#include "support/main_window.h"
#include "support/program_folder.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

namespace vexilo::test {
namespace {

SiteResponse page(std::string body) { return SiteResponse{200, std::move(body), "text/html", {}}; }

TEST(SearchCommands, BothSearchesFillTheDownloadQueueFromTheirSites) {
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());

  // The download worker takes requests out of the queue as they come. Every picture is held at
  // the gate, so the worker stops at the first one it takes and the rest stay queued; what it
  // took shows as a request at the picture site.
  Gate pictures_held;
  FakeSite site;
  auto held = [&](const SiteRequest&) {
    pictures_held.wait();
    return SiteResponse{404, "gone", "text/plain", {}};
  };
  const std::string ad1 = "http://craigslist.org/nyc/sss/1.html", ad2 = "http://craigslist.org/nyc/sss/2.html";
  site.route("newyork.craigslist.org", "/search/sss", page(R"(<a href="/nyc/sss/1.html"> <a href="/nyc/sss/2.html">)"));
  site.route("craigslist.org", "/nyc/sss/1.html", page("http://pics.example/2.JPEG http://pics.example/1.jpg"));
  site.route("craigslist.org", "/nyc/sss/2.html", page("http://pics.example/3.jpg"));
  std::vector<DownloadRequest> expected = {
      {"http://pics.example/1.jpg", ad1}, {"http://pics.example/2.JPEG", ad1}, {"http://pics.example/3.jpg", ad2}};
  for (const char* path : {"/1.jpg", "/2.JPEG", "/3.jpg"}) site.route("pics.example", path, held);
  site.route("images.google.com", "/images", [](const SiteRequest& r) {
    auto at = r.query.find("&start=");
    std::string start = r.query.substr(at + 7, r.query.find('&', at + 7) - at - 7);
    return page("<img src=\"http://pics.example/g" + start + ".jpg\">");
  });

  auto* window = start_main_window(std::chrono::milliseconds(100));
  Core& core = window->core();

  // What went into the queue: the requests the worker took, then what is still queued.
  auto went_into_queue = [&] {
    std::vector<std::string> urls;
    for (const auto& r : site.requests())
      if (r.host == "pics.example") urls.push_back(r.target);
    for (const auto& request : core.download_these_arr.snapshot()) urls.push_back(request.url);
    return urls;
  };
  std::vector<std::string> expected_urls;
  for (const auto& request : expected) expected_urls.push_back(request.url);

  window->component_as<wxChoice>("craigslistSection")->SetStringSelection("all for sale / wanted");
  window->component_as<wxChoice>("craigslistCity")->SetStringSelection("NYC");
  window->component_as<wxTextCtrl>("craigslistSearchterm")->SetValue("red car");
  window->component_as<wxCheckBox>("craigslistPenisFilter")->SetValue(true);  // no filter section
  window->component_as<wxChoice>("craigslistStart")->SetStringSelection("100");
  window->component_as<wxChoice>("craigslistLimit")->SetStringSelection("100");
  send_command(window, "craigslistGo");
  ASSERT_TRUE(pump_until([&] { return went_into_queue().size() == expected.size(); }));
  EXPECT_EQ(went_into_queue(), expected_urls);
  // Those still queued carry their ad as referrer.
  auto still_queued = core.download_these_arr.snapshot();
  ASSERT_LE(still_queued.size(), expected.size());
  EXPECT_TRUE(
      std::equal(still_queued.begin(), still_queued.end(), expected.end() - std::ptrdiff_t(still_queued.size())));
  EXPECT_EQ(site.requests().front().target, "http://newyork.craigslist.org/search/sss?hasPic=1&query=red%20car&s=100");
  EXPECT_FALSE(window->component("craigslistGo")->IsShown());
  EXPECT_FALSE(window->component("googleGo")->IsShown());
  EXPECT_TRUE(window->component("mainImage")->IsShown());
  EXPECT_TRUE(window->component("buttonURL")->IsShown());

  window->component_as<wxTextCtrl>("googleSearchterm")->SetValue("red car");
  send_command(window, "googleGo");
  for (int start = 1; start < 200; start += 20) {
    expected.push_back({"http://pics.example/g" + std::to_string(start) + ".jpg", std::nullopt});
    expected_urls.push_back(expected.back().url);
  }
  ASSERT_TRUE(pump_until([&] { return went_into_queue().size() == expected.size(); }));
  EXPECT_EQ(went_into_queue(), expected_urls);
  still_queued = core.download_these_arr.snapshot();
  EXPECT_TRUE(
      std::equal(still_queued.begin(), still_queued.end(), expected.end() - std::ptrdiff_t(still_queued.size())));
  int image_requests = 0;
  for (const auto& r : site.requests()) {
    bool image_search = r.host == "images.google.com";
    image_requests += image_search;
    EXPECT_EQ(r.header("User-Agent"), image_search ? "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)" : "") << r.target;
  }
  EXPECT_EQ(image_requests, 10);
  EXPECT_TRUE(pump_until([&] {
    return window->GetStatusBar()->GetStatusText() ==
           "Requesting result 181 through 200 from Google Images for keyword red car";
  }));

  // Let the worker's held download go before the site stops.
  kill_thread(core);
  core.download_these_arr.clear();
  pictures_held.open();
  window->Hide();
}

}  // namespace
}  // namespace vexilo::test
