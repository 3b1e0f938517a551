/* handles.h - native handles kept in 32-bit script variables: a table gives each handle a
 * value that is never 0 and never reused, so a value whose handle was closed finds nothing
 * instead of being followed. */
#ifndef QX_PHONE_HANDLES_H
#define QX_PHONE_HANDLES_H

#include <cstdint>
#include <map>
#include <mutex>

namespace phonex {

class LiveHandles {
 public:
  int32_t add(void* handle) {
    std::lock_guard<std::mutex> hold(lock_);
    int32_t value = next_++;
    live_[value] = handle;
    return value;
  }
  void* find(int32_t value) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = live_.find(value);
    return it == live_.end() ? nullptr : it->second;
  }
  void remove(int32_t value) {
    std::lock_guard<std::mutex> hold(lock_);
    live_.erase(value);
  }

 private:
  std::mutex lock_;
  std::map<int32_t, void*> live_;
  int32_t next_ = 1;
};

}  // namespace phonex

#endif
