/* line.cpp - the simulated telephony service behind the line functions of "coredll.dll" (and
 * the bound-only functions of "cellcore.dll" and "phone.dll"): applications initialised with
 * an event, line devices with their capabilities, lines, calls, and the message queue that a
 * scripted peer fills. Every call is recorded; a call that ends lands in the call log. */
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "simulated.h"

namespace {

// A device has no id of its own: its index in Sim::devices is the number the line functions take.
struct Device {
  DWORD media;
  std::u16string name;
};

struct App {
  HANDLE event = nullptr;           /* manual reset: set while the queue holds messages */
  std::deque<LINEMESSAGE> queue;
};

// instance is the caller's own value from lineOpen; post puts it into each message for the line.
struct Line {
  HLINEAPP app;
  DWORD device;
  uintptr_t instance;
};

// A call stays in Sim::calls after it ends and after its line closes, so lineGetCallInfo and
// lineGetCallStatus still answer for it; only qx_line_sim_install removes calls.
struct Call {
  HLINE line;
  std::u16string number, name;
  bool has_name = false;
  bool incoming = false, answered = false, connected = false, ended = false;
  // The last state set by the peer's steps; 0 for an outgoing call the peer has not moved yet.
  DWORD state = 0;
  FILETIME start{};
};

// All fields are guarded by lock, which is not recursive: the helpers record, post, end_call,
// close_line and call_of expect it to be held and must not take it again.
struct Sim {
  std::mutex lock;
  unsigned failing = 0;
  std::vector<Device> devices;
  std::map<HLINEAPP, App> apps;
  std::map<HLINE, Line> lines;
  std::map<HCALL, Call> calls;
  // One sequence serves all three kinds, so a line handle passed where a call is expected is
  // simply not found.
  uintptr_t next = 0x3000;          /* app, line and call handles, never reused */
  // Handed out as the positive result of functions that return a request number; errors are told
  // apart by being negative.
  LONG next_request = 1;
  HCALL peer_call = 0;              /* the call the peer's steps move */
  // log_copy backs the pointer that qx_line_sim_log returns, so calls recorded later do not move
  // the text under its reader.
  std::string log, log_copy;
  std::map<std::string, int> counts;
};

Sim& sim() {
  static auto* s = new Sim;
  return *s;
}

FILETIME now_filetime() {
  using namespace std::chrono;
  // Microseconds times 10 are units of 100 ns, so one second after the start of 1970 adds
  // 10,000,000 to the constant. The sum is then split into the low and high halves of FILETIME.
  uint64_t t = (uint64_t)duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() * 10 +
               116444736000000000ull;   /* 100 ns from 1601 */
  return FILETIME{(DWORD)t, (DWORD)(t >> 32)};
}

std::string narrow(const std::u16string& s) {
  std::string out;
  // Each UTF-16 unit beyond ASCII becomes one '?', so a character stored as a surrogate pair shows
  // as two.
  for (char16_t c : s) out += c < 0x80 ? (char)c : '?';
  return out;
}

/* Records a call; true when the function is made to fail. Under the lock. */
bool record(unsigned bit, const char* function, const std::string& detail = "") {
  Sim& s = sim();
  // Counted and logged before the caller checks its arguments, so calls that are refused or made
  // to fail show up as well.
  s.counts[function]++;
  s.log += function;
  if (!detail.empty()) s.log += " " + detail;
  s.log += "\n";
  return (s.failing & bit) != 0;
}

/* Queues a message for the application of line and sets its event. */
void post(HLINE line, uintptr_t device, DWORD id, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  // A message for a line or application that is already gone is dropped without an error.
  Sim& s = sim();
  auto l = s.lines.find(line);
  if (l == s.lines.end()) return;
  auto a = s.apps.find(l->second.app);
  if (a == s.apps.end()) return;
  // Queued and signalled under the same lock that lineGetMessage holds to empty the queue and
  // reset the event, so the two cannot disagree.
  a->second.queue.push_back(LINEMESSAGE{device, id, l->second.instance, p1, p2, p3});
  SetEvent(a->second.event);
}

/* A call that ends goes into the call log once: missed, incoming or outgoing. */
void end_call(Call& c) {
  // Several paths lead here for one call: a lineDrop, then the peer's disconnect and idle, then
  // lineClose. Without this test each would add an entry.
  if (c.ended) return;
  c.ended = true;
  CALLLOGENTRY e{};
  e.size = sizeof e;
  e.start = c.start;
  e.end = now_filetime();
  // An incoming call offered and then disconnected with neither an answer nor a connection is
  // missed; lineAnswer alone is enough to make it incoming, though the connected flag still needs
  // the peer's connect step.
  e.direction = !c.incoming ? QX_CALLLOG_OUTGOING : c.answered || c.connected ? QX_CALLLOG_INCOMING : QX_CALLLOG_MISSED;
  e.flags = QX_CALLLOG_FLAG_ENDED | (c.incoming ? 0 : QX_CALLLOG_FLAG_OUTGOING) | (c.connected ? QX_CALLLOG_FLAG_CONNECTED : 0);
  e.caller_id = c.number.empty() ? 0 : 2;
  // The pointers borrow the call's own strings, which is enough because qx_calllog_append copies
  // them before it returns.
  e.number = c.number.empty() ? nullptr : c.number.data();
  e.name = c.has_name ? c.name.data() : nullptr;
  // Takes the call log's lock while this file's lock is held, so code holding the call log's lock
  // must not call into this file.
  qx_calllog_append(&e);
}

void close_line(HLINE line) {
  Sim& s = sim();
  // Calls are ended while the line closes, so they reach the call log even if the peer never hung
  // up. No message is queued for them.
  for (auto& [h, c] : s.calls)
    if (c.line == line) end_call(c);
  s.lines.erase(line);
}

// Returns null for an unknown handle. The pointer may be used only under the lock; adding other
// calls does not move it.
Call* call_of(HCALL h) {
  auto it = sim().calls.find(h);
  return it == sim().calls.end() ? nullptr : &it->second;
}

std::string hex(DWORD v) {
  char b[16];
  snprintf(b, sizeof b, "0x%X", v);
  return b;
}

/* ---- The line functions -------------------------------------------------------------------- */

LONG lineInitializeEx(HLINEAPP* app, HINSTANCE, void* callback, LPCWSTR name, DWORD* devices, DWORD* version,
                      LINEINITIALIZEEXPARAMS* params) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_INITIALIZE_EX, "lineInitializeEx", name ? narrow(name) : "")) return LINEERR_OPERATIONFAILED;
  if (!app || !devices || !version || !params) return LINEERR_INVALPOINTER;
  if (params->dwTotalSize < sizeof *params) return LINEERR_STRUCTURETOOSMALL;
  // Only the event way of waiting is offered: a callback, or any other option, is refused before
  // an application is created.
  if (callback || params->dwOptions != LINEINITIALIZEEXOPTION_USEEVENT) return LINEERR_OPERATIONUNAVAIL;
  HLINEAPP h = s.next++;
  App& a = s.apps[h];
  // Manual reset, so it stays set across several waits until lineGetMessage takes the last
  // message. The application entry owns the handle; lineShutdown or qx_line_sim_install closes it.
  a.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  params->dwNeededSize = params->dwUsedSize = sizeof *params;
  params->hEvent = a.event;
  *app = h;
  *devices = (DWORD)s.devices.size();
  // The version goes in as a wish and comes out as the one granted: 0 and 0x30000 both become
  // 0x20000, while 0x10004 stays as it is.
  if (*version > 0x20000 || *version == 0) *version = 0x20000;
  return 0;
}

