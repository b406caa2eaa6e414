// The classifieds search against the fake site: the addresses it asks for, how many result
// pages, which ads and pictures it takes and in what order, its printed lines, and its stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/classifieds_search.h"
#include "core/craigslist_tables.h"
#include "core/session_commands.h"
#include "core/web_text.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"
#include "support/stdout_capture.h"

namespace vexilo {
namespace {

using test::Gate;
using test::SiteRequest;
using test::SiteResponse;

// Result pages are served from the city host; ad links on them are relative and are fetched from
// this main host.
const std::string city_host = "sfbay.craigslist.org";
const std::string main_host = "craigslist.org";

// A plain successful HTML response with no extra headers.
SiteResponse page(std::string body) { return SiteResponse{200, std::move(body), "text/html", {}}; }
// A fetch that fails: the client refuses to follow a redirect to a local file.
SiteResponse broken() { return SiteResponse{302, "", "text/plain", {{"Location", "file:///no/such/page"}}}; }

// Finds key at the start of the query or after an &, returning its raw, still percent-encoded
// value; "(absent)" keeps a missing key apart from an empty one. The key is put into the pattern
// unescaped, which suits the letter keys used here.
std::string query_value(const std::string& query, const std::string& key) {
  std::smatch m;
  std::regex pattern("(^|&)" + key + "=([^&]*)");
  return std::regex_search(query, m, pattern) ? m[2].str() : std::string("(absent)");
}

// Each test gets its own fake site, recording view and desktop, and a core built on them.
class ClassifiedsSearch : public ::testing::Test {
 protected:
  test::FakeSite site;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};

  // Runs the downloader's main on the calling thread, so it has finished when run returns.
  void run(const std::string& section, const std::string& keyword, int start, int limit) {
    craigslistDownloader(core, section, "sfbay", keyword, start, limit).main();
  }

  std::vector<SiteRequest> requests_to(const std::string& host) const {
    std::vector<SiteRequest> found;
    for (const auto& r : site.requests())
      if (r.host == host) found.push_back(r);
    return found;
  }

  // The s offset of each result page request, in the order the site received them.
  std::vector<std::string> result_offsets() const {
    std::vector<std::string> offsets;
    for (const auto& r : requests_to(city_host)) offsets.push_back(query_value(r.query, "s"));
    return offsets;
  }

  // Ad pages are the only requests to the main host, so their paths are the ads fetched,
  // duplicates included.
  std::vector<std::string> ads_fetched() const {
    std::vector<std::string> paths;
    for (const auto& r : requests_to(main_host)) paths.push_back(r.path);
    return paths;
  }

  std::vector<DownloadRequest> queued() const { return core.download_these_arr.snapshot(); }

