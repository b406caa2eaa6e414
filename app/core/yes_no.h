// A "yes"/"no" option or stop flag. Each read and each write is one indivisible step.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

namespace vexilo {

class YesNo {
 public:
  explicit YesNo(bool yes = false) : yes_(yes) {}

  bool yes() const { return yes_.load(); }
  std::string text() const { return yes() ? "yes" : "no"; }
  void set(bool yes) { yes_.store(yes); }
  // Anything but "yes" counts as "no", as every reader compares with "yes".
  void set(std::string_view text) { set(text == "yes"); }

 private:
  std::atomic<bool> yes_;
};

}  // namespace vexilo
