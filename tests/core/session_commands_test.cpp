// The session, queue and option commands through the recording view, and newSession on real
// files in a temporary program folder with the real download worker and collager.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "core/collage_engine.h"
#include "core/downloader.h"
#include "core/option_commands.h"
#include "core/session_commands.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Strings = std::vector<std::string>;

const std::string old_session = "2020-01-02__03-04-05";

struct SessionCommands : ::testing::Test {
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  std::vector<milliseconds> waits;
  Wait record_wait = [this](milliseconds d) { waits.push_back(d); };

  SessionCommands() {
    core.session_name.set(old_session);
    core.download_these_arr.append({"http://pics.example/queued.jpg", std::nullopt});
    core.collage_pics_arr.append("pics/old.jpg");
    core.all_images_arr.append({"pics/old.jpg", "http://ads.example/1.html"});
    core.previous_pic.set("pics/old.jpg");
    core.pic_url.set("http://ads.example/1.html");
    core.collage.set(std::make_shared<Collage>(8, 8, old_session));
    core.collage_counter = 7;
    message_write(core, "earlier", MessageLocation::msg_dl);
  }

  bool all_stopped() const {
    return core.stop_craigslist_search.yes() && core.stop_google_search.yes() && core.stop_viewer_thread.yes();
  }
  std::string printed_by(const std::function<void()>& command) {
    testing::internal::CaptureStdout();
    command();
    return testing::internal::GetCapturedStdout();
  }
};

TEST_F(SessionCommands, StopRaisesTheFlagsAndHoldsTwoSecondsLeavingTheRest) {
  button_stop(core, record_wait);
  EXPECT_TRUE(all_stopped());
  EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(2000)});
  EXPECT_EQ(core.download_these_arr.size(), 1u);  // the workers go on with what is queued
  EXPECT_EQ(core.all_images_arr.size(), 1u);
  EXPECT_TRUE(view.widget_calls().empty());  // the layout stays
}

TEST_F(SessionCommands, RestartBringsBackTheStartLayoutAndKeepsTheSession) {
  button_restart(core);
  EXPECT_TRUE(all_stopped());
  EXPECT_TRUE(core.download_these_arr.empty());
  EXPECT_TRUE(core.all_images_arr.empty());
  EXPECT_EQ(core.previous_pic.get(), "");
  EXPECT_TRUE(view.shown()["craigslistGo"] && view.shown()["googleGo"]);
  EXPECT_FALSE(view.shown()["mainImage"] || view.shown()["buttonURL"]);
  EXPECT_EQ(view.status(), "Yo mama.");
  EXPECT_EQ(view.log(), "earlier\n");
  // The page of the picture last shown stays until the slideshow shows another.
  EXPECT_EQ(core.pic_url.get(), "http://ads.example/1.html");
  // Same session, same canvas, same collage queue and frame numbers.
  EXPECT_EQ(core.session_name.get(), old_session);
  EXPECT_TRUE(core.collage.get());
  EXPECT_EQ(core.collage_pics_arr.size(), 1u);
  EXPECT_EQ(core.collage_counter, 7);
}

TEST_F(SessionCommands, QueueCommandsEmptyTheirQueueOnly) {
  test1(core);
  EXPECT_TRUE(core.download_these_arr.empty());
  EXPECT_EQ(view.messages(), Strings{"earlier"});

  core.download_these_arr.append({"http://pics.example/again.jpg", std::nullopt});
  clear_download_queue(core);
  EXPECT_TRUE(core.download_these_arr.empty());
  EXPECT_EQ(view.log(), "Cleared download queue.\nearlier\n");
  EXPECT_EQ(view.status(), "Cleared download queue.");

  clear_collage_queue(core);
  EXPECT_TRUE(core.collage_pics_arr.empty());
  EXPECT_EQ(view.messages().size(), 2u);
  EXPECT_EQ(core.all_images_arr.size(), 1u);
  EXPECT_FALSE(all_stopped());
}

TEST_F(SessionCommands, DeveloperCommandsPrintAndQueueTheTestFolder) {
  EXPECT_EQ(printed_by([] { button_prev(); }), "prev!\n");
  fs::create_directory(test_collage_dir);
  test::write_file(test_collage_dir + "/arrow+1.jpg", test::jpeg_bytes(4, 4));
  test3(core);
  EXPECT_EQ(core.collage_pics_arr.snapshot(), (Strings{"pics/old.jpg", test_collage_dir + "/arrow+1.jpg"}));
  EXPECT_EQ(view.status(), "Added all pics from assets (including subdirectories) to the collage queue.");

  fs::remove_all(test_collage_dir);  // a folder that is missing queues nothing
  test3(core);
  EXPECT_EQ(core.collage_pics_arr.size(), 2u);
}

