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

/*
** Runs a compiler that answers VM_FORMAT_SMALL while its buffer is too small, starting with
** room for first characters and growing by 30: the compiled text, a new block in the
** control's heap, or NULL when the compiler refuses the text or memory runs out.
*/
template <typename Compile>
static WCHAR* compile_growing(GFControl* control, int32_t first, Compile compile) {
  int32_t room = first;
  WCHAR* buffer = nullptr;
  for (;;) {
    auto* grown = (WCHAR*)vm_mem_realloc(control->heap, buffer, sizeof(WCHAR) * (size_t)room, 0);
    if (!grown) break;
    buffer = grown;
    int answer = compile(buffer, room);
    if (answer == VM_FORMAT_OK) return buffer;
    if (answer != VM_FORMAT_SMALL) break;
    room += 30;
  }
  vm_mem_free(control->heap, buffer);
  return nullptr;
}

static WCHAR* compile_text(GFControl* control, FormatCompiler compiler, const WCHAR* text) {
  return compile_growing(control, lstrlenW(text) + 20,
                         [&](WCHAR* out, int32_t room) { return compiler(out, text, room); });
}

WCHAR* gfCompileDisplayFormat(GFControl* control, const WCHAR* format, int type) {
  FormatCompiler compiler = vm_format_compile_datetime;
  const WCHAR* fallback;                  /* the control's default format of the type */
  switch (type) {
    case GF_TYPE_CHAR: compiler = vm_format_compile_string, fallback = nullptr; break;
    case GF_TYPE_NUMBER: case GF_TYPE_DECIMAL: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG:
      compiler = vm_format_compile_number, fallback = GF_DEFAULT_NUMBER_FORMAT;
      break;
    case GF_TYPE_DATETIME: fallback = GF_DEFAULT_DATETIME_FORMAT; break;
    case GF_TYPE_DATE: fallback = GF_DEFAULT_DATE_FORMAT; break;
    case GF_TYPE_TIME: fallback = GF_DEFAULT_TIME_FORMAT; break;
    default: return nullptr;
  }
  WCHAR* compiled = format ? compile_text(control, compiler, format) : nullptr;
  return compiled || !fallback ? compiled : compile_text(control, compiler, fallback);
}

WCHAR* gfCompileMatchPattern(GFControl* control, const WCHAR* pattern) {
  if (!pattern) return nullptr;
  int32_t length = lstrlenW(pattern);
  return compile_growing(control, length ? length : 2,
                         [&](WCHAR* out, int32_t room) { return vm_pattern_compile(out, pattern, room); });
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
