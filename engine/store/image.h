/* image.h - the compiled object image ("PGF0900"): its record kinds as schema tables (size,
 * references and the kind each names, fields written as 0 or reset at load, swapped
 * scalars, counted parts, the layouts of expression nodes and object type parts), and the
 * walk over an image that the reader's checks, the byte-order swap and the conformance
 * checker share. Images come from outside: the walk checks every count, length and
 * reference against the bytes present and never recurses. */
#ifndef GF_STORE_IMAGE_H
#define GF_STORE_IMAGE_H

#include <cstddef>
#include <cstdint>

#include "data/records.h"
#include "expr/expr.h"
#include "qxvm25.h"
#include "model/model.h"
#include "model/objects.h"

#define GF_IMAGE_SIGNATURE "PGF0900"      /* first 7 bytes of an image */
#define GF_IMAGE_HEADER 12                /* signature, order byte, record count */

/* ---- The numbers an image holds ------------------------------------------------------------
 * An image keeps object types, edit-style codes, column types and expression node kinds as
 * numbers. The schema and the walk name them by the engine's names; these checks hold the
 * names to the image's numbers. */
static_assert(GF_OBJ_BITMAP == 0 && GF_OBJ_COLUMN == 1 && GF_OBJ_COMPUTE == 2 &&
                  GF_OBJ_ELLIPSE == 3 && GF_OBJ_LINE == 4 && GF_OBJ_RECTANGLE == 5 &&
                  GF_OBJ_ROUNDRECTANGLE == 6 && GF_OBJ_TEXT == 7 && GF_OBJ_TABLEBLOB == 8 &&
                  GF_OBJ_GRAPH == 9 && GF_OBJ_CROSSTAB == 10 && GF_OBJ_REPORT == 11 &&
                  GF_OBJ_OLE == 12 && GF_OBJ_BUTTON == 13 && GF_OBJ_GROUPBOX == 14 &&
                  GF_OBJECT_TYPES == 15,
              "the object types are the image's type numbers 0 to 14");
static_assert(GF_EDIT_EDIT == 0x1 && GF_EDIT_DDLB == 0x2 && GF_EDIT_CHECKBOX == 0x4 &&
                  GF_EDIT_RADIO == 0x8 && GF_EDIT_DDGF == 0x10 && GF_EDIT_MASK == 0x20,
              "the edit-style codes are the image's edit-style bits");
static_assert(GF_TYPE_CHAR == 1 && GF_TYPE_NUMBER == 2 && GF_TYPE_DATETIME == 3 &&
                  GF_TYPE_DATE == 4 && GF_TYPE_TIME == 5 && GF_TYPE_TIMESTAMP == 6 &&
                  GF_TYPE_DECIMAL == 10 && GF_TYPE_REAL == 11 && GF_TYPE_LONG == 12 &&
                  GF_TYPE_ULONG == 13,
              "the column types are the image's type numbers");
static_assert(GF_EK_KIND_COUNT == 276, "the image's node kinds are 0 to 275");

#define GF_IMAGE_OLE_LINKED 1             /* an ole object's link kind (type part 88) that
                                             holds a link record (type part 84) */

/* The edit styles that keep a settings record, in the order an image tries them. */
inline constexpr uint32_t gfImageEditStyles[] = {GF_EDIT_DDGF, GF_EDIT_EDIT, GF_EDIT_MASK,
                                                 GF_EDIT_CHECKBOX};
#define GF_IMAGE_EDIT_STYLES 4
/* The edit style whose settings record a column's edit-style word names in an image: the
 * first of gfImageEditStyles whose bit the word holds; 0 for none (no record). */
inline uint32_t gfImageEditStyleRecord(uint32_t word) {
  for (uint32_t style : gfImageEditStyles)
    if (word & style) return style;
  return 0;
}

