#include "core/message_log.h"

namespace vexilo {
namespace {

std::string join(const std::deque<std::string>& lines) {
  std::size_t size = 0;
  for (const auto& l : lines) size += l.size() + 1;
  std::string out;
  out.reserve(size);
  for (const auto& l : lines) {
    out += l;
    out += '\n';
  }
  return out;
}

}  // namespace

void MessageLog::prepend(const std::string& message) {
  std::lock_guard lock(mutex_);
  lines_.push_front(message);
  if (lines_.size() > max_messages) lines_.pop_back();
}

std::string MessageLog::text() const {
  std::lock_guard lock(mutex_);
  return join(lines_);
}

std::string MessageLog::newest() const {
  std::lock_guard lock(mutex_);
  return lines_.empty() ? std::string() : lines_.front();
}

}  // namespace vexilo
