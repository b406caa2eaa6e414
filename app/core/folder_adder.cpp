#include "core/folder_adder.h"

#include <filesystem>
#include <vector>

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

// Top-down: the folder's own files first, then each subfolder with everything below it.
void walk(Core& core, const std::string& folder) {
  std::error_code error;
  const Listing listing = list(folder, error);
  if (error) return;
  for (const std::string& name : listing.files) {
    const std::string path = platform::join_native(folder, name);
    if (passes_picture_name_test(path)) core.collage_pics_arr.append(path);
  }
  for (const std::string& name : listing.folders) {
    const std::string path = platform::join_native(folder, name);
    std::error_code ignored;
    if (!std::filesystem::is_symlink(path, ignored)) walk(core, path);
  }
}

}  // namespace

void add_directory_to_collage(Core& core, const std::string& folder) {
  if (core.settings.collage_add_subdirs.yes()) {
    walk(core, folder);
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
    if (passes_picture_name_test(name)) core.collage_pics_arr.append(folder + "/" + name);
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
