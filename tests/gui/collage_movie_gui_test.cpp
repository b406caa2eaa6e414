// The real main window with its real workers: a folder's pictures become a collage saved after
// every paste, with collage.jpg and the frames beside it, and makeMovie turns the frames into
// a movie with the real encoder.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/folder_adder.h"
#include "support/fake_site.h"
#include "support/gui_app.h"
#include "support/main_window.h"
#include "support/program_folder.h"
#include "support/recording_view.h"
#include "ui/my_background.h"
#include "ui/vexilo_app.h"

namespace vexilo::test {
namespace {

namespace fs = std::filesystem;

std::size_t frames_in(const fs::path& folder) {
  std::size_t n = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().starts_with("frame-")) ++n;
  return n;
}

TEST(CollageAndMovie, FolderPicturesGrowACollageWhoseFramesBecomeAMovie) {
  ProgramFolder folder(false);
  copy_program_files(folder.path());
  ASSERT_TRUE(ui::load_window_descriptions());
  fs::create_directory("album");
  for (int i = 0; i < 3; ++i) write_file("album/p" + std::to_string(i) + ".jpg", jpeg_bytes(120 + 10 * i, 90));

  RecordingDesktop desktop;
  auto* window = start_main_window(std::chrono::milliseconds(50), &desktop);
  Core& core = window->core();

  add_directory_to_collage(core, "album");
  const std::string collage_file = "collages/" + core.session_name.get() + ".jpg";
  ASSERT_TRUE(pump_until([&] { return frames_in("movies//temp") == 3 && core.collage_pics_arr.empty(); }));
  EXPECT_TRUE(fs::exists(collage_file));
  EXPECT_EQ(read_file("collage.jpg"), read_file(collage_file));
  EXPECT_EQ(read_file("movies//temp/frame-0000000002.jpg"), read_file(collage_file));
  EXPECT_EQ(core.collage_counter, 3);

  send_command(window, "makeMovie", wxEVT_MENU);
  ASSERT_EQ(desktop.opened().size(), 1u);
  fs::path movie = desktop.opened()[0];
  EXPECT_TRUE(movie.is_absolute());
  EXPECT_TRUE(fs::file_size(movie) > 0);
  EXPECT_EQ(movie.parent_path(), fs::current_path() / "movies");
  window->Hide();
}

}  // namespace
}  // namespace vexilo::test
