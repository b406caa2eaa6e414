/*
 * Maps any exception to "<kind>, <message>" text by testing its type, most specific first.
 */
#include "platform/failure.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace vexilo {

std::string failure_detail(const std::exception& e) {
  if (auto* f = dynamic_cast<const Failure*>(&e)) return f->detail();
  // Checked before system_error, which filesystem_error derives from, so that the path reaches the
  // message.
  if (auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
    return "IOError, " + fs->code().message() + ": " + fs->path1().string();
  if (dynamic_cast<const std::system_error*>(&e)) return std::string("OSError, ") + e.what();
  if (dynamic_cast<const std::bad_alloc*>(&e)) return "MemoryError, out of memory";
  if (dynamic_cast<const std::out_of_range*>(&e)) return std::string("IndexError, ") + e.what();
  return std::string("Error, ") + e.what();
}

std::string current_failure_detail() {
  try {
    // Rethrows the exception in flight so the catches below can match its type; outside a handler
    // this would terminate.
    throw;
  } catch (const std::exception& e) {
    return failure_detail(e);
  } catch (...) {
    return "Error, unknown failure";
  }
}

}  // namespace vexilo
