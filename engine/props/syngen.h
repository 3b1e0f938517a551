/* syngen.h - what the files of the syntax generator share: the work record of one call,
 * its style settings, and the writers of the header, the table statement, the column and
 * text attributes and the layouts of each presentation style. */
#ifndef GF_PROPS_SYNGEN_H
#define GF_PROPS_SYNGEN_H

#include <vector>

#include "data/data.h"
#include "model/info.h"
#include "props/props.h"
#include "syntax/attr_tables.h"

#define GF_SYNGEN_MAX_COLUMNS 1000        /* result columns a generated definition may have */
#define GF_SYNGEN_ERROR_MAX 256           /* characters of the caller's error buffer */
#define GF_SYNGEN_COMPUTE_NAME 10         /* characters per crosstab computation name */

/* Style codes: which layout writer runs. */
enum GFSyngenStyle {
  GF_SG_TABULAR = 1, GF_SG_FREEFORM = 2, GF_SG_LABEL = 3, GF_SG_GRAPH = 4, GF_SG_CROSSTAB = 5,
  GF_SG_GROUP = 6, GF_SG_NESTED = 7, GF_SG_OLE = 8, GF_SG_RICHTEXT = 9
};

/* Settings whose style-string value overrides a per-style adjustment. */
enum GFSyngenGiven {
  GF_SG_GIVEN_HSPREAD = 1, GF_SG_GIVEN_VSPREAD = 2, GF_SG_GIVEN_VSIZE = 4, GF_SG_GIVEN_LEFT = 8,
  GF_SG_GIVEN_HEADER_TOP = 16, GF_SG_GIVEN_HEADER_BOTTOM = 32, GF_SG_GIVEN_DETAIL_TOP = 64,
  GF_SG_GIVEN_DETAIL_BOTTOM = 128
};

/* The look of columns or of texts: a font and its settled metrics, colours, border. */
struct GFSyngenLook {
  LOGFONTW font;                          /* as the style string gave it */
  HFONT created;                          /* the settled font, for measuring */
  int32_t color, background_color;
  int16_t background_mode, border;
  int16_t alignment;                      /* texts only */
  int32_t line_height, point_size, char_width; /* pixels, points, pixels */
  WCHAR* attrs;                           /* the font and look text, built once */
};

/* The work record of one generation call. */
struct GFSyngenContext {
  /* call */
  VM_HEAP heap;                           /* caller's heap and group: the output text */
  VM_GROUP out_group;
  VmTransaction* trans;                   /* SQL road */
  const GFArgDescriptorList* args;        /* NULL or count 0: none */
  const WCHAR* sql;                       /* may be NULL */
  WCHAR* error;                           /* caller's buffer of GF_SYNGEN_ERROR_MAX */
  const GFResultSetDesc* desc;            /* description road */
  /* description extras */
  const GFDescPresentation* look;         /* the description's presentation; NULL none */
  HFONT header_font;                      /* its text font made a screen font, to measure */
  WCHAR** names;                          /* each entry's object name */
  int16_t* ids;                           /* each entry's table column (1-based; 0 computed) */
  /* output */
  WCHAR* text;
  int32_t capacity, length;
  /* work */
  VM_GROUP group;
  VmHash* used_names;                     /* object names written */
  int16_t name_counter;
  /* metrics */
  int32_t max_column_width;               /* units */
  int32_t screen_char_width, screen_text_height, dpi_x, dpi_y, screen_width;
  /* table */
  int16_t table_count, column_count;
  bool updatable;
  /* style */
  int16_t style, processing;
  bool report, qualify_names, query;
  int32_t left_margin, header_top, header_bottom, detail_top, detail_bottom;
  int32_t hspread, vspread, vsize;
  int16_t headers;
  uint32_t given;                         /* GFSyngenGiven bits */
  /* Gridform */
  int32_t timer_interval, color, row_resize;
  int16_t units, rows_per_detail;
  WCHAR* message_title;
  int16_t print_left, print_right, print_top, print_bottom;
  bool preview_buttons;
  /* column and text looks */
  GFSyngenLook column, heading;
  bool auto_select, auto_hscroll, auto_vscroll, focus_rectangle;
  /* label */
  WCHAR* label_name;
  int16_t label_width, label_height, label_rows, label_rows_spacing, label_columns,
      label_columns_spacing, ellipse_height, ellipse_width;
  bool label_topdown, label_sheet;
  int32_t fit_width, fit_height;          /* what the one-under-another layout covers */
  const WCHAR* label_shape;               /* NULL: the label.shape row's default */
  /* crosstab */
  WCHAR *ct_columns, *ct_rows, *ct_values, *ct_source_names;
  bool crosstab_only, crosstab_dynamic;
  int32_t ct_num_rows, ct_num_values, ct_num_columns;
  WCHAR* computations;                    /* ct_num_values x GF_SYNGEN_COMPUTE_NAME */
  /* group */
  int16_t* group_columns;                 /* 1-based positions */
  int16_t group_count;
  bool group_newpage, group_resetpagecount;
  WCHAR* title;
  /* htmltable */
  int32_t html_border, html_cellpadding, html_cellspacing;
  bool html_generatecss, html_nowrap;
};

