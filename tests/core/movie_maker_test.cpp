// The movie maker with the real encoder: the list it writes, the command it runs, the movie
// that comes out, and where each failure stops the command.
#include "core/movie_maker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "core/collage_engine.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

extern char** environ;

namespace vexilo {
namespace {

namespace fs = std::filesystem;

const char* const frame_folder = "movies//temp/";
const char* const list_file = "movies//temp/listing.txt";

// Runs a program without a shell and gives back what it wrote on standard output.
std::string output_of(const std::vector<std::string>& argv) {
  const std::string out_path = (fs::current_path() / "probe-output.txt").string();
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return "cannot start " + argv[0];
  int status = 0;
  waitpid(pid, &status, 0);
  std::string out = test::read_file(out_path);
  fs::remove(out_path);
  return out;
}

std::string probe_video(const fs::path& movie) {
  return output_of({"ffprobe", "-v", "error", "-select_streams", "v", "-count_frames", "-show_entries",
                    "stream=codec_name,r_frame_rate,nb_read_frames", "-of", "default=nw=1", movie.string()});
}

// The movies in the movie folder, by file name.
std::vector<std::string> movies() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("movies"))
    if (entry.path().extension() == ".avi") names.push_back(entry.path().filename().string());
  return names;
}

// Our own lines among everything printed (the encoder prints on the same output).
std::vector<std::string> our_lines(const std::string& printed) {
  std::vector<std::string> lines;
  std::istringstream in(printed);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("Processing ", 0) == 0 || line.rfind("Successfully created ", 0) == 0) lines.push_back(line);
  return lines;
}

struct MovieMaker : ::testing::Test {
  test::ProgramFolder folder;
  test::RecordingView view;
  test::RecordingDesktop desktop;
  Core core{view, desktop};

  // As the build does: the encoder is the system's mencoder behind the Windows name.
  // Its default JPEG decoder here (libavcodec's) drops every second picture of an mf://
  // list, so the movie maker points it at a settings folder that reads frames with libjpeg.
  void link_encoder() {
    fs::create_directories("assets/mplayer");
    fs::create_symlink("/usr/bin/mencoder", "assets/mencoder.exe");
    test::write_file("assets/mplayer/mencoder.conf", "vc=ijpg\n");
  }

  void add_frames(int count) {
    for (int i = 0; i < count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "frame-%010d.jpg", i);
      test::write_file(std::string(frame_folder) + name, test::jpeg_bytes(160, 120));
    }
  }

  struct Run {
    std::vector<std::string> lines;
    bool failed = false;
  };

  Run make(const std::string& folder_to_list = "movies/temp/") {
    Run run;
    ::testing::internal::CaptureStdout();
    try {
      make_movie(core, folder_to_list);
    } catch (...) {
      run.failed = true;
    }
    run.lines = our_lines(::testing::internal::GetCapturedStdout());
    return run;
  }

  static std::string listing_of(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += "movies//temp/" + name + "\n";
    return text;
  }
};

TEST_F(MovieMaker, EncodesEveryListedFrameAtTheSetRateAndOpensTheMovie) {
  struct Case {
    int fps;
    int frames;
    bool show;
  };
  link_encoder();
  for (const Case& c : {Case{5, 3, true}, Case{10, 1, false}}) {
    SCOPED_TRACE("fps " + std::to_string(c.fps));
    for (const auto& name : movies()) fs::remove(fs::path("movies") / name);
    for (const auto& entry : fs::directory_iterator(frame_folder)) fs::remove(entry.path());
    add_frames(c.frames);
    core.settings.movie_fps = c.fps;
    core.settings.show_movie_after_creation.set(c.show);
    auto opened_before = desktop.opened().size();

    Run run = make();

    EXPECT_FALSE(run.failed);
    std::vector<std::string> names;
    for (int i = 0; i < c.frames; ++i) names.push_back("frame-000000000" + std::to_string(i) + ".jpg");
    EXPECT_EQ(test::read_file(list_file), listing_of(names));
    ASSERT_EQ(movies().size(), 1u);
    const std::string movie = movies().front();
    EXPECT_TRUE(std::regex_match(movie, std::regex(R"(collage_movie-\d{4}-\d{2}-\d{2}_\d{2}-\d{2}_\()" +
                                                   std::to_string(c.fps) + R"(fps\)\.avi)")))
        << movie;
    EXPECT_EQ(run.lines, (std::vector<std::string>{"Processing " + std::to_string(c.frames) + " pictures!",
                                                   "Successfully created " + movie}));
    EXPECT_EQ(probe_video(fs::path("movies") / movie), "codec_name=msmpeg4v2\nr_frame_rate=" + std::to_string(c.fps) +
                                                           "/1\nnb_read_frames=" + std::to_string(c.frames) + "\n");
    std::vector<std::string> opened = desktop.opened();
    opened.erase(opened.begin(), opened.begin() + long(opened_before));
    if (c.show) {
      EXPECT_EQ(opened, std::vector<std::string>{(fs::current_path() / "movies" / movie).string()});
      EXPECT_EQ(opened.front().find("//"), std::string::npos);
    } else {
      EXPECT_TRUE(opened.empty());
    }
  }
}

