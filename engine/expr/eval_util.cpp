/* eval_util.cpp - what the evaluators share: counted result texts, the column item of a
 * row (as retrieved or current, through the row store), number texts, display format
 * compiles and the clock that TODAY and NOW read. */
#include <stddef.h>
#include <string.h>

#include "expr/eval_internal.h"

/* ---- Counted texts ---------------------------------------------------------------- */

GFRefString* gfRefStringMake(const GFEvalContext* ctx, const WCHAR* text, int32_t length) {
  if (length < 0) return nullptr;
  size_t bytes = offsetof(VmToken, text) + ((size_t)length + 4) * sizeof(WCHAR);
  GFRefString* s = (GFRefString*)vm_mem_alloc(gfEvalHeap(ctx), bytes, ctx->control->group);
  if (!s) return nullptr;
  s->refs = 1;
  s->kind = VM_TOK_STRING;
  s->reserved = 0;
  s->length = length;
  if (text) memcpy(s->text, text, (size_t)length * sizeof(WCHAR));
  s->text[length] = 0;
  return s;
}

GFRefString* gfRefStringFrom(const GFEvalContext* ctx, const WCHAR* text) {
  return gfRefStringMake(ctx, text, lstrlenW(text));
}

void gfRefStringRelease(GFControl* control, GFRefString* text) {
  if (text) vm_token_release(control->heap, text);
}

/* ---- Number texts --------------------------------------------------------------------- */

static bool is_blank(WCHAR c) { return c == u' ' || c == u'\t'; }
static bool is_digit(WCHAR c) { return c >= u'0' && c <= u'9'; }

/* Skips digits; answers how many. */
static int skip_digits(const WCHAR** p) {
  int n = 0;
  while (is_digit(**p)) (*p)++, n++;
  return n;
}

bool gfIsNumberText(const WCHAR* text) {
  if (!text) return false;
  const WCHAR* p = text;
  while (is_blank(*p)) p++;
  if (*p == u'+' || *p == u'-') p++;
  int digits = skip_digits(&p);
  if (*p == u'.') {
    p++;
    digits += skip_digits(&p);
  }
  if (!digits) return false;
  if (*p == u'e' || *p == u'E') {
    p++;
    if (*p == u'+' || *p == u'-') p++;
    if (!skip_digits(&p)) return false;
  }
  while (is_blank(*p)) p++;
  return *p == 0;
}

void gfNumberTextNormalise(const WCHAR* text, WCHAR* out) {
  while (text && is_blank(*text)) text++;
  lstrcpynW(out, text ? text : u"", GF_NUMBER_TEXT_MAX);
}

double gfNumberTextValue(const WCHAR* text) {
  const WCHAR* end = nullptr;
  double v = qx_wcstod(text, &end);
  return end && end != text ? v : 0.0;
}

/* ---- Display formats ------------------------------------------------------------------ */

typedef int (*FormatCompiler)(WCHAR* out, const WCHAR* text, int maximum);

/* Compiles text with the compiler into a heap block; NULL when invalid or out of memory. */
static WCHAR* compile_with(VM_HEAP heap, FormatCompiler compiler, const WCHAR* text) {
  int size = GF_FORMAT_TEXT_MAX;
  for (;;) {
    WCHAR* out = (WCHAR*)vm_mem_alloc(heap, (size_t)size * sizeof(WCHAR), 0);
    if (!out) return nullptr;
    int answer = compiler(out, text, size);
    if (answer == VM_FORMAT_OK) return out;
    vm_mem_free(heap, out);
    if (answer != VM_FORMAT_SMALL || size > (1 << 20)) return nullptr;
    size *= 2;
  }
}

WCHAR* gfCompileFormatText(VM_HEAP heap, const WCHAR* format, int value_kind) {
  if (!format) return nullptr;
  switch (value_kind) {
    case 1: return compile_with(heap, vm_format_compile_string, format);
    case 2: {
      WCHAR* out = compile_with(heap, vm_format_compile_number, format);
      return out ? out : compile_with(heap, vm_format_compile_number, u"[GENERAL]");
    }
    default: {
      WCHAR* out = compile_with(heap, vm_format_compile_datetime, format);
      if (out) return out;
      const WCHAR* fallback = value_kind == 5 ? u"[TIME]" : u"[SHORTDATE] [TIME]";
      return compile_with(heap, vm_format_compile_datetime, fallback);
    }
  }
}

/* ---- Clock ------------------------------------------------------------------------------ */

void gfEvalNow(const GFEvalContext* ctx, GFDateTime* out) {
  const GFControl* c = ctx->control;
  if (c && (c->state & GF_ST_PRINTING) && c->print_now) {
    memcpy(out, c->print_now, sizeof *out);
    return;
  }
  vm_get_now((VmDateTime*)out);
}
