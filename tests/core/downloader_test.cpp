// The download worker and the session counter, against the fake site in a temporary program
// folder. Passes are run one at a time on the test's thread; one test runs the real thread.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "core/downloader.h"
#include "core/session_counter.h"
#include "jpegmeta/segments.h"
#include "platform/failure.h"
#include "support/fake_site.h"
#include "support/file_size_limit.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;
using test::SiteResponse;

// Every path the worker writes lies under pics/<session>, with the counter in counter.txt beside
// the pictures.
const std::string session = "2024-03-05__06-07-08";
const std::string ad_page = "http://sfbay.craigslist.org/sfc/zip/123.html";

// The number is zero-padded to ten digits, so 1 becomes pics/2024-03-05__06-07-08/0000000001.jpg.
// Sixteen bytes leave room for the ten digits and the terminating null.
std::string picture_path(int n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010d", n);
  return "pics/" + session + "/" + digits + ".jpg";
}

// The names in a folder, sorted.
std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  // directory_iterator gives no fixed order, so the names are sorted before being compared.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// gate is declared before site, so it is destroyed after the site's server thread has stopped
// using it.
struct DownloaderTest : ::testing::Test {
  test::ProgramFolder folder;
  // Outlives the site, whose server thread may still be leaving the gate when a test ends.
  test::Gate gate;
  test::FakeSite site;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  downloaderThread worker{core};
  const std::string picture = test::jpeg_bytes(40, 30);

  // A fixed session name puts the counter and the pictures in a folder the tests can name ahead of
  // time.
  DownloaderTest() { core.session_name.set(session); }

  // What one pass printed.
  std::string pass() {
    // The pass runs once on the test's thread, and everything it prints to stdout is returned for
    // comparison.
    testing::internal::CaptureStdout();
    worker.pass();
    return testing::internal::GetCapturedStdout();
  }
  std::string counter() { return test::read_file("pics/" + session + "/counter.txt"); }
};

TEST_F(DownloaderTest, AnEmptyQueueMakesNothingAndSaysNothing) {
  EXPECT_EQ(pass(), "");
  EXPECT_TRUE(fs::is_empty("pics"));
  EXPECT_TRUE(site.requests().empty());
}