LONG lineShutdown(HLINEAPP app) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_SHUTDOWN, "lineShutdown")) return LINEERR_OPERATIONFAILED;
  auto a = s.apps.find(app);
  if (a == s.apps.end()) return LINEERR_INVALAPPHANDLE;
  // The handles are collected first because close_line erases from s.lines, which would invalidate
  // the iterator of a loop over it.
  std::vector<HLINE> own;
  for (auto& [h, l] : s.lines)
    if (l.app == app) own.push_back(h);
  for (HLINE h : own) close_line(h);
  SetEvent(a->second.event);   /* a thread waiting on it wakes and finds the application gone */
  CloseHandle(a->second.event);
  s.apps.erase(a);
  return 0;
}

LONG lineNegotiateAPIVersion(HLINEAPP app, DWORD device, DWORD low, DWORD high, DWORD* version, LINEEXTENSIONID* ext) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_NEGOTIATE_API_VERSION, "lineNegotiateAPIVersion", std::to_string(device)))
    return LINEERR_OPERATIONFAILED;
  if (!s.apps.count(app)) return LINEERR_INVALAPPHANDLE;
  if (device >= s.devices.size()) return LINEERR_BADDEVICEID;
  if (!version) return LINEERR_INVALPOINTER;
  // The ranges must overlap: 0x10004 to 0x30000 gives 0x20000, 0x10003 to 0x10004 gives 0x10004,
  // and 0x10000 to 0x10003 is refused as too old.
  if (high < 0x10004 || low > 0x20000 || low > high) return LINEERR_INCOMPATIBLEAPIVERSION;
  *version = high < 0x20000 ? high : 0x20000;
  if (ext) *ext = LINEEXTENSIONID{};
  return 0;
}

