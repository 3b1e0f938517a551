/* host_support.h - what a command-line host needs of the engine beyond its exports
 * (qxgfe25.h): compiling a counted text and loading nested definitions, the events a host
 * watches, the connection texts and arguments of a retrieve, reading and editing rows, Save
 * As, import and update, the syntax text and the saved state, blob texts, message texts,
 * Describe and Modify of a control without a window and its notes, scrolling, the Sort
 * dialog and the script methods. The control record stays opaque: a host reaches it only through these entries.
 * Nothing in the engine includes this header; the event codes and their names come from
 * model's list (model/codes.h). */
#ifndef GF_API_HOST_SUPPORT_H
#define GF_API_HOST_SUPPORT_H

#include <string>
#include <vector>

#include "model/codes.h"
#include "qxgfe25.h"

/* ---- Controls -------------------------------------------------------------------------- */

/* Compiles length characters of object syntax (a zero character among them is an error,
 * not the end) into a new control record; NULL with the first error's text in error (at
 * least GF_ERROR_TEXT_SIZE characters). */
GFControl* gfHostCompile(const WCHAR* text, int32_t length, WCHAR* error, const VmAppContext* app);
/* The same for length bytes of UTF-8 text followed by a zero byte, as a definition file
 * holds them (read in place; they compile as their UTF-16 conversion would). */
GFControl* gfHostCompileUtf8(const char* text, int32_t length, WCHAR* error, const VmAppContext* app);
/* Loads the child definition of a nested report by its bare name; NULL when there is none. */
typedef GFControl* (*GFHostNestedLoader)(GFControl* parent, const WCHAR* name);
/* Installs the loader of nested reports' child definitions for every control. */
void gfHostSetNestedLoader(GFHostNestedLoader loader);
/* Registers a compiled control as live without a window: its events reach its receiver. */
void gfHostAttach(GFControl* control);
/* Forgets a control registered by gfHostAttach and frees it (nothing for NULL). */
void gfHostClose(GFControl* control);
/* Whether the definition has a table statement (rows to retrieve). */
bool gfHostHasTable(GFControl* control);
/* Gives a control that is not retrieved the rows of its definition's data statement, as
 * its first rows: the count (0 when the definition carries none), or -1 when memory ran out. */
[[nodiscard]] int32_t gfHostDefinitionRows(GFControl* control);

/* ---- Events ---------------------------------------------------------------------------- */

/* A host's receiver of a control's events: code (GFN_..., model/codes.h) and the six argument
 * words; answers the script's return code. The record outlives the control (or is replaced). */
struct GFHostEvents {
  intptr_t (*receive)(GFControl* control, int code, const intptr_t* words, void* data);
  void* data;
};
void gfHostSetEvents(GFControl* control, const GFHostEvents* events);
/* The name of an event in model's event list ("GFN_DBERROR"), or NULL for another code. */
const char* gfHostEventName(int code);

/* ---- Retrieve -------------------------------------------------------------------------- */

/* The connection texts a control's own transaction opens with; the password is given apart
 * so that nothing else keeps it. */
struct GFHostConnection {
  std::u16string dbms, server, database, user, dbparm;
};
/* Stores the connection texts in the control's table; false when memory ran out. */
[[nodiscard]] bool gfHostSetConnection(GFControl* control, const GFHostConnection& connection,
                                       const std::u16string& password);
/* A nested report retrieves through its top control's transaction: when the control has
 * connection texts and no transaction, connects *lent with them (once; the caller frees it
 * with vm_trans_free after the control) and lends it. False with the database's error text
 * in *error when the connection failed. */
[[nodiscard]] bool gfHostLendTransaction(GFControl* control, VmTransaction** lent, std::u16string* error);

/* What gfHostRetrieve answers. */
#define GF_HOST_RETRIEVED 0               /* the retrieve ran: *rows is its answer */
#define GF_HOST_NO_MEMORY 1               /* the argument list could not be made */
#define GF_HOST_BAD_ARGUMENT 2            /* *bad is the argument that does not read */
/* Retrieves the rows with the arguments given as texts, each read by its declared type (a
 * list argument as a comma-separated list where a backslash keeps a comma or backslash; an
 * argument beyond the declared ones as a string, so that the engine reports the count).
 * A control in a window retrieves as its window does (its drop-down Gridforms after it).
 * *rows is -1 unless the retrieve ran; then it is the row count, negative when it failed. */
