/* records.h - the records of row storage: the table record and its column entries, rows
 * with their item slots and status bits, the three row buffers, the connection settings,
 * the retrieval argument records, and the reading of item slots. Every record here lives
 * in the control's heap and is trivially destructible. The expression layer reads these
 * records; the operations on them are in data/data.h. */
#ifndef GF_DATA_RECORDS_H
#define GF_DATA_RECORDS_H

#include <assert.h>
#include <string.h>

#include "model/model.h"

struct GFAttrValue;        /* compiled attribute root (expr/expr.h) */
struct GFSortKeys;         /* compiled sort keys (expr/expr.h) */
struct GFDependNode;       /* dependency list entry (expr/expr.h) */
struct GFCodeTable;        /* code table of a column (below) */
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

/* ---- Code tables ----------------------------------------------------------------------- */

/* One entry of a column's code table: the text the user sees and picks, and the text that
 * is stored. Either may be NULL until the indexes are built (gfCodeTableIndex). */
struct GFCodeEntry {
  WCHAR* display;
  WCHAR* data;
};

/* The code table a column's values text builds: its entries in order and two indexes over
 * them. An index keeps the first entry of a key that repeats. */
struct GFCodeTable {
  uint16_t capacity;                      /* entry slots allocated */
  uint16_t count;                         /* entries in use (highest index stored + 1) */
  VmHash* display_index;                  /* keyed by display text; NULL until built */
  VmHash* data_index;                     /* keyed by data text; NULL until built */
  GFCodeEntry* entries;                   /* capacity slots, a block of their own */
};

#define GF_NULL_KEYWORD u"null!"          /* as a data text: the entry stands for null */

/* The first entry whose data text is text (case-sensitive), or NULL (also for no table). */
inline const GFCodeEntry* gfCodeTableFindData(const GFCodeTable* table, const WCHAR* text) {
  return table && table->data_index && text ? (const GFCodeEntry*)vm_hash_find(table->data_index, text)
                                            : nullptr;
}
/* The first entry whose display text is text (case-sensitive), or NULL. */
inline const GFCodeEntry* gfCodeTableFindDisplay(const GFCodeTable* table, const WCHAR* text) {
  return table && table->display_index && text
             ? (const GFCodeEntry*)vm_hash_find(table->display_index, text) : nullptr;
}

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

/* Whether values of the type are held in their slot (see GFSlotKind). */
inline bool gfItemHeldType(int type) {
  return type == GF_TYPE_NUMBER || type == GF_TYPE_LONG || type == GF_TYPE_ULONG ||
         type == GF_TYPE_REAL;
}

/* What a row slot or an old-value word holds. In memory mode a value is a pointer, in disk
 * mode a file offset: the kind says which, so neither is ever read as the other. Values of
 * the number types (number, long, ulong, real) are held in the slot itself in every mode:
 * they are the most common items and no larger than the slot. */
enum GFSlotKind : uint8_t {
  GF_SLOT_NULL = 0,                       /* null value */
  GF_SLOT_VALUE = 1,                      /* value: pointer to a block of its own */
  GF_SLOT_OFFSET = 2,                     /* offset: the value's place in the value file */
  GF_SLOT_HEADER = 3,                     /* header: slot 0, the row's own header */
  GF_SLOT_UNCHANGED = 4,                  /* old values only: the column was not changed */
  GF_SLOT_HELD = 5,                       /* a number-type value held in the slot */
  GF_SLOT_EMBEDDED = 6                    /* value: pointer into the row's own block, which
                                             it lives and goes with */
};

struct GFRowHeader;

/*
** An item slot is one 64-bit word. A value of the number type is the double's own bits,
** so a pointer to the slot reads it as a double. Everything else is a tagged word in a
** part of the NaN space that no stored double takes (a NaN is stored as the positive quiet
** NaN): bits 63-51 set, the kind in bits 48-50 and a 48-bit payload below: a pointer, a
** file offset, or a 32-bit value in the low half, which a pointer to the slot reads too
** (the host is little-endian). A slot made by its constructor is null; zeroed memory is
** not a null slot (it is the number 0).
*/
struct GFItemSlot {
  static constexpr uint64_t TAG = 0xFFF8000000000000ull;
  static constexpr uint64_t PAYLOAD = 0x0000FFFFFFFFFFFFull;
  static constexpr uint64_t QUIET_NAN = 0x7FF8000000000000ull;

  uint64_t bits = TAG;                    /* null */

