// Settings, shared lists, messages and the two tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <functional>
#include <set>
#include <thread>

#include "core/classifieds_search.h"
#include "core/craigslist_tables.h"
#include "core/image_search.h"
#include "core/main_window.h"
#include "support/fake_site.h"
#include "support/recording_view.h"
#include "support/stdout_capture.h"

namespace vexilo {
namespace {

struct CoreFixture : ::testing::Test {
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
};

TEST(Tables, ChoicesComeInPlainCharacterOrder) {
  // display_names gives a table's names in plain character order, so the lowercase sections begin
  // with all community and the capitalised cities begin with Amsterdam.
  auto sections = display_names(craigslist_categories_dict());
  auto cities = display_names(craigslist_cities_dict());
  ASSERT_EQ(sections.size(), 33u);
  ASSERT_EQ(cities.size(), 29u);
  EXPECT_EQ(sections.front(), "all community");
  EXPECT_EQ(sections.back(), "women seeking women");
  EXPECT_EQ(cities.front(), "Amsterdam");
  EXPECT_EQ(cities.back(), "Washington DC");
  auto before = [](const std::vector<std::string>& v, const std::string& a, const std::string& b) {
    return std::find(v.begin(), v.end(), a) < std::find(v.begin(), v.end(), b);
  };
  // Each pair is decided by its first differing character: "(" before "s", "c" before "n" in
  // Sacramento and San Diego, and "D" before "F" in San Diego and San Francisco.
  EXPECT_TRUE(before(sections, "housing (all)", "housing sublets & temporary"));
  EXPECT_TRUE(before(cities, "Montreal", "NYC"));
  EXPECT_TRUE(before(cities, "NYC", "Orange County"));
  EXPECT_TRUE(before(cities, "Sacramento", "San Diego"));
  EXPECT_TRUE(before(cities, "San Diego", "San Francisco"));
}

TEST(Tables, EveryCodeLeadsBackToOneName) {
  for (const CodeTable* table : {&craigslist_categories_dict(), &craigslist_cities_dict()}) {
    std::set<std::string> codes;
    // Inserting a code into the set fails on a repeat, so each code is used only once in its table
    // and can map back to a single name.
    for (const auto& [name, code] : *table) EXPECT_TRUE(codes.insert(code).second) << code;
  }
  struct Case {
    std::string code;
    std::optional<std::string> key;
  };
  // The key is the name with its spaces turned into underscores; a code absent from the table
  // gives no key at all rather than an empty string.
  for (const Case& c : std::vector<Case>{{"sss", "all_for_sale__wanted"},
                                         {"hhh", "housing_(all)"},
                                         {"sub", "housing_sublets_&_temporary"},
                                         {"w4w", "women_seeking_women"},
                                         {"xyz", std::nullopt}}) {
    EXPECT_EQ(dictionary_key_from_value(craigslist_categories_dict(), c.code), c.key) << c.code;
  }
}

TEST_F(CoreFixture, MessagesGoNewestFirstAndTheStatusBarShowsTheNewestAlone) {
  message_write(core, "A", MessageLocation::msg_dl);
  EXPECT_EQ(view.log(), "A\n");
  EXPECT_EQ(view.status(), "A");
  message_write(core, "B", MessageLocation::msg_collage);
  message_write(core, "C", MessageLocation::msg_dl);
  // Each message is put at the front of the log with its own newline, so the log reads newest
  // first whichever location it was written for.
  EXPECT_EQ(view.log(), "C\nB\nA\n");
  EXPECT_EQ(view.status(), "C");
}

TEST_F(CoreFixture, TextThatIsNotUtf8EntersTheLogWithItsBadBytesReplaced) {
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string message, logged;
  };
  // The first case is valid multibyte text and passes unchanged; in each of the other cases, every
  // byte sequence the decoder rejects becomes replacement marks, in the counts the expected
  // strings give.
  const std::vector<Case> cases{
      {"Added pics/caf\xC3\xA9/\xE2\x82\xAC\xF0\x9F\x98\x80.jpg",
       "Added pics/caf\xC3\xA9/\xE2\x82\xAC\xF0\x9F\x98\x80.jpg"},
      {"Added pics/caf\xE9/na\xEFve.jpg to the collage...",
       "Added pics/caf" + bad + "/na" + bad + "ve.jpg to the collage..."},
      {"cut \xE2\x82", "cut " + bad},
      {"cut \xF0\x9F\x98 then", "cut " + bad + " then"},
      {"overlong \xC0\xAF \xE0\x80\xAF", "overlong " + bad + bad + " " + bad + bad + bad},
      {"surrogate \xED\xA0\x80", "surrogate " + bad + bad + bad},
      {"beyond \xF4\x90\x80\x80", "beyond " + bad + bad + bad + bad},
      {"lone \x80\xBF and \xFF", "lone " + bad + bad + " and " + bad},
  };
  std::string log;
  for (const Case& c : cases) {
    message_write(core, c.message, MessageLocation::msg_collage);
    // The expected log is built by putting each case at the front, to match the newest-first
    // order, while the status bar must show the cleaned newest message.
    log = c.logged + "\n" + log;
    EXPECT_EQ(view.status(), c.logged);
  }
  EXPECT_EQ(view.log(), log);
}

TEST_F(CoreFixture, TheLogIsBoundedAndKeepsTheNewestFirst) {
  // Ten more than the limit are written, so the oldest ten must be gone and the first line must be
  // the last one written, m followed by max_messages + 9.
  for (std::size_t i = 0; i < MessageLog::max_messages + 10; ++i)
    message_write(core, "m" + std::to_string(i), MessageLocation::msg_dl);
  std::string log = core.text_area_message.text();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), long(MessageLog::max_messages));
  EXPECT_EQ(log.substr(0, log.find('\n')), "m" + std::to_string(MessageLog::max_messages + 9));
  EXPECT_EQ(view.log(), log);
}