/* Writes a text with its zero at *used bytes into the record if it fits in total. */
void put_text(uint8_t* record, DWORD total, DWORD* used, const std::u16string& text, DWORD* size, DWORD* offset) {
  // The size counts the closing zero, so "Data line" takes 20 bytes. A text that does not fit
  // leaves size and offset as they were, which is 0 after the callers' memset.
  DWORD bytes = (DWORD)(text.size() + 1) * 2;
  if (*used + bytes > total) return;
  memcpy(record + *used, text.c_str(), bytes);
  *size = bytes;
  *offset = *used;
  *used += bytes;
}

LONG lineGetDevCaps(HLINEAPP app, DWORD device, DWORD, DWORD, LINEDEVCAPS* caps) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_GET_DEV_CAPS, "lineGetDevCaps", std::to_string(device) + " " +
                                                           std::to_string(caps ? caps->dwTotalSize : 0)))
    return LINEERR_OPERATIONFAILED;
  if (!s.apps.count(app)) return LINEERR_INVALAPPHANDLE;
  if (device >= s.devices.size()) return LINEERR_BADDEVICEID;
  if (!caps) return LINEERR_INVALPOINTER;
  // Saved because the memset below wipes it; dwTotalSize belongs to the caller and has to be put
  // back.
  DWORD total = caps->dwTotalSize;
  if (total < sizeof *caps) return LINEERR_STRUCTURETOOSMALL;
  const Device& d = s.devices[device];
  static const std::u16string provider = u"Simulated cellular TSP";
  memset(caps, 0, sizeof *caps);
  caps->dwTotalSize = total;
  // Set even when the texts do not fit, so a caller can pass the fixed size first, read this and
  // call again with a larger buffer. With "Cellular line" the texts add 46 + 28 = 74 bytes.
  caps->dwNeededSize = (DWORD)(sizeof *caps + (provider.size() + 1) * 2 + (d.name.size() + 1) * 2);
  caps->dwUsedSize = sizeof *caps;
  caps->dwPermanentLineID = 0x100 + device;
  caps->dwStringFormat = 4;   /* Unicode */
  caps->dwNumAddresses = 1;
  caps->dwMediaModes = d.media;
  // Both texts are written or neither. The call succeeds either way, so the caller must compare
  // dwNeededSize with its buffer.
  if (caps->dwNeededSize <= total) {
    auto* bytes = reinterpret_cast<uint8_t*>(caps);
    put_text(bytes, total, &caps->dwUsedSize, provider, &caps->dwProviderInfoSize, &caps->dwProviderInfoOffset);
    put_text(bytes, total, &caps->dwUsedSize, d.name, &caps->dwLineNameSize, &caps->dwLineNameOffset);
  }
  return 0;
}

LONG lineOpen(HLINEAPP app, DWORD device, HLINE* line, DWORD version, DWORD, uintptr_t instance, DWORD privileges,
              DWORD media, void* params) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  // The version, privileges, media and params are only written to the log for tests to compare;
  // none of them is checked or stored.
  if (record(QX_LINE_FN_OPEN, "lineOpen", "device " + std::to_string(device) + " version " + hex(version) +
                                              " instance " + std::to_string(instance) + " privileges " +
                                              std::to_string(privileges) + " media " + std::to_string(media) +
                                              (params ? " params" : "")))
    return LINEERR_OPERATIONFAILED;
  if (!s.apps.count(app)) return LINEERR_INVALAPPHANDLE;
  if (device >= s.devices.size()) return LINEERR_BADDEVICEID;
  if (!line) return LINEERR_INVALPOINTER;
  HLINE h = s.next++;
  s.lines[h] = Line{app, device, instance};
  *line = h;
  return 0;
}

