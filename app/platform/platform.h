// The operating-system services the application uses, in their Linux form.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexilo::platform {

// Program paths such as pics/<session>/<number>.jpg are joined with the native separator.
inline constexpr char native_separator = '/';
std::string join_native(const std::string& folder, const std::string& name);

// The folder that holds the running executable (/proc/self/exe).
std::filesystem::path executable_folder();
// Makes that folder the working folder, whatever folder the program was started from.
void make_executable_folder_current();

// Local time now, formatted with strftime.
std::string local_time(const char* format);

// Deletes the file at path; never a folder. False when it cannot be deleted.
bool delete_file(const std::string& path);

// The programs started below inherit no descriptor but standard input (/dev/null), output and
// error, and our environment as it stands.

// Starts a program with an argument vector, no shell, without waiting; argv[0] is looked up in
// PATH. Throws a Failure (kind OSError) when it cannot be started.
void start_detached(const std::vector<std::string>& argv);

// Starts a program with an argument vector, no shell, and waits for it; returns its exit
// status. extra_environment holds "NAME=value" entries for that program alone, in place of
// ours of the same name. Throws a Failure (kind OSError) when it cannot be started.
int run_and_wait(const std::vector<std::string>& argv, const std::vector<std::string>& extra_environment = {});

// Makes Xlib safe for more than one thread. Called first thing in main, before the toolkit
// opens its display connection.
void init_display_threads();

// The Escape key's state at this moment, whatever window has the focus. Opens a display
// connection of its own on first use; false, from then on, when there is no display.
bool escape_key_down();

}  // namespace vexilo::platform
