/* modify.h - what the Modify files share: the work record of one run, the value readers
 * every setter uses, the attribute-replacement step and the shared attribute handlers, and
 * the setters of drawing objects, columns and the Gridform itself. */
#ifndef GF_PROPS_MODIFY_H
#define GF_PROPS_MODIFY_H

#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "model/attrdesc.h"
#include "props/props.h"
#include "syntax/syntax.h"

#define GF_MODIFY_NAME_MAX 127            /* an identifier is cut to this length */

/* The work record of one Modify run; zero-filled before the run. */
struct GFModifyContext {
  VM_HEAP heap;                           /* the control's heap */
  VM_GROUP group;                         /* temporary group of the run ("gfModify") */
  VmScanner* scanner;                     /* over the Modify text */
  GFControl* definition;                  /* the control whose definition changes */
  GFControl* answer;                      /* the control the error text is made for */
  WCHAR* error;                           /* the run's result; NULL while nothing failed */
  GFExprSymbols* symbols;                 /* the definition's expression symbols */
  GFParseContext parse;                   /* the compiler's readers on the same scanner */
  std::vector<GFObject*> touched;         /* column objects whose cell editor is made again
                                             after the statements, each once */
  uint8_t full_relayout;                  /* rows are laid out again at the end */
  uint8_t label_rebuild;                  /* n-up replicas are rebuilt at the end */
  uint8_t recalculate;                    /* aggregates and group breaks recomputed */
  uint8_t scroll_bars;                    /* the extent grew: scroll state recomputed */
  uint8_t relayout_now;                   /* a Gridform statement asked for a layout now */
  uint8_t stop;                           /* ends the statement loop with success */
  uint8_t grid_rebuild;                   /* the grid column table is built again */
  int32_t value_offset;                   /* scanner offset where a Gridform value begins */
};

/* Runs a Modify text on control (no window needed): NULL on success, else a new error
 * text in the control's heap (the caller frees it): the syntax error at the failing
 * statement, or "Out of Memory!" when memory ran out where no statement answers it (NULL
 * only if even that text cannot be made). Statements before a failing one stay applied. */
WCHAR* gfModifyRun(GFControl* control, const WCHAR* text);
/* The statement loop: 0 success, 1 failure (the error text is then set). */
[[nodiscard]] int gfModifyParse(GFModifyContext* m);
/* A column the run made a drop-down Gridform must have its name, data and display columns
 * by the end of the run (the statements give them one at a time); one without them goes
 * back to a plain edit. The number of columns put back. */
int gfModifyCompleteDropDowns(GFModifyContext* m);

/* ---- Value readers (modify.cpp) --------------------------------------------------------------- */

/* A literal of the kind compiled as an attribute value (kind 36 with unit); NULL with
 * *failed set when no literal of an accepted form follows or it does not compile. An empty
 * string for a string value is no value: NULL with *failed left 0. */
GFAttrValue* gfModifyReadValue(GFModifyContext* m, int* failed, int kind, int unit = GF_UNIT_NONE);
/* The token readers answer as the syntax compiler's do (syntax.h): 0 when they read what they
 * expect, 1 when it is not there; the readers of a value or a text answer it (NULL when none)
 * and set *failed where they take one; only the Accept form answers whether it took its
 * optional token. */
/* An integer constant: [-] digits, or a quoted [-|+] digits. */
[[nodiscard]] int gfModifyReadInt(GFModifyContext* m, int32_t* out);
/* A yes/no word (an identifier or a quoted word): 0 or 1; *failed for another word. */
int gfModifyReadBool(GFModifyContext* m, int* failed);
/* An identifier or a string literal as a new text in the run's group; NULL when none. */
WCHAR* gfModifyReadWord(GFModifyContext* m);
/* A string literal as a new text in the control's heap (group 0); NULL when none. */
WCHAR* gfModifyReadString(GFModifyContext* m);
[[nodiscard]] int gfModifyExpectEquals(GFModifyContext* m);
/* A lenient Gridform setting whose value did not read or lay outside its range: the setting
 * stays and the statement succeeds (0, always), with a note. A value of another form that
 * no reader took (a word, a number where a text belongs) is taken and dropped, so that the
 * next statement starts behind it; a word that can begin a statement is left to it. */
int gfModifyLetPass(GFModifyContext* m, int16_t id);
/* Takes the punctuation mark text when it comes next (1); leaves other tokens (0). */
int gfModifyAcceptPunct(GFModifyContext* m, const WCHAR* text);
/* Puts a column object on the list of those whose cell editor is made again after the
 * statements (once; other objects are passed over). */
void gfModifyTouchColumn(GFModifyContext* m, GFObject* object);

/* ---- Shared handlers (modify_shared.cpp) -------------------------------------------------------- */

/* Releases a value unless it is shared. */
void gfModifyFreeAttr(GFModifyContext* m, GFAttrValue* value);
void gfModifyInvalidateObject(GFModifyContext* m, GFObject* object);
/* Stores value in *slot: invalidates (unless quiet), releases the old value, stores,
 * invalidates again and registers the object's dependencies anew. */
/* Reads a value of kind (in unit) and puts it into *slot with the replacement step: 0, or 1
 * when the value could not be read. */
[[nodiscard]] int gfModifyReadReplace(GFModifyContext* m, GFObject* object, GFAttrValue** slot, int kind,
                        int unit = GF_UNIT_NONE);
