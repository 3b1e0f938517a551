/* html_action.h - the page actions of an interactive page: a posted action and context
 * replayed on a Gridform window (gfSetHTMLAction, qxgfe25.h), and the steps under it. */
#ifndef GF_API_HTML_ACTION_H
#define GF_API_HTML_ACTION_H

#include "html/context.h"

struct GFHtmlKeyIndex;

/* Parses the context text and replays it on the control of window: the stamped changes
 * when their stamp is not the control's own, then the client's; the header's first row into
 * the page state. *current_row the posted row (-1 none), *sort a C-heap copy of the posted
 * sort text (NULL none; the caller frees it). 0, -5 for a text that does not read or a
 * record whose values do not read as their columns' types (nothing replayed then), or the
 * first failing row action's answer. */
int gfHtmlApplyContext(HWND window, GFControl* control, const WCHAR* text, int32_t* current_row, WCHAR** sort);
/* Replays one record: 0 or a negative answer (-5: keys that find no row, or that are no
 * values of their columns). Keyed records find their rows through index when it is given
 * (it follows the rows the record inserts, deletes or changes), else through an index made
 * for the one lookup. */
int gfHtmlApplyRowAction(HWND window, GFControl* control, const GFHtmlContextAction* record,
                         GFHtmlKeyIndex* index);
/* Sets item (column, row 1-based) from a value text read as the column's type (NULL: null):
 * the setter's answer; -5 for a text that is no value of the type; 0 for the types that
 * take no text (timestamps, blobs). */
int gfHtmlSetItemFromText(HWND window, GFControl* control, int column, int32_t row, const WCHAR* text);
/* An index of a control's rows by the values of key columns, for the records of one
 * replay: made at the first lookup, made again when the key columns differ or the rows
 * moved in a way the replay did not make. NULL when there is no memory. */
GFHtmlKeyIndex* gfHtmlKeyIndexNew(GFControl* control);
void gfHtmlKeyIndexFree(GFHtmlKeyIndex* index);
/* The row (1-based) whose key columns hold the record's key values, found through index
 * (NULL: an index made for this lookup alone), 0 when none; -5 when a key is no value of its
 * column's type, -1 when memory ran out. Key values equal as the engine compares values:
 * texts up to trailing blanks, numbers of any type by value, a null key a null item; the
 * first such row when several hold them. The criteria rows of query mode hold nulls. */
int32_t gfHtmlFindRowByKeys(GFControl* control, const GFHtmlContextAction* record, GFHtmlKeyIndex* index);
/* Whether a posted sort text is only column names or numbers ("#n") each followed by A or
 * D, separated by commas or blanks (nothing else: a sort text may hold expressions). */
int gfHtmlSortTextAllowed(GFControl* control, const WCHAR* text);

#endif
