#include "core/ordered_calls.h"

#include <utility>

namespace vexilo {

OrderedCalls::OrderedCalls(std::function<void()> wake, std::function<bool()> on_gui_thread)
    : wake_(std::move(wake)), on_gui_thread_(std::move(on_gui_thread)) {}

void OrderedCalls::post(std::function<void()> call) { enqueue({std::move(call), {}}, false); }

void OrderedCalls::post_coalesced(const std::string& key, std::function<void()> call) {
  enqueue({std::move(call), key}, true);
}

void OrderedCalls::post_and_wait(std::function<void()> call) {
  const unsigned long long ticket = enqueue({std::move(call), {}}, false);
  if (on_gui_thread_()) return;  // enqueue has run it already
  std::unique_lock lock(mutex_);
  ran_.wait(lock, [&] { return done_ >= ticket; });
}

unsigned long long OrderedCalls::enqueue(Entry entry, bool coalesce) {
  const bool gui = on_gui_thread_();
  bool wake = false;
  unsigned long long ticket;
  {
    std::lock_guard lock(mutex_);
    if (coalesce && !waiting_.empty() && waiting_.back().key == entry.key) return posted_;
    waiting_.push_back(std::move(entry));
    ticket = ++posted_;
    if (!gui && !wake_pending_) wake = wake_pending_ = true;
  }
  if (wake) wake_();
  if (gui) drain();
  return ticket;
}

void OrderedCalls::drain() {
  std::unique_lock lock(mutex_);
  wake_pending_ = false;
  if (draining_) return;  // a call that posts from inside a call: the loop below runs it
  draining_ = true;
  while (!waiting_.empty()) {
    Entry entry = std::move(waiting_.front());
    waiting_.pop_front();
    lock.unlock();
    try {
      entry.call();
    } catch (...) {
      // A widget change that fails must not stop the ones after it.
    }
    lock.lock();
    ++done_;
    ran_.notify_all();
  }
  draining_ = false;
}

}  // namespace vexilo
