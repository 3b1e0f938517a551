/* store.h - what persistence, import and export offer the other subsystems: the storage
 * container (storages and streams in memory, their byte form in files and blobs), compiled
 * definitions loaded from memory, a control's saved state, data streams and the rows of
 * nested reports, the storage layout, identity tables and change blobs, import and Save As.
 * The export walk lies in the view layer (view/export_walk.h). */
#ifndef GF_STORE_STORE_H
#define GF_STORE_STORE_H

#include <string>

#include "model/model.h"
#include "model/objects.h"
#include "data/data.h"
#include "data/records.h"
#include "qxcom.h"
#include "qxvm25_file.h"

/* ---- Storage container -------------------------------------------------------------------
 * A storage or stream is an object whose first word is its table of operations (IStorage,
 * IStream order): callers use it through gfStorageInterface or as the IStorage the exports
 * answer. A tree lives in a heap of its own and ends with its root's last Release. */
struct SXStorage;
struct SXStream;

/* The storage as the interface callers use. */
IStorage* gfStorageInterface(SXStorage* storage);
/* A storage named name: with no parent a root of kind 1 (file-backed) or 3 (memory) in a new
 * heap; with a parent a child appended to its list. One reference. STG_E_INVALIDNAME for a
 * NULL name, E_FAIL out of memory. */
[[nodiscard]] HRESULT SXStgNew(SXStorage** storage, const WCHAR* name, SXStorage* parent, int kind);
/* An empty stream appended to the parent's list; one reference. */
[[nodiscard]] HRESULT SXStmNew(SXStream** stream, const WCHAR* name, SXStorage* parent);
/* The bytes a stream of these storages has left from its reading position, to be read in
 * place, and the position moved past them; NULL (left 0) for an empty stream or a stream
 * of another kind. They stay valid while the stream is neither written nor released. */
const uint8_t* gfStreamReadInPlace(IStream* stream, uint32_t* left);
/* An empty memory root named name ("Temp" when NULL). */
[[nodiscard]] HRESULT SXStgCreateMemory(LPCWSTR name, DWORD mode, DWORD reserved, IStorage** storage);
/* A memory root holding the container of the size bytes at data; E_FAIL (storage NULL) for a
 * bad banner or short data. */
[[nodiscard]] HRESULT SXStgOpenFromBlob(const void* data, uint32_t size, LPCWSTR name, DWORD mode,
                          LPWSTR* exclude, DWORD reserved, IStorage** storage);
/* The container of a memory root as a new block of heap and group (*size its bytes); NULL
 * (size 0) for a storage with a parent, a file-backed root or out of memory. */
void* SXStgSaveToBlob(IStorage* storage, VM_HEAP heap, VM_GROUP group, uint32_t* size);
/* The same bytes handed to write(context, bytes, count) as they are made, in the pieces the
 * tree holds them (a stream's bytes in one piece, a stream made at the save in the pieces
 * its producer writes), without a copy of the whole: true with *size the bytes written;
 * false for what SXStgSaveToBlob refuses, once write answers false, or when a stream made
 * at the save failed (then *unmade, when given, is true). */
[[nodiscard]] bool SXStgSaveTo(IStorage* storage, bool (*write)(void* context, const void* bytes, uint32_t count),
                 void* context, uint32_t* size, bool* unmade = nullptr);
/* Lets the streams of a memory root be made when the container is written: for a root that
 * is saved (SXStgSaveTo) right after it is filled, while what its producers read stays as
 * it is. Nothing for another storage. */
void SXStgDeferStreams(IStorage* storage);
/* Whether a stream is an empty stream of such a root. */
bool gfStreamDefers(IStream* stream);
/* Makes an empty stream of such a root one of size bytes that produce(context, into) writes
 * into into when the container is written, without holding them: at each save (or once
 * into the stream's own data when a read or write needs them held); each run must write
 * exactly size bytes and answer true, or the save fails. dispose(context) runs when the
 * stream ends. False, with nothing kept, for a stream gfStreamDefers refuses: the caller
 * then writes the bytes itself. */
