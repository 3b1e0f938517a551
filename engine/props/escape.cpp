/* escape.cpp - the one escaping rule of texts that the syntax writer, Describe and the
 * syntax generator put between double quotes, so that the scanner reads them back
 * unchanged and a text never ends its quotes or breaks its line; and the two appends the
 * writer and the generator share. */
#include "props/props.h"

const WCHAR* gfSyntaxEscapeOf(WCHAR c) {
  switch (c) {
    case u'"': return u"~\"";
    case u'\\': return u"~\\";            /* what stored definitions have always carried */
    case u'~': return u"~~";
    case u'\n': return u"~n";             /* line breaks stay off the line of the statement */
    case u'\r': return u"~r";
    default: return nullptr;              /* a tab included */
  }
}

WCHAR* gfSyntaxEscape(GFDescribeContext* context, const WCHAR* text) {
  int32_t length = 0, specials = 0;
  for (const WCHAR* p = text; p && *p; p++, length++)
    if (gfSyntaxEscapeOf(*p)) specials++;
  WCHAR* out = (WCHAR*)vm_mem_alloc(context->scratch_heap,
                                    (size_t)(length + specials + 1) * sizeof(WCHAR),
                                    context->scratch_group);
  if (!out) return nullptr;
  WCHAR* q = out;
  for (const WCHAR* p = text; p && *p; p++) {
    const WCHAR* pair = gfSyntaxEscapeOf(*p);
    if (pair) *q++ = pair[0], *q++ = pair[1];
    else *q++ = *p;
  }
  *q = 0;
  return out;
}

void gfSyntaxAppendEscaped(VM_HEAP heap, VM_GROUP group, WCHAR** out, int32_t* capacity,
                           int32_t* length, const WCHAR* text) {
  const WCHAR* run = text;                /* the characters that stand as they are */
  for (const WCHAR* p = text; p && *p; p++) {
    const WCHAR* pair = gfSyntaxEscapeOf(*p);
    if (!pair) continue;
    if (p > run) gfTextAppendN(heap, group, out, capacity, length, run, (int32_t)(p - run));
    gfTextAppendN(heap, group, out, capacity, length, pair, 2);
    run = p + 1;
  }
  if (run && *run) gfTextAppend(heap, group, out, capacity, length, run);
}

void gfTextAppendFormatV(VM_HEAP heap, VM_GROUP group, WCHAR** out, int32_t* capacity,
                         int32_t* length, const WCHAR* format, va_list args) {
  WCHAR piece[1024];
  qx_vsnprintfW(piece, 1024, format, args);
  gfTextAppend(heap, group, out, capacity, length, piece);
}
