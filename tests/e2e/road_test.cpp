// The whole road as a user runs it: the real program, copied into a program folder and started
// from another working folder, on its own X server with a window manager, its requests going
// to the loopback fake site as http_proxy. It is driven only through the window (xdotool) and
// checked only from outside: the requests the site got, the files in the program folder, the
// lines on standard output and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exiv2/exiv2.hpp>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/image_search.h"
#include "core/site_hosts.h"
#include "imaging/codec.h"
#include "imaging/picture.h"
#include "jpegmeta/segments.h"
#include "support/fake_site.h"
#include "support/program_folder.h"
#include "support/recording_view.h"

extern char** environ;

namespace vexilo::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path built_program_folder() {
  const char* dir = std::getenv("VEXILO_PROGRAM_DIR");
  return dir ? fs::path(dir) : fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "vexilo";
}

pid_t start(const std::vector<std::string>& argv, const fs::path& out, const fs::path& folder = {}) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (out.string() + ".err").c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// What a command prints, trailing line end removed.
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// An X server of the test's own with openbox on it; DISPLAY points at it while it lives.
class Desktop {
 public:
  explicit Desktop(const fs::path& folder) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, (folder / "xvfb.log").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", nullptr};
    if (posix_spawnp(&xvfb_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) xvfb_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char number[16] = {};
    const ssize_t n = xvfb_ ? read(fds[0], number, sizeof number - 1) : 0;
    close(fds[0]);
    if (n <= 0) return;
    display_ = ":" + std::string(number, std::size_t(n) - (number[n - 1] == '\n'));
    setenv("DISPLAY", display_.c_str(), 1);
    openbox_ = start({"openbox"}, folder / "openbox.log");
  }
  ~Desktop() {
    for (pid_t pid : {openbox_, xvfb_})
      if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
      }
  }
  bool up() const { return !display_.empty() && openbox_ > 0; }

 private:
  pid_t xvfb_ = 0, openbox_ = 0;
  std::string display_;
};