  // Runs a search of "sss" from 0 without a limit and stops it while a fetch waits at gate.
  void stop_while_held(Gate& gate) {
    // The stop flag is set while the fetch is held and the gate opened only afterwards, so the
    // search meets the flag as soon as the held response returns; join makes the rest of the test
    // see its final state. Callers wrap this in ASSERT_NO_FATAL_FAILURE because an ASSERT here
    // returns only from this helper.
    std::thread search([&] { run("sss", "", 0, 0); });
    ASSERT_TRUE(test::wait_until([&] { return gate.reached(); }));
    core.stop_craigslist_search.set(true);
    gate.open();
    search.join();
  }
};

// Tries each byte 1..255 alone as the body of an ad link; allowed collects, in byte order, the
// ones that match.
TEST(AdLinkPattern, TakesLettersDigitsDotHyphenSlashAndPercentOnly) {
  std::string allowed;
  for (int c = 1; c < 256; ++c) {
    std::string one(1, char(c));
    if (ad_links("\"" + one + ".html").size() == 1) allowed += one;
    // The picture patterns share the class.
    EXPECT_EQ(jpg_addresses("http://" + one + ".jpg").size(), ad_links("\"" + one + ".html").size()) << c;
    EXPECT_EQ(jpeg_addresses("http://" + one + ".jpeg").size(), ad_links("\"" + one + ".html").size()) << c;
  }
  EXPECT_EQ(allowed, "%-./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  // Letters outside ASCII that fold onto k and s are no letters here: the Kelvin sign, the long s.
  EXPECT_TRUE(ad_links("\"\xE2\x84\xAA.html").empty());
  EXPECT_TRUE(jpg_addresses("http://\xC5\xBF.jpg").empty());
}

TEST(AdLinkPattern, MatchesGreedilyWithoutOverlapAndKeepsTheText) {
  // A match keeps the leading quote, runs greedily to the last .html it can reach
  // ("/SFO/2.HTML.html" whole), and stops at the first byte outside the class, so "/b.html.x/
  // gives "/b.html.
  EXPECT_EQ(ad_links(R"(<a href="/sfo/1.html">x</a> "/SFO/2.HTML.html"a "a.html "/b.html.x/)"),
            (std::vector<std::string>{"\"/sfo/1.html", "\"/SFO/2.HTML.html", "\"a.html", "\"/b.html"}));
  // Upper-case JPG matches; b.jpg/c.jpg?q yields one address ending at c.jpg, since ? ends the run
  // and matches do not overlap.
  EXPECT_EQ(jpg_addresses("HTTP://A.COM/X.JPG http://a.com/b.jpg/c.jpg?q http://a.com/p.jpgx.jpg"),
            (std::vector<std::string>{"HTTP://A.COM/X.JPG", "http://a.com/b.jpg/c.jpg", "http://a.com/p.jpgx.jpg"}));
}

TEST(AdLinkPattern, TenMegabytesOfLinkCharactersWithoutAnEndingGiveNothing) {
  std::string big = "\"http://";
  while (big.size() < 10'000'000) big += "ab.c-d/e%f0.htm.jp";
  EXPECT_TRUE(ad_links(big).empty());
  EXPECT_TRUE(jpg_addresses(big).empty());
  EXPECT_TRUE(jpeg_addresses(big).empty());
  std::string many;
  while (many.size() < 10'000'000) many += "\"a/b.htm http://a/b.jp ";
  EXPECT_TRUE(ad_links(many).empty());
  EXPECT_TRUE(jpg_addresses(many).empty());
}

TEST_F(ClassifiedsSearch, ResultPagesStepByAHundredUpToTheLimit) {
  // Every result page lists one ad, so only the limit ends the search.
  site.route(city_host, "/search/sss", page(R"(<a href="/sfo/sss/1.html">)"));
  site.route(main_host, "/sfo/sss/1.html", page("no pictures"));
  struct Case {
    int start, limit;
    std::vector<std::string> offsets;
  };
  std::vector<std::string> unlimited;
  for (int s = 0; s < 30000; s += 100) unlimited.push_back(std::to_string(s));
  // The page count is the limit over 100 rounded to the nearest whole: 1 gives none, 101 one, 150
  // two. Limit 0 means no limit, and pages stop before offset 30000, so starting there fetches
  // nothing.
  const Case cases[] = {
      {0, 1, {}},
      {0, 100, {"0"}},
      {0, 101, {"0"}},
      {0, 150, {"0", "100"}},
      {0, 200, {"0", "100"}},
      {200, 150, {"200", "300"}},
      {0, 0, unlimited},
      {30000, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("start " + std::to_string(c.start) + " limit " + std::to_string(c.limit));
    // Counts taken before each case, so each case checks only its own requests and messages.
    std::size_t before = site.requests().size();
    std::size_t messages_before = view.messages().size();
    run("sss", "", c.start, c.limit);
    std::vector<std::string> offsets;
    auto all = site.requests();
    for (std::size_t i = before; i < all.size(); ++i)
      if (all[i].host == city_host) offsets.push_back(query_value(all[i].query, "s"));
    EXPECT_EQ(offsets, c.offsets);
    auto messages = view.messages();
    // One progress message per result page fetched.
    ASSERT_EQ(messages.size() - messages_before, c.offsets.size());
    if (c.offsets.size() >= 2) {
      // Numbering counts the pages of this search, not the offset: start 200 still shows "ads 1
      // through 100" first, and 300 unlimited pages end with "29901 through 30000".
      EXPECT_EQ(messages[messages_before], "Requesting ads 1 through 100 from all_for_sale__wanted...");
      EXPECT_EQ(messages[messages_before + 1], "Requesting ads 101 through 200 from all_for_sale__wanted...");
      EXPECT_EQ(messages.back(), "Requesting ads " + std::to_string((c.offsets.size() - 1) * 100 + 1) + " through " +
                                     std::to_string(c.offsets.size() * 100) + " from all_for_sale__wanted...");
    }
  }
}

TEST_F(ClassifiedsSearch, FollowsEveryAdInPageOrderAndQueuesJpgBeforeJpeg) {
  // The underscore link matches nothing, ad 1 is linked twice and is fetched twice, and "x.html"
  // has no leading slash.
  site.route(city_host, "/search/hhh",
             page(R"(<a href="/sfo/apa/1.html">one</a> <a href="/sfo/a_b/2.html">no ad: underscore</a>)"
                  R"( <a href="/sfo/apa/3.html">three</a> <a href="/sfo/apa/1.html">one again</a>)"
                  R"( <a href="x.html">no leading slash</a>)"));
  site.route(main_host, "/sfo/apa/1.html",
             page("<img src=\"http://images.example/a.jpg\"> HTTP://IMAGES.EXAMPLE/B.JPEG "
                  "http://images.example/c.jpg http://images.example/d_e.jpg http://images.example:8080/f.jpg "
                  "https://images.example/g.jpg http://images.example/h.jpg?size=big http://images.example/i%20j.jpg"));
  site.route(main_host, "/sfo/apa/3.html", page("http://images.example/3.jpeg"));
  test::StdoutCapture out;
  run("hhh", "", 0, 100);

  EXPECT_EQ(ads_fetched(), (std::vector<std::string>{"/sfo/apa/1.html", "/sfo/apa/3.html", "/sfo/apa/1.html"}));
  // The link without a slash lands on another host name; its 404 page holds no picture.
  ASSERT_EQ(requests_to("craigslist.orgx.html").size(), 1u);

  const std::string ad1 = "http://craigslist.org/sfo/apa/1.html", ad3 = "http://craigslist.org/sfo/apa/3.html";
  // Within an ad, jpg addresses come in page order before jpeg ones; ad 1 appears twice in
  // expected because it was fetched twice.
  std::vector<DownloadRequest> from_ad1 = {{"http://images.example/a.jpg", ad1},
                                           {"http://images.example/c.jpg", ad1},
                                           {"http://images.example/h.jpg", ad1},
                                           {"http://images.example/i%20j.jpg", ad1},
                                           {"HTTP://IMAGES.EXAMPLE/B.JPEG", ad1}};
  std::vector<DownloadRequest> expected = from_ad1;
  expected.push_back({"http://images.example/3.jpeg", ad3});
  expected.insert(expected.end(), from_ad1.begin(), from_ad1.end());
  EXPECT_EQ(queued(), expected);
  // One result page and three ads print only these three lines.
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"starting", "finishing", "Starting jpeg hunt"}));

