/* data.h - what row storage and database access offer the layers above: making and freeing
 * the records of data/records.h, row status and ids, item storage, the statement text of
 * a retrieve, transactions, retrieve, fetch and update. */
#ifndef GF_DATA_DATA_H
#define GF_DATA_DATA_H

#include "data/records.h"
#include "model/events.h"

/* ---- Records: making and freeing --------------------------------------------------------- */

/* A zero-filled table record with entries column entries (entry 0 made as the row header,
 * the others zero), no rows, current row and column -1, one sharer slot, data source none.
 * In the control's heap, group 0; NULL when out of memory or entries is not 1 .. 1001. */
GFTable* gfNewTable(VM_HEAP heap, int32_t entries);
/* Frees the table record, its rows, texts and lists (not compiled trees, whose owner is the
 * expression engine, nor the objects it points at). NULL: nothing. */
void gfFreeTable(VM_HEAP heap, GFTable* table);
/* Frees the table's find cache (the expression gfFind keeps between calls) and empties it. */
void gfFindCacheClear(VM_HEAP heap, GFTable* table);
/* Overwrites the passwords among the table's connection texts with zeros, so that they
 * leave no trace in freed memory; every way a table goes runs it. */
void gfWipeConnectionSecrets(GFTable* table);
/* Frees the texts of a column descriptor (name, database name, compute, initial value,
 * values, validation texts); the descriptor keeps its dangling pointers. */
void gfFreeColumnTexts(VM_HEAP heap, GFColumn* column);

/* Sets the key columns: count numbers of columns 1 .. n. 0, or 1 when count is negative or
 * larger than the table's columns or a number is out of range (the old list is kept). */
[[nodiscard]] int gfTableSetKeyColumns(VM_HEAP heap, GFTable* table, const int16_t* columns, int32_t count);

/* A new row of the table with every item null and status 0, the next row id of the table,
 * and an extension array of next_sharer_index NULL entries. NULL when out of memory. */
GFRow* gfNewRow(VM_HEAP heap, GFTable* table);
/* The same with tail bytes in the row's own block after the extension array (8-byte
 * aligned, not cleared) for an extension and values that live and go with the row; *tail
 * gets their address. Without extensions the row gets no extension array (its extensions
 * are NULL until gfRowExtsMake gives it one). */
GFRow* gfNewRowWithTail(VM_HEAP heap, GFTable* table, size_t tail_bytes, void** tail,
                        bool extensions = true);
/* A zeroed row extension with groups words of group results, height pixels high (a packed
 * block while the table fetches); NULL when out of memory. */
GFRowExt* gfNewRowExt(VM_HEAP heap, const GFTable* table, int32_t groups, int32_t height);
/* Makes the same extension at at, inside a row's tail (gfRowExtBytes(groups) bytes); it
 * goes with the row's block. */
GFRowExt* gfPlaceRowExt(void* at, int32_t groups, int32_t height);
/* Frees what hangs from an extension (nested reports, group breaks and results) and its
 * block unless it lies in its row's block. NULL: nothing. The group breaks and results go
 * back to the heap of the member whose window the extension names (a sharer's own). */
void gfFreeRowExt(VM_HEAP heap, GFRowExt* ext);
/* The extension of a row that belongs to the share-group member at index (a control's
 * table->sharer_index), or NULL when the row has none there. It makes none: a row fetched
 * without one reads as a row never laid out, selected or grouped. */
GFRowExt* gfRowExtAt(const GFTable* table, GFRow* row, int index);
/* Gives every row of the control's table that has no extension array yet (fetched by a
 * control without a window, GF_TF_ROWS_UNLAID) its array and this control's extension, each
 * a block of its own, with the y and height a fetch would have given it; callers that lay
 * out, select, group or share rows come here first. Nothing for a table without such rows
 * or one that shows another's rows. 0, or 1 when memory ran out (the rows done keep theirs,
 * the others stay without). */
[[nodiscard]] int gfRowExtsMake(GFControl* control);
/* Frees a row with its values (memory mode) and old values. NULL: nothing. */
void gfFreeRow(VM_HEAP heap, GFTable* table, GFRow* row);
/* Frees a row's extensions and their array when it is a block of its own (a share group
 * that grows gives a row a larger array of its own); leaves the row without extensions. */
void gfFreeRowExtensions(VM_HEAP heap, const GFTable* table, GFRowHeader* header);

/* Makes room for extra more rows in a buffer, growing it by the buffer's rule (primary and
 * filter max(capacity / 10, 100), delete 10; several rows at once max(extra, 100) + 1);
 * new slots are NULL. 0, or 1 when out of memory (the buffer is unchanged). */
[[nodiscard]] int gfBufferReserve(VM_HEAP heap, GFTable* table, int buffer, int32_t extra);
/* Appends a row to a buffer; 0, or 1 when out of memory. */
[[nodiscard]] int gfBufferAppend(VM_HEAP heap, GFTable* table, int buffer, GFRow* row);
/* Frees every row of the three buffers and their arrays; the row id counter and the
 * nested row count return to 0. */
void gfTableFreeRows(VM_HEAP heap, GFTable* table);
/* Gives every row the table holds (the three buffers, the data statement's rows and the rows
 * the query state keeps aside) slots for `columns` column entries, more than it has: each
 * row moves into a new block one slot wider per entry, its values, old values, status, id
 * and extensions kept; the new slots are null and their old values unchanged. What lay in
 * the old block (values embedded there, extensions placed there) gets blocks of its own.
 * The table's column count is the caller's to raise. 0, or 1 out of memory (no row
 * changed). Sharers get the new row arrays. */
[[nodiscard]] int gfTableWidenRows(VM_HEAP heap, GFTable* table, int16_t columns);

/* ---- Code tables (codetable.cpp) --------------------------------------------------------- */

