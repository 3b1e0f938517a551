/* data.h - what row storage and database access offer the other subsystems: the table
 * record and its column entries, rows with their item slots and status bits, the three
 * row buffers, the connection settings, the retrieval argument records and the row-id
 * lookups. Every record here lives in the control's heap and is trivially destructible. */
#ifndef GF_DATA_DATA_H
#define GF_DATA_DATA_H

#include "model/model.h"

struct GFAttrValue;        /* compiled attribute root (expr/expr.h) */
struct GFSortKeys;         /* compiled sort keys (expr/expr.h) */
struct GFDependNode;       /* dependency list entry (expr/expr.h) */
struct GFCodeTable;        /* code table of an edit style (edit/edit.h) */
struct GFQueryState;       /* query-mode data */
struct GFDiskStoreFile;    /* temporary value file of the disk row store */
struct GFGroupBreakRecord; /* group break of a row */
struct GFNestedRowSlots;   /* nested report instances of a row */
struct GFAggregateResults; /* group results of a row */
struct VmTransaction;      /* the virtual machine's transaction record */

/* ---- Item types ------------------------------------------------------------------------ */

enum GFItemType : uint8_t {
  GF_TYPE_CHAR = 1,                       /* UTF-16 text with its zero; length n + 1 */
  GF_TYPE_NUMBER = 2,                     /* double */
  GF_TYPE_DATETIME = 3,                   /* GFDateTime */
  GF_TYPE_DATE = 4,                       /* GFDateTime, hour 255 */
  GF_TYPE_TIME = 5,                       /* GFDateTime, year 0x8001 */
  GF_TYPE_TIMESTAMP = 6,                  /* the database's text, fetched into 64 bytes */
  GF_TYPE_BLOB = 7,                       /* blob value, released through the blob hook */
  GF_TYPE_BLOB_RUNTIME = 8,               /* blob kind made at run time, handled as 7 */
  GF_TYPE_DECIMAL = 10,                   /* the virtual machine's 16-byte decimal */
  GF_TYPE_REAL = 11,                      /* float */
  GF_TYPE_LONG = 12,                      /* int32_t */
  GF_TYPE_ULONG = 13,                     /* uint32_t */
  GF_TYPE_ROW_HEADER = 16                 /* column 0 only: its slot holds the row header */
};

/* One row of the item type table: what the table statement's type word makes and how big a
 * value of the type is wherever values are copied by type. */
struct GFItemTypeInfo {
  int16_t keyword;                        /* GFKwColumnTypesId of the type word; -1 none */
  uint8_t type;                           /* GFItemType */
  uint8_t needs_length;                   /* 1: the word must be followed by "(n)" */
  int32_t length;                         /* column length (CHAR: computed from n) */
  int32_t value_size;                     /* bytes copied by type; 0 not copied, -1 text */
};

#define GF_DECIMALS_MAX 18                /* DECIMAL(n) keeps at most 18 decimals */
#define GF_CHAR_LENGTH_MAX 0x3FFFFFFE     /* CHAR(n): 2 x (n + 1) bytes must fit 32 bits */
#define GF_ROW_HEADER_LENGTH 28           /* length of column entry 0 */
#define GF_TIMESTAMP_FETCH_SIZE 64        /* bytes of a fetched timestamp text */

/* The type table entry of a type code, or NULL for a code no column has. */
const GFItemTypeInfo* gfItemTypeInfo(int type);
/* The type table entry made by a column type keyword (GFKwColumnTypesId), or NULL. */
const GFItemTypeInfo* gfItemTypeByKeyword(int keyword);
/* Bytes of one value of a column: the table's size, the text size up to the zero for CHAR
 * and TIMESTAMP when value is given (else the column's capacity), 0 for blobs. */
int32_t gfItemValueSize(int type, int32_t length, const void* value);

/* ---- Column entries -------------------------------------------------------------------- */

