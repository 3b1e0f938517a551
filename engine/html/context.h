/* context.h - the context string of an interactive page: the server's state written into the
 * page (first row, generation stamp and the row changes the Gridform holds), what the client
 * appends (its own changes, the current row, the sort text), and the reader that takes a
 * posted text apart into records for the page actions to replay.
 *
 *   context  = "(" name first-row ")" [ "(" stamp { action } ")" [ "(" { action } ")" ] ]
 *   action   = "(" keyword arguments ")"
 *              DeleteRow keys | InsertRow row values | ModifyRow row keys values
 *              | row integer | sortString 'text' | any other keyword: none
 *   values   = "(" { "(" column null-flag [ 'text' ] ")" } ")"
 *
 * Texts are quoted with the scanner's escapes ("~n" "~r" "~\"" "~'" "~~"). The posted text is
 * outside input: the reader never reads past it, its memory grows with the text only, and a
 * value reaches the Gridform only as a value of its column's type (the page actions). */
#ifndef GF_HTML_CONTEXT_H
#define GF_HTML_CONTEXT_H

#include <cstdint>

#include "data/records.h"
#include "html/html.h"
#include "model/keywords.h"

/* ---- Action keywords ----------------------------------------------------------------------
 * One table for the posted action and the context's records (case does not count). */
enum GFHtmlActionId {
  GF_HTML_APPENDROW = 0,
  GF_HTML_DELETEROW = 1,
  GF_HTML_INSERTROW = 2,
  GF_HTML_MODIFYROW = 3,
  GF_HTML_PAGEFIRST = 4,
  GF_HTML_PAGELAST = 5,
  GF_HTML_PAGENEXT = 6,
  GF_HTML_PAGEPRIOR = 7,
  GF_HTML_RETRIEVE = 8,
  GF_HTML_ROW = 9,
  GF_HTML_SORT = 10,
  GF_HTML_SORTSTRING = 11,
  GF_HTML_UPDATE = 12
};
extern const GFKeywordEntry gfHtmlActionKeywords[];
extern const int16_t gfHtmlActionKeywordCount;
/* The id of an action name, -1 for NULL or a name not in the table. */
int gfHtmlActionLookup(const WCHAR* name);

/* ---- Writer --------------------------------------------------------------------------------- */

/* A fresh generation stamp: never 0, at most 0x7FFFFFFF (it is written with "%d"), never the
 * same twice in a process and, starting from a random number, not the same as another
 * process's stamps but by rare chance; never `avoid`. */
uint32_t gfHtmlNewStamp(uint32_t avoid);
/* Appends text with the context string's escapes. */
void gfHtmlContextEscape(GFWideText* out, const WCHAR* text);
/* Appends one value element of column: "(c 1 )" for a null value (value NULL), else
 * "(c 0 'text')" with the text of the column's type. Timestamp and blob columns write nothing
 * (their values cannot travel as a context value). */
void gfHtmlContextValue(GFWideText* out, GFControl* control, int column, const void* value);
/* Appends the value list of a row's key columns, each as it was retrieved (the kept original
 * when the row changed it). */
void gfHtmlContextRowKeys(GFWideText* out, GFControl* control, GFRow* row);
/* Appends the stamped changes group: "(" stamp, the deleted rows, the new and modified
 * primary rows, ")". */
void gfHtmlContextRowChanges(GFWideText* out, GFControl* control, uint32_t stamp);
/* The stamp of the context a generation writes: taken once per generation (the first
 * context it writes), stored in the settings and in the control. */
uint32_t gfHtmlContextStamp(GFHtmlSettings* settings);
/* Whether the control issued stamp for a page of its own (any generation, not only the last):
 * the row changes such a page carries are the control's already. */
bool gfHtmlStampIssued(const GFControl* control, uint32_t stamp);

/* ---- Reader --------------------------------------------------------------------------------- */

/* A growable array of pointers in the parser's heap and group. */
struct GFHtmlGrowArray {
  void** items;
  int32_t count;
  int32_t capacity;
};

/* One value element: the column and its text (NULL for null), both copied. */
struct GFHtmlContextValue {
  int16_t column;
  WCHAR* text;
};

enum GFHtmlRecordKind { GF_HTML_RECORD_INSERT = 0, GF_HTML_RECORD_MODIFY = 1, GF_HTML_RECORD_DELETE = 2 };

/* One row change of a posted context. */
struct GFHtmlContextAction {
  int32_t kind;                           /* GFHtmlRecordKind */
  GFHtmlGrowArray keys;                   /* GFHtmlContextValue*, the row's key values */
  GFHtmlGrowArray values;                 /* GFHtmlContextValue*, the column values */
  int32_t row;                            /* 0-based row number; -1 when absent */
};

/* The parser of a posted context and what it read. Its records live in a memory group of
 * the control's heap ("CgfHTMLGFContext"), released whole by gfHtmlContextFree. */
struct GFHtmlContext {
  VM_HEAP heap;
  VM_GROUP group;
  VmScanner* scanner;
  const WCHAR* text;
  int32_t first_row;                      /* -1 when absent */
  uint32_t stamp;
  int32_t has_stamp;                      /* 1 when the stamped group was there */
  int32_t current_row;                    /* -1 when absent */
  WCHAR* sort_string;                     /* a C-heap copy; NULL none */
  GFHtmlGrowArray stamped;                /* GFHtmlContextAction*, in order */
  GFHtmlGrowArray client;
  int32_t out_of_memory;                  /* 1 once memory ran out while reading: a record
                                             that could not be kept makes the text unread */
};

/* Makes the parser's memory group in the control's heap: 1, or 0 when it could not be made. */
[[nodiscard]] int gfHtmlContextInit(GFHtmlContext* parser, GFControl* control);
/* Reads text: nonzero when it matched the grammar (a record whose parts do not read is
 * dropped, the others kept); 0 otherwise, and 0 when memory ran out on the way (no record
 * is dropped for want of memory). */
[[nodiscard]] int gfHtmlContextParse(GFHtmlContext* parser, const WCHAR* text);
/* Frees the group, the sort string and both lists. */
void gfHtmlContextFree(GFHtmlContext* parser);

#endif