/* Record kinds of an image. */
enum GFImageKind : uint8_t {
  GF_IK_NONE = 0,
  GF_IK_CONTROL,                          /* record 1, 924 bytes */
  GF_IK_TABLE,                            /* 272 + 64 per column, columns at 234 */
  GF_IK_BAND,                             /* 64 */
  GF_IK_GROUP,                            /* 40 + 4n, n at 30 */
  GF_IK_OBJECT,                           /* by the type at 32 */
  GF_IK_FONT,                             /* 60 */
  GF_IK_VALUE_LIST,                       /* 16 + 8n, n at 12 */
  GF_IK_EDIT_STYLE,                       /* by the edit-style bit (the variant) */
  GF_IK_EXPR,                             /* by the node kind at 0 */
  GF_IK_ARG_LIST,                         /* 4 + 8n */
  GF_IK_REF_TEXT,                         /* reference count, text, 2 spare bytes */
  GF_IK_TEXT,                             /* UTF-16 with its NUL */
  GF_IK_EXPR_LIST,                        /* 4 + 4n */
  GF_IK_COUNT_LIST,                       /* 4 + 4n, words written as 0 */
  GF_IK_OBJECT_LIST,                      /* 16 */
  GF_IK_SORT_LIST,                        /* 4 + 8n */
  GF_IK_NAMED_LIST,                       /* 4 + 8n */
  GF_IK_SHORT_LIST,                       /* 2 + 2n */
  GF_IK_TEXT_LIST,                        /* 4 + 4n */
  GF_IK_PROC_SET,                         /* 12 */
  GF_IK_PROC,                             /* 12 */
  GF_IK_PARAM_LIST,                       /* 4 + 20n */
  GF_IK_COLUMN_LINK,                      /* 8 */
  GF_IK_ROW_ARRAY,                        /* 4 per row (the table's row count) */
  GF_IK_ROW,                              /* 4 per column (the table's column count) */
  GF_IK_VALUE,                            /* typed value by the column type (the variant) */
  GF_IK_HTMLTABLE,                        /* 28 */
  GF_IK_HTMLGEN,                          /* 92 */
  GF_IK_RICHTEXT,                         /* 60 */
  GF_IK_TEMPLATES,                        /* the template list: template to use, first template (8) */
  GF_IK_OLE_LINK,                         /* 16 */
  /* Kinds of our own: the same byte form as a kind above, a different record in memory. */
  GF_IK_NEST_ARGS,                        /* an expression list held as the nest arguments */
  GF_IK_ARG_REFS,                         /* a named-entry list held as the argument references */
  GF_IK_TEMPLATE,                         /* one export template: name, text, next (12) */
  GF_IK_COUNT
};

/* What a field of a record is. */
enum GFImageOp : uint8_t {
  GF_IO_REF,                              /* unsigned 32-bit record number; arg: the kind */
  GF_IO_ZERO,                             /* 32-bit word written as 0 */
  GF_IO_SWAP16,                           /* signed or unsigned 16-bit */
  GF_IO_SWAP32,                           /* signed or unsigned 32-bit */
  GF_IO_SWAP64,                           /* double */
  GF_IO_RESET32,                          /* 32-bit word set to 0 at load */
  GF_IO_RESET16                           /* 16-bit word set to arg at load */
};

struct GFImageField {
  uint16_t offset;                        /* from the start of the record (or entry) */
  uint8_t op;                             /* GFImageOp */
  int8_t arg;                             /* GF_IO_REF: the kind; GF_IO_RESET16: the value */
};

/* How a field of an image record stands in our record in memory. The image's offsets are
 * the Part's where it places the field; our fields it does not place take bytes it leaves
 * unlisted (and are listed in the schema from then on, so the walk follows and swaps them). */
