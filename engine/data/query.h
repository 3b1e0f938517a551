/* query.h - query mode: the criteria rows a user types conditions into, the parsed cells,
 * and the condition and order texts a retrieve merges into its statement; and reading
 * and replacing the retrieve statement at run time. */
#ifndef GF_DATA_QUERY_H
#define GF_DATA_QUERY_H

#include "data/data.h"

#define GF_QUERY_ROWS 24                  /* criteria rows made on entering query mode */
#define GF_QUERY_SLOTS 100                /* cell pointers per column */

enum GFCriteriaTokenKind { GF_CT_OPERATOR = 1, GF_CT_CONNECTOR = 2, GF_CT_VALUE = 3 };

struct GFCriteriaToken {
  int16_t kind;                           /* GFCriteriaTokenKind */
  int16_t implicit;                       /* 1: supplied by the engine (an "=" not typed) */
  WCHAR* text;                            /* control heap */
};

/* One parsed criteria cell: its tokens in text order. */
struct GFCriteriaCell {
  int16_t count;
  int16_t capacity;
  GFCriteriaToken* tokens;                /* capacity entries, control heap */
};

/* The table's query state: the row set not on show (data rows while in query mode,
 * criteria rows otherwise) and every column's cells. */
struct GFQueryState {
  int32_t count;
  int32_t capacity;
  int32_t first_row_on_display;
  int32_t last_row_on_display;
  GFRow** rows;
  int16_t columns;                        /* entries of cells: the table's column count */
  GFCriteriaCell** cells[1];              /* per column 0 .. n - 1 (0 unused): NULL, or
                                             GF_QUERY_SLOTS cell pointers by criteria row */
};

/* Whether query mode may change now: not while fetching, not for a control showing
 * another's data, crosstab, composite, ole and rich text styles, a table without retrieve
 * text, a statement with UNION or a nested SELECT (painter: " UNION "), a Gridform holding
 * nested reports (gfQueryNestedRefused) and a nested child serving a parent's rows. */
int gfQueryCanChange(GFControl* control);
/* Whether nested reports keep the control out of query mode: it holds report objects (its
 * criteria rows would have no instances to show), unless it is a nested child without a
 * parent link yet, which is when its report's criteria come in. */
int gfQueryNestedRefused(const GFControl* control);
int gfCanChangeQryMode(HWND window);
/* What the virtual machine hands gfInvokeCriteriaUpdate: the Gridform's window, the heap and
 * group the text is made in, the slot that holds the text (its old text is freed) and flags,
 * where 0x80 says the slot was filled. */
struct GFCriteriaUpdate {
  HWND window;
  VM_HEAP heap;
  VM_GROUP group;
  WCHAR** text;
  uint32_t flags;
};
#define GF_CRITERIA_UPDATED 0x80u
/* Puts a copy of the criteria the criteria dialog kept for the control (its criteria text)
 * into the record's slot, freeing what the slot held; the slot is left NULL when the control
 * kept none. Nothing for a record without a slot or a window without a Gridform. */
void gfInvokeCriteriaUpdate(GFCriteriaUpdate* record);
/* Switches query mode: entering swaps the data rows out for the criteria rows (24 empty
 * ones made the first time), leaving swaps them back. 1, or 0 when refused (above, and
 * for the label and graph styles) or out of memory. */
int gfToggleQueryMode(GFControl* control, int redraw);
/* The upkeep of a query-mode switch that the editing layer installs: called before the rows
 * swap (after 0; entering says which way it goes) and after a successful switch (after 1)
 * with the switch's redraw flag. NULL: nothing. */
typedef void (*GFQueryModeHook)(GFControl* control, int after, int entering, int redraw);
void gfSetQueryModeHook(GFQueryModeHook hook);
GFQueryModeHook gfGetQueryModeHook(void);
/* Leaves query mode for the life of the scope when the control is in it, so that work on
 * the data rows (retrieve, reset, filter, sort) finds them in the primary buffer and the
 * criteria stay as typed; query mode is entered again at the end, unless the control died
 * meanwhile. */
struct GFQueryModeOut {
  GFControl* control;
  bool left;
  explicit GFQueryModeOut(GFControl* c)
      : control(c), left(c && (c->flags_a & GF_FA_QUERYMODE) && gfToggleQueryMode(c, 0)) {}
  ~GFQueryModeOut() {
    if (left && gfControlAlive(control)) gfToggleQueryMode(control, 0);
  }
  GFQueryModeOut(const GFQueryModeOut&) = delete;
  GFQueryModeOut& operator=(const GFQueryModeOut&) = delete;
};
/* The text typed into a criteria cell of a criteria row on show (0-based row, column 1 ..
 * n), NULL when the cell is empty or the control is not in query mode. */
const WCHAR* gfQueryRowText(GFControl* control, int32_t row, int column);
/* Switches query sort (a sort row above the criteria rows), entering query mode when it
 * is off. 1, or 0 when refused. */
