// Opening the collage window on fake display lists: the spanned dimensions, where the window
// and its picture go, the printed lines, the failure path with its message box, and the Escape
// watch's timing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "core/collage_window.h"
#include "core/escape_watch.h"
#include "platform/platform.h"
#include "support/program_folder.h"
#include "support/recording_view.h"
#include "support/stdout_capture.h"

namespace vexilo {
namespace {

using Displays = std::vector<DisplayGeometry>;
using Calls = std::vector<std::string>;

// The primary display sits at the origin, and right_of_primary starts exactly where the primary
// ends (x = 1024). The two tile side by side with a combined width of 1024 + 800 = 1824.
const DisplayGeometry primary{0, 0, 1024, 768};
const DisplayGeometry right_of_primary{1024, 0, 800, 600};

// A view that also notes what had been printed when the message box came up.
class BoxView : public test::RecordingView {
 public:
  // The view keeps only a reference to the capture, so the capture must outlive it. The fixture
  // ensures this by declaring out before view.
  explicit BoxView(const test::StdoutCapture& out) : out_(out) {}
  void message_box(const std::string& caption, const std::string& text) override {
    // Taking a copy of stdout when the box appears lets a test split the output into what came
    // before the box and what came after it.
    printed_before_box = out_.text();
    RecordingView::message_box(caption, text);
  }
  std::string printed_before_box;

