/* objects.h - the per-type records of the drawing objects (each begins with the common
 * GFObject header) and their attribute groups (font, background, pen, brush, HTML link).
 * The statement readers are in syntax/syntax.h, the writers in props/props.h. */
#ifndef GF_MODEL_OBJECTS_H
#define GF_MODEL_OBJECTS_H

#include "model/model.h"

/* ---- Object types ---------------------------------------------------------------------
 * The type code of each record below (GFObject.type); each type's facts beyond its record
 * are its row in gfObjectTypes (syntax/attr_tables.h). */

enum GFObjectType {
  GF_OBJ_BITMAP = 0, GF_OBJ_COLUMN = 1, GF_OBJ_COMPUTE = 2, GF_OBJ_ELLIPSE = 3, GF_OBJ_LINE = 4,
  GF_OBJ_RECTANGLE = 5, GF_OBJ_ROUNDRECTANGLE = 6, GF_OBJ_TEXT = 7, GF_OBJ_TABLEBLOB = 8,
  GF_OBJ_GRAPH = 9, GF_OBJ_CROSSTAB = 10, GF_OBJ_REPORT = 11, GF_OBJ_OLE = 12, GF_OBJ_BUTTON = 13,
  GF_OBJ_GROUPBOX = 14
};
#define GF_OBJECT_TYPES 15                /* GFObjectType 0..14 */

/* ---- Attribute groups ---------------------------------------------------------------- */

/* Slots of a font record, in record order. */
enum GFFontSlot {
  GF_FONT_CHARSET, GF_FONT_FACE, GF_FONT_FAMILY, GF_FONT_HEIGHT, GF_FONT_ITALIC, GF_FONT_PITCH,
  GF_FONT_STRIKETHROUGH, GF_FONT_WEIGHT, GF_FONT_WIDTH, GF_FONT_UNDERLINE, GF_FONT_ORIENTATION,
  GF_FONT_ESCAPEMENT, GF_FONT_SLOTS
};

/* FONT.*: face is a string root, the others integer roots (width on the horizontal axis).
 * Equal records are shared among objects. */
struct GFFontRecord {
  GFAttrValue* slots[GF_FONT_SLOTS];      /* GFFontSlot order */
  int16_t shared;                         /* 1: held by more than one object */
  void* gdi_font;                         /* painting: the font cache entry bound to */
  int16_t varies;                         /* painting: look the font up again (an attribute is
                                             an expression, or the binding was released) */
  int32_t width_ratio;                    /* painting: average char width x 100000 / line height */
};

struct GFBackgroundAttrs {                /* BACKGROUND.MODE, BACKGROUND.COLOR */
  GFAttrValue* mode;
  GFAttrValue* color;
};

struct GFBrushAttrs {                     /* BRUSH.HATCH, BRUSH.COLOR */
  GFAttrValue* hatch;
  GFAttrValue* color;
  void* entry;                            /* painting: shared brush in use */
  int16_t varies;                         /* painting: the brush varies by row */
};

struct GFPenAttrs {                       /* PEN.STYLE, PEN.WIDTH, PEN.COLOR */
  GFAttrValue* style;
  GFAttrValue* width;                     /* horizontal axis */
  GFAttrValue* color;
  void* entry;                            /* painting: shared pen in use */
  int16_t varies;                         /* painting: the pen varies by row */
};

struct GFLinkArg {
  WCHAR* name;                            /* argument name as written */
  GFAttrValue* value;                     /* kind "any" */
};

/* HTML.LINK, HTML.LINKTARGET, HTML.LINKARGS (also HTMLGEN.SELFLINK and SELFLINKARGS). */
struct GFHtmlLink {
  GFAttrValue* link;                      /* string root */
  GFAttrValue* target;                    /* string root */
  WCHAR* args_text;                       /* HTML.LINKARGS as written */
  int16_t arg_count;
  GFLinkArg* args;                        /* arg_count entries; own block */
};

/* ---- Object records -------------------------------------------------------------------
 * The position and size roots (x, y, width, height) are in the common header. */

