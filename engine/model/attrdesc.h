/* attrdesc.h - one descriptor row per attribute of the object syntax: its keyword, how its
 * value is read, where the record keeps it, its default and when and how the writer writes
 * it. The statement readers, the object builders and the syntax writer walk the same rows
 * (the tables are in syntax/attr_tables.h), and Describe and Modify read and set attributes
 * through them. Irregular pieces are hooks on their row: the reader and the writer each
 * switch on the hook number. */
#ifndef GF_MODEL_ATTRDESC_H
#define GF_MODEL_ATTRDESC_H

#include "model/keywords.h"
#include "model/objects.h"

/* How a statement reads the value. */
enum GFAttrForm : uint8_t {
  GF_AF_NONE,                             /* not read by itself (written, or built from others) */
  GF_AF_ATTR,                             /* quoted attribute text of a kind and unit */
  GF_AF_INT,                              /* integer within min .. max */
  GF_AF_LIMIT,                            /* integer from -32768; above 32000 kept as 32000 */
  GF_AF_BOOL,                             /* yes/no word */
  GF_AF_CASE,                             /* any 0, upper 1, lower 2 */
  GF_AF_NAME,                             /* name, lower-cased */
  GF_AF_WORD,                             /* name kept as written */
  GF_AF_TEXT,                             /* quoted text */
  GF_AF_CHOICE,                           /* a word of the row's value list */
  GF_AF_BAND,                             /* band name */
  GF_AF_SLIDE,                            /* SLIDEUP word */
  GF_AF_NEST,                             /* nest-argument list */
  GF_AF_HOOK                              /* read by the statement's own code */
};

/* What the destination member holds. */
enum GFAttrStore : uint8_t {
  GF_AS_NONE,                             /* kept nowhere by the row itself */
  GF_AS_PTR,                              /* a root or a text */
  GF_AS_U8,                               /* 0 or 1 */
  GF_AS_I16,
  GF_AS_I32,
  GF_AS_FLAG16,                           /* the row's bit of a 16-bit flag word */
  GF_AS_FLAG32,                           /* the row's bit of a 32-bit flag word */
  GF_AS_INLINE,                           /* a group of rows inside the record */
  GF_AS_RECORD                            /* a group of rows in a record the member points to */
};

/* Which record the destination is in, from the record a walk is given. */
enum GFAttrRecord : uint8_t {
  GF_AR_SELF,                             /* the record itself */
  GF_AR_RICHTEXT                          /* a control's rich-text settings (may be absent) */
};

/* How the builder fills the destination from what the statement read. */
enum GFAttrBuild : uint8_t {
  GF_AB_COPY,                             /* the value read, else the default */
  GF_AB_SKIP                              /* the statement's own code (or the common header) */
};

/* When and how the writer writes the row. */
enum GFAttrWrite : uint8_t {
  GF_AW_NEVER,
  GF_AW_ATTR,                             /* name="source" of the root, when set */
  GF_AW_ATTR_ALWAYS,                      /* the same, name="" without a root */
  GF_AW_TEXT,                             /* name="text" escaped, when set */
  GF_AW_TEXT_ALWAYS,                      /* the same, name="" without a text */
  GF_AW_RAW,                              /* name=text unquoted, when set */
  GF_AW_INT,                              /* name=n always */
  GF_AW_INT_CHANGED,                      /* name=n when n differs from the default */
  GF_AW_YESNO,                            /* name=yes or name=no always */
  GF_AW_YES,                              /* name=yes when on */
  GF_AW_NO,                               /* name=no when off */
  GF_AW_ONE,                              /* name=1 when on */
  GF_AW_CHOICE,                           /* the value's word from the row's value list */
  GF_AW_GROUP,                            /* the group's rows */
  GF_AW_HOOK                              /* the writer's own code for the row's hook */
};

/* When the writer considers a row at all, by the control's settings. */
enum GFAttrGate : uint8_t {
  GF_AG_ALWAYS,
  GF_AG_GRID,                             /* processing 1 or 4 */
  GF_AG_LABEL,                            /* processing 2 */
  GF_AG_NOT_LABEL,                        /* processing other than 2 */
  GF_AG_RICHTEXT,                         /* processing 7 */
  GF_AG_PRINT_COLUMNS,                    /* more than one print column */
  GF_AG_ROWS_PER_DETAIL                   /* more than one row per detail */
};

