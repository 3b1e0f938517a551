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

/* The object types by type code (see GFObjectTypeDesc). */
extern const GFObjectTypeDesc gfObjectTypes[GF_OBJECT_TYPES];
/* The row of a type code; NULL outside 0..14. */
inline const GFObjectTypeDesc* gfObjectType(int type) {
  return type >= 0 && type < GF_OBJECT_TYPES ? &gfObjectTypes[type] : nullptr;
}
/* The object type a statement keyword id opens; NULL for the statements of no object. */
const GFObjectTypeDesc* gfObjectTypeOfStatement(int16_t id);

#endif