[[nodiscard]] bool gfStreamDefer(IStream* stream, uint32_t size, bool (*produce)(void* context, IStream* into),
                   void (*dispose)(void* context), void* context);

/* ---- Compiled definitions ------------------------------------------------------------------
 * The exports gfLoadLibrary, gfLoadMemory, gfLoadStorage, gfSaveStorage and gfSaveLibrary
 * (qxgfe25.h); and the memory load of an image whose size is known. */
GFControl* gfLoadMemorySized(const void* image, size_t size);

/* ---- Persistence words of a control --------------------------------------------------------- */

#define GF_SS_FULL_STATE 0x1u             /* data streams carry row headers (full-state save
                                             and load) */
#define GF_SS_LOADING 0x2u                /* a data load leaves the rows alone before reading
                                             and skips the rebuild after it */
#define GF_SS_KEEP_OWNERS 0x4u            /* a full-state load keeps each row's saved owner
                                             index: the control continues the saved one */

/* One entry of a look-up index of child definitions ("gflookup" in "gfstg"). */
struct GFLookupEntry {
  WCHAR name[42];                         /* the definition name, NUL-ended */
  int16_t id;                             /* its streams are "object_id" and "source_id" */
};

/* What a control keeps of the storages it was saved to or loaded from (GFControl.store).
 * The storages are references, released when the control is freed. */
struct GFStoreState {
  uint32_t flags;                         /* GF_SS_* */
  IStorage* root;                         /* the storage its child definitions came from */
  IStorage* gfstg;                        /* "gfstg" of root */
  IStorage* nest_storage;                 /* "neststg" of the last data load */
  IStorage* data_root;                    /* the storage of the last data load (a tree lives
                                             as long as its root) */
  GFLookupEntry* lookup;                  /* the look-up index of gfstg; NULL none */
  int32_t lookup_count;
  WCHAR* file_name;                       /* the file a design tool named the definition by
                                             (gfInfoSetQRPFileName); the first one stays */
};
/* The control's persistence words, made on first need; NULL when out of memory. */
GFStoreState* gfStoreStateOf(GFControl* control);
/* Whether the control carries the flag (GF_SS_*). */
int gfStoreFlag(const GFControl* control, uint32_t flag);

/* ---- Data streams ----------------------------------------------------------------------------
 * The rows of one buffer (kind GF_PRIMARY, GF_DELETE, GF_FILTER) as a "DAT090" stream, and
 * the originals of changed items. */

/* The table whose rows a control's data streams hold: for a crosstab Gridform with a
 * crosstab object the source table of its last retrieve or load (NULL before either), else
 * the control's table. */
GFTable* gfSavedRowsTable(GFControl* control);
/* Writes count rows of the control as one data stream: the column descriptors and the
 * retrieval arguments for the primary buffer, the row headers when the control carries
 * GF_SS_FULL_STATE. 0, or -8 (no buffer, a short write). With at_save, into a stream of a
 * root that defers its streams (SXStgDeferStreams), rows without nested reports are made
 * when the container is written (the rows stay as they are till then). A crosstab Gridform
 * writes the buffer kind of its source table instead of the rows handed in (-8 when it has
 * none), with the arguments its own table keeps; a source table without rows whose rows
 * the virtual machine keeps in a saved storage reads them back from there first (the
 * stream child_name, which a nested crosstab must give, else "data"; a failed read answers
 * its code). */
[[nodiscard]] int gfWriteDataStream(IStream* stream, IStorage* children, GFControl* control, GFRow** rows,
                      int32_t count, const WCHAR* child_name, int kind, bool at_save = false);
/* Writes the originals of count rows (made at the save as above with at_save): 0, or -8
 * when the stream took fewer bytes. A crosstab Gridform writes rows of its source table
 * only (others count as none). */
