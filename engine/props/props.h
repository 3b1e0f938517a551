/* props.h - what property access and syntax generation offer the other subsystems:
 * the describe context used by the syntax writer and the escaping of quoted texts. */
#ifndef GF_PROPS_PROPS_H
#define GF_PROPS_PROPS_H

#include <stdarg.h>

#include <string>

#include "model/objects.h"

struct GFExprNode;

struct GFDescribeContext {
  VM_HEAP scratch_heap;                   /* escaped copies and other temporary texts */
  VM_GROUP scratch_group;
  GFControl* control;                     /* the control being described */
  WCHAR* text;                            /* output text */
  int32_t capacity;                       /* in characters; 0: nothing written yet */
  int32_t length;
  VM_HEAP out_heap;                       /* memory of the output text */
  VM_GROUP out_group;
  /* Describe's own state (zero for the syntax writer) */
  VmScanner* scanner;                     /* over the request */
  GFControl* crosstab;                    /* the crosstab control while control holds its base */
  GFObject* object;                       /* object the last item named; NULL none */
  int16_t column;                         /* column the last item named; 0 none */
  uint32_t name_seed;                     /* generated names: 0 until the first one */
};

/* The escape of one character inside a quoted text of the object syntax: ~" ~\\ ~~ for a
 * double quote, backslash and tilde, ~n and ~r for a line feed and a carriage return; NULL
 * for a character that stands as it is (a tab included). The scanner reads each back. */
const WCHAR* gfSyntaxEscapeOf(WCHAR c);
/* A copy of text in the scratch memory escaped by gfSyntaxEscapeOf; NULL gives an empty
 * text. The caller frees it. */
WCHAR* gfSyntaxEscape(GFDescribeContext* context, const WCHAR* text);
/* Appends text (nothing for NULL) escaped by gfSyntaxEscapeOf to a growable text of heap
 * and group (gfTextAppend): the one append of a quoted text for the writer and the generator. */
void gfSyntaxAppendEscaped(VM_HEAP heap, VM_GROUP group, WCHAR** out, int32_t* capacity,
                           int32_t* length, const WCHAR* text);
/* Appends a formatted piece (the platform formatter: %s %d %ld %u %c; at most 1023
 * characters) to a growable text of heap and group. */
void gfTextAppendFormatV(VM_HEAP heap, VM_GROUP group, WCHAR** out, int32_t* capacity,
                         int32_t* length, const WCHAR* format, va_list args);

/* The syntax writer: appends the whole syntax of the context's control. 0, or -1 when
 * memory ran out (the output text is then freed and NULL, its capacity GF_TEXT_FAILED). */
[[nodiscard]] int gfGenerateSyntax(GFDescribeContext* context);
void gfSyntaxWriteBand(GFDescribeContext* context, const WCHAR* name, const GFBand* band);
/* The retrieve text with its argument references restored, a new text in the control's
 * heap (NULL when there is none). */
WCHAR* gfRetrieveTextWithArgs(GFDescribeContext* context, int merge);
/* name="text" (escaped) and one blank, when text is set. */
void gfSyntaxWriteText(GFDescribeContext* context, const WCHAR* name, const WCHAR* text);

/* name="source" of a compiled root (escaped), else of the kept text, and one blank;
 * nothing when both are absent. */
void gfSyntaxWriteRoot(GFDescribeContext* context, const WCHAR* name, const GFAttrValue* root,
                       const WCHAR* text);
/* Sections of the writer (writer_groups.cpp): the group statements, the data statement
 * of the rows kept in the syntax, and the HTML settings (nothing when NULL). */
void gfSyntaxWriteGroups(GFDescribeContext* context);
void gfSyntaxWriteData(GFDescribeContext* context);
struct GFHtmlTableAttrs;
struct GFHtmlGenAttrs;
void gfSyntaxWriteHtmlTable(GFDescribeContext* context, const GFHtmlTableAttrs* settings);
void gfSyntaxWriteHtmlGen(GFDescribeContext* context, const GFHtmlGenAttrs* settings);

/* ---- Writers of the drawing objects -------------------------------------------------------------------------- */

/* name="source" (escaped) and one blank, when the root is present. */
void gfSyntaxWriteAttr(GFDescribeContext* context, const GFAttrValue* attribute,
                       const WCHAR* name);
/* Writes the statements of the objects of a list from first on (run-time objects skipped). */
void gfSyntaxWriteObjects(GFDescribeContext* context, const GFObject* first);
/* All object statements of the control, band by band in the writer's order. */
void gfSyntaxWriteAllObjects(GFDescribeContext* context);

/* ---- Describe ---------------------------------------------------------------------- */

/* Answers the request for the control: a new text in the control's heap (group 0) that
 * holds the answers joined by LF, "!" after the first failing item; an empty text for an
 * empty request; NULL only when memory ran out. */