  bool tagged() const { return (bits & TAG) == TAG; }
  GFSlotKind kind() const {
    return tagged() ? (GFSlotKind)((bits >> 48) & 7) : GF_SLOT_HELD;
  }
  /* The pointer of a value, embedded value or header slot. */
  void* value() const { return (void*)(uintptr_t)(bits & PAYLOAD); }
  GFRowHeader* header() const { return (GFRowHeader*)value(); }
  int64_t offset() const { return (int64_t)(bits & PAYLOAD); }
  /* The held value, read in place (gfHeldValue gives its address). */
  double number() const {
    double d;
    memcpy(&d, &bits, sizeof d);
    return d;
  }

  void set_null() { bits = TAG; }
  void set_unchanged() { bits = word(GF_SLOT_UNCHANGED, 0); }
  void set_value(void* block) { bits = word(GF_SLOT_VALUE, (uintptr_t)block); }
  void set_embedded(void* at) { bits = word(GF_SLOT_EMBEDDED, (uintptr_t)at); }
  void set_header(GFRowHeader* h) { bits = word(GF_SLOT_HEADER, (uintptr_t)h); }
  void set_offset(int64_t at) { bits = word(GF_SLOT_OFFSET, (uint64_t)at); }
  /* Holds a number-type value: 8 bytes of a double for GF_TYPE_NUMBER, else 4 bytes. */
  void set_held(int type, const void* value);

 private:
  static uint64_t word(GFSlotKind kind, uint64_t payload) {
    assert(payload <= PAYLOAD);           /* user-space addresses and file offsets fit */
    return TAG | (uint64_t)kind << 48 | payload;
  }
};
static_assert(sizeof(GFItemSlot) == 8, "an item slot is one word");

/* Whether a slot's value is read where it lies, the pointer valid while the slot keeps it. */
inline bool gfSlotReadsInPlace(const GFItemSlot* slot) {
  GFSlotKind kind = slot->kind();
  return kind == GF_SLOT_VALUE || kind == GF_SLOT_EMBEDDED;
}

struct GFRowExt;

struct GFRowHeader {
  GFItemSlot* old_values;                 /* NULL until the first change; then n + 1 slots */
  GFRowExt** extensions;                  /* one per share-group member, by sharer index;
                                             NULL while the row has none yet (see GFRow) */
  uint32_t row_id;                        /* unique within the table */
  uint32_t origin_row_id;                 /* id in the change data the row came from */
  uint32_t change_count;                  /* incremented by every store into the row (wraps) */
  uint16_t status;                        /* GF_ROW_* */
  uint8_t own_extensions;                 /* 1: extensions is a block of its own, else it
                                             lies in the row's block after the slots */
  int8_t owner;                           /* identity-table index of the change data; 0 own
                                             (below GF_IDENTITY_MAX) */
};
static_assert(sizeof(GFRowHeader) == 32, "a row header is four words");

/*
** One row is one block:
**   header      32 bytes (GFRowHeader)
**   slots       n + 1 words: slots[0] a header slot pointing at header, slots[j] the item of
**               column j (numbers held in the slot, other values pointed at)
**   extensions  the extension pointers, one per share-group member, when the row was made
**               with them (header.extensions points here unless own_extensions)
**   extension   a fetched row's layout extension of the fetching control (GF_ROWEXT_IN_ROW)
**   values      a fetched row's values that are not held in slots (GF_SLOT_EMBEDDED): values
**               of fixed size first, those of 8-byte alignment before the others, then the
**               texts, each a run of UTF-16 units and its zero
** A row fetched (or loaded from a saved state) by a control with no window and no sharers
** has no extension array nor extension (header.extensions NULL): nothing lays it out, and
** those 56 bytes would be the largest part of a short row. Its table carries GF_TF_ROWS_UNLAID;
** gfRowExtsMake gives every such row both (blocks of their own) when a layout, a selection,
** a group or a joining sharer first asks; readers finding none read a row never laid out,
** selected or grouped. Values changed later get blocks of their own.
*/
struct GFRow {
  GFRowHeader header;
  GFItemSlot slots[1];                    /* n + 1 slots */
};

/* A scan over many rows asks the memory for the parts of the rows it will read some rows
 * before it reads them. Each row is a block of its own, far outside the cache in a large
 * table, and reading one from memory takes longer than working on it: a scan that waited
 * for each row in turn would spend most of its time waiting. The slots are asked for
 * GF_SCAN_AHEAD rows ahead; the values that lie outside their slots (texts, dates, changed
 * values) GF_SCAN_VALUES_AHEAD rows ahead, where the slots that point at them have arrived.
 * Nothing is read for the slots; the values' pointers are read from their slots. Both are
 * always inlined: a function that only asks for memory counts as one without effect, and
 * the compiler would drop its calls. */
#define GF_SCAN_AHEAD 24                  /* rows */
#define GF_SCAN_VALUES_AHEAD 12           /* rows */