#define GF_COL_KEY 0x8000u                /* KEY */
#define GF_COL_UPDATE 0x4000u             /* UPDATE: written by Update */
#define GF_COL_UNBOUND 0x2000u            /* not bound to the result set */
#define GF_COL_USES_AGGREGATE 0x1000u     /* the compute expression uses an aggregate */
#define GF_COL_NO_WHERE 0x800u            /* UPDATEWHERECLAUSE=no */
#define GF_COL_CRITERIA_DIALOG 0x400u     /* CRITERIA.DIALOG; on entry 0: some column has it */
#define GF_COL_IDENTITY 0x200u            /* IDENTITY */

#define GF_MAX_COLUMNS 1000               /* a table statement holds at most 1000 columns */

struct GFColumn {
  GFDependNode* dependents;               /* objects to redraw when an item changes */
  GFObject* object;                       /* the column object showing the column; NULL none */
  WCHAR* name;                            /* NAME, lower-cased; NULL none */
  WCHAR* dbname;                          /* DBNAME: result-set column, maybe table-qualified */
  WCHAR* compute;                         /* COMPUTE text: a computed column; NULL none */
  GFAttrValue* compute_root;              /* COMPUTE compiled by the resolution pass; NULL none */
  WCHAR* initial;                         /* INITIAL text */
  WCHAR* values;                          /* VALUES: code-table text */
  GFCodeTable* code_table;                /* built from the values text; NULL none */
  GFAttrValue* validation;                /* VALIDATION compiled as boolean; NULL none */
  GFAttrValue* validation_msg;            /* VALIDATIONMSG compiled as string; NULL none */
  WCHAR* validation_text;                 /* VALIDATION as read, until it is compiled */
  WCHAR* validation_msg_text;             /* VALIDATIONMSG as read, until it is compiled */
  int32_t id;                             /* 1-based position */
  int32_t length;                         /* see the item type table */
  uint8_t type;                           /* GFItemType */
  uint8_t decimals;                       /* DECIMAL(n): min(n, 18) */
  uint16_t flags;                         /* GF_COL_* */
};

/* A blob column (either blob kind): its values go through the blob hook. */
inline bool gfIsBlobColumn(const GFColumn* column) {
  return column->type == GF_TYPE_BLOB || column->type == GF_TYPE_BLOB_RUNTIME;
}
/* A data column: neither computed nor a blob, so its values come from the data source. */
inline bool gfIsDataColumn(const GFColumn* column) {
  return !column->compute && !gfIsBlobColumn(column);
}
/* A data column bound to a result column: fetched, and written back by updates. */
inline bool gfIsBoundColumn(const GFColumn* column) {
  return gfIsDataColumn(column) && !(column->flags & GF_COL_UNBOUND);
}

/* ---- Rows -------------------------------------------------------------------------------- */

/* What a row slot or an old-value word holds. In memory mode a value is a pointer, in disk
 * mode a file offset: the tag says which, so neither is ever read as the other. Values of
 * the number types (number, long, ulong, real) are held in the slot itself in every mode:
 * they are the most common items and no larger than a pointer. */
enum GFSlotKind : uint8_t {
  GF_SLOT_NULL = 0,                       /* null value */
  GF_SLOT_VALUE = 1,                      /* value: pointer to a value of the column's type */
  GF_SLOT_OFFSET = 2,                     /* offset: the value's place in the value file */
  GF_SLOT_HEADER = 3,                     /* header: slot 0, the row's own header */
  GF_SLOT_UNCHANGED = 4,                  /* old values only: the column was not changed */
  GF_SLOT_HELD = 5                        /* a number-type value held in the slot */
};

struct GFRowHeader;

struct GFItemSlot {
  uint8_t kind;                           /* GFSlotKind; selects the member below */
  union {
    void* value;                          /* GF_SLOT_VALUE */
    int64_t offset;                       /* GF_SLOT_OFFSET */
    GFRowHeader* header;                  /* GF_SLOT_HEADER */
    double number;                        /* GF_SLOT_HELD, by the column's type */
    int32_t long_value;
    uint32_t ulong_value;
    float real_value;
  };
};

/* row status bits */
#define GF_ROW_NEW 0x8000u
#define GF_ROW_MODIFIED 0x4000u
#define GF_ROW_DELETED 0x2000u
#define GF_ROW_KEY_CHANGED 0x1000u
#define GF_ROW_DONE 0x800u                /* written in this update pass */

