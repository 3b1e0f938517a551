/* verbs_ext.cpp - qxgf ext: plays the virtual machine's part for the extension classes
 * (docs/ext-script.md). A script makes objects by class name, calls the exports of the
 * Pocket Outlook and phone libraries by name with arguments typed by the export's
 * signature, sets and shows numbered variables, and prints every result and every event
 * fired; the store is an SQLite file (--store) or one in memory. Its peer steps ring, hang
 * up and send messages through the simulated line and SMS services. */
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host.h"
#include "qxphn25.h"
#include "qxpoom25.h"

#include "device_lib.h"

namespace {

/* The Pocket Outlook and phone libraries, loaded when an ext script runs (no other verb maps
 * or relocates them) by the system library's loader, from beside it. */
struct ExtensionLibraries {
  // Both tables come as functions that return the first entry and store the count. The pointers
  // stay null until open_extension_libraries() has succeeded, so find_export() must not run before
  // it.
  decltype(&qxpoom_exports) poom_exports = nullptr;
  decltype(&fnPOOM_DestroyObject) poom_destroy = nullptr;
  decltype(&qxphn_exports) phone_exports = nullptr;
};
// Assigned in one piece after every entry was found. find_export() and the session teardown in
// qxgf_ext() call through it without testing for null.
ExtensionLibraries extension_libraries;

/* Loads both libraries; false with the reason when one is missing or lacks an entry. */
bool open_extension_libraries(std::string& why) {
  // Writes the reason itself and hands back the null module, which find() then passes over without
  // a second message.
  auto load = [&why](const WCHAR* name, const char* role) {
    HMODULE module = LoadLibraryW(name);
    if (!module)
      why = std::string("The ") + role + " library " + to_utf8(name) + " could not be loaded (error " +
            std::to_string(GetLastError()) + ").";
    return module;
  };
  // A null module gives null here without a reason, since load() has already stated one. The test
  // of why keeps the first missing entry as the one reported.
  auto find = [&why](HMODULE module, const WCHAR* library, const WCHAR* name) {
    FARPROC f = module ? GetProcAddressW(module, name) : nullptr;
    if (module && !f && why.empty()) why = "The library " + to_utf8(library) + " lacks " + to_utf8(name) + ".";
    return reinterpret_cast<void*>(f);
  };
  // Filled locally first, so a failure halfway leaves the global pointers as they were.
  ExtensionLibraries found;
  HMODULE poom = load(u"qxpoom25.dll", "Pocket Outlook extension");
  found.poom_exports = (decltype(found.poom_exports))find(poom, u"qxpoom25.dll", u"qxpoom_exports");
  found.poom_destroy = (decltype(found.poom_destroy))find(poom, u"qxpoom25.dll", u"fnPOOM_DestroyObject");
  // The phone library is tried only when the first one is complete. Otherwise the module is null
  // and the reason already found stands.
  HMODULE phone = why.empty() ? load(u"qxphn25.dll", "phone extension") : nullptr;
  found.phone_exports = (decltype(found.phone_exports))find(phone, u"qxphn25.dll", u"qxphn_exports");
  if (!why.empty()) return false;
  extension_libraries = found;
  return true;
}

}  // namespace

namespace {

/* An event of a named object: what prints when it fires. */
struct EventSlot {
  std::string object;
  int id;
  // Points at ExtHost::fired, the counter run_wait() watches.
  int* fired;
};

/* The class of the script's window objects (`window NAME`): an object that stands for a
 * window, as a Gridform's does, for the methods that take one (Login). */
constexpr uint16_t kWindowClass = 0x41F0;
constexpr const WCHAR* kWindowClassName = u"QXExtScriptWindow";

// State of one script run, shared by all steps. The heap serves the objects, strings, blobs and
// argument references the steps make, so it has to outlive them.
struct ExtHost {
  VM_HEAP heap = vm_heap_create(0);
  std::vector<HWND> windows;                  /* made by `window`, destroyed at the end */
  // Each slot's address is handed to vm_event_register() as callback data. Holding the slots by
  // pointer keeps those addresses valid while the vector grows.
  std::vector<std::unique_ptr<EventSlot>> slots;
  int fired = 0;                              /* events fired since the last wait */
  std::map<std::string, VmObject*> objects;   /* named objects, one reference each */
  std::map<std::string, VmValue> arrays;      /* named array variables */
  int line = 0;
  bool failed = false;