void gfModifyReplaceAttr(GFModifyContext* m, GFObject* object, GFAttrValue** slot,
                         GFAttrValue* value, bool quiet = false);
/* Assigns a value read in the form of row (attribute, integer in the row's range, yes/no or
 * text) to its member in record, then does what the row's effects ask (object: the drawing
 * object it belongs to, NULL for the Gridform's own settings). 0, or 1 when the row is not
 * assigned by Modify or the value does not read (a lenient row then succeeds unchanged). */
[[nodiscard]] int gfModifyAssignRow(GFModifyContext* m, const GFAttrDesc* row, void* record, GFObject* object);
/* The effects of row after its value changed in record (of object, NULL for the Gridform's
 * settings): layouts, recalculation, repaint, replicas, grid, extent, pointer handling,
 * the cell editor and dependencies. */
void gfModifyRowEffects(GFModifyContext* m, const GFAttrDesc* row, void* record, GFObject* object);
/* Grows the Gridform's widest extent to the object's right edge (x + width + border). */
void gfModifyExtendX(GFModifyContext* m, const GFAttrValue* x, const GFAttrValue* width,
                     const GFAttrValue* border);
/* The same for a line: its right edge is the larger of x1 and x2. */
void gfModifyExtendLine(GFModifyContext* m, const GFAttrValue* x1, const GFAttrValue* x2);
/* SLIDEUP: allabove, directlyabove or no; 0 or 1 failed. */
[[nodiscard]] int gfModifySlideUp(GFModifyContext* m, GFObject* object);
/* HTML.LINKARGS: the link record with the new pairs (made when link is NULL); *failed on a
 * missing literal or pairs that do not scan, link then left as it was. */
GFHtmlLink* gfModifyHtmlLinkArgs(GFModifyContext* m, int* failed, GFHtmlLink* link);
/* The background, brush, pen and font groups: 1 handled, -1 not a keyword of the group,
 * 0 the value failed. */
[[nodiscard]] int gfModifyBackground(GFModifyContext* m, GFObject* object, GFBackgroundAttrs* group,
                       const WCHAR* path);
[[nodiscard]] int gfModifyBrush(GFModifyContext* m, GFObject* object, GFBrushAttrs* group, const WCHAR* path);
[[nodiscard]] int gfModifyPen(GFModifyContext* m, GFObject* object, GFPenAttrs* group, const WCHAR* path);
[[nodiscard]] int gfModifyFont(GFModifyContext* m, GFObject* object, GFFontRecord** font, const WCHAR* path);

/* ---- Setters: 0 success, 1 failure ------------------------------------------------------------- */

[[nodiscard]] int gfModifyObject(GFModifyContext* m, GFObject* object, const WCHAR* path);
/* The keywords every drawing object (columns too) assigns alike: the HTML link and the
 * rows of its type, each in its row's form with its row's effects; keyword lower case. */
[[nodiscard]] int gfModifyObjectRow(GFModifyContext* m, GFObject* object, const WCHAR* keyword);
[[nodiscard]] int gfModifyColumn(GFModifyContext* m, GFObject* object, const WCHAR* path, int column);
/* A #n.attribute = value statement: 1 when one starts here (*result its result), 0 when
 * the next token is no column number. */
[[nodiscard]] int gfModifyColumnByNumber(GFModifyContext* m, int* result);
[[nodiscard]] int gfModifyGridform(GFModifyContext* m, const WCHAR* path);
/* The Gridform keywords that act beyond storing a value (index: n of table.crosstabdata(n)):
 * 0 success, 1 failure, -1 when id is not one of them. */
/* CREATE, DESTROY and TABLE, their verb taken: 0 success, 1 failure. */
[[nodiscard]] int gfModifyCreate(GFModifyContext* m);
[[nodiscard]] int gfModifyDestroy(GFModifyContext* m);
[[nodiscard]] int gfModifyTable(GFModifyContext* m);
/* Unlinks an object from its band, its dependencies and its table column and releases it
 * with its values (the caller takes it out of the name index). */
void gfModifyDestroyObject(GFModifyContext* m, GFObject* object);
[[nodiscard]] int gfModifyGridformMore(GFModifyContext* m, int16_t id, int32_t index);

/* The current cell under a statement that changes the tab order (the text typed there
 * belongs to its own column, never to the cell that takes its index):
 * gfModifyCurrentItem answers the current cell's column object, NULL without one.
 * gfModifyAcceptTyped accepts the text typed into object's cell there when object is the
 * current cell's and a text waits, before the statement takes the object out of the order
 * (the column's rules and events as for any accept; a refused text is dropped); 1 when the
 * accept's events ran another Modify or replaced the table, so that the statement cannot go
 * on with what it holds; may unwind when they destroyed the control.
 * gfModifyFollowCurrentCell, after the statement, keeps current (as answered before it) at
 * its new index; when it left the order or is gone, the cell becomes the first of the
 * order in the same row, the editor showing that cell's own text (no focus events: the
 * statements of the run are still being applied). */
GFObject* gfModifyCurrentItem(GFControl* control);
[[nodiscard]] int gfModifyAcceptTyped(GFModifyContext* m, GFObject* object);
void gfModifyFollowCurrentCell(GFModifyContext* m, GFObject* current);

#endif