[[gnu::always_inline]] inline void gfPrefetchRowSlots(const GFRow* row, const int16_t* columns,
                                                      size_t count) {
  for (size_t k = 0; k < count; k++) __builtin_prefetch(&row->slots[columns[k]]);
}
[[gnu::always_inline]] inline void gfPrefetchRowValues(const GFRow* row, const int16_t* columns,
                                                       size_t count) {
  for (size_t k = 0; k < count; k++) {
    const GFItemSlot* slot = &row->slots[columns[k]];
    if (gfSlotReadsInPlace(slot)) __builtin_prefetch(slot->value());
  }
}

/* One per row and member of the share group: the row's layout in that member's control.
 * It is made with group_levels words of group results (gfRowExtBytes); a member without
 * groups gives its rows none, so group_results is read only below group_levels. */
struct GFRowExt {
  int32_t y;                              /* pixels */
  int32_t height;                         /* pixels; the detail band height when made */
  int32_t explicit_height;                /* 0 when made */
  int32_t page;                           /* page number; a group sort key while sorting */
  int32_t display_line;                   /* display line of rows that share one y */
  uint16_t flags;                         /* GF_ROWEXT_* */
  int16_t group_levels;                   /* words of group_results */
  GFGroupBreakRecord* group_break;
  HWND window;                            /* the member's window */
  GFNestedRowSlots* nested;
  GFAggregateResults* group_results[1];   /* one per group level of the member */
};

/* Bytes of an extension with the given number of group levels. */
inline size_t gfRowExtBytes(int32_t groups) {
  return offsetof(GFRowExt, group_results) +
         sizeof(GFAggregateResults*) * (size_t)(groups > 0 ? groups : 0);
}

/* Where groups start and end, kept by the row that starts or ends one: the outermost level
 * (0-based) starting at the row and the outermost level ending there, -1 for none. A level
 * starting (ending) at a row means every inner level does too. */
struct GFGroupBreakRecord {
  int32_t start_level;
  int32_t reserved1;
  int32_t end_level;
  int32_t reserved2;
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
/* GFArgType, GFArgValue and GFArgValueList, which a program fills for a retrieve, are public
 * (qxgfe25.h). */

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
  int16_t filter_pending;                 /* 1: the filter changed and was not applied yet */
  GFRowBuffer filter_spare;               /* the filter buffer's array while that buffer is
                                             empty, kept for the next Filter(); all NULL */
  WCHAR* retrieve;                        /* RETRIEVE or PROCEDURE, references marked */
  WCHAR* language;                        /* LANGUAGE */
  struct GFAggregateList* report_list;    /* bound FOR ALL aggregates in slot order; NULL none */
  struct GFAggregateResults* report_results; /* results of report_list; NULL until computed */
  WCHAR* sort_sequence;                   /* SORT.SEQUENCE */
  int32_t current_row;                    /* 0-based in the primary buffer; -1 none */
  int32_t first_row_on_display;
  int32_t last_row_on_display;
  GFObject** items;                       /* the detail band's column objects sorted by tab
                                             sequence (gfSortTabOrder), item_count entries
                                             and a NULL; NULL until first asked for */
  VmList* sharers;                        /* windows sharing this table's data; NULL none */
  HWND share_link;                        /* the primary's window when showing its data */
  GFTextList* crosstab_data;              /* CROSSTABDATA; NULL none */
  WCHAR* ole_client_class;
  WCHAR* ole_client_name;
  int16_t next_sharer_index;              /* length of every row's extension array */
  int16_t sharer_index;                   /* this control's index there */
  int16_t current_column;                 /* index into items; -1 none */
  int16_t item_count;                     /* entries of items */
  int16_t tab_count;                      /* the first tab_count items are in the tab order */
  int16_t column_count;                   /* column entries: n + 1 */
  int16_t computed_count;                 /* columns with COMPUTE */
  int16_t blob_count;                     /* columns of types 7 and 8 */
  int16_t update_where;                   /* UPDATEWHERE 0, 1 or 2 */
  uint32_t flags;                         /* GF_TF_* */
  uint8_t data_source;                    /* GFDataSource */
  GFArgValueList* arg_values;             /* copy of the last retrieve's arguments */
  GFAttrValue* find_expression;           /* the find cache: the last boolean expression
                                             gfFind compiled, kept with its source text */
  WCHAR* find_text;                       /* NULL when nothing is cached */
  int32_t last_row_id;                    /* row id counter */
  int32_t cut_count;                      /* texts the last retrieve cut to their column's
                                             length (an update of their rows finds them
                                             changed) */
  int16_t first_cut_column;               /* the column of the first of them; 0 none */
  int32_t import_skipped;                 /* rows the last import left out because a value of
                                             theirs was refused and the import went on */
  GFColumn columns[1];                    /* n + 1 entries; 0 is the row header */
};

