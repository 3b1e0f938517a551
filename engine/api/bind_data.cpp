/* bind_data.cpp - the script bindings that move data between a Gridform and the database:
 * Retrieve packing its arguments (scalars, arrays, a leading Gridform), Update, the
 * connection fields to and from a script transaction object, attaching and detaching a
 * transaction, the database error, the SQL texts, the update status and Reset. Retrieve,
 * Update and the transaction methods first ask whether the application allows them. */
#include "api/binding.h"
#include "data/records.h"
#include "model/codes.h"

/* A method the restriction word refuses: error 20569 with its name, no result. */
static bool refused(VmCall* call, uint32_t bits, const WCHAR* name) {
  if (!vm_restricted(call, bits)) return false;
  vm_raise_not_allowed(call, VM_ERR_NOT_ALLOWED, name);
  return true;
}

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

int GF_Retrieve(VmCall* call, int32_t count) {
  if (refused(call, VM_RESTRICT_DATABASE, u"Retrieve")) return 0;
  return gfBindingRun([&] {
    GFBinding b(call, count, "Retrieve");
    int null = b.null();
    HWND window = b.window;
    int32_t n = count;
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
    return 1;
  });
}

/* ---- Update -------------------------------------------------------------------------------- */

int GF_Update(VmCall* call, int32_t count) {
  if (refused(call, VM_RESTRICT_DATABASE, u"Update")) return 0;
  return gfBindingRun([&] {
    GFBinding b(call, count, "Update");
    int n;
    int accept = b.has(1) ? vm_arg_int(call, &n) : 1;
    int reset = b.has(2) ? vm_arg_int(call, &n) : 1;
    b.one_or_minus(b.skip() ? -1 : b.send(GFM_UPDATE, accept ? 0 : 1, reset ? 0 : 1));
    return 1;
  });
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

/* Reads the transaction object argument; a null one raises 20502 when null_is_error. */
static VmObject* read_transaction(GFBinding& b, bool null_is_error) {
  VmObject* object;
  int null;
  vm_arg_object(b.call, &object, &null);
  if (!object && null_is_error) vm_raise_error(b.call, VM_ERR_NULL_OBJECT);
  return object;
}

int GF_SetTrans(VmCall* call, int32_t count) {
  if (refused(call, VM_RESTRICT_DATABASE, u"SetTrans")) return 0;
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetTrans");
    VmObject* object = read_transaction(b, true);
    int r = -1;
    if (object && b.window) {
      r = 0;
      for (const ConnectionField& f : connection_fields) {
        const WCHAR* text = (const WCHAR*)vm_obj_get_ptr(object, f.variable);
        if (f.set(b.window, text ? text : u"") < 0) r = -1;   /* an unset variable: empty */
      }
    }
    vm_return_int(call, r < 0 ? -1 : 1, b.null());
    return 1;
  });
}

/* Wipes a buffer that held a connection text before it is freed. */
static void free_wiped(VM_HEAP heap, WCHAR* text, int32_t size) {
  for (volatile WCHAR* p = text; p && p < text + size; p++) *p = 0;
  vm_mem_free(heap, text);
}

int GF_GetTrans(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetTrans");
    VmObject* object = read_transaction(b, false);
    int r = object && b.window ? 0 : -1;
    for (size_t i = 0; r == 0 && i < sizeof connection_fields / sizeof connection_fields[0]; i++) {
      const ConnectionField& f = connection_fields[i];
      int32_t length = f.length(b.window);
      WCHAR* text = length < 0 ? nullptr : (WCHAR*)vm_mem_alloc(call->heap, sizeof(WCHAR) * (size_t)(length + 1), call->return_group);
      VmValue v;
      if (!text || f.get(b.window, text, length + 1) < 0 ||
          vm_string_value(vm_object_heap(object), text, &v) || vm_obj_set_value(object, f.variable, &v))
        r = -1;
      if (text) free_wiped(call->heap, text, length + 1);
    }
    vm_return_int(call, r < 0 ? -1 : 1, b.null());
    return 1;
  });
}

int GF_SetTransObject(VmCall* call, int32_t count) {
  if (refused(call, VM_RESTRICT_DATABASE, u"SetTransObject")) return 0;
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetTransObject");
    VmObject* object = read_transaction(b, true);
    /* only a live transaction object hands over its handle */
    VmTransaction* t = object && vm_object_class(object) == VM_CLASS_TRANSACTION
                           ? (VmTransaction*)vm_object_native(object) : nullptr;
    b.one_or_minus(t && b.window ? gfSetTrans(b.window, t) : -1);
    return 1;
  });
}

