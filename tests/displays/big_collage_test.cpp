// makeBigCollage on the real main window with two displays: the collage size becomes the sum
// of the widths and the taller height as they are at the click, and 1024 by 768 when unchecked.
#include <gtest/gtest.h>
#include <wx/xrc/xmlres.h>

#include "support/gui_app.h"
#include "support/program_folder.h"
#include "support/two_displays.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

namespace vexilo::test {
namespace {

TEST(BigCollage, TakesTheDisplaysAsTheyAreAtTheClick) {
  ASSERT_TRUE(on_two_displays()) << "run through gui/support/two_displays.sh";
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  auto* window = new ui::MyBackground();  // no workers started: it goes with the test
  window->Show();
  pump_events(std::chrono::milliseconds(50));
  const Settings& settings = window->core().settings;

  // What a click on the item does: the toolkit flips the mark, then sends the command.
  auto click = [&] {
    const bool checked = !window->is_checked("makeBigCollage");
    window->set_checked("makeBigCollage", checked);
    wxCommandEvent event(wxEVT_MENU, wxXmlResource::GetXRCID("makeBigCollage"));
    event.SetInt(checked);
    window->ProcessWindowEvent(event);
    return checked;
  };

  ASSERT_TRUE(click());
  EXPECT_EQ(settings.collage_size(), (CollageSize{1024 + 800, 768}));

  // A later change of the displays is not followed until the next click.
  ASSERT_TRUE(set_display_mode("DUMMY1", "801x601"));
  ASSERT_TRUE(pump_until([&] { return window->displays().at(1).width == 801; }));
  EXPECT_EQ(settings.collage_size(), (CollageSize{1824, 768}));
  ASSERT_FALSE(click());
  EXPECT_EQ(settings.collage_size(), (CollageSize{1024, 768}));
  ASSERT_TRUE(click());
  EXPECT_EQ(settings.collage_size(), (CollageSize{1024 + 801, 768}));

  // The primary made smaller: the height is the taller of the two.
  ASSERT_TRUE(set_display_mode("DUMMY0", "1022x766"));
  ASSERT_TRUE(pump_until([&] { return window->displays().at(0).width == 1022; }));
  ASSERT_FALSE(click());
  ASSERT_TRUE(click());
  EXPECT_EQ(settings.collage_size(), (CollageSize{1022 + 801, 766}));

  ASSERT_TRUE(set_display_mode("DUMMY0", "1024x768"));
  ASSERT_TRUE(set_display_mode("DUMMY1", "800x600"));
  window->Destroy();
  pump_until([] { return wxTopLevelWindows.empty(); });
}

}  // namespace
}  // namespace vexilo::test
