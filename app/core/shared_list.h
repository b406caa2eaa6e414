// A list shared between threads. Every call is one indivisible step; sequences of calls are
// not, so another thread may change the list between them. A missing entry throws IndexError.
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace vexilo {

template <typename T>
class SharedList {
 public:
  void append(T value) {
    std::lock_guard lock(mutex_);
    items_.push_back(std::move(value));
  }

  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return items_.size();
  }

  bool empty() const { return size() == 0; }

  T at(std::size_t index) const {
    std::lock_guard lock(mutex_);
    if (index >= items_.size()) throw index_error("list index out of range");
    return items_[index];
  }

  // Takes out the first entry equal to value.
  void remove(const T& value) {
    std::lock_guard lock(mutex_);
    auto it = std::find(items_.begin(), items_.end(), value);
    if (it == items_.end()) throw index_error("list.remove(x): x not in list");
    items_.erase(it);
  }

  // Replaces the whole list by an empty one; later appends go into the empty list.
  void clear() {
    std::vector<T> old;
    std::lock_guard lock(mutex_);
    old.swap(items_);
  }

  std::vector<T> snapshot() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
};

// A single value shared between threads; each get and set is indivisible.
template <typename T>
class Shared {
 public:
  Shared() = default;
  explicit Shared(T value) : value_(std::move(value)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

}  // namespace vexilo
