/* external.cpp - calls of the application's script functions from expressions: each
 * argument evaluated by its class into a value block with its type code, the function
 * resolved by name and called through the virtual machine's call frame, the result read as
 * the expression expects it, and everything given back. Nothing is cached between calls. */
#include <string.h>

#include "expr/eval_internal.h"

#define VM_TYPE_DOUBLE 4
#define VM_TYPE_TEXT 6
#define VM_TYPE_BOOLEAN 7
#define VM_TYPE_TIME 13
#define VM_TYPE_DATETIME 14
#define VM_TYPE_CHARACTER 18

/* The class an argument is passed by: a result reference takes its aggregate's class;
 * GF_CLASS_NONE when that aggregate cannot be found. */
static int argument_class(const GFExprNode* node, const GFEvalContext* ctx) {
  int cls = gfExprResultClass(node);
  if (cls != GF_CLASS_NONE || !node) return cls;
  const GFExprNode* aggregate = gfAggregateOfResult(ctx->control, node);
  return aggregate ? gfExprResultClass(aggregate) : GF_CLASS_NONE;
}

/* A block of bytes copied from value, in the control's heap; NULL when out of memory. */
static void* block_of(VM_HEAP heap, const void* value, size_t bytes) {
  void* block = vm_mem_alloc(heap, bytes, 0);
  if (block) memcpy(block, value, bytes);
  return block;
}

/* Evaluates one argument into its type code and block (NULL: a null argument). */
static void marshal(const GFExprNode* node, const GFEvalContext* ctx, int16_t* type, void** block) {
  VM_HEAP heap = gfEvalHeap(ctx);
  *block = nullptr;
  switch (argument_class(node, ctx)) {
    case GF_CLASS_STRING: {
      *type = VM_TYPE_TEXT;
      GFRefString* s = gfEvalString(node, ctx);
      if (s) *block = vm_mem_strdup(heap, s->text, 0);
      gfRefStringRelease(ctx->control, s);
      return;
    }
    case GF_CLASS_NUMBER: {
      *type = VM_TYPE_DOUBLE;
      double x = gfEvalNumber(node, ctx);
      if (!gfIsNullNumber(x)) *block = block_of(heap, &x, sizeof x);
      return;
    }
    case GF_CLASS_BOOLEAN: {
      *type = VM_TYPE_BOOLEAN;
      int32_t b = gfEvalBool(node, ctx);  /* sign-extended */
      *block = block_of(heap, &b, sizeof b);
      return;
    }
    case GF_CLASS_TIME: {
      *type = VM_TYPE_TIME;
      GFDateTime d;
      if (gfHasTime(*gfEvalDatetime(&d, node, ctx))) *block = block_of(heap, &d, sizeof d);
      return;
    }
    case GF_CLASS_DATE: {
      /* a date alone reaches the script as a datetime at midnight, not as null */
      *type = VM_TYPE_DATETIME;
      GFDateTime d;
      if (!gfHasDate(*gfEvalDatetime(&d, node, ctx))) return;
      if (!gfHasTime(d)) d.hour = 0, d.minute = 0, d.second = 0, d.microseconds = 0;
      *block = block_of(heap, &d, sizeof d);
      return;
    }
    default:
      *type = VM_TYPE_TEXT;
      return;
  }
}