TEST_F(CoreFixture, MessagesFromManyThreadsAllEnterTheLogAndTheView) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 8; ++t)
    writers.emplace_back([&, t] {
      for (int i = 0; i < 100; ++i) message_write(core, std::to_string(t), MessageLocation::msg_dl);
    });
  for (auto& w : writers) w.join();
  std::string log = core.text_area_message.text();
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 800);
  // The view was told of every message and ends showing the log as it stands.
  EXPECT_EQ(view.messages().size(), 800u);
  EXPECT_EQ(view.log(), log);
  // The view ending on the newest message shows that its updates did not land out of order with
  // the log writes.
  EXPECT_EQ(view.status(), core.text_area_message.newest());
}

TEST(SharedListTest, EmptyingUnderConcurrentAppendsLosesNothingAppendedAfterwards) {
  SharedList<int> list;
  std::atomic<bool> go{true};
  // The emptier clears as fast as it can while four threads append, racing clear against append.
  std::thread emptier([&] {
    while (go) list.clear();
  });
  std::vector<std::thread> appenders;
  for (int t = 0; t < 4; ++t)
    appenders.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) list.append(i);
    });
  for (auto& a : appenders) a.join();
  go = false;
  emptier.join();
  // After the race, one more clear and five appends must give exactly those five: no entry from
  // the race may come back once the list has been emptied.
  list.clear();
  for (int i = 0; i < 5; ++i) list.append(i);
  EXPECT_EQ(list.snapshot(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(SharedListTest, ABoundedListTakesNothingBeyondItsEntriesOrItsTextAndFreesRoomAsItEmpties) {
  SharedList<std::string> list(ListRoom{2, 10});
  EXPECT_TRUE(list.append("abc"));
  EXPECT_TRUE(list.append("defg"));
  EXPECT_FALSE(list.append("h")) << "two entries at most";
  EXPECT_EQ(list.snapshot(), (std::vector<std::string>{"abc", "defg"}));
  // remove gives back both an entry and its bytes: 10 minus the 4 of defg leaves 6, so the 7-byte
  // hijklmn is refused and the 6-byte hijklm fills the room to 0.
  list.remove("abc");
  EXPECT_EQ(list.room().entries, 1u);
  EXPECT_EQ(list.room().bytes, 6u);
  EXPECT_FALSE(list.append("hijklmn")) << "ten bytes of text at most";
  EXPECT_TRUE(list.append("hijklm"));
  EXPECT_EQ(list.room().bytes, 0u);
  list.clear();
  EXPECT_EQ(list.room().entries, 2u);
  EXPECT_EQ(list.room().bytes, 10u);
  EXPECT_TRUE(list.append("0123456789"));
}

TEST(SharedListTest, AMissingEntryIsAnIndexError) {
  SharedList<std::string> list;
  list.append("a");
  list.append("b");
  list.append("a");
  // remove takes only the first equal entry, so {a, b, a} becomes {b, a}.
  list.remove("a");
  EXPECT_EQ(list.snapshot(), (std::vector<std::string>{"b", "a"}));
  // Returns the kind of the Failure the call throws, or "none" when it throws nothing; other
  // exceptions are not caught.
  auto kind_of = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const Failure& e) {
      return e.kind();
    }
    return std::string("none");
  };
  // With two entries, index 2 is past the end; both that and removing an absent value raise
  // IndexError.
  EXPECT_EQ(kind_of([&] { list.at(2); }), "IndexError");
  EXPECT_EQ(kind_of([&] { list.remove("c"); }), "IndexError");
}

