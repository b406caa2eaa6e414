#include "core/folder_adder.h"

#include <filesystem>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"

namespace vexilo {
namespace {

struct Listing {
  std::vector<std::string> files;
  std::vector<std::string> folders;
};

// The folder's entries in listing order, parted into folders and everything else. A link to
// a folder counts as a folder but is not followed, so a loop of links cannot trap the walk.
Listing list(const std::string& folder, std::error_code& error) {
  Listing listing;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) {
    std::error_code ignored;
    const bool is_folder = it->is_directory(ignored);
    (is_folder ? listing.folders : listing.files).push_back(it->path().filename().string());
  }
  return listing;
}

// Appends path to the collage queue, counting it when a full queue drops it.
void queue(Core& core, const std::string& path, std::size_t& dropped) {
  if (!core.collage_pics_arr.append(path)) ++dropped;
}

// Top-down: the folder's own files first, then each subfolder with everything below it.
void walk(Core& core, const std::string& folder, std::size_t& dropped) {
  std::error_code error;
  const Listing listing = list(folder, error);
  if (error) return;
  for (const std::string& name : listing.files) {
    const std::string path = platform::join_native(folder, name);
    if (passes_picture_name_test(path)) queue(core, path, dropped);
  }
  for (const std::string& name : listing.folders) {
    const std::string path = platform::join_native(folder, name);
    std::error_code ignored;
    if (!std::filesystem::is_symlink(path, ignored)) walk(core, path, dropped);
  }
}

void print_dropped(std::size_t dropped, const std::string& folder) {
  if (dropped != 0)
    print_line("Collage queue full: dropped " + std::to_string(dropped) + " of the pictures of " + folder);
}

}  // namespace

void add_directory_to_collage(Core& core, const std::string& folder) {
  std::size_t dropped = 0;
  if (core.settings.collage_add_subdirs.yes()) {
    walk(core, folder, dropped);
    print_dropped(dropped, folder);
    message_write(core, "Added all pics from " + folder + " (including subdirectories) to the collage queue.",
                  MessageLocation::msg_collage);
    return;
  }
  std::error_code error;
  std::vector<std::string> names;
  std::filesystem::directory_iterator it(folder, error), end;
  for (; !error && it != end; it.increment(error)) names.push_back(it->path().filename().string());
  if (error) return;
  for (const std::string& name : names)
    if (passes_picture_name_test(name)) queue(core, folder + "/" + name, dropped);
  print_dropped(dropped, folder);
  message_write(core, "Added all pics from " + folder + " to the collage queue.", MessageLocation::msg_collage);
}

void add_folder_of_chosen_files(Core& core, bool accepted, const std::vector<std::string>& chosen) {
  if (!accepted || chosen.empty()) return;
  add_directory_to_collage(core, folder_of_file(chosen.front()));
}

std::string folder_of_file(const std::string& path) {
  const std::size_t slash = path.rfind(platform::native_separator);
  if (slash == std::string::npos) return "";
  std::string head = path.substr(0, slash + 1);
  // Trailing separators go, unless the head is nothing else (the root).
  const std::size_t last = head.find_last_not_of(platform::native_separator);
  if (last != std::string::npos) head.erase(last + 1);
  return head;
}

}  // namespace vexilo