/* A new code table from the column's values text; none (NULL) without a values text for a
 * column edited as plain text or through a mask, an empty table for any other. NULL also
 * when out of memory. */
GFCodeTable* gfCodeTableParse(GFControl* control, GFColumn* column);
/* Parses the code table of every column of the control's table again; 0, or 1 out of
 * memory. */
[[nodiscard]] int gfParseCodeTables(GFControl* control);
/* Ensures entry index exists and stores a copy of text as its display (data 0) or data
 * (data 1) text; the table (made for NULL), or NULL when out of memory. The indexes are
 * rebuilt only by gfCodeTableIndex. */
GFCodeTable* gfCodeTableGrow(GFControl* control, GFCodeTable* table, int32_t index,
                             const WCHAR* text, int data);
/* Rebuilds both indexes (absent texts filled from the other); 0, or 1 out of memory. */
int gfCodeTableIndex(GFControl* control, GFCodeTable* table);
/* Key functions of the two indexes. */
const WCHAR* gfCodeTableDataKey(const void* entry);
const WCHAR* gfCodeTableDisplayKey(const void* entry);
/* Frees the table, its texts and indexes. NULL: nothing. */
void gfCodeTableFree(VM_HEAP heap, GFCodeTable* table);
/* The display text of the first entry whose data text is "null!" (any case), or NULL. */
const WCHAR* gfCodeTableNullDisplay(const GFCodeTable* table);
/* The data text a picked display text stands for: a new copy of the entry's data text,
 * NULL when that is "null!" (any case); the text itself when no entry shows it. Takes the
 * text; running out of memory unwinds. */
WCHAR* gfCodeTableDataValue(GFControl* control, WCHAR* text, const GFColumn* column);

/* ---- Row status ------------------------------------------------------------------------- */

enum GFRowEvent {
  GF_EV_INSERTED,                         /* new row from InsertRow or initial values */
  GF_EV_RETRIEVED,                        /* retrieve, fetch or load */
  GF_EV_CHANGED,                          /* an item changed */
  GF_EV_DELETED,                          /* DeleteRow */
  GF_EV_MOVED_TO_DELETE,                  /* moved into the delete buffer of its control */
  GF_EV_MOVED_FROM_DELETE,                /* moved out of the delete buffer of its control */
  GF_EV_COPIED,                           /* copied, or moved between controls */
  GF_EV_COPIED_TO_DELETE,                 /* the same, into a delete buffer */
  GF_EV_RESELECTED,                       /* reselected from the database */
  GF_EV_WRITTEN,                          /* written in this update pass */
  GF_EV_UPDATED                           /* the update succeeded */
};
/* The status after an event. A change sets key changed too when key_column is nonzero and
 * the row is not new. */
uint16_t gfRowStatusAfter(uint16_t status, int event, int key_column);

/* ---- Row ids ------------------------------------------------------------------------------ */

/* The row id of 1-based row in a buffer of the table: -1 when the row is out of range, -5
 * for no table or a buffer other than 0 to 2. */
int32_t gfTableRowIdFromRow(GFTable* table, int32_t row, int buffer);
/* The 1-based row of a buffer that holds the row id: 0 when none does; -1 when the id is 0
 * or less or above the last row id; -5 as above. Ids above half the last row id are
 * searched from the last row backwards. */
int32_t gfTableRowFromRowId(GFTable* table, int32_t row_id, int buffer);

/* ---- Row storage ----------------------------------------------------------------------------- */

/* These do the data work of the row operations. Rows are 0-based; values handed in are
 * taken over in every case (freed when the call fails). The window side is the caller's:
 * layout, invalidation, scrolling, events, the cell editor, nested reports, sharers. */

/* Answer of the entries that change rows (gfRowChangeValue, gfBufferChangeValue,
 * gfInsertRowAt, gfRemovePrimaryRow) while a sort, filter, group or aggregate walk runs
 * (GFControl.row_walks), e.g. called by a script function that walk evaluates: the rows
 * being walked are left as they are. gfInsertRowAt answers it too while rows are held
 * (gfRowsHeld). */
#define GF_ERR_ROWS_IN_USE (-6)

/* Stores a value into primary row `row` without change tracking; `row` equal to the row
 * count appends a new row first. The value that was in the slot is freed. 0; 1 out of
 * memory; -1 no table, a row beyond the count or a column outside 1 .. n. */
int gfRowStoreValue(GFControl* control, int32_t row, int column, void* value);
/* As gfRowStoreValue, storing a copy of value (read by the column's type; NULL for null)
 * that stays the caller's: the fetch loop's way to store from its result buffers. */
int gfRowStoreCopy(GFControl* control, int32_t row, int column, const void* value);
/* One column's value of a fetched row: the value (read by the column's type; NULL for null)
 * and the bytes it takes in the row's block, which the append works out. The words start
 * zeroed for a fetch; the append works out the column's form with the first row. */
struct GFFetchedValue {
  const void* value;
  size_t bytes;
  int32_t form;                           /* GF_FETCHED_* */
  int32_t size;                           /* GF_FETCHED_EMBEDDED: gfItemEmbeddedSize */
};
enum GFFetchedForm {
  GF_FETCHED_UNSET = 0,                   /* before the fetch's first row */
  GF_FETCHED_UNBOUND = 1,                 /* the column takes no result */
  GF_FETCHED_STORED = 2,                  /* stored through the item store */
  GF_FETCHED_EMBEDDED = 3,                /* copied into the row's block */
  GF_FETCHED_HELD = 4,                    /* held in the slot itself */
  /* values[0], the row header's word: whether the rows get their extensions now (GFRow) */
  GF_FETCHED_ROWS_LAID = 5,
  GF_FETCHED_ROWS_UNLAID = 6
};
/* Appends a fetched row to the primary buffer: values[c] is the value of bound column c,
 * every column counted as one store. Values not held in their slots are copied into the
 * row's own block, which they live and go with. A table without bound columns gets no row.
 * 0, or 1 when a value could not be stored (no row is added). */