  // Objects and arrays go first and the heap last, because their storage comes from it. The slots
  // are members and so are destroyed after this body, which keeps the callback data alive while
  // the objects are released.
  ~ExtHost() {
    for (auto& [name, o] : objects) vm_object_release(o);
    for (auto& [name, v] : arrays) vm_value_release(heap, &v);
    for (HWND w : windows) DestroyWindow(w);
    vm_heap_destroy(heap);
  }
  // Returns false so that a step can end with "return host.error(...)" or "ok || host.error(...)".
  // The failed flag later becomes exit status 1.
  bool error(const std::string& what) {
    std::fprintf(stderr, "qxgf ext: line %d: %s\n", line, what.c_str());
    failed = true;
    return false;
  }
};

/* Words of a line: blanks separate, a double-quoted word may hold blanks ("" a quote);
 * quoted[i] says which words were quoted. */
bool split(const std::string& text, std::vector<std::string>* words, std::vector<bool>* quoted) {
  size_t p = 0;
  while (true) {
    while (p < text.size() && (text[p] == ' ' || text[p] == '\t' || text[p] == '\r')) p++;
    // A # starts a comment only where a word would start; inside a word it is an ordinary
    // character, so a#b is one word.
    if (p >= text.size() || text[p] == '#') return true;
    std::string word;
    bool q = text[p] == '"';
    if (q) {
      for (p++;; p++) {
        // The line ended inside the quotes. Words read before this one are already in the vectors,
        // so a caller must not use them after false.
        if (p >= text.size()) return false;
        if (text[p] == '"') {
          // A doubled quote stands for one: "a ""b""" gives a "b". A quote followed by anything
          // else closes the word.
          if (p + 1 < text.size() && text[p + 1] == '"') {
            word += '"';
            p++;
            continue;
          }
          // Steps past the closing quote. No blank is required after it, so "a"b gives the two
          // words a and b.
          p++;
          break;
        }
        word += text[p];
      }
    } else {
      while (p < text.size() && text[p] != ' ' && text[p] != '\t' && text[p] != '\r') word += text[p++];
    }
    // Pushed even when empty, so "" counts as an empty word. The two vectors grow together and
    // share their indexes.
    words->push_back(word);
    quoted->push_back(q);
  }
}

/* An export of either library by name. */
struct Export {
  const char* name;
  // The signature: one letter per argument, where R is followed by a type letter of its own and ?
  // takes no argument. run_call() breaks it up.
  const char* args;
  int (*fn)(VmCall* call, int32_t count);
};
const Export* find_export(const std::string& name) {
  // Built once, on the first lookup, by calling both loaded libraries. The strings are not copied;
  // the entries keep the libraries' own pointers.
  static const std::vector<Export> all = [] {
    std::vector<Export> list;
    size_t count;
    const QxPoomExport* poom = extension_libraries.poom_exports(&count);
    for (size_t i = 0; i < count; i++) list.push_back(Export{poom[i].name, poom[i].args, poom[i].fn});
    const QxPhnExport* phone = extension_libraries.phone_exports(&count);
    for (size_t i = 0; i < count; i++) list.push_back(Export{phone[i].name, phone[i].args, phone[i].fn});
    return list;
  }();
  // The Pocket Outlook entries come first in the list, so they would win if a name stood in both
  // tables.
  for (const Export& e : all)
    if (name == e.name) return &e;
  return nullptr;
}

/* An object by name: NAME, or ARRAY[i] (1-based) for an element of an array variable. */
VmObject* object_named(ExtHost& host, const std::string& name) {
  size_t bracket = name.find('[');
  if (bracket == std::string::npos) {
    auto it = host.objects.find(name);
    return it == host.objects.end() ? nullptr : it->second;
  }
  auto it = host.arrays.find(name.substr(0, bracket));
  if (it == host.arrays.end() || name.back() != ']') return nullptr;
  // atoi stops at the closing bracket: for items[2] it reads "2]" and gives 2. Text that is no
  // number gives index 0.
  int index = std::atoi(name.c_str() + bracket + 1);
  // The pointer is borrowed, as it is for a plain name: no reference is added here, so a caller
  // that keeps the object must add its own.
  return vm_value_object(vm_array_item(vm_value_array(&it->second), index));
}

// Reads YYYY-MM-DD, optionally followed by HH:MM or HH:MM:SS; parts left out are 0. Whether the
// numbers form a real date is left to the conversion at the end.
bool parse_date(const std::string& text, VmDateTime* out) {
  unsigned y, mo, d, h = 0, mi = 0, s = 0;
  int used = 0;
  // Each %n stores how far the text was read once a full stage has matched. "2024-05-06" leaves
  // used at 10, with " 07:08" it becomes 16, and with ":09" 19.
  int n = std::sscanf(text.c_str(), "%4u-%2u-%2u%n %2u:%2u%n:%2u%n", &y, &mo, &d, &used, &h, &mi, &used, &s, &used);
  // The whole text must have been used. "2024-05-06 07" matches four numbers, but used is still 10
  // of 13 characters, so it is refused.
  if (n < 3 || (size_t)used != text.size()) return false;
  SYSTEMTIME t{};
  t.wYear = (WORD)y, t.wMonth = (WORD)mo, t.wDay = (WORD)d, t.wHour = (WORD)h, t.wMinute = (WORD)mi,
  t.wSecond = (WORD)s;
  return vm_datetime_from_systemtime(&t, out) == 0;
}

// Two upper-case digits per byte, so a blob prints in the digits that the hex: argument form
// accepts.
std::string hex(const uint8_t* bytes, uint32_t n) {
  std::string out;
  char b[3];
  for (uint32_t i = 0; i < n; i++) std::snprintf(b, sizeof b, "%02X", bytes[i]), out += b;
  return out;
}

// The text of a value for the script's output. The null test comes before the switch because a
// typed null still carries its type but holds nothing to print.
std::string show_value(const VmValue* v) {
  if (!v) return "unset";
  if (vm_value_is_null(v)) return "null";
  switch (v->type) {
    case VM_T_INT: case VM_T_UINT: return std::to_string((int16_t)v->value);
    case VM_T_LONG: case VM_T_ULONG: return std::to_string((int32_t)v->value);
    case VM_T_BOOLEAN: return v->value ? "true" : "false";
    // Quotes inside are doubled, which is the form split() reads back.
    case VM_T_STRING: {
      std::string out = "\"";
      for (char c : to_utf8(vm_value_text(v))) out += c == '"' ? std::string("\"\"") : std::string(1, c);
      return out + "\"";
    }
    // A blob is a block whose first four bytes give the length, with the data after them;
    // argument() builds the same layout. The bytes 0A FF print as "blob 2 0AFF", an empty blob as
    // "blob 0".
    case VM_T_BLOB: {
      uint32_t n;
      std::memcpy(&n, (const void*)v->value, 4);
      return "blob " + std::to_string(n) + (n ? " " + hex((const uint8_t*)v->value + 4, n) : "");
    }
    case VM_T_DATETIME: case VM_T_DATE: {
      SYSTEMTIME t;
      if (vm_datetime_to_systemtime((const VmDateTime*)v->value, &t) != 0) return "no date";
      char b[40];
      std::snprintf(b, sizeof b, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                    t.wSecond);
      return b;
    }
    case VM_T_HELD: return "held";
    default: break;
  }
  // Arrays are tested before objects, so an array of objects prints its count and element class
  // instead of being taken for a single object.
  if (VmArray* a = vm_value_array(v)) {
    const char* cls = vm_class_name(a->element_type);
    return "array of " + std::to_string(a->count) + " " + (cls ? cls : "values");
  }
  if (v->type >= VM_T_OBJECT) {
    const char* cls = vm_class_name(v->type);
    VmObject* o = vm_value_object(v);
    // Relies on the class numbers of the Pocket Outlook classes lying in one run from
    // POOM_CLASS_SESSION to POOM_CLASS_RECURR. Objects in it also print variable 3 as their Oid;
    // an empty reference of any class prints 0.
    bool item = v->type >= POOM_CLASS_SESSION && v->type <= POOM_CLASS_RECURR;   /* the Pocket Outlook classes */
    return std::string(cls ? cls : "object") + (!o ? " 0" : item ? " Oid " + std::to_string(vm_obj_get_long(o, 3)) : "");
  }
  return "?";
}

/* The value of an argument word for signature letter kind; false when it does not fit, or
 * with *no_memory set when its value found no memory. */
bool argument(ExtHost& host, char kind, const std::string& word, bool quoted, VmValue* out,
              std::string* array_name, bool* no_memory) {
  // An unquoted null becomes a null of the type that the letter asks for. A reference (R) refuses
  // it, since it needs a variable to write back to. The quoted word "null" is ordinary text.
  if (!quoted && word == "null") {
    vm_null_value(kind == 's' ? (uint16_t)VM_T_STRING : kind == 'l' || kind == 'a' ? (uint16_t)VM_T_LONG
                  : kind == 'o' ? (uint16_t)VM_T_OBJECT : (uint16_t)VM_T_INT, out);
    return kind != 'R';
  }
  char* end = nullptr;
  switch (kind) {
    case 'i': case 'b': case 'l': {
      // A boolean argument also accepts a whole number: any word but true and false falls through
      // to the number test below.
      if (kind == 'b' && !quoted && (word == "true" || word == "false")) {
        *out = VmValue{word == "true", VM_VF_PLAIN, VM_T_BOOLEAN};
        return true;
      }
      long n = std::strtol(word.c_str(), &end, 10);
      // The whole word must be a number within the type's range: 40000 fits l but not i or b, and
      // 12x fits none.
      if (quoted || word.empty() || *end || n < (kind == 'l' ? -2147483648L : -32768) ||
          n > (kind == 'l' ? 2147483647L : 32767))
        return false;
      *out = kind == 'l' ? VmValue{n, VM_VF_LONG, VM_T_LONG} : VmValue{n, VM_VF_PLAIN, VM_T_INT};
      return true;
    }

    case 'a': {   /* any value: a whole number, as a long */
      long n = std::strtol(word.c_str(), &end, 10);
      if (quoted || word.empty() || *end || n < -2147483648L || n > 2147483647L) return false;
      *out = VmValue{n, VM_VF_LONG, VM_T_LONG};
      return true;
    }
    case 's':
      if (!quoted && word.rfind("hex:", 0) == 0) {   /* a blob */
        std::string h = word.substr(4);
        // Two digits make a byte, so an odd count cannot be a blob.
        if (h.size() % 2) return false;
        uint32_t n = (uint32_t)(h.size() / 2);
        // Room for the four-byte length and then the data: hex:0AFF gives n = 2 and a block of 6
        // bytes. The block belongs to the value once it is stored in *out.
        uint8_t* b = (uint8_t*)vm_mem_alloc(host.heap, 4 + n, 0);
        // Sets the flag and yields false in one expression, so that run_call() can report lack of
        // memory instead of a word that does not fit.
        if (!b) return !(*no_memory = true);
        std::memcpy(b, &n, 4);
        for (uint32_t i = 0; i < n; i++) {
          unsigned x;
          if (std::sscanf(h.c_str() + 2 * i, "%2x", &x) != 1) {
            // The block is not yet in *out, so nobody else would free it.
            vm_mem_free(host.heap, b);
            return false;
          }
          b[4 + i] = (uint8_t)x;
        }
        *out = VmValue{(intptr_t)b, VM_VF_POINTER, VM_T_BLOB};
        return true;
      }
      // Text has to be quoted, which keeps a bare word such as null or hex:00 from being mistaken
      // for a string.
      if (!quoted) return false;
      if (vm_string_value(host.heap, widen(word).c_str(), out) != 0) return !(*no_memory = true);
      return true;
    case 'o': {
      VmObject* o = quoted ? nullptr : object_named(host, word);
      if (!o) return false;
      // run_call() releases each argument after the call. This reference is the one it gives back,
      // so the script's own object stays alive.
      vm_object_addref(o);
      vm_object_value(o, out);
      return true;
    }
    // A reference argument, written @NAME. The variable's value moves into a reference cell that
    // the export may overwrite, and run_call() moves the result back under the name afterwards.
    case 'R': {
      if (quoted || word.size() < 2 || word[0] != '@') return false;
      *array_name = word.substr(1);
      VmValue initial;
      auto it = host.arrays.find(*array_name);
      if (it != host.arrays.end()) {
        initial = it->second;
        // The value now belongs to the reference. Leaving the entry in the map would give it two
        // owners.
        host.arrays.erase(it);
      } else {
        // A name not used before starts as a null of any type, so a script need not declare its
        // arrays.
        vm_null_value(VM_T_ANY, &initial);
      }
      if (vm_event_arg_ref(host.heap, &initial, out) != 0) return !(*no_memory = true);
      return true;
    }
    default: return false;
  }
}

/* Prints an event as it fires: its number, and a received message's sender and text. */
int32_t print_event(VmObject*, VmValue* args, int32_t count, void* data) {
  // The slot that add_events() registered for this object and event number.
  auto* slot = static_cast<EventSlot*>(data);
  (*slot->fired)++;
  std::printf("%s: event %d", slot->object.c_str(), slot->id);
  // Only the received event of a message session is registered with two arguments, the sender and
  // the message; the others print just their number.
  if (count == 2) {
    VmObject* address = vm_value_object(&args[0]);
    VmObject* message = vm_value_object(&args[1]);
    std::printf(" from %s type %d: %s", show_value(vm_obj_get(address, 2)).c_str(), (int)vm_obj_get_int(address, 1),
                show_value(vm_obj_get(message, 1)).c_str());
  }
  std::printf("\n");
  // Flushed at once, since events can fire in the middle of a step and the per-line flush in
  // qxgf_ext() comes only after it.
  std::fflush(stdout);
  return 0;
}

/* The script of a phone object: events 0 to 26 print as they fire (a session's event 23
 * takes the sender and the message). */
void add_events(ExtHost& host, const std::string& name, VmObject* o) {
  uint16_t cls = vm_object_class(o);
  // Objects of other classes get no handlers, so this can be called for each new object.
  if (cls != PHN_CLASS_PHONE_CALL && cls != PHN_CLASS_SMS_SESSION) return;
  int16_t two[2] = {PHN_CLASS_SMS_ADDRESS, PHN_CLASS_SMS_MESSAGE};
  for (int id = 0; id <= (cls == PHN_CLASS_PHONE_CALL ? PHN_EVENT_CALL_DISCONNECTED : PHN_EVENT_SMS_RECEIVED); id++) {
    // The slot keeps a copy of the name. If the script later gives the name to another object,
    // events of the old one still print under it.
    host.slots.push_back(std::make_unique<EventSlot>(EventSlot{name, id, &host.fired}));
    // The handler's argument types have to be declared when it is registered; only this event
    // passes any.
    bool received = cls == PHN_CLASS_SMS_SESSION && id == PHN_EVENT_SMS_RECEIVED;
    vm_event_register(o, widen("event" + std::to_string(id)).c_str(), received ? two : nullptr, received ? 2 : 0,
                      print_event, host.slots.back().get());
  }
}

/* wait [N] [MS]: dispatches messages until N events (1) fired since the last wait, or MS
 * milliseconds (2000) passed, which fails the step. */
bool run_wait(ExtHost& host, const std::vector<std::string>& w) {
  int want = w.size() > 1 ? std::atoi(w[1].c_str()) : 1;
  int ms = w.size() > 2 ? std::atoi(w[2].c_str()) : 2000;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Messages are dispatched before the count and the clock are looked at, so even a wait of 0 ms
    // sees events that are already queued.
    qx_pump();
    if (host.fired >= want) break;
    if (std::chrono::steady_clock::now() >= end) {
      int got = host.fired;
      // A failed wait uses up what did fire, so those events do not count towards a later wait.
      host.fired = 0;
      return host.error("waited " + std::to_string(ms) + " ms for " + std::to_string(want) + " events, " +
                        std::to_string(got) + " fired");
    }
    // Sleeps until a message arrives, but at most 20 ms, so the deadline is checked regularly even
    // when nothing comes.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
  }
  // Surplus events carry over: if 3 fired and 2 were wanted, the next wait starts with 1.
  host.fired -= want;
  return true;
}

