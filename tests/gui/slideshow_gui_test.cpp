// The slideshow in the real main window with its real workers: a picture of an image search is
// downloaded, shown in mainImage at its place and size with its label, and its page opened.
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/image.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "support/fake_site.h"
#include "support/gui_app.h"
#include "support/jpeg_fixture.h"
#include "support/main_window.h"
#include "support/program_folder.h"
#include "support/recording_view.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

namespace vexilo::test {
namespace {

TEST(SlideshowWindow, ADownloadedPictureIsShownAtItsPlaceAndItsPageOpens) {
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  FakeSite site;
  const std::string picture = "http://pics.example/tall.jpg";
  site.route("images.google.com", "/images", [&](const SiteRequest& r) {
    bool first = r.query.find("&start=1&") != std::string::npos;
    return SiteResponse{200, first ? "<img src=\"" + picture + "\">" : "nothing here", "text/html", {}};
  });
  // Tall and red: stored at 200 x 400, shown at that size at x = (750 - 200) / 2.
  std::vector<unsigned char> red(300 * 600 * 3);
  for (std::size_t i = 0; i < red.size(); i += 3) red[i] = 255;
  site.route("pics.example", "/tall.jpg",
             SiteResponse{200, encode_jpeg(JpegSpec(300, 600), red.data()), "image/jpeg", {}});

  RecordingDesktop desktop;
  auto* window = start_main_window(std::chrono::milliseconds(50), &desktop);

  window->component_as<wxTextCtrl>("googleSearchterm")->SetValue("tall");
  send_command(window, "googleGo", wxEVT_BUTTON);

  auto* image = window->component_as<wxStaticBitmap>("mainImage");
  auto* button = window->component_as<wxButton>("buttonURL");
  ASSERT_TRUE(image && button);
  ASSERT_TRUE(pump_until([&] { return button->GetLabelText() == "Open 0 of 0"; }));
  pump_until([&] { return image->GetBitmap().IsOk() && image->GetBitmap().GetWidth() == 200; });
  EXPECT_EQ(image->GetPosition(), wxPoint(275, 100));
  EXPECT_EQ(image->GetSize(), wxSize(200, 400));
  const wxImage shown = image->GetBitmap().ConvertToImage();
  EXPECT_EQ(shown.GetSize(), wxSize(200, 400));
  EXPECT_GT(shown.GetRed(100, 200), 200);
  EXPECT_LT(shown.GetGreen(100, 200), 60);
  EXPECT_TRUE(std::filesystem::exists("assets/temp.jpg"));
  for (const char* control : {"buttonURL", "inputDelay2", "speedIndicator", "mainImage"})
    EXPECT_TRUE(window->component(control)->IsShown()) << control;

  auto* slider = window->component_as<wxSlider>("inputDelay2");
  send_command(window, "buttonURL", wxEVT_BUTTON);
  pump_events(std::chrono::milliseconds(20));
  EXPECT_EQ(desktop.opened(), std::vector<std::string>{picture});
  EXPECT_EQ(slider->GetValue(), 5);
  EXPECT_EQ(window->slider_value(), 5);

  // The user's slider move reaches the slideshow; the pause command takes it back to 5.
  slider->SetValue(10);
  send_command(window, "inputDelay2", wxEVT_SLIDER);
  EXPECT_EQ(window->slider_value(), 10);
  send_command(window, "arrows", wxEVT_MENU);
  pump_events(std::chrono::milliseconds(20));
  EXPECT_EQ(slider->GetValue(), 5);
  EXPECT_EQ(window->slider_value(), 5);

  // A real middle click on the slider, off its centre, pauses too: the toolkit does not move it.
  slider->SetValue(8);
  send_command(window, "inputDelay2", wxEVT_SLIDER);
  ASSERT_EQ(window->slider_value(), 8);
  const wxPoint at = slider->ClientToScreen(wxPoint(slider->GetSize().x / 5, slider->GetSize().y / 2));
  ASSERT_EQ(platform::run_and_wait(
                {"/usr/bin/xdotool", "mousemove", "--sync", std::to_string(at.x), std::to_string(at.y), "click", "2"}),
            0);
  EXPECT_TRUE(pump_until([&] { return window->slider_value() == 5; }, std::chrono::seconds(5)));
  pump_events(std::chrono::milliseconds(100));
  EXPECT_EQ(slider->GetValue(), 5);
  window->Hide();
}

}  // namespace
}  // namespace vexilo::test