int GF_ResetTransObject(VmCall* call, int32_t count) {
  if (refused(call, VM_RESTRICT_DATABASE, u"ResetTransObject")) return 0;
  return gfBindingRun([&] {
    GFBinding b(call, count, "ResetTransObject");
    b.one_or_minus(b.skip() ? -1 : gfResetTrans(b.window));
    return 1;
  });
}

int GF_DBCancel(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "DBCancel");
    int r = b.skip() ? -1 : gfDBCancel(b.window);
    vm_return_int(call, (int16_t)(r < 0 ? -1 : r), b.null());
    return 1;
  });
}

/* ---- Database error and SQL texts ---------------------------------------------------------- */

int GF_DBErrorCode(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "DBErrorCode");
    WCHAR one[1];
    vm_return_long(call, b.skip() ? 0 : gfGetDBError(b.window, one, 1), b.null());
    return 1;
  });
}

/* Answers the text that reader copies after length says its size; empty when either fails. */
static void return_read_text(GFBinding& b, int32_t (*length)(HWND), int (*read)(HWND, WCHAR*, int32_t)) {
  VmCall* call = b.call;
  int32_t n = b.skip() ? -1 : length(b.window);
  WCHAR* text = n < 0 ? nullptr : (WCHAR*)vm_mem_alloc(call->heap, sizeof(WCHAR) * (size_t)(n + 1), call->return_group);
  if (text && read(b.window, text, n + 1) >= 0) {
    text[n] = 0;
    VmValue v{(intptr_t)text, VM_VF_POINTER, VM_T_STRING};
    vm_set_return(call, &v);
    return;
  }
  vm_mem_free(call->heap, text);
  vm_return_string(call, u"", b.null(), 1);
}

int GF_DBErrorMessage(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "DBErrorMessage");
    return_read_text(b, [](HWND w) { return (int32_t)gfGetDBErrorLength(w); }, gfGetDBError);
    return 1;
  });
}

int GF_GetSQLSelect(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetSQLSelect");
    WCHAR* text = nullptr;
    if (!b.skip() && b.send(GFM_GETSQLSELECT, 0, (LPARAM)&text) < 0) text = nullptr;
    vm_return_string(call, text, b.null(), 1);
    if (text) gfStgFree(b.window, text);
    return 1;
  });
}

int GF_GetSQLPreview(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetSQLPreview");
    vm_return_string(call, b.skip() ? nullptr : gfSQLGetSyntax(b.window), b.null(), 1);
    return 1;
  });
}

/* A binding of one string argument whose work answers below 0 on failure. */
static int string_binding(VmCall* call, int32_t count, const char* method, intptr_t (*work)(HWND, const WCHAR*)) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    int n;
    WCHAR* text = (WCHAR*)vm_arg_string(call, &n);
    b.one_or_minus(b.skip() || !text ? -1 : work(b.window, text));
    vm_mem_free(call->heap, text);
    return 1;
  });
}

int GF_SetSQLSelect(VmCall* call, int32_t count) {
  return string_binding(call, count, "SetSQLSelect", [](HWND w, const WCHAR* text) -> intptr_t {
    return gfSendMessage(w, GFM_SETSQLSELECT, 0, (LPARAM)text);
  });
}

int GF_SetSQLPreview(VmCall* call, int32_t count) {
  return string_binding(call, count, "SetSQLPreview", [](HWND w, const WCHAR* text) -> intptr_t {
    return gfSQLSetSyntax(w, text);
  });
}

int GF_GetUpdateStatus(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetUpdateStatus");
    int n;
    VmValue* row_ref = vm_arg_ref(call, &n);
    VmValue* buffer_ref = vm_arg_ref(call, &n);
    int row = b.window ? gfUpdateSQLGetRow(b.window) : -1;
    int buffer = b.window ? gfUpdateSQLGetQ(b.window) : -1;
    if (row >= 0 && buffer >= 0) {          /* written back only for a statement previewed */
      vm_ref_set_long(call, row_ref, row);
      vm_ref_set_int(call, buffer_ref, (int16_t)buffer);
    }
    b.one_or_minus(row < 0 || buffer < 0 ? -1 : 0);
    return 1;
  });
}

int GF_ResetUpdate(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "ResetUpdate");
    b.one_or_minus(b.skip() ? -1 : gfClearOriginalValues(b.window));
    return 1;
  });
}

int GF_ReselectRow(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "ReselectRow");
    int n;
    int32_t row = vm_arg_long(call, &n);
    intptr_t r = b.skip() ? -1 : b.send(GFM_RESELECTROW, 0, row);
    vm_return_int(call, (int16_t)(r < 0 ? -1 : r), b.null());
    return 1;
  });
}

int GF_Reset(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "Reset");
    vm_return_int(call, !b.skip() && b.send(GFM_RESET) > 0 ? 1 : -1, b.null());
    return 1;
  });
}