/* The peer's steps: ring NUMBER [NAME], callerinfo, connect, hangup, idle. */
bool run_peer(ExtHost& host, const std::vector<std::string>& w) {
  int r = -1;
  if (w[0] == "ring" && (w.size() == 2 || w.size() == 3)) {
    std::u16string name = w.size() == 3 ? widen(w[2]) : u"";
    // Without a NAME word the pointer is null, which differs from passing an empty name.
    r = qx_line_peer_offer(widen(w[1]).c_str(), w.size() == 3 ? name.c_str() : nullptr);
    return r == 0 || host.error("no line is open to ring");
  }
  // The remaining steps take no operands. A ring with the wrong number of words also ends here.
  if (w.size() != 1) return host.error("unknown step: " + w[0]);
  // The last branch stands for idle without testing for it, because run_line() passes on only the
  // five peer verbs. A new verb needs its own branch here.
  if (w[0] == "callerinfo") r = qx_line_peer_caller_info();
  else if (w[0] == "connect") r = qx_line_peer_connect();
  else if (w[0] == "hangup") r = qx_line_peer_disconnect();
  else r = qx_line_peer_idle();
  return r == 0 || host.error("no call for " + w[0]);
}

/* call NAME EXPORT [ARG ...] [-> VAR] */
bool run_call(ExtHost& host, const std::vector<std::string>& w, const std::vector<bool>& q) {
  // The bare word null calls the export without an object, so a script can test that case; any
  // other name must exist.
  VmObject* self = w[1] == "null" ? nullptr : object_named(host, w[1]);
  if (!self && w[1] != "null") return host.error("no object " + w[1]);
  const Export* ex = find_export(w[2]);
  if (!ex) return host.error("no export " + w[2]);
  size_t last = w.size();
  std::string keep;
  // A quoted "->" is an ordinary argument. With the arrow, last moves back by two, so the argument
  // loop below ends before it.
  if (last >= 2 && w[last - 2] == "->" && !q[last - 2]) {
    keep = w[last - 1];
    last -= 2;
  }
  /* the signature's letters, R with its type letter as one */
  std::vector<char> kinds;
  // Makes one entry per argument so that kinds can be indexed by argument position. A signature
  // "i?sRl" gives i, s and R: the ? is skipped and the l is consumed with its R.
  for (const char* a = ex->args; *a; a++) {
    if (*a == '?') continue;
    kinds.push_back(*a);
    if (*a == 'R') a++;
  }
  std::vector<VmValue> args;
  std::vector<std::string> array_names;
  // Fewer arguments than the signature has are let through, and the export sees the smaller argc.
  // Words 0 to 2 are the verb, the object and the export, hence the 3.
  bool ok = last - 3 <= kinds.size();
  if (!ok) host.error(w[2] + " takes at most " + std::to_string(kinds.size()) + " arguments");
  for (size_t i = 3; ok && i < last; i++) {
    VmValue v;
    std::string array_name;
    bool no_memory = false;
    // On failure the loop stops, but the arguments already made stay in args, and the loop at the
    // end of the function gives them back.
    if (!argument(host, kinds[i - 3], w[i], q[i], &v, &array_name, &no_memory)) {
      ok = host.error(no_memory ? "out of memory"
                                : "argument " + std::to_string(i - 2) + " of " + w[2] + " does not fit: " + w[i]);
      break;
    }
    args.push_back(v);
    array_names.push_back(array_name);
  }
  if (ok) {
    VmCall call{};
    call.heap = host.heap;
    call.self = self;
    call.argc = (int32_t)args.size();
    call.args = args.data();
    // The return value is not used; the outcome is read from the call's fault and returned fields
    // and its result.
    ex->fn(&call, call.argc);
    if (call.fault) ok = host.error(w[2] + " misread its arguments");
    std::printf("%s: %s\n", w[2].c_str(), call.returned ? show_value(&call.result).c_str() : "no result");
    // An object result gets a name, VAR or "_" when none was given, so that the following steps
    // can use it.
    if (VmObject* o = vm_value_object(&call.result)) {
      std::string name = keep.empty() ? "_" : keep;
      // The new reference is taken before the old holder of the name is released, because both may
      // be the same object.
      vm_object_addref(o);
      if (host.objects.count(name)) vm_object_release(host.objects[name]);
      host.objects[name] = o;
    }
    vm_value_release(host.heap, &call.result);
  }
  // Runs after a failed step as well. The array variables left the map in argument(), and only
  // this loop puts them back.
  for (size_t i = 0; i < args.size(); i++) {
    if (!array_names[i].empty()) {   /* the array variable takes the reference's value */
      VmValue* cell = vm_event_ref(&args[i]);
      VmValue value = *cell;
      // Emptying the cell first leaves the value with the local copy, so freeing the reference
      // does not take the array along.
      vm_null_value(VM_T_ANY, cell);
      vm_event_arg_free(host.heap, &args[i]);
      if (VmArray* a = vm_value_array(&value)) {
        std::printf("%s = %s\n", array_names[i].c_str(), show_value(&value).c_str());
        for (int32_t k = 1; k <= a->count; k++)
          std::printf("%s[%d] = %s\n", array_names[i].c_str(), (int)k, show_value(vm_array_item(a, k)).c_str());
      }
      host.arrays[array_names[i]] = value;
    } else {
      vm_value_release(host.heap, &args[i]);
    }
  }
  return ok;
}