struct GFRowExt;

struct GFRowHeader {
  GFItemSlot* old_values;                 /* NULL until the first change; then n + 1 slots */
  GFRowExt** extensions;                  /* one per share-group member, by sharer index */
  uint16_t status;                        /* GF_ROW_* */
  uint8_t own_extensions;                 /* 1: extensions is a block of its own, else it
                                             lies in the row's block after the slots */
  uint32_t row_id;                        /* unique within the table */
  uint32_t origin_row_id;                 /* id in the change data the row came from */
  int32_t change_count;                   /* incremented by every store into the row */
  int32_t owner;                          /* identity-table index of the change data; 0 own */
};

/* One row: the header and n + 1 item slots in one block, followed by the extension
 * pointers the row was made with. slots[0] is a header slot pointing at header; slots[j]
 * holds the item of column j. */
struct GFRow {
  GFRowHeader header;
  GFItemSlot slots[1];                    /* n + 1 slots */
};

/* row layout flags of a row extension */
#define GF_ROWEXT_HEIGHT_SET 0x4000u      /* the row has an explicit height */
#define GF_ROWEXT_SELECTED 0x8000u        /* the row is selected */

/* One per row and member of the share group: the row's layout in that member's control. */
struct GFRowExt {
  int32_t y;                              /* pixels */
  int32_t height;                         /* pixels; the detail band height when made */
  int32_t explicit_height;                /* 0 when made */
  int32_t page;                           /* page number; a group sort key while sorting */
  int32_t display_line;                   /* display line of rows that share one y */
  GFGroupBreakRecord* group_break;
  HWND window;                            /* the member's window */
  GFNestedRowSlots* nested;
  uint16_t flags;                         /* GF_ROWEXT_* */
  GFAggregateResults* group_results[1];   /* one per group level of the member */
};

/* ---- Buffers, connection, arguments --------------------------------------------------- */

enum GFBufferId { GF_PRIMARY = 0, GF_DELETE = 1, GF_FILTER = 2, GF_BUFFER_COUNT = 3 };

#define GF_BUFFER_GROW_MIN 100            /* primary and filter grow by max(capacity / 10, 100) */
#define GF_DELETE_BUFFER_GROW 10          /* the delete buffer grows by 10 */

struct GFRowBuffer {
  int32_t count;                          /* rows in use */
  int32_t capacity;                       /* slots allocated; slots from count on are NULL */
  GFRow** rows;
};

struct GFTransInfo {
  VmTransaction* transaction;             /* set by SetTransObject; NULL none */
  int32_t error_code;                     /* last database error */
  WCHAR* error_text;                      /* owned by the table */
  WCHAR* dbms;                            /* the eight connection texts, NULL when unset */
  WCHAR* log_id;
  WCHAR* log_pass;
  WCHAR* server_name;
  WCHAR* database;
  WCHAR* user_id;
  WCHAR* db_pass;
  WCHAR* db_parm;
};

/* retrieval argument types */
enum GFArgType { GF_ARG_STRING = 1, GF_ARG_NUMBER = 2, GF_ARG_DATETIME = 3, GF_ARG_DATE = 4,
                 GF_ARG_TIME = 5 };

struct GFArgDecl {
  WCHAR* name;                            /* as declared, without ":" */
  int16_t type;                           /* GFArgType */
  int16_t list;                           /* 1: an array argument (*LIST) */
};
struct GFArgDeclList {                    /* ARGUMENTS */
  int16_t count;
  GFArgDecl items[1];
};

struct GFArgRef {
  WCHAR* name;                            /* with its leading ":" */
  int16_t index;                          /* into the declarations */
};
struct GFArgRefList {                     /* :name references in retrieve text order */
  int16_t count;
  GFArgRef items[1];
};

struct GFArgValue {
  uint8_t type;                           /* GFArgType */
  int16_t elements;                       /* -1 a single value, else the list's length */
  union {
    void* single;                         /* elements -1: a value, NULL for null */
    void** list;                          /* elements >= 0: element values, NULL for null */
  };
};
struct GFArgValueList {                   /* the arguments of one retrieve */
  int16_t count;
  GFArgValue items[1];
};