[[nodiscard]] int gfToggleQuerySort(GFControl* control);
/* The answers of gfQuerySetCriteriaText. */
enum GFCriteriaAnswer {
  GF_CRITERIA_ACCEPTED = 0,               /* the cell parsed; its text is stored in the row */
  GF_CRITERIA_NO_PARSE = 1,               /* the text does not parse: the cell is left empty */
  GF_CRITERIA_REQUIRED = 2,               /* the column's required rule fails: the cell kept */
  GF_CRITERIA_NO_MEMORY = 3               /* out of memory: the cell and its text as they were */
};
/* Accepts the text of a criteria cell in query mode: row is the 0-based row of the
 * criteria set on show (row 0 is the sort row under query sort), column 1 .. n. A
 * GFCriteriaAnswer, or GF_FAILED (-1) when not in query mode or for a bad row or column. */
[[nodiscard]] int gfQuerySetCriteriaText(GFControl* control, const WCHAR* text, int column, int32_t row);
/* The cell of a column and criteria row (as above), NULL when none. */
const GFCriteriaCell* gfQueryCell(GFControl* control, int column, int32_t row);
/* 0 when the column's cells satisfy the required rule (an "=" and, beside another
 * operator, no alternative), 1 when not. */
int gfQueryCheckRequired(GFControl* control, int column);
/* The first column from start_column on whose column object is criteria.required and
 * whose cells, judged from the criteria row start_row (1-based; the sort row is never
 * judged) on, break the required rule: 1 with *row the Gridform row (1-based) where the
 * failure was seen (the first judged row when the column has no cell), *column and the
 * object's name (name may be NULL; else room for GF_FIND_REQUIRED_NAME_MAX + 1); 0 with
 * zeros when every such column holds. */
int gfQueryFindRequired(GFControl* control, int32_t* row, int16_t* column, WCHAR* name,
                        int32_t start_row, int start_column);
/* The criteria rows in use: 1 + the index of the last row where a visible column (its
 * visible attribute for the current row) has a criterion, at least 1 (2 under query sort);
 * 0 without query state. */
int32_t gfQueryCriteriaRowCount(GFControl* control);
/* Frees every cell, then rebuilds 24 empty criteria rows; query sort goes off. */
void gfQueryClear(GFControl* control);
/* Frees the query state with its cells and rows; the table forgets it. A control in
 * query mode leaves it first (its criteria rows are freed). */
void gfQueryStateFree(GFControl* control);
/* The same for a table being freed: the rows the state keeps are freed whichever set they
 * are (criteria rows hold plain texts). */
void gfQueryStateRelease(VM_HEAP heap, GFTable* table);
/* Carrying the typed criteria into a table that replaces the control's (Modify TABLE).
 * gfQueryStateAlloc makes an empty state (no cells, no rows) for the column count of the
 * control's table; NULL out of memory. gfQueryMoveColumnCriteria moves the cells of column
 * from of one state to column to of another (from is left without cells). Once the cells
 * are in place, gfQueryRowsFromCriteria makes the criteria rows of the control's state, the
 * set kept aside while the data rows are on show: the usual 24 (one more under query sort,
 * and as many as the highest cell needs), each holding under every column the text of its
 * cell rebuilt from the tokens typed (each token that was not supplied followed by a blank).
 * 0, or 1 out of memory (the state is left without rows). */
GFQueryState* gfQueryStateAlloc(GFControl* control);
void gfQueryMoveColumnCriteria(GFQueryState* from_state, int from, GFQueryState* to_state, int to);
[[nodiscard]] int gfQueryRowsFromCriteria(GFControl* control);

/* The condition and order texts of the typed criteria for the statement text (painter or
 * SQL form) and the transaction's database (column expressions, identifier quoting): 0
 * with *out filled (where and order NULL when nothing applies; free with
 * gfQueryTextFree); 1 out of memory. Values are never part of the texts: each is a
 * GF_CRITERIA_MARK with its value in out->values. */
[[nodiscard]] int gfBuildQueryText(GFControl* control, VmTransaction* transaction, GFQueryText* out);
void gfQueryTextFree(GFControl* control, GFQueryText* text);

/* The retrieve statement as a script reads it: criteria and query sort merged in (values
 * as literals), argument marks as their ":name" references; painter syntax as SQL when an
 * attached transaction can convert it. 0 with *out (control heap), -1 when the data
 * source is no retrieve statement or out is NULL. */
[[nodiscard]] int gfGetSQLSelect(GFControl* control, WCHAR** out);
/* The same text before any conversion (painter syntax stays as it is), for every data
 * source: the argument marks as references and, for a retrieve statement with query
 * criteria, the criteria and query sort merged in. NULL when there is no text, a mark has
 * no reference, or the merge failed. The caller frees it (control heap). */
WCHAR* gfRetrieveTextMerged(GFControl* control);
/* Replaces the retrieve statement: 1 accepted, -1 refused or failed (the old statement
 * and update table kept). With an update table the new statement is described and its
 * columns checked against the table's (14049 when they do not match); the update table
 * follows a statement over one other table, and goes for a join. */
[[nodiscard]] int gfSetSQLSelect(GFControl* control, const WCHAR* select);
int gfMsgNotSupported(void);

#endif
