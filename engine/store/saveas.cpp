/* saveas.cpp - Save As: every primary row of a control handed, column by column, to one of
 * the virtual machine's writer sets (CSV, TAB-separated text, SQL INSERTs, DIF, Excel and
 * Excel 5 workbooks, the clipboard). The type code picks the set; the column type picks what
 * a column is declared as and how its values are handed over. */
#include "store/store.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "data/records.h"
#include "edit/edit.h"
#include "qxce.h"
#include "qxvm25_export.h"
#include "view/view.h"

/* ---- Writer sets, by type code ------------------------------------------------------------ */

struct GFSaveAsSet {
  int type;                               /* Save As type code */
  VmExportWriter* (*open)(VM_HEAP, VM_GROUP, const WCHAR*, int32_t, int32_t, uint32_t);
  int (*add_column)(VmExportWriter*, const WCHAR*, int32_t, int32_t);
  int (*add_value)(VmExportWriter*, const void*);
  int (*close)(VmExportWriter*);
};

/* The writer set of each type; any code not listed writes Excel. The HTML files (14, 16)
 * are made by the HTML generator, not by a writer set. */
static const GFSaveAsSet kExcel = {GF_SAVEAS_EXCEL, vm_export_xls_open, vm_export_xls_add_column,
                                   vm_export_xls_add_value, vm_export_xls_close};
static const GFSaveAsSet kSets[] = {
    kExcel,
    {GF_SAVEAS_TEXT, vm_export_txt_open, vm_export_txt_add_column, vm_export_txt_add_value, vm_export_txt_close},
    {GF_SAVEAS_CSV, vm_export_csv_open, vm_export_csv_add_column, vm_export_csv_add_value, vm_export_csv_close},
    {GF_SAVEAS_DIF, vm_export_dif_open, vm_export_dif_add_column, vm_export_dif_add_value, vm_export_dif_close},
    {GF_SAVEAS_SQL, vm_export_sql_open, vm_export_sql_add_column, vm_export_sql_add_value, vm_export_sql_close},
    {GF_SAVEAS_CLIPBOARD, vm_export_clip_open, vm_export_clip_add_column, vm_export_clip_add_value, vm_export_clip_close},
    {GF_SAVEAS_EXCEL5, vm_export_xls5_open, vm_export_xls5_add_column, vm_export_xls5_add_value, vm_export_xls5_close},
};

static const GFSaveAsSet* set_of(int type) {
  for (const GFSaveAsSet& set : kSets)
    if (set.type == type) return &set;
  return &kExcel;
}

/* ---- Columns ------------------------------------------------------------------------------- */

/* What a column of each item type becomes in a writer: its kind (0: not written at all),
 * how its size is found, and how its value is handed over. A blob of either kind is never
 * written, nor a timestamp; type 9 (no column of this engine has it) is written as a long. */
enum GFSaveAsSize : uint8_t { SIZE_NONE, SIZE_LENGTH_LESS_ONE, SIZE_EIGHT, SIZE_LENGTH, SIZE_DECIMALS };
enum GFSaveAsValue : uint8_t { VALUE_NONE, VALUE_STORED, VALUE_FLOAT, VALUE_LONG, VALUE_ULONG };
struct GFSaveAsColumnRule {
  uint8_t kind;                           /* VM_EXPORT_*; 0 none */
  GFSaveAsSize size;
  GFSaveAsValue value;
};
static const GFSaveAsColumnRule kColumnRules[] = {
    /* 0 */ {0, SIZE_NONE, VALUE_NONE},
    /* 1 char */ {VM_EXPORT_TEXT, SIZE_LENGTH_LESS_ONE, VALUE_STORED},
    /* 2 number */ {VM_EXPORT_NUMBER, SIZE_EIGHT, VALUE_STORED},
    /* 3 datetime */ {VM_EXPORT_DATETIME, SIZE_LENGTH, VALUE_STORED},
    /* 4 date */ {VM_EXPORT_DATE, SIZE_LENGTH, VALUE_STORED},
    /* 5 time */ {VM_EXPORT_TIME, SIZE_LENGTH, VALUE_STORED},
    /* 6 timestamp */ {0, SIZE_NONE, VALUE_NONE},
    /* 7 blob */ {0, SIZE_NONE, VALUE_NONE},
    /* 8 blob */ {0, SIZE_NONE, VALUE_NONE},
    /* 9 */ {VM_EXPORT_NUMBER, SIZE_EIGHT, VALUE_LONG},
    /* 10 decimal */ {VM_EXPORT_DECIMAL, SIZE_DECIMALS, VALUE_STORED},
    /* 11 real */ {VM_EXPORT_NUMBER, SIZE_EIGHT, VALUE_FLOAT},
    /* 12 long */ {VM_EXPORT_NUMBER, SIZE_EIGHT, VALUE_LONG},
    /* 13 ulong */ {VM_EXPORT_NUMBER, SIZE_EIGHT, VALUE_ULONG},
};

