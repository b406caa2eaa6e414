#include "core/slideshow.h"

#include <algorithm>
#include <optional>
#include <thread>

#include "core/longest_edge.h"
#include "imaging/codec.h"
#include "imaging/picture.h"
#include "platform/console.h"
#include "platform/failure.h"

namespace vexilo {
namespace {

using std::chrono::milliseconds;

// Indexed by the distance of the slider value from 5.
constexpr milliseconds delays[] = {milliseconds(1000), milliseconds(800), milliseconds(500),
                                   milliseconds(400),  milliseconds(250), milliseconds(100)};

int clamp_slider(int value) { return std::clamp(value, 0, 10); }

}  // namespace

SlideshowSpeed slideshow_speed(int slider_value) {
  const int v = clamp_slider(slider_value);
  return {v > 5 ? 1 : v < 5 ? -1 : 0, delays[v > 5 ? v - 5 : 5 - v]};
}

std::string indicator_picture(int slider_value) {
  const int v = clamp_slider(slider_value);
  return "assets/arrow" + (v <= 5 ? "-" + std::to_string(5 - v) : "+" + std::to_string(v - 5)) + ".jpg";
}

void pictureViewer::main() {
  for (;;) turn();
}

void pictureViewer::turn() {
  if (core_.stop_viewer_thread.yes()) {
    wait(milliseconds(20));
    return;
  }
  const SlideshowSpeed speed = slideshow_speed(core_.view.slider_value());
  try {
    show_next(speed.direction);
  } catch (...) {
    print_line("Whoopsie7: " + current_failure_detail() + " Continuing...\n");
  }
  wait(speed.delay);
}

void pictureViewer::show_next(int direction) {
  SharedList<PictureRecord>& list = core_.all_images_arr;
  if (list.empty()) return;
  if (in_gap) in_gap(Gap::after_length_check);
  // The list may change between each of these steps; a record gone by the read throws.
  current_position_ += direction;
  const long long last = (long long)list.size() - 1;
  if (current_position_ > last) current_position_ = int(last);
  if (current_position_ < 0) current_position_ = 0;
  const PictureRecord record = list.at(std::size_t(current_position_));
  display_pic(core_, record.path, record.referrer, current_position_, (long long)list.size() - 1);
}

void pictureViewer::wait(milliseconds delay) {
  if (sleep)
    sleep(delay);
  else
    std::this_thread::sleep_for(delay);
}

namespace {

// The steps of display_pic that may fail: the label, then the picture, scaled to the scratch
// picture when display resizing is on, with its size and place, and the load.
void show_picture(Core& core, const std::string& pic, long long current_position, long long total_images) {
  View& view = core.view;
  view.set_button_label("buttonURL",
                        "Open " + std::to_string(current_position) + " of " + std::to_string(total_images));

  // Read once: the header and the pixels come from the same bytes, even while the download
  // worker replaces the file.
  const imaging::PictureFile picture_file = imaging::read_picture_file(pic);
  const std::optional<imaging::PictureInfo>& info = picture_file.info;
  if (!info) throw Failure("UnsupportedFormat", "cannot identify image file '" + pic + "'");
  std::string file = pic;
  int w = info->width, h = info->height;
  if (core.settings.resize_displayed_images.yes() && longest_edge(w, h) > core.settings.minimum_longest_edge.load()) {
    const imaging::Size size = longest_edge_scaled(w, h, core.settings.target_longest_edge.load());
    // RGBA rows for colour pictures the encoder takes as they are; a JPEG decodes only the
    // pixels the sampling picks either way.
    const bool rgba = (info->mode == "RGB" || info->mode == "RGBA") && info->format != imaging::PictureFormat::JPEG;
    imaging::save_jpeg(imaging::decode_resized(picture_file, pic, size.width, size.height, rgba), scratch_picture);
    file = scratch_picture;
    w = size.width;
    h = size.height;
  }

  view.set_component_size("mainImage", w, h);
  // Centred on a band 750 pixels wide; the division rounds down, also for pictures wider.
  const int spare = 750 - w;
  view.move_component("mainImage", spare >= 0 ? spare / 2 : (spare - 1) / 2, 100);
  // Waits, so the scratch picture is not rewritten before the window has read it; a picture
  // the window cannot load is passed over in silence.
  view.load_picture_file("mainImage", file);
}

}  // namespace

void display_pic(Core& core, const std::string& pic, const std::string& url, long long current_position,
                 long long total_images) {
  core.pic_url.set(url);
  core.view.set_shown({"buttonURL", "inputDelay2", "speedIndicator"}, true);
  if (pic == core.previous_pic.get()) return;
  try {
    show_picture(core, pic, current_position, total_images);
  } catch (...) {
    print_line("error displaying pic");
  }
  // Also after a failure, so that a picture that failed is not tried again at once.
  core.previous_pic.set(pic);
}

void set_slider_speed(Core& core) {
  core.view.set_picture_file("speedIndicator", indicator_picture(core.view.slider_value()));
}

void pause_slideshow(Core& core) {
  core.view.set_slider_value(5);
  set_slider_speed(core);
}

void open_picture_referrer(Core& core) {
  try {
    const std::optional<std::string> url = core.pic_url.get();
    if (!url) return;
    core.desktop->open(*url);
    pause_slideshow(core);
  } catch (...) {
    // The browser could not be started: the slideshow goes on as it was.
  }
}

}  // namespace vexilo