  // Plain GETs with the client's own headers: no agent, referrer or cookie of ours.
  for (const auto& r : site.requests()) {
    EXPECT_FALSE(r.has_header("User-Agent")) << r.target;
    EXPECT_FALSE(r.has_header("Referer")) << r.target;
    EXPECT_FALSE(r.has_header("Cookie")) << r.target;
  }
}

// The ad's page yields b, c and d (jpg) and then a (jpeg), in that queue order.
TEST_F(ClassifiedsSearch, AnAdIsQueuedAsFarAsTheQueueHasRoomAndTheRestDroppedWithOneLine) {
  site.route(city_host, "/search/hhh", page(R"(<a href="/sfo/apa/1.html">one</a>)"));
  site.route(main_host, "/sfo/apa/1.html",
             page("http://images.example/a.jpeg http://images.example/b.jpg http://images.example/c.jpg "
                  "http://images.example/d.jpg"));
  const std::string ad = "http://craigslist.org/sfo/apa/1.html";
  const std::size_t entry = ad.size() + std::string("http://images.example/b.jpg").size();
  struct Case {
    std::string name;
    ListRoom bound;
  };
  // One entry already waits: the ad has room for two more.
  for (const Case& c : {Case{"three entries", {3, SIZE_MAX}}, Case{"the text of three", {SIZE_MAX, 3 * entry + 10}}}) {
    SCOPED_TRACE(c.name);
    core.download_these_arr.clear();
    core.download_these_arr.set_bound(c.bound);
    core.download_these_arr.append({"http://images.example/old.jpg", ad});
    test::StdoutCapture out;
    run("hhh", "", 0, 100);
    EXPECT_EQ(queued(), (std::vector<DownloadRequest>{{"http://images.example/old.jpg", ad},
                                                      {"http://images.example/b.jpg", ad},
                                                      {"http://images.example/c.jpg", ad}}));
    EXPECT_TRUE(out.has_line("Download queue full: dropped 2 of the picture addresses of " + ad)) << out.text();
  }
}

