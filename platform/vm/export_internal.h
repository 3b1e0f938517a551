/* export_internal.h - what the Save As writer sets share inside the virtual machine: the
 * writer record, the format row that sets one file format apart, and the value texts.
 * export.cpp holds the text formats and the four operations; export_xls.cpp the
 * spreadsheet formats. */
#ifndef QX_VM_EXPORT_INTERNAL_H
#define QX_VM_EXPORT_INTERNAL_H

#include <memory>
#include <string>
#include <vector>

#include "qxvm25_export.h"
#include "qxvm25_file.h"

/* What sets one format apart from the others. */
struct ExportFormat {
  const char* name;                       /* as the recorder names it */
  bool utf16;                             /* text as UTF-16LE, else UTF-8 */
  bool clipboard;                         /* no file: the text goes to the clipboard at close */
  char16_t separator;                     /* between cells of a row; 0: the format's own */
  int32_t max_rows;                       /* rows a file holds, headings included; 0: any */
  int32_t max_columns;                    /* columns a file holds; 0: any */
  void (*begin)(VmExportWriter* w);       /* after the file is made */
  void (*heading)(VmExportWriter* w, const std::u16string& name, int column);   /* NULL: no heading row */
  void (*cell)(VmExportWriter* w, const void* value, int column);
  void (*end_row)(VmExportWriter* w);
  bool (*end)(VmExportWriter* w);         /* before the file is closed; false: it failed */
};

struct ExportColumn {
  std::u16string name;
  int32_t size;
  int32_t kind;                           /* VM_EXPORT_* */
};

struct VmExportWriter {
  const ExportFormat* format;
  VmFile file;
  std::string out;                        /* bytes not yet written */
  std::vector<ExportColumn> columns;      /* as declared */
  int32_t rows;                           /* rows announced at open */
  int32_t rows_written = 0;               /* rows whose every value came */
  int32_t column_limit;                   /* columns announced at open */
  uint32_t flags;
  size_t next_column = 0;                 /* the column the next value belongs to */
  bool headings_done = false;
  bool failed = false;
  std::u16string table;                   /* SQL: the table the statements fill */
  std::u16string target;                  /* the file named at open: replaced at a good close */
  std::string statement_head;             /* SQL: "INSERT INTO t (a, b) VALUES (" */
  std::shared_ptr<void> state;            /* a format's own state (the spreadsheet's cells) */
};

/* A value of a column kind as text (numbers the shortest text that reads back, dates as
 * ISO text); "" for null. */
std::u16string vm_export_value_text(const void* value, int kind);

extern const ExportFormat vm_export_xls_format;    /* Excel 97 workbook (BIFF8) */
extern const ExportFormat vm_export_xls5_format;   /* Excel 5 workbook (BIFF5) */

#endif