[[nodiscard]] int gfWriteOriginalData(IStream* stream, GFControl* control, GFRow** rows, int32_t count, bool at_save = false);
/* Reads a data stream into the buffer kind, appending rows: 0, or -8 for a short stream, a
 * column count or descriptor that does not match, an item that does not fit its column, or
 * out of memory; the rows read before a failure stay. A crosstab Gridform's rows go where
 * its retrieve puts them: a primary stream builds a new source table from its descriptors
 * (any column count; the old table stays when they do not read), the delete and filter
 * streams read into the source table in place; the arguments go to its own table. */
[[nodiscard]] int gfReadDataStream(IStream* stream, GFControl* control, IStorage* top_children,
                     IStorage* nested_children, int kind);
/* Reads an originals stream into the rows of the buffer kind, from its first row: 0 or -8
 * (also for more rows than the buffer holds). A crosstab Gridform's are its source rows'. */
[[nodiscard]] int gfReadOriginalValues(IStream* stream, GFControl* control, int kind);
/* The contents of a blob item's file as a counted buffer {unsigned 32-bit byte count;
 * bytes} in the control's heap and group; NULL when the file does not open, is empty,
 * reads short or memory runs out. */
void* gfReadFileBlob(GFControl* control, const WCHAR* name);
/* Turns a value read from a stream of the other byte order around, by its column type:
 * numbers, dates and decimals; texts stay as stored. */
void gfSwapItemValue(GFControl* control, int column, void* value);
/* Stores a value read from a stream (taken over) into row `row` of the buffer kind, making
 * the row when row equals the buffer's count. 0; 1 out of memory; -1 bad row or column. */
[[nodiscard]] int gfStoreLoadedItem(GFControl* control, int kind, int32_t row, int column, void* value);
/* The same with a copy of value (read by the column's type; NULL null), which stays the
 * caller's: number types go into the slot, other values into a new block. Not for blobs. */
[[nodiscard]] int gfStoreLoadedCopy(GFControl* control, int kind, int32_t row, int column, const void* value);
/* A new empty row at the end of the buffer kind: the next row id, one extension per
 * share-group member, y below the previous row (a new detail line every rows-per-detail
 * rows). NULL when out of memory. */
GFRow* gfAppendLoadedRow(GFControl* control, int kind);

/* ---- Child data streams ----------------------------------------------------------------------
 * The rows of drop-down Gridform children and nested-report instances, each a whole data
 * stream in the children storage of the parent's stream ("neststg" ...). Names:
 * "dataddgf_DEPTH_COLUMN_ROWINDETAIL[_ROWPATH]" and "datanest_ROW_BAND[_OBJECTPATH][_ROWPATH]"
 * with ROW the parent row's 1-based position. */

/* The report ids from a nested child up through its nested parents ("1_2"), and their
 * 1-based bound parent rows; empty for a control that is not nested. */
std::u16string gfNestedObjectPath(GFControl* control);
std::u16string gfNestedRowPath(GFControl* control);
/* The name without its underscores. */
std::u16string gfStripUnderscores(const std::u16string& name);
/* Opens a saved stream by its name, else by the name older versions wrote (no underscores
 * from its ninth character on): 1, or 0 with *stream NULL. */
[[nodiscard]] int gfOpenSavedStream(IStorage* storage, const std::u16string& name, IStream** stream);
/* The streams of the control's drop-down children into, and out of, the children storage:
 * 0, or -8 when one could not be written or read (the walk stops there). A child saved
 * without a stream keeps its rows; a child read loses the rows it held. */
[[nodiscard]] int gfWriteDropdownData(GFControl* control, IStorage* children);
[[nodiscard]] int gfReadDropdownData(GFControl* control, IStorage* children);
/* Gives a primary row the instances of the control's detail-band reports, their rows
 * retrieved or loaded, so that a save holds them though no layout showed them. */
void gfMakeNestedInstances(GFControl* control, int32_t row);
/* The streams of the nested instances of the parent's primary row (0-based): 0 or -8. */
[[nodiscard]] int gfWriteNestedData(IStorage* children, GFControl* parent, int32_t row);
/* Reads the saved stream of the nested instance of the parent row into its bound child,
 * then rebuilds the child: the reader's answer, -8 when no stream is saved under either
 * name (the child keeps no rows), GF_FAILED when an operation holds the child's rows
 * (nothing read, the rows held untouched). */