TEST_F(MovieMaker, ListsRegularFilesThatPassThePictureTestInNameOrderAndReplacesTheList) {
  test::write_file(list_file, "movies//temp/old.jpg\nmovies//temp/older.jpg\n");
  for (const char* name : {"frame-0000000010.jpg", "frame-0000000002.jpg", "B.JPEG", "c.jpeg.bak", "a.Jpg", "x.jpG",
                           "d.Jpeg", "notes.txt", "e.png"})
    test::write_file(std::string(frame_folder) + name, "not looked at");
  // Neither a folder nor a named pipe is a frame; a link to a file is.
  fs::create_directory(std::string(frame_folder) + "sub.JPG");
  ASSERT_EQ(mkfifo((std::string(frame_folder) + "pipe.jpg").c_str(), 0644), 0);
  fs::create_symlink("frame-0000000002.jpg", std::string(frame_folder) + "link.jpg");

  Run run = make();  // no encoder here: the command ends after the list is written

  EXPECT_EQ(test::read_file(list_file),
            listing_of({"B.JPEG", "c.jpeg.bak", "frame-0000000002.jpg", "frame-0000000010.jpg", "link.jpg"}));
  EXPECT_EQ(run.lines, std::vector<std::string>{"Processing 5 pictures!"});
}

TEST_F(MovieMaker, ANamedPipeAmongTheFramesHoldsNothingUp) {
  alarm(120);  // an encoder waiting on the pipe ends the test program instead of the suite's time
  link_encoder();
  add_frames(2);
  ASSERT_EQ(mkfifo((std::string(frame_folder) + "frame-0000000005.jpg").c_str(), 0644), 0);

  Run run = make();
  alarm(0);

  EXPECT_FALSE(run.failed);
  EXPECT_EQ(test::read_file(list_file), listing_of({"frame-0000000000.jpg", "frame-0000000001.jpg"}));
  ASSERT_EQ(movies().size(), 1u);
  EXPECT_EQ(probe_video(fs::path("movies") / movies().front()),
            "codec_name=msmpeg4v2\nr_frame_rate=5/1\nnb_read_frames=2\n");
}

// Where each failure ends the command: what was printed, what list was left, whether a movie
// was opened. None of them is reported by the command itself.
TEST_F(MovieMaker, TheFirstFailureEndsTheCommandAtItsStep) {
  struct Case {
    const char* what;
    std::function<void(MovieMaker&)> setup;
    std::string folder_to_list;
    std::vector<std::string> lines;      // "Successfully created" is matched by its start
    std::optional<std::string> listing;  // absent: no list file
  };
  const std::vector<Case> cases{
      {"folder cannot be listed",
       [](MovieMaker& m) {
         m.link_encoder();
         m.add_frames(1);
       },
       "movies/missing/",
       {},
       std::nullopt},
      {"list cannot be written",
       [](MovieMaker& m) {
         m.link_encoder();
         m.add_frames(1);
         fs::create_directory(list_file);
       },
       "movies/temp/",
       {"Processing 1 pictures!"},
       std::nullopt},
      {"encoder missing",
       [](MovieMaker& m) { m.add_frames(2); },
       "movies/temp/",
       {"Processing 2 pictures!"},
       listing_of({"frame-0000000000.jpg", "frame-0000000001.jpg"})},
      {"no frames: the encoder runs, writes nothing, the open fails",
       [](MovieMaker& m) { m.link_encoder(); },
       "movies/temp/",
       {"Processing 0 pictures!", "Successfully created "},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ProgramFolder fresh;
    test::RecordingDesktop fresh_desktop;
    core.desktop = &fresh_desktop;
    c.setup(*this);

    Run run = make(c.folder_to_list);

    EXPECT_TRUE(run.failed);
    ASSERT_EQ(run.lines.size(), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(run.lines[i].rfind(c.lines[i], 0), 0u) << run.lines[i];
    if (c.listing)
      EXPECT_EQ(test::read_file(list_file), *c.listing);
    else
      EXPECT_FALSE(fs::is_regular_file(list_file));
    EXPECT_TRUE(movies().empty());
    EXPECT_TRUE(fresh_desktop.opened().empty());
  }
}

// A new canvas empties the frame folder; one made while a movie is encoded waits for the
// encoder, so the movie keeps every frame it listed.
TEST_F(MovieMaker, ANewCanvasWaitsUntilTheEncoderHasEnded) {
  link_encoder();
  add_frames(3);
  test::write_file("a.jpg", test::jpeg_bytes(40, 30));
  core.settings.show_movie_after_creation.set(false);
  ::testing::internal::CaptureStdout();
  std::thread gui([&] { make_movie(core, "movies/temp/"); });

  // The list is written, the encoder is about to start: the collager's next paste makes a canvas.
  ASSERT_TRUE(test::wait_until([] { return fs::exists(list_file); }));
  collage_pic(core, "a.jpg");
  gui.join();
  ::testing::internal::GetCapturedStdout();

  ASSERT_EQ(movies().size(), 1u);
  EXPECT_NE(probe_video(fs::path("movies") / movies().front()).find("nb_read_frames=3\n"), std::string::npos);
  // The canvas emptied the folder once the encoder was done, and wrote its own first frame.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(frame_folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"frame-0000000000.jpg"});
}

}  // namespace
}  // namespace vexilo
