/* store.h - what persistence, import and export offer the other subsystems: the storage
 * container (storages and streams in memory, their byte form in files and blobs). The export
 * templates, imports and definition loaders arrive with that subsystem
 * (gfAddExportXmlTemplates, CGF_DataTemplateList, gfImportRows, gfLoadGF, gfLoadLibrary). */
#ifndef GF_STORE_STORE_H
#define GF_STORE_STORE_H

#include "model/model.h"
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
HRESULT SXStgNew(SXStorage** storage, const WCHAR* name, SXStorage* parent, int kind);
/* An empty stream appended to the parent's list; one reference. */
HRESULT SXStmNew(SXStream** stream, const WCHAR* name, SXStorage* parent);
/* An empty memory root named name ("Temp" when NULL). */
HRESULT SXStgCreateMemory(LPCWSTR name, DWORD mode, DWORD reserved, IStorage** storage);
/* A memory root holding the container of the size bytes at data; E_FAIL (storage NULL) for a
 * bad banner or short data. */
HRESULT SXStgOpenFromBlob(const void* data, uint32_t size, LPCWSTR name, DWORD mode,
                          LPWSTR* exclude, DWORD reserved, IStorage** storage);
/* The container of a memory root as a new block of heap and group (*size its bytes); NULL
 * (size 0) for a storage with a parent, a file-backed root or out of memory. */
void* SXStgSaveToBlob(IStorage* storage, VM_HEAP heap, VM_GROUP group, uint32_t* size);

/* ---- Compiled definitions ------------------------------------------------------------------
 * The exports gfLoadLibrary, gfLoadMemory, gfLoadStorage, gfSaveStorage and gfSaveLibrary
 * (qxgfe25.h); and the memory load of an image whose size is known. */
GFControl* gfLoadMemorySized(const void* image, size_t size);

/* ---- Save As ---------------------------------------------------------------------------------
 * Type codes: negative with a name means a first row of column names. */
#define GF_SAVEAS_EXCEL 1                 /* also any code not listed */
#define GF_SAVEAS_TEXT 2                  /* TAB-separated */
#define GF_SAVEAS_CSV 3
#define GF_SAVEAS_DIF 7
#define GF_SAVEAS_SQL 10                  /* INSERT statements */
#define GF_SAVEAS_CLIPBOARD 11            /* needs no file name */
#define GF_SAVEAS_HTML_TABLE 14
#define GF_SAVEAS_EXCEL5 15
#define GF_SAVEAS_HTML_PAGE 16

/* Writes every primary row of the control to the file name in the format of type. Answers
 * the primary row count when the file was written, -1 when the writer or the file failed
 * (or the format has no writer here: Excel, Excel5, the clipboard and the HTML files), -2
 * when no file name was given (there is no save-file dialog to ask for one). */
int gfSaveAs(GFControl* control, const WCHAR* name, int type);

#endif
