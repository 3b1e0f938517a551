/* com.cpp - the COM services the device libraries use: per-thread initialisation, a table
 * of class factories, BSTRs and task memory, variant-time conversions, and live counters
 * that tests check after every case. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <mutex>

#include "qxdevice.h"

namespace {

std::atomic<long> live_objects{0}, live_strings{0}, live_task_blocks{0};
// One count for each thread: initialising COM on one thread does not let another call
// CoCreateInstance.
thread_local long init_depth = 0;

// A slot is free when make is null; clsid may then still hold an old value, so make is tested
// first wherever slots are compared.
struct Factory {
  CLSID clsid;
  QxClassFactory make;
};
constexpr int kMaxFactories = 16;
std::mutex factories_lock;
Factory factories[kMaxFactories];

}  // namespace

long qx_com_live_objects(void) { return live_objects; }
long qx_com_live_strings(void) { return live_strings; }
long qx_com_live_task_blocks(void) { return live_task_blocks; }
long qx_com_init_depth(void) { return init_depth; }
void qx_com_object_made(void) { live_objects++; }
void qx_com_object_freed(void) { live_objects--; }

HRESULT CoInitializeEx(void* reserved, DWORD) {
  if (reserved) return E_INVALIDARG;
  // The depth grows on S_FALSE as well, so each successful call needs its own CoUninitialize.
  return init_depth++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize(void) {
  if (init_depth > 0) init_depth--;
}

int qx_com_register_class(const CLSID* clsid, QxClassFactory factory) {
  if (!clsid || !factory) return -1;
  std::lock_guard<std::mutex> hold(factories_lock);
  // The first free slot is only remembered while the scan goes on, because the class may already
  // be registered further along; taking the slot at once would leave two entries for it.
  Factory* free_slot = nullptr;
  for (Factory& f : factories) {
    if (f.make && IsEqualGUID(&f.clsid, clsid)) {
      f.make = factory;
      return 0;
    }
    if (!f.make && !free_slot) free_slot = &f;
  }
  if (!free_slot) return -1;
  *free_slot = Factory{*clsid, factory};
  return 0;
}

void qx_com_unregister_class(const CLSID* clsid) {
  std::lock_guard<std::mutex> hold(factories_lock);
  for (Factory& f : factories)
    if (f.make && IsEqualGUID(&f.clsid, clsid)) f.make = nullptr;
}

HRESULT CoCreateInstance(const CLSID* clsid, IUnknown*, DWORD, const IID* iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!clsid || !iid) return E_INVALIDARG;
  if (init_depth == 0) return CO_E_NOTINITIALIZED;
  // The factory is copied out under the lock and called after its release, so a factory can itself
  // create or register classes without blocking on this mutex.
  QxClassFactory make = nullptr;
  {
    std::lock_guard<std::mutex> hold(factories_lock);
    for (Factory& f : factories)
      if (f.make && IsEqualGUID(&f.clsid, clsid)) make = f.make;
  }
  return make ? make(iid, out) : REGDB_E_CLASSNOTREG;
}

/* ---- BSTR and task memory ---------------------------------------------------------------- */

BSTR SysAllocStringLen(const WCHAR* text, UINT length) {
  // Keeps the byte count within 32 bits: the longest text allowed takes 0x7FFFFFFE bytes.
  if (length > 0x3FFFFFFF) return nullptr;
  // The block holds a 4-byte length, the text and a zero. Three characters take 4 + 8 = 12 bytes
  // with 6 in the prefix, and the caller gets the address after the prefix.
  char* block = (char*)malloc(sizeof(uint32_t) + (size_t)(length + 1) * sizeof(WCHAR));
  if (!block) return nullptr;
  uint32_t bytes = length * (uint32_t)sizeof(WCHAR);
  memcpy(block, &bytes, sizeof bytes);
  WCHAR* s = (WCHAR*)(block + sizeof(uint32_t));
  if (text) memcpy(s, text, (size_t)length * sizeof(WCHAR));
  else memset(s, 0, (size_t)length * sizeof(WCHAR));
  s[length] = 0;
  live_strings++;
  return s;
}