/* ---- Update methods -------------------------------------------------------------------- */

enum GFUpdateArgSource : uint8_t { GF_UARG_COLUMN = 1, GF_UARG_COMPUTE = 2,
                                   GF_UARG_EXPRESSION = 3, GF_UARG_UNUSED = 6 };
enum GFUpdateArgVersion : int16_t { GF_UARG_ORIG = 4, GF_UARG_NEW = 5 };
enum GFUpdateArgDirection : uint8_t { GF_UARG_IN = 1, GF_UARG_OUT = 2, GF_UARG_INOUT = 3 };

struct GFUpdateArg {
  uint8_t source;                         /* GFUpdateArgSource */
  uint8_t direction;                      /* GFUpdateArgDirection; 0 for other sources */
  int16_t column;                         /* bound column number; 0 none */
  int16_t version;                        /* GFUpdateArgVersion; 0 for other sources */
  WCHAR* column_name;                     /* COLUMN and COMPUTE: the name */
  WCHAR* name;                            /* the argument's name */
  GFAttrValue* expression;                /* EXPRESSION compiled; NULL until resolved */
  WCHAR* expression_text;                 /* EXPRESSION as read */
};
struct GFUpdateArgList {
  int32_t count;
  GFUpdateArg items[1];
};

enum GFUpdateMethodId { GF_METHOD_DELETE = 0, GF_METHOD_INSERT = 1, GF_METHOD_UPDATE = 2,
                        GF_METHOD_COUNT = 3 };
enum GFUpdateMethodType { GF_METHOD_SQL = 0, GF_METHOD_SP = 1 };

struct GFUpdateMethod {
  WCHAR* name;                            /* *.METHOD; NULL when not given */
  int16_t type;                           /* GFUpdateMethodType */
  GFUpdateArgList* arguments;             /* *.METHOD.ARGUMENTS; NULL none */
};
struct GFUpdateMethods {
  GFUpdateMethod methods[GF_METHOD_COUNT]; /* by GFUpdateMethodId */
};

/* A list of texts indexed from 0 (CROSSTABDATA). */
struct GFTextList {
  int16_t count;
  WCHAR* items[1];                        /* count texts, NULL for unset entries */
};

/* ---- Table record ----------------------------------------------------------------------- */

/* table flags */
#define GF_TF_FETCHING 0x100u
#define GF_TF_DISPATCHING 0x200u          /* a retrieve with message dispatching runs */
#define GF_TF_CURSOR_OPEN 0x400u          /* retrieve-as-needed cursor open */
#define GF_TF_ASNEEDED 0x800u             /* RETRIEVE.ASNEEDED */
#define GF_TF_CANCEL 0x1000u              /* cancel asked */
#define GF_TF_UPDATEKEYINPLACE 0x4000u    /* UPDATEKEYINPLACE */
#define GF_TF_USES_ISSELECTED 0x8000u     /* an expression of the control uses ISSELECTED */

enum GFDataSource : uint8_t { GF_SOURCE_NONE = 1, GF_SOURCE_RETRIEVE = 2,
                              GF_SOURCE_PROCEDURE = 3, GF_SOURCE_UNBOUND = 4 };
enum GFStorageMode { GF_STORAGE_MEMORY = 0, GF_STORAGE_DISK = 1 };

#define GF_ARG_MARK 0x0100                /* stands for one argument reference */
#define GF_ARG_REF_MAX 255                /* a reference, ':' included, holds at most 255 */

