/* describe_script.cpp - the script-side object of a Gridform and its dot notation: each
 * step of a chain such as control.Object.column1.Width makes a new class-16532 object
 * whose native record remembers where the chain points; a final read is answered by
 * Describe, a final assignment becomes a Modify statement, and reads and assignments of
 * row data go to describe_data.cpp. An Object step on a report or a drop-down Gridform
 * column goes on in the child: the chain then addresses the child's own control. */
#include <string>

#include "data/reports.h"
#include "model/events.h"
#include "props/describe_internal.h"
#include "syntax/syntax.h"
#include "view/report_layout.h"
#include "view/view.h"

GFScriptModifyFn gfScriptModify = gfModifyScriptStatement;

#define MAX_INDICES 8                     /* an index list longer than any form takes */

/* ---- Records and objects ----------------------------------------------------------------- */

static GFControl* record_control(const GFObjectStorage* s);

/* Makes object the Gridform's own script object of control: its Error event is the one
 * failures of the dot notation fire. */
static void remember_script_object(GFControl* control, VmObject* object) {
  if (control && gfControlAlive(control)) {
    gfControlState(control)->script_object = object;
    vm_object_set_hwnd(object, gfControlState(control)->window);  /* the bindings' way to it */
  }
}

static void destroy_object(VmObject* object) {
  GFObjectStorage* s = (GFObjectStorage*)vm_object_native(object);
  if (!s) return;
  GFControl* control = record_control(s);
  if (control && gfControlState(control)->script_object == object)
    gfControlState(control)->script_object = nullptr;
  VM_HEAP heap = vm_object_heap(object);
  vm_mem_free(heap, s->path);
  vm_mem_free(heap, s);
  vm_object_set_native(object, nullptr);
}

/* A new script object holding a copy of record with path (copied); NULL out of memory. */
static VmObject* new_object(VM_HEAP heap, const GFObjectStorage* record, const WCHAR* path) {
  GFObjectStorage* s = vm_mem_new<GFObjectStorage>(heap, 0);
  if (!s) return nullptr;
  *s = *record;
  s->path = path ? vm_mem_strdup(heap, path, 0) : nullptr;
  VmObject* o = vm_object_new(heap, GF_SCRIPT_CLASS, destroy_object);
  if (!o || (path && !s->path)) {
    vm_mem_free(heap, s->path);
    vm_mem_free(heap, s);
    if (o) vm_object_release(o);
    return nullptr;
  }
  vm_object_set_native(o, s);
  return o;
}

VmObject* gfMakeScriptObject(GFControl* control, GFObject* object, int column) {
  VmObject* own = control && gfControlAlive(control) ? gfControlState(control)->script_object : nullptr;
  if (!own) return nullptr;
  GFObjectStorage record{};
  record.window = gfControlState(control)->window;
  record.object = object;
  record.column = (int16_t)column;
  if (object && object->type == GF_OBJ_OLE) record.flags |= GF_SO_OLE;
  if (object && object->type == GF_OBJ_COMPUTE) record.flags |= GF_SO_COMPUTE;
  if ((object && object->type == GF_OBJ_COLUMN) || (!object && column > 0)) record.flags |= GF_SO_COLUMN;
  WCHAR number[16];
  const WCHAR* path = u"gridform";
  if (object && object->name) {
    path = object->name;
  } else if (column > 0) {
    wsprintfW(number, u"#%lu", (unsigned long)column);
    path = number;
  } else if (object) {
    uint32_t seed = GetTickCount();       /* fresh names start from the tick count */
    path = gfAssignObjectName(control, object, &seed);   /* also enters it in the index */
    if (!path) return nullptr;
  }
  return new_object(vm_object_heap(own), &record, path);
}

void gfInstallScriptObjectSeam(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.script_object = gfMakeScriptObject;
  gfSetWindowSeam(&seam);
}

int32_t gfReleaseScriptObject(const VmAppContext*, VmObject* object) {
  return object ? vm_object_release(object) : 0;
}