TEST_F(ClassifiedsSearch, AFailedOrEmptyResultPageEndsTheSearch) {
  struct Case {
    const char* name;
    SiteResponse response;
    std::vector<std::string> lines;
  };
  // "failed" is refused by the client's redirect rule; "no ads" holds only the underscore link,
  // which matches no ad pattern.
  const Case cases[] = {
      {"failed", broken(), {"starting", "internet error", "breaking b/c I didn't find any results!"}},
      {"no ads",
       page("<a href=\"/sfo/a_b/1.html\">"),
       {"starting", "finishing", "breaking b/c I didn't find any results!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    site.route(city_host, "/search/sss", c.response);
    std::size_t before = site.requests().size();
    test::StdoutCapture out;
    run("sss", "", 0, 0);
    EXPECT_EQ(out.lines(), c.lines);
    // Only the one result page was requested: no ad was followed and no second page asked for.
    EXPECT_EQ(site.requests().size(), before + 1);
  }
  EXPECT_TRUE(queued().empty());
}

TEST_F(ClassifiedsSearch, AnAdThatCannotBeFetchedIsReportedAndTheNextOneFollowed) {
  site.route(city_host, "/search/sss", page(R"("/sfo/1.html" "/sfo/2.html")"));
  site.route(main_host, "/sfo/1.html", broken());
  site.route(main_host, "/sfo/2.html", page("http://images.example/2.jpg"));
  test::StdoutCapture out;
  run("sss", "", 0, 100);
  auto lines = out.lines();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "Error1 in download_all_pics_from_page");
  // The failed ad is reported in two lines and the search goes on to the second ad, whose picture
  // is queued.
  EXPECT_TRUE(lines[4].starts_with("debug data1: InvalidURL, ")) << lines[4];
  EXPECT_EQ(queued(),
            (std::vector<DownloadRequest>{{"http://images.example/2.jpg", "http://craigslist.org/sfo/2.html"}}));
}

TEST_F(ClassifiedsSearch, DownloadAllPicsFromPagePairsWithTheAddressAsRequested) {
  site.route("ads.example", "/old.html",
             SiteResponse{301, "", "text/plain", {{"Location", "http://ads.example/new.html"}}});
  site.route("ads.example", "/new.html", page("http://p.example/x.JPEG http://p.example/y.jpg"));
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The redirect is followed, yet each picture is paired with the address that was asked for,
  // old.html; y.jpg (jpg) comes before x.JPEG (jpeg).
  EXPECT_EQ(download_all_pics_from_page(core, "http://ads.example/old.html"),
            (Pairs{{"http://p.example/y.jpg", "http://ads.example/old.html"},
                   {"http://p.example/x.JPEG", "http://ads.example/old.html"}}));
}

// The search runs on a thread of its own while the test holds a response at a gate, sets the
// stop flag and lets the response go.
TEST_F(ClassifiedsSearch, StopWhileAResultPageIsFetched) {
  struct Case {
    const char* body;
    const char* last_line;
  };
  // With an ad on the held page the stop ends the search before the ad is fetched; with an empty
  // page the no-results ending comes first and is the last line.
  for (const Case& c :
       {Case{R"("/sfo/1.html")", "Terminating search"}, Case{"nothing", "breaking b/c I didn't find any results!"}}) {
    SCOPED_TRACE(c.last_line);
    Gate gate;
    std::string body = c.body;
    // The handler blocks inside the fetch until the test opens the gate.
    site.route(city_host, "/search/sss", [&](const SiteRequest&) {
      gate.wait();
      return page(body);
    });
    site.route(main_host, "/sfo/1.html", page("http://p.example/1.jpg"));
    // Clears the stop left set by the previous case.
    core.stop_craigslist_search.set(false);
    std::size_t before = site.requests().size();
    test::StdoutCapture out;
    ASSERT_NO_FATAL_FAILURE(stop_while_held(gate));
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"starting", "finishing", c.last_line}));
    // Only the held result page was requested; the ad it lists was never fetched.
    EXPECT_EQ(site.requests().size(), before + 1);
  }
  EXPECT_TRUE(queued().empty());
}