#define GF_TAB_NONE 32766                 /* tab sequence of an object outside the tab order */
#define GF_LIMIT_MAX 32000                /* largest limit, column count or lines kept */

struct GFEditSettings {                   /* edit style */
  GFAttrValue* format;                    /* EDIT.FORMAT, typed by the table column */
  int16_t focus_rectangle;                /* EDIT.FOCUSRECTANGLE; 1 */
  int16_t sip_on_focus;                   /* EDIT.SIPONFOCUS */
};

struct GFCheckboxSettings {               /* checkbox style */
  WCHAR* text;
  WCHAR* on;
  WCHAR* off;
  WCHAR* other;                           /* NULL when not given */
};

struct GFDdgfSettings {                   /* drop-down Gridform style */
  WCHAR* name;                            /* DDGF.NAME */
  WCHAR* display_column;
  WCHAR* data_column;
  int16_t percent_width;                  /* 100 */
  int16_t lines;                          /* above 32000 stored as 0 */
  int16_t run_a;                          /* used by the editor at run time */
  int16_t run_b;
};

struct GFEditMaskSettings {               /* edit-mask style */
  GFAttrValue* mask;                      /* string root */
  WCHAR* spin_range;
  int16_t focus_rectangle;                /* 1 */
  int16_t sip_on_focus;
  int16_t spin_increment;
};

struct GFColumnObject : GFObject {        /* type 1 */
  GFFontRecord* font;
  GFBackgroundAttrs background;
  GFAttrValue* color;
  GFAttrValue* alignment;
  GFAttrValue* border;                    /* BORDER, ACCENT */
  GFAttrValue* format;
  GFAttrValue* protect;
  int32_t row_in_detail;                  /* 0-based */
  int16_t column_id;                      /* 1-based table column */
  int16_t tab_sequence;                   /* GF_TAB_NONE: outside the tab order */
  uint32_t edit_style;                    /* code in the low byte, option bits above (named
                                             in syntax/attr_tables.h) */
  GFHtmlLink* link;
  GFAttrValue* value_is_html;
  GFAttrValue* appended_html;
  WCHAR* edit_name;                       /* EDIT.NAME */
  void* edit_settings;                    /* GFEditSettings, GFCheckboxSettings, ... or NULL */
  int16_t limit;                          /* LIMIT, radio columns or spin increment */
  int16_t input_mode;                     /* IMEMODE / INPUTEDITMODE */
  int16_t accelerator;                    /* one character; 0 none */
  uint16_t column_flags;                  /* GF_CF_* */
  int16_t editor_slot;                    /* index of its cell editor slot; -1 none */
};

struct GFComputeObject : GFObject {       /* type 2 */
  GFFontRecord* font;
  GFBackgroundAttrs background;
  GFAttrValue* color;
  GFAttrValue* format;
  GFAttrValue* expression;                /* root of the expression's own kind */
  GFAttrValue* alignment;
  GFAttrValue* border;
  GFHtmlLink* link;
  GFAttrValue* value_is_html;
  GFAttrValue* appended_html;
  int16_t compute_id;                     /* 1001 on; 0 when the counter ran out */
  int16_t crosstab_repeat;
  int16_t line_remove;
  int16_t multiline;
};

struct GFTextObject : GFObject {          /* type 7 */
  GFFontRecord* font;
  GFBackgroundAttrs background;
  GFAttrValue* color;
  GFAttrValue* alignment;
  GFAttrValue* border;
  GFAttrValue* text;
  GFHtmlLink* link;
  GFAttrValue* value_is_html;
  GFAttrValue* appended_html;
};

struct GFBitmapObject : GFObject {        /* type 0 */
  GFAttrValue* file_name;
  GFAttrValue* stretch;
  GFAttrValue* invert;
  GFAttrValue* border;
  GFAttrValue* transparent_color;
  GFAttrValue* rotation;
  GFAttrValue* page;
  GFHtmlLink* link;
  GFAttrValue* appended_html;
  void* image;                            /* painting: its picture holder; NULL at compile time */
};