[[nodiscard]] int gfAppendFetchedRow(GFControl* control, GFFetchedValue* values);
/* Moves the values of primary row index that have blocks of their own into one new block
 * with the row, laid out as a fetched row's, so that a row filled value by value (an
 * import's) holds no more than a fetched one. Rows with changes kept, shared rows and rows
 * whose values do not embed stay as they are; so does a row when memory runs out. */
void gfPackRow(GFControl* control, int32_t index);
/* Counts stores into a row: its change count, and the change counter of its owner's entry
 * when the control has an identity table. */
void gfRowCountStores(GFControl* control, GFRow* row, int32_t stores);
inline void gfRowCountStore(GFControl* control, GFRow* row) { gfRowCountStores(control, row, 1); }
/* The control's owner identity: a random non-zero 32-bit id made on first need and kept,
 * so that change data name their owner the same way in every process. */
uint32_t gfControlIdentity(GFControl* control);
/* The control's identity table with room for capacity entries, made with one entry (the
 * control, counters 0) when it has none; NULL when out of memory. */
GFIdentityTable* gfIdentityTableOf(GFControl* control, int32_t capacity);
/* Frees the identity table; NULL: nothing. */
void gfFreeIdentityTable(GFControl* control);
/* Makes an empty row record (status 0, the next row id, one extension per share-group
 * member with y 0 and the detail height) and puts it into rows[index]. NULL when out of
 * memory (rows untouched). */
GFRow* gfNewRowRecord(GFControl* control, GFRow** rows, int32_t index);
/* Copies every column value of a row of source into a row of control: each value is
 * read through the source's store and copied by its type into control's heap; a column
 * whose type differs between the two, a blob or a column the source lacks gives null.
 * 0, or 1 when a copy ran out of memory (that column is null). */
[[nodiscard]] int gfCopyRowValues(GFControl* control, GFRow* row, GFControl* source, GFRow* source_row);
/* Stores a value into a primary row with change tracking: a row that is not new keeps the
 * column's value from before its first change as its old value; status after a change.
 * 0; 1 out of memory; -1 bad row, -2 bad column, -5 no table. */
int gfRowChangeValue(GFControl* control, int32_t row, int column, void* value);
/* Sets the status of a row (0-based) of a buffer by hand: 0 not modified (old values
 * forgotten, new stays), 1 data modified (no longer new), 2 new, 3 new and modified (both
 * clear key changed). 0, or -5 for another status. */
[[nodiscard]] int gfRowSetStatus(GFControl* control, int buffer, int32_t row, int status);
/* Marks an item modified (its current value kept as the value as retrieved, unless one is
 * kept already) or not modified (the kept value forgotten; the row is not modified when no
 * other item is). Key columns of an updatable table set or clear key changed. 0; 1 when
 * memory ran out (nothing changed). */
[[nodiscard]] int gfItemSetModified(GFControl* control, int buffer, int32_t row, int column, int modified);
/* The same for a row of buffer 0, 1 or 2 (else -5), as the change-data reader stores:
 * old_given nonzero keeps old_value (NULL: null, taken over) as the column's old value of
 * a row that is not new; old_given 0 frees the slot's value and keeps no old value. */
[[nodiscard]] int gfBufferChangeValue(GFControl* control, int buffer, int32_t row, int column, void* value,
                        int old_given, void* old_value);
/* The initial value of a column as a new block, NULL for null: the initial-value
 * keywords, else the text parsed by the column type. Computed columns, a table in query
 * mode and a text that does not parse give null; a text longer than a string column is
 * cut to it; a number outside the range of REAL, LONG or ULONG gives null. NULL also when
 * memory ran out: *no_memory is set then, when given. */
void* gfInitialValue(GFControl* control, int column, bool* no_memory = nullptr);
/* Appends a row holding the columns' initial values, status new; its index, or -1 when
 * there is no table or memory ran out (no row added then). unlaid: a control without a
 * window and without sharers gives the row no extensions, as its fetch does (many rows
 * appended at once: an import). */
[[nodiscard]] int32_t gfRowInitialValues(GFControl* control, bool unlaid = false);
/* InsertRow's data work: a new row of initial values before 1-based row `before` (0 or
 * beyond the count appends); the rows it displaces move down a detail height. Answers the
 * 1-based number of the new row, -1 when the control has no table or out of memory. */
[[nodiscard]] int32_t gfInsertRowAt(GFControl* control, int32_t before);
/* Takes primary row `row` out: a row that is not new goes to the delete buffer when the
 * table has an update table (its blob values released), any other row is freed. Unless
 * keep_slot is set the gap closes; with keep_slot a freed row's slot becomes NULL.
 * 0; 1 out of memory (nothing changed); -1 bad row; -5 no table. */
[[nodiscard]] int gfRemovePrimaryRow(GFControl* control, int32_t row, int keep_slot);
/* Frees what hangs from a row's header: extensions and old values. */
void gfFreeRowRecord(GFControl* control, GFRow* row);
/* Frees rows first .. last (inclusive) of an array completely and clears their slots. */
void gfFreeRowRange(GFControl* control, GFRow** rows, int32_t first, int32_t last);

/* ---- Statement text of a retrieve ------------------------------------------------------------ */

/* What the statement text needs to know of its database. gfSqlTargetFromTransaction
 * fills it from the transaction's capability answers; callers may set it themselves. */
