// Opening things the way the desktop does: files with their associated program, addresses in
// the web browser, folders in the file manager. Behind one interface so that tests can record
// what would have been opened instead of starting a program.
#pragma once

#include <string>

namespace vexilo::platform {

class Desktop {
 public:
  virtual ~Desktop() = default;
  // A file or an address, with its associated program; does not wait. Throws on failure.
  virtual void open(const std::string& file_or_address) = 0;
  // A folder in the file manager; does not wait. Throws on failure.
  virtual void show_folder(const std::string& folder) = 0;
};

// The real desktop: xdg-open, started as an argument vector without a shell.
class XdgDesktop : public Desktop {
 public:
  void open(const std::string& file_or_address) override;
  void show_folder(const std::string& folder) override;
};

}  // namespace vexilo::platform