[[nodiscard]] int gfLoadNestedData(IStorage* storage, GFControl* parent, GFControl* child, int32_t row, int band);
/* Reads the saved stream of a drop-down child of control's column object from "neststg" of
 * the storage: 1 read, 0 nothing saved for it, -8 a stream that does not read or a child
 * whose rows an operation holds. */
[[nodiscard]] int gfLoadDropDownData(IStorage* storage, GFControl* control, GFControl* child, GFColumnObject* object);

/* ---- Storage layout -------------------------------------------------------------------------
 * Elements are created with mode 0x1012 and opened for reading with 0x10; each answers 1
 * when the storage operation succeeded, else 0 (the element NULL). */
[[nodiscard]] int gfStgCreateStream(IStorage* storage, const WCHAR* name, IStream** stream);
[[nodiscard]] int gfStgCreateStorage(IStorage* storage, const WCHAR* name, IStorage** out);
[[nodiscard]] int gfOpenSubStorage(IStorage* storage, const WCHAR* name, IStorage** out);
[[nodiscard]] int gfOpenStream(IStorage* storage, const WCHAR* name, IStream** stream);
/* The definition held as "object" (id -1) or "object_id", else compiled from "source" or
 * "source_id"; a control in a heap of its own, or NULL. */
GFControl* gfLoadStorageEntry(IStorage* storage, const VmAppContext* app, int id);

/* Saving. Each answers 0, -5 (no control or table) or -8 (an element could not be made or
 * written). gfWriteDataStreamsOf writes "data" and "neststg" and, when their buffers hold
 * rows, "data_deleted", "nestdata_deleted", "data_filtered", "nestdata_filtered"; then
 * "original_data" and the originals of the other buffers that hold rows; with full_state
 * the rows carry their headers. gfResetStorageData leaves "data" holding a row count of 0,
 * an empty "neststg" and, with with_ole, an empty "olestg". */
[[nodiscard]] int gfWriteDataStreamsOf(IStorage* storage, GFControl* control, int full_state);
[[nodiscard]] int gfResetStorageData(IStorage* storage, int with_ole);
[[nodiscard]] int gfSaveDataStorageOf(IStorage* storage, GFControl* control);
/* "gfstg": the definitions of the nested children bound to the control's rows (each name
 * once, ids from 1 in the order met) and their look-up index "gflookup". */
[[nodiscard]] int gfWriteChildStorageOf(IStorage* storage, GFControl* control);
/* "olestg", "source", "object" (the image of compiled) and "RSM" (owner's identity table);
 * 1 when the image was written, 0 when not, -8 when "olestg" or "RSM" could not be made or
 * the identity table not written. */
[[nodiscard]] int gfWriteObjectStorage(IStorage* storage, const WCHAR* syntax, GFControl* compiled, GFControl* owner);
/* The whole state: "FSInfo", the definition, "RSM", "gfstg" and the data streams. The
 * primary row count, -1 when nothing was written, -5 without a table. */
[[nodiscard]] int32_t gfWriteFullStateOf(GFControl* control, IStorage* storage, int full_state);

/* Loading. gfLoadDataStorageOf resets the rows (unless the control carries GF_SS_LOADING),
 * reads "RSM", the three buffers and their originals, then sorts, filters, regroups and
 * repaints: 0, -5, or -8 (no "data", or the failing read's code; the rows read stay);
 * GF_FAILED when an operation holds the rows (nothing read, the rows held untouched).
 * gfLoadDataStreamOf reads one named stream of the storage file name into the primary
 * buffer. gfLoadGF loads a child definition named in the look-up index of the storage the
 * parent came from (NULL when none). gfLoadFromStorage loads a whole control from a
 * full-state storage and keeps its child definitions' index. */