extern "C" {

VmObject* gfNewControlObject(VM_HEAP heap, GFControl* control) {
  if (!control) return nullptr;
  GFObjectStorage record{};
  record.bound = control;
  VmObject* object = new_object(heap, &record, nullptr);
  if (object) remember_script_object(control, object);
  return object;
}

GFObjectStorage* gfCreateObjectStorage(HWND window, VmObject* script_object, VM_HEAP heap) {
  GFControl* control = window ? gfControlFromWindow(window) : nullptr;
  if (!control) return nullptr;
  GFObjectStorage* s = vm_mem_new<GFObjectStorage>(heap, 0);
  if (!s) return nullptr;
  s->window = window;
  if (script_object) {
    vm_object_set_native(script_object, s);
    remember_script_object(control, script_object);
  }
  return s;
}

int gfDestroyObjectStorage(VmCall* call) {
  if (call && call->self) destroy_object(call->self);
  return 1;
}

}  // extern "C"

/* The control a record addresses: its bound control, else its window's. */
static GFControl* record_control(const GFObjectStorage* s) {
  if (!s) return nullptr;
  if (s->bound) return gfControlAlive(s->bound) ? s->bound : nullptr;
  return s->window ? gfControlFromWindow(s->window) : nullptr;
}

/* ---- The Error event ------------------------------------------------------------------------ */

/* The id of the Error event of the control's own script object (error number, error text,
 * window or menu, object, script, line, the action and the return value by reference),
 * VM_EVENT_NONE when the control, its script object or the event is missing. */
static uint16_t gfFindErrorEvent(GFControl* control, VmObject** script) {
  static const int16_t types[] = {VM_T_UINT,   VM_T_STRING, VM_T_STRING,   VM_T_STRING,
                                  VM_T_STRING, VM_T_UINT,   VM_T_ENUM_REF, VM_T_ANY};
  *script = control && gfControlAlive(control) ? gfControlState(control)->script_object : nullptr;
  if (!*script) return VM_EVENT_NONE;
  return vm_find_event(*script, u"error", types, 8);
}

/* Fires the Error event with the error record, the action preset to fail and the return
 * value to a null of any type; true when the event ran, with the action the script chose
 * and the return value (the caller's to release) given back. */
static bool gfTriggerErrorEvent(VmCall* call, VmObject* script, uint16_t event,
                                const VmError* error, int* action, VmValue* answer) {
  VM_HEAP heap = call->heap;
  *action = GF_ERROR_FAIL;
  vm_null_value(VM_T_ANY, answer);
  VmValue args[8];
  for (VmValue& a : args) vm_null_value(VM_T_ANY, &a);
  /* the arguments go however the handler ends */
  GFScopeExit cleanup([&](bool) {
    for (int i = 0; i < 6; i++) vm_value_release(heap, &args[i]);
    vm_event_arg_free(heap, &args[6]);
    vm_event_arg_free(heap, &args[7]);
  });
  args[0] = VmValue{(intptr_t)(uint32_t)error->number, VM_VF_PLAIN, VM_T_UINT};
  const WCHAR* texts[4] = {error->text, error->window, error->object, error->script};
  for (int i = 0; i < 4; i++)
    if (vm_string_value(heap, texts[i], &args[1 + i])) return false;
  args[5] = VmValue{(intptr_t)(uint32_t)error->line, VM_VF_PLAIN, VM_T_UINT};
  VmValue preset = VmValue{GF_ERROR_FAIL, VM_VF_PLAIN, VM_T_INT};
  VmValue none;
  vm_null_value(VM_T_ANY, &none);
  if (vm_event_arg_ref(heap, &preset, &args[6]) || vm_event_arg_ref(heap, &none, &args[7]))
    return false;
  vm_object_addref(script);               /* the handler may drop the script's last reference */
  GFScopeExit hold([script](bool) { vm_object_release(script); });
  if (!vm_trigger_event(script, event, args, 8, nullptr)) return false;
  const VmValue* chosen = vm_event_ref(&args[6]);
  *action = chosen && !vm_value_is_null(chosen) && vm_type_class(chosen->type)
                ? (int)vm_value_as_double(chosen)
                : GF_ERROR_FAIL;
  VmValue* returned = vm_event_ref(&args[7]);
  *answer = *returned;                    /* taken over: the cell is left a null */
  vm_null_value(VM_T_ANY, returned);
  return true;
}