struct GFSqlTarget {
  VmTransaction* transaction;             /* date and number literals, parameter heap */
  int16_t bind_style;                     /* 1 ":name", 2 "?" */
  uint8_t bind_nulls;                     /* null values are bound too */
  uint8_t number_literal;                 /* numbers go through vm_sql_number_literal */
  uint8_t numbers_as_text;                /* bound numbers travel as text */
  uint8_t exponent_numbers;               /* magnitudes above 2147483647 in exponent form */
  uint8_t backslash_escapes;              /* string literals double backslashes too */
  uint8_t decimal_literal;                /* decimals go through vm_sql_decimal_literal */
  WCHAR decimal_char;                     /* the database's decimal character; 0 none */
  /* Converts painter syntax into SQL: a new text in heap, NULL on failure. NULL: painter
   * syntax cannot be retrieved. */
  WCHAR* (*from_sxselect)(VM_HEAP heap, VmTransaction* transaction, const WCHAR* text);
};
void gfSqlTargetFromTransaction(VmTransaction* transaction, GFSqlTarget* out);

/* The retrieve text as written: each argument mark outside quoted text ('...', a doubled
 * quote staying inside) becomes its ":name" reference; quoted text is copied as it stands,
 * marks included, since the reader never puts a mark there. A mark of a table without
 * references is a character of the text. A new text in heap (group 0); NULL when the table
 * has no retrieve text, memory ran out, or a mark has no reference (the text would not be
 * the statement). The syntax writer, Describe and GetSQLSelect all write it so. */
WCHAR* gfRetrieveTextReferences(VM_HEAP heap, const GFTable* table);

/* Where a run of SQL text that holds no argument opens at text[i], the index just after it:
 * quoted text ('...', a doubled quote staying inside), a line comment ("--" to the line's
 * end) or a block comment (to its closing mark); an open run ends with the text (at its
 * zero). i itself when no such run opens there. Every reader of argument references and
 * marks passes over the same runs. */
size_t gfSqlPassOver(const WCHAR* text, size_t i);

/* The statement to prepare for a retrieve text (argument references marked): criteria and
 * sort (NULL none) merged in, painter syntax converted, line breaks made blanks (but the
 * one that ends a "--" comment, which ends at its line break), each argument written as a
 * literal, or, with bind set and params given, as a placeholder
 * with its VmBindParam in *params (only after FROM, never for list arguments; NULL when
 * none; free with gfFreeBindParams). 0 with *text (control's heap, group 0); 2 when the
 * text has references and args is NULL or lacks one; 1 on failure (out of memory, a value
 * with no literal, painter syntax without converter). */
[[nodiscard]] int gfBuildSelectText(GFControl* control, const WCHAR* retrieve, const GFArgValueList* args,
                      const GFSqlTarget* target, int bind, const WCHAR* criteria,
                      const WCHAR* sort, WCHAR** text, VmList** params);
/* Stands for one value of the query criteria in a statement being built: a noncharacter,
 * which no SQL text holds (a letter such as U+0101 would be taken for a mark wherever a
 * statement spells it). The mark lives only while a statement is built, never in a stored
 * text. */
#define GF_CRITERIA_MARK 0xFDD0

/* Query criteria ready to merge into a retrieve: the condition text (each value a
 * GF_CRITERIA_MARK), the order text, and the values the marks stand for in text order
 * (single values of the argument types; NULL: null). */
struct GFQueryText {
  WCHAR* where;                           /* NULL none */
  WCHAR* order;                           /* NULL none */
  int32_t value_count;
  GFArgValue* values;
};
/* gfBuildSelectText with query criteria: each criteria value becomes a bound parameter
 * where arguments would be bound, else a checked literal (a text quoted with its quotes
 * doubled, a number checked to be one); never SQL text as typed. 1 when a value has no
 * literal or its mark is missing. */
[[nodiscard]] int gfBuildQuerySelectText(GFControl* control, const WCHAR* retrieve, const GFArgValueList* args,
                           const GFSqlTarget* target, int bind, const GFQueryText* query,
                           WCHAR** text, VmList** params);
/* Frees a parameter list of gfBuildSelectText with its records and values. NULL: nothing. */
void gfFreeBindParams(VmList* params);
/* New texts (group 0) with query criteria, respectively a sort text, merged into a SELECT
 * or painter text; a copy when criteria or sort is NULL or empty. NULL out of memory. */
WCHAR* gfAddQueryCriteria(VM_HEAP heap, const WCHAR* select, const WCHAR* criteria);
WCHAR* gfAddQuerySort(VM_HEAP heap, const WCHAR* select, const WCHAR* sort);
/* A SELECT without the result columns that dropped marks (dropped[n - 1] for result column
 * n), for a table whose column slots number count: a new text (group 0). NULL when the
 * text is not one plain SELECT whose select list has count items (painter syntax, a set
 * operation, a list of another length), when nothing would be left, or out of memory. */
WCHAR* gfSelectWithoutColumns(VM_HEAP heap, const WCHAR* select, const bool* dropped, int count);

/* A name for a result column (lower case, letters, digits, "_" and "$", in heap and
 * group), or NULL when no valid name results. */
WCHAR* gfGenTableName(VM_HEAP heap, VM_GROUP group, int suffix, int index, int count,
                      const VmColumnDescriptor* column, int table_count, int no_prefix,
                      int column_number);

#define GF_ARG_DESCRIPTOR_NAME 41         /* name units held inline */

/* One argument as statement generation describes it. */
struct GFArgDescriptor {
  WCHAR name[GF_ARG_DESCRIPTOR_NAME];     /* without ":"; zero-terminated when shorter */
  uint8_t kind;                           /* 1, 2 number; 3, 4 text; 5, 6 datetime; 7, 8
                                             date; 9, 10 time */
};
struct GFArgDescriptorList {
  int16_t reserved;
  int16_t count;
  GFArgDescriptor items[1];
};
/* A copy of sql (in heap, group 0) with every :name outside quotes replaced by the
 * default literal of its kind; *first_unused is -1 when every listed argument was used,
 * else the first unused one's index. NULL with -2 for a reference not in the list, no
 * list, or a date literal the transaction cannot give. */
