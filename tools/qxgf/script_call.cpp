/* script_call.cpp - the call step of a window script: the Gridform's script methods found by
 * name in the engine's binding table, the literals of a call read into values of the types
 * the method declares, one call record per call as the virtual machine makes it, and the
 * line that shows what the call left. */
#include "script_call.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "api/host_support.h"
#include "host.h"
#include "window_script.h"

namespace {

#define GRIDFORM_CLASS 0x407D             /* the script class of a Gridform control */
#define BUFFER_TYPE 0x4002                /* enumerated: a buffer (0 primary, 1 delete, 2 filter) */
#define ENUM_FLAGS 0x0502                 /* flags of an enumerated value */

/* A method of the engine's binding table (api/host_support.h): its name, export and the
 * letters of its declared arguments. */
using Method = GFHostMethod;

/* A call an on step keeps for an event: played on window with the words after "call". */
struct EventCall {
  int code;
  HWND window;
  std::string rest;
};

/* What the calls share: the call heap, the application context with its restriction word,
 * a script object per Gridform window, the reference variables, the Gridforms made and the
 * calls kept for events. */
struct Machine {
  VM_HEAP heap = nullptr;
  VmAppContext app{};
  std::map<HWND, VmObject*> objects;
  std::map<std::string, VmValue> variables;   /* @name -> by-reference record (its cell) */
  std::map<std::string, HWND> gridforms;      /* gridform and child steps' windows by name */
  std::map<std::string, VmObject*> transactions;   /* transaction steps' objects by name */
  std::map<std::string, bool> children;       /* the names child steps gave: their windows
                                                 go with their owners' */
  const char* creating = nullptr;             /* the name of the Gridform being made */
  const char* calling = nullptr;              /* the name of the Gridform a call runs on: a
                                                 window its call makes carries it */
  HWND main = nullptr;                        /* the script's own Gridform */
  std::vector<EventCall> event_calls;         /* in the order the on steps kept them */
  bool in_event_call = false;                 /* an event's calls are being played */
  VmTransaction* transaction = nullptr;       /* the host's, which the script's Gridform uses */
};
Machine machine;

VM_HEAP call_heap() {
  if (!machine.heap) machine.heap = vm_heap_create(0);
  return machine.heap;
}

/* Frees the engine's record of a Gridform script object as the object goes. */
void free_storage(VmObject* object) {
  VmCall call{};
  call.self = object;
  gfDestroyObjectStorage(&call);
}

/* The script object standing for a Gridform window, made once. As a script's Gridform
 * object it is the control's own, from which the engine makes the objects its events carry
 * (the object under the mouse). */
VmObject* object_of(HWND window) {
  VmObject*& o = machine.objects[window];
  if (!o) {
    o = vm_object_new(call_heap(), GRIDFORM_CLASS, free_storage);
    vm_object_set_hwnd(o, window);
    if (o) gfCreateObjectStorage(window, o, call_heap());
  }
  return o;
}

/* ---- Literals --------------------------------------------------------------------------- */

/* One literal as written: a number, "text", null, true or false, a date or time, an array
 * [a,b], a reference @name, or a Gridform's name. */
struct Literal {
  enum Kind { NUMBER, TEXT, NONE, BOOLEAN, DATE, TIME, DATETIME, ARRAY, REFERENCE, NAME } kind;
  std::string text;                       /* the text, the reference's or object's name */
  double number = 0;
  bool whole = false;                     /* a number without a fraction or exponent */
  VmDateTime moment{};
  std::vector<Literal> items;
};

/* Reads digits [from, to) of text as a number in [low, high]. */
bool read_digits(const std::string& text, size_t from, size_t to, int low, int high, int* out) {
  if (to > text.size() || from >= to) return false;
  int n = 0;
  for (size_t i = from; i < to; i++) {
    if (text[i] < '0' || text[i] > '9') return false;
    n = n * 10 + (text[i] - '0');
  }
  *out = n;
  return n >= low && n <= high;
}

/* yyyy-mm-dd, hh:mm:ss or yyyy-mm-ddThh:mm:ss. */
bool read_moment(const std::string& word, Literal* out) {
  VmDateTime t{};
  int y, m, d, h, mi, s;
  size_t at = 0;
  bool date = word.size() >= 10 && word[4] == '-' && word[7] == '-';
  if (date) {
    if (!read_digits(word, 0, 4, 1, 9999, &y) || !read_digits(word, 5, 7, 1, 12, &m) ||
        !read_digits(word, 8, 10, 1, 31, &d))
      return false;
    t.year = (int16_t)(y - 1900), t.month = (uint8_t)(m - 1), t.day = (uint8_t)d;
    at = 10;
    if (at < word.size() && word[at] != 'T') return false;
    if (at < word.size()) at++;
  } else {
    t.year = VM_NO_DATE;
  }
  bool time = at < word.size();
  if (time) {
    if (word.size() != at + 8 || word[at + 2] != ':' || word[at + 5] != ':' ||
        !read_digits(word, at, at + 2, 0, 23, &h) || !read_digits(word, at + 3, at + 5, 0, 59, &mi) ||
        !read_digits(word, at + 6, at + 8, 0, 59, &s))
      return false;
    t.hour = (uint8_t)h, t.minute = (uint8_t)mi, t.second = (uint8_t)s;
  } else {
    t.hour = VM_NO_TIME;
  }
  out->kind = date && time ? Literal::DATETIME : date ? Literal::DATE : Literal::TIME;
  out->moment = t;
  return true;
}

/* A bare word: a number, null, true, false, a date or time, @name, or a name. */
bool read_word(const std::string& word, Literal* out) {
  if (word == "null") return out->kind = Literal::NONE, true;
  if (word == "true" || word == "false") {
    out->kind = Literal::BOOLEAN;
    out->number = word == "true";
    return true;
  }
  if (word[0] == '@' || std::isalpha((unsigned char)word[0])) {
    for (size_t i = 1; i < word.size(); i++)
      if (!std::isalnum((unsigned char)word[i]) && word[i] != '_') return false;
    out->kind = word[0] == '@' ? Literal::REFERENCE : Literal::NAME;
    out->text = word[0] == '@' ? word.substr(1) : word;
    return !out->text.empty();
  }
  if (word.find(':') != std::string::npos || (word.size() >= 10 && word[4] == '-')) return read_moment(word, out);
  char* end = nullptr;
  out->number = std::strtod(word.c_str(), &end);
  out->kind = Literal::NUMBER;
  out->whole = word.find_first_of(".eE") == std::string::npos;
  return *end == 0 && (std::isdigit((unsigned char)word[0]) || word[0] == '-') && std::isfinite(out->number);
}

/* Reads one literal of line from *at on; in an array, a comma or ] also ends a word. */
bool read_literal(const std::string& line, size_t* at, bool in_array, Literal* out, std::string* why) {
  size_t i = *at;
  if (line[i] == '"') {                   /* "text": \" \\ \t \n inside */
    out->kind = Literal::TEXT;
    for (i++; i < line.size() && line[i] != '"'; i++) {
      char c = line[i];
      if (c == '\\' && i + 1 < line.size()) {
        c = line[++i];
        c = c == 't' ? '\t' : c == 'n' ? '\n' : c;
      }
      out->text += c;
    }
    if (i >= line.size()) return *why = "a text without its closing quote", false;
    *at = i + 1;
    return true;
  }
  if (line[i] == '[') {                   /* [a, b, ...] of scalars */
    out->kind = Literal::ARRAY;
    for (i++;;) {
      while (i < line.size() && std::isspace((unsigned char)line[i])) i++;
      if (i < line.size() && line[i] == ']' && out->items.empty()) break;
      Literal item;
      if (i >= line.size() || !read_literal(line, &i, true, &item, why)) return *why = why->empty() ? "an array without its ]" : *why, false;
      if (item.kind == Literal::ARRAY || item.kind == Literal::REFERENCE)
        return *why = "an array holds only plain values", false;
      out->items.push_back(item);
      while (i < line.size() && std::isspace((unsigned char)line[i])) i++;
      if (i < line.size() && line[i] == ',') {
        i++;
        continue;
      }
      if (i < line.size() && line[i] == ']') break;
      return *why = "an array without its ]", false;
    }
    *at = i + 1;
    return true;
  }
  size_t start = i;
  while (i < line.size() && !std::isspace((unsigned char)line[i]) && !(in_array && (line[i] == ',' || line[i] == ']'))) i++;
  *at = i;
  if (i == start || !read_word(line.substr(start, i - start), out)) return *why = "a literal that does not read", false;
  return true;
}

/* ---- Values of the declared types ----------------------------------------------------------- */

VmValue plain(intptr_t word, uint16_t flags, uint16_t type) { return VmValue{word, flags, type}; }
VmValue null_of(uint16_t type) {
  VmValue v;
  vm_null_value(type, &v);
  return v;
}

/* A whole number in [low, high]. */
bool whole_in(const Literal& l, double low, double high) {
  return l.kind == Literal::NUMBER && l.whole && l.number >= low && l.number <= high;
}

/* The Gridform window a name stands for: "this" the script's, else a gridform step's. */
HWND window_named(const std::string& name, HWND self) {
  if (name == "this") return self;
  auto found = machine.gridforms.find(name);
  return found == machine.gridforms.end() ? nullptr : found->second;
}

/* A value of any type from the literal itself: a whole number a long (a double beyond
 * its range), other numbers doubles. */
bool any_value(const Literal& l, HWND self, VmValue* out) {
  VmDateTime* t;
  switch (l.kind) {
    case Literal::NUMBER:
      if (whole_in(l, INT32_MIN, INT32_MAX)) *out = plain((int32_t)l.number, VM_VF_LONG, VM_T_LONG);
      else vm_double_value(l.number, out);
      return true;
    case Literal::TEXT: return vm_string_value(call_heap(), qxgf_script_utf16(l.text).c_str(), out) == 0;
    case Literal::NONE: *out = null_of(VM_T_ANY); return true;
    case Literal::BOOLEAN: *out = plain((intptr_t)l.number, VM_VF_PLAIN, VM_T_BOOLEAN); return true;
    case Literal::DATE: case Literal::TIME: case Literal::DATETIME:
      t = (VmDateTime*)vm_mem_alloc(call_heap(), sizeof(VmDateTime), 0);
      if (!t) return false;
      *t = l.moment;
      *out = plain((intptr_t)t, VM_VF_POINTER,
                   l.kind == Literal::DATE ? VM_T_DATE : l.kind == Literal::TIME ? VM_T_TIME : VM_T_DATETIME);
      return true;
    case Literal::ARRAY: {
      VmArray* a = vm_array_create(call_heap(), (int32_t)l.items.size());
      if (!a) return false;
      a->element_type = VM_T_ANY;
      vm_array_value(a, out);
      for (size_t k = 0; k < l.items.size(); k++)
        if (!any_value(l.items[k], self, vm_array_item(a, (int32_t)k + 1))) return false;
      return true;
    }
    case Literal::NAME: {
      HWND w = window_named(l.text, self);
      if (!w) return false;
      VmObject* o = object_of(w);
      vm_object_addref(o);                /* the argument's release gives it back */
      vm_object_value(o, out);
      return true;
    }
    case Literal::REFERENCE: return false;
  }
  return false;
}

/* The reference variable @name: made on first use with the zero of its type (an empty
 * text for a variable of any type, which a blob method then fills with blob text). */
bool reference(const std::string& name, char type, VmValue* out) {
  auto found = machine.variables.find(name);
  if (found == machine.variables.end()) {
    VmValue initial = type == 'l' ? plain(0, VM_VF_LONG, VM_T_LONG) : plain(0, VM_VF_PLAIN, VM_T_INT);
    if ((type == 's' || type == 'a') && vm_string_value(call_heap(), u"", &initial)) return false;
    if (type == 'o') {                    /* an object variable holds an object of its own */
      VmObject* o = vm_object_new(call_heap(), GRIDFORM_CLASS, nullptr);
      if (!o) return false;
      vm_object_value(o, &initial);
    }
    if (type == 'b') {                    /* an empty blob: {length 0} */
      auto* blob = (uint32_t*)vm_mem_alloc(call_heap(), sizeof(uint32_t), 0);
      if (!blob) return false;
      *blob = 0;
      initial = plain((intptr_t)blob, VM_VF_POINTER, VM_T_BLOB);
    }
    VmValue ref;
    if (vm_event_arg_ref(call_heap(), &initial, &ref)) return false;
    found = machine.variables.emplace(name, ref).first;
  }
  *out = found->second;
  return true;
}

/* A copy of the current value of the variable @name (a text or a blob copied into the call
 * heap), for an argument of any type; false for a variable never used. */
bool variable_value(const std::string& name, VmValue* out) {
  auto found = machine.variables.find(name);
  if (found == machine.variables.end()) return false;
  const VmValue* v = vm_event_ref(&found->second);
  if (!v) return false;
  *out = *v;
  if (vm_value_is_null(v) || (v->flags & 0x1C00) != 0x0C00) return true;
  if (v->type == VM_T_STRING) return vm_string_value(call_heap(), vm_value_text(v), out) == 0;
  if (v->type != VM_T_BLOB) return false;
  uint32_t length;
  std::memcpy(&length, (const void*)v->value, 4);
  void* copy = vm_mem_alloc(call_heap(), 4 + (size_t)length, 0);
  if (!copy) return false;
  std::memcpy(copy, (const void*)v->value, 4 + (size_t)length);
  out->value = (intptr_t)copy;
  return true;
}

/* Reads a literal as the declared type; false when it does not fit. */
bool typed_value(const Literal& l, const char* type, HWND self, VmValue* out) {
  bool null = l.kind == Literal::NONE;
  switch (*type) {
    case 'l': if (null) return *out = null_of(VM_T_LONG), true;
      return whole_in(l, INT32_MIN, INT32_MAX) && (*out = plain((int32_t)l.number, VM_VF_LONG, VM_T_LONG), true);
    case 'i': if (null) return *out = null_of(VM_T_INT), true;
      return whole_in(l, INT16_MIN, INT16_MAX) && (*out = plain((int16_t)l.number, VM_VF_PLAIN, VM_T_INT), true);
    case 'b': if (null) return *out = null_of(VM_T_BOOLEAN), true;
      return l.kind == Literal::BOOLEAN && any_value(l, self, out);
    case 's': if (null) return *out = null_of(VM_T_STRING), true;
      return l.kind == Literal::TEXT && any_value(l, self, out);
    case 'c': if (null) return *out = null_of(VM_T_INT), true;
      if (l.kind == Literal::TEXT) return any_value(l, self, out);
      return whole_in(l, INT16_MIN, INT16_MAX) && (*out = plain((int16_t)l.number, VM_VF_PLAIN, VM_T_INT), true);
    case 'e':                             /* the bindings read any enumerated type alike */
      if (null) return *out = plain(0, ENUM_FLAGS | VM_VF_NULL, BUFFER_TYPE), true;
      return whole_in(l, 0, INT16_MAX) && (*out = plain((int16_t)l.number, ENUM_FLAGS, BUFFER_TYPE), true);
    case 'a': return l.kind == Literal::REFERENCE ? variable_value(l.text, out) : any_value(l, self, out);
    case 'o': case 'O': if (null) return *out = plain(0, VM_VF_POINTER | VM_VF_NULL, GRIDFORM_CLASS), true;
      return l.kind == Literal::NAME && any_value(l, self, out);
    case 'R': return l.kind == Literal::REFERENCE && reference(l.text, type[1], out);
  }
  return false;
}

const char* type_name(const char* type) {
  switch (*type) {
    case 'l': return "a long";
    case 'i': return "an integer";
    case 'b': return "true or false";
    case 's': return "a \"text\"";
    case 'c': return "a column number or \"name\"";
    case 'e': return "a number (enumerated)";
    case 'o': case 'O': return "a Gridform (this or a gridform step's name)";
    case 'R': return "a reference @name";
    case 'a': return "a value (or a variable @name)";
    default: return "a value";
  }
}

/* ---- What a call left ----------------------------------------------------------------------- */

/* A text in double quotes; a long blob text is cut after 32 digits and says its bytes
 * ("SXBLOB0102...", 1234 bytes), so that a state stays one short line. */
std::string shown_text(const WCHAR* text) {
  size_t units = std::char_traits<char16_t>::length(text);
  if (units <= 70 || std::char_traits<char16_t>::compare(text, u"SXBLOB", 6) != 0) return qxgf_script_quoted(text);
  std::u16string head(text, 38);
  return qxgf_script_quoted((head + u"...").c_str()) + " (" + std::to_string((units - 6) / 2) + " bytes)";
}

/* A value as "type value" ("long 3", "string \"x\"", "double null"). */
std::string shown(const VmValue* v) {
  char buf[64];
  std::string kind;
  switch (v->type) {
    case VM_T_INT: kind = "integer"; break;
    case VM_T_LONG: kind = "long"; break;
    case VM_T_BOOLEAN: kind = "boolean"; break;
    case VM_T_DOUBLE: kind = "double"; break;
    case VM_T_DECIMAL: kind = "decimal"; break;
    case VM_T_STRING: kind = "string"; break;
    case VM_T_DATE: kind = "date"; break;
    case VM_T_TIME: kind = "time"; break;
    case VM_T_DATETIME: kind = "datetime"; break;
    case VM_T_ANY: kind = "any"; break;
    case VM_T_BLOB: kind = "blob"; break;
    default:
      std::snprintf(buf, sizeof buf, "%s 0x%04X", (v->flags & ~VM_VF_NULL) == ENUM_FLAGS ? "enumerated" : "object", v->type);
      kind = buf;
  }
  if (vm_value_is_null(v)) return kind + " null";
  switch (v->type) {
    case VM_T_BOOLEAN: return kind + (v->value ? " true" : " false");
    case VM_T_DOUBLE: std::snprintf(buf, sizeof buf, " %.15g", vm_value_as_double(v)); return kind + buf;
    case VM_T_STRING: return kind + " " + shown_text(vm_value_text(v));
    case VM_T_BLOB: {
      uint32_t length;
      std::memcpy(&length, (const void*)v->value, 4);
      return kind + " " + std::to_string(length) + " bytes";
    }
    case VM_T_ANY: return kind;
    case VM_T_DECIMAL: {
      WCHAR text[64];
      vm_decimal_to_string(text, 64, (const VmDecimal*)v->value);
      return kind + " " + qxgf_script_utf8(text);
    }
    case VM_T_DATE: case VM_T_TIME: case VM_T_DATETIME: {
      const VmDateTime* t = (const VmDateTime*)v->value;
      std::string out = kind;
      if (v->type != VM_T_TIME) std::snprintf(buf, sizeof buf, " %04d-%02d-%02d", t->year + 1900, t->month + 1, t->day), out += buf;
      if (v->type != VM_T_DATE) std::snprintf(buf, sizeof buf, " %02d:%02d:%02d", t->hour, t->minute, t->second), out += buf;
      return out;
    }
  }
  if (v->type >= VM_T_OBJECT && (v->flags & ~VM_VF_NULL) != ENUM_FLAGS) return kind;
  return kind + " " + std::to_string((int32_t)v->value);
}

/* Prints "[NAME.]Method: result[ answer 0][ error N "text"][ @name=value ...]". */
void print_call(const char* object, const Method& m, VmCall* c, int answer, const std::vector<std::string>& refs) {
  std::string line = object ? std::string(object) + "." + m.name : m.name;
  line += ": ";
  line += c->returned ? shown(&c->result) : "none";
  if (answer != 1) line += " answer " + std::to_string(answer);
  if (c->error) line += " error " + std::to_string(c->error) + " " + qxgf_script_quoted(c->error_text);
  for (const std::string& name : refs) line += " @" + name + "=" + shown(vm_event_ref(&machine.variables[name]));
  std::printf("%s\n", line.c_str());
}

const Method* method_named(const std::string& name) {
  size_t count = 0;
  const Method* methods = gfHostMethods(&count);
  for (size_t i = 0; i < count; i++)
    if (strcasecmp(methods[i].name, name.c_str()) == 0) return &methods[i];
  return nullptr;
}

/* Releases the argument values a call was given; references stay with their variables. */
void release_args(std::vector<VmValue>& args) {
  for (VmValue& v : args)
    if (!vm_event_ref(&v)) vm_value_release(call_heap(), &v);
  args.clear();
}

/* After the script's Gridform ran Update through the host's transaction, the host ends what
 * it wrote as an application's script does: a commit after 1, a rollback after a failure. */
void end_update(bool script_gridform, const Method& m, const VmCall& c) {
  if (!machine.transaction || !script_gridform || strcasecmp(m.name, "Update") != 0 || !c.returned) return;
  if (!vm_value_is_null(&c.result) && (int32_t)c.result.value == 1) {
    if (vm_trans_commit(machine.transaction) != 0)
      std::fprintf(stderr, "qxgf: the commit after Update failed: %s\n",
                   qxgf_script_utf8(machine.transaction->error_text).c_str());
  } else {
    vm_trans_rollback(machine.transaction);
  }
}

/* After a call on the Gridform self: when the call gave its script object a new window (a
 * full state of another layout), the names and the object follow it. The script's own
 * Gridform (window) cannot move: false with *why then. */
bool follow_window(HWND self, HWND window, std::string* why) {
  auto found = machine.objects.find(self);
  if (found == machine.objects.end()) return true;
  VmObject* o = found->second;
  HWND now = vm_hwnd_from_script((uint32_t)vm_obj_get_long(o, 0));
  if (!now || now == self) return true;
  if (self == window)
    return *why = "the call put the script's Gridform into a new window; "
                  "call it on a Gridform a gridform step made",
           false;
  machine.objects.erase(found);
  machine.objects[now] = o;
  for (auto& [name, w] : machine.gridforms)
    if (w == self) w = now;
  return true;
}

/* Reads "[NAME.]METHOD ARG..." and, when run, makes the call and prints its line; when not,
 * only checks that it reads (what reading makes is released; a reference variable named
 * stays, as its first use would make it). */
bool play_call(HWND window, const std::string& rest, bool run, std::string* why) {
  size_t at = 0;
  while (at < rest.size() && std::isspace((unsigned char)rest[at])) at++;
  size_t end = at;
  while (end < rest.size() && !std::isspace((unsigned char)rest[end])) end++;
  std::string target = rest.substr(at, end - at);
  if (target.empty()) return *why = "expected METHOD ARG...", false;
  const char* object = nullptr;
  HWND self = window;
  VmObject* transaction = nullptr;        /* `this` when a transaction step's object */
  size_t dot = target.find('.');
  if (dot != std::string::npos) {         /* NAME.METHOD: a gridform or transaction step's object */
    auto found = machine.gridforms.find(target.substr(0, dot));
    auto trans = machine.transactions.find(target.substr(0, dot));
    if (trans != machine.transactions.end()) {
      object = trans->first.c_str();
      transaction = trans->second;
    } else if (found == machine.gridforms.end()) {
      return *why = "no gridform step made " + target.substr(0, dot), false;
    } else {
      object = found->first.c_str();
      self = found->second;
    }
    target.erase(0, dot + 1);
  }
  const Method* m = method_named(target);
  if (!m) return *why = "no script method " + target, false;

  std::vector<Literal> literals;
  for (at = end;;) {
    while (at < rest.size() && std::isspace((unsigned char)rest[at])) at++;
    if (at >= rest.size()) break;
    Literal l;
    if (!read_literal(rest, &at, false, &l, why)) return false;
    literals.push_back(l);
  }
  std::vector<VmValue> args;
  std::vector<std::string> refs;          /* the reference variables passed, in order */
  const char* type = m->args;
  bool optional = false;
  for (size_t k = 0; k < literals.size(); k++) {
    if (*type == '?') optional = true, type++;
    if (!*type) {
      release_args(args);
      return *why = std::string(m->name) + " takes fewer arguments", false;
    }
    VmValue v;
    if (!typed_value(literals[k], *type == '*' ? "a" : type, self, &v)) {
      release_args(args);
      return *why = "argument " + std::to_string(k + 1) + " of " + m->name + ": expected " + type_name(*type == '*' ? "a" : type), false;
    }
    args.push_back(v);
    if (*type == 'R') refs.push_back(literals[k].text), type++;
    if (*type != '*') type++;
  }
  if (*type == '?') optional = true;
  if (*type && *type != '*' && !optional) {
    release_args(args);
    return *why = std::string(m->name) + " takes more arguments (" + m->args + ")", false;
  }
  if (!run) {
    release_args(args);
    return true;
  }

  VmCall c{};
  c.heap = call_heap();
  c.self = transaction ? transaction : object_of(self);
  c.argc = (int32_t)args.size();
  c.args = args.data();
  c.app = &machine.app;
  vm_null_value(VM_T_ANY, &c.result);
  machine.main = window;
  machine.calling = transaction ? nullptr : object;
  int answer = m->fn(&c, c.argc);
  machine.calling = nullptr;
  print_call(object, *m, &c, answer, refs);
  end_update(self == window && !transaction, *m, c);
  if (c.fault) std::fprintf(stderr, "qxgf: %s misread its arguments (fault %d)\n", m->name, c.fault);
  vm_value_release(c.heap, &c.result);
  release_args(args);
  return transaction || follow_window(self, window, why);
}

}  // namespace

