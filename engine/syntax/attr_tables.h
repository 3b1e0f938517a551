/* attr_tables.h - the attribute rows of the statements and object types (model/attrdesc.h
 * has the row type and the walking helpers). Each table lists its rows in the order the
 * writer writes them; the statement readers find a row by keyword id. */
#ifndef GF_SYNTAX_ATTR_TABLES_H
#define GF_SYNTAX_ATTR_TABLES_H

#include "model/attrdesc.h"
#include "model/codes.h"

/* The gridform statement: members of the control record and of its rich-text settings
 * (at most GF_GRIDFORM_ROWS_MAX rows, the size of the statement's working values). */
#define GF_GRIDFORM_ROWS_MAX 96
extern const GFAttrTable gfGridformRows;

/* The rows of the common header every drawing object begins with (name, flags, band,
 * position and size). */
extern const GFAttrTable gfObjectHeaderRows;
/* The object types, each with the common header's groups where its statement writes them. */
extern const GFAttrTable gfComputeRows;
extern const GFAttrTable gfTextRows;
extern const GFAttrTable gfBitmapRows;
extern const GFAttrTable gfBoxRows;                /* rectangle and ellipse */
extern const GFAttrTable gfRoundRectangleRows;
extern const GFAttrTable gfLineRows;
extern const GFAttrTable gfGroupBoxRows;
extern const GFAttrTable gfReportRows;
extern const GFAttrTable gfOleRows;
extern const GFAttrTable gfButtonRows;
extern const GFAttrTable gfTableBlobRows;
extern const GFAttrTable gfCrosstabRows;
extern const GFAttrTable gfGraphRows;
/* The attributes of one text part of a graph (GFGraphTextAttrs), by graph-text keyword id. */
extern const GFAttrTable gfGraphTextRows;
/* The words of one graph axis (GFGraphAxis), found by name after the axis prefix. */
extern const GFAttrTable gfGraphAxisRows;
/* A part of a graph named by a prefix: a text part (GFGraphTextAttrs, its attributes named
 * "title.dispattr.font.face", ...) or an axis (GFGraphAxis, "category.autoscale", ...). */
struct GFGraphPart {
  const WCHAR* prefix;                    /* lower case, ending in "." */
  GFAttrSlot member;                      /* the part in a GFGraphObject */
};
/* The text parts, in the order Describe lists them; a part's prefix is tried before the
 * axes' shorter ones. */
#define GF_GRAPH_TEXT_PARTS 9
extern const GFGraphPart gfGraphTextParts[GF_GRAPH_TEXT_PARTS];
#define GF_GRAPH_AXES 3
extern const GFGraphPart gfGraphAxes[GF_GRAPH_AXES];
extern const GFAttrTable gfColumnRows;
/* The settings records of the column edit styles edit, drop-down Gridform and edit mask
 * (also reached as groups of the column's rows). */
extern const GFAttrTable gfEditSettingsRows;
extern const GFAttrTable gfDdgfSettingsRows;
extern const GFAttrTable gfEditMaskSettingsRows;
/* ---- The bits of a column object's edit-style word -------------------------------------
 * The low byte is the style's code (GF_EDIT_* in model/codes.h); each style names the bits
 * above it here, once: its yes/no options (each the bit of its option row below), its case
 * words and whether a checkbox has an other value. A bit means something else in each
 * style. Everything else reads these names or the rows. */
#define GF_EDIT_EDIT_BITS(F, A) \
  F(GF_ES_EDIT_CASE_UPPER, 0x80000000u)     /* edit.case=upper */ \
  F(GF_ES_EDIT_CASE_LOWER, 0x40000000u)     /* edit.case=lower */ \
  F(GF_ES_EDIT_AUTOSELECT, 0x20000000u)     /* the whole text is selected on entry */ \
  F(GF_ES_EDIT_PASSWORD, 0x10000000u) \
  F(GF_ES_EDIT_AUTOHSCROLL, 0x8000000u) \
  F(GF_ES_EDIT_AUTOVSCROLL, 0x4000000u) \
  F(GF_ES_EDIT_HSCROLLBAR, 0x2000000u) \
  F(GF_ES_EDIT_VSCROLLBAR, 0x1000000u) \
  F(GF_ES_EDIT_CODETABLE, 0x800000u)        /* shows and takes code-table display values */ \
  F(GF_ES_EDIT_VALIDATECODE, 0x400000u)     /* the text must be a code-table data value */ \
  F(GF_ES_EDIT_DISPLAYONLY, 0x200000u)      /* the cell only shows its value */ \
  F(GF_ES_EDIT_NILISNULL, 0x100000u)        /* an empty text is null */ \
  F(GF_ES_EDIT_REQUIRED, 0x80000u)          /* a value is required */