LONG lineClose(HLINE line) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_CLOSE, "lineClose")) return LINEERR_OPERATIONFAILED;
  if (!s.lines.count(line)) return LINEERR_INVALLINEHANDLE;
  close_line(line);
  return 0;
}

LONG lineSetStatusMessages(HLINE line, DWORD line_states, DWORD address_states) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_SET_STATUS_MESSAGES, "lineSetStatusMessages", hex(line_states) + " " + hex(address_states)))
    return LINEERR_OPERATIONFAILED;
  // The masks are recorded but filter nothing: post queues messages whatever was asked for here.
  return s.lines.count(line) ? 0 : LINEERR_INVALLINEHANDLE;
}

LONG lineMakeCall(HLINE line, HCALL* call, LPCWSTR destination, DWORD country, void*) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  // A null destination becomes an empty number, which later reads as a call without a number in
  // the call log and in lineGetCallInfo.
  std::u16string number = destination ? destination : u"";
  if (record(QX_LINE_FN_MAKE_CALL, "lineMakeCall", narrow(number) + " country " + std::to_string(country)))
    return LINEERR_OPERATIONFAILED;
  if (!s.lines.count(line)) return LINEERR_INVALLINEHANDLE;
  if (!call) return LINEERR_INVALPOINTER;
  HCALL h = s.next++;
  Call& c = s.calls[h];
  c.line = line;
  c.number = number;
  c.start = now_filetime();
  // From here the peer's steps move this call and no longer the one before it.
  s.peer_call = h;
  *call = h;
  // No message is queued: the call keeps state 0 until a peer step such as qx_line_peer_connect
  // moves it.
  return s.next_request++;
}

/* The functions on one call that only record: answer, drop, hold, unhold, privilege. */
LONG on_call(unsigned bit, const char* function, HCALL call, const std::string& more = "") {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(bit, function, "call " + std::to_string(call) + more)) return LINEERR_OPERATIONFAILED;
  Call* c = call_of(call);
  if (!c) return LINEERR_INVALCALLHANDLE;
  // Answering only marks the call; its state changes when the peer connects it.
  if (bit == QX_LINE_FN_ANSWER) c->answered = true;
  // The call ends in the call log at once, but the application gets no message until the peer
  // moves the call to disconnected or idle.
  if (bit == QX_LINE_FN_DROP) end_call(*c);
  return s.next_request++;
}

LONG lineAnswer(HCALL call, const char*, DWORD) { return on_call(QX_LINE_FN_ANSWER, "lineAnswer", call); }
LONG lineDrop(HCALL call, const char*, DWORD) { return on_call(QX_LINE_FN_DROP, "lineDrop", call); }
LONG lineHold(HCALL call) { return on_call(QX_LINE_FN_HOLD, "lineHold", call); }
LONG lineUnhold(HCALL call) { return on_call(QX_LINE_FN_UNHOLD, "lineUnhold", call); }
LONG lineSetCallPrivilege(HCALL call, DWORD privilege) {
  LONG r = on_call(QX_LINE_FN_SET_CALL_PRIVILEGE, "lineSetCallPrivilege", call, " " + std::to_string(privilege));
  // This function reports plain success as 0, so the request number from on_call is turned into 0
  // and errors pass through.
  return r > 0 ? 0 : r;
}

LONG lineSetMuteState(HLINE line, DWORD state) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_SET_MUTE_STATE, "lineSetMuteState", std::to_string(state))) return LINEERR_OPERATIONFAILED;
  return s.lines.count(line) ? 0 : LINEERR_INVALLINEHANDLE;
}

/* Takes the next message without waiting (the event tells when there is one). */
LONG lineGetMessage(HLINEAPP app, LINEMESSAGE* message, DWORD) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  s.counts["lineGetMessage"]++;   /* polled: counted, not logged */
  if (s.failing & QX_LINE_FN_GET_MESSAGE) return LINEERR_OPERATIONFAILED;
  auto a = s.apps.find(app);
  if (a == s.apps.end()) return LINEERR_INVALAPPHANDLE;
  if (!message) return LINEERR_INVALPOINTER;
  // An empty queue gives the same error as a function made to fail, so a caller cannot tell the
  // two apart by the result.
  if (a->second.queue.empty()) return LINEERR_OPERATIONFAILED;
  *message = a->second.queue.front();
  a->second.queue.pop_front();
  // Reset only when the last message is gone: with two queued, the first take leaves the event set
  // and the next wait returns at once.
  if (a->second.queue.empty()) ResetEvent(a->second.event);
  return 0;
}

