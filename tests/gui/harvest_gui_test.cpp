// The whole road of a picture in the real main window with its real workers: an image search
// on the fake site, the download into the session folder, the resize and both tags, and the
// paste into the collage.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <exiv2/exiv2.hpp>
#include <filesystem>

#include "imaging/picture.h"
#include "jpegmeta/segments.h"
#include "support/fake_site.h"
#include "support/gui_app.h"
#include "support/main_window.h"
#include "support/program_folder.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

namespace vexilo::test {
namespace {

namespace fs = std::filesystem;

// Serves a fake search page and picture, starts the real window, searches, waits for the first
// collage frame, then checks the record, the stored file's size and tags, and the collage.
TEST(Harvest, AnImageSearchPictureIsStoredResizedTaggedAndPasted) {
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  FakeSite site;
  const std::string picture = "http://pics.example/red/car.jpg";
  // Only the query carrying "&start=1&" gets a page with the picture; every other page holds none,
  // so the search finds the one picture.
  site.route("images.google.com", "/images", [&](const SiteRequest& r) {
    bool first = r.query.find("&start=1&") != std::string::npos;
    return SiteResponse{200, first ? "<img src=\"" + picture + "\">" : "nothing here", "text/html", {}};
  });
  // An 800 by 600 picture: scaled to a 400-pixel longest edge it becomes 400 by 300, the size
  // checked below.
  site.route("pics.example", "/red/car.jpg", SiteResponse{200, jpeg_bytes(800, 600), "image/jpeg", {}});

  auto* window = start_main_window();
  Core& core = window->core();

  window->component_as<wxTextCtrl>("googleSearchterm")->SetValue("red car");
  send_command(window, "googleGo");

  // The first download is stored as 0000000001.jpg in the session's folder under pics.
  const fs::path stored = fs::path("pics") / core.session_name.get() / "0000000001.jpg";
  const std::string collage_file = "collages/" + core.session_name.get() + ".jpg";
  // Collage frames are saved after each paste, so the first frame shows that the picture has gone
  // the whole road.
  ASSERT_TRUE(pump_until([&] { return fs::exists("movies//temp/frame-0000000000.jpg"); }));

  // Each record pairs the stored path with the address the picture came from.
  EXPECT_EQ(core.all_images_arr.snapshot(), (std::vector<PictureRecord>{{stored.string(), picture}}));
  auto info = imaging::open_picture(stored.string());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->width, 400);
  EXPECT_EQ(info->height, 300);
  // Both tags hold the picture's address: the JPEG comment segment and the EXIF image description.
  EXPECT_EQ(jpegmeta::getComments(stored.string()), picture);
  auto image = Exiv2::ImageFactory::open(stored.string());
  image->readMetadata();
  EXPECT_EQ(image->exifData()["Exif.Image.ImageDescription"].toString(), picture);

  EXPECT_TRUE(fs::exists(collage_file));
  EXPECT_EQ(read_file("collage.jpg"), read_file(collage_file));
  // The message is polled rather than read once, so it may appear after the first frame does.
  EXPECT_TRUE(pump_until(
      [&] { return core.text_area_message.text().starts_with("Added " + stored.string() + " to the collage...\n"); }));
  window->Hide();
}

}  // namespace
}  // namespace vexilo::test
