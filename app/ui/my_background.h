// The main window: built from main.xrc, its commands routed by name to on_<command>_command,
// and the core's View implemented on top of its widgets.
#pragma once

#include <wx/frame.h>
#include <wx/weakref.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "core/core.h"
#include "core/ordered_calls.h"
#include "platform/desktop.h"

class wxWindow;
class wxStaticBitmap;

namespace vexilo::ui {

class WindowPlacement;

class MyBackground : public wxFrame, public View {
 public:
  // Builds the window from the description "main.xrc", which must already be loaded.
  MyBackground();
  ~MyBackground() override;

  Core& core() { return *core_; }

  // Start-up, run once at the first turn of the event loop.
  void on_initialize();
  void on_close(wxCloseEvent& event);

  // Commands, one handler each, named after the command.
  void on_craigslistGo_command(wxCommandEvent& event);
  void on_googleGo_command(wxCommandEvent& event);
  void on_buttonURL_command(wxCommandEvent& event);
  void on_buttonRestart_command(wxCommandEvent& event);
  void on_buttonStop_command(wxCommandEvent& event);
  void on_buttonPrev_command(wxCommandEvent& event);
  void on_collageMon1_command(wxCommandEvent& event);
  void on_collageMon2_command(wxCommandEvent& event);
  void on_collageMon3_command(wxCommandEvent& event);
  void on_collageSpan_command(wxCommandEvent& event);
  void on_menuKillcollage_command(wxCommandEvent& event);
  void on_directoryAdd_command(wxCommandEvent& event);
  void on_makeMovie_command(wxCommandEvent& event);
  void on_arrows_command(wxCommandEvent& event);
  void on_doHelpAbout_command(wxCommandEvent& event);
  void on_newSession_command(wxCommandEvent& event);
  void on_clearCollageQueue_command(wxCommandEvent& event);
  void on_clearDownloadQueue_command(wxCommandEvent& event);
  void on_openMovies_command(wxCommandEvent& event);
  void on_openPics_command(wxCommandEvent& event);
  void on_openCollages_command(wxCommandEvent& event);
  void on_test1_command(wxCommandEvent& event);
  void on_test2_command(wxCommandEvent& event);
  void on_test3_command(wxCommandEvent& event);
  void on_viewStatusWindow_command(wxCommandEvent& event);
  void on_deleteFromCollage_command(wxCommandEvent& event);
  void on_keepCollageHistory_command(wxCommandEvent& event);
  void on_resizeCollagePics_command(wxCommandEvent& event);
  void on_rotateCollagePics_command(wxCommandEvent& event);
  void on_randomCollage_command(wxCommandEvent& event);
  void on_randomDownload_command(wxCommandEvent& event);
  void on_collageSubdirs_command(wxCommandEvent& event);
  void on_makeBigCollage_command(wxCommandEvent& event);
  void on_inputDelay2_select(wxCommandEvent& event);
  void on_inputDelay2_mouseMiddleDown(wxMouseEvent& event);

  // A component of the main window's panel by name; null when the description lacks it.
  wxWindow* component(const std::string& name) const;
  template <typename T>
  T* component_as(const std::string& name) const {
    return dynamic_cast<T*>(component(name));
  }
  bool is_checked(const std::string& item) const;
  void set_checked(const std::string& item, bool checked);

  // One line on the collager's thread: which it is and whether it runs.
  std::string collager_thread_description() const;

  // Replaces what "open with the desktop" does (tests record instead of starting programs).
  void set_desktop(platform::Desktop& desktop) { core_->desktop = &desktop; }

  // View
  void show_messages(const MessageLog& log) override;
  void set_status_text(const std::string& text) override;
  void set_shown(const std::vector<std::string>& components, bool shown) override;
  int slider_value() const override;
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

  // The open collage window, or none; a closed window counts as none.
  wxWeakRef<wxFrame> viewerWindow;

  // Every widget change goes through here: f runs on the GUI thread after every change asked
  // for before it, from whatever thread (on the GUI thread itself, before on_gui returns).
  void on_gui(std::function<void()> f);
  // The same, and returns only once f has run.
  void on_gui_wait(std::function<void()> f);

 private:
  struct Workers;
  void bind_commands();
  // Keeps the slider's mirror current after the user moved it.
  void slider_moved();
  // Makes a check item's settings follow its mark.
  void follow_check_item(const std::string& item);
  wxStaticBitmap* collage_picture() const;
  bool collage_window_open() const;

  OrderedCalls calls_;
  platform::XdgDesktop xdg_desktop_;
  std::unique_ptr<Workers> workers_;
  std::unique_ptr<Core> core_;
  wxWindow* panel_ = nullptr;
  std::atomic<int> slider_mirror_{6};
  std::weak_ptr<WindowPlacement> collage_placement_;
  std::atomic<unsigned long> collage_windows_opened_{0};
};

}  // namespace vexilo::ui