/* Ends every failure of the four property exports: fires the Error event of the control's
 * script object when it has one and acts on the action the script chose (ignore: a read
 * answers null; return value: a read answers it), else raises error number as a runtime
 * error. 1 when the event handled the error, 0 after raising it. */
static int gfRaisePropertyError(GFControl* control, VmCall* call, int number, const WCHAR* name,
                                bool get) {
  VmObject* script = nullptr;
  uint16_t event = gfFindErrorEvent(control, &script);
  VmError* error = event == VM_EVENT_NONE ? nullptr : vm_error_create(call, number, name);
  int action = GF_ERROR_FAIL;
  VmValue answer;
  vm_null_value(VM_T_ANY, &answer);
  bool ran = error && gfTriggerErrorEvent(call, script, event, error, &action, &answer);
  vm_error_free(call->heap, error);
  int handled = 0;
  if (ran && action == GF_ERROR_IGNORE) {
    if (get) {
      VmValue null_any;
      vm_null_value(VM_T_ANY, &null_any);
      vm_call_set_result(call, &null_any);
    }
    handled = 1;
  } else if (ran && action == GF_ERROR_RETURN && get) {
    vm_call_set_result(call, &answer);
    vm_null_value(VM_T_ANY, &answer);
    handled = 1;
  } else {
    vm_throw_runtime_error(call, number, name);
  }
  vm_value_release(call->heap, &answer);
  return handled;
}

/* ---- A step ----------------------------------------------------------------------------------- */

/* What every step starts with: the record of call->self copied (path apart), the control,
 * and the self object released. */
struct Step {
  Step(VmCall* c, bool read) : call(c), get(read) {}
  VmCall* call;
  bool get;                               /* a read step (else an assignment) */
  GFControl* control = nullptr;
  GFObjectStorage copy{};
  std::u16string path;                    /* local work: the path of the chain so far */
  bool has_path = false;
  std::u16string name;

  /* false (error 20539 raised) when self addresses no control */
  bool start() {
    VmObject* self = call->self;
    call->self = nullptr;
    const GFObjectStorage* s = self && vm_object_class(self) == GF_SCRIPT_CLASS
                                   ? (const GFObjectStorage*)vm_object_native(self)
                                   : nullptr;
    control = record_control(s);
    if (s) {
      copy = *s;
      copy.path = nullptr;
      has_path = s->path != nullptr;
      if (has_path) path = s->path;
    }
    if (self) vm_object_release(self);
    const WCHAR* text = vm_value_text(vm_call_arg(call, 0));
    if (text) name = text;
    return control && text;
  }
  /* raises number, or answers what the script's Error event chose (1) */
  int fail(int number) { return gfRaisePropertyError(control, call, number, name.c_str(), get); }
  /* answers a new object for the copy with the path given */
  int answer_object(const std::u16string* new_path) {
    VmObject* o = new_object(call->heap, &copy, new_path ? new_path->c_str() : nullptr);
    if (!o) return fail(GF_ERR_PROPERTY);
    VmValue v;
    vm_object_value(o, &v);
    vm_call_set_result(call, &v);
    return 1;
  }
  int answer_text(const WCHAR* text) {
    VmValue v;
    if (vm_string_value(call->heap, text, &v)) return fail(GF_ERR_PROPERTY);
    vm_call_set_result(call, &v);
    return 1;
  }
};

static bool is_data(const GFObjectStorage* s) { return s->flags & GF_SO_DATA; }
static bool is_column(const GFObjectStorage* s) { return s->flags & (GF_SO_COLUMN | GF_SO_COMPUTE); }

/* The error number of a data reader's or writer's code (a reader's -3, a blob in the
 * range, is a failure of its own kind: 20539). */
static int data_error(int code, bool write = true) {
  switch (code) {
    case GF_DATA_BAD_KIND: return GF_ERR_KIND;
    case GF_DATA_BAD_ROW: return GF_ERR_ROW;
    case GF_DATA_BAD_COLUMN: return GF_ERR_COLUMN;
    case GF_DATA_NOT_STORED: return write ? GF_ERR_TYPE : GF_ERR_PROPERTY;
    case GF_DATA_BAD_SHAPE: return GF_ERR_INDEX_COUNT;
    case GF_DATA_UNKNOWN_NAME: return GF_ERR_NAME;
    default: return GF_ERR_PROPERTY;
  }
}