WCHAR* gfDescribeRun(GFControl* control, const WCHAR* request);
/* The same, and what the last item named: *result 0 answered, 1 failed; *object and
 * *column the object and column of the last item. The text is the caller's (NULL when
 * memory ran out). */
WCHAR* gfDescribeResolve(GFControl* control, const WCHAR* request, int* result,
                         GFObject** object, int16_t* column);
/* The text form of a column's code table ("display<TAB>data/" per entry, "/" inside a
 * value doubled), a new text in the context's output memory; NULL without entries. */
WCHAR* gfCodeTableText(GFDescribeContext* context, int column);
/* The bind of an evaluate item's aggregates: it answers the tree to evaluate with its
 * aggregates bound and their results current (or NULL when it cannot). Without it (NULL)
 * an expression that needs all rows is evaluated as it was compiled. */
typedef GFExprNode* (*GFDescribeAggregateFn)(GFControl* control, GFExprNode* tree);
extern GFDescribeAggregateFn gfDescribeAggregates;

/* ---- The script-side object ------------------------------------------------------------ */

#define GF_SCRIPT_CLASS 16532             /* class of the script objects of a Gridform */

/* The native record of a script object: where a dot-notation chain points. */
struct GFObjectStorage {
  HWND window;
  GFControl* bound;                       /* the control to use instead of the window's */
  WCHAR* path;                            /* Describe/Modify prefix; NULL for pure data objects */
  GFObject* object;                       /* the object the path names, or NULL */
  int32_t first_row;                      /* the data range, 0-based rows, inclusive */
  int16_t first_column;
  int32_t last_row;
  int16_t last_column;
  int32_t nested_row;
  int16_t column;                         /* column number of a column object */
  uint16_t flags;                         /* GF_SO_* */
};

/* The script error numbers of the dot notation. */
#define GF_ERR_KIND 20506                 /* an item cannot be read as that kind */
#define GF_ERR_NAME 20536                 /* neither an object nor a column */
#define GF_ERR_TYPE 20537                 /* a value of a type that cannot be assigned */
#define GF_ERR_INDEX_COUNT 20538
#define GF_ERR_PROPERTY 20539             /* any other failure */
#define GF_ERR_COLUMN 20559               /* a column index outside the columns */
#define GF_ERR_ROW 20560                  /* a row index outside the buffer */

/* The action an Error event of the Gridform's script object sets (preset: fail). */
#define GF_ERROR_FAIL 0                   /* raise the error */
#define GF_ERROR_IGNORE 1                 /* a read answers null, an assignment is dropped */
#define GF_ERROR_RETURN 3                 /* a read answers the event's return value */

/* The Modify run of an assignment through the dot notation: 0, or nonzero with a new
 * error text in *error (the caller frees it in the control's heap). Without it (NULL) every
 * attribute assignment fails. */
typedef int (*GFScriptModifyFn)(GFControl* control, const WCHAR* statement, WCHAR** error);
extern GFScriptModifyFn gfScriptModify;
/* The Modify run of such an assignment (what gfScriptModify holds unless a test replaces it). */
[[nodiscard]] int gfModifyScriptStatement(GFControl* control, const WCHAR* statement, WCHAR** error);

/* The script object of a drawing object (or of the column number given, or of the whole
 * Gridform when neither), as event words and drags hand it to scripts: a new object of
 * GF_SCRIPT_CLASS, referenced once, in the heap of the control's own script object; its path
 * is the object's name (an unnamed one gets a fresh name; an unnamed column object is "#n"),
 * "#n" for a column without object, "gridform" for none. NULL when the control has no script
 * object (no virtual machine serves it) or memory ran out. */
VmObject* gfMakeScriptObject(GFControl* control, GFObject* object, int column);
/* Drops one reference of such an object (NULL: nothing); answers the references left. */
int32_t gfReleaseScriptObject(const VmAppContext* app, VmObject* object);

/* The exports of the dot notation (gfCreateObjectStorage, gfNewControlObject,
 * gfDestroyObjectStorage and the four steps of a chain) are declared in qxgfe25.h. */

/* A Describe reader or a Modify setter of one group of attributes, given a word that is
 * none of its group's: the caller tries the next group. */
#define GF_NOT_AN_ATTRIBUTE (-1)

/* The answers of the data readers and writers below: 0 or one of these, which the dot
 * notation turns into its script error numbers (GF_ERR_*). The numbers are their own: they
 * are not the engine's status codes that happen to share them. */
