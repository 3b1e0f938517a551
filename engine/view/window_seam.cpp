/* window_seam.cpp - the services the Gridform window calls that other code provides
 * (printing, cursor movement, button actions, drags), held in one seam record,
 * and the registry of event receivers that GFM_SETEVENTCALLBACK may install. */
#include <algorithm>
#include <vector>

#include "view/view.h"

static GFWindowSeam window_seam;

void gfSetWindowSeam(const GFWindowSeam* seam) { window_seam = seam ? *seam : GFWindowSeam{}; }
const GFWindowSeam* gfGetWindowSeam(void) { return &window_seam; }

/* Registered receivers: a message names one by address, and only an address found here is
 * ever read. The list lives outside every control heap; it is short (one receiver per
 * host or binding). */
static std::vector<const GFEventCallback*>& callbacks() {
  static std::vector<const GFEventCallback*> list;
  return list;
}

void gfRegisterEventCallback(const GFEventCallback* callback) {
  if (callback && !gfEventCallbackRegistered(callback)) callbacks().push_back(callback);
}

void gfUnregisterEventCallback(const GFEventCallback* callback) {
  auto& list = callbacks();
  list.erase(std::remove(list.begin(), list.end(), callback), list.end());
}

int gfEventCallbackRegistered(const GFEventCallback* callback) {
  const auto& list = callbacks();
  return callback && std::find(list.begin(), list.end(), callback) != list.end();
}