[[nodiscard]] int gfHostRetrieve(GFControl* control, const std::vector<std::u16string>& arguments,
                                 int32_t* rows, size_t* bad);
/* Whether the control's last retrieve left its as-needed cursor open: more rows are fetched
 * as they are scrolled to. */
bool gfHostFetchingAsNeeded(GFControl* control);
/* Fetches the next block of an open as-needed cursor (the rows a window shows), laid out in
 * the control's window; false when no row came. */
[[nodiscard]] bool gfHostFetchMore(GFControl* control);

/* ---- Rows and columns ------------------------------------------------------------------ */

/* Columns 1 .. gfHostColumnCount - 1 are the table's; NULL name for an unnamed one. */
int gfHostColumnCount(GFControl* control);
const WCHAR* gfHostColumnName(GFControl* control, int column);
/* A column by its name (any case) or its number as text; 0 when there is none. */
int gfHostFindColumn(GFControl* control, const std::u16string& name);
/* The name of the column object that an event word names (word 1 of the item events), or
 * NULL when the word is none of the control's column objects. */
const WCHAR* gfHostColumnObjectName(GFControl* control, intptr_t word);
/* Rows of the primary buffer (0 without a table). */
int32_t gfHostRowCount(GFControl* control);
/* How many texts the last retrieve cut to their column's declared length (a later update of
 * such a row finds it changed), and in *first_column the column of the first (0 none). */
int32_t gfHostCutValues(GFControl* control, int* first_column);
/* How many rows the last import left out because a value of theirs was refused. */
int32_t gfHostImportSkipped(GFControl* control);
/* Appends the item of a primary row (0-based) and column as UTF-8 text to *line: numbers
 * in the "[general]" form, dates as yyyy-mm-dd, times as hh:mm:ss, texts whole, a blob as
 * "(blob)", null as nothing. */
void gfHostAppendItem(std::string* line, GFControl* control, int32_t row, int column);
/* Writes the items of a primary row (0-based) as gfHostAppendItem does, TAB between them and
 * a line feed after them, at at: the end, or NULL when the row does not fit before end
 * (what was written is then to be dropped; a row of numbers and dates fits in 256 bytes a
 * column, a text takes at most three bytes a unit). */
char* gfHostWriteRow(GFControl* control, int32_t row, char* at, char* end);
/* Writes primary rows from *row up to last (exclusive) as gfHostWriteRow does, one after
 * the other from at, as many whole rows as fit before end: answers the end of what was
 * written, *row the first row not written (at and *row unchanged when that row alone does
 * not fit). */
char* gfHostWriteRows(GFControl* control, int32_t* row, int32_t last, char* at, char* end);
/* Writes a number at at as the "[general]" format shows it (the shortest text that reads
 * back as the same double, as std::to_chars writes it; zero unsigned) without going through
 * the formatter; at most 32 characters. Answers the end. */
char* gfHostWriteGeneralNumber(char* at, double value);
/* Sets the item of a primary row (0-based) from text read by the column's type; a NULL
 * text sets null. 0; 1 when the text does not read as that type; -1 when the row refused
 * or memory ran out (the item unchanged). */
[[nodiscard]] int gfHostSetItem(GFControl* control, int32_t row, int column, const std::u16string* text);
/* Why a text gfHostSetItem answered 1 for does not read as the column's type, as the end of
 * a sentence about the text ("is longer than 40 characters"). */
std::u16string gfHostNotTheTypeReason(GFControl* control, int column);
/* Appends a row with the columns' initial values: its index, or negative on failure. */
[[nodiscard]] int32_t gfHostInsertRow(GFControl* control);
/* Moves a primary row (0-based) to the delete buffer: 0, or nonzero on failure. */
[[nodiscard]] int gfHostDeleteRow(GFControl* control, int32_t row);
/* Save As of every primary row to the file path in the format of the type code (2 TAB text,
 * 3 CSV, 7 DIF, 10 SQL; negative: a first row of column names): the row count, -1 when the
 * file could not be written. */
[[nodiscard]] int gfHostSaveAs(GFControl* control, const std::u16string& path, int type);
/* The text export of what the control shows (gfSaveAsAscii: TAB after every cell, cells
 * between double quotes, CR LF line ends) to the file path: 1, -1 when it could not be
 * written. */