bool qxgf_call_step(HWND window, const std::string& rest, std::string* why) { return play_call(window, rest, true, why); }

bool qxgf_call_on_event(HWND window, int code, const std::string& rest, std::string* why) {
  if (!play_call(window, rest, false, why)) return false;
  machine.event_calls.push_back(EventCall{code, window, rest});
  return true;
}

void qxgf_call_event(int code) {
  if (machine.in_event_call) return;      /* the events of an event's calls play none */
  machine.in_event_call = true;
  for (size_t i = 0; i < machine.event_calls.size(); i++) {
    const EventCall& e = machine.event_calls[i];
    std::string why;
    if (e.code == code && !play_call(e.window, e.rest, true, &why))   /* it read when kept */
      std::fprintf(stderr, "qxgf: on 0x%X call%s: %s\n", (unsigned)code, e.rest.c_str(), why.c_str());
  }
  machine.in_event_call = false;
}

bool qxgf_gridform_step(HWND frame, HWND window, const std::string& name, const std::string& file,
                        std::string* why) {
  Literal l;
  if (name.empty() || !read_word(name, &l) || l.kind != Literal::NAME || name == "this")
    return *why = "expected a NAME", false;
  if (machine.gridforms.count(name) || machine.transactions.count(name))
    return *why = "a Gridform is named " + name + " already", false;
  GFControl* control = gfControlFromWindow(window);
  if (!control) return *why = "the window has no Gridform", false;
  WCHAR* text = nullptr;
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* copy = nullptr;
  if (!file.empty()) {                    /* a definition of its own */
    int status = 0;
    copy = compile_file(file.c_str(), &status);
    if (!copy) return *why = "the definition " + file + " did not compile", false;
  } else if (gfHostSyntax(control, call_heap(), &text) == 0 && text) {
    copy = gfHostCompile(text, (int32_t)std::char_traits<char16_t>::length(text), error, nullptr);
  }
  vm_mem_free(call_heap(), text);
  if (!copy) return *why = "the definition did not compile again: " + qxgf_script_utf8(error), false;
  RECT r{};
  GetClientRect(window, &r);
  auto named = machine.gridforms.emplace(name, nullptr).first;
  machine.creating = named->first.c_str();   /* its creation's events carry the name */
  HWND second = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD, 0, 0, r.right, r.bottom, frame,
                               (HMENU)(uintptr_t)(2 + machine.gridforms.size()), nullptr, copy);
  machine.creating = nullptr;
  if (!second) {
    machine.gridforms.erase(named);
    gfFreeControl(copy);
    return *why = "the Gridform window could not be made", false;
  }
  named->second = second;
  object_of(second);                      /* its events carry objects too */
  return true;
}