// The main window's controls sit at fixed places of main.xrc, on a panel below the menu bar.
constexpr int menu_bar_height = 25;
void click(const std::string& window, int panel_x, int panel_y) {
  run("xdotool mousemove --window " + window + " " + std::to_string(panel_x) + " " +
      std::to_string(panel_y + menu_bar_height) + " click 1");
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(Road, ImageSearchToCollageToMovieToClose) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "ffprobe"})
    if (!run(std::string("command -v ") + tool + " >/dev/null")) GTEST_SKIP() << tool << " is missing";

  ProgramFolder work(false);
  const fs::path program = work.path() / "program", elsewhere = work.path() / "elsewhere", bin = work.path() / "bin";
  for (const fs::path& f : {program, elsewhere, bin}) fs::create_directory(f);
  const fs::path built = built_program_folder();
  for (const char* file : {"vexilo", "main.xrc", "collage.xrc"}) fs::copy_file(built / file, program / file);
  fs::copy(built / "assets", program / "assets", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The desktop's opener, replaced by one that notes what it was asked to open.
  write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + (work.path() / "opened").string() + "\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);

  Desktop desktop(work.path());
  ASSERT_TRUE(desktop.up()) << "no X server with a window manager";
  FakeSite site;  // sets http_proxy for the program
  const std::vector<std::string> pictures = {"http://pics.example/red/car.jpg", "http://img.example/blue/sea.jpg"};
  site.route(google_images_host, "/images", [&](const SiteRequest& r) {
    const bool first = r.query.find("&start=1&") != std::string::npos;
    return SiteResponse{200,
                        first ? "<img src=\"" + pictures[0] + "\"> <img src=\"" + pictures[1] + "\">" : "nothing here",
                        "text/html",
                        {}};
  });
  site.route("pics.example", "/red/car.jpg", SiteResponse{200, jpeg_bytes(800, 600), "image/jpeg", {}});
  site.route("img.example", "/blue/sea.jpg", SiteResponse{200, jpeg_bytes(300, 600), "image/jpeg", {}});
  setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);

  const pid_t pid = start({(program / "vexilo").string()}, work.path() / "stdout", elsewhere);
  ASSERT_GT(pid, 0);
  std::string window;
  ASSERT_TRUE(wait_until(
      [&] {
        return !(window = output_of("xdotool search --onlyvisible --name '^Vexilo v' 2>/dev/null | head -n1")).empty();
      },
      20s))
      << "the main window never showed";
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(program / "collages"); }));

  // Step 1: an image search.
  click(window, 630, 63);  // googleSearchterm
  run("xdotool type --delay 20 'red car'");
  click(window, 600, 107);  // googleGo

  // The session is the one folder under pics.
  fs::path session_folder;
  ASSERT_TRUE(wait_until(
      [&] {
        for (const auto& e : fs::directory_iterator(program / "pics")) session_folder = e.path();
        return !session_folder.empty();
      },
      20s));
  const std::string session = session_folder.filename().string();
  const fs::path frames = program / "movies" / "temp";
  ASSERT_TRUE(wait_until([&] { return fs::exists(frames / "frame-0000000001.jpg"); }, 30s)) << "not both pasted";

  // TODO(road): a classifieds search after buttonRestart with a city, a section and a keyword.
  // TODO(road): the slider moved.
  // TODO(road): the collage window opened on monitor 1 and closed with Escape.

  // Step 2: the movie, from the File menu.
  run("xdotool windowactivate --sync " + window + " key --delay 300 alt+f m");
  ASSERT_TRUE(wait_until([&] { return fs::exists(work.path() / "opened"); }, 60s)) << "no movie was opened";

  // TODO(road): a new session (newSession), and its first picture in a new session folder.

  // Step 3: the window closed; the program ends with status 1.
  run("xdotool windowactivate --sync " + window + " key alt+F4");  // openbox's close
  int status = 0;
  const bool ended = wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 20s);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the program did not end on close";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // A sanitizer's report ends a program with status 1 too: only its text tells them apart.
  const std::string errors = read_file(work.path() / "stdout.err");
  EXPECT_EQ(errors.find("Sanitizer"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("runtime error"), std::string::npos) << errors;

  // The requests, in order: the ten result pages, and the pictures in the order listed.
  std::vector<std::string> pages, downloads;
  for (const SiteRequest& r : site.requests()) (r.host == google_images_host ? pages : downloads).push_back(r.target);
  std::vector<std::string> expected_pages;
  for (int offset = 1; offset < google_limit; offset += google_page_step)
    expected_pages.push_back(google_result_page_address("red+car", offset));
  EXPECT_EQ(pages, expected_pages);
  EXPECT_EQ(downloads, pictures);

  // Each picture stored under its number, resized, its address in the EXIF description and
  // the JPEG comment.
  const std::pair<int, int> sizes[] = {{400, 300}, {200, 400}};
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%010zu.jpg", i + 1);
    const fs::path stored = session_folder / name;
    auto info = imaging::open_picture(stored.string());
    ASSERT_TRUE(info) << stored;
    EXPECT_EQ(std::pair(info->width, info->height), sizes[i]) << stored;
    EXPECT_EQ(jpegmeta::getComments(stored.string()), pictures[i]);
    auto image = Exiv2::ImageFactory::open(stored.string());
    image->readMetadata();
    EXPECT_EQ(image->exifData()["Exif.Image.ImageDescription"].toString(), pictures[i]);
  }

  // The collage, its copy and one frame a paste.
  const fs::path collage = program / "collages" / (session + ".jpg");
  ASSERT_TRUE(fs::exists(collage));
  EXPECT_EQ(read_file(collage), read_file(program / "collage.jpg"));
  std::vector<std::string> frame_names;
  for (const auto& e : fs::directory_iterator(frames))
    if (e.path().extension() == ".jpg") frame_names.push_back(e.path().filename().string());
  std::sort(frame_names.begin(), frame_names.end());
  EXPECT_EQ(frame_names, (std::vector<std::string>{"frame-0000000000.jpg", "frame-0000000001.jpg"}));
  for (const auto& f : frame_names) EXPECT_NO_THROW(imaging::decode_picture_rgba((frames / f).string())) << f;
  EXPECT_EQ(imaging::decode_picture_rgba(collage.string()).width, 1024);

  // The movie: the one file in movies/, opened, with one frame a listed frame.
  std::vector<fs::path> movies;
  for (const auto& e : fs::directory_iterator(program / "movies"))
    if (e.is_regular_file()) movies.push_back(e.path());
  ASSERT_EQ(movies.size(), 1u);
  const std::string movie = movies[0].filename().string();
  EXPECT_TRUE(movie.starts_with("collage_movie-") && movie.ends_with("_(5fps).avi")) << movie;
  EXPECT_EQ(read_file(work.path() / "opened"), fs::weakly_canonical(movies[0]).string() + "\n");
  EXPECT_EQ(output_of("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                      "-of default=nokey=1:noprint_wrappers=1 '" +
                      movies[0].string() + "'"),
            "2");

  // Standard output, in order.
  const std::vector<std::string> lines = lines_of(read_file(work.path() / "stdout"));
  const std::vector<std::string> wanted = {"REDEFINED COLLAGE FILE", "Processing 2 pictures!",
                                           "Successfully created " + movie};
  auto at = lines.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << "missing or out of order: " << line << "\n" << read_file(work.path() / "stdout");
  }
  EXPECT_FALSE(fs::exists(elsewhere / "pics"));
}

}  // namespace
}  // namespace vexilo::test