TEST_F(SessionCommands, TheAboutBoxHasItsCaptionAndThreeLines) {
  help_about(core);
  ASSERT_EQ(view.message_boxes().size(), 1u);
  EXPECT_EQ(view.message_boxes()[0].first, "AAARRRGGGHHHH!");
  EXPECT_EQ(view.message_boxes()[0].second,
            "     Oh, ok, email support@vexilo.example      \n"
            "     or visit http://vexilo.example/.\n"
            "     Not that either are likely to help you much.        ");
}

struct BrokenDesktop : platform::Desktop {
  void open(const std::string&) override {}
  void show_folder(const std::string&) override { throw std::runtime_error("no file manager"); }
};

TEST_F(SessionCommands, FolderCommandsShowTheAbsoluteFolderOrSayWhoops) {
  const std::string here = fs::current_path().string();
  for (const char* name : {"movies/", "pics", "collages/"}) EXPECT_EQ(printed_by([&] { open_folder(core, name); }), "");
  EXPECT_EQ(desktop.folders(), (Strings{here + "/movies", here + "/pics", here + "/collages"}));

  BrokenDesktop broken;
  core.desktop = &broken;
  EXPECT_EQ(printed_by([&] { open_folder(core, "pics"); }), "whoops\n");
  EXPECT_EQ(view.messages(), Strings{"earlier"});

  // The real desktop on a machine without xdg-open.
  platform::XdgDesktop xdg;
  core.desktop = &xdg;
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  fs::create_directory("empty-bin");
  setenv("PATH", (fs::current_path() / "empty-bin").c_str(), 1);
  const std::string printed = printed_by([&] { open_folder(core, "collages/"); });
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(printed, "whoops\n");
}

TEST_F(SessionCommands, EveryCheckItemMakesItsSettingFollowTheMark) {
  auto setting = [&](const std::string& item) {
    Settings& s = core.settings;
    if (item == "resizeCollagePics") return s.collage_resize.text();
    if (item == "rotateCollagePics") return s.collage_rotate.text();
    if (item == "randomCollage") return s.collage_randomize.text();
    if (item == "deleteFromCollage") return s.delete_from_collage_queue.text();
    if (item == "keepCollageHistory") return s.keep_collage_history.text();
    if (item == "collageSubdirs") return s.collage_add_subdirs.text();
    if (item == "randomDownload") return s.download_queue_randomize.text();
    if (item == "viewStatusWindow") return s.view_status_window.text();
    return std::string("unknown");
  };
  ASSERT_EQ(yes_no_check_items().size(), 8u);
  for (const std::string& item : yes_no_check_items()) {
    for (bool checked : {true, false, true}) {
      apply_check_item(core, item, checked);
      EXPECT_EQ(setting(item), checked ? "yes" : "no") << item;
    }
    apply_check_item(core, item, false);
  }
  // Only viewStatusWindow touches a widget.
  EXPECT_EQ(view.widget_calls(), (Strings{"show msgDL", "hide msgDL", "show msgDL", "hide msgDL"}));
}

TEST_F(SessionCommands, BigCollageTakesTheDisplaysAtTheClickAndGoesBackToTheDefault) {
  int reads = 0;
  CollageSize displays{1824, 768};
  auto spanned = [&] {
    ++reads;
    return displays;
  };
  apply_big_collage(core, true, spanned);
  EXPECT_EQ(core.settings.collage_size(), (CollageSize{1824, 768}));
  displays = {2048, 1024};  // a later change of the displays is not followed
  EXPECT_EQ(core.settings.collage_size(), (CollageSize{1824, 768}));
  apply_big_collage(core, false, spanned);
  EXPECT_EQ(core.settings.collage_size(), (CollageSize{1024, 768}));
  EXPECT_EQ(reads, 1);  // unchecking reads no display
  apply_big_collage(core, true, spanned);
  EXPECT_EQ(core.settings.collage_size(), (CollageSize{2048, 1024}));
}