enum GFMemberOp : uint8_t {
  GF_MO_REF,                              /* pointer <-> unsigned 32-bit record number (in the
                                             loader's programs width 1: the walk names the record
                                             here; 0: by a rule of its own, before) */
  GF_MO_EMBED,                            /* a record embedded in ours <-> its record number */
  GF_MO_INT,                              /* integer: image width 1, 2 or 4, memory width mwidth */
  GF_MO_F64,                              /* double */
  GF_MO_DATETIME,                         /* 12-byte date and time: 32-bit, 16-bit, 6 bytes */
  GF_MO_COPY,                             /* bytes copied as they stand (width: how many): a
                                             run of members whose image and memory forms are
                                             the same, in the loader's programs only */
  GF_MO_NAME,                             /* a reference no member of ours holds: followed
                                             and checked only, in the loader's programs only */
  GF_MO_NODE,                             /* a reference member naming an expression node,
                                             in the loader's programs only (its hot case);
                                             width: the node steps in a row from it */
  GF_MO_TEXT,                             /* a reference member naming a text, in the
                                             loader's programs only (texts are most records) */
  GF_MO_LINK                              /* a reference member naming a record of a kind
                                             that is held by any number of members and never
                                             embedded (objects, fonts, ...): only its address,
                                             in the loader's programs only */
};

#define GF_REF_ROOT 1                     /* the reference names an attribute root */

struct GFImageMember {
  uint16_t at;                            /* image offset in the record (or entry) */
  uint8_t op;                             /* GFMemberOp */
  uint8_t width;                          /* GF_MO_INT: bytes in the image */
  uint8_t kind;                           /* GF_MO_REF, GF_MO_EMBED: the target's kind */
  uint8_t mwidth;                         /* GF_MO_INT: bytes in memory (signed);
                                             GF_MO_REF: GF_REF_ROOT or 0 */
  uint16_t member;                        /* offset in our record (or entry) */
};

/* Our record of a layout: its members and where its counted entries live. */
struct GFImageMap {
  const GFImageMember* fields;
  uint16_t field_count;
  const GFImageMember* entry_fields;
  uint16_t entry_field_count;
  uint32_t size;                          /* bytes of our record before inline entries */
  int32_t entries_pointer;                /* -1: entries follow our record at `size`; else
                                             the member that points at a block of them */
  uint32_t entry_size;                    /* bytes of one entry in memory */
};

/* The loader's program of a layout: one list of steps over a record that checks, follows and
 * fills at once, sorted by image offset. Our members (runs that copy as they stand joined
 * into GF_MO_COPY), and the references no member holds as GF_MO_NAME. A record shorter than
 * `extent` (an older image) takes the `short_steps`, members one by one, each step only
 * where the record holds it. */
struct GFImageProgram {
  const GFImageMember* steps;
  uint16_t count;
  const GFImageMember* short_steps;
  uint16_t short_count;
  const GFImageMember* entry_steps;       /* of one counted entry (always whole) */
  uint16_t entry_count;
  uint32_t extent;                        /* image bytes the fixed steps reach */
  /* The fixed steps of a whole record split by what they do, each list in image order: the
   * copies, the references to expression nodes, to texts, the address-only references, and
   * the rest. A whole record's steps touch disjoint bytes of its block, and none of the first
   * four kinds is embedded or placed late, so the lists run one after the other. */
  const GFImageMember* copies;            /* kind: 0 one byte, 1 two or three, 2 four to
                                             seven, 3 eight to sixteen, 4 more */
  uint16_t copy_count;
  const GFImageMember* nodes;
  uint16_t node_count;
  const GFImageMember* texts;             /* references to texts (GF_MO_TEXT) */
  uint16_t text_count;
  const GFImageMember* links;             /* address-only references (GF_MO_LINK) */
  uint16_t link_count;
  const GFImageMember* rest;
  uint16_t rest_count;
};

