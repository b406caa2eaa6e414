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
void keys(const std::string& window, const std::string& keys) {
  run("xdotool windowactivate --sync " + window + " key --delay 100 " + keys);
}
// A choice is picked from the keyboard: the click that focuses it opens its list, Escape closes
// the list again, Home takes the first item and each Down the next one.
void choose(const std::string& window, int panel_x, int panel_y, int item) {
  click(window, panel_x, panel_y);
  std::this_thread::sleep_for(500ms);
  std::string presses = "Escape Home";
  for (int i = 0; i < item; ++i) presses += " Down";
  keys(window, presses);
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

// A stored picture's or a frame's file name: the number in ten digits.
std::string numbered(const std::string& prefix, int number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%010d", number);
  return prefix + digits + ".jpg";
}
std::string picture_name(int number) { return numbered("", number); }
std::string frame_name(int number) { return numbered("frame-", number); }

std::vector<std::string> jpg_names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().extension() == ".jpg") names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The one folder under pics that is not known yet.
fs::path new_session_folder(const fs::path& pics, const std::vector<fs::path>& known) {
  if (!fs::is_directory(pics)) return {};
  for (const auto& e : fs::directory_iterator(pics))
    if (std::find(known.begin(), known.end(), e.path()) == known.end()) return e.path();
  return {};
}

std::string visible_window(const std::string& title) {
  return output_of("xdotool search --onlyvisible --name '^" + title + "' 2>/dev/null | head -n1");
}

// A picture the program stored: its size, and its address in the EXIF description and the comment.
struct Stored {
  fs::path file;
  int width, height;
  std::string referrer;
};

void expect_stored(const Stored& s) {
  SCOPED_TRACE(s.file.string());
  auto info = imaging::open_picture(s.file.string());
  ASSERT_TRUE(info);
  EXPECT_EQ(std::pair(info->width, info->height), std::pair(s.width, s.height));
  EXPECT_EQ(jpegmeta::getComments(s.file.string()), s.referrer);
  auto image = Exiv2::ImageFactory::open(s.file.string());
  image->readMetadata();
  EXPECT_EQ(image->exifData()["Exif.Image.ImageDescription"].toString(), s.referrer);
}

