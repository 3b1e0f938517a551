/* sms.cpp - the simulated SMS service behind "sms.dll": handles from SmsOpen, message ids for
 * sends, recorded sends, scripted status words, and the application's sender that hands a
 * received message to the message sink window as its WM_COPYDATA record. */
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "simulated.h"

#ifndef E_FAIL
#define E_FAIL ((HRESULT)0x80004005)
#endif

namespace {

// What SmsOpen was given, kept under the handle's number so that SmsSendMessage can copy the
// protocol and mode into the record of each send.
struct Handle {
  std::u16string protocol;
  uint32_t mode;
};

// The state shared by the service's entry points and the qx_sms_sim_ functions. SmsOpen adds a
// handle, SmsSendMessage needs that handle and appends to sent, and SmsGetMessageStatus answers
// from status, which only qx_sms_sim_set_status fills. Whoever reads or changes a field holds
// lock.
struct Sim {
  std::mutex lock;
  // A mask of QX_SMS_FN_ bits: a function whose bit is set stays in the module but answers E_FAIL.
  unsigned failing = 0;
  std::map<uintptr_t, Handle> handles;
  // Not reset by an install, so a handle kept from before one never matches a handle opened after
  // it.
  uintptr_t next_handle = 0x5100;
  int32_t next_id = 1;
  std::vector<QxSmsSent> sent;
  std::map<int32_t, QxSmsStatusInfo> status;
  QxSmsAddress smsc{};
};

// Made on the first call and never freed, so it outlives static objects that may still call the
// service while the process ends.
Sim& sim() {
  static auto* s = new Sim;
  return *s;
}

// Takes no lock itself: the caller must hold sim().lock already, and since the mutex is not
// recursive, locking here would hang.
bool fails(unsigned fn) { return (sim().failing & fn) != 0; }

HRESULT SmsOpen(LPCWSTR protocol, uint32_t mode, HANDLE* out, HANDLE* event) {
  std::lock_guard<std::mutex> hold(sim().lock);
  // Cleared ahead of the checks, so the caller finds a null event even when the open fails.
  if (event) *event = nullptr;
  if (!out || !protocol) return E_FAIL;
  *out = nullptr;
  if (fails(QX_SMS_FN_OPEN)) return E_FAIL;
  uintptr_t h = sim().next_handle++;
  sim().handles[h] = Handle{protocol, mode};
  *out = reinterpret_cast<HANDLE>(h);
  return 0;
}

HRESULT SmsClose(HANDLE handle) {
  std::lock_guard<std::mutex> hold(sim().lock);
  if (fails(QX_SMS_FN_CLOSE)) return E_FAIL;
  // erase answers how many entries it removed, so an unknown handle, or one closed a second time,
  // gives E_FAIL.
  return sim().handles.erase(reinterpret_cast<uintptr_t>(handle)) ? 0 : E_FAIL;
}

HRESULT SmsSendMessage(HANDLE handle, const QxSmsAddress* smsc, const QxSmsAddress* destination,
                       const void* /*validity*/, const uint8_t* data, uint32_t bytes, const uint8_t* provider,
                       uint32_t provider_bytes, int32_t encoding, uint32_t options, int32_t* id) {
  std::lock_guard<std::mutex> hold(sim().lock);
  auto h = sim().handles.find(reinterpret_cast<uintptr_t>(handle));
  if (h == sim().handles.end() || !destination || !id) return E_FAIL;
  QxSmsSent s{};
  // n counts code units, hence the multiplication for memcpy. The record starts zeroed, so a name
  // shorter than 63 units is followed by zeros.
  size_t n = std::min<size_t>(h->second.protocol.size(), 63);
  memcpy(s.protocol, h->second.protocol.data(), n * sizeof(WCHAR));
  s.mode = h->second.mode;
  s.destination = *destination;
  s.has_smsc = smsc != nullptr;
  // The length is kept as passed even when the copy below is cut to the field, so a reader must
  // limit itself to the size of text.
  s.bytes = bytes;
  if (data) memcpy(s.text, data, std::min<uint32_t>(bytes, sizeof s.text));
  s.provider_bytes = provider_bytes;
  if (provider) memcpy(s.provider, provider, std::min<uint32_t>(provider_bytes, sizeof s.provider));
  s.encoding = encoding;
  s.options = options;
  // The id is used up and handed out before the scripted failure is looked at. If the second of
  // three sends fails, the ids are 1, 2 and 3 but only 1 and 3 are recorded.
  s.id = sim().next_id++;
  *id = s.id;
  if (fails(QX_SMS_FN_SEND)) return E_FAIL;
  sim().sent.push_back(s);
  return 0;
}

/* Received messages reach the application through its sender, never through this call. */
HRESULT SmsReadMessage(HANDLE, void*, void*, uint8_t*, uint32_t, uint8_t*, uint32_t, uint32_t* read) {
  if (read) *read = 0;
  return E_FAIL;
}

HRESULT SmsSetSMSC(const QxSmsAddress* address) {
  std::lock_guard<std::mutex> hold(sim().lock);
  if (!address || fails(QX_SMS_FN_SET_SMSC)) return E_FAIL;
  sim().smsc = *address;
  return 0;
}

HRESULT SmsGetSMSC(QxSmsAddress* address) {
  std::lock_guard<std::mutex> hold(sim().lock);
  if (!address || fails(QX_SMS_FN_GET_SMSC)) return E_FAIL;
  *address = sim().smsc;
  return 0;
}

HRESULT SmsGetMessageStatus(HANDLE handle, int32_t id, QxSmsStatusInfo* out, uint32_t /*timeout*/) {
  std::lock_guard<std::mutex> hold(sim().lock);
  // Any open handle will do; it need not be the one the message was sent through.
  if (!out || fails(QX_SMS_FN_STATUS) || !sim().handles.count(reinterpret_cast<uintptr_t>(handle))) return E_FAIL;
  auto s = sim().status.find(id);
  // Sending creates no status: an id fails here until qx_sms_sim_set_status has given it one.
  if (s == sim().status.end()) return E_FAIL;
  *out = s->second;
  return 0;
}

const qxdev::SimulatedFn kFunctions[] = {
    {QX_SMS_FN_OPEN, u"sms.dll", u"SmsOpen", qxdev::as_proc(&SmsOpen)},
    {QX_SMS_FN_CLOSE, u"sms.dll", u"SmsClose", qxdev::as_proc(&SmsClose)},
    {QX_SMS_FN_SEND, u"sms.dll", u"SmsSendMessage", qxdev::as_proc(&SmsSendMessage)},
    {QX_SMS_FN_READ, u"sms.dll", u"SmsReadMessage", qxdev::as_proc(&SmsReadMessage)},
    {QX_SMS_FN_SET_SMSC, u"sms.dll", u"SmsSetSMSC", qxdev::as_proc(&SmsSetSMSC)},
    {QX_SMS_FN_GET_SMSC, u"sms.dll", u"SmsGetSMSC", qxdev::as_proc(&SmsGetSMSC)},
    {QX_SMS_FN_STATUS, u"sms.dll", u"SmsGetMessageStatus", qxdev::as_proc(&SmsGetMessageStatus)},
};

}  // namespace