/* ---- Owners of change data ----------------------------------------------------------------- */

/* One owner of rows: a control whose change data reached this one (entry 0 is the control
 * itself). A row's header names its entry by index (GFRowHeader.owner). */
struct GFIdentityEntry {
  uint32_t owner;                         /* the owner's identity (GFControl.identity_id); 0 free */
  uint32_t counter;                       /* values stored into rows of this owner (wraps) */
  uint32_t saved;                         /* the counter at the last save or load */
  int32_t reserved;
};
#define GF_IDENTITY_MAX 2                 /* owners a table accepts */
struct GFIdentityTable {
  int32_t count;                          /* entries in use */
  int32_t capacity;                       /* entries allocated */
  GFIdentityEntry entries[1];
};

/* The row header that slot 0 points at. */
inline GFRowHeader* gfRowHeader(GFRow* row) { return row->slots[0].header(); }

/* ---- Item access --------------------------------------------------------------------------- */

/* Every read and store of an item slot or an old-value word goes through these four, so
 * that the storage mode (memory now, the value file later) is decided in one place. A slot
 * is read by what it holds (its kind), a value is stored by the table's mode; blobs and
 * the row header stay in memory in every mode. */

/* Stores value into an empty slot (free it first) and takes the value over; NULL makes a
 * null slot. 0, or 1 when the value could not be stored (the slot is then null and the
 * value freed). */
int gfItemPut(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot, void* value);
/* Stores a copy of value (read by the column's type; NULL makes a null slot) into an empty
 * slot: number types into the slot, a disk-mode value straight into the value file, other
 * values into a new block, packed while the table fetches. 0, or 1 when it could not be
 * stored (the slot is then null). */
[[nodiscard]] int gfItemPutCopy(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot, const void* value);
/* Bytes a copy of a value of the column takes when it is embedded in its row's block: a
 * fixed size, GF_EMBED_TEXT for texts (their units and the zero), or 0 when values of the
 * column are not embedded (number types, disk mode, blobs). */
#define GF_EMBED_TEXT (-1)
int32_t gfItemEmbeddedSize(const GFTable* table, int column);
/* Copies value (of the size gfItemEmbeddedSize gives) to at, inside the row's block, and makes the
 * empty slot point at it. */
void gfItemPutEmbedded(GFItemSlot* slot, void* at, const void* value, size_t bytes);
/* The value of a slot to read, NULL for null; give it back with gfItemRelease at once,
 * before the slot changes. Held values and memory values are read in place (inline: every
 * item read comes here); the other kinds go to their backend. */
void* gfItemGetStored(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot);
void gfItemReleaseStored(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot,
                         void* value);
/* The member of a held slot that holds a value of the type. */
inline void* gfHeldValue(const GFItemSlot* slot, int) {
  return const_cast<uint64_t*>(&slot->bits);
}
inline void GFItemSlot::set_held(int type, const void* value) {
  if (type == GF_TYPE_NUMBER) {
    memcpy(&bits, value, sizeof bits);
    if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull))
      bits = QUIET_NAN;                   /* every NaN is stored as one, outside the tags */
    return;
  }
  uint32_t low;
  memcpy(&low, value, sizeof low);
  bits = word(GF_SLOT_HELD, low);
}
inline void* gfItemGet(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot) {
  switch (slot->kind()) {
    case GF_SLOT_NULL: return nullptr;
    case GF_SLOT_VALUE: case GF_SLOT_EMBEDDED: return slot->value();
    case GF_SLOT_HELD: return gfHeldValue(slot, table->columns[column].type);
    default: return gfItemGetStored(heap, table, column, slot);
  }
}
/* Gives back what gfItemGet answered for the same slot. */
inline void gfItemRelease(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot,
                          void* value) {
  GFSlotKind kind = slot->kind();
  if (value && kind != GF_SLOT_VALUE && kind != GF_SLOT_EMBEDDED && kind != GF_SLOT_HELD)
    gfItemReleaseStored(heap, table, column, slot, value);
}
/* Releases the value that leaves a slot and leaves the slot null; null, header and
 * unchanged words are left as they are. */
void gfItemFree(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot);
/* Told of a blob item value (column type 7 or 8) just before gfItemFree frees it: where a
 * value's outside resources would be let go. Blob values hold none here: it does nothing. */
void gfBlobFreeHook(int type, const void* value);
/* Frees a blob value and what it holds. */
void gfBlobRelease(VM_HEAP heap, void* value);
/* A new block (group 0) holding a copy of a value of the type (texts up to their zero);
 * NULL for null, blob kinds, unknown types or out of memory. */
void* gfItemCopyValue(VM_HEAP heap, int type, const void* value);

#endif
