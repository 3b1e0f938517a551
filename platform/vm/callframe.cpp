/* callframe.cpp - the script-call frame: script functions registered per application
 * context, resolved by name and argument types to handles, called with one value block
 * per argument, their results read and given back; the nesting counter of the context. */
#include <string.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "qxvm25.h"

namespace {

struct Function {
  std::u16string name;                    /* lower-cased */
  int16_t return_type;
  int arg_count;                          /* -1: any */
  // Stays empty when arg_count is 0 or -1, so it is compared only together with arg_count.
  std::vector<int16_t> arg_types;
  VmScriptFn fn;
  void* data;
};

struct Handle {
  Function function;                      /* a copy: the handle stays valid if re-registered */
  int count;                              /* arguments given at resolve time */
  std::vector<int16_t> types;
};

/* A result and what it owns. */
struct Result {
  // Must stay the first member: result_of casts a VmValue pointer straight back to the Result
  // around it.
  VmValue value;
  std::u16string text;
  VmDateTime datetime;
  Handle* handle;
};

// Both maps are keyed by the address of the object they own, so looking up a caller's pointer
// tells whether it is still live in this context.
struct Context {
  std::vector<Function> functions;
  std::map<Handle*, std::unique_ptr<Handle>> handles;
  std::map<VmValue*, std::unique_ptr<Result>> results;
  int32_t nesting = 0;
  int32_t op6010_runs = 0;
};

std::map<const VmAppContext*, Context>& contexts() {
  static std::map<const VmAppContext*, Context> all;
  return all;
}

// Looks up without creating, unlike contexts()[app], so queries on an unknown context add no
// entry.
Context* find_context(const VmAppContext* app) {
  auto it = contexts().find(app);
  return it == contexts().end() ? nullptr : &it->second;
}

// Folds A to Z only and leaves other letters as they are; a null text gives an empty string.
std::u16string lower(const WCHAR* text) {
  std::u16string out;
  for (const WCHAR* p = text; p && *p; p++) out += (*p >= u'A' && *p <= u'Z') ? (WCHAR)(*p + 32) : *p;
  return out;
}

/* The frame's Result record of a value it handed out. */
Result* result_of(VmValue* value) { return reinterpret_cast<Result*>(value); }

}  // namespace

int vm_func_register(const VmAppContext* app, const WCHAR* name, int16_t return_type, int arg_count,
                     const int16_t* arg_types, VmScriptFn fn, void* data) {
  if (!app || !name || !*name || !fn || arg_count < -1 || (arg_count > 0 && !arg_types)) return -1;
  Context& c = contexts()[app];
  Function f{lower(name), return_type, arg_count, {}, fn, data};
  if (arg_count > 0) f.arg_types.assign(arg_types, arg_types + arg_count);
  // The same name, count and types replace the old entry in place, keeping its position, which
  // matters because vm_func_resolve takes the first match. The return type is not part of the
  // comparison.
  for (Function& old : c.functions)
    if (old.name == f.name && old.arg_count == f.arg_count && old.arg_types == f.arg_types) {
      old = f;
      return 0;
    }
  c.functions.push_back(f);
  return 0;
}

// Destroys the context's handles and results too, and ends the life of the counter vm_call_nesting
// points to.
void vm_func_clear(const VmAppContext* app) { contexts().erase(app); }

// Each success makes a new handle, to be given back with vm_func_release. The first match in
// registration order wins: if f with any arguments was registered before f taking one type 7, a
// call with one type 7 gets the former. On failure *status stays 2 and *return_type is not
// written.
void* vm_func_resolve(const VmAppContext* app, const WCHAR* name, const int16_t* types, int count,
                      int16_t* return_type, int* status) {
  *status = 2;
  Context* c = find_context(app);
  if (!c || !name || count < 0) return nullptr;
  std::u16string wanted = lower(name);
  for (const Function& f : c->functions) {
    if (f.name != wanted) continue;
    if (f.arg_count >= 0 &&
        (f.arg_count != count || (count > 0 && memcmp(f.arg_types.data(), types, sizeof(int16_t) * (size_t)count))))
      continue;
    auto handle = std::make_unique<Handle>(Handle{f, count, {}});
    if (count > 0) handle->types.assign(types, types + count);
    // The address is taken before the move, which leaves the unique_ptr empty.
    Handle* h = handle.get();
    c->handles[h] = std::move(handle);
    *return_type = f.return_type;
    *status = 0;
    return h;
  }
  return nullptr;
}

