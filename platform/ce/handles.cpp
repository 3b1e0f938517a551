/* handles.cpp - one CloseHandle for every kind of kernel handle. The library that makes a
 * kind of handle adds a closer for it; CloseHandle offers the handle to each closer in the
 * order they were added until one owns it. */
#include <mutex>
#include <utility>
#include <vector>

#include "ce_internal.h"

namespace {

struct Closers {
  std::mutex lock;
  std::vector<std::pair<QxHandleCloser, void*>> list;
};

Closers& closers() {
  static auto* c = new Closers;
  return *c;
}

}  // namespace

BOOL qx_handle_add_closer(QxHandleCloser closer, void* data) {
  if (!closer) return FALSE;
  Closers& c = closers();
  std::lock_guard<std::mutex> guard(c.lock);
  for (auto& entry : c.list)
    if (entry.first == closer && entry.second == data) return FALSE;
  c.list.emplace_back(closer, data);
  return TRUE;
}

BOOL qx_handle_remove_closer(QxHandleCloser closer, void* data) {
  Closers& c = closers();
  std::lock_guard<std::mutex> guard(c.lock);
  for (auto it = c.list.begin(); it != c.list.end(); ++it)
    if (it->first == closer && it->second == data) {
      c.list.erase(it);
      return TRUE;
    }
  return FALSE;
}

BOOL CloseHandle(HANDLE handle) {
  if (!handle) return FALSE;
  std::vector<std::pair<QxHandleCloser, void*>> list;
  {
    Closers& c = closers();
    std::lock_guard<std::mutex> guard(c.lock);
    list = c.list;
  }
  /* Called outside the lock: a closer may itself close other handles. */
  for (auto& entry : list)
    if (entry.first(handle, entry.second)) return TRUE;
  return FALSE;
}
