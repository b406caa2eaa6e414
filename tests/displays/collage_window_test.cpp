// The real collage window on two displays under a window manager: full screen on either
// display with its picture centred, spanned over both, a missing monitor, a broken window
// description, one window at a time, and the engine's updates reaching the open window.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/statbmp.h>
#include <wx/xrc/xmlres.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/collage_engine.h"
#include "core/collage_window.h"
#include "support/fake_site.h"
#include "support/gui_app.h"
#include "support/program_folder.h"
#include "support/stdout_capture.h"
#include "support/two_displays.h"
#include "support/x11_windows.h"
#include "ui/collage_viewer.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

namespace vexilo::test {
namespace {

namespace fs = std::filesystem;
using Boxes = std::vector<std::pair<std::string, std::string>>;

// The main window, with its message boxes noted and dismissed at once.
class Background : public ui::MyBackground {
 public:
  void message_box(const std::string& caption, const std::string& text) override { boxes.emplace_back(caption, text); }
  Boxes boxes;
};

struct Rect {
  int x, y, width, height;
  bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rect& r) {
  return os << r.x << "," << r.y << " " << r.width << "x" << r.height;
}

struct CollageOnTwoDisplays : ::testing::Test {
  ProgramFolder folder{false};
  Background* window = nullptr;  // no workers started: it goes with the test

  unsigned long main_id = 0;

  void SetUp() override {
    ASSERT_TRUE(on_two_displays()) << "run through gui/support/two_displays.sh";
    copy_program_files(folder.path());
    // Each test's folder goes with the test: no checks of the folders before for newer files.
    wxXmlResource::Get()->SetFlags(wxXmlResource::Get()->GetFlags() | wxXRC_NO_RELOADING);
    ASSERT_TRUE(ui::load_window_descriptions());
    window = new Background;
    window->Show();
    // As after a click on it: the window manager treats windows of the active one differently.
    ASSERT_TRUE(pump_until([&] {
      return (main_id = wait_for_window(getpid(), window->GetTitle().utf8_string(), std::chrono::milliseconds(10))) !=
             0;
    }));
    activate_main_window();
  }
  void activate_main_window() {
    ASSERT_EQ(run_program({"/usr/bin/xdotool", "windowactivate", "--sync", std::to_string(main_id)}), 0);
    pump_events(std::chrono::milliseconds(50));
  }
  // Keys to the window that has the focus, as a user types them, with time for each to land.
  void keys(std::initializer_list<const char*> list) {
    for (const char* key : list) {
      ASSERT_EQ(run_program({"/usr/bin/xdotool", "key", key}), 0);
      pump_events(std::chrono::milliseconds(150));
    }
  }
  void TearDown() override {
    if (window) window->Destroy();  // with its collage window
    ASSERT_TRUE(pump_until([] { return wxTopLevelWindows.empty(); }));
  }