/* Classifies name as a column or a drawing object (Describe of name.blah, an attribute
 * that never exists, finds the target or not); false when it is neither. */
static bool classify(Step* st) {
  std::u16string request = st->name + u".blah";
  int result = 1;
  GFObject* object = nullptr;
  int16_t column = 0;
  WCHAR* answer = gfDescribeResolve(st->control, request.c_str(), &result, &object, &column);
  vm_mem_free(st->control->heap, answer);
  if (column > 0) {
    st->copy.flags |= GF_SO_COLUMN;
    st->copy.column = column;
    st->copy.object = object;
    return true;
  }
  if (!object) return false;
  st->copy.object = object;
  if (object->type == GF_OBJ_OLE) st->copy.flags |= GF_SO_OLE;
  if (object->type == GF_OBJ_COMPUTE) st->copy.flags |= GF_SO_COMPUTE;
  return true;
}

/* Answers path as a Describe item. A nested child answers for the rows of the parent row
 * the chain reached it through: it and the nested controls above it are bound for the
 * Describe (an attribute's expression may read its rows). */
static int describe_path(Step* st, const std::u16string& item) {
  int result = 1;
  GFObject* object = nullptr;
  int16_t column = 0;
  GFControl* c = st->control;
  bool nested = (c->flags_b & GF_FB_NESTED_CHILD) && c->nested && gfNestedBindChain(c) == 0;
  GFControl* parent = nested ? c->nested->parent : nullptr;
  WCHAR* answer = gfDescribeResolve(c, item.c_str(), &result, &object, &column);
  if (nested) gfNestedUnbindChain(gfControlAlive(c) ? c : parent);
  if (!answer || result != 0) {
    vm_mem_free(st->control->heap, answer);
    return st->fail(GF_ERR_PROPERTY);
  }
  int r = st->answer_text(answer);
  vm_mem_free(st->control->heap, answer);
  return r;
}

/* Reads the index list of an indexed step: up to MAX_INDICES values, each an unsigned
 * number; false when an element is missing or not a number. */
static bool read_indices(VmCall* call, int arg, uint32_t* index, int* count) {
  VmArray* a = vm_value_array(vm_call_arg(call, arg));
  if (!a) return false;
  *count = a->count;
  for (int32_t i = 1; i <= a->count && i <= MAX_INDICES; i++) {
    const VmValue* v = vm_array_item(a, i);
    if (!v || vm_value_is_null(v) || !vm_type_class(v->type)) return false;
    double x = vm_value_as_double(v);
    index[i - 1] = x < 0 ? 0 : x > 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)x;
  }
  return true;
}

/* The index list as the item text writes it after a name: "[1,2]". */
static std::u16string index_text(const uint32_t* index, int count) {
  std::u16string text = u"[";
  for (int i = 0; i < count && i < MAX_INDICES; i++) {
    WCHAR n[16];
    qx_snprintfW(n, 16, u"%lu", (unsigned long)index[i]);
    if (i) text += u",";
    text += n;
  }
  return text + u"]";
}

/* ---- Children ---------------------------------------------------------------------------------- */

#define NOT_A_CHILD (-1)                  /* child_step: the object has no child to go on in */

/* The child of a report object for parent row `row` (0-based) of parent: its nested instance,
 * made (and retrieved) for the row when it has none yet. The instance is bound only for the
 * lookup, with the nested controls above parent bound to the parent rows the chain reached
 * them through; each keeps the row it was bound for, and every later step of the chain binds
 * the whole chain to those rows again for its own work. NULL when there is no such row or
 * instance. */
static GFControl* report_child(GFControl* parent, GFReportObject* report, int32_t row) {
  bool chain = parent->flags_b & GF_FB_NESTED_CHILD;
  if (chain && (!parent->nested || gfNestedBindChain(parent) != 0)) return nullptr;
  GFControl* above = chain ? parent->nested->parent : nullptr;
  int index = report->report_id - 1, band = gfNestedBandCode(parent, report);
  GFControl* child = gfBindNested(parent, index, row, band);
  if (!child && row >= 0 && row < gfRowCount(parent) && gfControlAlive(parent)) {
    gfNestedInstanceHeight(parent, report, row, nullptr);   /* lays the row's instance out */
    child = gfControlAlive(parent) ? gfBindNested(parent, index, row, band) : nullptr;
  }
  if (child) gfUnbindNested(child);
  if (chain) gfNestedUnbindChain(gfControlAlive(parent) ? parent : above);
  return child && gfControlAlive(child) ? child : nullptr;
}