/* The irregular pieces, named for the reader's and the writer's switches. */
enum GFAttrHook : uint8_t {
  GF_AH_NONE,
  /* gridform statement */
  GF_AH_GF_POINTER, GF_AH_GF_QUIET, GF_AH_GF_OLE_CLASS, GF_AH_GF_OLE_NAME,
  GF_AH_GF_CROSSTAB_DYNAMIC, GF_AH_GF_CROSSTAB_IGNORENEW, GF_AH_GF_ROWS_PER_DETAIL,
  /* drawing objects */
  GF_AH_SLIDEUP, GF_AH_BAND, GF_AH_FONT, GF_AH_BACKGROUND, GF_AH_PEN, GF_AH_BRUSH, GF_AH_LINK,
  GF_AH_NEST, GF_AH_COLUMN_ID, GF_AH_OBJECT_WIDTH,
  GF_AH_ROW_IN_DETAIL, GF_AH_ACCELERATOR, GF_AH_EDIT_STYLE, GF_AH_TAB_SEQUENCE,
  GF_AH_SOURCE_NAMES, GF_AH_GRAPH_TEXT, GF_AH_GRAPH_AXIS,
  /* answered by Describe alone */
  GF_AH_COLTYPE
};

/* How Describe answers the row of a drawing object other than a column or graph. */
enum GFAttrAnswer : uint8_t {
  GF_AA_NONE,                             /* not answered: the item fails */
  GF_AA_ATTR,                             /* source text of the root; "?" without */
  GF_AA_ATTR_ONE,                         /* source text of the root; "1" without */
  GF_AA_TEXT,                             /* the text; "?" without */
  GF_AA_ESCAPED,                          /* the text escaped; "" without */
  GF_AA_ESCAPED_OR_UNKNOWN,               /* the text escaped; "?" without */
  GF_AA_FLAG,                             /* "1" or "0" */
  GF_AA_YESNO,                            /* "yes" or "no" */
  GF_AA_NUMBER,                           /* the integer */
  GF_AA_RICH_FLAG,                        /* rich-text Gridforms only (else fails): 1 or 0 */
  GF_AA_RICH_YESNO,                       /* rich-text Gridforms only (else fails): yes or no */
  GF_AA_RICH_NUMBER,                      /* rich-text Gridforms only (else fails): the integer */
  GF_AA_HOOK                              /* Describe's own code for the row's hook */
};

/* What Modify does after it assigns the row, besides storing the value (bits). A root
 * (GF_AF_ATTR) is always stored by the replacement step: the object repainted before and
 * after, its dependencies registered anew. */
enum GFAttrEffect : uint32_t {
  GF_AE_RELAYOUT = 0x1,                   /* the Gridform is laid out before the next statement */
  GF_AE_FULL_RELAYOUT = 0x2,              /* the rows are laid out again at the end of the run */
  GF_AE_RECALCULATE = 0x4,                /* aggregates and group breaks computed again */
  GF_AE_INVALIDATE = 0x8,                 /* repainted: the object's rows, else the control */
  GF_AE_LABELS = 0x10,                    /* the n-up replicas are built again */
  GF_AE_GRID = 0x20,                      /* the grid column table is built again */
  GF_AE_EXTENT = 0x40,                    /* the object's right edge may widen the extent */
  GF_AE_DEPENDENCIES = 0x80,              /* the object's dependencies registered anew */
  GF_AE_LENIENT = 0x100,                  /* an unreadable or out-of-range value is ignored */
  GF_AE_FIXED = 0x200,                    /* Modify refuses it: Describe alone answers it */
  GF_AE_RICH_ONLY = 0x400,                /* assigned in rich-text Gridforms only */
  GF_AE_POINTER = 0x800,                  /* the control follows the mouse pointer (a pointer
                                             value, or the flag turned on) */
  GF_AE_QUIET = 0x1000,                   /* a root stored without repaint or dependencies */
  GF_AE_PLACE = 0x2000,                   /* the object's place changed: an object placed by
                                             the row layout (GF_TF_ROW_PLACED) lays the rows
                                             out again */
  GF_AE_TOUCH = 0x4000,                   /* a column object's cell editor is made again after
                                             the statements */
  GF_AE_WRAP = 0x8000,                    /* an object whose height follows its text is laid
                                             out again */
  GF_AE_NO_VALUE = 0x10000,               /* Modify takes the keyword and reads no value: what
                                             follows is the next statement */
  GF_AE_PICTURE = 0x20000,                /* a bitmap's or button's picture is made again */
  GF_AE_SPIN_ON = 0x40000,                /* an edit mask's spin option is set with the value;
                                             turning it on places the current cell again */
  GF_AE_MASK_EDITOR = 0x80000,            /* the column's mask editor, when it has one, takes
                                             the new mask or spin settings at once; a mask
                                             it refuses fails the statement */
  GF_AE_PLACE_CELL = 0x100000,            /* the current cell is placed again on its row at
                                             the first tab position */
  GF_AE_NESTED_PAGE = 0x200000            /* the page changed: nested reports are measured
                                             again for it, level by level */
};

