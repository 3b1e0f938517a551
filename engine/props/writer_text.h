/* writer_text.h - the appending primitives that every part of the syntax writer uses:
 * plain pieces, formatted pieces and escaped quoted texts, all grown in the describe
 * context's output memory. Private to the writer files. */
#ifndef GF_PROPS_WRITER_TEXT_H
#define GF_PROPS_WRITER_TEXT_H

#include "model/attrdesc.h"
#include "props/props.h"

#define CRLF u"\r\n"

namespace writer_text {

void put(GFDescribeContext* d, const WCHAR* text);
/* A formatted piece: short pieces only (numbers and words, at most 1023 characters). */
void putf(GFDescribeContext* d, const WCHAR* format, ...);
/* text escaped for a quoted string (nothing for NULL). */
void put_escaped(GFDescribeContext* d, const WCHAR* text);
/* Marks the output failed: a piece could not be made for want of memory. */
void fail(GFDescribeContext* d);

/* Writes the rows of a table for record (the control for a gridform table, else an
 * object or a group record): each row whose gate is open, by its write rule; hook rows go
 * to hook with the row and the record. */
typedef void (*RowHook)(GFDescribeContext* d, const GFAttrDesc* row, const void* record);
void write_rows(GFDescribeContext* d, const GFAttrTable* table, const void* record, RowHook hook);

}  // namespace writer_text

#endif
