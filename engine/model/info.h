/* info.h - the information records a design tool reads about a column or a computed field
 * (the texts of their attributes as written in the definition), and the result-set
 * description a caller hands the syntax generator in place of a SELECT. */
#ifndef GF_MODEL_INFO_H
#define GF_MODEL_INFO_H

#include "model/model.h"

/* GFDescFont and the information records (GFInfoColumn, GFInfoCompute, ...) are public
 * (qxgfe25.h): a design tool reads them and hands them back in a result-set description. */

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