bool qxgf_child_step(HWND window, const std::string& name, const std::string& target, std::string* why) {
  Literal l;
  if (name.empty() || !read_word(name, &l) || l.kind != Literal::NAME || name == "this")
    return *why = "expected a NAME", false;
  if (machine.gridforms.count(name)) return *why = "a Gridform is named " + name + " already", false;
  HWND owner = window;
  std::string child = target;
  size_t dot = target.find('.');
  if (dot != std::string::npos) {         /* OWNER.CHILD: the child of another Gridform */
    owner = window_named(target.substr(0, dot), window);
    if (!owner) return *why = "no gridform or child step made " + target.substr(0, dot), false;
    child = target.substr(dot + 1);
  }
  if (child.empty()) return *why = "expected [OWNER.]CHILD", false;
  const Method* m = method_named("GetChild");
  if (!m) return *why = "no script method GetChild", false;
  /* GetChild(string name, ref object child), as a script calls it: the object the reference
   * holds takes the child's window */
  VmObject* found = vm_object_new(call_heap(), GRIDFORM_CLASS, nullptr);
  if (!found) return *why = "out of memory", false;
  VmValue object, args[2];
  vm_object_value(found, &object);
  vm_object_addref(found);                /* the reference's cell holds one of its own */
  if (vm_event_arg_ref(call_heap(), &object, &args[1]) != 0) {
    vm_object_release(found);
    return *why = "out of memory", false;
  }
  if (vm_string_value(call_heap(), qxgf_script_utf16(child).c_str(), &args[0]) != 0) {
    vm_event_arg_free(call_heap(), &args[1]);
    vm_object_release(found);
    return *why = "out of memory", false;
  }
  VmCall c{};
  c.heap = call_heap();
  c.self = object_of(owner);
  c.argc = 2;
  c.args = args;
  c.app = &machine.app;
  vm_null_value(VM_T_ANY, &c.result);
  int answer = m->fn(&c, c.argc);
  HWND child_window = vm_hwnd_from_script((uint32_t)vm_obj_get_long(found, 0));
  bool made = c.returned && !vm_value_is_null(&c.result) && (int32_t)c.result.value == 1 && child_window;
  std::string line = "child " + name + ": " + (c.returned ? shown(&c.result) : "none");
  if (answer != 1) line += " answer " + std::to_string(answer);
  if (c.error) line += " error " + std::to_string(c.error) + " " + qxgf_script_quoted(c.error_text);
  std::printf("%s\n", line.c_str());
  vm_value_release(c.heap, &c.result);
  vm_value_release(c.heap, &args[0]);
  vm_event_arg_free(c.heap, &args[1]);
  vm_object_release(found);
  if (made) {
    machine.gridforms[name] = child_window;
    machine.children[name] = true;
  }
  return true;
}