/* The rule of a column that Save As writes; NULL for a column it leaves out. */
static const GFSaveAsColumnRule* rule_of(const GFColumn* column) {
  if (column->flags & GF_COL_UNBOUND) return nullptr;
  if (column->type >= sizeof kColumnRules / sizeof kColumnRules[0]) return nullptr;
  const GFSaveAsColumnRule* rule = &kColumnRules[column->type];
  return rule->kind ? rule : nullptr;
}

static int32_t size_of(const GFColumn* column, GFSaveAsSize size) {
  switch (size) {
    case SIZE_LENGTH_LESS_ONE: return column->length - 1;
    case SIZE_EIGHT: return 8;
    case SIZE_LENGTH: return column->length;
    case SIZE_DECIMALS: return column->decimals;
    default: return 0;
  }
}

/* The name a column is declared with: its database name, else its name, each without what
 * stands before the last "."; "col_N" when it has neither. */
static const WCHAR* column_name(const GFColumn* column, int number, WCHAR* buffer, int size) {
  const WCHAR* name = column->dbname && *column->dbname ? column->dbname : column->name;
  if (!name || !*name) {
    qx_snprintfW(buffer, size, u"col_%d", number);
    return buffer;
  }
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = name; *p; p++)
    if (*p == u'.') dot = p;
  return dot ? dot + 1 : name;
}

/* ---- One save --------------------------------------------------------------------------- */

struct GFSaveAs {
  GFControl* control;
  const GFSaveAsSet* set;
  VmExportWriter* writer;
  bool sql;                               /* SQL mode: dates go over as literal texts */
  GFTransHandle handle;                   /* the transaction of an SQL save; zeroed none */
  GFTransHandle* trans;                   /* &handle when connected, else NULL */
  WCHAR text[256];                        /* a formatted value */
};

/* A date, time or datetime value as SQL mode hands it over: the database's literal when a
 * transaction is at hand, else "yyyy-mm-dd hh:mm:ss", "yyyy-mm-dd" or "hh:mm:ss". NULL when
 * the database could not make the literal. */
static const WCHAR* sql_date_text(GFSaveAs* s, int type, const VmDateTime* stored) {
  VmDateTime v = *stored;
  if (type == GF_TYPE_DATE) v.hour = VM_NO_TIME;
  if (type == GF_TYPE_TIME) v.year = VM_NO_DATE;
  if (s->trans && s->trans->transaction) {
    const WCHAR* literal = nullptr;
    if (vm_sql_datetime_literal(s->trans->transaction, &v, &literal) != 0 || !literal) return nullptr;
    lstrcpynW(s->text, literal, 256);
    return s->text;
  }
  if (type == GF_TYPE_DATE)
    qx_snprintfW(s->text, 256, u"%4.4d-%2.2d-%2.2d", v.year + 1900, v.month + 1, v.day);
  else if (type == GF_TYPE_TIME)
    qx_snprintfW(s->text, 256, u"%2.2d:%2.2d:%2.2d", v.hour, v.minute, v.second);
  else
    qx_snprintfW(s->text, 256, u"%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d", v.year + 1900, v.month + 1,
                 v.day, v.hour, v.minute, v.second);
  return s->text;
}

/* Hands the item of row and column j to the writer; 0 when the writer refused it. */
static int add_value(GFSaveAs* s, GFTable* table, GFRow* row, int j, const GFSaveAsColumnRule* rule) {
  GFColumn* column = &table->columns[j];
  GFItemSlot* slot = &row->slots[j];
  void* v = gfItemGet(s->control->heap, table, j, slot);
  const void* given = v;
  double number = 0;
  if (v) {
    if (s->sql && column->type >= GF_TYPE_DATETIME && column->type <= GF_TYPE_TIME) {
      given = sql_date_text(s, column->type, (const VmDateTime*)v);
      if (!given) {
        gfItemRelease(s->control->heap, table, j, slot, v);
        return 0;
      }
    } else if (rule->value == VALUE_FLOAT) {
      number = *(const float*)v;
      given = &number;
    } else if (rule->value == VALUE_LONG) {
      number = *(const int32_t*)v;
      given = &number;
    } else if (rule->value == VALUE_ULONG) {
      number = *(const uint32_t*)v;
      given = &number;
    }
  }
  int accepted = s->set->add_value(s->writer, given);
  gfItemRelease(s->control->heap, table, j, slot, v);
  return accepted;
}