struct GFTable {
  GFTransInfo connection;
  GFSortKeys* sort_criteria;              /* SORT parsed; NULL until the sort parser runs */
  WCHAR* sort_text;                       /* SORT as read, kept for the sort parser */
  GFArgRefList* arg_refs;                 /* NULL when none */
  GFArgDeclList* arg_decls;               /* ARGUMENTS; NULL when none */
  int16_t key_count;                      /* entries of key_columns */
  int16_t* key_columns;                   /* KEY columns without compute text, column order */
  WCHAR* update_table;                    /* UPDATE; NULL: rows cannot be updated */
  GFUpdateMethods* update_methods;        /* NULL when no method was given */
  VmTransaction* transaction_in_use;      /* of the running retrieve or update */
  VmTransaction* asneeded_cursor;         /* clone keeping an as-needed cursor open */
  int16_t storage_mode;                   /* GFStorageMode */
  GFDiskStoreFile* disk_store;            /* open value file in disk mode */
  GFDependNode* row_dependents;           /* objects to redraw when rows come or go */
  GFRowBuffer buffers[GF_BUFFER_COUNT];   /* by GFBufferId */
  int32_t syntax_row_count;               /* rows of the data statement */
  GFRow** syntax_rows;
  int32_t nested_row_count;               /* rows appended by nested child instances */
  GFQueryState* query_state;              /* non-NULL while query-mode data exist */
  GFAttrValue* filter;                    /* FILTER compiled; NULL until resolved */
  WCHAR* filter_text;                     /* FILTER as read */
  WCHAR* retrieve;                        /* RETRIEVE or PROCEDURE, references marked */
  WCHAR* language;                        /* LANGUAGE */
  VmList* report_aggregates;              /* the table's report-level aggregates */
  struct GFAggregateList* report_list;    /* bound FOR ALL aggregates in slot order; NULL none */
  WCHAR* sort_sequence;                   /* SORT.SEQUENCE */
  int32_t current_row;                    /* 0-based in the primary buffer; -1 none */
  int32_t first_row_on_display;
  int32_t last_row_on_display;
  GFObject** items;                       /* tab-order column objects */
  VmList* sharers;                        /* windows sharing this table's data; NULL none */
  HWND share_link;                        /* the primary's window when showing its data */
  GFTextList* crosstab_data;              /* CROSSTABDATA; NULL none */
  WCHAR* ole_client_class;
  WCHAR* ole_client_name;
  int16_t next_sharer_index;              /* length of every row's extension array */
  int16_t sharer_index;                   /* this control's index there */
  int16_t current_column;                 /* index into items; -1 none */
  int16_t column_count;                   /* column entries: n + 1 */
  int16_t computed_count;                 /* columns with COMPUTE */
  int16_t blob_count;                     /* columns of types 7 and 8 */
  int16_t update_where;                   /* UPDATEWHERE 0, 1 or 2 */
  uint32_t flags;                         /* GF_TF_* */
  uint8_t data_source;                    /* GFDataSource */
  GFArgValueList* arg_values;             /* copy of the last retrieve's arguments */
  int32_t last_row_id;                    /* row id counter */
  GFColumn columns[1];                    /* n + 1 entries; 0 is the row header */
};

/* ---- Records: making and freeing --------------------------------------------------------- */

/* A zero-filled table record with entries column entries (entry 0 made as the row header,
 * the others zero), no rows, current row and column -1, one sharer slot, data source none.
 * In the control's heap, group 0; NULL when out of memory or entries is not 1 .. 1001. */
GFTable* gfNewTable(VM_HEAP heap, int32_t entries);
/* Frees the table record, its rows, texts and lists (not compiled trees, whose owner is the
 * expression engine, nor the objects it points at). NULL: nothing. */
void gfFreeTable(VM_HEAP heap, GFTable* table);

/* Sets the key columns: count numbers of columns 1 .. n. 0, or 1 when count is negative or
 * larger than the table's columns or a number is out of range (the old list is kept). */
int gfTableSetKeyColumns(VM_HEAP heap, GFTable* table, const int16_t* columns, int32_t count);

/* A new row of the table with every item null and status 0, the next row id of the table,
 * and an extension array of next_sharer_index NULL entries. NULL when out of memory. */
GFRow* gfNewRow(VM_HEAP heap, GFTable* table);
/* Frees a row with its values (memory mode) and old values. NULL: nothing. */
void gfFreeRow(VM_HEAP heap, GFTable* table, GFRow* row);
/* Frees a row's extensions and their array when it is a block of its own (a share group
 * that grows gives a row a larger array of its own); leaves the row without extensions. */