[[nodiscard]] int gfHostSaveAsText(GFControl* control, const std::u16string& path);
/* The plain HTML form of gfGenerateHTMLForm for a control without a window: rows first_row to
 * last_row and column positions first_column to last_column as the export reads them (below
 * 1: all), browser (NULL: HTMLGEN.BROWSER) as the user-agent text; *page the form's markup.
 * 0, or -5 as the export answers. */
[[nodiscard]] int gfHostHtmlForm(GFControl* control, const std::u16string& action, const std::u16string* browser,
                                 int32_t first_row, int32_t last_row, int first_column, int last_column, std::u16string* page);
/* Where an import reads: a UTF-16 text file (".csv": comma-separated, else TAB-separated,
 * or commas when asked), a text given in memory, or a dBASE II or III file. */
enum GFHostImportSource { GF_HOST_IMPORT_FILE, GF_HOST_IMPORT_TEXT, GF_HOST_IMPORT_DBASE };
/* Imports from source (source names the file, or is the text) into new rows from column
 * first_target on. Source rows and columns count from 1, a last one of 0 meaning to the
 * end. The number of rows imported, or import's negative code (-7 for a text holding a zero
 * character, as for such a file). */
#define GF_HOST_IMPORT_ZERO_UNIT (-7)     /* an import text holding a zero character */
[[nodiscard]] int gfHostImport(GFControl* control, const std::u16string& source, GFHostImportSource kind, bool comma,
                               int32_t first_row, int32_t last_row, int16_t first_column, int16_t last_column,
                               int32_t first_target);
/* Writes every pending change to the database in one transaction: 0, or -1. */
[[nodiscard]] int gfHostUpdate(GFControl* control);

/* ---- Syntax, Describe and Modify ------------------------------------------------------- */

/* The whole object syntax of the control, a text in heap (*text; NULL when there is none).
 * 0, or -1 when memory ran out. */
/* Writes the control's whole state (definition, child definitions, identity table, the rows of
 * every buffer with their headers and originals) into a new storage container file: the
 * primary row count, or a negative code when it could not be written (nothing left then). */
[[nodiscard]] int32_t gfHostSaveState(GFControl* control, const std::u16string& path);
/* The control a storage container holds, with its saved rows when it holds any
 * (*with_data set then); NULL when no definition loads. */
GFControl* gfHostLoadState(IStorage* root, const VmAppContext* app, bool* with_data);
[[nodiscard]] int gfHostSyntax(GFControl* control, VM_HEAP heap, WCHAR** text);

/* ---- Blobs ----------------------------------------------------------------------------- */

/* The blobs of a control a host writes as text. */
enum GFHostBlob { GF_HOST_BLOB_FULL, GF_HOST_BLOB_CHANGES, GF_HOST_BLOB_STATUS };
/* Writes the control's blob of the kind as blob text ("SXBLOB" and two hexadecimal digits a
 * byte, ASCII) through write as it is made (gfBlobTextWriteTo): the blob's size, the
 * engine's failure (-1 for changes when no row has changed; -5; -8), or -9 when write
 * stopped. Making the change blob marks the changes carried away, as it does for a
 * script. */
[[nodiscard]] int32_t gfHostBlobText(GFControl* control, GFHostBlob kind,
                                     bool (*write)(void* context, const char* piece, size_t count), void* context);
/* Applies the change blob a blob text holds to the control: the engine's code (0; -1 a bad
 * blob, the rows applied before the fault staying; -2 the control has changes of its own
 * not carried away, or a third owner; -3 other columns), or -5 (not blob text) and -6 (out
 * of memory) of the text reader. */
[[nodiscard]] int gfHostApplyChanges(GFControl* control, const std::u16string& text);
/* Builds the control a full-state blob text holds, compared with existing (NULL: none), and
 * loads the rows saved in it (*loaded the load's answer, 0 when they all read): the code
 * (1 the same layout, 2 another, 3 no existing control; -1 no state; -5, -6 of the text
 * reader). *made the new control (NULL unless 1 to 3), freed by the caller. */
[[nodiscard]] int gfHostApplyFullState(GFControl* existing, const std::u16string& text, const VmAppContext* app,
                                       GFControl** made, int* loaded);

/* The engine's text of a numbered message (GF_MSG_..., model/codes.h), empty when none. */
std::u16string gfHostMessageText(int number);
/* The answer to a Describe request, or the error text of a Modify text (NULL on success),
 * for a control without a window: texts in the control's heap freed with gfHostFreeText.
 * gfHostDescribe answers NULL when memory ran out. */
