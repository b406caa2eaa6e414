// The stop tokens of the searches that run. The shared stop flags carry no identity: a new
// search sets its flag back to "no", which would let an older one that had not yet looked at
// the flag go on. So every search run also carries a token of its own, and kill_thread stops
// the tokens of the runs it finds; a token never goes back, and a later run has a new one.
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace vexilo {

class StopToken {
 public:
  bool stopped() const { return stopped_.load(); }
  void stop() { stopped_.store(true); }

 private:
  std::atomic<bool> stopped_{false};
};

class SearchRuns {
 public:
  // A token for a run that begins now; the run holds it for as long as it lives.
  std::shared_ptr<StopToken> begin() {
    auto token = std::make_shared<StopToken>();
    std::lock_guard lock(mutex_);
    std::erase_if(runs_, [](const std::weak_ptr<StopToken>& run) { return run.expired(); });
    runs_.push_back(token);
    return token;
  }

  // Stops every run that has begun and not ended; runs that begin afterwards are not stopped.
  void stop_all() {
    std::lock_guard lock(mutex_);
    for (const auto& run : runs_)
      if (auto token = run.lock()) token->stop();
    runs_.clear();
  }

 private:
  std::mutex mutex_;
  std::vector<std::weak_ptr<StopToken>> runs_;
};

}  // namespace vexilo
