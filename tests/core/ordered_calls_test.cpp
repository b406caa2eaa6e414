// The ordered path to the GUI thread, with a thread of the test's own standing in for it.
#include "core/ordered_calls.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vexilo {
namespace {

// A stand-in GUI thread: drains whenever it is woken, like an event loop running CallAfter.
class FakeGuiThread {
 public:
  FakeGuiThread()
      : calls([this] { wake(); }, [this] { return std::this_thread::get_id() == thread_.get_id(); }),
        thread_([this] { loop(); }) {}
  ~FakeGuiThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    woken_.notify_one();
    thread_.join();
  }

  // Runs f on the stand-in GUI thread and waits for it.
  void run_on_gui(std::function<void()> f) { calls.post_and_wait(std::move(f)); }

  // Keeps the stand-in GUI thread busy while a worker runs from_worker, then runs from_gui on
  // it before it gets free; returns once all they posted has run.
  void while_busy(const std::function<void()>& from_worker, const std::function<void()>& from_gui = {}) {
    std::atomic<bool> hold{true};
    std::thread worker;
    run_on_gui([&] {
      worker = std::thread([&] {
        from_worker();
        hold = false;
      });
      while (hold) std::this_thread::yield();
      if (from_gui) from_gui();
    });
    worker.join();
    run_on_gui([] {});
  }

  OrderedCalls calls;

 private:
  void wake() {
    std::lock_guard lock(mutex_);
    ++wakes_;
    woken_.notify_one();
  }
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      woken_.wait(lock, [&] { return stop_ || wakes_ > 0; });
      if (wakes_ == 0 && stop_) return;
      wakes_ = 0;
      lock.unlock();
      calls.drain();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable woken_;
  int wakes_ = 0;
  bool stop_ = false;
  std::thread thread_;
};

TEST(OrderedCalls, CallsFromEveryThreadRunInTheOrderTheyWerePosted) {
  FakeGuiThread gui;
  std::vector<int> ran;  // touched on the GUI thread only
  std::mutex order_mutex;
  std::vector<int> posted;
  std::vector<std::thread> workers;
  for (int t = 0; t < 8; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        const int value = t * 1000 + i;
        // Posting under the lock makes the posting order known to the test.
        std::lock_guard lock(order_mutex);
        posted.push_back(value);
        gui.calls.post([&ran, value] { ran.push_back(value); });
      }
    });
  for (auto& w : workers) w.join();
  gui.run_on_gui([] {});
  EXPECT_EQ(ran, posted);
}

TEST(OrderedCalls, ACallPostedOnTheGuiThreadNeverOvertakesAnEarlierWorkerCall) {
  FakeGuiThread gui;
  std::vector<std::string> ran;
  // The GUI thread is busy while a worker posts, so the worker's call is still waiting when the
  // GUI thread itself posts: the worker's call must not be overtaken.
  gui.while_busy([&] { gui.calls.post([&] { ran.push_back("worker"); }); },
                 [&] { gui.calls.post([&] { ran.push_back("gui"); }); });
  EXPECT_EQ(ran, (std::vector<std::string>{"worker", "gui"}));
}

TEST(OrderedCalls, AWaitingRedrawTakesInLaterChangesButNotAcrossOtherCalls) {
  FakeGuiThread gui;
  std::vector<std::string> ran;
  gui.while_busy([&] {
    gui.calls.post_coalesced("messages", [&] { ran.push_back("redraw"); });
    gui.calls.post_coalesced("messages", [&] { ran.push_back("redraw"); });  // dropped: one redraw waits
    gui.calls.post([&] { ran.push_back("status"); });
    gui.calls.post_coalesced("messages", [&] { ran.push_back("redraw"); });  // after "status": kept
  });
  EXPECT_EQ(ran, (std::vector<std::string>{"redraw", "status", "redraw"}));
}

TEST(OrderedCalls, PostAndWaitReturnsOnlyOnceTheCallHasRun) {
  FakeGuiThread gui;
  std::atomic<int> value{0};
  for (int i = 1; i <= 50; ++i) {
    gui.calls.post([&] { std::this_thread::yield(); });
    gui.calls.post_and_wait([&, i] { value = i; });
    ASSERT_EQ(value.load(), i);
  }
}

TEST(OrderedCalls, AFailingCallDoesNotStopTheOnesAfterIt) {
  FakeGuiThread gui;
  bool after = false;
  gui.calls.post([] { throw std::runtime_error("widget gone"); });
  gui.run_on_gui([&] { after = true; });
  EXPECT_TRUE(after);
}

}  // namespace
}  // namespace vexilo