LONG lineGetCallInfo(HCALL call, LINECALLINFO* info) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_GET_CALL_INFO, "lineGetCallInfo", std::to_string(info ? info->dwTotalSize : 0)))
    return LINEERR_OPERATIONFAILED;
  Call* c = call_of(call);
  if (!c) return LINEERR_INVALCALLHANDLE;
  if (!info) return LINEERR_INVALPOINTER;
  DWORD total = info->dwTotalSize;
  if (total < sizeof *info) return LINEERR_STRUCTURETOOSMALL;
  memset(info, 0, sizeof *info);
  info->dwTotalSize = total;
  // An empty number or a missing name adds nothing and keeps size and offset at 0. A number of 5
  // characters without a name adds 12 bytes.
  info->dwNeededSize = (DWORD)(sizeof *info + (c->number.empty() ? 0 : (c->number.size() + 1) * 2) +
                               (c->has_name ? (c->name.size() + 1) * 2 : 0));
  info->dwUsedSize = sizeof *info;
  info->hLine = c->line;
  info->dwMediaMode = LINEMEDIAMODE_INTERACTIVEVOICE;
  info->dwCallID = (DWORD)call;
  // The peer's last state, even after lineDrop; lineGetCallStatus is the one that turns an ended
  // call into idle.
  info->dwCallStates = c->state;
  info->dwOrigin = c->incoming ? 4 : 1;   /* external, outbound */
  // As in lineGetDevCaps, the texts are all written or all left out, and dwNeededSize tells the
  // caller how much room to bring.
  if (info->dwNeededSize <= total) {
    auto* bytes = reinterpret_cast<uint8_t*>(info);
    if (!c->number.empty())
      put_text(bytes, total, &info->dwUsedSize, c->number, &info->dwCallerIDSize, &info->dwCallerIDOffset);
    if (c->has_name)
      put_text(bytes, total, &info->dwUsedSize, c->name, &info->dwCallerIDNameSize, &info->dwCallerIDNameOffset);
  }
  return 0;
}

LONG lineGetCallStatus(HCALL call, LINECALLSTATUS* status) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (record(QX_LINE_FN_GET_CALL_STATUS, "lineGetCallStatus", "call " + std::to_string(call)))
    return LINEERR_OPERATIONFAILED;
  Call* c = call_of(call);
  if (!c) return LINEERR_INVALCALLHANDLE;
  if (!status) return LINEERR_INVALPOINTER;
  DWORD total = status->dwTotalSize;
  if (total < sizeof *status) return LINEERR_STRUCTURETOOSMALL;
  memset(status, 0, sizeof *status);
  status->dwTotalSize = total;
  status->dwNeededSize = status->dwUsedSize = sizeof *status;
  // An ended call reads as idle whatever the peer last set, so after a disconnect the message says
  // disconnected while this says idle.
  status->dwCallState = c->ended ? LINECALLSTATE_IDLE : c->state;
  status->dwCallPrivilege = LINECALLPRIVILEGE_OWNER;
  return 0;
}

/* Bound by the application, never called by it: they answer that they are not simulated. */
LONG not_simulated(void) { return LINEERR_OPERATIONUNAVAIL; }