TEST(Road, SearchesSlideshowCollageWindowMovieNewSessionAndClose) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool", "ffprobe"})
    if (!run(std::string("command -v ") + tool + " >/dev/null")) GTEST_SKIP() << tool << " is missing";

  ProgramFolder work(false);
  const fs::path program = work.path() / "program", elsewhere = work.path() / "elsewhere", bin = work.path() / "bin";
  for (const fs::path& f : {program, elsewhere, bin}) fs::create_directory(f);
  const fs::path built = built_program_folder();
  for (const char* file : {"vexilo", "main.xrc", "collage.xrc"}) fs::copy_file(built / file, program / file);
  fs::copy(built / "assets", program / "assets", fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The desktop's opener, replaced by one that notes what it was asked to open.
  const fs::path opened_list = work.path() / "opened";
  write_file(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " + opened_list.string() + "\n");
  fs::permissions(bin / "xdg-open", fs::perms::owner_all);
  auto opened = [&] { return fs::exists(opened_list) ? lines_of(read_file(opened_list)) : std::vector<std::string>{}; };

  Desktop desktop(work.path());
  ASSERT_TRUE(desktop.up()) << "no X server with a window manager";
  FakeSite site;  // sets http_proxy for the program

  // The image search finds pictures on its first result page only.
  const std::vector<std::string> red_cars = {"http://pics.example/red/car.jpg", "http://img.example/blue/sea.jpg"};
  const std::string green_tree = "http://img.example/green/tree.jpg";
  site.route(google_images_host, "/images", [&](const SiteRequest& r) {
    std::string body = "nothing here";
    if (r.query.find("&start=1&") != std::string::npos) {
      if (r.query.starts_with("q=red+car+"))
        body = "<img src=\"" + red_cars[0] + "\"> <img src=\"" + red_cars[1] + "\">";
      if (r.query.starts_with("q=green+tree+")) body = "<img src=\"" + green_tree + "\">";
    }
    return SiteResponse{200, body, "text/html", {}};
  });
  site.route("pics.example", "/red/car.jpg", SiteResponse{200, jpeg_bytes(800, 600), "image/jpeg", {}});
  site.route("img.example", "/blue/sea.jpg", SiteResponse{200, jpeg_bytes(300, 600), "image/jpeg", {}});
  site.route("img.example", "/green/tree.jpg", SiteResponse{200, jpeg_bytes(500, 500), "image/jpeg", {}});
  // The classifieds site: one result page in New York with two ads, three pictures in all.
  const std::string ad1 = "http://craigslist.org/nyc/boa/1.html", ad2 = "http://craigslist.org/nyc/boa/2.html";
  const std::vector<std::string> boats = {"http://pics.example/boat1.jpg", "http://pics.example/boat2.jpg",
                                          "http://pics.example/boat3.jpg"};
  site.route("newyork.craigslist.org", "/search/boa",
             SiteResponse{200, R"(<a href="/nyc/boa/1.html"> <a href="/nyc/boa/2.html">)", "text/html", {}});
  site.route("craigslist.org", "/nyc/boa/1.html", SiteResponse{200, boats[0] + " " + boats[1], "text/html", {}});
  site.route("craigslist.org", "/nyc/boa/2.html", SiteResponse{200, "<img src=" + boats[2] + ">", "text/html", {}});
  site.route("pics.example", "/boat1.jpg", SiteResponse{200, jpeg_bytes(1000, 250), "image/jpeg", {}});
  site.route("pics.example", "/boat2.jpg", SiteResponse{200, jpeg_bytes(200, 100), "image/jpeg", {}});
  site.route("pics.example", "/boat3.jpg", SiteResponse{200, jpeg_bytes(640, 480), "image/jpeg", {}});
  auto requests_to = [&](const std::string& host) {
    const std::vector<SiteRequest> all = site.requests();
    return std::count_if(all.begin(), all.end(), [&](const SiteRequest& r) { return r.host == host; });
  };
  setenv("PATH", (bin.string() + ":" + std::getenv("PATH")).c_str(), 1);

  const pid_t pid = start({(program / "vexilo").string()}, work.path() / "stdout", elsewhere);
  ASSERT_GT(pid, 0);
  // What the program printed so far, for the message of a step that failed.
  auto printed = [&] {
    return "\nstandard output:\n" + read_file(work.path() / "stdout") + "\nstandard error:\n" +
           read_file(work.path() / "stdout.err");
  };
  std::string window;
  ASSERT_TRUE(wait_until([&] { return !(window = visible_window("Vexilo v")).empty(); }, 20s))
      << "the main window never showed" << printed();
  ASSERT_TRUE(wait_until([&] { return fs::is_directory(program / "collages"); }));
  const fs::path pics = program / "pics", frames = program / "movies" / "temp";

  // Step 1: an image search; both pictures pasted.
  click(window, 630, 63);  // googleSearchterm
  run("xdotool type --delay 20 'red car'");
  click(window, 600, 107);  // googleGo
  fs::path session_folder;
  ASSERT_TRUE(wait_until([&] { return !(session_folder = new_session_folder(pics, {})).empty(); }, 20s));
  const std::string session = session_folder.filename().string();
  ASSERT_TRUE(wait_until([&] { return fs::exists(frames / frame_name(1)); }, 30s)) << "not both pasted" << printed();
  ASSERT_TRUE(wait_until([&] { return requests_to(google_images_host) == 10; }, 20s))
      << "not every result page" << printed();

  // Step 2: back to the forms, and a classifieds search in New York, boats, keyword "blue boat".
  click(window, 550, 37);   // buttonRestart
  click(window, 250, 132);  // craigslistSearchterm
  run("xdotool type --delay 20 'blue boat'");
  choose(window, 250, 98, 15);  // craigslistCity: NYC
  choose(window, 250, 63, 6);   // craigslistSection: boats
  click(window, 200, 302);      // craigslistGo
  ASSERT_TRUE(wait_until([&] { return fs::exists(frames / frame_name(4)); }, 30s))
      << "the ads' pictures not pasted" << printed();

  // Step 3: the slider. The slideshow went forwards to the last picture; the button opens its
  // ad and pauses. The slider, moved to its fast backwards end, brings the first picture back.
  std::this_thread::sleep_for(3s);
  click(window, 110, 37);  // buttonURL
  ASSERT_TRUE(wait_until([&] { return opened().size() == 1; }, 10s));
  click(window, 320, 32);  // inputDelay2, which then takes the keyboard
  keys(window, "Home");
  std::this_thread::sleep_for(2s);
  click(window, 110, 37);
  ASSERT_TRUE(wait_until([&] { return opened().size() == 2; }, 10s));
  EXPECT_EQ(opened(), (std::vector<std::string>{ad2, ad1}));

  // Step 4: the collage window on monitor 1, closed with Escape.
  click(window, 680, 37);  // collageMon1
  std::string collage_window;
  EXPECT_TRUE(wait_until([&] { return !(collage_window = visible_window("Vexilo collage")).empty(); }, 20s))
      << "no collage window" << printed();
  run("xdotool keydown Escape sleep 0.5 keyup Escape");
  EXPECT_TRUE(wait_until([&] { return visible_window("Vexilo collage").empty(); }, 20s))
      << "Escape left the collage window open" << printed();

  // Step 5: the movie, from the File menu, of the five frames.
  EXPECT_EQ(jpg_names_in(frames),
            (std::vector<std::string>{frame_name(0), frame_name(1), frame_name(2), frame_name(3), frame_name(4)}));
  keys(window, "alt+f m");
  ASSERT_TRUE(wait_until([&] { return opened().size() == 3; }, 60s)) << "no movie was opened" << printed();

  // Step 6: a new session, and an image search in it.
  const fs::path first_collage = program / "collages" / (session + ".jpg");
  const std::string first_collage_bytes = read_file(first_collage);
  keys(window, "alt+f n");
  fs::path second_folder;
  ASSERT_TRUE(wait_until([&] { return !(second_folder = new_session_folder(pics, {session_folder})).empty(); }, 20s))
      << "no new session folder" << printed();
  click(window, 630, 63);
  run("xdotool key --delay 50 ctrl+a BackSpace type --delay 20 'green tree'");
  click(window, 600, 107);
  ASSERT_TRUE(wait_until([&] { return fs::exists(frames / frame_name(5)); }, 30s))
      << "nothing pasted in the new session" << printed();
  ASSERT_TRUE(wait_until([&] { return requests_to(google_images_host) == 20; }, 20s))
      << "not every result page" << printed();

  // Step 7: the window closed; the program ends with status 1.
  keys(window, "alt+F4");  // openbox's close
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

  // The requests, in order: the pages of each search in turn, and the pictures as listed.
  std::vector<std::string> pages, downloads;
  for (const SiteRequest& r : site.requests()) (r.host.ends_with("example") ? downloads : pages).push_back(r.target);
  std::vector<std::string> expected_pages;
  for (int offset = 1; offset < google_limit; offset += google_page_step)
    expected_pages.push_back(google_result_page_address("red+car", offset));
  expected_pages.insert(expected_pages.end(),
                        {"http://newyork.craigslist.org/search/boa?hasPic=1&query=blue%20boat&s=0", ad1, ad2});
  for (int offset = 1; offset < google_limit; offset += google_page_step)
    expected_pages.push_back(google_result_page_address("green+tree", offset));
  EXPECT_EQ(pages, expected_pages);
  std::vector<std::string> expected_downloads = red_cars;
  expected_downloads.insert(expected_downloads.end(), boats.begin(), boats.end());
  expected_downloads.push_back(green_tree);
  EXPECT_EQ(downloads, expected_downloads);

  // Each picture stored under its number in its session, resized, its page in the EXIF
  // description and the JPEG comment; an image search's page is the picture itself.
  const Stored stored[] = {
      {session_folder / picture_name(1), 400, 300, red_cars[0]},
      {session_folder / picture_name(2), 200, 400, red_cars[1]},
      {session_folder / picture_name(3), 400, 100, ad1},
      {session_folder / picture_name(4), 400, 200, ad1},
      {session_folder / picture_name(5), 400, 300, ad2},
      {second_folder / picture_name(1), 400, 400, green_tree},
  };
  for (const Stored& s : stored) expect_stored(s);
  EXPECT_EQ(jpg_names_in(session_folder).size(), 5u);
  EXPECT_EQ(jpg_names_in(second_folder).size(), 1u);

  // The collage of each session; collage.jpg is the latest. The frame folder starts again with
  // the new session, its numbers going on.
  const fs::path second_collage = program / "collages" / (second_folder.filename().string() + ".jpg");
  EXPECT_EQ(read_file(first_collage), first_collage_bytes);
  EXPECT_EQ(imaging::decode_picture_rgba(first_collage.string()).width, 1024);
  ASSERT_TRUE(fs::exists(second_collage));
  EXPECT_EQ(read_file(second_collage), read_file(program / "collage.jpg"));
  EXPECT_EQ(jpg_names_in(frames), std::vector<std::string>{frame_name(5)});
  EXPECT_NO_THROW(imaging::decode_picture_rgba((frames / frame_name(5)).string()));

  // The movie: the one file in movies/, opened, with one frame a listed frame.
  std::vector<fs::path> movies;
  for (const auto& e : fs::directory_iterator(program / "movies"))
    if (e.is_regular_file()) movies.push_back(e.path());
  ASSERT_EQ(movies.size(), 1u);
  const std::string movie = movies[0].filename().string();
  EXPECT_TRUE(movie.starts_with("collage_movie-") && movie.ends_with("_(5fps).avi")) << movie;
  EXPECT_EQ(opened().back(), fs::weakly_canonical(movies[0]).string());
  EXPECT_EQ(output_of("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
                      "-of default=nokey=1:noprint_wrappers=1 '" +
                      movies[0].string() + "'"),
            "5");

  // Standard output, in order (the search thread's own lines among themselves).
  const std::vector<std::string> lines = lines_of(read_file(work.path() / "stdout"));
  const std::vector<std::string> wanted = {"REDEFINED COLLAGE FILE",
                                           "starting",
                                           "finishing",
                                           "Starting jpeg hunt",
                                           "(1280, 1024, 0)",
                                           "Processing 5 pictures!",
                                           "Successfully created " + movie,
                                           "REDEFINED COLLAGE FILE"};
  auto at = lines.begin();
  for (const std::string& line : wanted) {
    at = std::find(at, lines.end(), line);
    EXPECT_NE(at, lines.end()) << "missing or out of order: " << line << "\n" << read_file(work.path() / "stdout");
    if (at != lines.end()) ++at;
  }
  EXPECT_NE(std::find(lines.begin(), lines.end(), "craigslistDownloader-1"), lines.end());
  EXPECT_FALSE(fs::exists(elsewhere / "pics"));
}

}  // namespace
}  // namespace vexilo::test