enum GFDataAnswer {
  GF_DATA_UNKNOWN_NAME = -1,              /* no such name */
  GF_DATA_BAD_SHAPE = -2,                 /* an index count or an array shape that does not fit */
  GF_DATA_NOT_STORED = -3,                /* a blob, or a value the column cannot store */
  GF_DATA_FAILED = -4,                    /* any other failure: memory, the control gone, a blob
                                             in a range assigned */
  GF_DATA_BAD_COLUMN = -5,                /* a column index outside the columns */
  GF_DATA_BAD_ROW = -6,                   /* a row index outside the buffer, or 0 */
  GF_DATA_BAD_KIND = -7                   /* an item that cannot be read as that kind */
};

/* Data access (describe_data.cpp): readers and writers of a storage record's range; 0 or a
 * GFDataAnswer. */
int gfParseBufferKeyword(GFControl* control, GFObjectStorage* storage, const WCHAR* word);
[[nodiscard]] int gfGetDataRange(GFControl* control, VmCall* call, const uint32_t* index, int count,
                   GFObjectStorage* storage);
[[nodiscard]] int gfGetDataColumn(GFControl* control, VmCall* call, const uint32_t* index, int count,
                    GFObjectStorage* storage);
/* The values of the storage's compute object (one index: the row's; none: every row's;
 * two: the rows between them), each evaluated for its row: numbers as doubles, dates and
 * times as records, any other result as its display text. */
[[nodiscard]] int gfGetDataObject(GFControl* control, VmCall* call, const uint32_t* index, int count,
                    GFObjectStorage* storage);
[[nodiscard]] int gfSetDataRange(GFControl* control, VmCall* call, const uint32_t* index, int count,
                   GFObjectStorage* storage, const VmValue* value);
[[nodiscard]] int gfSetDataColumn(GFControl* control, VmCall* call, const uint32_t* index, int count,
                    GFObjectStorage* storage, const VmValue* value);

/* Releases the nested binds of the control a record addresses and of every nested control
 * above it (one each, as a read or assignment on a nested child took them). */
void gfReleaseNestedChain(GFObjectStorage* storage);

/* Seams filled by property access: gfDescribeRun, gfModify, gfModifyTable, gfCodeTableText,
 * gfNestArgumentsText, gfUpdateArgsText. */

/* ---- Button actions (button_actions.cpp) ------------------------------------------------ */

/* Runs the action of a button object pressed in row (0-based; -1 outside the rows) between
 * the clicking event, whose non-zero answer cancels it, and the clicked event with its
 * result; nothing for a control gone meanwhile. Installed as the window seam's action. */
void gfButtonAction(GFControl* control, GFObject* button, int32_t row);
/* Applies a Modify text and puts syntax.modified back as it was before. */
void gfModifyKeepModified(GFControl* control, const WCHAR* text);

/* ---- The Sort dialog (sort_dialog.cpp) ------------------------------------------------------ */

/* What the Sort dialog (template 14) works on. The caller gives the control and the sort
 * columns it starts with: expressions and ascending flags ('A' ascending, 'D' descending),
 * count of each, blocks of the control's heap that the dialog takes and frees. After OK the
 * same fields hold the new sort columns in new blocks of the control's heap (the flags end
 * with 0), which the caller frees; after a cancel they are empty. The rest is the dialog's. */
struct GFSortDialogRecord {
  GFControl* control;
  WCHAR** expressions;
  WCHAR* flags;
  int count;
  int32_t dragged_row;                    /* 1-based; 0 none */
  int drag_from;                          /* the list the drag started from (111 or 112) */
  int factor;                             /* pixels per 1000 units (per inch) */
  HCURSOR cursor;                         /* shown while dragging */
  HFONT font;                             /* of the two hints */
  HBRUSH brush;                           /* the dialog's background */
  int dragging;
};
/* Runs the Sort dialog for record->control (its dialog unit factor, cursor, font and brush
 * filled in here). TRUE after OK, FALSE cancelled or not shown for a quiet control, -1 when
 * the dialog could not be made (the caller's sort columns are freed all the same). */
[[nodiscard]] INT_PTR gfRunSortDialog(GFSortDialogRecord* record);
/* The sort columns of a record as the sort text SetSort reads ("expr A, expr D"), a new
 * text of the control's heap; "" for none. */
WCHAR* gfSortDialogText(GFSortDialogRecord* record);

/* ---- The query criteria dialog (criteria_dialog.cpp) and page (criteria_page.cpp) ------- */

#define GF_CRITERIA_PLACE 110             /* the placeholder whose rectangle the form takes */
#define GF_CRITERIA_FORM 111              /* the criteria Gridform */
#define GF_CRITERIA_HELP 112
#define GF_CRITERIA_PROPERTY u"PQRYDLG"   /* the record under this window property */

/* What the criteria dialog works on: the data control, the SELECT the criteria go into (the
 * caller's), whether the caller wants the criteria text instead of the SELECT (every column
 * is then offered), the retrieval arguments handed to the syntax generator; the criteria
 * form's window and the result (a text of the data control's heap) are the dialog's. */