/* One word of a value list: the word as written and the value it stands for. Several words
 * may stand for one value: the first of them is the one written, the others are read. */
struct GFAttrWord {
  const WCHAR* word;                      /* lower case */
  int32_t value;
};

/* A slot function: the address of the row's member in a record. */
typedef void* (*GFAttrSlot)(const void* record);

template <class R, auto M>
void* gfAttrSlotOf(const void* record) {
  return (void*)&(((R*)const_cast<void*>(record))->*M);
}
#define GF_SLOT(R, m) (&gfAttrSlotOf<R, &R::m>)

struct GFAttrDesc {
  const WCHAR* name;                      /* the keyword as the writer writes it */
  int16_t id;                             /* keyword id in the statement's table; -1: none */
  int16_t alias;                          /* a second keyword id read into this row; -1: none */
  GFAttrForm form;
  GFAttrStore store;
  GFAttrRecord record;
  GFAttrBuild build;
  GFAttrWrite write;
  uint8_t space;                          /* GF_AWS_* */
  GFAttrGate gate;
  GFAttrHook hook;
  int16_t kind;                           /* GF_AF_ATTR: expected kind */
  int16_t unit;                           /* GF_AF_ATTR: unit (a kind-36 root's axis) */
  int32_t min, max;                       /* GF_AF_INT: range */
  int32_t dflt;                           /* value when the statement does not give it */
  GFAttrSlot slot;                        /* the member; NULL for none */
  uint32_t bit;                           /* GF_AS_FLAG16/32: the bit */
  const struct GFAttrDesc* rows;          /* GF_AS_INLINE/RECORD: the group's rows */
  int16_t row_count;
  const GFAttrWord* words;                /* GF_AF_CHOICE: the value list */
  int16_t word_count;
  GFAttrAnswer answer;                    /* how Describe answers it */
  uint32_t effect;                        /* GF_AE_*: what Modify does after assigning it */
};

/* A statement's or an object type's rows, in the order the writer writes them. */
struct GFAttrTable {
  const GFAttrDesc* rows;
  int16_t count;
};

/* ---- Object types --------------------------------------------------------------------
 * One row per drawing-object type holds what the compiler, the writer, Describe, Modify and
 * the view know of the type beyond its record and its painter: its statement, its keyword
 * table and attribute rows, its record size, its attribute groups, how it closes when
 * written, the keywords Modify refuses, and how its border and edge reach the control's
 * extent. The rows are in syntax/attr_tables.h (gfObjectTypes). */

struct GFParseContext;
struct GFObjectTypeDesc;

/* A statement reader: reads the attribute list after "(", builds the type's record and
 * places it. 0 with *out the new object, or 1 (syntax error) and NULL. */
typedef int16_t (*GFObjectReader)(GFParseContext* context, const GFObjectTypeDesc* type,
                                  GFObject** out);

/* How a type's edge and border reach the control's extent and its drawn rectangle, which
 * of Describe and Modify take it as a drawing object, and whether the user may place it. */
