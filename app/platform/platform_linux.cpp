#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/desktop.h"
#include "platform/failure.h"
#include "platform/platform.h"

extern char** environ;

namespace vexilo::platform {

std::string join_native(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == native_separator) return folder + name;
  return folder + native_separator + name;
}

std::filesystem::path executable_folder() { return std::filesystem::read_symlink("/proc/self/exe").parent_path(); }

void make_executable_folder_current() { std::filesystem::current_path(executable_folder()); }

std::string local_time(const char* format) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buffer[128];
  std::size_t n = std::strftime(buffer, sizeof buffer, format, &local);
  return std::string(buffer, n);
}

bool delete_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

namespace {

// The name of an environment entry "NAME=value".
std::string_view entry_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// Starts argv[0] with the given arguments and no shell. glibc's posix_spawn reports a program
// that cannot be executed as an error, so a missing program fails here, not as status 127.
// The program gets standard input from /dev/null, our standard output and error, and no other
// descriptor of ours: no download file, no socket, whatever opened it and however.
pid_t spawn(const std::vector<std::string>& argv, bool search_path, const std::vector<std::string>& extra_environment) {
  if (argv.empty()) throw Failure("OSError", "empty command line");
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) {
    bool replaced = false;
    for (const auto& extra : extra_environment) replaced = replaced || entry_name(extra) == entry_name(*entry);
    if (!replaced) environment.push_back(*entry);
  }
  for (const auto& extra : extra_environment) environment.push_back(const_cast<char*>(extra.c_str()));
  environment.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  pid_t pid = 0;
  int rc = search_path ? posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environment.data())
                       : posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw Failure("OSError", std::string(std::strerror(rc)) + ": " + argv[0]);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw Failure("OSError", std::strerror(errno));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

void start_detached(const std::vector<std::string>& argv) {
  pid_t pid = spawn(argv, true, {});
  // Reaped in the background so that finished programs leave no zombie behind.
  std::thread([pid] {
    try {
      wait_for(pid);
    } catch (...) {}
  }).detach();
}

int run_and_wait(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment) {
  return wait_for(spawn(argv, false, extra_environment));
}

void init_display_threads() { XInitThreads(); }

bool escape_key_down() {
  static std::once_flag once;
  static Display* display = nullptr;
  static KeyCode escape = 0;
  std::call_once(once, [] {
    display = XOpenDisplay(nullptr);
    if (display) escape = XKeysymToKeycode(display, XStringToKeysym("Escape"));
  });
  if (!display || escape == 0) return false;
  char keys[32];
  XQueryKeymap(display, keys);
  return (keys[escape / 8] & (1 << (escape % 8))) != 0;
}

void XdgDesktop::open(const std::string& file_or_address) { start_detached({"xdg-open", file_or_address}); }

void XdgDesktop::show_folder(const std::string& folder) { start_detached({"xdg-open", folder}); }

}  // namespace vexilo::platform