void gfFreeRowExtensions(VM_HEAP heap, const GFTable* table, GFRowHeader* header);
/* The row header that slot 0 points at. */
inline GFRowHeader* gfRowHeader(GFRow* row) { return row->slots[0].header; }

/* Makes room for extra more rows in a buffer, growing it by the buffer's rule (primary and
 * filter max(capacity / 10, 100), delete 10; several rows at once max(extra, 100) + 1);
 * new slots are NULL. 0, or 1 when out of memory (the buffer is unchanged). */
int gfBufferReserve(VM_HEAP heap, GFTable* table, int buffer, int32_t extra);
/* Appends a row to a buffer; 0, or 1 when out of memory. */
int gfBufferAppend(VM_HEAP heap, GFTable* table, int buffer, GFRow* row);
/* Frees every row of the three buffers and their arrays; the row id counter and the
 * nested row count return to 0. */
void gfTableFreeRows(VM_HEAP heap, GFTable* table);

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

/* ---- Table statement ---------------------------------------------------------------------- */

/* gfParseTable, the statement itself, is declared with the other statements in model.h. */
/* Reads one column entry "(" ... ")" into a new column record (group 0); NULL on error. */
GFColumn* gfParseTableColumn(GFParseContext* context);
/* Reads an ARGUMENTS list; NULL on error. An empty list answers a list of count 0. */
GFArgDeclList* gfParseArguments(GFParseContext* context);
/* Reads a *.METHOD.ARGUMENTS list; NULL on error. */
GFUpdateArgList* gfParseUpdateArgs(GFParseContext* context);
/* Reads SQL (0) or SP (1) in any case; -1 for another or no word. */
int gfParseUpdateMethodType(GFParseContext* context);
/* Sets entry index of the list to text (taking it over), growing the list to index + 1
 * entries; the count never shrinks. Answers the list, or NULL when out of memory or the
 * index is outside 0 .. 32766 (list unchanged). */
GFTextList* gfParseCrosstabData(GFParseContext* context, int32_t index, GFTextList* list,
                                WCHAR* text);
/* Copies text with each :name reference replaced by U+0100 and collects the references as
 * the table's arg_refs (NULL when none). NULL when out of memory or a reference is longer
 * than 255 characters. */
WCHAR* gfMarkRetrieveArgs(GFParseContext* context, GFTable* table, const WCHAR* text);
/* Binds each reference to the first declaration of its name (case ignored): 1 when every
 * reference is declared (or there are none), else 0. */
int gfBindRetrieveArgs(GFParseContext* context, GFTable* table);
/* Gives every column-sourced argument the number of the last column whose database name
 * or name equals its column name exactly; 0 when none does. */
void gfBindUpdateArgColumns(GFTable* table, GFUpdateArgList* list);

/* ---- Item access --------------------------------------------------------------------------- */

/* Every read and store of an item slot or an old-value word goes through these four, so
 * that the storage mode (memory now, the value file later) is decided in one place. A slot
 * is read by what it holds (its kind), a value is stored by the table's mode; blobs and
 * the row header stay in memory in every mode. */

/* Stores value into an empty slot (free it first) and takes the value over; NULL makes a
 * null slot. 0, or 1 when the value could not be stored (the slot is then null and the
 * value freed). */
int gfItemPut(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot, void* value);
/* The value of a slot to read, NULL for null; give it back with gfItemRelease at once,
 * before the slot changes. Held values and memory values are read in place (inline: every
 * item read comes here); the other kinds go to their backend. */
void* gfItemGetStored(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot);
void gfItemReleaseStored(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot,
                         void* value);
