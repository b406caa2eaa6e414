#include "core/collage_engine.h"

#include <chrono>
#include <thread>

namespace vexilo {

void collagerThread::main() {
  for (;;) {
    pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
}

void collagerThread::pass() {}

}  // namespace vexilo
