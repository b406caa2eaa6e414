// The slideshow loop and display_pic through the recording view, on real picture files in a
// temporary program folder. Turns of the loop run on the test's thread with the waits recorded.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "core/main_window.h"
#include "core/slideshow.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

namespace vexilo {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Calls = std::vector<std::string>;

const std::string shown_controls = "show buttonURL inputDelay2 speedIndicator";

struct SlideshowTest : ::testing::Test {
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};
  pictureViewer viewer{core};
  std::vector<milliseconds> waits;
  int pictures_made = 0;

  SlideshowTest() {
    fs::create_directory("assets");
    viewer.sleep = [this](milliseconds delay) { waits.push_back(delay); };
  }

  // A JPEG of that size in pics/, recorded in the viewer list with a referrer of its own.
  std::string add_picture(int width, int height) {
    const std::string path = "pics/" + std::to_string(pictures_made++) + ".jpg";
    test::write_file(path, test::jpeg_bytes(width, height));
    core.all_images_arr.append({path, "http://ads.example/" + path});
    return path;
  }

  // What one turn printed.
  std::string turn() {
    testing::internal::CaptureStdout();
    viewer.turn();
    return testing::internal::GetCapturedStdout();
  }

  // The widget changes asked since the mark.
  Calls calls_since(std::size_t mark) const {
    Calls all = view.widget_calls();
    return Calls(all.begin() + std::ptrdiff_t(mark), all.end());
  }

  std::string label() { return view.labels()["buttonURL"]; }
};

TEST_F(SlideshowTest, EachSliderValueStepsItsWayAndWaitsItsDelay) {
  struct Case {
    int slider;
    int step;
    int delay_ms;
  };
  for (int i = 0; i < 5; ++i) add_picture(8, 8);
  for (const Case& c : {Case{0, -1, 100},
                        {1, -1, 250},
                        {2, -1, 400},
                        {3, -1, 500},
                        {4, -1, 800},
                        {5, 0, 1000},
                        {6, 1, 800},
                        {7, 1, 500},
                        {8, 1, 400},
                        {9, 1, 250},
                        {10, 1, 100},
                        // Outside the slider's range: as at its ends.
                        {-1, -1, 100},
                        {-40, -1, 100},
                        {11, 1, 100},
                        {40, 1, 100}}) {
    // From the middle of the list, so that neither end stops the step.
    view.set_slider_value(5);
    while (viewer.current_position() != 2) {
      view.set_slider_value(viewer.current_position() < 2 ? 6 : 4);
      turn();
    }
    view.set_slider_value(c.slider);
    waits.clear();
    EXPECT_EQ(turn(), "");
    EXPECT_EQ(viewer.current_position(), 2 + c.step) << "slider " << c.slider;
    EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(c.delay_ms)}) << "slider " << c.slider;
  }
}

TEST_F(SlideshowTest, TheIndicatorShowsTheArrowOfTheSliderValue) {
  for (auto [value, arrow] : {std::pair{0, "assets/arrow-5.jpg"},
                              {5, "assets/arrow-0.jpg"},
                              {10, "assets/arrow+5.jpg"},
                              {4, "assets/arrow-1.jpg"},
                              {6, "assets/arrow+1.jpg"},
                              {-1, "assets/arrow-5.jpg"},
                              {11, "assets/arrow+5.jpg"}}) {
    view.set_slider_value(value);
    set_slider_speed(core);
    EXPECT_EQ(view.pictures()["speedIndicator"], arrow) << value;
  }
}