/* Declares the columns and hands over every row; true when nothing was refused. */
static bool write_rows(GFSaveAs* s, GFTable* table) {
  struct Written {
    int column;
    const GFSaveAsColumnRule* rule;
  };
  std::vector<Written> written;           /* the columns written, in order, found once */
  WCHAR buffer[32];
  for (int j = 1; j < table->column_count; j++) {
    const GFSaveAsColumnRule* rule = rule_of(&table->columns[j]);
    if (!rule) continue;
    const WCHAR* name = column_name(&table->columns[j], j, buffer, 32);
    if (!s->set->add_column(s->writer, name, size_of(&table->columns[j], rule->size), rule->kind))
      return false;
    written.push_back({j, rule});
  }
  const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
  for (int32_t r = 0; r < primary.count; r++)
    for (const Written& w : written)
      if (!add_value(s, table, primary.rows[r], w.column, w.rule)) return false;
  return true;
}

/* Whether the table's connection names the "vestrel" database system. */
static bool is_vestrel(const GFTable* table) {
  return table->connection.dbms && lstrcmpiW(table->connection.dbms, u"vestrel") == 0;
}

static GFHtmlSaveAs html_save_as = nullptr;

void gfSetHtmlSaveAs(GFHtmlSaveAs writer) { html_save_as = writer; }
GFHtmlSaveAs gfGetHtmlSaveAs(void) { return html_save_as; }

int gfSaveAs(GFControl* control, const WCHAR* name, int type) {
  if (!control || !control->table) return GF_FAILED;
  if (type == INT_MIN) return GF_FAILED;  /* no type: the sign marks headings, and it has no magnitude */
  uint32_t flags = 0;
  WCHAR chosen[256] = {0};                /* the name the dialog chose */
  if (type != 0 && name && *name) {
    if (type < 0) flags |= VM_EXPORT_HEADINGS;
    type = type < 0 ? -type : type;
  } else if (type == GF_SAVEAS_CLIPBOARD || type == -GF_SAVEAS_CLIPBOARD) {
    if (type < 0) flags |= VM_EXPORT_HEADINGS;
    type = GF_SAVEAS_CLIPBOARD;
  } else {
    if (gfControlQuiet(control)) return GF_SAVEAS_NO_NAME;
    if (type == 0) type = -GF_SAVEAS_TEXT;
    if (name) lstrcpynW(chosen, name, 256);
    if (!gfSaveAsDialog(control, chosen, &type, &flags)) return GF_SAVEAS_NO_NAME;
    name = chosen;
  }
  GFSaveAs s{};
  s.control = control;
  if (type == GF_SAVEAS_HTML_TABLE || type == GF_SAVEAS_HTML_PAGE) {
    if (!html_save_as) return GF_FAILED;
    HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ShowCursor(TRUE);
    int answer = html_save_as(control, name, type == GF_SAVEAS_HTML_PAGE);
    ShowCursor(FALSE);
    SetCursor(previous);
    return answer;
  }
  s.set = set_of(type);
  GFTable* table = control->table;

  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  int answer = GF_FAILED;
  {
    GFQueryModeOut out(control);
    gfAcceptItemText(control, nullptr);
    if (type == GF_SAVEAS_SQL) {
      s.sql = true;
      if (table->data_source == GF_SOURCE_RETRIEVE || table->data_source == GF_SOURCE_PROCEDURE)
        s.trans = gfTransConnect(control, &s.handle);
      if (is_vestrel(table)) flags |= VM_EXPORT_VESTREL;
    }
    int32_t columns = 0;
    for (int j = 1; j < table->column_count; j++)
      if (rule_of(&table->columns[j])) columns++;
    int32_t rows = table->buffers[GF_PRIMARY].count;
    s.writer = s.set->open(control->heap, control->group, name, rows, columns, flags);
    if (s.writer) {
      bool written = write_rows(&s, table);
      int closed = s.set->close(s.writer);   /* after a refusal its answer does not count */
      if (written && closed) answer = rows;
    }
    if (s.trans) gfTransRelease(s.trans);
  }
  ShowCursor(FALSE);
  SetCursor(previous);
  return answer;
}

/* ---- Seam ------------------------------------------------------------------------------- */

static intptr_t save_as_message(GFControl* control, const WCHAR* file, int type) {
  return gfSaveAs(control, file, type);
}

void gfInstallSaveAsSeam(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.save_as = save_as_message;
  gfSetWindowSeam(&seam);
}
