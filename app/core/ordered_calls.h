// The one path by which changes reach the widgets: calls run on the GUI thread in the order they
// were posted, from whatever thread. A call posted on the GUI thread first runs everything posted
// before it, so it can never overtake a worker's earlier change.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>

namespace vexilo {

class OrderedCalls {
 public:
  // wake asks the GUI thread to call drain() soon (never from inside post); on_gui_thread tells
  // whether the caller is the GUI thread.
  OrderedCalls(std::function<void()> wake, std::function<bool()> on_gui_thread);

  void post(std::function<void()> call);
  // Like post, but dropped while the newest waiting call carries the same key: that call reads
  // its state when it runs, so it already shows this change too.
  void post_coalesced(const std::string& key, std::function<void()> call);
  // Posts the call and returns once it has run on the GUI thread (on the GUI thread itself, once
  // it has run or, inside a running call, once it is queued behind that call).
  void post_and_wait(std::function<void()> call);

  // Runs every waiting call in order; GUI thread only. Calls posted meanwhile run too.
  void drain();

 private:
  struct Entry {
    std::function<void()> call;
    std::string key;
  };
  unsigned long long enqueue(Entry entry, bool coalesce);  // returns the entry's ticket

  std::function<void()> wake_;
  std::function<bool()> on_gui_thread_;
  std::mutex mutex_;
  std::condition_variable ran_;
  std::deque<Entry> waiting_;
  unsigned long long posted_ = 0, done_ = 0;  // ticket numbers, for post_and_wait
  bool wake_pending_ = false;
  bool draining_ = false;
};

}  // namespace vexilo
