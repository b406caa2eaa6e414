// The message log behind msgDL: every message since start, newest first, kept apart from any
// widget. Bounded so that a run of days stays small; the oldest messages go first.
#pragma once

#include <deque>
#include <mutex>
#include <string>

namespace vexilo {

class MessageLog {
 public:
  static constexpr std::size_t max_messages = 2000;

  // Puts the message and a line end in front of the log; returns the whole log text.
  std::string prepend(const std::string& message);
  std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;  // newest first
};

}  // namespace vexilo