/* The member of a held slot that holds a value of the type. */
inline void* gfHeldValue(const GFItemSlot* slot, int type) {
  GFItemSlot* held = const_cast<GFItemSlot*>(slot);
  switch (type) {
    case GF_TYPE_NUMBER: return &held->number;
    case GF_TYPE_LONG: return &held->long_value;
    case GF_TYPE_ULONG: return &held->ulong_value;
    default: return &held->real_value;
  }
}
inline void* gfItemGet(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot) {
  switch (slot->kind) {
    case GF_SLOT_NULL: return nullptr;
    case GF_SLOT_VALUE: return slot->value;
    case GF_SLOT_HELD: return gfHeldValue(slot, table->columns[column].type);
    default: return gfItemGetStored(heap, table, column, slot);
  }
}
/* Gives back what gfItemGet answered for the same slot. */
inline void gfItemRelease(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot,
                          void* value) {
  if (value && slot->kind != GF_SLOT_VALUE && slot->kind != GF_SLOT_HELD)
    gfItemReleaseStored(heap, table, column, slot, value);
}
/* Releases the value that leaves a slot and leaves the slot null; null, header and
 * unchanged words are left as they are. */
void gfItemFree(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot);
/* Frees a blob value and what it holds. */
void gfBlobRelease(VM_HEAP heap, void* value);
/* A new block (group 0) holding a copy of a value of the type (texts up to their zero);
 * NULL for null, blob kinds, unknown types or out of memory. */
void* gfItemCopyValue(VM_HEAP heap, int type, const void* value);

/* ---- Row storage ----------------------------------------------------------------------------- */

/* These do the data work of the row operations. Rows are 0-based; values handed in are
 * taken over in every case (freed when the call fails). The window side is the caller's:
 * layout, invalidation, scrolling, events, the cell editor, nested reports, sharers. */

/* Stores a value into primary row `row` without change tracking; `row` equal to the row
 * count appends a new row first. The value that was in the slot is freed. 0; 1 out of
 * memory; -1 no table, a row beyond the count or a column outside 1 .. n. */
int gfRowStoreValue(GFControl* control, int32_t row, int column, void* value);
/* Makes an empty row record (status 0, the next row id, one extension per share-group
 * member with y 0 and the detail height) and puts it into rows[index]. NULL when out of
 * memory (rows untouched). */
GFRow* gfNewRowRecord(GFControl* control, GFRow** rows, int32_t index);
/* Copies every column value of a row of source into a row of control: each value is
 * read through the source's store and copied by its type into control's heap; a column
 * whose type differs between the two, a blob or a column the source lacks gives null.
 * 0, or 1 when a copy ran out of memory (that column is null). */
int gfCopyRowValues(GFControl* control, GFRow* row, GFControl* source, GFRow* source_row);
/* Stores a value into a primary row with change tracking: a row that is not new keeps the
 * column's value from before its first change as its old value; status after a change.
 * 0; 1 out of memory; -1 bad row, -2 bad column, -5 no table. */
int gfRowChangeValue(GFControl* control, int32_t row, int column, void* value);
/* The same for a row of buffer 0, 1 or 2 (else -5), as the change-data reader stores:
 * old_given nonzero keeps old_value (NULL: null, taken over) as the column's old value of
 * a row that is not new; old_given 0 frees the slot's value and keeps no old value. */
int gfBufferChangeValue(GFControl* control, int buffer, int32_t row, int column, void* value,
                        int old_given, void* old_value);
/* The initial value of a column as a new block, NULL for null: the initial-value
 * keywords, else the text parsed by the column type. Computed columns, a table in query
 * mode and a text that does not parse give null; a text longer than a string column is
 * cut to it; a number outside the range of REAL, LONG or ULONG gives null. */
void* gfInitialValue(GFControl* control, int column);
/* Appends a row holding the columns' initial values, status new; its index, or -1 when
 * there is no table or memory ran out. */
int32_t gfRowInitialValues(GFControl* control);
/* InsertRow's data work: a new row of initial values before 1-based row `before` (0 or
 * beyond the count appends); the rows it displaces move down a detail height. Answers the
 * 1-based number of the new row, -1 when the control has no table or out of memory. */
int32_t gfInsertRowAt(GFControl* control, int32_t before);
/* Takes primary row `row` out: a row that is not new goes to the delete buffer when the
 * table has an update table (its blob values released), any other row is freed. Unless
 * keep_slot is set the gap closes; with keep_slot a freed row's slot becomes NULL.
 * 0; 1 out of memory (nothing changed); -1 bad row; -5 no table. */