/* The Object step on an object that has a child: a column whose drop-down Gridform has its
 * window, or a report. The answer is an object for the child's control, without path or
 * object: the steps after it classify their names in the child. NOT_A_CHILD when the object
 * has no child (the step goes on as for any other name). */
static int child_step(Step* st) {
  GFObjectStorage* s = &st->copy;
  GFObject* object = s->object;
  GFTable* table = st->control->table;
  if (!object && (s->flags & GF_SO_COLUMN) && table && s->column > 0 && s->column < table->column_count)
    object = table->columns[s->column].object;
  if (!object) return NOT_A_CHILD;
  GFControl* child = nullptr;
  if (object->type == GF_OBJ_COLUMN) {
    const GFWindowSeam* seam = gfGetWindowSeam();
    HWND list = seam->dropdown_window ? seam->dropdown_window(st->control, (const GFColumnObject*)object) : nullptr;
    child = list && vm_is_window(list) ? gfWindowControl(list) : nullptr;
    if (!child) return NOT_A_CHILD;
  } else if (object->type == GF_OBJ_REPORT) {
    auto* report = (GFReportObject*)object;
    child = report->report_id >= 1 ? report_child(st->control, report, s->nested_row) : nullptr;
    if (!child) return st->fail(GF_ERR_PROPERTY);
  } else {
    return NOT_A_CHILD;
  }
  GFObjectStorage record{};
  record.window = s->window;
  record.bound = child;
  st->copy = record;
  return st->answer_object(nullptr);
}

/* ---- Reads ------------------------------------------------------------------------------------ */

int gfGetProperty(VmCall* call) {
  Step st(call, true);
  if (!st.start()) return st.fail(GF_ERR_PROPERTY);
  VmValue* flag = vm_call_arg(call, 1);
  bool final = flag && vm_value_as_double(flag) != 0;
  GFObjectStorage* s = &st.copy;
  const WCHAR* name = st.name.c_str();
  if (st.has_path || is_data(s) || (s->flags & (GF_SO_COLUMN | GF_SO_NESTED_ROW))) {
    if (lstrcmpiW(name, u"object")) {
      GFObjectStorage probe = *s;
      if ((is_data(s) || is_column(s)) && gfParseBufferKeyword(st.control, &probe, name)) {
        *s = probe;
        if (!final) return st.answer_object(st.has_path ? &st.path : nullptr);
        int r = (s->flags & GF_SO_COMPUTE) ? gfGetDataObject(st.control, call, nullptr, 0, s)
                : is_column(s)              ? gfGetDataColumn(st.control, call, nullptr, 0, s)
                                            : gfGetDataRange(st.control, call, nullptr, 0, s);
        return r ? st.fail(r == GF_DATA_UNKNOWN_NAME ? GF_ERR_NAME : GF_ERR_PROPERTY) : 1;
      }
      if (!st.has_path) return st.fail(GF_ERR_PROPERTY);
    } else {
      int r = child_step(&st);
      if (r != NOT_A_CHILD) return r;
      if (!st.has_path) return st.fail(GF_ERR_PROPERTY);
    }
    std::u16string item = st.path + u"." + st.name;
    if (final) return describe_path(&st, item);
    s->nested_row = 0;
    return st.answer_object(&item);
  }
  /* the Gridform object itself */
  if (!lstrcmpiW(name, u"gridform")) {
    std::u16string path = u"gridform";
    return st.answer_object(&path);
  }
  if (!lstrcmpiW(name, u"data")) {
    gfParseBufferKeyword(st.control, s, name);
    if (!final) return st.answer_object(nullptr);
    int r = gfGetDataRange(st.control, call, nullptr, 0, s);
    return r ? st.fail(r == GF_DATA_UNKNOWN_NAME ? GF_ERR_NAME : GF_ERR_PROPERTY) : 1;
  }
  if (!classify(&st)) return st.fail(GF_ERR_NAME);
  return st.answer_object(&st.name);
}