TEST_F(ClassifiedsSearch, StopWhileAnAdIsFetchedFinishesThatAdOnly) {
  site.route(city_host, "/search/sss", page(R"("/sfo/1.html" "/sfo/2.html" "/sfo/3.html")"));
  site.route(main_host, "/sfo/1.html", page("http://p.example/1.jpg"));
  Gate gate;
  // Ad 2 is held; the stop is set during its fetch.
  site.route(main_host, "/sfo/2.html", [&](const SiteRequest&) {
    gate.wait();
    return page("http://p.example/2a.jpg http://p.example/2b.jpeg");
  });
  site.route(main_host, "/sfo/3.html", page("http://p.example/3.jpg"));
  // An entry without a referrer that was already waiting must survive the stop.
  core.download_these_arr.append({"http://p.example/earlier.jpg", std::nullopt});
  test::StdoutCapture out;
  ASSERT_NO_FATAL_FAILURE(stop_while_held(gate));
  // Ad 2 is finished and its pictures queued, but ad 3 is never fetched and no second result page
  // is asked for.
  EXPECT_EQ(ads_fetched(), (std::vector<std::string>{"/sfo/1.html", "/sfo/2.html"}));
  EXPECT_EQ(result_offsets(), (std::vector<std::string>{"0"}));
  EXPECT_EQ(queued(), (std::vector<DownloadRequest>{{"http://p.example/earlier.jpg", std::nullopt},
                                                    {"http://p.example/1.jpg", "http://craigslist.org/sfo/1.html"},
                                                    {"http://p.example/2a.jpg", "http://craigslist.org/sfo/2.html"},
                                                    {"http://p.example/2b.jpeg", "http://craigslist.org/sfo/2.html"}}));
  EXPECT_EQ(out.lines(), (std::vector<std::string>{"starting", "finishing", "Starting jpeg hunt"}));
}

