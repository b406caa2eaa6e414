// A View that records what the core asked of the windows, from any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/view.h"
#include "platform/desktop.h"

namespace vexilo::test {

class RecordingView : public View {
 public:
  void show_messages(const MessageLog& log) override;
  void set_status_text(const std::string& text) override;
  void set_shown(const std::vector<std::string>& components, bool shown) override;
  int slider_value() const override { return slider_.load(); }
  void set_slider_value(int value) override;
  void set_picture_file(const std::string& component, const std::string& file) override;
  void load_picture_file(const std::string& component, const std::string& file) override;
  void set_component_size(const std::string& component, int width, int height) override;
  void move_component(const std::string& component, int x, int y) override;
  void set_button_label(const std::string& component, const std::string& label) override;
  void collage_window_set_picture(const std::string& file) override;
  void collage_window_move_picture(int x, int y) override;
  void close_collage_window() override;
  std::vector<DisplayGeometry> displays() const override;
  void open_collage_window() override;
  void collage_window_move(int x, int y) override;
  void collage_window_full_screen() override;
  void collage_window_set_geometry(int x, int y, int width, int height) override;
  void message_box(const std::string& caption, const std::string& text) override;

  std::string log() const;
  std::string status() const;
  // Every message in the order written.
  std::vector<std::string> messages() const;
  // The last visibility asked for a component; absent components were never touched.
  std::map<std::string, bool> shown() const;
  std::map<std::string, std::string> pictures() const;
  std::map<std::string, std::string> labels() const;
  // Every change of a main-window widget, in the order asked: "show a b", "hide a",
  // "picture c file", "load c file WxH" (the file's size as it was at the load, "none" when it
  // is no picture), "size c WxH", "move c x,y", "label c text", "slider v".
  std::vector<std::string> widget_calls() const;
  std::vector<std::string> collage_window_calls() const;
  std::vector<std::pair<std::string, std::string>> message_boxes() const;

  // The display list that displays() gives.
  void set_displays(std::vector<DisplayGeometry> displays);
  // Makes open_collage_window throw this failure (kind, message) from now on; empty: succeed.
  void fail_collage_window_opening(std::string kind, std::string message);

 private:
  mutable std::mutex mutex_;
  std::string log_, status_;
  std::vector<std::string> messages_;
  std::map<std::string, bool> shown_;
  std::map<std::string, std::string> pictures_;
  std::map<std::string, std::string> labels_;
  std::vector<std::string> widget_calls_;
  std::vector<std::string> collage_calls_;
  std::vector<std::pair<std::string, std::string>> boxes_;
  std::vector<DisplayGeometry> displays_{{0, 0, 1024, 768}};
  std::string open_failure_kind_, open_failure_message_;
  std::atomic<int> slider_{6};
};

// A desktop that records what it was asked to open instead of starting a program.
class RecordingDesktop : public platform::Desktop {
 public:
  void open(const std::string& file_or_address) override;
  void show_folder(const std::string& folder) override;
  std::vector<std::string> opened() const;
  std::vector<std::string> folders() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_, folders_;
};

// Polls condition until it holds or the time is up; true when it held.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));

}  // namespace vexilo::test