/* set NAME.N VALUE */
bool run_set(ExtHost& host, const std::string& target, const std::string& word, bool quoted) {
  // The last dot separates the number, so items[1].3 means variable 3 of the first element of
  // items.
  size_t dot = target.rfind('.');
  VmObject* o = dot == std::string::npos ? nullptr : object_named(host, target.substr(0, dot));
  int n = dot == std::string::npos ? 0 : std::atoi(target.c_str() + dot + 1);
  if (!o || n < 1) return host.error("no variable " + target);
  // The variable's declared type, not the look of the word, decides how the word is read.
  uint16_t type = vm_obj_var_type(o, n);
  if (!quoted && word == "null") return vm_obj_set_null(o, n) == 0 || host.error("cannot set " + target);
  bool ok = false;
  switch (type) {
    case VM_T_STRING:
      if (quoted && vm_obj_set_string(o, n, widen(word).c_str()) != 0) return host.error("out of memory");
      ok = quoted;
      break;
    case VM_T_LONG: case VM_T_INT: {
      char* end;
      long v = std::strtol(word.c_str(), &end, 10);
      ok = !quoted && !word.empty() && !*end &&
           (type == VM_T_LONG ? vm_obj_set_long(o, n, (int32_t)v) : vm_obj_set_int(o, n, (int16_t)v)) == 0;
      break;
    }
    // Booleans go through the integer setter as 1 or 0.
    case VM_T_BOOLEAN: ok = !quoted && (word == "true" || word == "false") && vm_obj_set_int(o, n, word == "true") == 0; break;
    // Quotes are optional here, but a value with a time needs them, since its blank would
    // otherwise split it into two words.
    case VM_T_DATETIME: {
      VmDateTime t;
      ok = parse_date(word, &t) && vm_obj_set_datetime(o, n, &t) == 0;
      break;
    }
    default: break;
  }
  return ok || host.error("value " + word + " does not fit " + target);
}

