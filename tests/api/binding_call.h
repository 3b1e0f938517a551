/* binding_call.h - calling a script binding from a test as the virtual machine would: a
 * Gridform script object for a window, values of each kind, one call record per call, and
 * the result shown as text ("long 3", "string \"x\"", "double null -1") with its error and
 * the private messages the call sent ("UPDATE 1 1"). */
#ifndef QX_TESTS_API_BINDING_CALL_H
#define QX_TESTS_API_BINDING_CALL_H

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "api/api_fixture.h"
#include "data/records.h"
#include "model/codes.h"
#include "qxgfe25.h"
#include "support/text.h"
#include "view/view.h"

#define GF_TEST_GRIDFORM_CLASS 0x407D      /* the script class of a Gridform control */

/* One row of a binding table: the method called on self with args, and what it must leave:
 * its result as text, the runtime error it raised (with a text when there is one) and the
 * messages it sent. */
struct BindingCase {
  const char* what;
  int (*fn)(VmCall*, int32_t);
  VmObject* self;
  std::vector<VmValue> args;
  const char* result;
  int error;
  const char* sent;
};

struct BindingCaller {
  VM_HEAP heap = vm_heap_create(0);
  VmAppContext app{};
  std::vector<VmObject*> objects;

  ~BindingCaller() {
    for (VmObject* o : objects) vm_object_release(o);
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u) << "the call heap keeps blocks";
    vm_heap_destroy(heap);
  }
  /* A script object standing for window (kept until the caller goes). */
  VmObject* gridform(HWND window, uint16_t class_id = GF_TEST_GRIDFORM_CLASS) {
    VmObject* o = vm_object_new(heap, class_id, nullptr);
    vm_object_set_hwnd(o, window);
    objects.push_back(o);
    return o;
  }
  VmValue L(int32_t n) { return VmValue{n, VM_VF_LONG, VM_T_LONG}; }
  VmValue I(int16_t n) { return VmValue{n, VM_VF_PLAIN, VM_T_INT}; }
  VmValue B(bool b) { return VmValue{b ? 1 : 0, VM_VF_PLAIN, VM_T_BOOLEAN}; }
  VmValue E(int16_t n, uint16_t type = 0x4002) { return VmValue{n, 0x0502, type}; }
  VmValue D(double x) {
    VmValue v;
    vm_double_value(x, &v);
    return v;
  }
  VmValue S(const char* s) {
    VmValue v;
    vm_string_value(heap, widen(s).c_str(), &v);
    return v;
  }
  VmValue Null(uint16_t type) {
    VmValue v;
    vm_null_value(type, &v);
    return v;
  }
  VmValue Date(int y, int m, int d, uint16_t type = VM_T_DATE) {
    VmDateTime* t = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
    *t = VmDateTime{};
    t->year = (int16_t)(y - 1900);
    t->month = (uint8_t)(m - 1);
    t->day = (uint8_t)d;
    t->hour = VM_NO_TIME;
    return VmValue{(intptr_t)t, VM_VF_POINTER, type};
  }
  VmValue Obj(VmObject* o) {
    VmValue v;
    vm_object_value(o, &v);
    if (o) vm_object_addref(o);
    return v;
  }
  VmValue Ref(VmValue initial) {
    VmValue v;
    vm_event_arg_ref(heap, &initial, &v);
    return v;
  }
  VmValue Array(std::vector<VmValue> items, uint16_t element_type = VM_T_ANY) {
    VmArray* a = vm_array_create(heap, (int32_t)items.size());
    a->element_type = element_type;
    for (size_t i = 0; i < items.size(); i++) *vm_array_item(a, (int32_t)i + 1) = items[i];
    VmValue v;
    vm_array_value(a, &v);
    return v;
  }

  /* What one call left: its answer, result as text, error, the reference values, the
   * messages it sent through gfSendMessage, each "NAME wParam lParam", "; " between them, and
   * how many values it read. */
  struct Outcome {
    int answer;
    std::string result;
    int error;
    std::string error_text;
    std::vector<std::string> refs;
    std::string sent;
    int32_t read;                         /* values the binding read, `this` included */
  };
  Outcome call(int (*fn)(VmCall*, int32_t), VmObject* self, std::vector<VmValue> args) {
    VmCall c{};
    c.heap = heap;
    c.self = self;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    c.app = &app;
    vm_null_value(VM_T_ANY, &c.result);
    Outcome o;
    spied() = &o.sent;
    GFSendObserver before = gfSetSendObserver(spy);
    o.answer = fn(&c, c.argc);
    gfSetSendObserver(before);
    spied() = nullptr;
    EXPECT_EQ(c.fault, 0) << "the binding misread its arguments";
    o.read = c.read;
    o.result = c.returned ? show(&c.result) : "none";
    o.error = c.error;
    o.error_text = narrow(c.error_text);
    for (VmValue& v : args) {
      if (VmValue* cell = vm_event_ref(&v)) {
        o.refs.push_back(show(cell));
        vm_event_arg_free(heap, &v);
      } else {
        vm_value_release(heap, &v);
      }
    }
    vm_value_release(heap, &c.result);
    return o;
  }
  /* Calls the rows in order (a row may rely on what the rows before it changed); each must
   * answer 1 and leave what it says. */
  void play(std::vector<BindingCase> cases) {
    for (BindingCase& c : cases) {
      Outcome o = call(c.fn, c.self, c.args);
      EXPECT_EQ(o.answer, 1) << c.what;
      EXPECT_EQ(o.result, c.result) << c.what;
      EXPECT_EQ(o.error, c.error) << c.what;
      EXPECT_EQ(o.error_text.empty(), c.error == 0) << c.what;
      EXPECT_EQ(o.sent, c.sent) << c.what;
    }
  }
  static std::string*& spied() {
    static std::string* sent;
    return sent;
  }
  /* The message's name without its GFM_ prefix, or its number. */
  static std::string message_name(UINT msg) {
#define GF_TEST_MESSAGE_NAME(name, number) \
  if (msg == number) return std::string(#name).substr(4);
    GF_PRIVATE_MESSAGES(GF_TEST_MESSAGE_NAME)
#undef GF_TEST_MESSAGE_NAME
    char buf[16];
    snprintf(buf, sizeof buf, "0x%X", msg);
    return buf;
  }
  /* A retrieve's argument record: "null", or "{number 10, number[2]}" (kind, then the
   * single value of a number or the element count of a list). */
  static std::string retrieve_args(const GFArgValueList* args) {
    if (!args) return "null";
    static const char* const kinds[] = {"other", "string", "number", "datetime", "date", "time"};
    std::string out = "{";
    for (int i = 0; i < args->count; i++) {
      const GFArgValue& a = args->items[i];
      out += std::string(i ? ", " : "") + (a.type <= 5 ? kinds[a.type] : "?");
      if (a.elements >= 0)
        out += "[" + std::to_string(a.elements) + "]";
      else if (a.type == GF_ARG_NUMBER && a.single)
        out += " " + show_number(*(const double*)a.single);
    }
    return out + "}";
  }
  /* An import request: "null", or "{flags 0x102 rows 1..-1 columns -1..-1 to -1 \"text\"}". */
  static std::string import_request(const GFImportRequest* r) {
    if (!r) return "null";
    char buf[96];
    snprintf(buf, sizeof buf, "{flags 0x%X rows %d..%d columns %d..%d to %d", r->flags, r->first_row, r->last_row,
             r->first_source, r->last_source, r->first_target);
    return buf + (r->text ? " \"" + narrow(r->text) + "\"}" : std::string("}"));
  }
  static std::string show_number(double x) {
    char buf[32];
    snprintf(buf, sizeof buf, "%g", x);
    return buf;
  }
  /* Words that carry pointers are shown by what they point to: a text in quotes, the
   * retrieve's argument record, "out" for the address a reply is written to. */
  static void spy(HWND, UINT msg, WPARAM wp, LPARAM lp) {
    std::string* sent = spied();
    if (!sent) return;
    std::string words = std::to_string((intptr_t)wp) + " ";
    switch (msg) {
      case GFM_RETRIEVE: words += retrieve_args((const GFArgValueList*)lp); break;
      case GFM_IMPORT: words += import_request((const GFImportRequest*)lp); break;
      case GFM_SETSORT: case GFM_SETFILTER: case GFM_SETSQLSELECT: case GFM_GETCHILD: case GFM_SAVEAS:
        words += lp ? "\"" + narrow((const WCHAR*)lp) + "\"" : "null";
        break;
      case GFM_GETSQLSELECT: words += lp ? "out" : "null"; break;
      default: words += std::to_string((intptr_t)lp);
    }
    *sent += (sent->empty() ? "" : "; ") + message_name(msg) + " " + words;
  }
  static std::string show(const VmValue* v) {
    bool null = vm_value_is_null(v);
    char buf[96];
    std::string kind;
    switch (v->type) {
      case VM_T_INT: kind = "int"; break;
      case VM_T_LONG: kind = "long"; break;
      case VM_T_BOOLEAN: kind = "bool"; break;
      case VM_T_DOUBLE: kind = "double"; break;
      case VM_T_DECIMAL: kind = "decimal"; break;
      case VM_T_STRING: kind = "string"; break;
      case VM_T_DATE: kind = "date"; break;
      case VM_T_TIME: kind = "time"; break;
      case VM_T_DATETIME: kind = "datetime"; break;
      case VM_T_ANY: kind = "any"; break;
      case VM_T_BLOB: kind = "blob"; break;
      default: snprintf(buf, sizeof buf, "enum%04X", v->type); kind = buf;
    }
    if (v->type == VM_T_STRING) return kind + (null ? " null" : " \"" + narrow(vm_value_text(v)) + "\"");
    if (v->type == VM_T_DOUBLE) {
      snprintf(buf, sizeof buf, "%s%g", null ? "null " : "", vm_value_as_double(&(const VmValue&)VmValue{v->value, VM_VF_POINTER, VM_T_DOUBLE}));
      return kind + " " + buf;
    }
    if (null) return kind + " null";
    if (v->type == VM_T_DECIMAL) {
      WCHAR t[64];
      vm_decimal_to_string(t, 64, (const VmDecimal*)v->value);
      return kind + " " + narrow(t);
    }
    if (v->type >= VM_T_DATE && v->type <= VM_T_DATETIME) {
      const VmDateTime* t = (const VmDateTime*)v->value;
      snprintf(buf, sizeof buf, " %d-%02d-%02d %02d:%02d", t->year + 1900, t->month + 1, t->day, t->hour, t->minute);
      return kind + buf;
    }
    if (v->type == VM_T_ANY) return kind;
    if (v->type == VM_T_BLOB) return kind + " " + std::to_string(*(const uint32_t*)v->value);
    return kind + " " + std::to_string((int32_t)v->value);
  }
};

/* A Gridform of the fixture's default definition, created, with a script caller and its
 * object: what the binding tests call methods on. */
struct GridformBindingTest : ApiTest {
  BindingCaller vm;
  VmObject* gf = nullptr;
  void SetUp() override {
    ApiTest::SetUp();
    compile();
    ASSERT_NE(create(), nullptr);
    gf = vm.gridform(window);
  }
};

#endif