TEST(SettingsTest, TheCollageSizeChangesAsOnePair) {
  Settings settings;
  EXPECT_EQ(settings.collage_size(), (CollageSize{1024, 768}));
  std::atomic<bool> go{true};
  std::thread writer([&] {
    while (go) {
      // The writer swaps between two sizes that differ in both halves, so a read that mixed them,
      // such as 2560 by 768, would show a pair that was never set.
      settings.set_collage_size({2560, 720});
      settings.set_collage_size({1024, 768});
    }
  });
  for (int i = 0; i < 100000; ++i) {
    CollageSize s = settings.collage_size();
    ASSERT_TRUE(s == (CollageSize{2560, 720}) || s == (CollageSize{1024, 768}));
  }
  go = false;
  writer.join();
}

// Each search starts for real against the fake site; the test waits for the search's last use
// of the core: the image search's tenth append, the classifieds search's line on an empty page.
TEST_F(CoreFixture, KillThreadStopsAllThreeAndASearchStartClearsOnlyItsOwn) {
  test::FakeSite site;
  site.route("images.google.com", "/images", test::SiteResponse{200, "http://p.example/1.jpg", "text/html", {}});
  site.route("sfbay.craigslist.org", "/search/sss", test::SiteResponse{});
  struct Case {
    const char* search;
    std::function<void()> start;
    std::function<bool(const test::StdoutCapture&)> ended;
    YesNo Core::*own;
    YesNo Core::*other;
  };
  const Case cases[] = {
      {"image search", [&] { query_google(core, "x"); },
       [&](const test::StdoutCapture&) { return core.download_these_arr.size() == 10; }, &Core::stop_google_search,
       &Core::stop_craigslist_search},
      {"classifieds search", [&] { query_craigslist(core, "sss", "sfbay", "", 0, 0); },
       [](const test::StdoutCapture& out) { return out.has_line("breaking b/c I didn't find any results!"); },
       &Core::stop_craigslist_search, &Core::stop_google_search},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    kill_thread(core);
    EXPECT_TRUE(core.stop_craigslist_search.yes() && core.stop_google_search.yes() && core.stop_viewer_thread.yes());
    EXPECT_EQ(core.stop_google_search.text(), "yes");
    test::StdoutCapture out;
    // Starting a search lowers its own flag and the viewer's, while the other search's flag stays
    // raised from kill_thread.
    c.start();
    EXPECT_FALSE((core.*c.own).yes());
    EXPECT_FALSE(core.stop_viewer_thread.yes());
    EXPECT_TRUE((core.*c.other).yes());
    // Waiting for the search's last use of the core keeps its thread from touching the core after
    // the case or the fixture ends; the image route's one address per page makes ten appends.
    ASSERT_TRUE(test::wait_until([&] { return c.ended(out); }));
  }
}

TEST_F(CoreFixture, InitializeResetsTheViewerSideOnly) {
  core.all_images_arr.append({"pics/a.jpg", "http://x/"});
  core.download_these_arr.append({"http://x/a.jpg", std::nullopt});
  core.previous_pic.set("pics/a.jpg");
  message_write(core, "kept", MessageLocation::msg_dl);
  // initialize empties the found images and the previous picture but keeps the download queue and
  // the message log.
  initialize(core);
  EXPECT_EQ(core.all_images_arr.size(), 0u);
  EXPECT_EQ(core.download_these_arr.size(), 1u);
  EXPECT_EQ(core.previous_pic.get(), "");
  EXPECT_EQ(view.status(), "Yo mama.");
  EXPECT_EQ(view.log(), "kept\n");
  auto shown = view.shown();
  // shown.at throws for a component the view never heard of, so each name must have been reported
  // as either shown or hidden.
  for (const auto& name : search_form_components()) EXPECT_TRUE(shown.at(name)) << name;
  for (const auto& name : viewer_components()) EXPECT_FALSE(shown.at(name)) << name;
}

// In a zone far from UTC, so that a name made from UTC time cannot pass for the local one.
TEST(SessionName, IsTheLocalTimeNow) {
  const char* saved = std::getenv("TZ");
  const std::string previous = saved ? saved : "";
  // XYZ-5:30 puts local time five and a half hours ahead of UTC, so a name made from UTC differs
  // from the expected one.
  setenv("TZ", "XYZ-5:30", 1);
  tzset();
  auto local_name = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    // strftime returns how many characters it wrote, so the string takes exactly those; the format
    // yields the 20 characters checked below.
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%d__%H-%M-%S", &local));
  };
  // The name is taken between two clock readings and may fall in either second, so the local names
  // for both readings are accepted.
  const std::time_t before = std::time(nullptr);
  const std::string name = new_session_name();
  const std::time_t after = std::time(nullptr);
  const std::string first = local_name(before), second = local_name(after);
  // The zone is put back before the checks, so later tests run in the zone they started with.
  if (saved)
    setenv("TZ", previous.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  EXPECT_TRUE(name == first || name == second) << name << " at " << first;
  EXPECT_EQ(first.size(), 20u);
}

}  // namespace
}  // namespace vexilo
