/* bind_data.cpp - the work of the data bindings that is more than one C call: Retrieve
 * packing its arguments (scalars, arrays, a leading Gridform), the connection fields to and
 * from a script transaction object, attaching a transaction, the database error text, the
 * SQL select text and the update status. Their rows, and those of Update, Reset and the
 * other data methods, are in bind_table.cpp. */
#include "api/binding.h"
#include "data/records.h"
#include "model/codes.h"

/* ---- Retrieve ------------------------------------------------------------------------------ */

/* The script classes of a Gridform: control, data store, child. */
static bool gridform_class(uint16_t id) { return id == 0x407D || id == 0x407E || id == 0x408F; }

/* The retrieval argument kind of a script value type (GFArgType; 0 other). */
static uint8_t arg_kind(uint16_t type) {
  switch (type) {
    case VM_T_STRING: return GF_ARG_STRING;
    case VM_T_INT: case VM_T_LONG: case VM_T_REAL: case VM_T_DOUBLE: case VM_T_DECIMAL:
    case VM_T_BOOLEAN: case VM_T_UINT: case VM_T_ULONG:
      return GF_ARG_NUMBER;
    case VM_T_DATETIME: return GF_ARG_DATETIME;
    case VM_T_DATE: return GF_ARG_DATE;
    case VM_T_TIME: return GF_ARG_TIME;
    default: return 0;
  }
}

/* One value as the retrieve reads it: a text copy, a double, a 12-byte date and time; NULL
 * for a null value or another kind. Made in the call heap. */
static void* arg_data(VmCall* call, const VmValue* v, uint8_t kind) {
  if (vm_value_is_null(v)) return nullptr;
  switch (kind) {
    case GF_ARG_STRING: case GF_ARG_DATETIME: case GF_ARG_DATE: case GF_ARG_TIME:
      return vm_value_data_copy(call, v);
    case GF_ARG_NUMBER: {
      double* x = (double*)vm_mem_alloc(call->heap, sizeof(double), 0);
      if (x) *x = vm_value_as_double(v);
      return x;
    }
    default: return nullptr;
  }
}

/* Frees what a packed record holds, and the record. */
static void free_args(VmCall* call, GFArgValueList* list, int packed) {
  if (!list) return;
  for (int i = 0; i < packed; i++) {
    GFArgValue& a = list->items[i];
    if (a.elements < 0) {
      vm_mem_free(call->heap, a.single);
      continue;
    }
    for (int k = 0; a.list && k < a.elements; k++) vm_mem_free(call->heap, a.list[k]);
    vm_mem_free(call->heap, a.list);
  }
  vm_mem_free(call->heap, list);
}

/* Packs an array argument: its elements' kind from the element type, or for an array of any
 * from its first non-null element, every other element of that same kind. False for a
 * mixed array or no memory. */
static bool pack_array(VmCall* call, const VmValue* value, GFArgValue* out) {
  VmArrayInfo* info = vm_array_info(call, value);
  out->elements = 0;
  out->list = nullptr;
  out->type = 0;
  if (!info) return vm_value_is_null(value);            /* a null array: no elements */
  int32_t n = info->upper - info->lower + 1;
  bool ok = true;
  uint8_t kind = info->element_type == VM_T_ANY ? 0 : arg_kind(info->element_type);
  for (int32_t k = 1; info->element_type == VM_T_ANY && k <= n; k++) {
    const VmValue* e = vm_array_item(info->array, k);
    if (vm_value_is_null(e)) continue;
    if (!kind) kind = arg_kind(e->type);
    else if (arg_kind(e->type) != kind) ok = false;     /* a mixed array is refused */
  }
  out->type = kind;
  if (ok && n > 0) {
    out->list = (void**)vm_mem_alloc(call->heap, sizeof(void*) * (size_t)n, 0);
    ok = out->list != nullptr;
    for (int32_t k = 0; ok && k < n; k++) out->list[k] = nullptr;
    out->elements = ok ? (int16_t)n : 0;
    for (int32_t k = 0; ok && k < n; k++) {
      const VmValue* e = vm_array_item(info->array, k + 1);
      out->list[k] = arg_data(call, e, kind);
      if (!out->list[k] && !vm_value_is_null(e) && kind) ok = false;
    }
  }
  vm_array_info_free(call, info);
  return ok;
}