// A stop command given as the first picture of an ad is queued ends the ad there: nothing more
// of it goes into the queue, which New search has just cleared, and no further ad is fetched.
TEST_F(ClassifiedsSearch, AStopAsTheFirstPictureIsQueuedQueuesNothingMoreOfTheAd) {
  std::string many;
  // Two thousand pictures, so a stop that failed to end the ad would leave many entries queued.
  for (int i = 0; i < 2000; ++i) many += "http://p.example/" + std::to_string(i) + ".jpg ";
  site.route(city_host, "/search/sss", page(R"("/sfo/1.html" "/sfo/2.html")"));
  site.route(main_host, "/sfo/1.html", page(many + "http://p.example/last.jpeg"));
  site.route(main_host, "/sfo/2.html", page("http://p.example/2.jpg"));
  const std::string ad = "http://craigslist.org/sfo/1.html";
  struct Case {
    const char* name;
    std::function<void()> stop;
    std::vector<DownloadRequest> queued;
  };
  // kill_thread keeps the one picture already queued; New search clears the queue, so nothing
  // remains.
  const Case cases[] = {
      {"kill_thread", [&] { kill_thread(core); }, {{"http://p.example/0.jpg", ad}}},
      {"New search", [&] { button_restart(core); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.download_these_arr.clear();
    core.stop_craigslist_search.set(false);
    const std::size_t before = site.requests().size();
    bool stopped = false;
    // Fires after every append; std::exchange lets the stop command run only on the first picture.
    core.download_these_arr.after_append = [&] {
      if (!std::exchange(stopped, true)) c.stop();
    };
    std::vector<std::string> lines;
    {
      test::StdoutCapture out;
      run("sss", "", 0, 0);
      lines = out.lines();
    }
    // Removed before the next case, whose clear and searches must not trigger the old command.
    core.download_these_arr.after_append = nullptr;
    // The result page and ad 1 only: ad 2 is never fetched.
    EXPECT_EQ(site.requests().size() - before, 2u);
    ASSERT_EQ(queued().size(), c.queued.size());
    EXPECT_EQ(queued(), c.queued);
    EXPECT_EQ(lines, (std::vector<std::string>{"starting", "finishing", "Starting jpeg hunt"}));
  }
}

// New search, Stop and New session each stop the search under way for good, whether it waits
// for a result page or for an ad: the next search sets the shared flag back to "no" meanwhile,
// and once the page comes the old search queues nothing of it and fetches nothing more. The
// flag keeps its lines. The next search itself runs to its end.
TEST_F(ClassifiedsSearch, AStoppedSearchStaysStoppedWhenTheNextOneStarts) {
  test::ProgramFolder folder;
  // A wait that returns at once, so Stop and New session do not sleep in the test.
  const Wait no_wait = [](std::chrono::milliseconds) {};
  struct Command {
    const char* name;
    std::function<void()> run;
    // Only Stop leaves the queue as it was; the other two commands clear it.
    bool keeps_queue;
  };
  const Command commands[] = {
      {"New search", [&] { button_restart(core); }, false},
      {"Stop", [&] { button_stop(core, no_wait); }, true},
      {"New session", [&] { new_session(core, no_wait); }, false},
  };
  struct Hold {
    const char* page;  // the old search's page held at the gate
    std::vector<std::string> old_ads;
    bool terminated;  // "Terminating search" printed
  };
  // Held at the result page: no old ad is fetched and "Terminating search" is printed. Held at
  // old2: old1 is fetched and queued first, old2's response is discarded once released, and old3
  // is never fetched.
  const Hold holds[] = {{"/search/sss", {}, true}, {"/sfo/old2.html", {"/sfo/old1.html", "/sfo/old2.html"}, false}};
  site.route(city_host, "/search/hhh", page(R"("/sfo/new1.html")"));
  site.route(main_host, "/sfo/new1.html", page("http://p.example/new1.jpg"));
  site.route(main_host, "/sfo/old1.html", page("http://p.example/old1.jpg"));
  site.route(main_host, "/sfo/old3.html", page("http://p.example/old3.jpg"));
  const DownloadRequest new1{"http://p.example/new1.jpg", "http://craigslist.org/sfo/new1.html"};
  for (const Command& command : commands) {
    for (const Hold& hold : holds) {
      SCOPED_TRACE(std::string(command.name) + ", held at " + hold.page);
      core.download_these_arr.clear();
      const std::size_t first = site.requests().size();
      Gate gate;
      auto serve = [&](const std::string& host, const std::string& path, const std::string& body) {
        // The handler waits at the gate only for the held page; body is copied into it because the
        // route outlives this loop pass.
        site.route(host, path, [&gate, held = path == hold.page, body](const SiteRequest&) {
          if (held) gate.wait();
          return page(body);
        });
      };
      serve(city_host, "/search/sss", R"("/sfo/old1.html" "/sfo/old2.html" "/sfo/old3.html")");
      serve(main_host, "/sfo/old2.html", "http://p.example/old2.jpg");
      test::StdoutCapture out;
      // Limit 200 would ask for a second result page if the search went on; expected_pages lists
      // only s=0.
      std::thread old([&] { run("sss", "", 0, 200); });
      ASSERT_TRUE(test::wait_until([&] { return gate.reached(); }));
      command.run();
      // The new search resets the shared flag while the old one is still held; the test waits for
      // its queue entry rather than for it to end.
      query_craigslist(core, "hhh", "sfbay", "", 0, 100);
      std::vector<DownloadRequest> expected;
      // old1's picture is still there only under Stop, and only when the hold came after old1 was
      // queued.
      if (command.keeps_queue && !hold.old_ads.empty())
        expected.push_back({"http://p.example/old1.jpg", "http://craigslist.org/sfo/old1.html"});
      expected.push_back(new1);
      // The new search's last append is its last use of the core.
      ASSERT_TRUE(test::wait_until([&] { return queued().size() == expected.size(); }));
      // The old search resumes only after the new one is done, with the flag back at "no", and
      // must still stop.
      gate.open();
      old.join();
      std::vector<std::string> old_pages;
      const auto all = site.requests();
      for (std::size_t i = first; i < all.size(); ++i)
        if (all[i].target.find("old") != std::string::npos || all[i].path == "/search/sss")
          old_pages.push_back(all[i].path + (all[i].host == city_host ? "?s=" + query_value(all[i].query, "s") : ""));
      std::vector<std::string> expected_pages = {"/search/sss?s=0"};
      expected_pages.insert(expected_pages.end(), hold.old_ads.begin(), hold.old_ads.end());
      EXPECT_EQ(old_pages, expected_pages);
      EXPECT_EQ(queued(), expected);
      EXPECT_EQ(out.has_line("Terminating search"), hold.terminated);
    }
  }
}

TEST_F(ClassifiedsSearch, AFlagAlreadySetEndsTheSearchBeforeItsFirstPage) {
  // The flag is set before the search starts: nothing is fetched, no progress message is sent and
  // nothing is printed.
  core.stop_craigslist_search.set(true);
  test::StdoutCapture out;
  run("sss", "", 0, 0);
  EXPECT_TRUE(site.requests().empty());
  EXPECT_TRUE(view.messages().empty());
  EXPECT_EQ(out.text(), "");
}

// The form, as the window hands it over, through to the first result page. The search thread
// is detached; each case waits for its last printed line.
class ClassifiedsForm : public ClassifiedsSearch {
 protected:
  void SetUp() override {
    // Every section code on the San Francisco host returns an empty page, as does New York's sss
    // for the NYC case, so each search ends after its first page with the no-results line.
    for (const auto& [name, code] : craigslist_categories_dict())
      site.route("sfbay.craigslist.org", "/search/" + code, page(""));
    site.route("newyork.craigslist.org", "/search/sss", page(""));
  }

  // Start and limit are the strings the window hands over, parsed by craigslist_go.
  CraigslistForm form(std::optional<std::string> section, std::string keywords, bool filter = false) {
    CraigslistForm f;
    f.section = std::move(section);
    f.city = "San Francisco";
    f.keywords = std::move(keywords);
    f.penis_filter = filter;
    f.start = "0";
    f.limit = "100";
    return f;
  }

  // Starts the search from the form and waits until its thread has printed its last line.
  void go(const CraigslistForm& f, test::StdoutCapture& out) {
    // craigslist_go returns true only when it starts a search; the wait on the last line stands in
    // for a join, since the thread is detached.
    ASSERT_TRUE(craigslist_go(core, f));
    ASSERT_TRUE(test::wait_until([&] { return out.has_line("breaking b/c I didn't find any results!"); }));
  }
};

TEST_F(ClassifiedsForm, KeywordsGoIntoTheQueryAndTheMessage) {
  struct Case {
    std::optional<std::string> section;
    std::string keywords;
    bool filter;
    std::string query;  // the query value sent
    std::string shown;  // between the quotes of the message
    std::string name;   // the section name of the message
    bool checked;
  };
  // Empty keywords show as "*" but send an empty query; spaces are sent and shown as %20. The
  // filter adds "%20w4m" and prints "checked!" for casual encounters and all personals, and leaves
  // women seeking men unchanged.
  const Case cases[] = {
      {"all for sale / wanted", "", false, "", "*", "all_for_sale__wanted", false},
      {"housing (all)", "red  car", false, "red%20%20car", "red%20%20car", "housing_(all)", false},
      {"casual encounters", "", true, "%20w4m", "%20w4m", "casual_encounters", true},
      {"all personals", "x", true, "x%20w4m", "x%20w4m", "all_personals", true},
      {"women seeking men", "blond", true, "blond", "blond", "women_seeking_men", false},
      {"casual encounters", "", false, "", "*", "casual_encounters", false},
      // Outside ASCII only the address carries percent-encoded UTF-8; the message shows the text.
      {"artists", "caf\xC3\xA9 a&b", false, "caf%C3%A9%20a&b", "caf\xC3\xA9%20a&b", "artists", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords + " in " + c.name);
    std::size_t before = site.requests().size();
    std::size_t messages_before = view.messages().size();
    test::StdoutCapture out;
    go(form(c.section, c.keywords, c.filter), out);
    auto all = site.requests();
    ASSERT_EQ(all.size(), before + 1);
    const SiteRequest& r = all.back();
    std::string code = craigslist_categories_dict().at(*c.section);
    // The whole target: hasPic=1, the query, and the offset from the form's start.
    EXPECT_EQ(r.target, "http://sfbay.craigslist.org/search/" + code + "?hasPic=1&query=" + c.query + "&s=0");
    auto messages = view.messages();
    ASSERT_EQ(messages.size(), messages_before + 3);
    EXPECT_EQ(messages[messages_before], "Querying Craigslist...");
    EXPECT_EQ(messages[messages_before + 1], "Will search for \"" + c.shown + "\" in Craigslist section " + c.name);
    EXPECT_EQ(messages[messages_before + 2], "Requesting ads 1 through 100 from " + c.name + "...");
    // The thread may print before the line with its name does.
    auto lines = out.lines();
    ASSERT_FALSE(lines.empty());
    // When the filter applies, "checked!" must be the first printed line.
    EXPECT_EQ(lines[0] == "checked!", c.checked);
    // Exactly one line names the search thread with its number, wherever it falls among the
    // others.
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& l) { return std::regex_match(l, std::regex("craigslistDownloader-[0-9]+")); }),
              1);
  }
}