  void command(const char* name) {
    wxCommandEvent event(wxEVT_MENU, wxXmlResource::GetXRCID(name));
    window->ProcessWindowEvent(event);
  }
  wxFrame* collage() const { return window->viewerWindow.get(); }
  wxStaticBitmap* picture() const {
    return collage() ? dynamic_cast<wxStaticBitmap*>(wxWindow::FindWindowByName("mainImage", collage())) : nullptr;
  }
  // The client area on the screen; what the window manager made of the frame.
  Rect client() const {
    const wxPoint at = collage()->ClientToScreen(wxPoint(0, 0));
    const wxSize size = collage()->GetClientSize();
    return {at.x, at.y, size.x, size.y};
  }
  bool client_becomes(const Rect& wanted) {
    return pump_until([&] { return collage() && client() == wanted; }, std::chrono::seconds(10));
  }
  // The window manager's frame around the collage window, as X has it; all zero when there is none.
  Rect frame() const {
    const unsigned long id = wait_for_window(getpid(), "Vexilo collage", std::chrono::seconds(5));
    if (!id) return {0, 0, 0, 0};
    const auto [x, y, width, height] = frame_rectangle(id);
    return {x, y, width, height};
  }
  bool frame_becomes(const Rect& wanted) {
    return pump_until([&] { return collage() && frame() == wanted; }, std::chrono::seconds(10));
  }
  Rect rect_of(const DisplayGeometry& d) const { return {d.x, d.y, d.width, d.height}; }
  // Collage windows that are open, closed ones not counted.
  int open_collage_windows() const {
    int n = 0;
    for (wxWindow* w : wxTopLevelWindows)
      if (dynamic_cast<ui::Minimal*>(w) && !w->IsBeingDeleted()) ++n;
    return n;
  }
};

TEST_F(CollageOnTwoDisplays, TheToolkitListsBothDisplaysPrimaryFirst) {
  EXPECT_EQ(window->displays(), (std::vector<DisplayGeometry>{{0, 0, 1024, 768}, {1024, 0, 800, 600}}));
  EXPECT_EQ(calculate_spanned_screen_dimensions(window->core()), (SpannedDimensions{1824, 768, 0}));
}

TEST_F(CollageOnTwoDisplays, FullScreenCoversItsDisplayWithTheCollageCentred) {
  write_file("collage.jpg", jpeg_bytes(1024, 768));
  struct Case {
    const char* command;
    const char* second_mode;
    DisplayGeometry second;
    Rect covered;
    wxPoint picture;
  };
  const Case cases[] = {
      {"collageMon1", "800x600", {1024, 0, 800, 600}, {0, 0, 1024, 768}, {0, 0}},
      {"collageMon2", "800x600", {1024, 0, 800, 600}, {1024, 0, 800, 600}, {-112, -84}},
      {"collageMon2", "801x601", {1024, 0, 801, 601}, {1024, 0, 801, 601}, {-112, -84}},
      {"collageMon2", "1022x766", {1024, 0, 1022, 766}, {1024, 0, 1022, 766}, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " with the second display at " + c.second_mode);
    ASSERT_TRUE(set_display_mode("DUMMY1", c.second_mode));
    ASSERT_TRUE(pump_until([&] { return window->displays().at(1) == c.second; }));
    StdoutCapture out;
    command(c.command);
    ASSERT_TRUE(client_becomes(c.covered)) << "the collage window's client area is at " << client();
    EXPECT_TRUE(collage()->IsFullScreen());
    ASSERT_TRUE(picture());
    EXPECT_EQ(picture()->GetPosition(), c.picture);
    EXPECT_EQ(picture()->GetSize(), wxSize(1024, 768));  // collage.jpg at its own size
    EXPECT_EQ(out.lines(), std::vector<std::string>{"(" + std::to_string(1024 + c.second.width) + ", 768, 0)"});
    EXPECT_TRUE(window->boxes.empty());
  }
  ASSERT_TRUE(set_display_mode("DUMMY1", "800x600"));
}

// These hold in every layout of two_displays.sh, whichever display is primary and wherever the
// other one lies; the build runs them in each.
using CollageInAnyLayout = CollageOnTwoDisplays;

// Full screen lands on the display asked for, on the first opening as on every later one; a
// window first placed elsewhere by the window manager is moved there before it goes full screen.
TEST_F(CollageInAnyLayout, EveryOpeningGoesFullScreenOnTheDisplayAskedFor) {
  const std::vector<DisplayGeometry> displays = window->displays();
  ASSERT_EQ(displays.size(), 2u);
  struct Case {
    const char* command;
    std::size_t display;
  };
  for (const Case& c : {Case{"collageMon2", 1}, Case{"collageMon1", 0}, Case{"collageMon2", 1},
                        Case{"menuKillcollage", 0}, Case{"collageMon1", 0}, Case{"collageMon2", 1}}) {
    if (c.command == std::string("menuKillcollage")) {
      command(c.command);
      activate_main_window();
      continue;
    }
    SCOPED_TRACE(std::string(c.command) + " on display " + std::to_string(c.display));
    command(c.command);
    const Rect wanted = rect_of(displays[c.display]);
    ASSERT_TRUE(client_becomes(wanted)) << "the collage window's client area is at " << client();
    pump_events(std::chrono::milliseconds(300));  // and it stays there
    EXPECT_EQ(client(), wanted);
    EXPECT_EQ(frame(), wanted);
    EXPECT_TRUE(collage()->IsFullScreen());
  }
}

// The spanned frame is (leftmost x - 10, -25), the total width + 25 by the tallest height + 25,
// after whatever closed the window before: the menu, Escape, the window manager, or the next
// opening itself.
TEST_F(CollageInAnyLayout, TheSpannedFrameIsTheSameAfterEveryKindOfClose) {
  const SpannedDimensions span = calculate_spanned_screen_dimensions(window->core());
  const Rect wanted{span.leftmost_x - 10, -25, span.total_width + 25, span.tallest_height + 25};
  // Through the menu bar, as a user would: Collage, then its second item.
  auto open_span = [&] {
    activate_main_window();
    keys({"alt+c", "Down", "Return"});
  };
  struct Close {
    const char* name;
    std::function<void()> close;
    bool window_left;  // the next opening closes it
  };
  const std::vector<DisplayGeometry> displays = window->displays();
  const Close closes[] = {
      {"nothing before", [] {}, false},
      {"the menu",
       [&] {
         activate_main_window();
         keys({"alt+c", "Down", "Down", "Return"});
       },
       false},
      // The Escape watch asks from its own thread.
      {"Escape", [&] { std::thread([&] { window->close_collage_window(); }).join(); }, false},
      {"the window manager",
       [&] { request_close(wait_for_window(getpid(), "Vexilo collage", std::chrono::seconds(5))); }, false},
      {"the next opening", [] {}, true},
      {"the next opening, after full screen",
       [&] {
         command("collageMon2");
         ASSERT_TRUE(client_becomes(rect_of(displays.at(1)))) << "the client area is at " << client();
       },
       true},
  };
  for (const Close& c : closes) {
    SCOPED_TRACE(std::string("closed by ") + c.name);
    ASSERT_NO_FATAL_FAILURE(c.close());
    if (!c.window_left) {
      ASSERT_TRUE(pump_until([&] { return open_collage_windows() == 0; }));
    }
    open_span();
    ASSERT_TRUE(frame_becomes(wanted)) << "the frame is at " << frame();
    pump_events(std::chrono::milliseconds(300));
    EXPECT_EQ(frame(), wanted);
    EXPECT_FALSE(collage()->IsFullScreen());
    EXPECT_EQ(picture()->GetPosition(), wxPoint(0, 0));
  }
}

TEST_F(CollageOnTwoDisplays, SpanPutsTheTitleBarAboveTheScreenAndTheClientAreaOverBothDisplays) {
  StdoutCapture out;
  // Through the menu bar, as a user would: Collage, then its second item.
  for (const char* key : {"alt+c", "Down", "Return"}) {
    ASSERT_EQ(run_program({"/usr/bin/xdotool", "key", key}), 0);
    pump_events(std::chrono::milliseconds(150));
  }
  ASSERT_TRUE(pump_until([&] { return collage() != nullptr; }));
  // The frame goes to (-10, -25), 1849 by 793: the client area starts a border and a title bar
  // further in, which the window manager decides, and reaches past the second display.
  ASSERT_TRUE(pump_until(
      [&] {
        const Rect r = client();
        return r.x <= 0 && r.x > -10 && r.y <= 0 && r.y > -25 && r.x + r.width >= 1824;
      },
      std::chrono::seconds(10)))
      << "the client area is at " << client();
  EXPECT_FALSE(collage()->IsFullScreen());
  EXPECT_EQ(collage()->GetSize(), wxSize(1849, 793));
  EXPECT_EQ(picture()->GetPosition(), wxPoint(0, 0));
  EXPECT_EQ(out.lines(), std::vector<std::string>{"(1824, 768, 0)"});
}

TEST_F(CollageInAnyLayout, AThirdMonitorIsMissing) {
  write_file("collage.jpg", jpeg_bytes(64, 48));
  StdoutCapture out;
  command("collageMon3");
  const std::string detail = "IndexError, there is no display 2 among 2";
  EXPECT_EQ(window->boxes, (Boxes{{"Whoops!", "I don't think you have a monitor 3, bozac"}}));
  EXPECT_EQ(out.text(), "Whoopsie8: " + detail + " Continuing...\n\nWhoopsie6: " + detail + " Continuing...\n\n");
  // The window stays where its description puts it, with the latest collage, and follows pastes.
  ASSERT_TRUE(collage());
  EXPECT_FALSE(collage()->IsFullScreen());
  EXPECT_EQ(collage()->GetClientSize(), wxSize(1024, 768));
  // At 0,0 in every layout, the window manager's own placement notwithstanding.
  ASSERT_TRUE(pump_until([&] {
    const Rect r = frame();
    return r.x == 0 && r.y == 0 && r.width > 0;
  })) << "the frame is at "
      << frame();
  pump_events(std::chrono::milliseconds(50));
  EXPECT_EQ(picture()->GetSize(), wxSize(64, 48));
  for (const char* made : {"collages", "movies", "movies//temp"}) fs::create_directory(made);
  write_file("next.jpg", jpeg_bytes(80, 60));
  collage_pic(window->core(), "next.jpg");  // the whole canvas comes to the window
  ASSERT_TRUE(pump_until([&] { return picture()->GetSize() == wxSize(1024, 768); }));
}

TEST_F(CollageInAnyLayout, ABrokenOrMissingDescriptionGivesTheMonitorOneBox) {
  const std::string email_text =
      std::string("Whoops! Something went wrong launching the collage viewer. Please email ") + maker_email + ".";
  // A description without mainImage still gives a window, which stays open.
  write_file("collage.xrc", R"(<?xml version="1.0" encoding="UTF-8"?>
<resource xmlns="http://www.wxwidgets.org/wxxrc" version="2.5.3.0">
  <object class="wxFrame" name="Minimal"><title>Vexilo collage</title><pos>30,40</pos><size>300,200</size></object>
</resource>
)");
  StdoutCapture out;
  command("collageMon1");
  EXPECT_EQ(window->boxes, (Boxes{{"Whoops!", email_text}}));
  EXPECT_EQ(out.lines()[0],
            "Whoopsie6: ResourceError, the collage window has no picture named mainImage Continuing...");
  ASSERT_TRUE(collage());
  EXPECT_EQ(collage()->GetClientSize(), wxSize(300, 200));
  ASSERT_TRUE(pump_until([&] {
    const Rect r = frame();
    return r.x == 30 && r.y == 40 && r.width > 0;
  })) << "the frame is at "
      << frame();

  // Without a description there is no window at all, and the one before is closed.
  fs::remove("collage.xrc");
  command("collageMon1");
  EXPECT_EQ(window->boxes.size(), 2u);
  EXPECT_EQ(window->boxes.back(), (Boxes::value_type{"Whoops!", email_text}));
  EXPECT_FALSE(collage());
  ASSERT_TRUE(pump_until([&] { return open_collage_windows() == 0; }));

  // The description is read again at the next opening.
  fs::copy_file(built_program_folder() / "collage.xrc", "collage.xrc");
  command("collageMon1");
  EXPECT_EQ(window->boxes.size(), 2u);
  EXPECT_TRUE(picture());
}

TEST_F(CollageOnTwoDisplays, OneCollageWindowAtATimeAndClosingTwiceIsHarmless) {
  command("collageMon1");
  wxWeakRef<wxFrame> first = collage();
  command("collageMon2");
  ASSERT_TRUE(client_becomes({1024, 0, 800, 600}));
  ASSERT_TRUE(pump_until([&] { return !first; }));
  EXPECT_EQ(open_collage_windows(), 1);

  command("menuKillcollage");
  EXPECT_FALSE(collage());
  command("menuKillcollage");
  ASSERT_TRUE(pump_until([&] { return open_collage_windows() == 0; }));
  // Requests after the window closed do nothing.
  window->collage_window_set_picture("collage.jpg");
  window->collage_window_move_picture(5, 5);
  pump_events(std::chrono::milliseconds(50));
  EXPECT_EQ(open_collage_windows(), 0);
}

// A close asked for while an opening still waits its turn among the widget changes closes the
// window open when it was asked for, never the one that opening brings.
TEST_F(CollageOnTwoDisplays, AQueuedCloseClosesOnlyTheWindowOpenWhenItWasAskedFor) {
  command("collageMon1");
  wxWeakRef<wxFrame> first = collage();
  ASSERT_TRUE(first);
  // While one change runs, those asked for meanwhile wait behind it, as a worker's do.
  window->on_gui([&] {
    window->open_collage_window();
    window->close_collage_window();
  });
  ASSERT_TRUE(pump_until([&] { return !first; }));
  pump_events(std::chrono::milliseconds(50));
  ASSERT_TRUE(collage()) << "the close reached the new window";
  EXPECT_EQ(open_collage_windows(), 1);
  // Asked for now, from another thread, it closes the new one.
  std::thread([this] { window->close_collage_window(); }).join();
  EXPECT_TRUE(pump_until([&] { return !collage(); }));
}

TEST_F(CollageOnTwoDisplays, UpdatesFromTheCollagerThreadReachTheWindowUntilTheWindowManagerClosesIt) {
  write_file("a.jpg", jpeg_bytes(120, 90));
  command("collageMon2");
  ASSERT_TRUE(client_becomes({1024, 0, 800, 600}));
  std::thread([this] {
    window->collage_window_set_picture("a.jpg");
    window->collage_window_move_picture(-7, 9);
  }).join();
  ASSERT_TRUE(pump_until([&] { return picture()->GetSize() == wxSize(120, 90); }));
  ASSERT_TRUE(pump_until([&] { return picture()->GetPosition() == wxPoint(-7, 9); }));

  // Closed through its close box while pictures keep coming: nothing reaches a closed window.
  unsigned long id = wait_for_window(getpid(), "Vexilo collage", std::chrono::seconds(5));
  ASSERT_NE(id, 0u);
  std::atomic<bool> closed{false};
  std::thread updates([this, &closed] {
    // Bounded, so that a GUI thread slower than the updates (under the sanitizers) still gets
    // through them to the close.
    for (int i = 0; i < 50 || (!closed && i < 1000); ++i) {
      window->collage_window_set_picture("a.jpg");
      window->collage_window_move_picture(i, i);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  request_close(id);
  closed = pump_until([&] { return !collage(); });
  closed = true;
  updates.join();
  EXPECT_FALSE(collage()) << "the close box did not close the window";
  pump_events(std::chrono::milliseconds(50));
  EXPECT_EQ(open_collage_windows(), 0);
}

}  // namespace
}  // namespace vexilo::test