int gfGetPropertyItem(VmCall* call) {
  Step st(call, true);
  if (!st.start()) return st.fail(GF_ERR_PROPERTY);
  uint32_t index[MAX_INDICES];
  int count = 0;
  if (!read_indices(call, 1, index, &count)) return st.fail(GF_ERR_PROPERTY);
  VmValue* flag = vm_call_arg(call, 2);
  bool final = flag && vm_value_as_double(flag) != 0;
  GFObjectStorage* s = &st.copy;
  const WCHAR* name = st.name.c_str();
  bool was_column = is_column(s);
  if (!st.has_path && !is_data(s) && !was_column) {
    if (!lstrcmpiW(name, u"data")) {
      if (!final) return st.fail(GF_ERR_PROPERTY);
      if (count != 1 && count != 2 && count != 4) return st.fail(GF_ERR_INDEX_COUNT);
      int r = gfGetDataRange(st.control, call, index, count, s);
      return r ? st.fail(data_error(r, false)) : 1;
    }
    if (!classify(&st)) return st.fail(GF_ERR_NAME);
    /* report[n]: the nested instance of parent row n, for an Object step after it */
    if (s->object && s->object->type == GF_OBJ_REPORT) {
      if (count != 1 || index[0] < 1 || index[0] > INT32_MAX) return st.fail(GF_ERR_INDEX_COUNT);
      s->nested_row = (int32_t)(index[0] - 1);
      s->flags |= GF_SO_NESTED_ROW;
      return st.answer_object(&st.name);
    }
  }
  if (is_data(s) && final) {
    if (count != 1 && count != 2 && count != 4) return st.fail(GF_ERR_INDEX_COUNT);
    if (!gfParseBufferKeyword(st.control, s, name)) return st.fail(GF_ERR_PROPERTY);
    int r = gfGetDataRange(st.control, call, index, count, s);
    return r ? st.fail(data_error(r, false)) : 1;
  }
  if (is_column(s) && final) {
    if (count > 2) return st.fail(GF_ERR_INDEX_COUNT);
    if (!was_column || gfParseBufferKeyword(st.control, s, name)) {
      int r = (s->flags & GF_SO_COMPUTE) ? gfGetDataObject(st.control, call, index, count, s)
                                         : gfGetDataColumn(st.control, call, index, count, s);
      return r ? st.fail(data_error(r, false)) : 1;
    }
  }
  if (!st.has_path) return st.fail(GF_ERR_PROPERTY);
  std::u16string item = st.path + u"." + st.name + index_text(index, count);
  if (final) return describe_path(&st, item);
  return st.answer_object(&item);
}

/* ---- Assignments ----------------------------------------------------------------------------- */

/* The value text of an assignment: numbers as written, booleans TRUE or FALSE, a string
 * quoted and escaped, or yes/no as words; false for another type. A string is always
 * escaped, so that no value can close the quotes and add attributes of its own. */
static bool value_text(const VmValue* v, std::u16string* out) {
  WCHAR n[32];
  switch (v->type) {
    case VM_T_INT:
      qx_snprintfW(n, 32, u"%d", (int)(int32_t)v->value);
      *out = n;
      return true;
    case VM_T_LONG:
      qx_snprintfW(n, 32, u"%ld", (int32_t)v->value);
      *out = n;
      return true;
    case VM_T_BOOLEAN:
      *out = v->value ? u"TRUE" : u"FALSE";
      return true;
    case VM_T_STRING: {
      const WCHAR* text = vm_value_text(v);
      if (text && (!lstrcmpiW(text, u"yes") || !lstrcmpiW(text, u"no"))) {
        *out = text;
        return true;
      }
      *out = u"\"";
      for (const WCHAR* p = text; p && *p; p++) {
        const WCHAR* pair = gfSyntaxEscapeOf(*p);
        *out += pair ? (const char16_t*)pair : std::u16string(1, *p);
      }
      *out += u"\"";
      return true;
    }
    default:
      return false;
  }
}