// Runs one step and returns false after a message, which ends the script. Verbs are matched
// together with their word count, so a known verb with too few or too many words falls through to
// "unknown step".
bool run_line(ExtHost& host, const std::vector<std::string>& w, const std::vector<bool>& q) {
  const std::string& verb = w[0];
  if (verb == "new" && w.size() == 3) {
    uint16_t id = vm_class_find(w[2].c_str());
    if (!id) return host.error("no class " + w[2]);
    VmObject* o = vm_object_create(host.heap, id);
    if (!o) return host.error("cannot make " + w[2]);
    // The map holds one reference per name, so the former object is released before the name is
    // reused.
    if (host.objects.count(w[1])) vm_object_release(host.objects[w[1]]);
    host.objects[w[1]] = o;
    // Handlers are in place before the CreateObject export runs, so events fired during it print
    // too.
    add_events(host, w[1], o);
    std::printf("%s = %s\n", w[1].c_str(), w[2].c_str());
    /* a class of plain values (SMSAddress, SMSMessage) has no CreateObject: nothing to call */
    std::string create = "fn" + std::string(vm_class_name(id)) + "_CreateObject";
    if (!find_export(create)) return true;
    return run_call(host, {"call", w[1], create}, std::vector<bool>(3, false));
  }
  if (verb == "window" && w.size() == 2) {
    // Registered once per process, however many windows a script makes. Both the system's window
    // class and the object class must register, or each window step fails.
    static const bool ready = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = DefWindowProcW;
      wc.lpszClassName = kWindowClassName;
      return RegisterClassW(&wc) != 0 && vm_class_register(kWindowClass, "Window", nullptr, 0, nullptr) == 0;
    }();
    HWND window = ready ? CreateWindowExW(0, kWindowClassName, u"", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                                          nullptr)
                        : nullptr;
    VmObject* o = window ? vm_object_create(host.heap, kWindowClass) : nullptr;
    if (!o) {
      // The window is not in host.windows yet, so the destructor would not reach it.
      if (window) DestroyWindow(window);
      return host.error("cannot make the window " + w[1]);
    }
    // The window belongs to the host until the end of the run; freeing its object or reusing the
    // name does not close it.
    host.windows.push_back(window);
    vm_object_set_hwnd(o, window);
    if (host.objects.count(w[1])) vm_object_release(host.objects[w[1]]);
    host.objects[w[1]] = o;
    std::printf("%s = Window hwnd=%lu\n", w[1].c_str(), (unsigned long)(uintptr_t)window);
    return true;
  }
  if (verb == "free" && w.size() == 2) {
    VmObject* o = host.objects.count(w[1]) ? host.objects[w[1]] : nullptr;
    if (!o) return host.error("no object " + w[1]);
    std::string destroy = std::string("fn") + vm_class_name(vm_object_class(o)) + "_DestroyObject";
    // The DestroyObject export needs a live object, so it runs before the reference is dropped.
    // Classes without such an export are simply released.
    bool ok = !find_export(destroy) || run_call(host, {"call", w[1], destroy}, std::vector<bool>(3, false));
    // Done even when the export failed, so the name is gone either way.
    vm_object_release(o);
    host.objects.erase(w[1]);
    return ok;
  }
  if (verb == "call" && w.size() >= 3) return run_call(host, w, q);
  if (verb == "set" && w.size() == 3) return run_set(host, w[1], w[2], q[2]);
  if (verb == "show" && w.size() == 2) {
    size_t dot = w[1].rfind('.');
    VmObject* o = dot == std::string::npos ? nullptr : object_named(host, w[1].substr(0, dot));
    int n = o ? std::atoi(w[1].c_str() + dot + 1) : 0;
    if (!o || n < 1) return host.error("no variable " + w[1]);
    std::printf("%s = %s\n", w[1].c_str(), show_value(vm_obj_get(o, n)).c_str());
    return true;
  }
  if (verb == "os" && w.size() == 2 && (w[1] == "4" || w[1] == "5")) {
    qx_set_os_version((DWORD)std::atoi(w[1].c_str()), w[1] == "4" ? 2 : 0);
    return true;
  }
  if (verb == "fail" && (w.size() == 3 || w.size() == 4)) {
    int nth = w.size() == 4 ? std::atoi(w[3].c_str()) : 1;
    return qx_poom_fail(w[1].c_str(), std::atoi(w[2].c_str()), nth) == 0 || host.error("cannot fail " + w[1]);
  }
  if (verb == "answer" && w.size() == 3) {   /* answer NAME CLASS: the stored item also answers CLASS's interface */
    VmObject* o = object_named(host, w[1]);
    uint16_t id = vm_class_find(w[2].c_str());
    int type = id == POOM_CLASS_APPT ? olAppointmentItem : id == POOM_CLASS_CONTACT ? olContactItem
               : id == POOM_CLASS_TASK ? olTaskItem : 0;
    if (!o || !type) return host.error("answer needs a stored item and POOMAppt, POOMContact or POOMTask");
    return qx_poom_also_answer(vm_obj_get_long(o, 3), type) == 0 || host.error(w[1] + " is not stored");
  }
  if (verb == "log" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
    qx_poom_log_enable(w[1] == "on");
    qx_poom_log_clear();
    return true;
  }
  if (verb == "log" && w.size() == 1) {
    std::fputs(qx_poom_log(), stdout);
    // Emptied after printing, so each log step shows what was recorded since the previous one.
    qx_poom_log_clear();
    return true;
  }
  if (verb == "ring" || verb == "callerinfo" || verb == "connect" || verb == "hangup" || verb == "idle")
    return run_peer(host, w);
  if (verb == "wait" && w.size() <= 3) return run_wait(host, w);
  if (verb == "sms" && (w.size() == 3 || w.size() == 5)) {
    // The short form, sms FROM TEXT, stands for type 1 and id 0. The long form adds both after the
    // text.
    int32_t type = w.size() == 5 ? std::atoi(w[3].c_str()) : 1, id = w.size() == 5 ? std::atoi(w[4].c_str()) : 0;
    intptr_t answer = qx_sms_deliver(widen(w[1]).c_str(), type, id, widen(w[2]).c_str());
    if (answer == -1) return host.error("no message sink is open");
    if (answer == QX_SMS_SINK_NO_MEMORY) return host.error("the received message was not delivered: out of memory");
    std::printf("sms: %d\n", (int)answer);
    return true;
  }
  if (verb == "log" && w.size() == 2 && w[1] == "line") {
    std::fputs(qx_line_sim_log(), stdout);
    qx_line_sim_log_clear();
    return true;
  }
  if (verb == "peer" && w.size() == 2) return qx_poom_peer_open(w[1].c_str()) == 0 || host.error("cannot open " + w[1]);

  std::string why;   /* the simulated SIM card and call log (ext_device.cpp) */
  // The result has three meanings: positive for a step done, negative for one that failed with its
  // reason in why, and 0 for a verb it does not know, which falls through to the last message.
  if (int done = ext_device_step(w, q, &why)) return done > 0 || host.error(why);
  return host.error("unknown step: " + verb);
}

}  // namespace