/* Whether the script object that receives the control's events has a per-row retrieve
 * script (the event seam then fires it for every row fetched). */
static int has_row_event_script(HWND window) {
  GFControl* control = gfControlFromWindow(window);
  VmObject* script = control ? gfControlState(control)->script_object : nullptr;
  return script && vm_find_event(script, u"retrieverow", nullptr, 0) != VM_EVENT_NONE ? 1 : 0;
}

/* Retrieve (any values): a leading Gridform object takes the place of `this` (its null flag
 * the result's); the others are packed into the argument record the retrieve reads. */
intptr_t gfBindRetrieve(VmBindRun& run) {
  VmCall* call = run.call;
  int null = run.null;
  HWND window = gfBindingWindow(run);
  int32_t n = run.count;
  VmValue* first = n > 0 ? vm_arg_value(call) : nullptr;
  if (first && first->type >= VM_T_OBJECT && (first->flags & 0x1C00) == 0x0C00 &&
      (first->flags & ~VM_VF_NULL) != VM_VF_ARRAY) {
    VmObject* target = vm_value_object(first);
    if (gridform_class(target ? vm_object_class(target) : first->type)) {
      null = vm_value_is_null(first);     /* the named Gridform takes the place of `this` */
      window = target ? vm_object_hwnd(call, target) : nullptr;
      if (window && !gfControlFromWindow(window)) window = nullptr;
      first = nullptr;
      n--;
    }
  }
  GFArgValueList* list = nullptr;
  int packed = 0;
  bool ok = true;
  if (n > 0) {
    list = (GFArgValueList*)vm_mem_alloc(call->heap, sizeof(GFArgValueList) + sizeof(GFArgValue) * (size_t)(n - 1), 0);
    ok = list != nullptr;
    if (list) list->count = (int16_t)n;
  }
  for (int32_t i = 0; ok && i < n; i++) {
    const VmValue* v = i == 0 && first ? first : vm_arg_value(call);
    GFArgValue* a = &list->items[i];
    packed++;
    if ((v->flags & ~VM_VF_NULL) == VM_VF_ARRAY) {
      ok = pack_array(call, v, a);
    } else {
      a->type = arg_kind(v->type);
      a->elements = -1;
      a->single = arg_data(call, v, a->type);
      ok = a->single || vm_value_is_null(v) || !a->type;
    }
  }
  int32_t rows = -1;
  if (ok && window) rows = gfRetrieve(window, list, has_row_event_script(window));
  free_args(call, list, packed);
  vm_return_long(call, rows < 0 ? -1 : rows, null);
  return 0;
}

/* ---- Transactions -------------------------------------------------------------------------- */

/* The connection texts and the instance variables of a script transaction object that hold
 * them (1 DBMS, 2 Database, 3 UserId, 4 DBPass, 5 LogId, 6 LogPass, 7 ServerName, 14
 * DBParm), in the order SetTrans sets them. */
static const struct ConnectionField {
  int variable;
  int (*set)(HWND, const WCHAR*);
  int (*get)(HWND, WCHAR*, int32_t);
  int (*length)(HWND);
} connection_fields[] = {
    {2, gfSetDBdatabase, gfGetDBdatabase, gfGetDBdatabaseLength},
    {1, gfSetDBvendor, gfGetDBvendor, gfGetDBvendorLength},
    {4, gfSetDBdatabasepass, gfGetDBdatabasepass, gfGetDBdatabasepassLength},
    {5, gfSetDBlogid, gfGetDBlogid, gfGetDBlogidLength},
    {6, gfSetDBlogpass, gfGetDBlogpass, gfGetDBlogpassLength},
    {7, gfSetDBserver, gfGetDBserver, gfGetDBserverLength},
    {3, gfSetDBuserid, gfGetDBuserid, gfGetDBuseridLength},
    {14, gfSetDBparm, gfGetDBparm, gfGetDBparmLength},
};