enum GFTypeFlag : uint16_t {
  GF_TF_BORDER_PLACE = 0x1,               /* placement adds the border's pixels to the edge */
  GF_TF_BORDER_FRAME = 0x2,               /* the drawn rectangle grows by the border */
  GF_TF_BORDER_MODIFY = 0x4,              /* Modify's extent update adds the border */
  GF_TF_EDGE_LINE = 0x8,                  /* the edge is the larger of X1 and X2 */
  GF_TF_EDGE_NONE = 0x10,                 /* placed without an edge */
  GF_TF_NO_DESCRIBE = 0x20,               /* Describe answers none of its attributes */
  GF_TF_NO_MODIFY = 0x40,                 /* Modify assigns none of its attributes */
  GF_TF_GRID = 0x80,                      /* a grid column: its place and visibility rebuild
                                             the grid column table (GF_AE_GRID) */
  GF_TF_ROW_PLACED = 0x100,               /* placed by the row layout (its instances follow the
                                             rows): no extent; a change of place lays the rows
                                             out again (GF_AE_PLACE) */
  GF_TF_PLACEABLE = 0x200                 /* the user may move and size it at run time */
};

struct GFObjectTypeDesc {
  int16_t type;                           /* GFObjectType */
  int16_t statement;                      /* statement keyword id (GFKW_STMT_*) */
  const WCHAR* keyword;                   /* the statement as written; Describe's TYPE */
  const GFKeywordEntry* keywords;         /* the statement's keyword table */
  const int16_t* keyword_count;
  const GFAttrTable* rows;                /* in the order the writer writes them */
  size_t size;                            /* bytes of the record */
  /* the attribute groups' members (NULL: the type has none), searched in this order */
  GFAttrSlot background;                  /* GFBackgroundAttrs */
  GFAttrSlot brush;                       /* GFBrushAttrs */
  GFAttrSlot pen;                         /* GFPenAttrs */
  GFAttrSlot font;                        /* GFFontRecord* */
  GFAttrSlot border;                      /* the BORDER root; NULL for none */
  GFAttrSlot alignment;                   /* the ALIGNMENT root of a text; NULL for none */
  uint16_t flags;                         /* GF_TF_*: the extent rule and the like */
  const WCHAR* close;                     /* what closes the written statement */
  const WCHAR* const* refused;            /* NULL-ended: keywords of the table that Modify
                                             refuses beyond ATTRIBUTES, NAME, BAND and TYPE */
  const WCHAR* const* unanswered;         /* NULL-ended: keywords of the shared rows that
                                             Describe does not answer for the type */
  GFObjectReader read;                    /* the statement reader */
};

/* One edit style of a column object: its code in the low byte of the edit-style word, the
 * rows of its yes/no options (bits above the code) and the facts the reader, the writer,
 * Describe, Modify, editing, painting and the HTML form share about it. A bit the style does
 * not have is 0, a keyword it does not have -1. The rows are gfEditStyles
 * (syntax/attr_tables.h). */
struct GFEditStyleDesc {
  uint32_t code;                          /* GF_EDIT_* */
  const WCHAR* word;                      /* edit.style's answer; its settings group's name */
  const WCHAR* prefix;                    /* its keywords' prefix ("edit.") */
  int16_t precedence;                     /* the reader's choice when keywords of several styles
                                             were read: the lowest wins; edit, the style of a
                                             statement naming none, is last */
  const GFAttrTable* options;             /* its yes/no options, each a bit of the word */
  uint32_t case_upper, case_lower;        /* its CASE bits (upper wins over lower) */
  int16_t case_keyword;                   /* the keyword of its CASE */
  int16_t limit_keyword;                  /* read into the object's limit (the edit mask's limit
                                             is its spin increment) */
  int16_t ime_keyword, input_keyword;     /* IMEMODE and INPUTEDITMODE: the input mode */
  const GFAttrTable* settings;            /* the rows of its settings record; NULL when its
                                             record (if any) is built by its own code */
  uint16_t settings_size;                 /* bytes of its settings record; 0: it has none */
  uint32_t display_only;                  /* the option of a cell that only shows its value */
  uint32_t required;                      /* the option asking for a value */
  uint32_t nil_is_null;                   /* the option that reads an empty text as null */
  uint32_t allow_edit;                    /* the option that lets a drop-down's text be typed */
  uint32_t code_table;                    /* the option that shows and takes code-table
                                             display values; GF_ES_CODE_TABLE_ALWAYS: its
                                             values always come from the code table */
};
/* code_table of the styles that always show code-table values. */
inline constexpr uint32_t GF_ES_CODE_TABLE_ALWAYS = GF_EDIT_CODE_MASK;