int qxgf_ext(int argc, char** argv) {
  const char* script = nullptr;
  const char* store = nullptr;
  for (int i = 2; i < argc; i++) {
    if (std::strcmp(argv[i], "--store") == 0) {
      if (!(store = flag_operand(argc, argv, &i))) return QXGF_USAGE;
    } else if (!script && argv[i][0] != '-') {
      script = argv[i];
    } else {
      unknown_word(argv[i]);
      return QXGF_USAGE;
    }
  }
  if (!script) return usage_error("SCRIPT missing"), QXGF_USAGE;
  arm_allocation_failure();
  LineReader in(script);
  if (!in.is_open()) {
    std::fprintf(stderr, "qxgf ext: cannot read %s\n", script);
    return 1;
  }
  std::string missing;
  // Comes before anything is opened or installed, so the early return has nothing to undo.
  if (!open_extension_libraries(missing)) {
    std::fprintf(stderr, "qxgf ext: %s\n", missing.c_str());
    return 1;
  }
  ext_device_start();

  if (qx_poom_store_open(store) != 0) return 1;
  qx_line_sim_install(QX_LINE_FN_ALL);   /* the phone classes meet the simulated services */
  qx_sms_sim_install(QX_SMS_FN_ALL);
  qx_calllog_sim_install(QX_CALLLOG_FN_ALL);
  int status = 0;
  {
    // The inner block makes the host's destructor run, releasing objects and windows, before the
    // store and the simulated services are closed below.
    ExtHost host;
    std::string text;
    while (in.next(&text)) {
      host.line++;
      std::vector<std::string> words;
      std::vector<bool> quoted;
      // Ends the script, as a failing step does; the lines after it are not run.
      if (!split(text, &words, &quoted)) {
        host.error("a quote is not closed");
        break;
      }
      if (words.empty()) continue;
      if (!run_line(host, words, quoted)) break;
      std::fflush(stdout);
    }
    status = host.failed ? 1 : 0;
    // This has to come before the host is destroyed, since it needs the objects and the heap. It
    // runs after a failed script too, and leaves the references to the destructor.
    for (auto& [name, o] : host.objects) {   /* sessions leave COM as the VM's teardown would */
      if (vm_object_class(o) == POOM_CLASS_SESSION) {
        VmCall call{};
        call.heap = host.heap;
        call.self = o;
        extension_libraries.poom_destroy(&call, 0);
        vm_value_release(host.heap, &call.result);
      }
    }
  }
  qx_poom_peer_close();
  qx_poom_store_close();
  qx_sim_close();
  return status;
}