TEST_F(SlideshowTest, SteppingComesBeforeShowingAndStaysWithinTheList) {
  EXPECT_EQ(turn(), "");  // an empty list: nothing shown, the usual wait
  EXPECT_TRUE(view.widget_calls().empty());
  EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(800)});

  add_picture(8, 8);
  const std::string second = add_picture(8, 8);
  turn();
  EXPECT_EQ(core.previous_pic.get(), second);  // going forwards from 0, position 1 comes first
  EXPECT_EQ(label(), "Open 1 of 1");

  // At the end the position stays and nothing is redrawn; a new record is shown next pass.
  std::size_t mark = view.widget_calls().size();
  turn();
  EXPECT_EQ(viewer.current_position(), 1);
  EXPECT_EQ(calls_since(mark), Calls{shown_controls});
  EXPECT_EQ(label(), "Open 1 of 1");
  const std::string third = add_picture(8, 8);
  turn();
  EXPECT_EQ(core.previous_pic.get(), third);
  EXPECT_EQ(label(), "Open 2 of 2");

  // Backwards it stops at 0 and stays there.
  view.set_slider_value(0);
  for (int i = 0; i < 4; ++i) turn();
  EXPECT_EQ(viewer.current_position(), 0);
  EXPECT_EQ(label(), "Open 0 of 2");
  EXPECT_EQ(core.pic_url.get(), "http://ads.example/pics/0.jpg");
}

TEST_F(SlideshowTest, ARefilledListIsShownFromItsFirstRecord) {
  for (int i = 0; i < 4; ++i) add_picture(8, 8);
  for (int i = 0; i < 3; ++i) turn();
  ASSERT_EQ(label(), "Open 3 of 3");

  initialize(core);  // what buttonRestart and newSession do
  turn();
  EXPECT_EQ(viewer.current_position(), 3);  // kept while the list is empty
  const std::string fresh = add_picture(8, 8);
  turn();
  EXPECT_EQ(core.previous_pic.get(), fresh);
  EXPECT_EQ(label(), "Open 0 of 0");
}

TEST_F(SlideshowTest, PicturesAreScaledToTheLongestEdgeAndCentredOnTheBand) {
  struct Case {
    int width, height;
    const char* size;
    int x;
  };
  for (const Case& c : {Case{97, 50, "399x206", 175},
                        {800, 600, "400x300", 175},
                        {300, 600, "200x400", 275},
                        {100, 100, "400x400", 175},
                        {400, 300, "400x300", 175}}) {
    core.all_images_arr.clear();
    const std::string pic = add_picture(c.width, c.height);
    const std::size_t mark = view.widget_calls().size();
    EXPECT_EQ(turn(), "");
    // In this order, with the scratch picture already holding the scaled picture at the load.
    EXPECT_EQ(calls_since(mark),
              (Calls{shown_controls, "label buttonURL Open 0 of 0", std::string("size mainImage ") + c.size,
                     "move mainImage " + std::to_string(c.x) + ",100",
                     std::string("load mainImage assets/temp.jpg ") + c.size}))
        << c.width << "x" << c.height;
    EXPECT_EQ(core.previous_pic.get(), pic);  // the picture's own path, never the scratch file
  }
}

TEST_F(SlideshowTest, WithoutDisplayResizingThePictureIsShownFromItsOwnFile) {
  core.settings.resize_displayed_images.set(false);
  // Wider than the band: the place is rounded down, (750 - 801) / 2 giving -26.
  const std::string pic = add_picture(801, 600);
  turn();
  EXPECT_EQ(calls_since(0), (Calls{shown_controls, "label buttonURL Open 0 of 0", "size mainImage 801x600",
                                   "move mainImage -26,100", "load mainImage " + pic + " 801x600"}));
  EXPECT_FALSE(fs::exists(scratch_picture));
}