// Each pass takes one request from the front of the queue, numbers its file from the counter,
// writes the referrer into the JPEG comment, and appends the result to both all_images_arr and
// collage_pics_arr.
TEST_F(DownloaderTest, PicturesAreNumberedInQueueOrderAndHandedOn) {
  std::string second = test::jpeg_bytes(8, 8);
  site.route("images.craigslist.org", "/a.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  site.route("images.craigslist.org", "/b.jpg", SiteResponse{200, second, "image/jpeg", {}});
  core.download_these_arr.append({"http://images.craigslist.org/a.jpg", ad_page});
  core.download_these_arr.append({"http://images.craigslist.org/b.jpg", ad_page + "?2"});

  EXPECT_EQ(pass(), "");
  EXPECT_EQ(counter(), "1");
  EXPECT_EQ(jpegmeta::getComments(picture_path(1)), ad_page);
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(counter(), "2");
  EXPECT_EQ(jpegmeta::getComments(picture_path(2)), ad_page + "?2");

  EXPECT_TRUE(core.download_these_arr.empty());
  EXPECT_EQ(core.all_images_arr.snapshot(),
            (std::vector<PictureRecord>{{picture_path(1), ad_page}, {picture_path(2), ad_page + "?2"}}));
  EXPECT_EQ(core.collage_pics_arr.snapshot(), (std::vector<std::string>{picture_path(1), picture_path(2)}));
  // The referrer is recorded, never sent.
  for (const auto& request : site.requests()) EXPECT_FALSE(request.has_header("Referer"));
}

TEST_F(DownloaderTest, EveryFileIsNamedJpgWhateverTheAddressSays) {
  // Whatever its extension or case, each address is saved under its number with a .jpg name.
  for (const char* name : {"/a.jpeg", "/b.JPG", "/c.JPEG"}) {
    site.route("pics.example", name, SiteResponse{200, picture, "image/jpeg", {}});
    core.download_these_arr.append({std::string("http://pics.example") + name, ad_page});
  }
  for (int n = 1; n <= 3; ++n) pass();
  EXPECT_EQ(core.collage_pics_arr.snapshot(),
            (std::vector<std::string>{picture_path(1), picture_path(2), picture_path(3)}));
}

TEST_F(DownloaderTest, AnImageSearchHitIsItsOwnReferrer) {
  site.route("pics.example", "/hit.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  // With no referrer given, the picture's own address is recorded in its place.
  core.download_these_arr.append({"http://pics.example/hit.jpg", std::nullopt});
  pass();
  EXPECT_EQ(core.all_images_arr.snapshot(),
            (std::vector<PictureRecord>{{picture_path(1), "http://pics.example/hit.jpg"}}));
}

// Equal requests are not merged. The first pass leaves one request queued, and the second saves
// file 2 with the same referrer.
TEST_F(DownloaderTest, EqualRequestsAreDownloadedTwice) {
  site.route("pics.example", "/a.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  DownloadRequest request{"http://pics.example/a.jpg", ad_page};
  core.download_these_arr.append(request);
  core.download_these_arr.append(request);
  pass();
  EXPECT_EQ(core.download_these_arr.size(), 1u);
  pass();
  EXPECT_EQ(jpegmeta::getComments(picture_path(2)), ad_page);
  EXPECT_EQ(core.all_images_arr.snapshot(),
            (std::vector<PictureRecord>{{picture_path(1), ad_page}, {picture_path(2), ad_page}}));
  EXPECT_EQ(core.collage_pics_arr.size(), 2u);
}

TEST_F(DownloaderTest, OnlyAnswersThatOpenAsPicturesGoOn) {
  struct Case {
    std::string name;
    SiteResponse answer;
    bool goes_on;
  };
  // The cut-short answer keeps the bytes up to the marker found plus 20 more, so it still opens as
  // a picture but fails once its data is read.
  std::string head = picture.substr(0, picture.find("\xFF\xDA") + 20);
  const std::vector<Case> cases{
      {"html page", {200, "<html>moved</html>", "text/html", {}}, false},
      {"not found", {404, "not found", "text/plain", {}}, false},
      {"empty", {200, "", "image/jpeg", {}}, false},
      {"cut short after its header", {200, head, "image/jpeg", {}}, true},
  };
  // Numbers are never reused, so n follows the counter across cases. The two lists are cleared
  // each time so the size checks apply to one case only.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.all_images_arr.clear();
    core.collage_pics_arr.clear();
    site.route("pics.example", "/x.jpg", c.answer);
    core.download_these_arr.append({"http://pics.example/x.jpg", ad_page});
    // The picture cut short goes on to the resize, which fails on its data and says so.
    const std::string out = pass();
    // rfind(prefix, 0) == 0 tests whether out starts with the prefix. Only the picture that goes
    // on reaches the resize that prints DecodeError.
    EXPECT_EQ(out.rfind("debug data3: DecodeError, ", 0) == 0, c.goes_on) << out;
    ++n;
    // The file stays under its number either way.
    if (c.goes_on) {
      EXPECT_EQ(jpegmeta::getComments(picture_path(n)), ad_page);
    } else {
      // A rejected answer stays on disk as its raw body under the number it used.
      EXPECT_EQ(test::read_file(picture_path(n)), c.answer.body);
    }
    EXPECT_EQ(counter(), std::to_string(n));
    EXPECT_EQ(core.all_images_arr.size(), c.goes_on ? 1u : 0u);
    EXPECT_EQ(core.collage_pics_arr.size(), c.goes_on ? 1u : 0u);
  }
}

// The 302 points back to its own address, so the fetch ends in TooManyRedirects. The failed
// request still takes number 1, so b.jpg becomes file 2.
TEST_F(DownloaderTest, AFailedFetchIsReportedAndUsesUpItsNumber) {
  site.route("loop.example", "/a.jpg",
             SiteResponse{302, "", "text/plain", {{"Location", "http://loop.example/a.jpg"}}});
  site.route("pics.example", "/b.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  core.download_these_arr.append({"http://loop.example/a.jpg", ad_page});
  core.download_these_arr.append({"http://pics.example/b.jpg", ad_page});

  std::string out = pass();
  const std::string start = "Error downloading2: TooManyRedirects, ", end = " Continuing...\n\n";
  ASSERT_GT(out.size(), start.size() + end.size());
  EXPECT_EQ(out.substr(0, start.size()), start);
  EXPECT_EQ(out.substr(out.size() - end.size()), end);
  // The report is one line followed by a blank line, so exactly two newlines are expected.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
  EXPECT_TRUE(core.all_images_arr.empty());

  EXPECT_EQ(pass(), "");
  EXPECT_EQ(core.collage_pics_arr.snapshot(), (std::vector<std::string>{picture_path(2)}));
}

TEST_F(DownloaderTest, ADownloadCutShortLeavesItsNumberedFileEmpty) {
  // The header and the first bytes of the picture data, then nothing until the client gives up.
  const std::string head = picture.substr(0, picture.find("\xFF\xDA") + 20);
  // held_after sends head and then blocks on the gate. The one-second total timeout makes the
  // client give up.
  site.route("pics.example", "/held.jpg", test::held_after(head, gate));
  core.http.options.total_timeout_seconds = 1;
  core.download_these_arr.append({"http://pics.example/held.jpg", ad_page});

  const std::string out = pass();
  // The gate is opened only after the pass, so the server thread can finish sending before the
  // site is destroyed.
  gate.open();
  EXPECT_EQ(out.rfind("Error downloading2: Timeout, ", 0), 0u) << out;
  EXPECT_EQ(fs::file_size(picture_path(1)), 0u);
  EXPECT_EQ(names_in("pics/" + session), (std::vector<std::string>{"0000000001.jpg", "counter.txt"}));
  EXPECT_TRUE(core.all_images_arr.empty());
  EXPECT_TRUE(core.collage_pics_arr.empty());
}

// A small file system of its own on the session folder; nullopt where mounting is refused.
struct SmallFileSystem {
  explicit SmallFileSystem(const fs::path& folder) : at(fs::absolute(folder)) {
    fs::create_directories(at);
    // errno is read straight after the failed mount, before any other call can change it.
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=64k") != 0) refused = std::strerror(errno);
  }
  ~SmallFileSystem() {
    if (refused.empty()) ::umount2(at.c_str(), MNT_DETACH);
  }
  fs::path at;
  std::string refused;
};

TEST_F(DownloaderTest, AWriteThatFailsNamesItsCauseAndLeavesTheFileEmpty) {
  // A whole picture, far larger than the room left: the write fails part way.
  const std::string big = picture + std::string(256 * 1024, '\0');
  site.route("pics.example", "/big.jpg", SiteResponse{200, big, "image/jpeg", {}});
  struct Case {
    std::string name, cause;
    bool small_file_system;  // else a file-size limit
  };
  const std::vector<Case> cases{
      {"file-size limit", "File too large", false},
      {"full file system", "No space left on device", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the session folder restarts the counter at 1 and gives the mount an empty folder.
    fs::remove_all("pics/" + session);
    std::unique_ptr<SmallFileSystem> small;
    if (c.small_file_system) {
      small = std::make_unique<SmallFileSystem>("pics/" + session);
      if (!small->refused.empty()) {
        // The case is skipped with a printed line and its checks are not run.
        std::printf("[  SKIPPED ] %s: no tmpfs can be mounted here (%s)\n", c.name.c_str(), small->refused.c_str());
        continue;
      }
    }
    core.download_these_arr.append({"http://pics.example/big.jpg", ad_page});
    std::string out;
    if (c.small_file_system)
      out = pass();
    else
      ASSERT_NO_FATAL_FAILURE(test::with_file_size_limit(64 * 1024, [&] { out = pass(); }));
    EXPECT_EQ(out, "Error downloading2: IOError, " + c.cause + ": '" + picture_path(1) + "' Continuing...\n\n");
    EXPECT_EQ(fs::file_size(picture_path(1)), 0u);
    EXPECT_EQ(names_in("pics/" + session), (std::vector<std::string>{"0000000001.jpg", "counter.txt"}));
    EXPECT_EQ(counter(), "1");
    EXPECT_TRUE(core.collage_pics_arr.empty());
  }
}

TEST_F(DownloaderTest, APictureThatAFullCollageQueueHasNoRoomForIsDroppedWithALine) {
  site.route("pics.example", "/a.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  // With this bound and one entry already waiting, the collage queue counts as full.
  core.collage_pics_arr.set_bound(ListRoom{1, SIZE_MAX});
  core.collage_pics_arr.append("waiting.jpg");
  core.download_these_arr.append({"http://pics.example/a.jpg", ad_page});
  EXPECT_EQ(pass(), "Collage queue full: dropped " + picture_path(1) + "\n");
  EXPECT_EQ(core.collage_pics_arr.snapshot(), std::vector<std::string>{"waiting.jpg"});
  // The dropped picture is still recorded in all_images_arr. Only the hand-off to the collage is
  // skipped.
  EXPECT_EQ(core.all_images_arr.snapshot(), (std::vector<PictureRecord>{{picture_path(1), ad_page}}));
}

TEST_F(DownloaderTest, RandomDownloadCanTakeTheLastEntry) {
  site.route("pics.example", "/a.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  site.route("pics.example", "/b.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  core.settings.download_queue_randomize.set(true);
  core.seed_random(1);
  const DownloadRequest first{"http://pics.example/a.jpg", ad_page}, last{"http://pics.example/b.jpg", ad_page};

  // With one request queued, random choice can only take that request.
  core.download_these_arr.append(last);
  pass();
  EXPECT_TRUE(core.download_these_arr.empty()) << "one request queued is the one taken";

  bool last_taken = false;
  // Each attempt queues first then last. If first is left after the pass, the last entry was
  // taken. Up to 40 attempts with seed 1 give the choice room to land on the last entry, and the
  // loop stops as soon as it does.
  for (int attempt = 0; attempt < 40 && !last_taken; ++attempt) {
    core.download_these_arr.clear();
    core.download_these_arr.append(first);
    core.download_these_arr.append(last);
    pass();
    ASSERT_EQ(core.download_these_arr.size(), 1u);
    last_taken = core.download_these_arr.at(0) == first;
  }
  EXPECT_TRUE(last_taken);
}

// Each pass drops one request with the same line. Nothing is fetched and the pics folder is not
// made again.
TEST_F(DownloaderTest, WithoutThePicsFolderEveryRequestIsDropped) {
  fs::remove("pics");
  site.route("pics.example", "/a.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  core.download_these_arr.append({"http://pics.example/a.jpg", ad_page});
  core.download_these_arr.append({"http://pics.example/a.jpg", ad_page});
  EXPECT_EQ(pass(), "main collage thread error, continuing\n");
  EXPECT_EQ(pass(), "main collage thread error, continuing\n");
  EXPECT_TRUE(core.download_these_arr.empty());
  EXPECT_TRUE(site.requests().empty());
  EXPECT_FALSE(fs::exists("pics"));
}

// The unreadable counter stops the pass before any fetch. The request is gone and the file keeps
// its text.
TEST_F(DownloaderTest, ABadCounterFileDropsTheRequestAndStaysAsItWas) {
  fs::create_directory("pics/" + session);
  test::write_file("pics/" + session + "/counter.txt", "twelve");
  site.route("pics.example", "/a.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  core.download_these_arr.append({"http://pics.example/a.jpg", ad_page});
  EXPECT_EQ(pass(), "main collage thread error, continuing\n");
  EXPECT_TRUE(core.download_these_arr.empty());
  EXPECT_EQ(counter(), "twelve");
  EXPECT_TRUE(site.requests().empty());
}

TEST_F(DownloaderTest, AQueueEmptiedByACommandBetweenStepsEndsThePass) {
  struct Case {
    downloaderThread::Gap gap;
    bool randomize;
  };
  using Gap = downloaderThread::Gap;
  for (const Case& c : std::vector<Case>{{Gap::after_length_check, false},
                                         {Gap::after_length_check, true},
                                         {Gap::after_choice, false},
                                         {Gap::after_choice, true}}) {
    SCOPED_TRACE(testing::Message() << "gap " << int(c.gap) << " randomize " << c.randomize);
    core.settings.download_queue_randomize.set(c.randomize);
    core.download_these_arr.append({"http://pics.example/a.jpg", ad_page});
    // in_gap is called at named points inside a pass. Clearing the queue there acts like a command
    // emptying it between the worker's steps.
    worker.in_gap = [&](Gap gap) {
      if (gap == c.gap) core.download_these_arr.clear();
    };
    EXPECT_EQ(pass(), "main collage thread error, continuing\n");
    // No session folder means the counter was never reached.
    EXPECT_FALSE(fs::exists("pics/" + session)) << "no number was taken";
    EXPECT_TRUE(site.requests().empty());
  }
  // The next request is served as usual.
  worker.in_gap = nullptr;
  site.route("pics.example", "/a.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  core.download_these_arr.append({"http://pics.example/a.jpg", ad_page});
  EXPECT_EQ(pass(), "");
  EXPECT_EQ(core.collage_pics_arr.snapshot(), (std::vector<std::string>{picture_path(1)}));
}

struct CounterTest : ::testing::Test {
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  CounterTest() { core.session_name.set(session); }
};

// Each session name starts its own count at 1. The optional second argument names the folder
// directly, and a folder that already exists does not stop the count.
TEST_F(CounterTest, TheFirstNumberMakesTheFolderAndTheFile) {
  EXPECT_EQ(counter_increment(core), 1);
  EXPECT_EQ(test::read_file("pics/" + session + "/counter.txt"), "1");
  EXPECT_EQ(counter_increment(core), 2);
  EXPECT_EQ(test::read_file("pics/" + session + "/counter.txt"), "2");
  core.session_name.set("2024-03-05__06-07-09");
  EXPECT_EQ(counter_increment(core), 1);
  // A folder made before (as a new session does) is no obstacle.
  fs::create_directory("pics/made-by-new-session");
  EXPECT_EQ(counter_increment(core, "made-by-new-session"), 1);
}

TEST_F(CounterTest, WhatTheCounterFileMayHold) {
  struct Case {
    std::string text;
    std::optional<int> next;
    std::string kind;
  };
  // Surrounding whitespace is allowed, but signs, hex and inner spaces are not. "2147483646"
  // becomes INT_MAX, and one more than that overflows. The 5001-character text is a ValueError
  // even though its value is 1, while the 23-digit number is an OverflowError.
  const std::vector<Case> cases{
      {"41", 42, ""},
      {" 41\r\n", 42, ""},
      {"\t9 \n\n", 10, ""},
      {"2147483646", 2147483647, ""},
      {"", std::nullopt, "ValueError"},
      {" \n", std::nullopt, "ValueError"},
      {"4 1", std::nullopt, "ValueError"},
      {"-3", std::nullopt, "ValueError"},
      {"+3", std::nullopt, "ValueError"},
      {"0x10", std::nullopt, "ValueError"},
      {std::string(5000, '0') + "1", std::nullopt, "ValueError"},
      {"2147483647", std::nullopt, "OverflowError"},
      {"99999999999999999999999", std::nullopt, "OverflowError"},
  };
  const std::string path = "pics/" + session + "/counter.txt";
  fs::create_directory("pics/" + session);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 30));
    test::write_file(path, c.text);
    std::string kind;
    std::optional<int> next;
    try {
      next = counter_increment(core);
    } catch (const Failure& f) {
      kind = f.kind();
    }
    EXPECT_EQ(next, c.next);
    EXPECT_EQ(kind, c.kind);
    // On success the file holds just the new count. On failure it keeps its text exactly.
    EXPECT_EQ(test::read_file(path), next ? std::to_string(*next) : c.text);
  }
}

TEST_F(CounterTest, ACounterThatCannotBeReadOrWrittenFails) {
  // A folder at the counter's path cannot be read as a file. Once pics is removed, the session
  // folder is not made either, so the call throws.
  fs::create_directories("pics/" + session + "/counter.txt");  // a folder where the file should be
  EXPECT_THROW(counter_increment(core), Failure);
  fs::remove_all("pics");
  EXPECT_THROW(counter_increment(core), Failure);
}

TEST_F(CounterTest, ACounterThatCannotBeRewrittenKeepsItsCount) {
  EXPECT_EQ(counter_increment(core), 1);
  // Not a byte more may be written: the new count cannot be stored.
  ASSERT_NO_FATAL_FAILURE(test::with_file_size_limit(0, [&] { EXPECT_THROW(counter_increment(core), Failure); }));
  EXPECT_EQ(test::read_file("pics/" + session + "/counter.txt"), "1");
  EXPECT_EQ(names_in("pics/" + session), std::vector<std::string>{"counter.txt"});
  EXPECT_EQ(counter_increment(core), 2);
}

// The worker on its own thread, as the program runs it. Its Core outlives every test and the
// thread is never joined.
TEST(DownloaderThread, AQueuedRequestLandsInTheSessionAndIsHandedOn) {
  test::ProgramFolder folder;
  test::FakeSite site;
  // The objects are static and never deleted, so the capture-free lambdas can reach them and the
  // detached thread can keep running after the test.
  static test::RecordingView* view = new test::RecordingView;
  static test::RecordingDesktop* desktop = new test::RecordingDesktop;
  static Core* core = new Core(*view, *desktop);
  static downloaderThread* worker = new downloaderThread(*core);
  core->session_name.set(session);
  std::thread([] { worker->main(); }).detach();

  std::string picture = test::jpeg_bytes(20, 10);
  site.route("pics.example", "/live.jpg", SiteResponse{200, picture, "image/jpeg", {}});
  core->download_these_arr.append({"http://pics.example/live.jpg", ad_page});

  // wait_until polls until the worker, running on its own thread, has handed on the picture.
  ASSERT_TRUE(test::wait_until([] { return core->collage_pics_arr.size() == 1; }));
  EXPECT_EQ(core->collage_pics_arr.at(0), picture_path(1));
  EXPECT_EQ(core->all_images_arr.snapshot(), (std::vector<PictureRecord>{{picture_path(1), ad_page}}));
  EXPECT_EQ(jpegmeta::getComments(picture_path(1)), ad_page);
  EXPECT_EQ(test::read_file("pics/" + session + "/counter.txt"), "1");
  EXPECT_TRUE(core->download_these_arr.empty());
}

}  // namespace
}  // namespace vexilo
