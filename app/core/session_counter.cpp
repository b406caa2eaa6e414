#include "core/session_counter.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <system_error>

#include <unistd.h>

#include "platform/failure.h"
#include "platform/file_access.h"
#include "platform/platform.h"
#include "platform/replace_file.h"

namespace vexilo {
namespace {

Failure io_error(const std::string& path) {
  return Failure("IOError", std::string(std::strerror(errno)) + ": '" + path + "'");
}

// Digits with optional blanks and line ends around them; anything else is no counter.
int parse_counter(const std::string& text, const std::string& path) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::size_t begin = 0, end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  if (begin == end) throw Failure("ValueError", "counter file holds no number: '" + path + "'");
  long long value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (text[i] < '0' || text[i] > '9') throw Failure("ValueError", "counter file holds no number: '" + path + "'");
    value = value * 10 + (text[i] - '0');
    if (value >= INT_MAX) throw Failure("OverflowError", "counter file holds a number too large: '" + path + "'");
  }
  return int(value);
}

std::string read_counter_text(const std::string& path) {
  const int fd = platform::open_regular_for_reading(path);
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(::fdopen(fd, "rb"), &std::fclose);
  if (!file) {
    const Failure failure = io_error(path);
    ::close(fd);
    throw failure;
  }
  // A counter is a handful of digits; a longer file is no counter and is not read to its end.
  char chunk[4096];
  std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get());
  if (got == sizeof chunk) throw Failure("ValueError", "counter file holds no number: '" + path + "'");
  std::string text(chunk, got);
  if (std::ferror(file.get())) throw io_error(path);
  return text;
}

// Replaced whole: a kill or a full disk part way leaves the old count, never an empty file that
// would fail every later download of the session.
void write_counter(const std::string& path, int value) {
  const std::string text = std::to_string(value);
  platform::replace_file(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

int counter_increment(Core& core) { return counter_increment(core, core.session_name.get()); }

int counter_increment(Core& core, const std::string& session) {
  const std::string folder = platform::join_native(core.settings.temp_dir, session);
  const std::string path = platform::join_native(folder, "counter.txt");
  std::error_code ec;
  if (std::filesystem::exists(path, ec)) {
    int next = parse_counter(read_counter_text(path), path) + 1;
    write_counter(path, next);
    return next;
  }
  std::filesystem::create_directory(folder, ec);  // an existing folder, or none at all, is found below
  write_counter(path, 1);
  return 1;
}

}  // namespace vexilo