TEST_F(ClassifiedsForm, TheCommandSwitchesToTheViewerAndClearsTheFlags) {
  // The Craigslist and viewer stop flags end cleared while the Google search's stays set.
  kill_thread(core);
  CraigslistForm f = form("all for sale / wanted", "");
  f.city = "NYC";
  f.start = "100";
  f.limit = "no limit";
  test::StdoutCapture out;
  go(f, out);
  auto shown = view.shown();
  EXPECT_FALSE(shown.at("craigslistGo"));
  EXPECT_FALSE(shown.at("googleSearchterm"));
  EXPECT_TRUE(shown.at("mainImage"));
  EXPECT_TRUE(shown.at("buttonURL"));
  EXPECT_FALSE(core.stop_craigslist_search.yes());
  EXPECT_FALSE(core.stop_viewer_thread.yes());
  EXPECT_TRUE(core.stop_google_search.yes());
  // NYC maps to the newyork host, start 100 becomes s=100, and "no limit" is accepted as a limit.
  EXPECT_EQ(site.requests().back().target, "http://newyork.craigslist.org/search/sss?hasPic=1&query=&s=100");
}

TEST_F(ClassifiedsForm, WithoutASectionARandomOneIsSearchedAndTheFilterRuleAppliesToIt) {
  std::set<std::string> codes;
  bool saw_filtered = false, saw_plain = false;
  // Seeds from 0 are tried until both a filtered and an unfiltered section have come up, at most
  // 200.
  for (unsigned seed = 0; seed < 200 && !(saw_filtered && saw_plain); ++seed) {
    core.seed_random(seed);
    test::StdoutCapture out;
    std::size_t before = site.requests().size();
    go(form(std::nullopt, "", true), out);
    ASSERT_EQ(site.requests().size(), before + 1);
    const SiteRequest r = site.requests().back();
    std::string code = r.path.substr(std::string("/search/").size());
    // The chosen code must be one of the values in the section table.
    ASSERT_TRUE(dictionary_key_from_value(craigslist_categories_dict(), code)) << code;
    // Only these section codes get the filter's query text and its "checked!" line.
    bool filtered = std::set<std::string>{"cas", "m4m", "msr", "ers", "ppp"}.count(code) == 1;
    EXPECT_EQ(query_value(r.query, "query"), filtered ? "%20w4m" : "");
    EXPECT_EQ(out.has_line("checked!"), filtered);
    (filtered ? saw_filtered : saw_plain) = true;
    codes.insert(code);
  }
  EXPECT_TRUE(saw_filtered && saw_plain);
  // More than one distinct section must have been picked over the seeds tried.
  EXPECT_GT(codes.size(), 1u);
}

