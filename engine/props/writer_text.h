/* writer_text.h - the appending primitives that every part of the syntax writer uses:
 * plain pieces, formatted pieces and escaped quoted texts, all grown in the describe
 * context's output memory. Private to the writer files. */
#ifndef GF_PROPS_WRITER_TEXT_H
#define GF_PROPS_WRITER_TEXT_H

#include "props/props.h"

#define CRLF u"\r\n"

namespace writer_text {

void put(GFDescribeContext* d, const WCHAR* text);
/* A formatted piece: short pieces only (numbers and words, at most 511 characters). */
void putf(GFDescribeContext* d, const WCHAR* format, ...);
/* text escaped for a quoted string (nothing for NULL). */
void put_escaped(GFDescribeContext* d, const WCHAR* text);
/* Marks the output failed: a piece could not be made for want of memory. */
void fail(GFDescribeContext* d);

}  // namespace writer_text

#endif