/* ---- syngen.cpp: output, units, measuring ---- */
void gfSyngenAppend(GFSyngenContext* c, const WCHAR* text);
/* Appends a formatted text (the platform formatter: %s %d %ld %u %c; "long" is 32 bits). */
void gfSyngenFormat(GFSyngenContext* c, const WCHAR* format, ...);
/* Appends text escaped as every quoted text of the object syntax (gfSyntaxEscapeOf). */
void gfSyngenEscape(GFSyngenContext* c, const WCHAR* text);
int32_t gfSyngenPixelsToUnitsX(const GFSyngenContext* c, int32_t pixels);
int32_t gfSyngenPixelsToUnitsY(const GFSyngenContext* c, int32_t pixels);
int32_t gfSyngenUnitsToPixelsX(const GFSyngenContext* c, int32_t units);
int32_t gfSyngenUnitsToPixelsY(const GFSyngenContext* c, int32_t units);
/* Width and height of text in units in the column look's (column 1) or the text look's
 * font: the widest line, and the line height times the lines (CR starts a line, LF skipped). */
void gfSyngenMeasureText(GFSyngenContext* c, const WCHAR* text, int column, int32_t* width, int32_t* height);
/* Settles both fonts and their metrics (labels: texts take the catalog's label font). */
void gfSyngenResolveFonts(GFSyngenContext* c, int labels);
/* Width in units of text in a screen font (the widest line). */
int32_t gfSyngenMeasureWidth(GFSyngenContext* c, HFONT font, const WCHAR* text);
/* The height of a row of columns: the column font's line and 3 pixels, in units. */
int32_t gfSyngenRowHeight(GFSyngenContext* c);
/* Sets the error buffer to message number with one text argument (or none). */
void gfSyngenError(GFSyngenContext* c, int number, const WCHAR* argument);
/* A column name turned into label text: "_" to a blank, each word capitalised. */
WCHAR* gfSyngenLabelText(GFSyngenContext* c, const WCHAR* name);

/* Ends a one-under-another layout whose objects reach right and bottom (units): the
 * detail band, and the size a label takes when the style string gives none. */
void gfSyngenListEnd(GFSyngenContext* c, int32_t right, int32_t bottom);

/* One option of an edit style, by its keyword id among the style's option rows: name=yes
 * when its bit is set in the style word (or query_on and the query style is made), else
 * name=no when no; q: not written in the query style. */
struct GFSyngenOption { int16_t id; bool no; bool q; bool query_on; };
void gfSyngenOptions(GFSyngenContext* c, const GFEditStyleDesc* style, uint32_t flags, const GFSyngenOption* list,
                     size_t count);
/* The style's CASE from its bits in flags: prefix.case=upper, lower or any. */
void gfSyngenCase(GFSyngenContext* c, const GFEditStyleDesc* style, uint32_t flags);
/* The style whose code bit comes first in a catalog's or a design tool's style word, in
 * the order edit, ddlb, checkbox, ddgf, radio buttons, edit mask; NULL for none. */
const GFEditStyleDesc* gfSyngenStyleOf(uint32_t flags);