// The bit in a row is the same one its function tests against Sim::failing, so the two must be
// changed together. The rows bound to not_simulated test no bit and leave no trace in the log or
// counts.
const qxdev::SimulatedFn kFunctions[] = {
    {QX_LINE_FN_INITIALIZE, u"coredll.dll", u"lineInitialize", qxdev::as_proc(&not_simulated)},
    {QX_LINE_FN_INITIALIZE_EX, u"coredll.dll", u"lineInitializeEx", qxdev::as_proc(&lineInitializeEx)},
    {QX_LINE_FN_OPEN, u"coredll.dll", u"lineOpen", qxdev::as_proc(&lineOpen)},
    {QX_LINE_FN_CLOSE, u"coredll.dll", u"lineClose", qxdev::as_proc(&lineClose)},
    {QX_LINE_FN_HOLD, u"coredll.dll", u"lineHold", qxdev::as_proc(&lineHold)},
    {QX_LINE_FN_UNHOLD, u"coredll.dll", u"lineUnhold", qxdev::as_proc(&lineUnhold)},
    {QX_LINE_FN_DROP, u"coredll.dll", u"lineDrop", qxdev::as_proc(&lineDrop)},
    {QX_LINE_FN_MAKE_CALL, u"coredll.dll", u"lineMakeCall", qxdev::as_proc(&lineMakeCall)},
    {QX_LINE_FN_ANSWER, u"coredll.dll", u"lineAnswer", qxdev::as_proc(&lineAnswer)},
    {QX_LINE_FN_SET_STATUS_MESSAGES, u"coredll.dll", u"lineSetStatusMessages", qxdev::as_proc(&lineSetStatusMessages)},
    {QX_LINE_FN_SET_CALL_PRIVILEGE, u"coredll.dll", u"lineSetCallPrivilege", qxdev::as_proc(&lineSetCallPrivilege)},
    {QX_LINE_FN_NEGOTIATE_API_VERSION, u"coredll.dll", u"lineNegotiateAPIVersion", qxdev::as_proc(&lineNegotiateAPIVersion)},
    {QX_LINE_FN_GET_DEV_CAPS, u"coredll.dll", u"lineGetDevCaps", qxdev::as_proc(&lineGetDevCaps)},
    {QX_LINE_FN_SHUTDOWN, u"coredll.dll", u"lineShutdown", qxdev::as_proc(&lineShutdown)},
    {QX_LINE_FN_GET_MESSAGE, u"coredll.dll", u"lineGetMessage", qxdev::as_proc(&lineGetMessage)},
    {QX_LINE_FN_GET_CALL_INFO, u"coredll.dll", u"lineGetCallInfo", qxdev::as_proc(&lineGetCallInfo)},
    {QX_LINE_FN_GET_CALL_STATUS, u"coredll.dll", u"lineGetCallStatus", qxdev::as_proc(&lineGetCallStatus)},
    {QX_LINE_FN_SET_MUTE_STATE, u"coredll.dll", u"lineSetMuteState", qxdev::as_proc(&lineSetMuteState)},
    {QX_LINE_FN_PHONE_OPEN, u"coredll.dll", u"phoneOpen", qxdev::as_proc(&not_simulated)},
    {QX_LINE_FN_PHONE_CLOSE, u"coredll.dll", u"phoneClose", qxdev::as_proc(&not_simulated)},
    {QX_LINE_FN_TRANSLATE_ADDRESS, u"coredll.dll", u"lineTranslateAddress", qxdev::as_proc(&not_simulated)},
    {QX_LINE_FN_TRANSLATE_DIALOG, u"coredll.dll", u"lineTranslateDialog", qxdev::as_proc(&not_simulated)},
    {QX_LINE_FN_EXIT_PROCESS, u"coredll.dll", u"ExitProcess", qxdev::as_proc(&not_simulated)},
    {QX_LINE_FN_REQUEST_MAKE_CALL, u"cellcore.dll", u"tapiRequestMakeCallW", qxdev::as_proc(&not_simulated)},
    {QX_LINE_FN_PHONE_MAKE_CALL, u"phone.dll", u"PhoneMakeCall", qxdev::as_proc(&not_simulated)},
};

/* The peer's call moved to state; -1 without an open line or a call. */
int peer_state(DWORD state) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  // Works on the call made or offered last, and gives up once its line is closed, because post
  // would have nowhere to send the message.
  Call* c = call_of(s.peer_call);
  if (!c || !s.lines.count(c->line)) return -1;
  c->state = state;
  if (state == LINECALLSTATE_CONNECTED) c->connected = true;
  // Either state ends the call, so a peer may go straight to idle; when both come, end_call keeps
  // the second from logging again.
  if (state == LINECALLSTATE_DISCONNECTED || state == LINECALLSTATE_IDLE) end_call(*c);
  post(c->line, s.peer_call, LINE_CALLSTATE, state, state == LINECALLSTATE_DISCONNECTED ? 1 : 0, 0);
  return 0;
}

}  // namespace