WCHAR* gfDefaultArgs(VM_HEAP heap, const WCHAR* sql, VmTransaction* transaction,
                     const GFArgDescriptorList* list, int16_t* first_unused);
void gfDefaultArgsFree(VM_HEAP heap, WCHAR* text);

/* ---- Transactions ---------------------------------------------------------------------------- */

/* One operation's hold on a transaction; lives in the caller's frame. */
struct GFTransHandle {
  GFControl* control;                     /* the Gridform that runs the operation */
  VmTransaction* transaction;             /* attached or own; NULL none */
  VmTransaction* cursor;                  /* clone keeping an as-needed cursor open; NULL */
  WCHAR* statement;                       /* statement of a running retrieve or reselect */
  int32_t statement_length;               /* its length in characters plus one */
  uint8_t own;                            /* 1: the transaction was opened here */
};

/* Zeroes the handle and gives it the table's attached transaction, or opens an own one from
 * the connection texts (firing GFN_NEEDTRANSACTION first when some are missing). NULL when
 * the table has no database source (silently) or no transaction could be had (reported
 * through GFN_DBERROR and a message box). An own transaction lives on a heap of its own,
 * so that it can be disconnected even after the control's heap is gone. */
GFTransHandle* gfTransConnect(GFControl* control, GFTransHandle* handle);
/* begin, commit, rollback: 1 when the transaction's status is 0 afterwards, else 0. */
[[nodiscard]] int gfTransBegin(GFTransHandle* handle);
[[nodiscard]] int gfTransCommit(GFTransHandle* handle);
[[nodiscard]] int gfTransRollback(GFTransHandle* handle);
/* Prepares and runs a statement without result set; 1 when both succeeded. */
[[nodiscard]] int gfTransExecute(GFTransHandle* handle, const WCHAR* text);
/* Closes and disconnects the cursor clone, then disconnects the transaction; the handle's
 * transaction becomes NULL. Only for an own transaction. Answers 1. */
int gfTransDisconnect(GFTransHandle* handle);
/* Ends the handle: disconnects an own transaction, leaves an attached one alone. */
void gfTransRelease(GFTransHandle* handle);
/* A copy (heap, group) of an identifier as the transaction's database quotes it, whatever
 * its length: never cut, and written as it is only when the database asks for names as
 * they are. NULL when out of memory or the name cannot be quoted; the reason is then in
 * the transaction's status and error text. */
WCHAR* gfQuoteIdentifier(VM_HEAP heap, VM_GROUP group, VmTransaction* transaction,
                         const WCHAR* name);
/* Makes the result column descriptors of a prepared SELECT: the engine's own ones for the
 * columns first .. end - 1 (not computed, blob or unbound) when own is set, the control is
 * not a crosstab and the database allows it; else the database describes them. Answers the
 * transaction's status (0 done). */
[[nodiscard]] int gfTransBindColumns(GFControl* control, VmTransaction* transaction, int first, int end,
                       int own);
/* The last database error of a control's table: its code and a copy of its text (NULL: none),
 * kept until the next database call clears them (gfClearDbError). The only writers of the
 * table's error code and text. */
void gfSetDbError(GFControl* control, int32_t code, const WCHAR* text);
void gfClearDbError(GFControl* control);
/* Reports a failed database operation of a control: the text becomes the table's error text
 * and code (kept after the event, until the next database call) while GFN_DBERROR (words code, text, statement, 0, 0) runs; unhandled and not
 * quiet, a message box shows it under the control's title (else `title_message`). The
 * statement is lent to the control meanwhile. Throws GFUnwind when window died. */
void gfReportDbError(GFControl* control, int32_t code, const WCHAR* text,
                     const WCHAR* statement, int title_message, HWND window);
/* The same for an error whose event goes to another Gridform (receiver: a drop-down
 * Gridform's owner, a nested child's top): the receiver's table holds the error text and
 * code and the receiver is lent the statement while its GFN_DBERROR runs; the box, when
 * shown, is the failing control's. */
void gfReportDbErrorTo(GFControl* control, GFControl* receiver, int32_t code, const WCHAR* text,
                       const WCHAR* statement, int title_message, HWND window);

/* ---- Retrieve ------------------------------------------------------------------------------- */

/* Retrieve: the number of primary rows, or -1 on failure, cancel or rows held (gfRowsHeld). */
[[nodiscard]] int32_t gfRetrieveRows(GFControl* control, int dispatch, GFArgValueList* args);
/* Asked for the retrieval arguments a retrieve or a SELECT build needs and was not given.
 * This runtime prompts no user for them: it supplies none and answers 0, and the caller ends
 * at once (arg_prompt.cpp). */
int gfPromptRetrievalArgs(GFControl* control);
/* Reset: frees all rows; 1, or -1 when rows are held (gfRowsHeld). */
int gfResetRows(GFControl* control);
/* Runs the database part for data sources 2 to 4 (0 for none); nonzero on success. */
[[nodiscard]] int gfRetrieveDriver(GFControl* control, GFArgValueList* args, int repaint, int dispatch,
                     int skip_crosstab);
/* Fetches the next block of an open as-needed cursor (all rows with all set): 1, or 0 when
 * no cursor is open, a fetch runs, or the cursor ended with an error. */
int gfRetrieveMore(GFControl* control, int all);
/* Closes an open as-needed cursor. */
void gfRetrieveClose(GFControl* control);
/* Frees every row of the three buffers; with repaint the window is invalidated. */
void gfFreeAllRows(GFControl* control, int repaint);
/* Checks arguments against the declarations and keeps a copy in the table: 1, or 0 after
 * reporting 14085 or 14086. Extra arguments lower args->count to the declared count. */