GF_CODE_FLAGS(GF_EDIT_EDIT_BITS)

#define GF_EDIT_DDLB_BITS(F, A) \
  F(GF_ES_DDLB_SORTED, 0x80000000u)         /* the list is sorted */ \
  F(GF_ES_DDLB_ALLOWEDIT, 0x40000000u)      /* text may be typed */ \
  F(GF_ES_DDLB_AUTOHSCROLL, 0x20000000u) \
  F(GF_ES_DDLB_VSCROLLBAR, 0x10000000u)     /* the list has a scroll bar */ \
  F(GF_ES_DDLB_SHOWLIST, 0x8000000u)        /* the list always shows, no arrow */ \
  F(GF_ES_DDLB_USEASBORDER, 0x4000000u)     /* the arrow shows in every row */ \
  F(GF_ES_DDLB_CASE_UPPER, 0x2000000u)      /* ddlb.case=upper */ \
  F(GF_ES_DDLB_CASE_LOWER, 0x1000000u)      /* ddlb.case=lower */ \
  F(GF_ES_DDLB_NILISNULL, 0x800000u)        /* an empty text is null */ \
  F(GF_ES_DDLB_REQUIRED, 0x400000u)         /* a value is required */
GF_CODE_FLAGS(GF_EDIT_DDLB_BITS)

#define GF_EDIT_CHECKBOX_BITS(F, A) \
  F(GF_ES_CHECKBOX_LEFTTEXT, 0x80000000u)   /* the text left of the box */ \
  F(GF_ES_CHECKBOX_OTHER, 0x40000000u)      /* an other value is given (checkbox.other) */ \
  F(GF_ES_CHECKBOX_THREED, 0x20000000u) \
  A(GF_ES_CHECKBOX_3D, GF_ES_CHECKBOX_THREED) /* the other spelling */ \
  F(GF_ES_CHECKBOX_SCALE, 0x10000000u)      /* the box scales with the font */
GF_CODE_FLAGS(GF_EDIT_CHECKBOX_BITS)

#define GF_EDIT_RADIO_BITS(F, A) \
  F(GF_ES_RADIO_LEFTTEXT, 0x80000000u)      /* the text left of the circles */ \
  F(GF_ES_RADIO_THREED, 0x40000000u) \
  A(GF_ES_RADIO_3D, GF_ES_RADIO_THREED)     /* the other spelling */ \
  F(GF_ES_RADIO_SCALE, 0x20000000u)         /* the circles scale with the font */
GF_CODE_FLAGS(GF_EDIT_RADIO_BITS)

#define GF_EDIT_DDGF_BITS(F, A) \
  F(GF_ES_DDGF_ALLOWEDIT, 0x80000000u)      /* text may be typed */ \
  F(GF_ES_DDGF_AUTOHSCROLL, 0x40000000u) \
  F(GF_ES_DDGF_VSCROLLBAR, 0x20000000u) \
  F(GF_ES_DDGF_SHOWLIST, 0x10000000u)       /* the list always shows, no arrow */ \
  F(GF_ES_DDGF_CASE_UPPER, 0x8000000u)      /* ddgf.case=upper */ \
  F(GF_ES_DDGF_CASE_LOWER, 0x4000000u)      /* ddgf.case=lower */ \
  F(GF_ES_DDGF_HSCROLLBAR, 0x2000000u) \
  F(GF_ES_DDGF_HSPLITSCROLL, 0x1000000u) \
  F(GF_ES_DDGF_NILISNULL, 0x800000u)        /* an empty text is null */ \
  F(GF_ES_DDGF_REQUIRED, 0x400000u)         /* a value is required */ \
  F(GF_ES_DDGF_USEASBORDER, 0x200000u)      /* the arrow shows in every row */ \
  F(GF_ES_DDGF_AUTORETRIEVE, 0x100000u)     /* the list retrieves its rows when made */