VmValue* vm_func_call(const VmAppContext* app, void* handle, void* const* args) {
  Context* c = find_context(app);
  if (!c || !c->handles.count((Handle*)handle)) return nullptr;
  Handle* h = (Handle*)handle;
  auto result = std::make_unique<Result>();
  // Starts as a null of the declared return type, which is what the caller gets if the function
  // sets nothing.
  result->value = VmValue{0, VM_VALUE_NULL, (uint16_t)h->function.return_type};
  result->handle = h;
  Result* r = result.get();
  static_assert(offsetof(Result, value) == 0, "a result starts with its value");
  c->results[&r->value] = std::move(result);
  h->function.fn(app, h->types.data(), args, h->count, &r->value, h->function.data);
  return &r->value;
}

void vm_func_result_free(const VmAppContext* app, VmValue* result, void*) {
  if (Context* c = find_context(app)) c->results.erase(result);
}

void vm_func_release(const VmAppContext* app, void* handle) {
  if (Context* c = find_context(app)) c->handles.erase((Handle*)handle);
}

// Types 7 and 18 hold a signed 32-bit number, so a low word of 0xFFFFFFFF gives -1; the types in
// the first group hold the bits of a double. Null and other types give 0.
double vm_func_value_as_double(const VmAppContext*, const VmValue* value) {
  if (!value || (value->flags & VM_VALUE_NULL)) return 0;
  switch (value->type) {
    case 4: case 1: case 2: case 3: case 5: case 9: case 10: {
      double x;
      uint64_t bits = value->value;
      memcpy(&x, &bits, sizeof x);
      return x;
    }
    case 7: case 18: return (double)(int32_t)value->value;
    default: return 0;
  }
}

// The pointer belongs to the result and ends with it; a value this context did not hand out gives
// null.
void* vm_func_result_data(const VmAppContext* app, const VmValue* value) {
  Context* c = find_context(app);
  if (!c || !value || (value->flags & VM_VALUE_NULL) || !c->results.count(const_cast<VmValue*>(value)))
    return nullptr;
  Result* r = result_of(const_cast<VmValue*>(value));
  switch (value->type) {
    case 6: return (void*)r->text.c_str();
    case 12: case 13: case 14: return &r->datetime;
    default: return nullptr;
  }
}

void vm_value_set_null(VmValue* result) {
  result->flags |= VM_VALUE_NULL;
  result->value = 0;
}

void vm_value_set_double(VmValue* result, double value) {
  uint64_t bits;
  // Copies the bits, since a plain conversion would turn 1.5 into 1.
  memcpy(&bits, &value, sizeof bits);
  result->value = (uintptr_t)bits;
  result->type = 4;
  result->flags &= ~VM_VALUE_NULL;
}

void vm_value_set_bool(VmValue* result, int value) {
  result->value = (uintptr_t)(uint32_t)value;
  result->type = 7;
  result->flags &= ~VM_VALUE_NULL;
}

// The value must be one made by vm_func_call, because the text is copied into the Result around
// it. A null text gives a null value and keeps the type.
int vm_value_set_text(VmValue* result, const WCHAR* text) {
  if (!text) {
    vm_value_set_null(result);
    return 0;
  }
  Result* r = result_of(result);
  r->text = text;
  // Taken after the assignment, which may move the characters.
  result->value = (uintptr_t)r->text.c_str();
  result->type = 6;
  result->flags &= ~VM_VALUE_NULL;
  return 0;
}

// Needs a value from vm_func_call, as vm_value_set_text does; a refused type or null date leaves
// the result unchanged.
int vm_value_set_datetime(VmValue* result, int16_t type, const VmDateTime* value) {
  if (!value || (type != 12 && type != 13 && type != 14)) return -1;
  Result* r = result_of(result);
  r->datetime = *value;
  result->value = (uintptr_t)&r->datetime;
  result->type = type;
  result->flags &= ~VM_VALUE_NULL;
  return 0;
}

// Creates the context when there is none. The pointer holds while other contexts come and go,
// since map nodes do not move, until vm_func_clear on this one.
int32_t* vm_call_nesting(const VmAppContext* app) { return app ? &contexts()[app].nesting : nullptr; }

void vm_op6010(const VmAppContext* app) {
  if (app) contexts()[app].op6010_runs++;
}

int32_t vm_op6010_count(const VmAppContext* app) {
  Context* c = find_context(app);
  return c ? c->op6010_runs : 0;
}

int32_t vm_func_open_handles(const VmAppContext* app) {
  Context* c = find_context(app);
  return c ? (int32_t)c->handles.size() : 0;
}

int32_t vm_func_open_results(const VmAppContext* app) {
  Context* c = find_context(app);
  return c ? (int32_t)c->results.size() : 0;
}
