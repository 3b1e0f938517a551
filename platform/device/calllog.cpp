/* calllog.cpp - the simulated call log behind "phone.dll": the entries of the calls the
 * process made or received, oldest first, read through handles that each keep a position
 * and the texts of their last read. */
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "simulated.h"

namespace {

constexpr size_t kMaxText = 255;   /* characters kept of each text */

struct Entry {
  FILETIME start, end;
  int32_t direction;
  DWORD flags;
  int32_t caller_id;
  // Kept apart from the text so that a null given to qx_calllog_append reads back as null, and an
  // empty text as a pointer to an empty string.
  bool has[4];                     /* number, name, name type, note given */
  std::u16string text[4];
};

struct Reader {
  size_t position = 0;
  // These are copies, so the pointers outlive qx_calllog_clear; they last until the next
  // successful read through the same handle, or its close.
  std::u16string text[4];          /* what the last read pointed the caller at */
};

struct Log {
  std::mutex lock;
  std::vector<Entry> entries;
  std::map<uintptr_t, Reader> handles;
  // Only counts up, so the value of a closed handle does not come back for a later reader.
  uintptr_t next_handle = 0xC100;
  unsigned failing = 0;
};

Log& log() {
  static auto* l = new Log;
  return *l;
}

std::u16string cut(const WCHAR* text) {
  std::u16string s;
  for (size_t i = 0; text && text[i] && i < kMaxText; i++) s += text[i];
  return s;
}

// Call with the lock held; the pointer stays good until this handle is closed, as adding other
// handles does not move a map's nodes.
Reader* reader_of(HANDLE handle) {
  auto it = log().handles.find(reinterpret_cast<uintptr_t>(handle));
  return it == log().handles.end() ? nullptr : &it->second;
}

HRESULT PhoneOpenCallLog(HANDLE* out) {
  std::lock_guard<std::mutex> hold(log().lock);
  if (!out) return E_FAIL;
  *out = nullptr;
  if (log().failing & QX_CALLLOG_FN_OPEN) return E_FAIL;
  uintptr_t h = log().next_handle++;
  log().handles[h] = Reader{};
  *out = reinterpret_cast<HANDLE>(h);
  return S_OK;
}

HRESULT PhoneCloseCallLog(HANDLE handle) {
  std::lock_guard<std::mutex> hold(log().lock);
  if (log().failing & QX_CALLLOG_FN_CLOSE) return E_FAIL;
  return log().handles.erase(reinterpret_cast<uintptr_t>(handle)) ? S_OK : E_FAIL;
}

HRESULT PhoneGetCallLogEntry(HANDLE handle, CALLLOGENTRY* out) {
  std::lock_guard<std::mutex> hold(log().lock);
  Reader* r = reader_of(handle);
  if (!r || !out || (log().failing & QX_CALLLOG_FN_GET)) return E_FAIL;
  if (out->size != sizeof(CALLLOGENTRY)) return E_INVALIDARG;
  if (r->position >= log().entries.size()) return E_FAIL;
  // The position moves only once every check has passed: with two entries the third read fails and
  // leaves the position at 2, so an entry appended later is the next one read.
  const Entry& e = log().entries[r->position++];
  out->start = e.start;
  out->end = e.end;
  out->direction = e.direction;
  out->flags = e.flags;
  out->caller_id = e.caller_id;
  // Same order as has and text in Entry and as texts in qx_calllog_append; change all of them
  // together.
  WCHAR** fields[4] = {&out->number, &out->name, &out->name_type, &out->note};
  for (int i = 0; i < 4; i++) {
    r->text[i] = e.text[i];
    *fields[i] = e.has[i] ? r->text[i].data() : nullptr;
  }
  return S_OK;
}

HRESULT PhoneSeekCallLog(HANDLE handle, DWORD seek, DWORD record, DWORD* position) {
  std::lock_guard<std::mutex> hold(log().lock);
  Reader* r = reader_of(handle);
  if (!r || (log().failing & QX_CALLLOG_FN_SEEK)) return E_FAIL;
  size_t count = log().entries.size();
  // This check also keeps count - 1 - record from wrapping below zero: with 5 entries, record 1
  // from the end gives position 3, and record 5 is refused.
  if (record >= count) return E_FAIL;   /* also every seek in an empty log */
  size_t to;
  if (seek == CALLLOGSEEK_BEGINNING) to = record;
  else if (seek == CALLLOGSEEK_END) to = count - 1 - record;
  else return E_FAIL;
  r->position = to;
  if (position) *position = (DWORD)to;
  return S_OK;
}

const qxdev::SimulatedFn kFunctions[] = {
    {QX_CALLLOG_FN_OPEN, u"phone.dll", u"PhoneOpenCallLog", qxdev::as_proc(&PhoneOpenCallLog)},
    {QX_CALLLOG_FN_CLOSE, u"phone.dll", u"PhoneCloseCallLog", qxdev::as_proc(&PhoneCloseCallLog)},
    {QX_CALLLOG_FN_GET, u"phone.dll", u"PhoneGetCallLogEntry", qxdev::as_proc(&PhoneGetCallLogEntry)},
    {QX_CALLLOG_FN_SEEK, u"phone.dll", u"PhoneSeekCallLog", qxdev::as_proc(&PhoneSeekCallLog)},
};

}  // namespace

// Returns the index of the new entry, or -1 for a null entry or when memory runs out. The size
// field is not looked at here, unlike in PhoneGetCallLogEntry.
int qx_calllog_append(const CALLLOGENTRY* entry) {
  if (!entry) return -1;
  try {
    Entry e{entry->start, entry->end, entry->direction, entry->flags, entry->caller_id, {}, {}};
    const WCHAR* texts[4] = {entry->number, entry->name, entry->name_type, entry->note};
    for (int i = 0; i < 4; i++) {
      e.has[i] = texts[i] != nullptr;
      e.text[i] = cut(texts[i]);
    }
    std::lock_guard<std::mutex> hold(log().lock);
    log().entries.push_back(std::move(e));
    return (int)log().entries.size() - 1;
  } catch (...) {   /* no memory: nothing added */
    return -1;
  }
}

int qx_calllog_count(void) {
  std::lock_guard<std::mutex> hold(log().lock);
  return (int)log().entries.size();
}

void qx_calllog_clear(void) {
  std::lock_guard<std::mutex> hold(log().lock);
  // Open handles keep their positions: a reader at 3 gets E_FAIL until the log holds more than 3
  // entries again or it seeks back.
  log().entries.clear();
}

void qx_calllog_sim_install(unsigned functions) {
  qxdev::install_simulated(kFunctions, functions);
  std::lock_guard<std::mutex> hold(log().lock);
  log().failing = 0;
}

void qx_calllog_sim_fail(unsigned functions) {
  std::lock_guard<std::mutex> hold(log().lock);
  // Replaces the whole mask instead of adding to it, so 0 makes all the functions work again.
  log().failing = functions;
}

int qx_calllog_open_handles(void) {
  std::lock_guard<std::mutex> hold(log().lock);
  return (int)log().handles.size();
}
