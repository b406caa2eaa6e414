#include "core/message_log.h"

#include <string_view>
#include <utility>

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

// The text with every ill-formed sequence replaced by U+FFFD, one for each maximal part of a
// sequence that cannot be completed (as Unicode recommends): a file name in Latin-1 shows with
// its odd letters replaced, and never blanks a widget that takes the whole log as UTF-8.
std::string valid_utf8(std::string_view text) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      out += char(lead);
      ++i;
      continue;
    }
    // The sequence's length and the range of its second byte, which rules out overlong forms,
    // surrogates and code points beyond U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    std::size_t taken = 1;
    while (length != 0 && taken < length && i + taken < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + taken]);
      if (next < (taken == 1 ? low : 0x80) || next > (taken == 1 ? high : 0xBF)) break;
      ++taken;
    }
    if (length != 0 && taken == length)
      out.append(text.substr(i, length));
    else
      out += replacement;
    i += taken;
  }
  return out;
}

}  // namespace

void MessageLog::prepend(const std::string& message) {
  std::string line = valid_utf8(message);
  std::lock_guard lock(mutex_);
  lines_.push_front(std::move(line));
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