int gfCheckRetrieveArgs(GFControl* control, GFArgValueList* args);
/* Frees an argument list made in the control's heap (each value, then the list). */
void gfFreeArgValues(GFControl* control, GFArgValueList* args);
/* A copy of args in the control's heap (every value and list element), for a retrieve run
 * again with the arguments of the last one (GFTable.arg_values); NULL for none or when
 * memory ran out. Freed with gfFreeArgValues. */
GFArgValueList* gfCopyArgValues(GFControl* control, const GFArgValueList* args);

/* ---- Fetch and reselect --------------------------------------------------------------------- */

/* The query criteria dialog a retrieve runs before its statement when a column asks for it
 * (CRITERIA.DIALOG): 1 with *out the statement to run instead (a text of the control's
 * heap), 0 cancelled, -1 failed. Installed by the criteria dialog; NULL: no dialog. */
typedef int (*GFCriteriaDialogFn)(GFControl* control, const WCHAR* select, WCHAR** out);
extern GFCriteriaDialogFn gfCriteriaDialogHook;
/* The database part of a retrieve: nonzero on success (1, or the SQL-preview answer that
 * skipped the statement), 0 on failure or cancel. */
[[nodiscard]] int gfFetchRetrieve(GFControl* control, GFArgValueList* args, int repaint, int dispatch,
                    int skip_crosstab);
/* Fetches up to limit rows into the primary buffer; the transaction's status tells how it
 * ended (0 limit reached, 1 no more rows or stopped, other: error). */
void gfFetchLoop(GFControl* control, GFTransHandle* handle, int32_t limit, int repaint,
                 int dispatch);
/* Frees the result buffers the engine gave a transaction's descriptors (control's heap). */
void gfFreeResultBuffers(GFControl* control, VmTransaction* transaction);
/* Rows to fetch in one block. */
int32_t gfRetrieveRowLimit(GFControl* control);
/* Dispatches every pending message of the thread; 1 after WM_QUIT (posted again). Throws
 * GFUnwind when the control's window died meanwhile. */
int gfRetrievePump(GFControl* control);
/* Reports a database error of a retrieve (14048 with the transaction's text, or the
 * message alone), then closes the cursor and drops the clone; answers 0. */
int gfRetrieveDbError(GFTransHandle* handle, int message);
/* Prepares a procedure call "[n ]name args": n (up to 5 digits) picks the result set. */
int gfExecProcedure(GFTransHandle* handle, const WCHAR* text);
/* ReselectRow of a 1-based primary row: 1, or -1. */
[[nodiscard]] int gfReselectRow(GFControl* control, int32_t row);
/* The reselect statement of a 0-based row (control's heap), NULL when none can be made. */
WCHAR* gfReselectSelectText(GFControl* control, VmTransaction* transaction, int32_t row);

/* ---- Tab order ------------------------------------------------------------------------------- */

/* Drops the control's sorted tab-order items after column objects came, went or changed
 * band; the view sorts them again when they are next asked for. (table.cpp) */
void gfTabOrderChanged(GFControl* control);

/* ---- The pending edit ------------------------------------------------------------------------ */

/* Accepts the text pending in a control's cell editor: the editing layer installs it; it
 * answers 1 when the text was taken or there was none, 0 when it was rejected. */
typedef int (*GFAcceptEditHook)(GFControl* control);
void gfSetAcceptEditHook(GFAcceptEditHook hook);
GFAcceptEditHook gfGetAcceptEditHook(void);
/* The pending edit of control accepted before its rows change (Update, Sort, Filter, row
 * moves, sharing): 1 taken or none (also without an editing layer), 0 rejected. (share.cpp) */
int gfAcceptPendingEdit(GFControl* control);
/* Every live sharer of primary accepts its pending edit: 1 when all did or there are none,
 * 0 at the first refusal. */
int gfShareAcceptText(GFControl* primary);

/* ---- Row-set changes ------------------------------------------------------------------------- */

/* Tells the virtual machine that the control's row set changed (vm_op6106) when its row-set
 * notification flag is set (it holds ole objects, which follow the rows): after a retrieve,
 * when all rows are freed and after a filter. */
void gfNotifyRowSetChanged(GFControl* control);

/* What a row-set change did, for the hook below. */
enum GFRowsChange {
  GF_ROWS_SORTED = 1,                     /* the primary buffer was reordered */
  GF_ROWS_FILTERED = 2,                   /* rows went between the primary and filter buffers */
  GF_ROWS_MOVED = 3,                      /* rows moved or were copied into a buffer */
  GF_ROWS_DISCARDED = 4,                  /* rows of a buffer were freed */
  GF_ROWS_DELETED = 5,                    /* DeleteRow took a row out of the primary buffer */
  GF_ROWS_LOADED = 6,                     /* rows were appended from a row matrix */
  GF_ROWS_ADOPTED = 7,                    /* a sharer took (or lost) its primary's buffers */
  GF_ROWS_WRITTEN = 8                     /* an update run wrote the rows: the same rows in
                                             the same order, values perhaps set by the
                                             database (identity, timestamp, procedure output) */
};
/* Called after every row-set change of this layer with the control whose rows changed (for
 * GF_ROWS_ADOPTED the sharer), so that the layers that keep groups, aggregates and the
 * layout recompute them. It runs the group upkeep (gfGroupsRecompute) unless replaced;
 * NULL does nothing. */
typedef void (*GFRowsChangedFn)(GFControl* control, int what);
extern GFRowsChangedFn gfRowsChangedHook;
inline void gfRowsChanged(GFControl* control, int what) {
  if (gfRowsChangedHook) gfRowsChangedHook(control, what);
}

/* ---- Sort ----------------------------------------------------------------------------------- */

/* Parses sort criteria into *keys: first the fast form ("name A, 2D": column names or
 * numbers, each followed by a direction letter), else comma-separated expressions, each
 * optionally followed by a, d, ascending or descending. An empty text leaves no list. On
 * success the old list is freed, the control's definition counts as modified and 1 is
 * answered; -1 (old list kept) when text is NULL or neither form reads it. */
