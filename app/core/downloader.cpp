#include "core/downloader.h"

#include <chrono>
#include <thread>

namespace vexilo {

void downloaderThread::main() {
  for (;;) {
    pass();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void downloaderThread::pass() {}

}  // namespace vexilo