TEST_F(ClassifiedsForm, AStartOrLimitThatIsNoNumberStartsNoSearch) {
  struct Case {
    std::optional<std::string> start, limit;
    std::string line;
  };
  // A leading blank is rejected, and so is the eleven-digit limit, each with its own line naming
  // the value.
  const Case cases[] = {
      {std::nullopt, "100", "Cannot search Craigslist: no start is selected"},
      {"abc", "100", "Cannot search Craigslist: the start \"abc\" is not a whole number"},
      {" 100", "100", "Cannot search Craigslist: the start \" 100\" is not a whole number"},
      {"0", std::nullopt, "Cannot search Craigslist: no number of ads is selected"},
      {"0", "12x", "Cannot search Craigslist: the number of ads \"12x\" is not a whole number"},
      {"0", "99999999999", "Cannot search Craigslist: the number of ads \"99999999999\" is not a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // A filtered section is used so that every case first prints "checked!".
    CraigslistForm f = form("casual encounters", "", true);
    f.start = c.start;
    f.limit = c.limit;
    test::StdoutCapture out;
    EXPECT_FALSE(craigslist_go(core, f));
    // The form was already settled, so the filter's line comes first.
    EXPECT_EQ(out.lines(), (std::vector<std::string>{"checked!", c.line}));
    // The viewer is shown even though no search starts.
    EXPECT_TRUE(view.shown().at("mainImage"));
  }
  // No case sent a progress message or a request.
  EXPECT_TRUE(view.messages().empty());
  EXPECT_TRUE(site.requests().empty());
}

}  // namespace
}  // namespace vexilo
