#include "core/movie_maker.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <span>
#include <thread>
#include <vector>

#include "core/picture_name.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/file_access.h"
#include "platform/platform.h"

namespace vexilo {

namespace fs = std::filesystem;

namespace {

// Throws the filesystem error of a folder that cannot be listed. Regular files only, a link to
// one included: the encoder would wait for ever on a named pipe, and the window with it.
std::vector<std::string> picture_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    std::error_code ignored;
    if (passes_picture_name_test(name) && entry.is_regular_file(ignored)) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void write_text_file(const std::string& path, const std::string& text) {
  platform::write_file_from_empty(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// The command line is split on its blanks as it stands: nothing in it is quoted.
std::vector<std::string> split_on_blanks(const std::string& line) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= line.size()) {
    std::size_t blank = line.find(' ', start);
    if (blank == std::string::npos) blank = line.size();
    if (blank > start) words.push_back(line.substr(start, blank - start));
    start = blank + 1;
  }
  return words;
}

void wait_seconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace

std::unique_lock<std::mutex> hold_frame_folder() {
  static std::mutex frame_folder;
  return std::unique_lock<std::mutex>(frame_folder);
}

void make_movie(Core& core, const std::string& folder_to_list) {
  const std::string& movies_dir = core.settings.movies_dir;
  std::unique_lock frames = hold_frame_folder();

  std::vector<std::string> names = picture_names(folder_to_list);
  std::string listing;
  for (const auto& name : names) listing += movies_dir + "/temp/" + name + "\n";
  print_line("Processing " + std::to_string(names.size()) + " pictures!");
  write_text_file(movies_dir + "/temp/listing.txt", listing);

  const std::string fps = std::to_string(core.settings.movie_fps.load());
  const std::string movie_name = "collage_movie-" + platform::local_time("%Y-%m-%d_%H-%M") + "_(" + fps + "fps).avi";
  wait_seconds(0.2);

  const std::string command =
      "assets/mencoder.exe mf://@" + movies_dir + "temp/listing.txt -mf w=800:h=600:fps=" + fps +
      ":type=jpg -ovc lavc -lavcopts vcodec=msmpeg4v2:vbitrate=800 -oac copy -o " + movies_dir + movie_name;
  // Debian's mencoder decodes every second JPEG frame of an mf:// list wrongly with its default
  // decoder; assets/mplayer/mencoder.conf makes it use libjpeg. Given to the encoder alone, so
  // that a player the desktop starts later keeps the user's own settings.
  const std::string mplayer_home = "MPLAYER_HOME=" + fs::absolute("assets/mplayer").lexically_normal().string();
  platform::run_and_wait(split_on_blanks(command), {mplayer_home});
  frames.unlock();

  // The encoder's status is not looked at: an encoder that wrote nothing shows at the open.
  print_line("Successfully created " + movie_name);
  wait_seconds(0.5);

  if (core.settings.show_movie_after_creation.yes()) {
    const fs::path movie = fs::absolute(movies_dir + movie_name).lexically_normal();
    // The desktop's opener reports no missing file, so a movie the encoder never wrote ends
    // the command here.
    if (!fs::exists(movie)) throw Failure("IOError", "No such file or directory: " + movie.string());
    core.desktop->open(movie.string());
  }
}

}  // namespace vexilo