bool qxgf_transaction_step(const std::string& name, std::string* why) {
  Literal l;
  if (name.empty() || !read_word(name, &l) || l.kind != Literal::NAME || name == "this")
    return *why = "expected a NAME", false;
  if (machine.gridforms.count(name) || machine.transactions.count(name))
    return *why = "an object is named " + name + " already", false;
  VmObject* o = vm_object_new(call_heap(), VM_CLASS_TRANSACTION, nullptr);
  if (!o) return *why = "out of memory", false;
  if (machine.transaction) vm_object_set_native(o, machine.transaction);   /* the host's, connected */
  machine.transactions[name] = o;
  return true;
}

void qxgf_call_restrict(uint32_t bits) { machine.app.restrictions = bits; }

void qxgf_call_set_transaction(VmTransaction* transaction) { machine.transaction = transaction; }

void qxgf_call_bind(HWND window) { object_of(window); }

std::string qxgf_script_object_name(VmObject* object) {
  VmValue args[2];
  if (vm_string_value(call_heap(), u"name", &args[0]) != 0) return "";
  args[1] = plain(1, VM_VF_LONG, VM_T_LONG);   /* the last step of the chain: a read */
  VmCall c{};
  c.heap = call_heap();
  c.self = object;
  c.argc = 2;
  c.args = args;
  c.app = &machine.app;
  vm_null_value(VM_T_ANY, &c.result);
  vm_object_addref(object);               /* the step releases the object it reads */
  int read = gfGetProperty(&c);
  std::string name = read && !c.error && c.result.type == VM_T_STRING && !vm_value_is_null(&c.result)
                         ? qxgf_script_utf8(vm_value_text(&c.result))
                         : "";
  vm_value_release(call_heap(), &c.result);
  vm_value_release(call_heap(), &args[0]);
  return name;
}

const char* qxgf_call_window_name(HWND window) {
  for (const auto& [name, w] : machine.gridforms)
    if (w == window) return name.c_str();
  if (machine.calling && window != machine.main) return machine.calling;   /* its new window */
  return machine.creating;
}

void qxgf_call_clear(void) {
  for (auto& [window, object] : machine.objects) vm_object_release(object);
  for (auto& [name, object] : machine.transactions) vm_object_release(object);
  machine.transactions.clear();
  for (auto& [name, ref] : machine.variables) vm_event_arg_free(call_heap(), &ref);
  for (auto& [name, window] : machine.gridforms)
    if (!machine.children.count(name) && IsWindow(window)) DestroyWindow(window);
  machine.objects.clear();
  machine.variables.clear();
  machine.gridforms.clear();
  machine.children.clear();
  machine.event_calls.clear();
  machine.app.restrictions = 0;
  machine.transaction = nullptr;
  if (machine.heap) vm_heap_destroy(machine.heap);
  machine.heap = nullptr;
}
