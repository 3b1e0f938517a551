/* info.h - the information records a design tool reads about a column or a computed field
 * (the texts of their attributes as written in the definition), and the result-set
 * description a caller hands the syntax generator in place of a SELECT. */
#ifndef GF_MODEL_INFO_H
#define GF_MODEL_INFO_H

#include "model/model.h"

/* A font as texts, each NULL when absent. The description's font has ten of them; the
 * font block of an information record adds orientation and escapement. */
struct GFDescFont {
  const WCHAR* height;                    /* below 0 points, above 0 units */
  const WCHAR* width;
  const WCHAR* weight;
  const WCHAR* italic;                    /* present and not starting "0": italic */
  const WCHAR* underline;
  const WCHAR* strikethrough;             /* not read by the generator */
  const WCHAR* charset;
  const WCHAR* pitch;                     /* 1 fixed, 2 variable */
  const WCHAR* family;                    /* 1 to 5 */
  const WCHAR* face;
};
struct GFInfoFont {
  GFDescFont font;
  const WCHAR* orientation;
  const WCHAR* escapement;
};
struct GFInfoBackground {
  const WCHAR* mode;
  const WCHAR* color;
};
struct GFInfoLink {
  const WCHAR* link;                      /* html.link */
  const WCHAR* target;                    /* html.linkTarget */
  const WCHAR* args;                      /* html.linkArgs as written */
};
/* The seven flag words of both records, each 0 or 1. */
struct GFInfoFlags {
  int32_t resizeable, moveable, height_autosize, slideleft, slideup_allabove,
      slideup_directlyabove, hidesnaked;
};

/* A column object. The edit-style fields are set only for the styles that have them. */
struct GFInfoColumn {
  const WCHAR* visible;
  const WCHAR* name;
  const WCHAR* format;
  GFInfoFont font;
  GFInfoBackground background;
  const WCHAR* color;
  const WCHAR* width;
  const WCHAR* height;
  const WCHAR* x;
  const WCHAR* y;
  const WCHAR* alignment;
  const WCHAR* border;
  const WCHAR* tag;
  const WCHAR* pointer;
  GFInfoLink link;
  const WCHAR* value_is_html;
  const WCHAR* appended_html;
  uint32_t edit_flags;                    /* kind bits 0 edit, 1 drop-down list, 2 checkbox,
                                             3 radio buttons, 4 drop-down Gridform, 5 edit
                                             mask; options in the high bits */
  const WCHAR* edit_name;
  const WCHAR* ddgf_name;                 /* drop-down Gridform: definition name */
  const WCHAR* display_column;            /* drop-down Gridform; edit mask: spin range */
  const WCHAR* data_column;               /* drop-down Gridform */
  const WCHAR* edit_format;               /* edit: edit.format; edit mask: the mask */
  const WCHAR* protect;
  int32_t row_in_detail;                  /* 1-based */
  int16_t percent_width;                  /* drop-down Gridform */
  int16_t limit;                          /* radio buttons: columns; edit mask: spin step */
  int16_t column_number;
  int16_t tab_value;
  int16_t lines;                          /* drop-down Gridform */
  int32_t bitmap_name;                    /* 0 or 1 */
  int32_t focus_rectangle;                /* edit and edit mask */
  WCHAR accelerator;
  GFInfoFlags flags;
  int32_t sip_on_focus;                   /* edit and edit mask */
  uint8_t flag_byte;                      /* 0x80 criteria.required, 0x40 criteria.override_edit,
                                             0x20 crosstab.repeat, 0x10 righttoleft */
  int16_t input_mode;
};

/* A computed field. */
struct GFInfoCompute {
  const WCHAR* visible;
  const WCHAR* name;
  GFInfoFont font;
  GFInfoBackground background;
  const WCHAR* color;
  const WCHAR* x;
  const WCHAR* y;
  const WCHAR* width;
  const WCHAR* height;
  const WCHAR* format;
  const WCHAR* expression;
  const WCHAR* alignment;
  const WCHAR* border;
  const WCHAR* tag;
  const WCHAR* pointer;
  GFInfoLink link;
  const WCHAR* value_is_html;
  const WCHAR* appended_html;
  int16_t result_type;                    /* 2 number, 3 datetime, 5 time, 1 any other */
  GFInfoFlags flags;
  int32_t crosstab_repeat;
};

/* ---- The result-set description ------------------------------------------------------ */

#define GF_DESC_NAME 42                   /* characters of an entry's inline name */

/* Type codes of a described entry; any code not listed is character. */
enum GFDescType {
  GF_DESC_NUMBER = 2, GF_DESC_DATETIME = 3, GF_DESC_DATE = 4, GF_DESC_TIME = 5,
  GF_DESC_BLOB = 7, GF_DESC_BLOB2 = 8, GF_DESC_DECIMAL = 10, GF_DESC_REAL = 11,
  GF_DESC_LONG = 12, GF_DESC_ULONG = 13
};

/* The header-level settings: when words[3] and words[4] are both 0, every header level
 * takes the height of the source control's header band of that level. The other words
 * are not read. */
struct GFDescHeaderLevels {
  int32_t words[5];
};

/* The look of an existing Gridform that the generated one takes over; every part may be
 * NULL (0 for the heights). */
struct GFDescPresentation {
  GFControl* source;                      /* colour, units, processing, band heights */
  const GFDescHeaderLevels* header_levels;
  const GFDescFont* text_font;
  const WCHAR* const* text_background;    /* two texts: mode and colour */
  const WCHAR* text_color;
  const WCHAR* text_border;
  int32_t text_height;
  const GFDescFont* column_font;
  const WCHAR* const* column_background;
  const WCHAR* column_color;
  int32_t column_height;
  const WCHAR* column_border;
};

/* One described column or computed field. */
struct GFResultSetColumn {
  WCHAR name[GF_DESC_NAME];               /* zero-terminated */
  uint8_t type;                           /* GFDescType */
  uint32_t length;                        /* characters of a character column */
  const WCHAR* label;                     /* heading or label, may hold line feeds; NULL:
                                             the name */
  int16_t decimals;                       /* of a decimal column */
  uint32_t width;                         /* display width in units; 0: from the length */
  const WCHAR* compute;                   /* set: a computed field with this expression */
  const void* const* information;         /* a cell holding the entry's GFInfoColumn (a
                                             computed field: GFInfoCompute); NULL none */
};

/* What gfSyntaxFromDesc lays out; the caller owns it and all it points to. */
struct GFResultSetDesc {
  const GFDescPresentation* presentation; /* NULL: the style string's look only */
  int16_t count;                          /* entries; more than 1000 are refused */
  GFResultSetColumn entries[];            /* in result-set order */
};

#endif