struct GFCriteriaRecord {
  GFControl* control;
  const WCHAR* text;
  int return_criteria;
  const struct GFArgDescriptorList* option;
  HWND form;
  WCHAR* result;
  int failed;                             /* the form could not be built */
};
/* Runs the criteria dialog (template 16) over the data control for the SELECT text: 1 with
 * *out the SELECT with the criteria merged in (values as quoted literals), or with
 * return_criteria the criteria text ("" for none), a new text of the control's heap; 0
 * cancelled, or nothing shown for a quiet control; -1 when query mode is not possible for
 * the statement (message 14037 shown) or the dialog or its form could not be made. With
 * return_criteria, a non-NULL initial text replaces the kept criteria first. The criteria
 * entered stay with the control (criteria_text) for the next time. */
[[nodiscard]] int gfQryDialog(GFControl* control, const WCHAR* text, int return_criteria, const WCHAR* initial,
                const struct GFArgDescriptorList* option, WCHAR** out);
/* Builds the criteria form into a dialog holding the placeholder 110 (OK 1, Cancel 2, Help
 * 112): true when it stands, with record->form its window (id 111). */
[[nodiscard]] bool gfBuildCriteriaForm(HWND dialog, GFCriteriaRecord* record);
/* On OK: accepts the pending text, checks the required criteria (message 14033 and the
 * cell made current when one lacks them), takes the SELECT into record->result and keeps
 * the criteria rows as the control's criteria text. False keeps the dialog open. */
[[nodiscard]] bool gfCollectCriteria(GFCriteriaRecord* record);
/* The Modify text that turns the generated form into the criteria form of data: per
 * column its database name, and for an offered column (every_column, or criteria.dialog
 * with a database name) its width, drop-down list or Gridform by the data column's edit
 * style, required and override flags; the others hidden. form answers the widths. */
std::u16string gfCriteriaModifyText(GFControl* data, GFControl* form, int every_column);
/* The criteria record kept under the dialog's (or page's) window property, NULL none. */
GFCriteriaRecord* gfCriteriaRecordOf(HWND dialog);
/* Registers the criteria page's template (GF_CRITERIA_PAGE_TEMPLATE) with the engine's module. */
void gfRegisterCriteriaPage(void);
/* Appends text escaped for a quoted Modify value (gfSyntaxEscapeOf: ~" ~\\ ~~ ~n ~r). */
void gfCriteriaEscape(std::u16string& out, const WCHAR* text);
/* A column name made a label in place: '_' becomes a blank and each word begins upper-case. */
void gfNameToLabel(WCHAR* text);

/* ---- HTML pages (installed by the HTML layer) ------------------------------------------------ */

/* Writes the HTML page of a control into two growable texts of heap and group (grown with
 * gfTextAppend): its head part (the title, and a style sheet when one is made) and its body.
 * no_input_form: no input controls; no_form_mode: not the interactive client form. Answers
 * 0, or -5 when the page could not be made (a failed text included). */
typedef int (*GFHtmlPageWriter)(GFControl* control, int no_input_form, int no_form_mode, VM_HEAP heap,
                                VM_GROUP group, WCHAR** head, int32_t* head_capacity, int32_t* head_length,
                                WCHAR** body, int32_t* body_capacity, int32_t* body_length);
/* The HTML layer installs its page writer; NULL (the default): Describe's DATA.HTML,
 * DATA.HTMLTABLE and HTMLTABLE.STYLESHEET fail their item. */
void gfSetHtmlPageWriter(GFHtmlPageWriter writer);
GFHtmlPageWriter gfGetHtmlPageWriter(void);
/* The same page handed to piece as it is made: the head whole (part 0), then the body in
 * pieces (part 1). Answers as the page writer; after a failure the pieces are not the whole
 * page. Installed beside the page writer; NULL until then. */
typedef int (*GFHtmlPageStreamer)(GFControl* control, int no_input_form, int no_form_mode,
                                  void (*piece)(void* context, int part, const WCHAR* text, int32_t length),
                                  void* context);
void gfSetHtmlPageStreamer(GFHtmlPageStreamer streamer);
GFHtmlPageStreamer gfGetHtmlPageStreamer(void);

/* ---- Wiring (called once from the library's entry, engine/api/wiring.cpp) ---------------- */

/* DESCRIBE() of expressions (describe.cpp), button actions (button_actions.cpp), the
 * criteria dialog asked before a retrieve (criteria_dialog.cpp), the Sort dialog's template
 * (sort_dialog.cpp). */
void gfInstallDescribeSeam(void);
void gfInstallButtonActions(void);
void gfInstallCriteriaDialog(void);
/* The script objects of the mouse events' object word (describe_script.cpp). */
void gfInstallScriptObjectSeam(void);
void gfRegisterSortDialog(void);

#endif
