/*
 * Implements a View and a Desktop that record every request instead of acting. Each override
 * appends to or overwrites its record under one mutex, so calls from worker threads are
 * serialized. Getters return copies under the same lock. The slider value is atomic and read
 * without the lock. Tests configure displays() and collage-window failures, then poll the records
 * with wait_until.
 */
#include "support/recording_view.h"

#include <thread>

#include "imaging/picture.h"
#include "platform/failure.h"

namespace vexilo::test {

// The whole log text replaces log_, while the newest message becomes the status and is appended.
// messages() therefore holds one entry per show_messages call.
void RecordingView::show_messages(const MessageLog& log) {
  std::lock_guard lock(mutex_);
  log_ = log.text();
  status_ = log.newest();
  messages_.push_back(status_);
}

void RecordingView::set_status_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  status_ = text;
}

// One record covers the whole list: set_shown({"a","b"}, false) records "hide a b" and sets both
// entries in shown_ to false.
void RecordingView::set_shown(const std::vector<std::string>& components, bool shown) {
  std::lock_guard lock(mutex_);
  std::string call = shown ? "show" : "hide";
  for (const auto& c : components) {
    shown_[c] = shown;
    call += " " + c;
  }
  widget_calls_.push_back(call);
}

void RecordingView::set_slider_value(int value) {
  std::lock_guard lock(mutex_);
  slider_ = value;
  widget_calls_.push_back("slider " + std::to_string(value));
}

void RecordingView::set_picture_file(const std::string& component, const std::string& file) {
  std::lock_guard lock(mutex_);
  pictures_[component] = file;
  widget_calls_.push_back("picture " + component + " " + file);
}

void RecordingView::load_picture_file(const std::string& component, const std::string& file) {
  // The picture is opened before taking the lock, so reading the file does not hold up other
  // threads. The recorded size is the file's size at this moment.
  auto info = imaging::open_picture(file);
  std::string size = info ? std::to_string(info->width) + "x" + std::to_string(info->height) : "none";
  std::lock_guard lock(mutex_);
  pictures_[component] = file;
  widget_calls_.push_back("load " + component + " " + file + " " + size);
}

void RecordingView::set_component_size(const std::string& component, int width, int height) {
  std::lock_guard lock(mutex_);
  widget_calls_.push_back("size " + component + " " + std::to_string(width) + "x" + std::to_string(height));
}

void RecordingView::move_component(const std::string& component, int x, int y) {
  std::lock_guard lock(mutex_);
  widget_calls_.push_back("move " + component + " " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingView::set_button_label(const std::string& component, const std::string& label) {
  std::lock_guard lock(mutex_);
  labels_[component] = label;
  widget_calls_.push_back("label " + component + " " + label);
}

// Collage-window calls go to a separate list from main-window widget calls.
void RecordingView::collage_window_set_picture(const std::string& file) {
  std::lock_guard lock(mutex_);
  collage_calls_.push_back("picture " + file);
}

void RecordingView::collage_window_move_picture(int x, int y) {
  std::lock_guard lock(mutex_);
  collage_calls_.push_back("move " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingView::close_collage_window() {
  std::lock_guard lock(mutex_);
  collage_calls_.push_back("close");
}

std::vector<DisplayGeometry> RecordingView::displays() const {
  std::lock_guard lock(mutex_);
  return displays_;
}

void RecordingView::set_displays(std::vector<DisplayGeometry> displays) {
  std::lock_guard lock(mutex_);
  displays_ = std::move(displays);
}

void RecordingView::fail_collage_window_opening(std::string kind, std::string message) {
  std::lock_guard lock(mutex_);
  open_failure_kind_ = std::move(kind);
  open_failure_message_ = std::move(message);
}

void RecordingView::open_collage_window() {
  std::lock_guard lock(mutex_);
  // "open" is recorded before any throw, so a failed opening still appears in
  // collage_window_calls.
  collage_calls_.push_back("open");
  // Only an empty kind means success; a message set on its own does not cause a failure.
  if (!open_failure_kind_.empty()) throw Failure(open_failure_kind_, open_failure_message_);
}

void RecordingView::collage_window_move(int x, int y) {
  std::lock_guard lock(mutex_);
  collage_calls_.push_back("window " + std::to_string(x) + "," + std::to_string(y));
}

void RecordingView::collage_window_full_screen() {
  std::lock_guard lock(mutex_);
  collage_calls_.push_back("full screen");
}

void RecordingView::collage_window_set_geometry(int x, int y, int width, int height) {
  std::lock_guard lock(mutex_);
  // The record has the form "geometry x,y WxH".
  collage_calls_.push_back("geometry " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
                           "x" + std::to_string(height));
}

void RecordingView::message_box(const std::string& caption, const std::string& text) {
  std::lock_guard lock(mutex_);
  // Each message box is recorded as a caption and text pair, in call order.
  boxes_.emplace_back(caption, text);
}

// Each getter returns a copy taken under the lock, so a test can read it while workers keep
// recording.
std::string RecordingView::log() const {
  std::lock_guard lock(mutex_);
  return log_;
}
std::string RecordingView::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}
std::vector<std::string> RecordingView::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}
std::map<std::string, bool> RecordingView::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}
std::map<std::string, std::string> RecordingView::pictures() const {
  std::lock_guard lock(mutex_);
  return pictures_;
}
std::map<std::string, std::string> RecordingView::labels() const {
  std::lock_guard lock(mutex_);
  return labels_;
}
std::vector<std::string> RecordingView::widget_calls() const {
  std::lock_guard lock(mutex_);
  return widget_calls_;
}
std::vector<std::string> RecordingView::collage_window_calls() const {
  std::lock_guard lock(mutex_);
  return collage_calls_;
}
std::vector<std::pair<std::string, std::string>> RecordingView::message_boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

// Each request is recorded in call order, and nothing is started.
void RecordingDesktop::open(const std::string& file_or_address) {
  std::lock_guard lock(mutex_);
  opened_.push_back(file_or_address);
}
void RecordingDesktop::show_folder(const std::string& folder) {
  std::lock_guard lock(mutex_);
  folders_.push_back(folder);
}
std::vector<std::string> RecordingDesktop::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}
std::vector<std::string> RecordingDesktop::folders() const {
  std::lock_guard lock(mutex_);
  return folders_;
}

// The condition is checked at least once, even with a zero timeout, and then about every 5 ms. The
// deadline is only checked after a failed check.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vexilo::test