/* The schema of one layout: fixed fields, and for counted kinds the entries that follow. */
struct GFImageLayout {
  const GFImageField* fields;
  uint16_t field_count;
  uint32_t size;                          /* bytes before the entries (the fixed size) */
  int16_t count_at;                       /* offset of the 16-bit entry count; -1 none */
  uint8_t count_unsigned;                 /* 1: the count is unsigned */
  uint16_t entries_at;                    /* offset of the first entry */
  uint16_t entry_size;
  const GFImageField* entry_fields;
  uint16_t entry_field_count;
  const GFImageMap* map;                  /* our record; NULL when none stands for it */
  uint32_t full_size;                     /* bytes the writer writes: size, and our own fields
                                             after it (a shorter record reads them as 0) */
  /* The fields a walk in this machine's order looks at: references and words written as 0
   * (the scalars matter only to a swap). */
  const GFImageField* check_fields;
  uint16_t check_count;
  const GFImageField* entry_check_fields;
  uint16_t entry_check_count;
  GFImageProgram load;                    /* the loader's steps */
};

/* The schema of a kind; variant picks the object type, node kind, edit-style bit or value
 * type. NULL when the kind or variant has none (an unknown object type or node kind). */
const GFImageLayout* gfImageLayout(int kind, int variant);
/* Faults found while the tables were built (a member over a listed field of another kind,
 * a record grown past its size): 0 in a sound build; the reason of the first in `first`. */
int gfImageSchemaFaults(const char** first);

/* ---- The walk ---------------------------------------------------------------------------- */

/* What the walk does besides checking. */
enum GFImageWalkMode {
  GF_WALK_CHECK = 0,                      /* the image is in this machine's order */
  GF_WALK_FROM_OTHER = 1,                 /* other order: every listed scalar is swapped in place first */
  GF_WALK_TO_OTHER = 2                    /* this order: every listed scalar is swapped after use */
};

/* One record as the walk found it. */
struct GFImageRecord {
  uint32_t offset;                        /* of its bytes in the image */
  uint32_t length;
  uint8_t kind;                           /* GFImageKind; 0 while not reached */
  uint8_t holds;                          /* a load's marks of who holds it (image_fixup.cpp) */
  int16_t variant;
  int32_t count;                          /* entries of a counted kind */
  const GFImageLayout* layout;            /* read by; NULL for texts and the table's rows */
  uint8_t* block;                         /* a load's block of our form for it, or NULL */
};

/* The result of a walk. */
struct GFImageWalk {
  uint32_t count;                         /* records */
  GFImageRecord* records;                 /* count entries, [0] for record 1 (malloc) */
  uint32_t reached;                       /* records reached from record 1 */
  uint32_t nonzero_written_zero;          /* fields listed as written as 0 that were not */
  char error[96];                         /* why the image was refused */
};

/* Walks the image of size bytes from record 1 along every reference, by the schema: the
 * header, the record count against the bytes present (before anything is allocated), every
 * length, every reference (0 or a record of the image, of one kind only), every record at
 * least as long as its kind needs, counts against lengths, texts ending in their NUL, known
 * node kinds and object types. In the swapping modes the listed scalars, the count, the
 * lengths and the references are swapped in place. Answers 1, or 0 with the reason in
 * walk->error; walk->records is freed by gfImageWalkFree either way. */
int gfImageWalkRun(uint8_t* image, size_t size, int mode, GFImageWalk* walk);
void gfImageWalkFree(GFImageWalk* walk);

/* ---- Rectangle lists and units ------------------------------------------------------------- */

/* The stored rectangle list of an object (its text) as entries (model/model.h) in heap, in reverse order of
 * the text: numbers taken five at a time (id, x, y, width, height; missing ones 0), x and
 * width converted from horizontal units to pixels, y and height from vertical units. NULL for
 * an empty text, a text without digits, or out of memory (the entries made are freed). */
GFRectEntry* gfParseRectList(VM_HEAP heap, VM_GROUP group, const WCHAR* text);
/* Gridform-unit conversions by kind: 1 horizontal pixels to units, 2 vertical pixels to
 * units, 3 horizontal units to pixels, 4 vertical units to pixels, at the screen's
 * resolution read on each call (gfUnitsToPixelsAt); rounded half away from zero. Any other
 * kind answers 0. */
int32_t gfConvertUnits(int32_t value, int kind);

#endif
