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

  // Puts the message and a line end in front of the log. What is not valid UTF-8 in it (a file
  // name in another encoding) enters the log with U+FFFD in place of its ill-formed bytes.
  void prepend(const std::string& message);
  std::string text() const;
  // The message written last; empty before the first.
  std::string newest() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> lines_;  // newest first
};

}  // namespace vexilo