void qx_sms_sim_install(unsigned functions) {
  // Runs before the lock is taken, as it changes only the module registry. A mask of 0 takes all
  // the service's names out.
  qxdev::install_simulated(kFunctions, functions);
  std::lock_guard<std::mutex> hold(sim().lock);
  sim().failing = 0;
  sim().handles.clear();
  sim().sent.clear();
  sim().status.clear();
  sim().smsc = QxSmsAddress{};
}

void qx_sms_sim_fail(unsigned functions) {
  std::lock_guard<std::mutex> hold(sim().lock);
  // Replaces the earlier mask and does not add to it, so 0 makes every function work again.
  sim().failing = functions;
}

void qx_sms_sim_set_status(int32_t id, uint32_t first, uint32_t second) {
  std::lock_guard<std::mutex> hold(sim().lock);
  sim().status[id] = QxSmsStatusInfo{first, second};
}

int qx_sms_sim_sent_count(void) {
  std::lock_guard<std::mutex> hold(sim().lock);
  return (int)sim().sent.size();
}

int qx_sms_sim_sent(int index, QxSmsSent* out) {
  std::lock_guard<std::mutex> hold(sim().lock);
  // Index 0 is the oldest send since the last install.
  if (!out || index < 0 || index >= (int)sim().sent.size()) return -1;
  *out = sim().sent[index];
  return 0;
}

int qx_sms_sim_open_handles(void) {
  std::lock_guard<std::mutex> hold(sim().lock);
  return (int)sim().handles.size();
}

// Answers -1 when there is no sink window, otherwise whatever the sink's window procedure returns.
intptr_t qx_sms_deliver_bytes(const void* record, uint32_t bytes) {
  HWND sink = FindWindowW(u"QXSMSMessageSink", nullptr);
  if (!sink) return -1;
  COPYDATASTRUCT data{0, bytes, const_cast<void*>(record)};
  // SendMessageW returns only after the sink has handled the message, which is why the record and
  // data may live on the stack.
  return SendMessageW(sink, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

/* Writes text into a field of chars code units, cut to leave room for the terminating zero. */
static void put_text(uint8_t* field, int chars, const WCHAR* text) {
  // No terminator is written, so the field must be zeroed beforehand. A field of 61 units takes at
  // most 60 of text, and a null text leaves it empty.
  int n = 0;
  for (; text && text[n] && n < chars - 1; n++) memcpy(field + 2 * n, &text[n], 2);
}

intptr_t qx_sms_deliver(const WCHAR* address, int32_t type, int32_t id, const WCHAR* text) {
  // Zeroed so that the bytes no memcpy reaches, such as 8 to 11, and the ends of both texts are 0.
  uint8_t record[QX_SMS_SINK_RECORD_SIZE] = {};
  uint32_t size = QX_SMS_SINK_RECORD_SIZE, marker = QX_SMS_SENDER_MARKER;
  memcpy(record, &size, 4);
  memcpy(record + 4, &marker, 4);
  memcpy(record + 12, &type, 4);
  memcpy(record + 16, &id, 4);
  // The address field fills bytes 24 to 145 (61 units of 2 bytes), so the text field begins at
  // 146.
  put_text(record + 24, 61, address);
  put_text(record + 146, 201, text);
  return qx_sms_deliver_bytes(record, sizeof record);
}