struct GFLineObject : GFObject {          /* type 4; the header's position roots stay NULL */
  GFBackgroundAttrs background;
  GFPenAttrs pen;
  GFAttrValue* x1;
  GFAttrValue* y1;
  GFAttrValue* x2;
  GFAttrValue* y2;
};

struct GFRectangleObject : GFObject {     /* types 5 and 3 (ellipse) */
  GFPenAttrs pen;
  GFBrushAttrs brush;
  GFBackgroundAttrs background;
};

struct GFRoundRectangleObject : GFRectangleObject {  /* type 6 */
  GFAttrValue* ellipse_height;            /* corner size; NULL when not given */
  GFAttrValue* ellipse_width;
};

struct GFGroupBoxObject : GFObject {      /* type 14 */
  GFFontRecord* font;
  GFBackgroundAttrs background;
  GFAttrValue* color;
  void* paint_state;                      /* painting, NULL at compile time */
  GFAttrValue* border;
  GFAttrValue* text;
};

/* The attributes of one text part of a graph (title, legend, pie, axis text and labels). */
struct GFGraphTextAttrs {
  GFAttrValue* font[GF_FONT_SLOTS];       /* GFFontSlot order; face a string, width horizontal */
  void* paint[3];                         /* painting state */
  GFAttrValue* back_color;
  GFAttrValue* text_color;
  GFAttrValue* alignment;
  GFAttrValue* format;                    /* string root */
  GFAttrValue* autosize;
  GFAttrValue* display_expression;        /* string root */
};

/* Words of a graph axis, in record order. */
enum GFAxisSlot {
  GF_AXIS_AUTOSCALE, GF_AXIS_DISPLAYEVERYNLABELS, GF_AXIS_DROPLINES, GF_AXIS_FRAME,
  GF_AXIS_LABEL, GF_AXIS_MAJORDIVISIONS, GF_AXIS_MAJORGRIDLINE, GF_AXIS_MAJORTIC,
  GF_AXIS_MAXIMUMVALUE, GF_AXIS_MINIMUMVALUE, GF_AXIS_MAXVALDATETIME, GF_AXIS_MINVALDATETIME,
  GF_AXIS_MINORDIVISIONS, GF_AXIS_MINORGRIDLINE, GF_AXIS_MINORTIC, GF_AXIS_ORIGINLINE,
  GF_AXIS_PRIMARYLINE, GF_AXIS_ROUNDTO, GF_AXIS_ROUNDTOUNIT, GF_AXIS_SCALETYPE,
  GF_AXIS_SCALEVALUE, GF_AXIS_SECONDARYLINE, GF_AXIS_SHADEBACKEDGE, GF_AXIS_SLOTS
};

struct GFGraphAxis {
  GFAttrValue* slots[GF_AXIS_SLOTS];      /* label a string; max/min value and round-to numbers;
                                             max/min datetime datetimes; the rest integers */
  GFGraphTextAttrs text;                  /* <axis>.DISPATTR.* */
  GFGraphTextAttrs label_text;            /* <axis>.LABELDISPATTR.* */
};

struct GFGraphObject : GFObject {         /* type 9 */
  GFAttrValue* graph_type;
  GFAttrValue* color;
  GFAttrValue* back_color;
  GFAttrValue* shade_color;
  GFAttrValue* series;                    /* expression list */
  GFAttrValue* series_sort;
  GFAttrValue* category;                  /* expression list */
  GFAttrValue* category_sort;
  GFAttrValue* values;                    /* expression list; NULL when not given */
  GFAttrValue* title;
  GFGraphTextAttrs title_text;
  GFGraphTextAttrs pie_text;
  GFAttrValue* border;
  GFGraphAxis category_axis;
  GFGraphAxis series_axis;
  GFGraphAxis values_axis;
  GFAttrValue* perspective;
  GFAttrValue* rotation;
  GFAttrValue* elevation;
  GFAttrValue* depth;
  GFAttrValue* spacing;
  GFAttrValue* overlap_percent;
  GFAttrValue* legend;
  GFGraphTextAttrs legend_text;
  int32_t depend_first, depend_last;      /* the object's own aggregates */
  void* run_state[3];
  int16_t range;                          /* RANGE */
};

