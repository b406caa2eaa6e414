// The image search against the fake site: its ten requests, the keyword it sends, the agent
// header, the addresses it queues, and where it ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/image_search.h"
#include "core/session_commands.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"
#include "support/stdout_capture.h"

namespace vexilo {
namespace {

using test::Gate;
using test::SiteRequest;
using test::SiteResponse;

const std::string host = "images.google.com";

SiteResponse page(std::string body) { return SiteResponse{200, std::move(body), "text/html", {}}; }
// A redirect to a file address, used here as the failing response that ends a search.
SiteResponse broken() { return SiteResponse{302, "", "text/plain", {{"Location", "file:///no/such/page"}}}; }

std::string start_of(const SiteRequest& r) {
  auto at = r.query.find("&start=");
  // Seven is the length of "&start="; the value runs to the next ampersand or, if none follows, to
  // the end, so ...&start=41&sa=N gives 41, and a query without start gives an empty string.
  return at == std::string::npos ? "" : r.query.substr(at + 7, r.query.find('&', at + 7) - at - 7);
}

std::string expected_query(const std::string& q, int start) {
  // Only q changes between requests; the caller passes q already cleaned and encoded.
  return "q=" + q + "&imgsz=&svnum=10&hl=en&lr=&safe=off&start=" + std::to_string(start) + "&sa=N&ndsp=40";
}

class ImageSearch : public ::testing::Test {
 protected:
  test::FakeSite site;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};