void qx_line_sim_install(unsigned functions) {
  for (const WCHAR* name : {u"coredll.dll", u"cellcore.dll", u"phone.dll"}) qx_module_fail(name, 0);
  qxdev::install_simulated(kFunctions, functions);
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  // The events belong to the entries and must be closed before the map is cleared. Calls still
  // open are dropped here without going into the call log.
  for (auto& [h, a] : s.apps) CloseHandle(a.event);
  s.apps.clear();
  s.lines.clear();
  s.calls.clear();
  s.peer_call = 0;
  s.failing = 0;
  // The default set: device 0 takes data and device 1 takes voice. next and next_request are left
  // running, so handles from before the install match nothing new.
  s.devices = {Device{LINEMEDIAMODE_DATAMODEM, u"Data line"}, Device{LINEMEDIAMODE_INTERACTIVEVOICE, u"Cellular line"}};
  s.log.clear();
  s.counts.clear();
}

void qx_line_sim_set_devices(int count, const DWORD* media_modes, const WCHAR* const* names) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  s.devices.clear();
  for (int i = 0; i < count; i++)
    s.devices.push_back(Device{media_modes[i], names && names[i] ? names[i] : u"Line " + std::u16string(1, u'0' + i % 10)});
}

void qx_line_sim_fail(unsigned functions) {
  std::lock_guard<std::mutex> hold(sim().lock);
  sim().failing = functions;
}

const char* qx_line_sim_log(void) {
  std::lock_guard<std::mutex> hold(sim().lock);
  // The returned text stays valid until the next call of this function, which overwrites the copy.
  sim().log_copy = sim().log;
  return sim().log_copy.c_str();
}

void qx_line_sim_log_clear(void) {
  std::lock_guard<std::mutex> hold(sim().lock);
  // Only the text goes; the counts behind qx_line_sim_count run on until the next install.
  sim().log.clear();
}

int qx_line_sim_count(const char* function) {
  std::lock_guard<std::mutex> hold(sim().lock);
  // The name must match the one given to record exactly, such as "lineOpen"; a function not called
  // since the install gives 0.
  auto it = sim().counts.find(function ? function : "");
  return it == sim().counts.end() ? 0 : it->second;
}

int qx_line_sim_open_apps(void) {
  std::lock_guard<std::mutex> hold(sim().lock);
  return (int)sim().apps.size();
}

int qx_line_sim_open_lines(void) {
  std::lock_guard<std::mutex> hold(sim().lock);
  return (int)sim().lines.size();
}

int qx_line_sim_pending(void) {
  std::lock_guard<std::mutex> hold(sim().lock);
  int n = 0;
  // Sums the messages not yet taken over all applications; those of an application that shut down
  // went with its queue.
  for (auto& [h, a] : sim().apps) n += (int)a.queue.size();
  return n;
}

int qx_line_peer_offer(const WCHAR* number, const WCHAR* name) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  if (s.lines.empty()) return -1;
  // Handles only count up and the map is sorted by them, so the last key is the newest line still
  // open.
  HLINE line = s.lines.rbegin()->first;   /* the line opened last */
  HCALL h = s.next++;
  Call& c = s.calls[h];
  c.line = line;
  c.incoming = true;
  c.number = number ? number : u"";
  c.has_name = name != nullptr;
  c.name = name ? name : u"";
  c.state = LINECALLSTATE_OFFERING;
  c.start = now_filetime();
  s.peer_call = h;
  // Order matters: this message carries the new call's handle as its second parameter, and the
  // next one already names that handle as its device.
  post(line, line, LINE_APPNEWCALL, 0, h, LINECALLPRIVILEGE_OWNER);
  post(line, h, LINE_CALLSTATE, LINECALLSTATE_OFFERING, 0, LINECALLPRIVILEGE_OWNER);
  return 0;
}

int qx_line_peer_caller_info(void) {
  Sim& s = sim();
  std::lock_guard<std::mutex> hold(s.lock);
  Call* c = call_of(s.peer_call);
  if (!c || !s.lines.count(c->line)) return -1;
  // Only announces the caller: the number and name were stored by the offer, and the application
  // fetches them with lineGetCallInfo.
  post(c->line, s.peer_call, LINE_CALLINFO, LINECALLINFOSTATE_CALLERID, 0, 0);
  return 0;
}

// Connecting also sets the mark that end_call turns into the connected flag, so a call
// disconnected without this step is logged as never connected.
int qx_line_peer_connect(void) { return peer_state(LINECALLSTATE_CONNECTED); }
int qx_line_peer_disconnect(void) { return peer_state(LINECALLSTATE_DISCONNECTED); }
int qx_line_peer_idle(void) { return peer_state(LINECALLSTATE_IDLE); }