TEST_F(SessionCommands, NewSessionEmptiesTheNewFolderAndKeepsTheOld) {
  const std::string old_folder = "pics/" + old_session;
  fs::create_directory(old_folder);
  test::write_file(old_folder + "/counter.txt", "3");
  test::write_file(old_folder + "/0000000003.jpg", test::jpeg_bytes(4, 4));

  std::string made;
  Wait during_wait = [&](milliseconds d) {
    waits.push_back(d);
    // What a download under way puts into the new folder meanwhile; a subfolder cannot go.
    made = "pics/" + core.session_name.get();
    EXPECT_TRUE(fs::is_directory(made));
    test::write_file(made + "/counter.txt", "1");
    test::write_file(made + "/0000000001.jpg", test::jpeg_bytes(4, 4));
    fs::create_directories(made + "/sub");
    test::write_file(made + "/sub/kept.jpg", "x");
    // And a paste under way makes a canvas of the new session: it goes too.
    core.collage.set(std::make_shared<Collage>(8, 8, core.session_name.get()));
  };
  new_session(core, during_wait);

  EXPECT_TRUE(std::regex_match(core.session_name.get(), std::regex(R"(\d{4}-\d\d-\d\d__\d\d-\d\d-\d\d)")));
  EXPECT_NE(core.session_name.get(), old_session);
  EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(500)});
  EXPECT_EQ(test::read_file(old_folder + "/counter.txt"), "3");
  EXPECT_TRUE(fs::exists(old_folder + "/0000000003.jpg"));
  EXPECT_FALSE(fs::exists(made + "/counter.txt"));
  EXPECT_FALSE(fs::exists(made + "/0000000001.jpg"));
  EXPECT_TRUE(fs::exists(made + "/sub/kept.jpg"));

  // Restart's part, the canvas dropped, and what stays: collage queue, frame counter, log.
  EXPECT_TRUE(all_stopped());
  EXPECT_TRUE(core.download_these_arr.empty() && core.all_images_arr.empty());
  EXPECT_EQ(view.status(), "Yo mama.");
  EXPECT_FALSE(core.collage.get());
  EXPECT_EQ(core.pic_url.get(), "http://ads.example/1.html");
  EXPECT_EQ(core.collage_pics_arr.snapshot(), Strings{"pics/old.jpg"});
  EXPECT_EQ(core.collage_counter, 7);
  EXPECT_EQ(view.log(), "earlier\n");

  // The next download numbers from 1 in the new folder; the next paste makes a canvas of the
  // new session and its frame number goes on.
  test::FakeSite site;
  site.route("pics.example", "/new.jpg", test::SiteResponse{200, test::jpeg_bytes(40, 30), "image/jpeg", {}});
  core.download_these_arr.append({"http://pics.example/new.jpg", std::nullopt});
  downloaderThread worker(core);
  EXPECT_EQ(printed_by([&] { worker.pass(); }), "");
  EXPECT_EQ(test::read_file(made + "/counter.txt"), "1");
  EXPECT_TRUE(fs::exists(made + "/0000000001.jpg"));
  printed_by([&] { collage_pic(core, made + "/0000000001.jpg"); });
  ASSERT_TRUE(core.collage.get());
  EXPECT_EQ(core.collage.get()->start_time, core.session_name.get());
  EXPECT_TRUE(fs::exists("movies//temp/frame-0000000007.jpg"));
  EXPECT_EQ(core.collage_counter, 8);
}

// Without the pics folder the session folder cannot be made; during the wait pics comes back
// with a picture in it, and a file takes the session folder's place, so that the folder can
// still not be listed when the emptying comes: nothing is deleted, wherever it lies.
TEST_F(SessionCommands, NewSessionWithoutThePicsFolderStopsBeforeDeletingAnything) {
  fs::remove_all("pics");
  std::string in_the_way;
  Wait during_wait = [&](milliseconds d) {
    waits.push_back(d);
    EXPECT_FALSE(fs::exists("pics"));
    fs::create_directory("pics");
    test::write_file("pics/keep.jpg", "x");
    in_the_way = "pics/" + core.session_name.get();
    test::write_file(in_the_way, "not a folder");
  };
  new_session(core, during_wait);
  EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(500)});
  EXPECT_TRUE(core.collage.get());  // the canvas stays
  EXPECT_TRUE(fs::exists("pics/keep.jpg"));
  EXPECT_EQ(test::read_file(in_the_way), "not a folder");
  EXPECT_TRUE(all_stopped());
  EXPECT_EQ(view.status(), "Yo mama.");
}

TEST_F(SessionCommands, APictureLeftBehindARestartedCounterIsNeverWrittenOver) {
  // A download under way when the folder was emptied can leave its picture there after the
  // counter file went: the next download takes the next free number.
  new_session(core, record_wait);
  const std::string made = "pics/" + core.session_name.get();
  const std::string survivor = test::jpeg_bytes(30, 20);
  test::write_file(made + "/0000000001.jpg", survivor);

  test::FakeSite site;
  site.route("pics.example", "/next.jpg", test::SiteResponse{200, test::jpeg_bytes(40, 30), "image/jpeg", {}});
  core.download_these_arr.append({"http://pics.example/next.jpg", std::nullopt});
  downloaderThread worker(core);
  printed_by([&] { worker.pass(); });
  EXPECT_EQ(test::read_file(made + "/0000000001.jpg"), survivor);
  EXPECT_TRUE(fs::exists(made + "/0000000002.jpg"));
  EXPECT_EQ(test::read_file(made + "/counter.txt"), "2");
  EXPECT_EQ(core.collage_pics_arr.snapshot().back(), made + "/0000000002.jpg");
}

}  // namespace
}  // namespace vexilo
