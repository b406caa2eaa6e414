// What a call fails with, in the words the program prints: the Failure's kind and message.
#pragma once

#include <functional>
#include <string>

#include "platform/failure.h"

namespace vexilo::test {

// "<kind>, <message>" of the Failure call throws; "" when it returns.
inline std::string failure_of(const std::function<void()>& call) {
  try {
    call();
  } catch (const Failure& e) {
    return e.detail();
  }
  return "";
}

}  // namespace vexilo::test
