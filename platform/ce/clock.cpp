/* clock.cpp - GetTickCount: milliseconds from a monotonic clock, or a manual clock that
 * tests set and advance so that timers and tick-based names come out the same every run. */

#include "ce_internal.h"

#include <chrono>
#include <mutex>

struct Clock {
  std::mutex lock;
  bool manual = false; /* TRUE: the reading moves only by qx_clock_advance and qx_clock_set */
  DWORD reading = 0;   /* manual mode: the value GetTickCount answers */
  DWORD offset = 0;    /* real mode: added to the monotonic milliseconds */
};

static Clock& clock_state() {
  static Clock* c = new Clock; /* never destroyed: timers may read it during shutdown */
  return *c;
}

/* Milliseconds of the monotonic clock, cut to 32 bits: it wraps after 49.7 days, as the
 * device's tick count does. */
static DWORD monotonic_ms() {
  auto since = std::chrono::steady_clock::now().time_since_epoch();
  return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

/* Answers the current reading. Lock held. */
static DWORD read_clock(Clock& c) {
  return c.manual ? c.reading : DWORD(monotonic_ms() + c.offset);
}

DWORD GetTickCount(void) {
  Clock& c = clock_state();
  std::lock_guard<std::mutex> hold(c.lock);
  return read_clock(c);
}

/* Switching keeps the reading continuous: manual mode freezes the clock at its current
 * value; going back to real time continues from the manual value (never jumps back). */
void qx_clock_set_manual(BOOL manual) {
  Clock& c = clock_state();
  std::lock_guard<std::mutex> hold(c.lock);
  DWORD now = read_clock(c);
  c.manual = manual != FALSE;
  if (c.manual)
    c.reading = now;
  else
    c.offset = DWORD(now - monotonic_ms());
}

/* Moves the reading forward by ms in either mode (32-bit wrap-around included); timers
 * that come due post their WM_TIMER. */
void qx_clock_advance(DWORD ms) {
  {
    Clock& c = clock_state();
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.manual)
      c.reading += ms;
    else
      c.offset += ms;
  }
  wm_check_timers();
}

bool clock_is_manual(void) {
  Clock& c = clock_state();
  std::lock_guard<std::mutex> hold(c.lock);
  return c.manual;
}

/* Makes the reading ms now; in real mode it then runs on from there. Timers keep their due
 * times, so a jump forward fires those it passes. */
void qx_clock_set(DWORD ms) {
  {
    Clock& c = clock_state();
    std::lock_guard<std::mutex> hold(c.lock);
    if (c.manual)
      c.reading = ms;
    else
      c.offset = DWORD(ms - monotonic_ms());
  }
  wm_check_timers();
}