[[nodiscard]] int gfLoadDataStorageOf(IStorage* storage, GFControl* control, int full_state);
/* After rows arrived from a storage or a change blob: sorts quietly, filters (or regroups),
 * tells the aggregates, makes the first row current when none is, refreshes the sharers
 * and, for a control with a window other than rich text, the visible rows, the scroll
 * bars and (unless a nested child, which its parent paints) a repaint. */
void gfRebuildAfterRows(GFControl* control);
/* Makes the control continue the one whose full state the storage holds: its identity
 * becomes the saved control's and its identity table the saved table ("RSM"), and the rows
 * a load reads keep their saved owners (GF_SS_KEEP_OWNERS), so that change data made from
 * or for the saved control finds its rows in another process. 1; 0 when the storage holds
 * no table that reads (the control keeps its own). */
[[nodiscard]] int gfContinueSavedIdentity(IStorage* storage, GFControl* control);
[[nodiscard]] int gfLoadDataStreamOf(const WCHAR* name, GFControl* control, const WCHAR* stream_name);
GFControl* gfLoadGF(GFControl* parent, const WCHAR* name);
GFControl* gfLoadFromStorage(const void* blob, const VmAppContext* app, uint32_t size, IStorage* storage);

/* ---- Identity tables and change blobs --------------------------------------------------- */

#define GF_IDENTITY_MEMORY 4              /* the target or source is a VmSerStream / reader */
#define GF_IDENTITY_STORAGE 5             /* an IStream of 32-bit words */
/* Writes the control's identity table (made when missing): the count, then per entry the
 * owner identity, the change counter and the saved counter (entry 0's saved counter first
 * takes its counter); afterwards every entry counts as saved. 1, or 0 for an unknown mode
 * or a failed write. */
[[nodiscard]] int gfWriteIdentityTable(GFControl* control, void* target, int mode);
/* Reads an identity table into the control's: map (may be NULL) receives a heap array of
 * the local entry of each entry read. 1; -2 when the control has unsaved changes, more than
 * two owners would be needed or out of memory; -1 when the source is short. */
[[nodiscard]] int gfReadIdentityTable(GFControl* control, void* source, int32_t** map, int mode, int ignored,
                        int empty);

/* The blobs of a control (blobs.cpp). Blobs handed out are blocks of the control's heap and
 * group. gfChangesBlobOf: the rows whose status is not 0 with their values and originals;
 * its size, -1 when no row changed, -5, -8. gfApplyChangesOf applies size bytes of a change
 * blob: 0; -1 a bad blob (rows applied before the fault stay); -2 an identity conflict; -3
 * another column layout (3 and 4 alike); -5. gfStateStatusBlobOf: the identity table alone.
 * gfFullStateBlobOf: the bytes of a memory storage of the whole state (*rows its primary
 * row count). gfApplyFullStateOf loads a control from such bytes: 1 the same layout as
 * existing, 2 another, 3 no existing control (or a composite taking its place), -1 none;
 * *storage is the opened storage for gfLoadDataStorageOf (the caller releases it). */
[[nodiscard]] int32_t gfChangesBlobOf(GFControl* control, void** data, int32_t* count);
[[nodiscard]] int gfApplyChangesOf(GFControl* control, const void* bytes, uint32_t size);
[[nodiscard]] int32_t gfStateStatusBlobOf(GFControl* control, void** data);
[[nodiscard]] int32_t gfFullStateBlobOf(GFControl* control, void** data, int32_t* rows);
/* The bytes of gfFullStateBlobOf handed to write as they are made (SXStgSaveTo; the rows
 * streams are made as they are written, never held whole): their size; -8 when the state
 * could not be made, -9 when write refused a piece. */
[[nodiscard]] int32_t gfFullStateBlobTo(GFControl* control, bool (*write)(void* context, const void* bytes, uint32_t count),
                          void* context, int32_t* rows);
[[nodiscard]] int gfApplyFullStateOf(GFControl* existing, const void* blob, const VmAppContext* app, uint32_t size,
                       IStorage** storage, GFControl** out);

/* ---- Import ------------------------------------------------------------------------------------
 * Rows of text fields appended to the primary buffer (or typed into the criteria rows in
 * query mode), each item converted and validated as if typed. */