int gfRemovePrimaryRow(GFControl* control, int32_t row, int keep_slot);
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

/* The statement to prepare for a retrieve text (argument references marked): criteria and
 * sort (NULL none) merged in, painter syntax converted, line breaks made blanks, each
 * argument written as a literal, or, with bind set and params given, as a placeholder
 * with its VmBindParam in *params (only after FROM, never for list arguments; NULL when
 * none; free with gfFreeBindParams). 0 with *text (control's heap, group 0); 2 when the
 * text has references and args is NULL or lacks one; 1 on failure (out of memory, a value
 * with no literal, painter syntax without converter). */
int gfBuildSelectText(GFControl* control, const WCHAR* retrieve, const GFArgValueList* args,
                      const GFSqlTarget* target, int bind, const WCHAR* criteria,
                      const WCHAR* sort, WCHAR** text, VmList** params);
/* Frees a parameter list of gfBuildSelectText with its records and values. NULL: nothing. */
void gfFreeBindParams(VmList* params);
/* New texts (group 0) with query criteria, respectively a sort text, merged into a SELECT
 * or painter text; a copy when criteria or sort is NULL or empty. NULL out of memory. */
WCHAR* gfAddQueryCriteria(VM_HEAP heap, const WCHAR* select, const WCHAR* criteria);
WCHAR* gfAddQuerySort(VM_HEAP heap, const WCHAR* select, const WCHAR* sort);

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
int gfTransBegin(GFTransHandle* handle);
int gfTransCommit(GFTransHandle* handle);
int gfTransRollback(GFTransHandle* handle);
/* Prepares and runs a statement without result set; 1 when both succeeded. */
int gfTransExecute(GFTransHandle* handle, const WCHAR* text);
/* Closes and disconnects the cursor clone, then disconnects the transaction; the handle's
 * transaction becomes NULL. Only for an own transaction. Answers 1. */
int gfTransDisconnect(GFTransHandle* handle);
/* Ends the handle: disconnects an own transaction, leaves an attached one alone. */
void gfTransRelease(GFTransHandle* handle);
/* Makes the result column descriptors of a prepared SELECT: the engine's own ones for the
 * columns first .. end - 1 (not computed, blob or unbound) when own is set, the control is
 * not a crosstab and the database allows it; else the database describes them. Answers the
 * transaction's status (0 done). */
int gfTransBindColumns(GFControl* control, VmTransaction* transaction, int first, int end,
                       int own);
/* Reports a failed database operation of a control: the text becomes the table's error text
 * and code while GFN_DBERROR (words code, text, statement, 0, 0) runs; unhandled and not
 * quiet, a message box shows it under the control's title (else `title_message`). The
 * statement is lent to the control meanwhile. Throws GFUnwind when window died. */
void gfReportDbError(GFControl* control, int32_t code, const WCHAR* text,
                     const WCHAR* statement, int title_message, HWND window);
/* Whether the control shows no message boxes (its own flag or the application's). */
int gfControlQuiet(const GFControl* control);

/* ---- Retrieve ------------------------------------------------------------------------------- */

/* Retrieve: the number of primary rows, or -1 on failure or cancel. */
int32_t gfRetrieveRows(GFControl* control, int dispatch, GFArgValueList* args);
/* Reset: frees all rows; 1. */
int gfResetRows(GFControl* control);
/* Runs the database part for data sources 2 to 4 (0 for none); nonzero on success. */
int gfRetrieveDriver(GFControl* control, GFArgValueList* args, int repaint, int dispatch,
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

/* ---- Fetch and reselect --------------------------------------------------------------------- */

/* The database part of a retrieve: nonzero on success (1, or the SQL-preview answer that
 * skipped the statement), 0 on failure or cancel. */
int gfFetchRetrieve(GFControl* control, GFArgValueList* args, int repaint, int dispatch,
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
int gfReselectRow(GFControl* control, int32_t row);
/* The reselect statement of a 0-based row (control's heap), NULL when none can be made. */
WCHAR* gfReselectSelectText(GFControl* control, VmTransaction* transaction, int32_t row);

#endif
