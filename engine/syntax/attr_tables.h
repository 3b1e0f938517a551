/* attr_tables.h - the attribute rows of the statements and object types (model/attrdesc.h
 * has the row type and the walking helpers). Each table lists its rows in the order the
 * writer writes them; the statement readers find a row by keyword id. */
#ifndef GF_SYNTAX_ATTR_TABLES_H
#define GF_SYNTAX_ATTR_TABLES_H

#include "model/attrdesc.h"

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