  // Runs the search to its end on the test's own thread, so every request and append is done by
  // the time run returns.
  void run(const std::string& keyword) { googleDownloader(core, keyword, google_keyword_temp(keyword)).main(); }
  std::vector<DownloadRequest> queued() const { return core.download_these_arr.snapshot(); }
};

TEST_F(ImageSearch, TenPagesWithTheirMessagesQueriesAndAgent) {
  site.route(host, "/images", [](const SiteRequest& r) {
    std::string s = start_of(r);
    // Each page gives its own address plus one that all pages share, to show that a repeat across
    // pages is queued again.
    return page("<img src=\"http://p.example/" + s + ".jpg\"> http://p.example/same.jpg");
  });
  test::StdoutCapture out;
  run("red car");

  auto requests = site.requests();
  ASSERT_EQ(requests.size(), 10u);
  std::vector<DownloadRequest> expected;
  for (int i = 0; i < 10; ++i) {
    // The ten starts step by 20 from 1, giving 1, 21, up to 181, and each message names start
    // through start + 19.
    int start = 1 + 20 * i;
    SCOPED_TRACE(start);
    EXPECT_EQ(requests[i].host, host);
    EXPECT_EQ(requests[i].path, "/images");
    EXPECT_EQ(requests[i].query, expected_query("red+car+filetype:jpg", start));
    EXPECT_EQ(requests[i].headers.count("User-Agent"), 1u);
    EXPECT_EQ(requests[i].header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 5.5; Windows NT)");
    EXPECT_EQ(view.messages().at(i), "Requesting result " + std::to_string(start) + " through " +
                                         std::to_string(start + 19) + " from Google Images for keyword red car");
    expected.push_back({"http://p.example/" + std::to_string(start) + ".jpg", std::nullopt});
    expected.push_back({"http://p.example/same.jpg", std::nullopt});
  }
  EXPECT_EQ(view.messages().size(), 10u);
  EXPECT_EQ(queued(), expected);
  // A search that runs through without trouble prints nothing to stdout.
  EXPECT_EQ(out.text(), "");
}

TEST_F(ImageSearch, TheKeywordIsCleanedForTheQueryAndShownAsTyped) {
  site.route(host, "/images", page(""));
  struct Case {
    std::string keyword, q;
  };
  // Spaces become plus signs, the marks . , / ; and @ are dropped, & stays, non-ASCII bytes are
  // percent-encoded, and +filetype:jpg is appended; an empty keyword leaves just that suffix.
  const Case cases[] = {
      {"", "+filetype:jpg"},
      {"a.b, c/d;e@f g", "ab+cdef+g+filetype:jpg"},
      {"  x&y", "++x&y+filetype:jpg"},
      {"caf\xC3\xA9", "caf%C3%A9+filetype:jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyword);
    std::size_t before = site.requests().size();
    run(c.keyword);
    auto requests = site.requests();
    ASSERT_EQ(requests.size(), before + 10);
    EXPECT_EQ(requests[before].query, expected_query(c.q, 1));
    // The message keeps the keyword as typed, and the last message is for the tenth page, 181
    // through 200.
    EXPECT_EQ(view.messages().back(), "Requesting result 181 through 200 from Google Images for keyword " + c.keyword);
  }
}

TEST_F(ImageSearch, OnlyPlainHttpJpgAddressesAreQueuedAsWritten) {
  site.route(host, "/images", [](const SiteRequest& r) {
    if (start_of(r) != "1") return page("");
    // Of these, only the capitalised address, q.jpg with its ?w=1 left off, and both copies of
    // twice.jpg are queued; the ones with _, ~, a port, .jpeg, an encoded colon or https are not.
    return page(
        "HTTP://P.EXAMPLE/CAPS.JPG http://p.example/a_b.jpg http://p.example/~me.jpg "
        "http://p.example:8080/port.jpg http://p.example/x.jpeg http://p.example/q.jpg?w=1 "
        "http%3A//p.example/enc.jpg https://p.example/s.jpg http://p.example/twice.jpg "
        "http://p.example/twice.jpg");
  });
  run("x");
  EXPECT_EQ(queued(), (std::vector<DownloadRequest>{{"HTTP://P.EXAMPLE/CAPS.JPG", std::nullopt},
                                                    {"http://p.example/q.jpg", std::nullopt},
                                                    {"http://p.example/twice.jpg", std::nullopt},
                                                    {"http://p.example/twice.jpg", std::nullopt}}));
}

TEST_F(ImageSearch, AFullQueueDropsTheRestOfEachPageWithOneLine) {
  site.route(host, "/images", [](const SiteRequest& r) {
    if (start_of(r) == "1") return page("http://p.example/1.jpg http://p.example/2.jpg http://p.example/3.jpg");
    if (start_of(r) == "21") return page("http://p.example/4.jpg");
    return page("");
  });
  // Three 22-byte addresses would take 66 bytes, so 2 * 22 + 5 = 49 bytes leaves room for two and
  // no third, which gives the same result as a two-entry limit.
  const std::string address = "http://p.example/1.jpg";  // 22 bytes, as every one here
  struct Case {
    std::string name;
    ListRoom bound;
  };
  for (const Case& c :
       {Case{"two entries", {2, SIZE_MAX}}, Case{"the text of two", {SIZE_MAX, 2 * address.size() + 5}}}) {
    SCOPED_TRACE(c.name);
    core.download_these_arr.clear();
    core.download_these_arr.set_bound(c.bound);
    test::StdoutCapture out;
    run("x");
    // Page 1 fills the queue with two of its three addresses and page 21 finds no room for its
    // one; the later pages have nothing to drop and print no line.
    EXPECT_EQ(queued(), (std::vector<DownloadRequest>{{"http://p.example/1.jpg", std::nullopt},
                                                      {"http://p.example/2.jpg", std::nullopt}}));
    EXPECT_EQ(
        out.lines(),
        (std::vector<std::string>{
            "Download queue full: dropped 1 of the picture addresses of " + google_result_page_address("x", 1),
            "Download queue full: dropped 1 of the picture addresses of " + google_result_page_address("x", 21)}));
  }
}

TEST_F(ImageSearch, TheFirstFailedRequestEndsTheSearchSilently) {
  struct Case {
    int failing_start;
    std::size_t queued;
  };
  // A failure at start 1 ends the search after one request with nothing queued; at 41, the pages
  // at 1 and 21 are queued first.
  for (const Case& c : {Case{1, 0}, Case{41, 2}}) {
    SCOPED_TRACE(c.failing_start);
    core.download_these_arr.clear();
    std::size_t before = site.requests().size(), messages_before = view.messages().size();
    site.route(host, "/images", [&](const SiteRequest& r) {
      return start_of(r) == std::to_string(c.failing_start) ? broken()
                                                            : page("http://p.example/" + start_of(r) + ".jpg");
    });
    test::StdoutCapture out;
    run("x");
    // Pages asked for, the failing one included: for 41 that is (41 - 1) / 20 + 1 = 3, and each of
    // them gets its message.
    std::size_t pages = std::size_t(c.failing_start - 1) / 20 + 1;
    EXPECT_EQ(site.requests().size() - before, pages);
    EXPECT_EQ(view.messages().size() - messages_before, pages);
    EXPECT_EQ(queued().size(), c.queued);
    EXPECT_EQ(out.text(), "");
  }
}

// The flag alone, read where the search checks it, lets the page in progress through; a stop
// command also stops the run's own token, and what comes in after it is queued no more.
TEST_F(ImageSearch, StopWhileTheThirdPageIsFetchedSendsNoFourthRequest) {
  struct Case {
    const char* name;
    std::function<void()> stop;
    std::size_t queued;
  };
  const Case cases[] = {
      {"the flag alone", [&] { core.stop_google_search.set(true); }, 3},
      {"kill_thread", [&] { kill_thread(core); }, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.download_these_arr.clear();
    core.stop_google_search.set(false);
    const std::size_t before = site.requests().size();
    Gate gate;
    site.route(host, "/images", [&](const SiteRequest& r) {
      // The third page, start 41, is held at the gate until the stop has been given.
      if (start_of(r) == "41") gate.wait();
      return page("http://p.example/" + start_of(r) + ".jpg");
    });
    std::thread search([&] { run("x"); });
    ASSERT_TRUE(test::wait_until([&] { return gate.reached(); }));
    // Either way three requests are made; the flag alone still lets page 41 be queued, while
    // kill_thread does not.
    c.stop();
    gate.open();
    search.join();
    EXPECT_EQ(site.requests().size() - before, 3u);
    const std::vector<DownloadRequest> pages = {{"http://p.example/1.jpg", std::nullopt},
                                                {"http://p.example/21.jpg", std::nullopt},
                                                {"http://p.example/41.jpg", std::nullopt}};
    // The expected queue is the first c.queued page addresses: three for the flag and two for
    // kill_thread.
    EXPECT_EQ(queued(), std::vector<DownloadRequest>(pages.begin(), pages.begin() + std::ptrdiff_t(c.queued)));
  }
}

// A stop command given as the first address of a page is queued ends the page there: nothing
// more of it goes into the queue, which New search has just cleared, and no further page is asked for.
TEST_F(ImageSearch, AStopAsTheFirstAddressIsQueuedQueuesNothingMoreOfThePage) {
  std::string many;
  // Two thousand addresses on one page, so a stop that took effect only after the page would leave
  // many of them queued.
  for (int i = 0; i < 2000; ++i) many += "http://p.example/" + std::to_string(i) + ".jpg ";
  site.route(host, "/images", page(many));
  struct Case {
    const char* name;
    std::function<void()> stop;
    std::vector<DownloadRequest> queued;
  };
  const Case cases[] = {
      {"kill_thread", [&] { kill_thread(core); }, {{"http://p.example/0.jpg", std::nullopt}}},
      {"New search", [&] { button_restart(core); }, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.download_these_arr.clear();
    core.stop_google_search.set(false);
    const std::size_t before = site.requests().size();
    bool stopped = false;
    // Gives the stop once, on the first append; exchange marks it as given so that later appends
    // do not stop again.
    core.download_these_arr.after_append = [&] {
      if (!std::exchange(stopped, true)) c.stop();
    };
    std::vector<std::string> lines;
    {
      test::StdoutCapture out;
      run("x");
      lines = out.lines();
    }
    // The hook captures this case's locals, so it is removed before they go out of scope.
    core.download_these_arr.after_append = nullptr;
    EXPECT_EQ(site.requests().size() - before, 1u);
    ASSERT_EQ(queued().size(), c.queued.size());
    EXPECT_EQ(queued(), c.queued);
    // The rest of the page is not dropped the way a full queue drops it, so no queue-full line is
    // printed.
    EXPECT_EQ(lines, std::vector<std::string>{});
  }
}

// New search, Stop and New session each stop the search under way for good: the next search
// sets the shared flag back to "no" while the old one still waits for its page, and once that
// page comes the old search queues nothing of it and asks for nothing more. The next search
// itself runs its ten pages.
TEST_F(ImageSearch, AStoppedSearchStaysStoppedWhenTheNextOneStarts) {
  test::ProgramFolder folder;
  // A Wait that returns at once, so the commands do not sleep.
  const Wait no_wait = [](std::chrono::milliseconds) {};
  struct Case {
    const char* name;
    std::function<void()> command;
    bool keeps_queue;
  };
  const Case cases[] = {
      {"New search", [&] { button_restart(core); }, false},
      {"Stop", [&] { button_stop(core, no_wait); }, true},
      {"New session", [&] { new_session(core, no_wait); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.download_these_arr.clear();
    const std::size_t first = site.requests().size();
    Gate gate;
    // The old keyword cleans to old+filetype:jpg, so the query prefix tells the two searches'
    // requests apart.
    auto old_search = [](const SiteRequest& r) { return r.query.starts_with("q=old+"); };
    site.route(host, "/images", [&](const SiteRequest& r) {
      const std::string name = (old_search(r) ? "old" : "new") + start_of(r);
      // The old search's second page is held, so the command and the new search both happen while
      // it waits.
      if (name == "old21") gate.wait();
      return page("http://p.example/" + name + ".jpg");
    });
    auto requests_of = [&](bool old) {
      std::vector<std::string> starts;
      const auto all = site.requests();
      for (std::size_t i = first; i < all.size(); ++i)
        if (old_search(all[i]) == old) starts.push_back(start_of(all[i]));
      return starts;
    };
    std::thread old([&] { run("old"); });
    ASSERT_TRUE(test::wait_until([&] { return gate.reached(); }));
    c.command();
    // query_google lowers the shared flag again, which the old search must not take as leave to go
    // on.
    query_google(core, "new");
    std::vector<DownloadRequest> expected;
    // Stop keeps what the old search queued from its first page; New search and New session empty
    // the queue.
    if (c.keeps_queue) expected.push_back({"http://p.example/old1.jpg", std::nullopt});
    for (int start = 1; start < 200; start += 20)
      expected.push_back({"http://p.example/new" + std::to_string(start) + ".jpg", std::nullopt});
    // The new search's last append is its last use of the core.
    ASSERT_TRUE(test::wait_until([&] { return queued().size() == expected.size(); }));
    // The old search is let go only after the new one is done, so its page 21 arrives after the
    // flag has been reset.
    gate.open();
    old.join();
    EXPECT_EQ(requests_of(true), (std::vector<std::string>{"1", "21"}));
    EXPECT_EQ(requests_of(false).size(), 10u);
    EXPECT_EQ(queued(), expected);
  }
}

TEST_F(ImageSearch, QueryGoogleClearsTheFlagsAndSearchesOnItsOwnThread) {
  site.route(host, "/images", [](const SiteRequest& r) { return page("http://p.example/" + start_of(r) + ".jpg"); });
  // kill_thread first raises all three flags, so the test can see which of them query_google
  // lowers.
  kill_thread(core);
  // query_google returns before the search ends, so the flags are read at once and the results
  // only after waiting.
  query_google(core, "a b");
  EXPECT_FALSE(core.stop_google_search.yes());
  EXPECT_FALSE(core.stop_viewer_thread.yes());
  EXPECT_TRUE(core.stop_craigslist_search.yes());
  // The last append is the thread's last use of the core.
  ASSERT_TRUE(test::wait_until([&] { return core.download_these_arr.size() == 10; }));
  EXPECT_EQ(site.requests().front().query, expected_query("a+b+filetype:jpg", 1));
  EXPECT_EQ(queued().back().url, "http://p.example/181.jpg");
  EXPECT_EQ(view.messages().front(), "Requesting result 1 through 20 from Google Images for keyword a b");
}

}  // namespace
}  // namespace vexilo
