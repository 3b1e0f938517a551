/* object_read.h - the reading loop shared by the drawing-object statements: one draft
 * record collects the common attributes, the attribute groups and the type's own values
 * (by keyword id) before the statement builds its object. Private to engine/syntax. */
#ifndef GF_SYNTAX_OBJECT_READ_H
#define GF_SYNTAX_OBJECT_READ_H

#include "syntax/attr_tables.h"
#include "syntax/syntax.h"

#define GF_DRAFT_IDS 160                  /* more than the largest object keyword table */

/* Everything a statement read; zero-filled before the loop. */
struct GFObjectDraft {
  /* common attributes */
  WCHAR* name;
  GFAttrValue* visible;
  GFAttrValue* tag;
  GFAttrValue* pointer;
  GFAttrValue* x;
  GFAttrValue* y;
  GFAttrValue* width;
  GFAttrValue* height;
  GFBand* band;
  uint16_t flags;                         /* object flags set by the common keywords */
  /* HTML link */
  GFAttrValue* link;
  GFAttrValue* link_target;
  WCHAR* link_args;
  /* attribute groups */
  GFFontRecord font;
  GFBackgroundAttrs background;
  GFPenAttrs pen;
  GFBrushAttrs brush;
  /* the type's own keywords, by id: roots, numbers (integers, yes/no, case words) and texts */
  GFAttrValue* attr[GF_DRAFT_IDS];
  int32_t num[GF_DRAFT_IDS];
  WCHAR* text[GF_DRAFT_IDS];
  uint8_t seen[GF_DRAFT_IDS];
  int16_t width_unit;                     /* unit of WIDTH: horizontal, none in rich text */
  const GFObjectTypeDesc* type;           /* the object type */
  const GFAttrTable* rows;                /* the object type's rows */
  GFNestArguments* nest;                  /* NEST_ARGUMENTS */
  /* offered each attribute name before the table: -1 not its own, 0 read, 1 error */
  int (*prefixed)(GFParseContext* context, struct GFObjectDraft* draft, const WCHAR* name);
};

/* The value forms of the object keywords (object_support.cpp). */
enum GFForm : uint8_t {
  F_ATTR,                                 /* quoted attribute text of a kind and unit */
  F_INT,                                  /* integer, 32 bits */
  F_INT16,                                /* integer that must fit 16 bits */
  F_LIMIT,                                /* integer; above 32000 kept as 32000 */
  F_BOOL,                                 /* yes/no word */
  F_CASE,                                 /* any 0, upper 1, lower 2 */
  F_NAME,                                 /* name, lower-cased */
  F_WORD,                                 /* name kept as written */
  F_TEXT,                                 /* quoted text */
  F_BAND,                                 /* band name */
  F_SLIDE,                                /* SLIDEUP word */
  F_NEST,                                 /* nest-argument list */
  F_REFUSED                               /* known for Describe, an error in a statement */
};

/* Where the loop puts a value: in a common slot of the draft, else by keyword id. */
enum GFRole : uint8_t {
  R_OWN, R_NAME, R_X, R_Y, R_WIDTH, R_HEIGHT, R_VISIBLE, R_TAG, R_POINTER, R_BAND,
  R_POINTER_FLAG,                         /* integer: nonzero sets flag, raises pointer handling */
  R_FLAG,                                 /* yes/no or integer: nonzero sets flag */
  R_SLIDEUP, R_LINK, R_TARGET, R_ARGS
};

struct GFFormDef {
  const WCHAR* keyword;                   /* upper case */
  GFForm form;
  int16_t kind;                           /* F_ATTR: expected kind */
  int16_t unit;                           /* F_ATTR of kind 36: axis */
  GFRole role;
  uint16_t flag;                          /* R_FLAG, R_POINTER_FLAG: the object flag */
};

/* Called before the value of an own keyword is read; nonzero refuses the keyword. */
typedef int (*GFDraftCheck)(GFParseContext* context, GFObjectDraft* draft, int16_t id);

/* Reads the attribute list of a statement of type into draft: the attribute groups that
 * the type's rows hold first, then the common keywords and the own keywords of its table
 * (in the form of their row). 0, or 1 on a syntax error. */
int gfReadObjectDraft(GFParseContext* context, GFObjectDraft* draft,
                      const GFObjectTypeDesc* type, GFDraftCheck check);
/* Allocates a zero-filled record of the draft's type in group 0 with the draft's header
 * fields, flags and type code, raises the control flags that POINTER, RESIZEABLE and
 * MOVEABLE ask for, and fills every member that the type's rows build (the value read, else
 * the row's default; the groups and the HTML link). NULL when out of memory or the link
 * arguments do not scan. */
GFObject* gfBuildObject(GFParseContext* context, const GFObjectDraft* draft);
/* Fills the members of record that rows build from what draft read, by keyword id: roots,
 * texts and nest arguments as read, numbers and flags as read or else the row's default;
 * group rows take the groups as read, a shared font record and the HTML link. 0, or 1
 * when the link arguments do not scan. */
int gfBuildRows(GFParseContext* context, const GFObjectDraft* draft, const GFAttrTable* rows,
                void* record);
/* Reads an attribute of kind and unit and shares it (display formats are typed first by
 * their statement and shared there; an empty text gives no root). NULL with *error set on
 * a failure. */
GFAttrValue* gfReadObjectAttr(GFParseContext* context, int* error, int kind, int unit);
/* The constant of an integer root (0 when absent or not yet compiled). */
int32_t gfAttrIntConstant(const GFAttrValue* attribute);
/* The right edge X + WIDTH of an object from its constant attributes, summed wide and kept
 * within 32 bits: a definition may give any two 32-bit values. */
int32_t gfRightEdge(const GFAttrValue* x, const GFAttrValue* width);
/* Sets the data type of a display-format root and shares it. */
GFAttrValue* gfTypeFormat(GFParseContext* context, GFAttrValue* format, int value_type);
/* The default display format of a value type, shared or (for a format that the resolution
 * pass types later) a record of its own. */
GFAttrValue* gfFormatAttr(GFParseContext* context, int value_type, bool share);
/* The value type (1 string, 2 number, 3 datetime, 4 date, 5 time) of a root's kind. */
int gfValueTypeOfKind(int kind);

#endif