struct GFNestArguments;

struct GFReportObject : GFObject {        /* type 11 */
  GFAttrValue* border;
  WCHAR* criteria;                        /* CRITERIA */
  WCHAR* data_object;                     /* DATAOBJECT: the child definition's name */
  int32_t template_row;                   /* run time: the row whose instance loaded the child */
  void* run_state;
  GFNestArguments* nest_arguments;        /* NULL when none */
  int16_t report_id;                      /* 1-based among the reports of its band kind */
  uint16_t report_flags;                  /* GF_RF_* */
};

/* An OLE object's data as its definition's companion entry carries it. */
struct GFOleData {
  uint32_t size;
  uint32_t unused;
  uint8_t bytes[1];                       /* size bytes */
};

struct GFOleObject : GFObject {           /* type 12 */
  GFAttrValue* border;
  GFAttrValue* group_by;                  /* expression list */
  GFAttrValue* target;                    /* expression list */
  void* run_state;
  GFObject* self;
  GFControl* control;
  int32_t activation;                     /* 1 */
  int32_t display_type;                   /* 1 */
  int32_t contents_allowed;               /* 2 */
  int32_t link_update_options;            /* 0 */
  int32_t binary_index;
  int32_t depend_first, depend_last;      /* aggregates of the TARGET expressions */
  void* run_state2;
  int16_t range;                          /* RANGE */
  uint16_t ole_flags;                     /* 0x4000: BINARYINDEX non-zero */
  WCHAR* client_name;                     /* CLIENTNAME */
  void* run_state3;
  int16_t ole_type;                       /* TYPE */
  GFOleData* data;                        /* the object's data from its definition's companion
                                             entry (BINARYINDEX names the entry); NULL none */
};

struct GFButtonObject : GFObject {        /* type 13 */
  GFFontRecord* font;
  GFBackgroundAttrs background;
  GFAttrValue* color;
  GFAttrValue* action;
  GFAttrValue* border;
  GFAttrValue* vtext_align;
  GFAttrValue* htext_align;
  GFAttrValue* file_name;                 /* picture */
  GFAttrValue* text;
  GFAttrValue* transparent_color;
  GFAttrValue* rotation;
  GFAttrValue* page;
  uint16_t button_flags;                  /* GF_BF_* */
  void* image;                            /* painting: its picture holder; NULL at compile time */
};

struct GFTableBlobObject : GFObject {     /* type 8 */
  WCHAR* table;                           /* TABLE */
  WCHAR* key_clause;                      /* KEYCLAUSE */
  GFAttrValue* template_name;             /* TEMPLATE */
  GFAttrValue* ole_class;                 /* OLECLASS */
  GFAttrValue* client_name;               /* CLIENTNAME (string root) */
  GFAttrValue* border;
  int16_t column_id;                      /* the blob column */
  int32_t row_in_detail;                  /* replica row offset of a label replica; 0 */
};

struct GFCrosstabObject : GFObject {      /* type 10: no name, position or pointer */
  GFAttrValue* columns;                   /* expression lists */
  GFAttrValue* rows;
  GFAttrValue* values;
  WCHAR* source_names;                    /* SOURCENAMES */
  struct GFTable* source_table;           /* rows of the last crosstab retrieve; NULL before */
  WCHAR* saved_storage;                   /* the storage file the virtual machine keeps the
                                             source rows in while the source table holds
                                             none; NULL none */
  int32_t depend_first, depend_last;
  uint8_t crosstab_only;
  uint8_t dynamic;                        /* CROSSTAB.DYNAMIC of the gridform statement */
};

/* NEST_ARGUMENTS of a report object: count expressions. */
struct GFNestArguments {
  int16_t count;
  GFAttrValue** items;
};

#endif
