/* escape.cpp - escaping of the texts the syntax writer puts between double quotes, so
 * that the scanner reads them back unchanged. */
#include "props/props.h"

/* A copy of text with a "~" before every double quote, backslash and tilde, allocated in
 * the context's scratch memory (an empty text for NULL; NULL when memory runs out). */
WCHAR* gfSyntaxEscape(GFDescribeContext* context, const WCHAR* text) {
  int32_t length = 0, specials = 0;
  for (const WCHAR* p = text; p && *p; p++, length++)
    if (*p == u'"' || *p == u'\\' || *p == u'~') specials++;
  WCHAR* out = (WCHAR*)vm_mem_alloc(context->scratch_heap,
                                    (size_t)(length + specials + 1) * sizeof(WCHAR),
                                    context->scratch_group);
  if (!out) return nullptr;
  WCHAR* q = out;
  for (const WCHAR* p = text; p && *p; p++) {
    if (*p == u'"' || *p == u'\\' || *p == u'~') *q++ = u'~';
    *q++ = *p;
  }
  *q = 0;
  return out;
}