/* The row that reads keyword id (its own or its alias), also among the rows of groups;
 * NULL when none does. */
const GFAttrDesc* gfAttrFind(const GFAttrTable* table, int16_t id);
/* The record a row's member is in, from the record of the walk (NULL when it is absent). */
inline void* gfAttrRecordOf(const GFAttrDesc* row, const void* record) {
  if (!record) return nullptr;
  switch (row->record) {
    case GF_AR_SELF: return const_cast<void*>(record);
    case GF_AR_RICHTEXT: return ((const GFControl*)record)->richtext;
  }
  return nullptr;
}
/* The row's integer, yes/no or flag value in record (the member's width and signedness
 * kept; a flag answers 1 or 0). */
inline int32_t gfAttrGetInt(const GFAttrDesc* row, const void* record) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot) return 0;
  void* p = row->slot(at);
  switch (row->store) {
    case GF_AS_U8: return *(const uint8_t*)p;
    case GF_AS_I16: return *(const int16_t*)p;
    case GF_AS_I32: return *(const int32_t*)p;
    case GF_AS_FLAG16: return (*(const uint16_t*)p & row->bit) != 0;
    case GF_AS_FLAG32: return (*(const uint32_t*)p & row->bit) != 0;
    default: return 0;
  }
}
/* Stores an integer, yes/no or flag value in the member at p of a row of the store: the
 * member's width kept (yes/no as 0 or 1), a flag's bit set by a nonzero value and cleared
 * by zero; other stores take nothing. */
inline void gfAttrStoreInt(GFAttrStore store, uint32_t bit, void* p, int32_t value) {
  switch (store) {
    case GF_AS_U8: *(uint8_t*)p = (uint8_t)(value != 0); break;
    case GF_AS_I16: *(int16_t*)p = (int16_t)value; break;
    case GF_AS_I32: *(int32_t*)p = value; break;
    case GF_AS_FLAG16: {
      uint16_t* word = (uint16_t*)p;
      *word = value ? (uint16_t)(*word | bit) : (uint16_t)(*word & ~bit);
      break;
    }
    case GF_AS_FLAG32: {
      uint32_t* word = (uint32_t*)p;
      *word = value ? *word | bit : *word & ~bit;
      break;
    }
    default: break;
  }
}
void gfAttrSetInt(const GFAttrDesc* row, void* record, int32_t value);
/* The row's root or text in record. */
inline void* gfAttrGetPtr(const GFAttrDesc* row, const void* record) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot || row->store != GF_AS_PTR) return nullptr;
  return *(void**)row->slot(at);
}
void gfAttrSetPtr(const GFAttrDesc* row, void* record, void* value);
/* The value a word of the row's value list stands for (compared without case): true with
 * *value set, false when the list has no such word. */
bool gfAttrWordValue(const GFAttrDesc* row, const WCHAR* word, int32_t* value);
/* The word written for value: the first word of the value list that stands for it, else the
 * word of the row's default (NULL when the row has no list). */
const WCHAR* gfAttrWordOf(const GFAttrDesc* row, int32_t value);
/* The group record of a GF_AS_INLINE or GF_AS_RECORD row (NULL for an absent record). */
inline void* gfAttrGroupOf(const GFAttrDesc* row, const void* record) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot) return nullptr;
  if (row->store == GF_AS_INLINE) return row->slot(at);
  if (row->store == GF_AS_RECORD) return *(void**)row->slot(at);
  return nullptr;
}
/* Whether a row of the gate is written for control. */
inline bool gfAttrGateOpen(GFAttrGate gate, const GFControl* c) {
  switch (gate) {
    case GF_AG_ALWAYS: return true;
    case GF_AG_GRID: return c->processing == GF_STYLE_GRID || c->processing == GF_STYLE_CROSSTAB;
    case GF_AG_LABEL: return c->processing == GF_STYLE_LABEL;
    case GF_AG_NOT_LABEL: return c->processing != GF_STYLE_LABEL;
    case GF_AG_RICHTEXT: return c->processing == GF_STYLE_RICHTEXT;
    case GF_AG_PRINT_COLUMNS: return c->print_columns > 1;
    case GF_AG_ROWS_PER_DETAIL: return c->rows_per_detail != 1;
  }
  return false;
}

#endif
