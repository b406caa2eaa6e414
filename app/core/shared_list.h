// A list shared between threads. Every call is one indivisible step; sequences of calls are
// not, so another thread may change the list between them. A missing entry throws IndexError.
// A bounded list takes no entry beyond its bound of entries or of text.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace vexilo {

// How much a bounded list may hold: a number of entries and the bytes of their text.
struct ListRoom {
  std::size_t entries = SIZE_MAX;
  std::size_t bytes = SIZE_MAX;
  // Whether an entry of this many bytes fits, and what is left after it.
  bool fits(std::size_t entry_bytes) const { return entries > 0 && entry_bytes <= bytes; }
  void take(std::size_t entry_bytes) {
    --entries;
    bytes -= entry_bytes;
  }
};

// The bytes of an entry's text, which a bound counts; nothing for entries without text.
template <typename T>
std::size_t text_bytes(const T&) {
  return 0;
}
inline std::size_t text_bytes(const std::string& text) { return text.size(); }

template <typename T>
class SharedList {
 public:
  SharedList() = default;
  explicit SharedList(ListRoom bound) : bound_(bound) {}

  // Appends value unless the list is full; false when it was dropped instead.
  bool append(T value) {
    const std::size_t bytes = text_bytes(value);
    {
      std::lock_guard lock(mutex_);
      if (items_.size() >= bound_.entries || bytes_ > bound_.bytes || bytes > bound_.bytes - bytes_) return false;
      items_.push_back(std::move(value));
      bytes_ += bytes;
    }
    if (after_append) after_append();
    return true;
  }

  // Runs after every append the list took, on the appending thread and outside the lock, when
  // set: the gap in which a test acts exactly as an entry arrives. Set it before sharing the list.
  std::function<void()> after_append;

  // A new bound for the appends from now on; what the list holds stays.
  void set_bound(ListRoom bound) {
    std::lock_guard lock(mutex_);
    bound_ = bound;
  }

  // What may still be appended now.
  ListRoom room() const {
    std::lock_guard lock(mutex_);
    return {bound_.entries - std::min(bound_.entries, items_.size()), bound_.bytes - std::min(bound_.bytes, bytes_)};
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
    bytes_ -= text_bytes(*it);
    items_.erase(it);
  }

  // Replaces the whole list by an empty one; later appends go into the empty list.
  void clear() {
    std::vector<T> old;
    std::lock_guard lock(mutex_);
    old.swap(items_);
    bytes_ = 0;
  }

  std::vector<T> snapshot() const {
    std::lock_guard lock(mutex_);
    return items_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<T> items_;
  ListRoom bound_;
  std::size_t bytes_ = 0;  // the text of items_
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