BSTR SysAllocString(const WCHAR* text) { return text ? SysAllocStringLen(text, (UINT)lstrlenW(text)) : nullptr; }

void SysFreeString(BSTR text) {
  if (!text) return;
  live_strings--;
  free((char*)text - sizeof(uint32_t));
}

UINT SysStringLen(BSTR text) {
  if (!text) return 0;
  uint32_t bytes;
  // Read from the prefix, so zeros inside the text count as characters.
  memcpy(&bytes, (char*)text - sizeof(uint32_t), sizeof bytes);
  return bytes / (UINT)sizeof(WCHAR);
}

void* CoTaskMemAlloc(size_t bytes) {
  // malloc may return null for 0 bytes, which callers would take for a failure.
  void* block = malloc(bytes ? bytes : 1);
  if (block) live_task_blocks++;
  return block;
}

void CoTaskMemFree(void* block) {
  if (!block) return;
  live_task_blocks--;
  free(block);
}

/* ---- Variant times ------------------------------------------------------------------------ */

static const int64_t kEpoch = qx_days_from_civil(1899, 12, 30);
static const double kLowest = -657434.0;           /* 1 January 100 */
static const double kHighest = 2958466.0;          /* 1 January 10000, not included */

int SystemTimeToVariantTime(const SYSTEMTIME* t, DATE* out) {
  if (!t || !out || t->wYear < 100 || t->wYear > 9999 || t->wMonth < 1 || t->wMonth > 12 || t->wDay < 1 ||
      t->wDay > qx_days_in_month(t->wYear, t->wMonth) || t->wHour > 23 || t->wMinute > 59 || t->wSecond > 59)
    return FALSE;
  int64_t days = qx_days_from_civil(t->wYear, t->wMonth, t->wDay) - kEpoch;
  // The time of day is added away from zero before the epoch: 06:00 on 29 December 1899 is -1.25,
  // not -0.75. VariantTimeToSystemTime undoes this with trunc and fabs.
  double fraction = (t->wHour * 3600 + t->wMinute * 60 + t->wSecond) / 86400.0;
  *out = days >= 0 ? (double)days + fraction : (double)days - fraction;
  return TRUE;
}

int VariantTimeToSystemTime(DATE value, SYSTEMTIME* out) {
  // Written as a negated range so that a NaN, which fails both comparisons, is refused too.
  if (!out || !(value >= kLowest && value < kHighest)) return FALSE;
  double whole = trunc(value);
  int64_t days = (int64_t)whole;
  int64_t seconds = llround(fabs(value - whole) * 86400.0);
  // For 0.999999 the product is 86399.91, which rounds to 86400 and becomes 00:00:00 on day 1.
  if (seconds >= 86400) {       /* rounded up to the next midnight */
    seconds -= 86400;
    days += 1;
  }
  int year, month, day;
  qx_civil_from_days(days + kEpoch, &year, &month, &day);
  // Needed after the range check, since the last half second of 9999 rounds up into year 10000.
  if (year < 100 || year > 9999) return FALSE;
  *out = SYSTEMTIME{};
  out->wYear = (WORD)year;
  out->wMonth = (WORD)month;
  out->wDay = (WORD)day;
  // The remainder can be as low as -6 for early dates. Adding 11 makes it positive and maps day 0
  // to 4, a Thursday when Sunday is 0.
  out->wDayOfWeek = (WORD)((((days + kEpoch) % 7) + 11) % 7);
  out->wHour = (WORD)(seconds / 3600);
  out->wMinute = (WORD)(seconds / 60 % 60);
  out->wSecond = (WORD)(seconds % 60);
  return TRUE;
}