/* The request (GFImportRequest, GF_IMPORT_*) is in data/data.h: it is GFM_IMPORT's lParam. */

#define GF_IMPORT_NO_MEMORY (-9)          /* a failure of import's own: out of memory */
/* The answers of import and its sources, as gfImportRows documents them. */
#define GF_IMPORT_END (-1)                /* no row follows: the end of the data (no rows
                                             after the first row, for gfImportRows) */
#define GF_IMPORT_ROW_END (-2)            /* a source's row has no more items */
#define GF_IMPORT_EMPTY (-2)              /* an empty clipboard or file */
#define GF_IMPORT_BAD_COLUMNS (-3)        /* the last source column before the first */
#define GF_IMPORT_REFUSED (-4)            /* no known source, or a value refused */
#define GF_IMPORT_NOT_OPENED (-5)         /* the file cannot be opened */
#define GF_IMPORT_SHORT_READ (-7)         /* a short read, or a file that is not what its
                                             kind must be (no byte-order mark, a zero
                                             character, a dBASE header or record that does
                                             not fit) */
#define GF_IMPORT_NO_EXTENSION (-8)       /* a file named for its extension without one */
#define GF_IMPORT_DBASE_VERSION (-10)     /* a dBASE file of another version */

/* The state of one import: the request's fields, the operations of the source, the
 * cursor in its text. The operations answer: begin 0 rows follow, -1 none; next row 0 on
 * the next row, -1 end of data; get item 0 the item is in item, -2 no more items in this
 * row; any other negative value is a failure that ends the import. */
struct GFImportContext {
  VM_HEAP heap;
  VM_GROUP group;
  const WCHAR* source;                    /* file name or text */
  uint32_t flags;
  int32_t first_row;
  int32_t last_row;                       /* INT32_MAX: to the end */
  int32_t first_target;
  int32_t first_source;
  int32_t last_source;
  HWND window;
  int (*text_next_row)(GFImportContext*); /* the engine's text operations */
  int (*text_get_item)(GFImportContext*);
  int (*text_skip)(GFImportContext*);
  int (*text_end)(GFImportContext*);
  int (*next_row)(GFImportContext*);      /* the operations in use */
  int (*get_item)(GFImportContext*);
  int (*begin)(GFImportContext*);
  int (*end)(GFImportContext*);           /* frees what begin took */
  WCHAR* item;                            /* the current item, a heap text; NULL none */
  const WCHAR* cursor;                    /* in the text */
  void* buffer;                           /* the text read or copied; NULL none */
  char16_t separator;                     /* TAB or comma */
  WCHAR item_date[11];                    /* a dBASE date field's item as yyyy-mm-dd, which a
                                             date or datetime column takes; "" otherwise */
};

/* Imports rows by the request: the number of rows imported, or -1 no rows after the first
 * row, -2 empty clipboard or file, -3 last source column before the first, -4 no known
 * source or a value refused, -5 the file cannot be opened, -7 a short read, a file
 * without the UTF-16 byte-order mark FF FE or one holding a zero character (a dBASE
 * character field with one before its end too), -8 a file named for its extension without
 * one, GF_IMPORT_NO_MEMORY. NULL request: the open-file dialog asks for a file (a file
 * request from row 1, every column); cancelled, 0. Rows imported before a failure stay,
 * new and modified. */
[[nodiscard]] int gfImportRows(GFControl* control, const GFImportRequest* request);
/* The open-file dialog of import: a new request for the chosen file (flags
 * GF_IMPORT_FILE_BY_NAME, rows and columns from 1 to the end), freed with
 * gfImportRequestFree; NULL when cancelled or out of memory. */
GFImportRequest* gfImportFileDialog(GFControl* control);
void gfImportRequestFree(GFControl* control, GFImportRequest* request);
/* The four operations of a source. */
struct GFImportSource {
  int (*begin)(GFImportContext*);
  int (*next_row)(GFImportContext*);
  int (*get_item)(GFImportContext*);
  int (*end)(GFImportContext*);
};
/* gfImportRows reading the file of a file request through source's operations in place of
 * the text-file set (NULL: the set the request picks). */