intptr_t gfBindSetTrans(VmBindRun& run) {
  VmObject* object = run.arg<VmObject*>(0);
  HWND window = gfBindingWindow(run);
  int r = 0;
  for (const ConnectionField& f : connection_fields) {
    const WCHAR* text = (const WCHAR*)vm_obj_get_ptr(object, f.variable);
    if (f.set(window, text ? text : u"") < 0) r = -1;   /* an unset variable: empty */
  }
  return r;
}

/* Wipes a buffer that held a connection text before it is freed. */
static void free_wiped(VM_HEAP heap, WCHAR* text, int32_t size) {
  for (volatile WCHAR* p = text; p && p < text + size; p++) *p = 0;
  vm_mem_free(heap, text);
}

intptr_t gfBindGetTrans(VmBindRun& run) {
  VmCall* call = run.call;
  VmObject* object = run.arg<VmObject*>(0);
  HWND window = gfBindingWindow(run);
  int r = 0;
  for (size_t i = 0; r == 0 && i < sizeof connection_fields / sizeof connection_fields[0]; i++) {
    const ConnectionField& f = connection_fields[i];
    int32_t length = f.length(window);
    WCHAR* text = length < 0 ? nullptr : (WCHAR*)vm_mem_alloc(call->heap, sizeof(WCHAR) * (size_t)(length + 1), call->return_group);
    VmValue v;
    if (!text || f.get(window, text, length + 1) < 0 ||
        vm_string_value(vm_object_heap(object), text, &v) || vm_obj_set_value(object, f.variable, &v))
      r = -1;
    if (text) free_wiped(call->heap, text, length + 1);
  }
  return r;
}

/* Only a live transaction object hands over its handle. */
intptr_t gfBindSetTransObject(VmBindRun& run) {
  VmObject* object = run.arg<VmObject*>(0);
  VmTransaction* t = vm_object_class(object) == VM_CLASS_TRANSACTION ? (VmTransaction*)vm_object_native(object) : nullptr;
  return t ? gfSetTrans(gfBindingWindow(run), t) : -1;
}

/* ---- Database error and SQL texts ---------------------------------------------------------- */

/* DBErrorMessage: the text gfGetDBError copies after gfGetDBErrorLength says its size (the
 * length answering says the window is a Gridform; gfGetDBError answers the error's code,
 * negative for most errors); empty when there is no Gridform. */
intptr_t gfBindDBErrorMessage(VmBindRun& run) {
  VmCall* call = run.call;
  HWND window = gfBindingWindow(run);
  int32_t n = gfGetDBErrorLength(window);
  WCHAR* text = n < 0 ? nullptr : (WCHAR*)vm_mem_alloc(call->heap, sizeof(WCHAR) * (size_t)(n + 1), call->return_group);
  if (text) {
    gfGetDBError(window, text, n + 1);
    text[n] = 0;
    VmValue v{(intptr_t)text, VM_VF_POINTER, VM_T_STRING};
    vm_set_return(call, &v);
    return 0;
  }
  vm_mem_free(call->heap, text);
  vm_return_string(call, u"", run.null, 1);
  return 0;
}

/* GetSQLSelect: the text the window's message hands out, freed in its heap once copied. */
intptr_t gfBindGetSQLSelect(VmBindRun& run) {
  WCHAR* text = nullptr;
  if (gfBindingSend(run, GFM_GETSQLSELECT, 0, (LPARAM)&text) < 0) text = nullptr;
  vm_return_string(run.call, text, run.null, 1);
  if (text) gfStgFree(gfBindingWindow(run), text);
  return 0;
}

/* GetUpdateStatus (ref long row, ref integer buffer): written back only while a statement
 * is previewed; answers -1 otherwise. */
intptr_t gfBindGetUpdateStatus(VmBindRun& run) {
  HWND window = gfBindingWindow(run);
  int row = gfUpdateSQLGetRow(window);
  int buffer = gfUpdateSQLGetQ(window);
  if (row < 0 || buffer < 0) return GF_FAILED;
  vm_ref_set_long(run.call, run.arg<VmValue*>(0), row);
  vm_ref_set_int(run.call, run.arg<VmValue*>(1), (int16_t)buffer);
  return 0;
}
