/*
 * Runs the main window. The constructor builds the frame from the loaded description and binds
 * each name in the command table. on_initialize then resets the core's stop flags, mirrors
 * settings into check marks and choice lists, creates folders, starts four detached workers and
 * binds closing last. The View methods may be called from any thread, and each widget change is
 * posted through calls_ so that it runs on the GUI thread in the order asked. The slider value is
 * kept in an atomic mirror for readers off the GUI thread, and the collage window is tracked
 * through viewerWindow, a WindowPlacement and a count of openings.
 */
#include "ui/my_background.h"

#include <wx/bitmap.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/slider.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <sstream>
#include <thread>

#include "core/collage_engine.h"
#include "core/craigslist_tables.h"
#include "core/downloader.h"
#include "core/escape_watch.h"
#include "core/left_temporaries.h"
#include "core/main_window.h"
#include "core/slideshow.h"
#include "platform/failure.h"
#include "ui/collage_viewer.h"

namespace vexilo::ui {
namespace {

using CommandHandler = void (MyBackground::*)(wxCommandEvent&);

// Every command of the main window and its handler; menu items and buttons alike.
const std::pair<const char*, CommandHandler> command_table[] = {
    {"craigslistGo", &MyBackground::on_craigslistGo_command},
    {"googleGo", &MyBackground::on_googleGo_command},
    {"buttonURL", &MyBackground::on_buttonURL_command},
    {"buttonRestart", &MyBackground::on_buttonRestart_command},
    {"buttonStop", &MyBackground::on_buttonStop_command},
    {"buttonPrev", &MyBackground::on_buttonPrev_command},
    {"collageMon1", &MyBackground::on_collageMon1_command},
    {"collageMon2", &MyBackground::on_collageMon2_command},
    {"collageMon3", &MyBackground::on_collageMon3_command},
    {"collageSpan", &MyBackground::on_collageSpan_command},
    {"menuKillcollage", &MyBackground::on_menuKillcollage_command},
    {"directoryAdd", &MyBackground::on_directoryAdd_command},
    {"makeMovie", &MyBackground::on_makeMovie_command},
    {"arrows", &MyBackground::on_arrows_command},
    {"doHelpAbout", &MyBackground::on_doHelpAbout_command},
    {"newSession", &MyBackground::on_newSession_command},
    {"clearCollageQueue", &MyBackground::on_clearCollageQueue_command},
    {"clearDownloadQueue", &MyBackground::on_clearDownloadQueue_command},
    {"openMovies", &MyBackground::on_openMovies_command},
    {"openPics", &MyBackground::on_openPics_command},
    {"openCollages", &MyBackground::on_openCollages_command},
    {"test1", &MyBackground::on_test1_command},
    {"test2", &MyBackground::on_test2_command},
    {"test3", &MyBackground::on_test3_command},
    {"viewStatusWindow", &MyBackground::on_viewStatusWindow_command},
    {"deleteFromCollage", &MyBackground::on_deleteFromCollage_command},
    {"keepCollageHistory", &MyBackground::on_keepCollageHistory_command},
    {"resizeCollagePics", &MyBackground::on_resizeCollagePics_command},
    {"rotateCollagePics", &MyBackground::on_rotateCollagePics_command},
    {"randomCollage", &MyBackground::on_randomCollage_command},
    {"randomDownload", &MyBackground::on_randomDownload_command},
    {"collageSubdirs", &MyBackground::on_collageSubdirs_command},
    {"makeBigCollage", &MyBackground::on_makeBigCollage_command},
};

// Loads a picture file into a picture component; a file that cannot be read leaves it as it was.
// Only a regular file is opened: wx would wait for ever on a named pipe.
void load_picture(wxStaticBitmap* picture, const std::string& file) {
  // A null picture is ignored: the component is missing, is not a static bitmap, or no collage
  // window is open.
  if (!picture) return;
  std::error_code ec;
  // The error_code form does not throw, so a missing path or a directory simply returns here.
  if (!std::filesystem::is_regular_file(file, ec)) return;
  // Silences the message wx would log for an unreadable image; failure is reported only by
  // returning, and the old bitmap stays.
  wxLogNull quiet;
  wxImage image;
  if (!image.LoadFile(wxString::FromUTF8(file))) return;
  picture->SetBitmap(wxBitmap(image));
}

// What is known of a long-lived worker's thread.
struct WorkerThread {
  // Written by start_worker just after the thread is made; it holds no thread until then.
  std::thread::id id;
  // Raised before the thread starts and lowered when the worker's main returns.
  std::atomic<bool> running{false};
};

// Starts Worker::main on a detached thread; the worker is never deleted and the thread never
// joined, so both last until the process ends. With a record, running is set before the thread
// exists, so a description read in between never reports it stopped.
template <typename Worker>
Worker* start_worker(Core& core, WorkerThread* record = nullptr) {
  auto* worker = new Worker(core);  // lives for the whole run, like its thread
  if (record) record->running = true;
  std::thread thread([worker, record] {
    // Its destructor lowers the flag on the way out of the thread body.
    struct Ended {
      WorkerThread* record;
      ~Ended() {
        if (record) record->running = false;
      }
    } ended{record};
    worker->main();
  });
  if (record) record->id = thread.get_id();
  thread.detach();
  return worker;
}

}  // namespace

// Holds the four long-lived workers, and only the collager has a thread record, which
// collager_thread_description reads. Null pointers mean on_initialize has not run yet.
struct MyBackground::Workers {
  collagerThread* collager = nullptr;
  WorkerThread collager_thread;
  downloaderThread* downloader = nullptr;
  backgroundThread* escape_watch = nullptr;
  pictureViewer* viewer = nullptr;
};

// calls_ is given a way to schedule a drain on the event loop and a test for being on the GUI
// thread, so a call posted on the GUI thread runs at once and a call from elsewhere is queued.
// Members are initialised in declaration order, so xdg_desktop_ exists before the Core that is
// handed a reference to it.
MyBackground::MyBackground()
    : calls_([this] { CallAfter([this] { calls_.drain(); }); }, [] { return wxIsMainThread(); }),
      workers_(std::make_unique<Workers>()) {
  core_ = std::make_unique<Core>(*this, xdg_desktop_);
  // Throws when the loaded description has no such frame; nothing has been bound at that point.
  if (!wxXmlResource::Get()->LoadFrame(this, nullptr, "MyBackground"))
    throw std::runtime_error("main.xrc holds no frame named MyBackground");
  // With no child named panel this stays null, and component then searches the whole frame.
  panel_ = FindWindowByName("panel", this);
  bind_commands();
}

MyBackground::~MyBackground() = default;

// Each name is bound for both menu and button events, so one handler serves whichever widget
// carries the name. A name absent from the description gets a fresh id that never fires.
void MyBackground::bind_commands() {
  for (const auto& [name, handler] : command_table) {
    Bind(wxEVT_MENU, handler, this, wxXmlResource::GetXRCID(name));
    Bind(wxEVT_BUTTON, handler, this, wxXmlResource::GetXRCID(name));
  }
  Bind(wxEVT_SLIDER, &MyBackground::on_inputDelay2_select, this, wxXmlResource::GetXRCID("inputDelay2"));
  // Middle clicks are not command events and do not reach the frame, so they are bound on the
  // slider itself; without the slider no handler is bound.
  if (auto* slider = component_as<wxSlider>("inputDelay2"))
    slider->Bind(wxEVT_MIDDLE_DOWN, &MyBackground::on_inputDelay2_mouseMiddleDown, this);
}

// Runs on the GUI thread, so each widget change posted by a step runs at once, before the next
// step.
void MyBackground::on_initialize() {
  Core& c = core();
  // Before any worker writes: what a killed run left half-written goes first.
  remove_left_temporaries(c.settings);
  // 1.
  c.stop_craigslist_search.set(false);
  c.stop_google_search.set(false);
  c.stop_viewer_thread.set(false);
  // 2. to 4.
  bool view_status = c.settings.view_status_window.yes();
  // One reading of the setting drives both the check mark and whether the message area is shown.
  set_checked("viewStatusWindow", view_status);
  set_shown({"msgDL"}, view_status);
  set_checked("deleteFromCollage", c.settings.delete_from_collage_queue.yes());
  set_checked("keepCollageHistory", c.settings.keep_collage_history.yes());
  // 5.
  initialize(c);
  // 6.
  if (auto* section = component_as<wxChoice>("craigslistSection")) {
    wxArrayString items;
    // Each list is replaced wholesale by the dictionary's display names.
    for (const auto& name : display_names(craigslist_categories_dict())) items.Add(wxString::FromUTF8(name));
    section->Set(items);
  }
  if (auto* city = component_as<wxChoice>("craigslistCity")) {
    wxArrayString items;
    for (const auto& name : display_names(craigslist_cities_dict())) items.Add(wxString::FromUTF8(name));
    city->Set(items);
    // If the list holds no such name, the selection is left as it was.
    city->SetStringSelection("San Francisco");
  }
  // 7.
  c.collage_pics_arr.clear();
  // The queue is emptied before the collager's thread starts, so the worker never sees entries
  // left from before.
  workers_->collager = start_worker<collagerThread>(c, &workers_->collager_thread);
  // 8.
  c.collage_counter = 0;
  // 9.
  c.download_these_arr.clear();
  // The download queue is likewise emptied before its worker starts.
  workers_->downloader = start_worker<downloaderThread>(c);
  // 10. An existing folder, or any other failure, is passed over without a word.
  for (const std::string& folder :
       {c.settings.temp_dir, c.settings.movies_dir, c.settings.movies_dir + "/temp", std::string("collages")}) {
    std::error_code ignored;
    // create_directory makes one level only, which is why movies_dir comes before its temp folder.
    std::filesystem::create_directory(folder, ignored);
  }
  // 11.
  SetTitle(wxString::FromUTF8("Vexilo v" + c.settings.program_version));
  // 12. Setting the slider from here raises no select event, so the indicator is set directly.
  set_slider_value(6);
  // Shows the indicator that matches the value 6 just set.
  set_picture_file("speedIndicator", "assets/arrow+1.jpg");
  // Shrinks the main picture to 1 by 1, minimum included.
  set_component_size("mainImage", 1, 1);
  // 13. Only checks, never unchecks.
  const std::pair<const char*, const YesNo*> options[] = {
      {"resizeCollagePics", &c.settings.collage_resize},   {"rotateCollagePics", &c.settings.collage_rotate},
      {"randomCollage", &c.settings.collage_randomize},    {"randomDownload", &c.settings.download_queue_randomize},
      {"collageSubdirs", &c.settings.collage_add_subdirs},
  };
  for (const auto& [item, setting] : options) {
    // An item whose setting is no stays as the description marked it.
    if (setting->yes()) set_checked(item, true);
  }
  // 14.
  workers_->escape_watch = start_worker<backgroundThread>(c);
  // 15.
  workers_->viewer = start_worker<pictureViewer>(c);

  // Only now may closing the window end the program.
  Bind(wxEVT_CLOSE_WINDOW, &MyBackground::on_close, this);
}

void MyBackground::on_close(wxCloseEvent&) {
  std::error_code ignored;
  // Removes the scratch picture; a missing file is not an error.
  std::filesystem::remove(scratch_picture, ignored);
  // _Exit runs no exit handlers and flushes no streams, so stdout is flushed by hand first.
  std::fflush(stdout);
  // Ends the process at once with status 1. The detached workers stop with it, and the close event
  // is never passed on.
  std::_Exit(1);
}

wxWindow* MyBackground::component(const std::string& name) const {
  // Looks among the panel's descendants, or the frame's when there is no panel, and returns the
  // first window with that name.
  return wxWindow::FindWindowByName(wxString::FromUTF8(name), panel_ ? panel_ : const_cast<MyBackground*>(this));
}

std::string MyBackground::collager_thread_description() const {
  const WorkerThread& thread = workers_->collager_thread;
  // Before on_initialize the collager is null and its record holds no thread.
  if (!workers_->collager) return "collagerThread: not started";
  std::ostringstream line;
  line << "collagerThread: thread " << thread.id << (thread.running ? ", running" : ", not running");
  return line.str();
}

// Returns false when there is no menu bar, no item with that name, or an item that cannot be
// checked.
bool MyBackground::is_checked(const std::string& item) const {
  wxMenuBar* bar = GetMenuBar();
  wxMenuItem* menu_item = bar ? bar->FindItem(wxXmlResource::GetXRCID(wxString::FromUTF8(item))) : nullptr;
  return menu_item && menu_item->IsChecked();
}

void MyBackground::set_checked(const std::string& item, bool checked) {
  wxMenuBar* bar = GetMenuBar();
  wxMenuItem* menu_item = bar ? bar->FindItem(wxXmlResource::GetXRCID(wxString::FromUTF8(item))) : nullptr;
  // Items that cannot be checked are passed over.
  if (menu_item && menu_item->IsCheckable()) menu_item->Check(checked);
}

void MyBackground::on_gui(std::function<void()> f) { calls_.post(std::move(f)); }

void MyBackground::on_gui_wait(std::function<void()> f) { calls_.post_and_wait(std::move(f)); }

// The log is captured by reference and read when the call runs, so it must outlive the posted
// call, and the text shown is the newest at that moment.
void MyBackground::show_messages(const MessageLog& log) {
  // A burst of messages costs one redraw: a redraw still waiting will show this message too.
  calls_.post_coalesced("messages", [this, &log] {
    if (auto* area = component_as<wxTextCtrl>("msgDL")) area->ChangeValue(wxString::FromUTF8(log.text()));
    SetStatusText(wxString::FromUTF8(log.newest()));
  });
}

void MyBackground::set_status_text(const std::string& text) {
  on_gui([this, text] { SetStatusText(wxString::FromUTF8(text)); });
}

void MyBackground::set_shown(const std::vector<std::string>& components, bool shown) {
  // The names are copied into the call, which may run after the caller's vector is gone.
  on_gui([this, components, shown] {
    for (const auto& name : components) {
      if (auto* w = component(name)) w->Show(shown);
    }
  });
}

// Reads the mirror, so any thread can ask without touching the widget.
int MyBackground::slider_value() const { return slider_mirror_.load(); }

void MyBackground::set_slider_value(int value) {
  // The mirror changes at once, so slider_value returns the new value even before the posted
  // widget change runs.
  slider_mirror_ = value;
  on_gui([this, value] {
    if (auto* slider = component_as<wxSlider>("inputDelay2")) slider->SetValue(value);
  });
}

void MyBackground::set_picture_file(const std::string& name, const std::string& file) {
  on_gui([this, name, file] { load_picture(component_as<wxStaticBitmap>(name), file); });
}

// The weak reference turns null once the window is destroyed, and IsBeingDeleted also covers a
// Destroy that is still waiting to run.
bool MyBackground::collage_window_open() const { return viewerWindow && !viewerWindow->IsBeingDeleted(); }

void MyBackground::load_picture_file(const std::string& name, const std::string& file) {
  // Unlike set_picture_file, this returns only after the picture has been loaded or left as it
  // was.
  on_gui_wait([this, name, file] { load_picture(component_as<wxStaticBitmap>(name), file); });
}

void MyBackground::set_component_size(const std::string& name, int width, int height) {
  on_gui([this, name, width, height] {
    // The size from the description is also the component's minimum; the new one replaces both.
    if (auto* w = component(name)) {
      w->SetMinSize(wxSize(width, height));
      w->SetSize(width, height);
    }
  });
}

void MyBackground::move_component(const std::string& name, int x, int y) {
  on_gui([this, name, x, y] {
    if (auto* w = component(name)) w->Move(x, y);
  });
}

void MyBackground::set_button_label(const std::string& name, const std::string& label) {
  on_gui([this, name, label] {
    if (auto* button = component_as<wxButton>(name)) button->SetLabelText(wxString::FromUTF8(label));
  });
}

wxStaticBitmap* MyBackground::collage_picture() const {
  if (!collage_window_open()) return nullptr;
  // Searches only within the collage window; returns null when it has no such child or the child
  // is not a static bitmap.
  return dynamic_cast<wxStaticBitmap*>(wxWindow::FindWindowByName("mainImage", viewerWindow.get()));
}

void MyBackground::collage_window_set_picture(const std::string& file) {
  on_gui([this, file] { load_picture(collage_picture(), file); });
}

void MyBackground::collage_window_move_picture(int x, int y) {
  on_gui([this, x, y] {
    // -1 is a position like any other here.
    if (auto* picture = collage_picture()) picture->Move(x, y, wxSIZE_ALLOW_MINUS_ONE);
  });
}

void MyBackground::close_collage_window() {
  // The window open when this was asked, not one opened while the request waited its turn.
  const unsigned long asked_of = collage_windows_opened_.load();
  on_gui([this, asked_of] {
    // For example, asked with the count at 3, then a reopening raises it to 4: the check fails and
    // the new window survives.
    if (!collage_window_open() || collage_windows_opened_.load() != asked_of) return;
    // Destroy is deferred, so the reference is cleared at once to make collage_window_open false
    // straight away.
    viewerWindow->Destroy();
    viewerWindow = nullptr;
  });
}

std::vector<DisplayGeometry> MyBackground::displays() const {
  std::vector<DisplayGeometry> list;
  // Displays are listed in wx's index order, so entry 0 is the first display wx reports.
  for (unsigned i = 0; i < wxDisplay::GetCount(); ++i) {
    const wxRect r = wxDisplay(i).GetGeometry();
    list.push_back({r.x, r.y, r.width, r.height});
  }
  return list;
}

void MyBackground::open_collage_window() {
  // In the one queue of widget changes like any other; on the GUI thread it runs before this
  // returns, and its failure is handed back here.
  std::exception_ptr failure;
  on_gui([this, &failure] {
    try {
      // Any window already open is replaced rather than kept beside the new one.
      if (collage_window_open()) viewerWindow->Destroy();
      // Cleared before building, so if building throws, no collage window counts as open.
      viewerWindow = nullptr;
      Minimal* window = make_collage_window(this);
      // Counted only once the window exists, so a close asked for the earlier window no longer
      // matches.
      ++collage_windows_opened_;
      viewerWindow = window;
      // Attached before Show, as WindowPlacement requires; only a weak reference is kept here,
      // while the window's show handler holds the placement.
      collage_placement_ = WindowPlacement::attach(*window);
      window->Show();
      // Checked after showing, so on this failure the window stays open and recorded.
      if (!collage_picture()) throw Failure("ResourceError", "the collage window has no picture named mainImage");
    } catch (...) {
      failure = std::current_exception();
    }
  });
  // Rethrows, on the caller's side, a failure that the posted call recorded.
  if (failure) std::rethrow_exception(failure);
}

void MyBackground::collage_window_move(int x, int y) {
  on_gui([this, x, y] {
    // The lock fails once the window and its handlers are gone, and the open check also rules out
    // a window being destroyed.
    if (auto placement = collage_placement_.lock(); placement && collage_window_open()) placement->move(x, y);
  });
}

void MyBackground::collage_window_full_screen() {
  on_gui([this] {
    if (auto placement = collage_placement_.lock(); placement && collage_window_open()) placement->full_screen();
  });
}

void MyBackground::collage_window_set_geometry(int x, int y, int width, int height) {
  on_gui([this, x, y, width, height] {
    if (auto placement = collage_placement_.lock(); placement && collage_window_open())
      placement->set_geometry(x, y, width, height);
  });
}

void MyBackground::message_box(const std::string& caption, const std::string& text) {
  // Shown directly, not through on_gui, and modal with no parent.
  wxMessageBox(wxString::FromUTF8(text), wxString::FromUTF8(caption), wxOK, nullptr);
}

void MyBackground::slider_moved() {
  // Copies the widget's value into the mirror; without the slider the mirror keeps its value.
  if (auto* slider = component_as<wxSlider>("inputDelay2")) slider_mirror_ = slider->GetValue();
}

}  // namespace vexilo::ui
