// One failure type for the whole application: a short CamelCase kind and a plain message.
// Printed lines show them as "<kind>, <message>".
#pragma once

#include <exception>
#include <stdexcept>
#include <string>

namespace vexilo {

class Failure : public std::runtime_error {
 public:
  Failure(std::string kind, const std::string& message) : std::runtime_error(message), kind_(std::move(kind)) {}

  const std::string& kind() const noexcept { return kind_; }
  std::string detail() const { return kind_ + ", " + what(); }

 private:
  std::string kind_;
};

// A shared list's entry that is no longer there.
inline Failure index_error(const std::string& message) { return Failure("IndexError", message); }

// "<kind>, <message>" for any exception that reaches a catch-all.
std::string failure_detail(const std::exception& e);

// The same for the exception being handled now (inside a catch block).
std::string current_failure_detail();

}  // namespace vexilo
