#include "core/collage_engine.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/movie_maker.h"
#include "imaging/codec.h"
#include "platform/console.h"
#include "platform/failure.h"
#include "platform/replace_file.h"

namespace vexilo {
namespace {

std::string frame_folder(const Core& core) { return core.settings.movies_dir + "/temp"; }

std::string frame_path(const Core& core, long long number) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%010lld", number);
  return core.settings.movies_dir + "/temp/frame-" + digits + ".jpg";
}

// Deletes every entry of the frame folder, whatever its name, in listing order. A folder that
// cannot be listed, or an entry that cannot be deleted (a subfolder among them), fails.
void empty_frame_folder(const Core& core) {
  const std::string folder = frame_folder(core);
  std::unique_lock frames = hold_frame_folder();  // not while the encoder reads the frames
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    if (::unlink(path.c_str()) != 0) throw Failure("IOError", std::string(std::strerror(errno)) + ": '" + path + "'");
  }
}

// Step 1: a new canvas at the size settings, named after the session, and an emptied frame
// folder. The canvas stands before the folder is emptied, so a failure there leaves it.
std::shared_ptr<Collage> new_collage(Core& core) {
  std::string name = core.session_name.get();
  const CollageSize size = core.settings.collage_size();
  auto collage = std::make_shared<Collage>(size.width, size.height, std::move(name));
  core.collage.set(collage);
  print_line("REDEFINED COLLAGE FILE");
  empty_frame_folder(core);
  return collage;
}

// Step 3: a canvas narrower than the width setting is replaced by one of the size settings
// with the old one pasted at (0, 0); what lies below the new height is lost. Never shrinks.
void grow(Core& core, Collage& collage) {
  const CollageSize size = core.settings.collage_size();
  if (collage.collage.width() >= size.width) return;
  print_line("resizing the collage to " + std::to_string(size.width) + "," + std::to_string(size.height));
  imaging::RgbaCanvas grown(size.width, size.height);
  grown.paste(collage.collage.picture(), 0, 0);
  collage.collage = std::move(grown);
  try {
    core.view.collage_window_move_picture(0, 0);
  } catch (...) {}
}

}  // namespace

imaging::Size collage_scaled_size(int width, int height, int median, int k) {
  if (width > median) {
    const double s = double(median) / width;
    width = int(width * s);
    height = int(height * s);
  }
  return {int(static_cast<long long>(width) * k / 10), int(static_cast<long long>(height) * k / 10)};
}

void collage_pic(Core& core, const std::string& path) {
  std::shared_ptr<Collage> collage = core.collage.get();
  if (!collage) collage = new_collage(core);

  bool pasted = false;
  try {
    imaging::Image picture = imaging::decode_picture_rgba(path);
    grow(core, *collage);
    if (core.settings.collage_rotate.yes()) {
      const int angle = core.random_int(-32, 31);
      if (angle != 0) picture = imaging::rotate_expand(picture, angle);
    }
    if (core.settings.collage_resize.yes()) {
      const int k = core.random_int(2, 14);
      const imaging::Size size =
          collage_scaled_size(picture.width, picture.height, core.settings.median_collage_size.load(), k);
      picture = imaging::resize_nearest(picture, size.width, size.height);
    }
    const CollageSize ranges = core.settings.collage_size();
    const int x = core.random_int(-300, ranges.width + 99);
    const int y = core.random_int(-300, ranges.height - 1);
    collage->collage.paste(picture, x, y);
    pasted = true;

    const auto bytes = collage->collage.jpeg();
    platform::replace_file("collages/" + collage->start_time + ".jpg", bytes);
    platform::replace_file("collage.jpg", bytes);
    if (core.settings.keep_collage_history.yes()) {
      const long long number = core.collage_counter.load();
      platform::replace_file(frame_path(core, number), bytes);
      core.collage_counter.store(number + 1);
    }
  } catch (...) {
    print_line("error collaging file");
    print_line(current_failure_detail());
  }

  std::error_code ignored;
  if (!pasted || !std::filesystem::exists("collage.jpg", ignored)) return;
  try {
    message_write(core, "Added " + path + " to the collage...", MessageLocation::msg_collage);
    core.view.collage_window_set_picture("collages/" + collage->start_time + ".jpg");
  } catch (...) {}
}

void collagerThread::main() {
  for (;;) {
    pass();
    worker_wait(core_, std::chrono::milliseconds(300));
  }
}

void collagerThread::pass() {
  if (core_.collage_pics_arr.empty()) return;
  worker_wait(core_, std::chrono::milliseconds(100));
  if (in_gap) in_gap(Gap::during_wait);
  try {
    std::string path;
    if (core_.settings.collage_randomize.yes()) {
      const std::size_t length = core_.collage_pics_arr.size();
      if (length == 0) throw Failure("ValueError", "empty range for a random entry");
      path = core_.collage_pics_arr.at(std::size_t(core_.random_int(0, int(length) - 1)));
    } else {
      path = core_.collage_pics_arr.at(0);
    }
    collage_pic(core_, path);
    if (core_.settings.delete_from_collage_queue.yes()) core_.collage_pics_arr.remove(path);
  } catch (...) {
    print_line("collaging error");
  }
}

}  // namespace vexilo