TEST_F(SlideshowTest, APictureThatCannotBeShownCountsAsShownAndKeepsTheOldPicture) {
  const std::string jpeg = test::jpeg_bytes(300, 200);
  struct Case {
    const char* name;
    std::string bytes;
  };
  for (const Case& c : {Case{"empty", ""}, Case{"cut short", jpeg.substr(0, jpeg.size() * 3 / 4)},
                        Case{"no picture", "<html>not found</html>"}, Case{"one pixel line", ""}}) {
    display_pic(core, add_picture(20, 10), "http://ads.example/good", 0, 0);
    const std::string bad = "pics/bad.jpg";
    if (std::string(c.name) == "one pixel line")
      test::write_file(bad, test::jpeg_bytes(1000, 1));  // scales to 400 x 0
    else
      test::write_file(bad, c.bytes);
    const std::size_t mark = view.widget_calls().size();
    testing::internal::CaptureStdout();
    display_pic(core, bad, "http://ads.example/bad", 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "error displaying pic\n") << c.name;
    // The label shows the new position; mainImage keeps picture, size and place.
    EXPECT_EQ(calls_since(mark), (Calls{shown_controls, "label buttonURL Open 1 of 1"})) << c.name;
    EXPECT_EQ(view.pictures()["mainImage"], "assets/temp.jpg");
    EXPECT_EQ(core.pic_url.get(), "http://ads.example/bad");
    // Not tried again while it is the picture last shown.
    testing::internal::CaptureStdout();
    display_pic(core, bad, "http://ads.example/bad", 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    fs::remove(bad);
  }
  // A missing file fails the same way.
  testing::internal::CaptureStdout();
  display_pic(core, "pics/missing.jpg", "x", 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error displaying pic\n");
}

TEST_F(SlideshowTest, AListEmptiedBetweenTheLengthTestAndTheReadCostsOnePass) {
  add_picture(8, 8);
  viewer.in_gap = [&](pictureViewer::Gap) { core.all_images_arr.clear(); };
  EXPECT_EQ(turn(), "Whoopsie7: IndexError, list index out of range Continuing...\n\n");
  EXPECT_EQ(viewer.current_position(), 0);
  EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(800)});
  EXPECT_TRUE(view.widget_calls().empty());

  viewer.in_gap = nullptr;
  const std::string next = add_picture(8, 8);
  EXPECT_EQ(turn(), "");
  EXPECT_EQ(core.previous_pic.get(), next);
}

TEST_F(SlideshowTest, TheStopFlagPausesEverythingButTheFlagTest) {
  add_picture(8, 8);
  add_picture(8, 8);
  kill_thread(core);
  for (int i = 0; i < 3; ++i) turn();
  EXPECT_EQ(waits, std::vector<milliseconds>(3, milliseconds(20)));
  EXPECT_EQ(viewer.current_position(), 0);
  EXPECT_TRUE(view.widget_calls().empty());

  core.stop_viewer_thread.set(false);  // as the start of a search does
  turn();
  EXPECT_EQ(viewer.current_position(), 1);
}

TEST_F(SlideshowTest, TheSliderAtFiveShowsAFirstPictureOnlyAndKeepsIt) {
  view.set_slider_value(5);
  turn();
  const std::string first = add_picture(8, 8);
  add_picture(8, 8);
  turn();
  EXPECT_EQ(core.previous_pic.get(), first);
  const std::size_t mark = view.widget_calls().size();
  turn();
  EXPECT_EQ(calls_since(mark), Calls{shown_controls});
  EXPECT_EQ(waits, std::vector<milliseconds>(3, milliseconds(1000)));
}

struct BrokenDesktop : platform::Desktop {
  void open(const std::string&) override { throw std::runtime_error("no browser"); }
  void show_folder(const std::string&) override {}
};

TEST_F(SlideshowTest, ButtonUrlOpensThePageOfThePictureOnShowAndPauses) {
  open_picture_referrer(core);  // before any picture: nothing to open, the slider stays
  EXPECT_TRUE(desktop.opened().empty());
  EXPECT_EQ(view.slider_value(), 6);

  add_picture(8, 8);
  turn();
  BrokenDesktop broken;
  core.desktop = &broken;
  open_picture_referrer(core);
  EXPECT_EQ(view.slider_value(), 6);  // a browser that cannot start leaves the rest undone

  core.desktop = &desktop;
  open_picture_referrer(core);
  EXPECT_EQ(desktop.opened(), Calls{"http://ads.example/pics/0.jpg"});
  EXPECT_EQ(view.slider_value(), 5);
  EXPECT_EQ(view.pictures()["speedIndicator"], "assets/arrow-0.jpg");
}

}  // namespace
}  // namespace vexilo