[[nodiscard]] int gfImportRowsFrom(GFControl* control, const GFImportRequest* request, const GFImportSource* source);
/* The dBASE set: a dBASE II or III file (version byte 2, 3 or 0x83; other versions -10),
 * one record a row (deleted ones passed over, the 0x1A mark or the end ending the data), one
 * field an item (C, L, N as text without trailing spaces, D as a date in the order of the
 * "intl" "iDate" setting; after the last field and for other types an empty text). Headers,
 * fields and records that do not fit the record or the file answer -7. */
extern const GFImportSource gfDbaseImport;
[[nodiscard]] int dbf_import_begin(GFImportContext* context);
[[nodiscard]] int dbf_import_next_row(GFImportContext* context);
[[nodiscard]] int dbf_import_get_item(GFImportContext* context);
int dbf_import_end(GFImportContext* context);
/* Fills the context from the request, picks the source's operations and runs begin:
 * begin's answer, or -3, -4, -8 as above. */
[[nodiscard]] int gfImportInit(GFImportContext* context, VM_HEAP heap, HWND window, VM_GROUP group,
                 const GFImportRequest* request, GFTable* table);
/* The text grammar (the string source's operations). */
[[nodiscard]] int gfImportSkipToFirstRow(GFImportContext* context);
[[nodiscard]] int gfImportNextRow(GFImportContext* context);
[[nodiscard]] int gfImportGetItem(GFImportContext* context);
/* The text-file set: a UTF-16LE file after its byte-order mark, read in blocks as the rows
 * are read. */
[[nodiscard]] int txt_import_begin(GFImportContext* context);
[[nodiscard]] int txt_import_next_row(GFImportContext* context);
[[nodiscard]] int txt_import_get_item(GFImportContext* context);
int txt_import_end(GFImportContext* context);

/* ---- Save As ---------------------------------------------------------------------------------
 * The type codes (GF_SAVEAS_*) are public (qxgfe25.h). */

/* Writes every primary row of the control to the file name in the format of type. Answers
 * the primary row count when the file was written, -1 when the writer or the file failed
 * (or for the HTML files when no HTML writer is installed), -2 when no file name was given
 * and the save-file dialog was not allowed (a quiet control) or was cancelled. The
 * clipboard (11) needs no name and never asks. */
#define GF_SAVEAS_NO_NAME (-2)            /* no file name, and no dialog to ask for one */
[[nodiscard]] int gfSaveAs(GFControl* control, const WCHAR* name, int type);
/* The HTML files of Save As (14 an HTML table, 16 a whole page) are written by the HTML layer,
 * which installs its writer here: (control, file name, page) answers the primary row count or
 * -1. Without one those types answer -1. */
typedef int (*GFHtmlSaveAs)(GFControl* control, const WCHAR* name, int page);
void gfSetHtmlSaveAs(GFHtmlSaveAs writer);
GFHtmlSaveAs gfGetHtmlSaveAs(void);
/* The save-file dialog: name (256 characters) is the initial name and takes the chosen one;
 * type preselects an entry (negative: with headings) and takes the chosen type, flags the
 * writer flags of the entry. 1 when a file was chosen, 0 when cancelled. */
[[nodiscard]] int gfSaveAsDialog(GFControl* control, WCHAR* name, int* type, uint32_t* flags);

/* ---- Wiring (called once from the library's entry, engine/api/wiring.cpp) ---------------- */

/* Definitions loaded from libraries and by window name (definitions.cpp), the saved rows of
 * nested children (childdata.cpp), the store of a loaded control and definitions from its
 * storage (loaddata.cpp), Save As and import messages (saveas.cpp, import.cpp) and the
 * criteria a report imports into its child (import.cpp). */
void gfInstallDefinitionLoaders(void);
void gfInstallSavedChildSeam(void);
void gfInstallStorageHooks(void);
void gfInstallSaveAsSeam(void);
void gfInstallImportSeam(void);

#endif