[[nodiscard]] int gfParseSortCriteria(GFControl* control, GFExprSymbols* symbols, const WCHAR* text,
                        GFSortKeys** keys, int flags);
/* Orders the primary rows by keys, stably, nulls first in either direction, texts in the
 * locale collation. Each key is computed once per row before any row moves. 1 sorted, 0
 * nothing to sort (no keys or rows), -1 out of memory (rows unchanged). */
[[nodiscard]] int gfSortPrimaryBy(GFControl* control, GFSortKeys* keys);
/* The sort without edit acceptance or redraw, on the table's criteria (retrieve, filter,
 * loads): 1 sorted, 0 nothing to sort, -1 out of memory. */
int gfSortRowsQuiet(GFControl* control, int relayout);
/* Sort(): on the primary of a share group, then every sharer is brought up to date; the
 * current row becomes the first row. 1, 0 nothing to sort, -1 out of memory. */
int gfSortRows(GFControl* control);

/* ---- Filter ------------------------------------------------------------------------------- */

/* SetFilter: compiles a non-empty text as a boolean expression (errors shown by the
 * compiler), an empty text removes the filter; the filter is applied by the next Filter().
 * 0, or -1 (old filter kept) for a NULL text or one that does not compile. */
[[nodiscard]] int gfSetFilterExpression(GFControl* control, const WCHAR* text);
/* Filter(): when the filter changed, the filtered rows come back first; then every primary
 * row whose filter value is not true (null included) goes to the filter buffer. Re-sorts
 * returned rows when the table has sort criteria. Answers the filter buffer's count, -1
 * when out of memory (rows unchanged). */
int32_t gfFilterApply(GFControl* control, int interactive, int relayout);

/* ---- Row range operations ----------------------------------------------------------------- */

/* Appends copies of the rows of the definition's data statement to the primary buffer and
 * puts them in order as a retrieve leaves fetched rows (sorted, filtered, regrouped, totals
 * read anew): the rows a Gridform shows when it is not retrieved. The count copied (0 when
 * the definition carries none), or -1 when memory ran out (the rows copied so far stay). */
int32_t gfCopyDefinitionRows(GFControl* control);

/* DeleteRow of 1-based row (0: the current row): the row is marked deleted and goes to the
 * delete buffer or is freed. 1, or -1 for no such row, an empty buffer or rows held
 * (gfRowsHeld). */
[[nodiscard]] int gfDeleteRowMsg(GFControl* control, int32_t row);
/* Frees rows first .. last (1-based, last clipped to the count) of a buffer. 0, or -5 for
 * no table, a bad buffer, an empty range or rows held (gfRowsHeld). */
[[nodiscard]] int gfRowsDiscardOf(GFControl* control, int32_t first, int32_t last, int buffer);
/* Moves (mode 1 or 0) or copies (mode 2) rows first .. last of a buffer before 1-based row
 * `before` (clipped) of a buffer of target. 0; -2 different column counts; -5 bad buffer,
 * mismatched column types, empty range, rows of either held (gfRowsHeld); -1 out of memory
 * (nothing changed). */
[[nodiscard]] int gfRowsMoveOf(GFControl* source, int32_t first, int32_t last, int buffer, GFControl* target,
                 int32_t before, int target_buffer, int mode);

/* A matrix cell kind: the 16-bit kind at offset 4 of an 8-byte entry. */
struct GFRowMatrixKind {
  int32_t reserved;
  uint16_t kind;                          /* GFMatrixKind */
  uint16_t unused;
};
enum GFMatrixKind { GF_MX_TEXT = 1, GF_MX_DOUBLE = 2, GF_MX_DATETIME = 3, GF_MX_DATE = 4,
                    GF_MX_TIME = 5, GF_MX_INT16 = 6, GF_MX_INT32 = 7, GF_MX_INT32_B = 8 };
/* Rows to load: values[row][column - 1] points to a value of kinds[column - 1]. Dates come
 * as 12-byte records with the month counted from 1. */
struct GFRowMatrix {
  int32_t columns;
  int32_t rows;
  void*** values;
  const GFRowMatrixKind* kinds;
  uint32_t flags;
};
/* Appends the matrix's rows. The whole matrix is checked and converted before anything
 * changes: 0; -10 a kind that does not fit its column or a NULL cell; -11 a column count
 * other than the table's; -12 a text its column type cannot read; -1 out of memory, no
 * table or rows held (gfRowsHeld). On failure the table is as it was. */
[[nodiscard]] int gfLoadRowsFromMatrix(const GFRowMatrix* matrix, GFControl* control);
/* The double a number text stands for (blanks and the locale's thousands separator left
 * out, its decimal point read): 1, or 0 when the text is no finite number. */
int gfNumberText(const WCHAR* text, double* out);
/* Units of a number text the general reader reads (the rest is cut). */
#define GF_NUMBER_NEUTRAL_UNITS 128
/* The regional separators number texts are read by (vm_number_separators). */
struct GFNumberSeparators {
  WCHAR point;
  WCHAR group;
};
/* Looks the separators up once and reads every number text by them for as long as it is in
 * scope (an import reads a million texts under one setting); a text read outside looks
 * them up itself, and so does a text read on another thread. Holds nest. */
class GFNumberSeparatorsHold {
 public:
  GFNumberSeparatorsHold();
  ~GFNumberSeparatorsHold();
  GFNumberSeparatorsHold(const GFNumberSeparatorsHold&) = delete;
  GFNumberSeparatorsHold& operator=(const GFNumberSeparatorsHold&) = delete;

 private:
  GFNumberSeparators separators;
  const GFNumberSeparators* outer;
};
/* A text read as a value of its column's type before the value is made: the number of a
 * number, real, long or ulong column, the date of a datetime, date or time column. */