GF_CODE_FLAGS(GF_EDIT_DDGF_BITS)

#define GF_EDIT_MASK_BITS(F, A) \
  F(GF_ES_MASK_REQUIRED, 0x80000000u)       /* a value is required */ \
  F(GF_ES_MASK_AUTOSKIP, 0x40000000u)       /* filling it moves on */ \
  F(GF_ES_MASK_SPIN, 0x20000000u)           /* spin buttons */ \
  F(GF_ES_MASK_READONLY, 0x10000000u)       /* nothing is typed */ \
  F(GF_ES_MASK_CODETABLE, 0x8000000u)       /* the spin steps through the values */ \
  F(GF_ES_MASK_USEFORMAT, 0x4000000u)       /* cells show the display format */
GF_CODE_FLAGS(GF_EDIT_MASK_BITS)

/* The yes/no options of each edit style (bits of the column object's edit-style word). */
extern const GFAttrTable gfEditOptionRows;
extern const GFAttrTable gfDdlbOptionRows;
extern const GFAttrTable gfCheckboxOptionRows;
extern const GFAttrTable gfRadioOptionRows;
extern const GFAttrTable gfDdgfOptionRows;
extern const GFAttrTable gfEditMaskOptionRows;

/* The edit styles (see GFEditStyleDesc), one row each; known when the program is built, so
 * that tables made at compile time (the column reader's keyword rules) read them. */
#define GF_EDIT_STYLE_COUNT 6
/* One edit style: code, word, precedence, option rows, CASE bits and keyword, LIMIT,
 * IMEMODE and INPUTEDITMODE keywords, settings rows and record size, then the display-only,
 * required, nil-is-null, allow-edit and code-table options. */
#define GF_EDIT_STYLE_ROW(code, word, precedence, options, upper, lower, kw_case, kw_limit, kw_ime,    \
              kw_input, settings, size, display_only, required, nil, allow, codes)          \
  {code, word, word u".", precedence, &options, upper, lower, kw_case, kw_limit, kw_ime,     \
   kw_input, settings, size, display_only, required, nil, allow, codes}
#define GF_EDIT_NO_RECORD 0                     /* the style keeps no settings record */