/* ---- syngen_table.cpp: table statement and attributes ---- */
[[nodiscard]] int gfSyngenTable(GFSyngenContext* c);
void gfSyngenArguments(GFSyngenContext* c);
void gfSyngenObjectName(GFSyngenContext* c, const VmColumnDescriptor* column, int suffix, int index,
                        int position, int always);
[[nodiscard]] int gfSyngenEditStyle(GFSyngenContext* c, const WCHAR* name);
int32_t gfSyngenColumnWidth(GFSyngenContext* c, const VmColumnDescriptor* column);
void gfSyngenColumnAttrs(GFSyngenContext* c, const VmColumnDescriptor* column);
void gfSyngenTextAttrs(GFSyngenContext* c);
void gfSyngenTotalAttrs(GFSyngenContext* c);
/* The font attributes of a description's font (weight 700 when bold). */
void gfSyngenDescFont(GFSyngenContext* c, const GFDescFont* font, int bold);
/* name="text" and a blank (escaped), when text is set; the description road's texts. */
void gfSyngenQuoted(GFSyngenContext* c, const WCHAR* name, const WCHAR* text);
/* A description's background pair (mode and colour texts) after a blank; NULL nothing. */
void gfSyngenDescBackground(GFSyngenContext* c, const WCHAR* const* background);
/* The described result columns in order (the transaction's descriptor list). */
std::vector<VmColumnDescriptor*> gfSyngenColumns(GFSyngenContext* c);
bool gfSyngenNumericType(int db_type);
/* Whether values of a database type can be compared in an update's WHERE and written back:
 * not for a type without equality, which the database reports as VM_DBT_CHAR_NOWHERE. */
bool gfSyngenComparable(int db_type);

/* ---- syngen_layout.cpp: layouts from a SELECT ---- */
[[nodiscard]] int gfSyngenTabularFromSQL(GFSyngenContext* c);
[[nodiscard]] int gfSyngenFreeformFromSQL(GFSyngenContext* c);
[[nodiscard]] int gfSyngenListFromSQL(GFSyngenContext* c);
[[nodiscard]] int gfSyngenGroupFromSQL(GFSyngenContext* c);
/* The parts the group layouts share: title lines; the summary, footer and page field; the
 * group statement over names (NULL: an empty name); the two rules, title and date. */
int32_t gfSyngenTitleLines(GFSyngenContext* c);
/* Whether position (1-based) is one of the GROUP section's columns. */
bool gfSyngenInGroup(const GFSyngenContext* c, int position);
void gfSyngenGroupFooter(GFSyngenContext* c, bool totals);
void gfSyngenGroupStatement(GFSyngenContext* c, int32_t header_height, bool totals,
                            const std::vector<const WCHAR*>& by);
void gfSyngenGroupDecor(GFSyngenContext* c, int32_t header_height, int32_t title_lines, int32_t right);
/* The trailer and summary totals of a numeric column: sum(name for group 1) and for all. */
void gfSyngenGroupTotals(GFSyngenContext* c, const WCHAR* name, int32_t x, int32_t width, const WCHAR* format);
void gfSyngenGraphObject(GFSyngenContext* c);
void gfSyngenOleObject(GFSyngenContext* c);

/* ---- syngen_desc.cpp: layouts from a result-set description ---- */
[[nodiscard]] int gfSyngenTableFromDesc(GFSyngenContext* c);
[[nodiscard]] int gfSyngenTabularFromDesc(GFSyngenContext* c);
[[nodiscard]] int gfSyngenTotalsFromDesc(GFSyngenContext* c);
[[nodiscard]] int gfSyngenFreeformFromDesc(GFSyngenContext* c);
[[nodiscard]] int gfSyngenListFromDesc(GFSyngenContext* c);
[[nodiscard]] int gfSyngenGroupFromDesc(GFSyngenContext* c);
/* The column (from its GFInfoColumn) or computed field (GFInfoCompute) of an entry after its
 * opening; each answers the width written. */
int32_t gfSyngenDescColumn(GFSyngenContext* c, int entry, int column, int32_t x);
int32_t gfSyngenDescCompute(GFSyngenContext* c, int entry, int32_t x, int32_t minimum, int bold);
/* The screen font of a description's font, for measuring; NULL none. */
HFONT gfSyngenCreateDescFont(GFSyngenContext* c, const GFDescFont* font);

#endif