struct GFColumnText {
  double number;
  VmDateTime date;
};
/* Reads text as gfColumnValueFromText reads it, without making the value: 1 read, 0 when
 * it does not read as the type, GF_TEXT_OTHER_TYPE for a type read only by
 * gfColumnValueFromText (char, decimal and the rest). */
#define GF_TEXT_OTHER_TYPE (-1)
int gfColumnReadText(const GFColumn* column, const WCHAR* text, GFColumnText* out);
/* The value gfColumnValueFromText makes of what gfColumnReadText read (1): NULL when the
 * type cannot hold it, or when memory ran out (*no_memory set then, when given). */
void* gfColumnValueFromRead(VM_HEAP heap, const GFColumn* column, const GFColumnText* read,
                            bool* no_memory = nullptr);
/* The value a text gives a column of its type (the initial-value literal rules: numbers in
 * the regional form, dates by the date parser, REAL keeping its fraction), a new block;
 * NULL when the text does not fit the type, or when memory ran out (*no_memory set then,
 * when given). */
void* gfColumnValueFromText(VM_HEAP heap, const GFColumn* column, const WCHAR* text,
                            bool* no_memory = nullptr);

/* ---- Operations that hold rows ------------------------------------------------------------- */

/* Counts one retrieve, update, print or import of a control (GFControl.rows_held) for as
 * long as it is in scope: the operation keeps rows, row arrays and the table across the
 * events it fires. A control destroyed meanwhile is not touched. */
struct GFRowsHold {
  GFControl* control;
  bool registered;                        /* a live control: its death is seen by the registry */
  explicit GFRowsHold(GFControl* held) : control(held), registered(gfControlAlive(held) != 0) {
    control->rows_held++;
  }
  ~GFRowsHold() {
    if (!registered || gfControlAlive(control)) control->rows_held--;
  }
  GFRowsHold(const GFRowsHold&) = delete;
  GFRowsHold& operator=(const GFRowsHold&) = delete;
};
/* Whether rows of the control may not be freed or moved nor its table replaced now: an
 * operation (GFRowsHold) or a walk over the rows (GFRowWalk) of a member of its share group
 * runs, and an event it fired called back. Reset, RowsDiscard, RowsMove, InsertRow,
 * DeleteRow, ResetUpdate, Retrieve and Modify's TABLE and table-column statements are then
 * refused with their failure answer; the operation's own work is not. */
bool gfRowsHeld(GFControl* control);

/* ---- Shared data --------------------------------------------------------------------------- */

/* The control that owns the rows a control shows: its primary when it shares another's data
 * (NULL when that primary is gone), else the control itself. */
GFControl* gfSharePrimary(GFControl* control);
/* Visits every member of the share group a control belongs to: the primary first, then each
 * live sharer in list order; a control that shares nothing is its group alone. Each member
 * keeps its own groups and aggregates over the common rows. */
void gfShareForEachMember(GFControl* control, void (*visit)(GFControl* member, void* data),
                          void* data);
/* A value made in from's heap for a row of to: a copy by the column's type in to's heap
 * (from's block freed), or the value itself when both heaps are one. */
void* gfShareTakeValue(GFControl* from, GFControl* to, int column, void* value);
/* Brings every sharer of a primary table up to date with its buffer descriptors (count,
 * capacity, row array of each buffer); every path that grows, replaces or shrinks a primary
 * buffer calls it. Nothing without sharers. */
void gfShareSyncBuffers(GFTable* primary);
inline void gfShareSync(GFTable* table) {
  if (table && table->sharers) gfShareSyncBuffers(table);
}
/* Gives a new row of a primary the extensions of its sharers (each sized for its sharer's
 * groups, in the primary's heap). 0, or 1 out of memory. */
[[nodiscard]] int gfShareFillExtensions(GFControl* primary, GFRow* row);
/* Descriptors to every sharer, current rows reset, GF_ROWS_ADOPTED for each. */
void gfShareRefreshAll(GFControl* primary);
/* Ends the sharing of one sharer (sharer NULL: of every sharer): the sharer is left with
 * empty buffers, every row's extension array loses its entry, the rest are renumbered. */
void gfShareDataDetach(GFControl* primary, GFControl* sharer);
/* A control leaves the registry: it stops sharing, or its sharers are detached. */
void gfShareForget(GFControl* control);
/* Every sharer of control's primary that is a nested child shows the primary's rows as they
 * are now: its sharing instance takes the primary's descriptors and its parent is laid out
 * again and repainted. After a change of the primary's rows that no refresh follows. */
void gfShareSyncNested(GFControl* control);
/* A nested child's sharing instance goes (its parent row is freed): the child leaves the
 * primary's sharers; the rows stay the primary's. */
void gfShareNestedInstanceGone(GFControl* child, struct GFNestedInstance* instance);
/* gfShareData and gfShareDataOff on controls (the exports take windows): see there. */
int gfShareDataOf(GFControl* primary, GFControl* secondary);
int gfShareDataOffOf(GFControl* control);

/* ---- Import requests (GFM_IMPORT's lParam; the store imports) ---- */

/* The request record and its source flags (GF_IMPORT_*) are public (qxgfe25.h). */

/* ---- Wiring (called once from the library's entry, engine/api/wiring.cpp) ---------------- */

/* The release hook of the virtual machine's transactions (vm_trans_set_release_hook): a
 * transaction being disconnected or freed is let go by every live control whose table holds
 * it as its attached transaction (a window through GFM_TRANSACTIONGONE, a control without
 * one directly: its cursor closed, the transaction cleared); kept (answer 1, nothing
 * changed) while an operation of such a control runs (its rows held), which is when the
 * call comes from one of that operation's events. */
void gfInstallTransReleaseHook(void);
/* The detach hook of the live-control registry: a detached control's cursor closes. */
void gfInstallDetachHook(void);

#endif