inline constexpr GFEditStyleDesc gfEditStyles[GF_EDIT_STYLE_COUNT] = {
    GF_EDIT_STYLE_ROW(GF_EDIT_EDIT, u"edit", 5, gfEditOptionRows, GF_ES_EDIT_CASE_UPPER,
          GF_ES_EDIT_CASE_LOWER, GFKW_COL_EDIT_CASE, GFKW_COL_EDIT_LIMIT, GFKW_COL_EDIT_IMEMODE,
          GFKW_COL_EDIT_INPUTEDITMODE, &gfEditSettingsRows, sizeof(GFEditSettings),
          GF_ES_EDIT_DISPLAYONLY, GF_ES_EDIT_REQUIRED, GF_ES_EDIT_NILISNULL, 0,
          GF_ES_EDIT_CODETABLE),
    GF_EDIT_STYLE_ROW(GF_EDIT_DDLB, u"ddlb", 1, gfDdlbOptionRows, GF_ES_DDLB_CASE_UPPER,
          GF_ES_DDLB_CASE_LOWER, GFKW_COL_DDLB_CASE, GFKW_COL_DDLB_LIMIT, GFKW_COL_DDLB_IMEMODE,
          GFKW_COL_DDLB_INPUTEDITMODE, nullptr, GF_EDIT_NO_RECORD, 0, GF_ES_DDLB_REQUIRED,
          GF_ES_DDLB_NILISNULL, GF_ES_DDLB_ALLOWEDIT, GF_ES_CODE_TABLE_ALWAYS),
    GF_EDIT_STYLE_ROW(GF_EDIT_DDGF, u"ddgf", 3, gfDdgfOptionRows, GF_ES_DDGF_CASE_UPPER,
          GF_ES_DDGF_CASE_LOWER, GFKW_COL_DDGF_CASE, GFKW_COL_DDGF_LIMIT, GFKW_COL_DDGF_IMEMODE,
          GFKW_COL_DDGF_INPUTEDITMODE, &gfDdgfSettingsRows, sizeof(GFDdgfSettings), 0,
          GF_ES_DDGF_REQUIRED, GF_ES_DDGF_NILISNULL, GF_ES_DDGF_ALLOWEDIT, 0),
    /* its record holds its texts, from which the reader and Modify make its code table */
    GF_EDIT_STYLE_ROW(GF_EDIT_CHECKBOX, u"checkbox", 2, gfCheckboxOptionRows, 0, 0, -1, -1, -1, -1,
          nullptr, sizeof(GFCheckboxSettings), 0, 0, 0, 0, 0),
    GF_EDIT_STYLE_ROW(GF_EDIT_MASK, u"editmask", 4, gfEditMaskOptionRows, 0, 0, -1, -1,
          GFKW_COL_EDITMASK_IMEMODE, GFKW_COL_EDITMASK_INPUTEDITMODE, &gfEditMaskSettingsRows,
          sizeof(GFEditMaskSettings), 0, GF_ES_MASK_REQUIRED, 0, 0, 0),
    GF_EDIT_STYLE_ROW(GF_EDIT_RADIO, u"radiobuttons", 0, gfRadioOptionRows, 0, 0, -1,
          GFKW_COL_RADIOBUTTONS_COLUMNS, -1, -1, nullptr, GF_EDIT_NO_RECORD, 0, 0, 0, 0,
          GF_ES_CODE_TABLE_ALWAYS),
};
#undef GF_EDIT_STYLE_ROW
#undef GF_EDIT_NO_RECORD

/* Each style once, its code one bit of the code's byte, and its precedence its own. */
constexpr bool gfEditStylesApart() {
  uint32_t codes = 0, ranks = 0;
  for (const GFEditStyleDesc& s : gfEditStyles) {
    if (gfEditCode(s.code) != s.code || (s.code & (s.code - 1)) || (codes & s.code)) return false;
    if (s.precedence < 0 || s.precedence >= GF_EDIT_STYLE_COUNT || (ranks >> s.precedence) & 1)
      return false;
    codes |= s.code;
    ranks |= 1u << s.precedence;
  }
  return true;
}
static_assert(gfEditStylesApart(), "gfEditStyles: one row per style code and precedence");
/* The style of an edit-style word (by its code byte); NULL when it names none. */
constexpr const GFEditStyleDesc* gfEditStyleOf(uint32_t word) {
  for (const GFEditStyleDesc& s : gfEditStyles)
    if (s.code == gfEditCode(word)) return &s;
  return nullptr;
}
/* The style whose keyword prefix starts path, with *rest set to what follows it; NULL when
 * none does. */
const GFEditStyleDesc* gfEditStyleOfPath(const WCHAR* path, const WCHAR** rest);
/* Whether the word's style has the option that fact names (GFEditStyleDesc::required, ...)
 * and the word sets it; false for a style without that option. */
constexpr bool gfEditStyleHas(uint32_t word, uint32_t GFEditStyleDesc::*fact) {
  const GFEditStyleDesc* style = gfEditStyleOf(word);
  return style && style->*fact && (word & style->*fact);
}

/* The object types by type code (see GFObjectTypeDesc). */
extern const GFObjectTypeDesc gfObjectTypes[GF_OBJECT_TYPES];
/* The row of a type code; NULL outside 0..14. */
inline const GFObjectTypeDesc* gfObjectType(int type) {
  return type >= 0 && type < GF_OBJECT_TYPES ? &gfObjectTypes[type] : nullptr;
}
/* The object type a statement keyword id opens; NULL for the statements of no object. */
const GFObjectTypeDesc* gfObjectTypeOfStatement(int16_t id);

#endif
