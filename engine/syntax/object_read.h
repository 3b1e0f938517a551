/* object_read.h - the reading loop shared by the drawing-object statements: one draft
 * record collects the common attributes, the attribute groups and the type's own values
 * (by keyword id) before the statement builds its object. Private to engine/syntax. */
#ifndef GF_SYNTAX_OBJECT_READ_H
#define GF_SYNTAX_OBJECT_READ_H

#include "syntax/attr_tables.h"
#include "syntax/syntax.h"

#define GF_DRAFT_IDS 160                  /* more than the largest object keyword table */

/* Everything a statement read; zero-filled before the loop. A value by keyword id (attr,
 * num, text) is set only together with its seen flag, so that a draft is cleared for the
 * next statement by the ids seen. */
struct GFObjectDraft {
  /* the common header's attributes (name, flags, position, ...) read into the members
     that the common rows name; the builder copies them into the object */
  GFObject header;
  GFBand* band;
  GFHtmlLink link;                        /* HTML.LINK, HTML.LINKTARGET, HTML.LINKARGS */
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
  uint32_t seen_eights;                   /* bit n: one of seen[8n .. 8n + 7] is set */
  const GFObjectTypeDesc* type;           /* the object type */
  const GFAttrTable* rows;                /* the object type's rows */
  GFNestArguments* nest;                  /* NEST_ARGUMENTS */
  /* offered each attribute name before the table: -1 not its own, 0 read, 1 error */
  int (*prefixed)(GFParseContext* context, struct GFObjectDraft* draft, const WCHAR* name);
  void* owner;                            /* what the statement keeps beside the draft */
};

/* A zero-filled draft for a statement: the one the statement before gave back, else a new
 * one in the context's group; NULL when out of memory. */
GFObjectDraft* gfTakeDraft(GFParseContext* context);
/* Gives a draft taken back for the next statement: what was read into it is cleared (the
 * records it points to stay with their holders). */
void gfGiveDraft(GFParseContext* context, GFObjectDraft* draft);

/* A draft held for one statement's scope: taken when made, given back when the scope ends
 * (a failure that unwinds included). */
class GFDraftHold {
 public:
  explicit GFDraftHold(GFParseContext* context) : context_(context), draft_(gfTakeDraft(context)) {}
  ~GFDraftHold() {
    if (draft_) gfGiveDraft(context_, draft_);
  }
  GFDraftHold(const GFDraftHold&) = delete;
  GFDraftHold& operator=(const GFDraftHold&) = delete;
  GFObjectDraft* get() const { return draft_; }

 private:
  GFParseContext* context_;
  GFObjectDraft* draft_;
};

/* Called before the value of an own keyword is read; nonzero refuses the keyword. */
typedef int (*GFDraftCheck)(GFParseContext* context, GFObjectDraft* draft, int16_t id);

/* Reads the attribute list of a statement of type into draft: the attribute groups that
 * the type's rows hold first, then every other keyword of its table in the form of its row
 * (a keyword without a row that reads it is an error). 0, or 1 on a syntax error. */
[[nodiscard]] int gfReadObjectDraft(GFParseContext* context, GFObjectDraft* draft,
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