WCHAR* gfHostDescribe(GFControl* control, const WCHAR* request);
WCHAR* gfHostModify(GFControl* control, const WCHAR* text);
/* Appends text escaped for a double-quoted Modify value. */
void gfHostQuoteModifyValue(const std::u16string& text, std::u16string* out);
/* The HTML page of the control (the page the HTML layer makes) handed to piece as it is
 * made: its head part whole (part 0), then its body in pieces (part 1), a surrogate pair never
 * cut. 0, or -5 when no page could be made (the pieces handed on are then not the page). */
[[nodiscard]] int gfHostHtmlPage(GFControl* control, void (*piece)(void* context, int part, const char16_t* text, size_t length),
                                 void* context);
/* Receives the engine's notes (what was let pass without effect and without failing, as a
 * Modify sort text that does not read); NULL drops them. */
void gfHostSetNotes(void (*receive)(const WCHAR* text));
void gfHostFreeText(GFControl* control, WCHAR* text);

/* ---- Window ---------------------------------------------------------------------------- */

/* Scrolls a control in a window so that row (0-based) comes to the top of the rows on
 * display, as far as the vertical range goes (an open as-needed cursor fetching the rows
 * below it first), and repaints what the scroll uncovered; in print preview shows the top of
 * the page that holds the row. */
void gfHostScrollToRow(GFControl* control, int32_t row);
/* Opens the split of a control made with the split style (GF_WS_SPLIT) at window x, as a
 * drag of the split box there does: the right pane begins at x. Answers where the split
 * bar stands then (0: no split, for a control without the style or an x at or past the
 * right edge of the rows' area). */
int gfHostSplit(GFControl* control, int x);
/* What gfHostOpenDropDown answers. */
#define GF_HOST_DROPDOWN_OPEN 1           /* the list is open under the cell */
#define GF_HOST_DROPDOWN_NO_ROW 0         /* no window, or no rows to hold a current cell */
#define GF_HOST_DROPDOWN_NO_FOCUS (-1)    /* the column cannot become the current cell */
#define GF_HOST_DROPDOWN_NONE (-2)        /* the column's edit style has no drop-down */
#define GF_HOST_DROPDOWN_KEPT_CLOSED (-3) /* the dropdown event's answer kept it closed, or
                                             the control went */
/* Gives a control in a window the focus, makes column (1-based) the current cell on the
 * current row and opens its drop-down list or drop-down Gridform as F4 does (a list open
 * already stays open). */
[[nodiscard]] int gfHostOpenDropDown(GFControl* control, int column);
/* Plays the virtual machine's part of the Sort dialog for the Gridform of a window: the
 * dialog starts empty; after OK *text holds the sort text it yielded ("nm A, id D"), which
 * becomes the Gridform's sort criteria and sorts its rows. 1 OK, 0 cancelled or not shown
 * (a quiet control), -1 the dialog could not be made or the window has no Gridform, -2 the
 * Gridform refused the sort text. */
#define GF_HOST_SORT_REFUSED (-2)         /* the Gridform refused the sort text */
[[nodiscard]] int gfHostSortDialog(HWND window, std::u16string* text);
/* Plays the virtual machine's part of the criteria page for a control (with or without a
 * window): a live property sheet holding the engine's criteria page over the control's
 * retrieve text, answered by the dialog script. After OK *select holds the SELECT with the
 * criteria that the page handed back, and the control keeps the criteria: the criteria
 * dialog of its next retrieve starts with them. 1 OK, 0 cancelled, -1 the sheet could not
 * be made or the control has no table. */
[[nodiscard]] int gfHostCriteriaPage(GFControl* control, std::u16string* select);

/* ---- Script methods --------------------------------------------------------------------- */

/* A script method of a Gridform as the binding table has it: its name, its export and the
 * letters of the arguments it reads (l long, i integer, b boolean, e enumerated, s string,
 * c column by name or number, o object, O object that must not be null, Rl Ri Rs
 * references, a any value, ? the rest optional, * any number of values). */
struct GFHostMethod {
  const char* name;
  int (*fn)(VmCall* call, int32_t count);
  const char* args;
};
/* Every script method, one per binding; *count gets their number. */
const GFHostMethod* gfHostMethods(size_t* count);

#endif
