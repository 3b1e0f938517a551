/* qxvm25_export.h - the Save As writer sets of the script virtual machine QXVM25: one set
 * (open, add column, add value, close) per file format, and a recorder that sees every call
 * of every set. The file layouts are written down in docs/export.md. */
#ifndef QXVM25_EXPORT_H
#define QXVM25_EXPORT_H

#include "qxvm25.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Flags handed to open. */
#define VM_EXPORT_HEADINGS 0x1u   /* a first row of column names */
#define VM_EXPORT_VESTREL 0x2u    /* SQL for the "vestrel" database system */
#define VM_EXPORT_EXCEL5 0x4u     /* chosen through the dialog's Excel5 entries */

/* Column kinds handed to add column; the value that add value takes for each. */
#define VM_EXPORT_TEXT 1          /* const WCHAR* */
#define VM_EXPORT_NUMBER 2        /* const double* */
#define VM_EXPORT_DATETIME 3      /* const VmDateTime*; the SQL set: a literal's text */
#define VM_EXPORT_DATE 4          /* as 3, date part only */
#define VM_EXPORT_TIME 5          /* as 3, time part only */
#define VM_EXPORT_DECIMAL 6       /* const VmDecimal* */

typedef struct VmExportWriter VmExportWriter;

/* open (heap, group, file name, row count, column count, flags): a writer whose file is
 * made empty, or NULL when the file cannot be made or the counts are negative.
 * add column (writer, name, size, kind): nonzero when accepted; the column count given to
 *   open is the most a writer takes, and an unknown kind is refused.
 * add value (writer, value): nonzero when accepted; values come row by row, column by
 *   column, NULL for a null value; a value with no column declared is refused.
 * close (writer): frees the writer; nonzero when every row announced at open came whole
 *   and the file was written without error. The writer fills a new file beside path and
 *   only such a close renames it over path: a failed export leaves the file at path as it
 *   was. */
/* comma-separated, UTF-16 little-endian after FF FE */
QX_EXPORT VmExportWriter* vm_export_csv_open(VM_HEAP heap, VM_GROUP group, const WCHAR* path,
                                         int32_t rows, int32_t columns, uint32_t flags);
QX_EXPORT int vm_export_csv_add_column(VmExportWriter* writer, const WCHAR* name, int32_t size,
                                   int32_t kind);
QX_EXPORT int vm_export_csv_add_value(VmExportWriter* writer, const void* value);
QX_EXPORT int vm_export_csv_close(VmExportWriter* writer);
/* TAB-separated, likewise */
QX_EXPORT VmExportWriter* vm_export_txt_open(VM_HEAP heap, VM_GROUP group, const WCHAR* path,
                                         int32_t rows, int32_t columns, uint32_t flags);
QX_EXPORT int vm_export_txt_add_column(VmExportWriter* writer, const WCHAR* name, int32_t size,
                                   int32_t kind);
QX_EXPORT int vm_export_txt_add_value(VmExportWriter* writer, const void* value);
QX_EXPORT int vm_export_txt_close(VmExportWriter* writer);
/* INSERT statements in UTF-8, the table named by the file */
QX_EXPORT VmExportWriter* vm_export_sql_open(VM_HEAP heap, VM_GROUP group, const WCHAR* path,
                                         int32_t rows, int32_t columns, uint32_t flags);
QX_EXPORT int vm_export_sql_add_column(VmExportWriter* writer, const WCHAR* name, int32_t size,
                                   int32_t kind);
QX_EXPORT int vm_export_sql_add_value(VmExportWriter* writer, const void* value);
QX_EXPORT int vm_export_sql_close(VmExportWriter* writer);
/* Data Interchange Format, UTF-8 */
QX_EXPORT VmExportWriter* vm_export_dif_open(VM_HEAP heap, VM_GROUP group, const WCHAR* path,
                                         int32_t rows, int32_t columns, uint32_t flags);
QX_EXPORT int vm_export_dif_add_column(VmExportWriter* writer, const WCHAR* name, int32_t size,
                                   int32_t kind);
QX_EXPORT int vm_export_dif_add_value(VmExportWriter* writer, const void* value);
QX_EXPORT int vm_export_dif_close(VmExportWriter* writer);

/* the clipboard: the txt set's text, without byte-order mark, as CF_UNICODETEXT; no file
 * name is needed (open takes NULL) */
QX_EXPORT VmExportWriter* vm_export_clip_open(VM_HEAP heap, VM_GROUP group, const WCHAR* path,
                                          int32_t rows, int32_t columns, uint32_t flags);
QX_EXPORT int vm_export_clip_add_column(VmExportWriter* writer, const WCHAR* name, int32_t size,
                                    int32_t kind);
QX_EXPORT int vm_export_clip_add_value(VmExportWriter* writer, const void* value);
QX_EXPORT int vm_export_clip_close(VmExportWriter* writer);
/* Excel 97 workbook (BIFF8 in a compound file): one sheet, texts in Unicode; at most 65,536
 * rows (headings included) and 256 columns, else open answers NULL */
QX_EXPORT VmExportWriter* vm_export_xls_open(VM_HEAP heap, VM_GROUP group, const WCHAR* path,
                                         int32_t rows, int32_t columns, uint32_t flags);
QX_EXPORT int vm_export_xls_add_column(VmExportWriter* writer, const WCHAR* name, int32_t size,
                                   int32_t kind);
QX_EXPORT int vm_export_xls_add_value(VmExportWriter* writer, const void* value);
QX_EXPORT int vm_export_xls_close(VmExportWriter* writer);
/* Excel 5 workbook (BIFF5 in a compound file): one sheet, texts in code page 1252 and at most
 * 255 characters (a longer text is refused); at most 16,384 rows and 256 columns */
QX_EXPORT VmExportWriter* vm_export_xls5_open(VM_HEAP heap, VM_GROUP group, const WCHAR* path,
                                          int32_t rows, int32_t columns, uint32_t flags);
QX_EXPORT int vm_export_xls5_add_column(VmExportWriter* writer, const WCHAR* name, int32_t size,
                                    int32_t kind);
QX_EXPORT int vm_export_xls5_add_value(VmExportWriter* writer, const void* value);
QX_EXPORT int vm_export_xls5_close(VmExportWriter* writer);

/* While a recorder is installed every call of every writer set is handed to it as one
 * UTF-8 line (docs/export.md lists the lines); NULL removes it. */
typedef void (*VmExportRecorder)(const char* line, void* data);
QX_EXPORT void vm_export_set_recorder(VmExportRecorder recorder, void* data);

#ifdef __cplusplus
}
#endif

#endif