/* Runs the Modify statement path.name = value. */
static int modify(Step* st, const std::u16string& target, const VmValue* value) {
  std::u16string text;
  if (!value_text(value, &text)) return st->fail(GF_ERR_TYPE);
  if (!st->has_path) return st->fail(GF_ERR_PROPERTY);
  std::u16string statement = target + u" = " + text;
  if (!gfScriptModify) return st->fail(GF_ERR_PROPERTY);
  WCHAR* error = nullptr;
  int r = gfScriptModify(st->control, statement.c_str(), &error);
  if (!gfControlAlive(st->control)) return st->fail(GF_ERR_PROPERTY);
  vm_mem_free(st->control->heap, error);
  if (r) return st->fail(GF_ERR_PROPERTY);
  gfDropDownChildChanged(st->control);    /* a drop-down's format shows in the cells too */
  return 1;
}

int gfSetProperty(VmCall* call) {
  Step st(call, false);
  bool started = st.start();              /* releases self whatever the arguments */
  if (call->argc != 2 || !started) return st.fail(GF_ERR_PROPERTY);
  const VmValue* value = vm_call_arg(call, 1);
  GFObjectStorage* s = &st.copy;
  const WCHAR* name = st.name.c_str();
  if (is_data(s) || is_column(s) || !lstrcmpiW(name, u"data")) {
    GFObjectStorage probe = *s;
    if (!(s->flags & GF_SO_COMPUTE) && gfParseBufferKeyword(st.control, &probe, name)) {
      if (is_column(&probe)) probe.flags |= GF_SO_WHOLE;
      int r = is_column(&probe) ? gfSetDataColumn(st.control, call, nullptr, 0, &probe, value)
                                : gfSetDataRange(st.control, call, nullptr, 0, &probe, value);
      return r ? st.fail(r == GF_DATA_NOT_STORED ? GF_ERR_TYPE : GF_ERR_PROPERTY) : 1;
    }
  }
  return modify(&st, st.path + u"." + st.name, value);
}

int gfSetPropertyItem(VmCall* call) {
  Step st(call, false);
  if (!st.start()) return st.fail(GF_ERR_PROPERTY);
  uint32_t index[MAX_INDICES];
  int count = 0;
  if (!read_indices(call, 1, index, &count)) return st.fail(GF_ERR_PROPERTY);
  const VmValue* value = vm_call_arg(call, 2);
  if (!value) return st.fail(GF_ERR_PROPERTY);
  GFObjectStorage* s = &st.copy;
  const WCHAR* name = st.name.c_str();
  bool was_column = is_column(s);
  if (!st.has_path && !is_data(s) && !was_column) {
    if (!lstrcmpiW(name, u"data")) {
      if (count != 1 && count != 2 && count != 4) return st.fail(GF_ERR_INDEX_COUNT);
      int r = gfSetDataRange(st.control, call, index, count, s, value);
      return r ? st.fail(data_error(r)) : 1;
    }
    if (!classify(&st)) return st.fail(GF_ERR_NAME);
  }
  if (is_data(s)) {
    if (count != 1 && count != 2 && count != 4) return st.fail(GF_ERR_INDEX_COUNT);
    if (!gfParseBufferKeyword(st.control, s, name)) return st.fail(GF_ERR_PROPERTY);
    int r = gfSetDataRange(st.control, call, index, count, s, value);
    return r ? st.fail(data_error(r)) : 1;
  }
  if (is_column(s) && !(s->flags & GF_SO_COMPUTE)) {
    if (count > 2) return st.fail(GF_ERR_INDEX_COUNT);
    if (!was_column || gfParseBufferKeyword(st.control, s, name)) {
      int r = gfSetDataColumn(st.control, call, index, count, s, value);
      return r ? st.fail(data_error(r)) : 1;
    }
  }
  std::u16string target = (st.has_path ? st.path : st.name) + (st.has_path ? u"." + st.name : u"") +
                          index_text(index, count);
  st.has_path = true;
  return modify(&st, target, value);
}

/* ---- Methods ---------------------------------------------------------------------------------- */

int gfInvokeMethod(VmCall*) {
  MessageBoxW(nullptr, u"OLE Functions", u"Not Supported", MB_OK);
  return 0;
}
