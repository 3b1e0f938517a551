/* windows.h - the window classes that tests register for their own windows (parents, hosts,
 * frames): each class registered once a process, whichever test asks for it first. */
#ifndef QX_TEST_SUPPORT_WINDOWS_H
#define QX_TEST_SUPPORT_WINDOWS_H

#include <map>
#include <string>

#include "qxce.h"

/* Registers the class of the name with the window procedure the first time the name is asked
 * for; whether the class is registered. A name asked for again answers as the first time. */
inline bool test_window_class(const WCHAR* name, WNDPROC proc) {
  static std::map<std::u16string, bool> registered;
  auto [entry, fresh] = registered.try_emplace(name, false);
  if (fresh) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    entry->second = RegisterClassW(&wc) != 0;
  }
  return entry->second;
}

#endif