VmValue* gfEvalExternalCall(const GFExprNode* node, const GFEvalContext* ctx, void** handle) {
  *handle = nullptr;
  GFControl* control = ctx->control;
  const VmAppContext* app = control ? control->app : nullptr;
  if (!app) return nullptr;
  const GFExprExternal* call = static_cast<const GFExprExternal*>(node);
  int count = call->count > 0 ? call->count : 0;
  VM_HEAP heap = control->heap;
  int16_t* types = nullptr;
  void** blocks = nullptr;
  if (count) {
    types = (int16_t*)vm_mem_alloc(heap, sizeof(int16_t) * (size_t)count, 0);
    blocks = (void**)vm_mem_alloc(heap, sizeof(void*) * (size_t)count, 0);
    if (!types || !blocks) {
      vm_mem_free(heap, types);
      vm_mem_free(heap, blocks);
      return nullptr;
    }
    for (int i = 0; i < count; i++)
      marshal(gfExprExternalArgs(const_cast<GFExprExternal*>(call))[i], ctx, &types[i], &blocks[i]);
  }
  int16_t return_type = 0;
  int status = 2;
  *handle = vm_func_resolve(app, call->name, types, count, &return_type, &status);
  VmValue* result = status == 0 && *handle ? vm_func_call(app, *handle, blocks) : nullptr;
  for (int i = 0; i < count; i++) vm_mem_free(heap, blocks[i]);
  vm_mem_free(heap, types);
  vm_mem_free(heap, blocks);
  if (!result) {
    if (*handle) vm_func_release(app, *handle);
    *handle = nullptr;
  }
  return result;
}

void gfExternalCallRelease(const GFExprNode*, const GFEvalContext* ctx, void* handle, VmValue* result) {
  const VmAppContext* app = ctx->control->app;
  if (result) vm_func_result_free(app, result, handle);
  if (handle) vm_func_release(app, handle);
}

double gfExternalNumber(const GFExprNode* node, const GFEvalContext* ctx) {
  const VmAppContext* app = ctx->control ? ctx->control->app : nullptr;
  if (!app) return GF_NULL_NUMBER;
  /* the nesting counter: the call frame's hook runs where a call sequence starts (a raised
   * counter of 0, after the virtual machine set it to -1) and where the outermost ends */
  int32_t* nesting = vm_call_nesting(app);
  if (++*nesting == 0) vm_op6010(app);
  void* handle;
  VmValue* result = gfEvalExternalCall(node, ctx, &handle);
  double x = GF_NULL_NUMBER;
  if (handle) {
    if (result && !(result->flags & VM_VALUE_NULL)) x = vm_func_value_as_double(app, result);
    gfExternalCallRelease(node, ctx, handle, result);
  }
  if (*nesting > 0 && --*nesting == 0) vm_op6010(app);
  return x;
}

int16_t gfExternalBool(const GFExprNode* node, const GFEvalContext* ctx) {
  if (!ctx->control || !ctx->control->app) return 0;
  void* handle;
  VmValue* result = gfEvalExternalCall(node, ctx, &handle);
  if (!handle) return 0;
  int16_t b = result && !(result->flags & VM_VALUE_NULL) ? (int16_t)result->value : 0;
  gfExternalCallRelease(node, ctx, handle, result);
  return b;
}

GFRefString* gfExternalString(const GFExprNode* node, const GFEvalContext* ctx) {
  if (!ctx->control || !ctx->control->app) return nullptr;
  void* handle;
  VmValue* result = gfEvalExternalCall(node, ctx, &handle);
  if (!handle) return nullptr;
  GFRefString* out = nullptr;
  if (result && !(result->flags & VM_VALUE_NULL)) {
    if (result->type == VM_TYPE_TEXT) {
      const WCHAR* text = (const WCHAR*)vm_func_result_data(ctx->control->app, result);
      if (text) out = gfRefStringFrom(ctx, text);
    } else if (result->type == VM_TYPE_CHARACTER) {
      WCHAR c = (WCHAR)(result->value & 0xFFFF);
      out = gfRefStringMake(ctx, &c, 1);
    }
  }
  gfExternalCallRelease(node, ctx, handle, result);
  return out;
}

void gfExternalDatetime(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx) {
  *out = gfNullDateTime();
  if (!ctx->control || !ctx->control->app) return;
  void* handle;
  VmValue* result = gfEvalExternalCall(node, ctx, &handle);
  if (!handle) return;
  if (result && !(result->flags & VM_VALUE_NULL))
    if (const GFDateTime* d = (const GFDateTime*)vm_func_result_data(ctx->control->app, result)) {
      *out = *d;
      if (node->kind == GF_EK_EXTERNAL_TIME) out->year = GF_NO_DATE;
    }
  gfExternalCallRelease(node, ctx, handle, result);
}