 private:
  const test::StdoutCapture& out_;
};

// Members are built in declaration order and destroyed in reverse. The program folder exists
// before anything else, out precedes view because view holds a reference to it, and view and
// desktop precede core, which is given both.
struct CollageWindow : ::testing::Test {
  test::ProgramFolder folder;
  test::StdoutCapture out;
  BoxView view{out};
  test::RecordingDesktop desktop;
  Core core{view, desktop};
};

TEST_F(CollageWindow, SpannedDimensionsAddWidthsTakeTheTallestAndTheLeftmost) {
  struct Case {
    const char* name;
    Displays displays;
    SpannedDimensions span;
  };
  // The expected span adds up the widths, takes the tallest height and takes the smallest x. In
  // the last case the widths are 1024 + 800 + 300 = 2124, the height is max(768, 600, 200) = 768
  // and the leftmost x is -300. The display at y = 900 does not raise the height, so vertical
  // positions are ignored. No displays give all zeros.
  const Case cases[] = {
      {"none", {}, {0, 0, 0}},
      {"one", {primary}, {1024, 768, 0}},
      {"two side by side", {primary, right_of_primary}, {1824, 768, 0}},
      {"three, the last tallest", {primary, right_of_primary, {1824, 0, 1280, 1024}}, {3104, 1024, 0}},
      {"one left of the primary", {primary, {-800, 0, 800, 600}}, {1824, 768, -800}},
      {"vertical positions play no part", {primary, {0, -600, 800, 600}, {-300, 900, 300, 200}}, {2124, 768, -300}},
  };
  for (const Case& c : cases) {
    view.set_displays(c.displays);
    EXPECT_EQ(calculate_spanned_screen_dimensions(core), c.span) << c.name;
  }
}

TEST_F(CollageWindow, FullScreenCentresTheConfiguredCollageSizeRoundingDown) {
  struct Case {
    DisplayGeometry display;
    CollageSize collage;
    PicturePosition at;
  };
  // Each axis is (display - collage) / 2 rounded toward negative infinity. For 801x601: (801 -
  // 1024) / 2 = -111.5, which becomes -112, and (601 - 768) / 2 = -83.5, which becomes -84.
  // Truncation would give -111,-83 instead. For 1920x1080: 896 / 2 = 448 and 312 / 2 = 156.
  const Case cases[] = {
      {{0, 0, 1024, 768}, {1024, 768}, {0, 0}},
      {{1024, 0, 800, 600}, {1024, 768}, {-112, -84}},
      {{1024, 0, 801, 601}, {1024, 768}, {-112, -84}},
      {{1024, 0, 1022, 766}, {1024, 768}, {-1, -1}},
      {{0, 0, 1920, 1080}, {1024, 768}, {448, 156}},
      {{0, 0, 1024, 768}, {1824, 768}, {-400, 0}},  // the big collage shows its middle
  };
  for (const Case& c : cases)
    EXPECT_EQ(centred_picture_position(c.display, c.collage), c.at) << c.display.width << "x" << c.display.height;
}

// Monitor 1 is counted from zero, so it selects right_of_primary. The window is placed at that
// display's origin, made full screen, and the picture is then centred using 800x600 against the
// 1024x768 collage size implied by the move. The spanned dimensions are printed as a tuple.
TEST_F(CollageWindow, FullScreenOnTheSecondDisplay) {
  view.set_displays({primary, right_of_primary});
  launch_collage_viewer(core, 1, "yes");
  EXPECT_EQ(view.collage_window_calls(), (Calls{"open", "window 1024,0", "full screen", "move -112,-84"}));
  EXPECT_EQ(out.lines(), std::vector<std::string>{"(1824, 768, 0)"});
  EXPECT_TRUE(view.message_boxes().empty());
}

// The size set before launching replaces 1024x768. On the 1024-wide primary, (1024 - 1824) / 2 =
// -400 and (768 - 768) / 2 = 0.
TEST_F(CollageWindow, TheCollageSizeIsReadAtTheOpening) {
  view.set_displays({primary, right_of_primary});
  core.settings.set_collage_size({1824, 768});
  launch_collage_viewer(core, 0, "yes");
  EXPECT_EQ(view.collage_window_calls().back(), "move -400,0");
}

// With "no" the window covers the span instead of going full screen. The expected geometry starts
// 10 left of the leftmost x (-800 - 10 = -810) and at y = -25, and adds 25 to the width (1824 + 25
// = 1849) and the height (768 + 25 = 793).
TEST_F(CollageWindow, SpanPutsTheTitleBarOffScreenAndTheClientAreaOverAllDisplays) {
  view.set_displays({primary, {-800, 0, 800, 600}});
  launch_collage_viewer(core, 0, "no");
  EXPECT_EQ(view.collage_window_calls(), (Calls{"open", "window 0,0", "geometry -810,-25 1849x793", "move 0,0"}));
  EXPECT_EQ(out.lines(), std::vector<std::string>{"(1824, 768, -800)"});
}

// The file is not a JPEG, yet the window is still given its path after the move. Decoding it is
// left to the window.
TEST_F(CollageWindow, TheLatestCollageIsShownWhenThereIsOne) {
  test::write_file("collage.jpg", "not even a picture: the window deals with that");
  launch_collage_viewer(core, 0, "yes");
  EXPECT_EQ(view.collage_window_calls(),
            (Calls{"open", "window 0,0", "full screen", "move 0,0", "picture collage.jpg"}));
}

// Index 2 is out of range for two displays, so no window, full-screen or move call follows the
// opening. The box numbers monitors from one (2 + 1 = 3). The same detail is printed with
// Whoopsie8 before the box and with Whoopsie6 after it.
TEST_F(CollageWindow, AMissingMonitorIsPrintedAndShownInABoxBetweenItsTwoLines) {
  view.set_displays({primary, right_of_primary});
  test::write_file("collage.jpg", "x");
  launch_collage_viewer(core, 2, "yes");

  // The window made before the display was looked up stays, with the latest collage in it.
  EXPECT_EQ(view.collage_window_calls(), (Calls{"open", "picture collage.jpg"}));
  const std::string detail = "IndexError, there is no display 2 among 2";
  EXPECT_EQ(view.printed_before_box, "Whoopsie8: " + detail + " Continuing...\n\n");
  EXPECT_EQ(
      view.message_boxes(),
      (std::vector<std::pair<std::string, std::string>>{{"Whoops!", "I don't think you have a monitor 3, bozac"}}));
  EXPECT_EQ(out.text(), "Whoopsie8: " + detail + " Continuing...\n\nWhoopsie6: " + detail + " Continuing...\n\n");
}

// Because the opening itself fails, only "open" is recorded. The picture call is absent because no
// collage.jpg was written. For monitor 0 nothing is printed before the box, and only the Whoopsie6
// line appears.
TEST_F(CollageWindow, AFailedOpeningOnMonitorOneAsksForAnEmail) {
  view.fail_collage_window_opening("ResourceError", "collage.xrc holds no frame named Minimal");
  launch_collage_viewer(core, 0, "no");

  EXPECT_EQ(view.collage_window_calls(), Calls{"open"});  // no collage.jpg here
  EXPECT_EQ(view.printed_before_box, "");
  ASSERT_EQ(view.message_boxes().size(), 1u);
  EXPECT_EQ(view.message_boxes()[0].first, "Whoops!");
  EXPECT_EQ(
      view.message_boxes()[0].second,
      std::string("Whoops! Something went wrong launching the collage viewer. Please email ") + maker_email + ".");
  EXPECT_EQ(out.text(), "Whoopsie6: ResourceError, collage.xrc holds no frame named Minimal Continuing...\n\n");
}

// The same kind of failure on monitor 1 gives the monitor message and the Whoopsie8 line. The
// choice follows the monitor number, not the failure.
TEST_F(CollageWindow, TheMessageDependsOnlyOnTheMonitorNumber) {
  view.fail_collage_window_opening("ResourceError", "broken");
  launch_collage_viewer(core, 1, "yes");
  ASSERT_EQ(view.message_boxes().size(), 1u);
  EXPECT_EQ(view.message_boxes()[0].second, "I don't think you have a monitor 2, bozac");
  EXPECT_EQ(out.lines()[0], "Whoopsie8: ResourceError, broken Continuing...");
}

TEST(EscapeWatch, WithoutADisplayTheKeyIsNeverDown) {
  // Unsetting DISPLAY must happen before the first call, since that call opens the connection the
  // watch keeps. Two calls check that the answer stays false.
  unsetenv("DISPLAY");  // before the first look, which opens the watch's own connection
  EXPECT_FALSE(platform::escape_key_down());
  EXPECT_FALSE(platform::escape_key_down());
}

TEST(EscapeWatch, FirstLooksAtTheKeyTwoSecondsAfterItStartsThenClosesTheWindowWhileItIsDown) {
  // The watch never ends, so what it uses outlives the test.
  auto* view = new test::RecordingView;
  auto* desktop = new test::RecordingDesktop;
  auto* core = new Core(*view, *desktop);
  // started is taken when Key is built, just before the thread starts, so first_poll_ms measures
  // from roughly the watch's start. The value -1 means no poll has happened yet.
  struct Key {
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::atomic<int> polls{0};
    std::atomic<long long> first_poll_ms{-1};
  };
  // The lambda holds the shared_ptr by value, so Key lives as long as the detached watch keeps
  // polling, even after the test returns.
  auto key = std::make_shared<Key>();
  auto* watch = new backgroundThread(*core, [key] {
    if (key->polls == 0)
      key->first_poll_ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - key->started)
              .count();
    // Polls 1 to 3 report the key down and every later poll reports it up.
    return ++key->polls <= 3;  // down for three polls, then up
  });
  std::thread([watch] { watch->main(); }).detach();

  // Waiting for six polls lets three up polls pass after the three down ones. This proves no close
  // call follows an up poll.
  ASSERT_TRUE(test::wait_until([&] { return key->polls >= 6; }));
  EXPECT_GE(key->first_poll_ms.load(), 2000);
  EXPECT_EQ(view->collage_window_calls(), (Calls{"close", "close", "close"}));
}

}  // namespace
}  // namespace vexilo
