/* describe_internal.h - what the Describe files share: the answer forms, the name lists,
 * the lookup of an attribute's descriptor row by name, and the readers of each target
 * (drawing objects, columns, the Gridform itself). */
#ifndef GF_PROPS_DESCRIBE_INTERNAL_H
#define GF_PROPS_DESCRIBE_INTERNAL_H

#include "data/data.h"
#include "expr/expr.h"
#include "model/attrdesc.h"
#include "props/props.h"

#define GF_DESCRIBE_NAME_MAX 127          /* an item's identifier is cut to this length */

/* ---- Answer forms (describe.cpp) ----------------------------------------------------
 * Each appends one answer, after an LF when something was appended before in the run. */
void gfAnswerSeparator(GFDescribeContext* d);
void gfAnswerText(GFDescribeContext* d, const WCHAR* text);       /* NULL gives "" */
void gfAnswerNumber(GFDescribeContext* d, int32_t value);          /* "%ld" */
void gfAnswerYesNo(GFDescribeContext* d, int value);
void gfAnswerFlag(GFDescribeContext* d, int value);                /* "1" or "0" */
/* The source text of a root; "?" without one; quoted (with "~" before each double quote)
 * when it holds "?", "!", TAB or LF or begins with a double quote. */
void gfAnswerAttr(GFDescribeContext* d, const GFAttrValue* root);
void gfAnswerEscaped(GFDescribeContext* d, const WCHAR* text);     /* gfSyntaxEscape first */
/* Appends text as it stands, without the separator. */
void gfAnswerRaw(GFDescribeContext* d, const WCHAR* text);
/* The listed keywords of a table, lower-cased, TAB before each but entry 0 of a first
 * table (the TAB rule looks at the entry's position, not at what was written). */
void gfDescribeAttrNames(GFDescribeContext* d, const GFKeywordEntry* table, int16_t count,
                         int first);

/* ---- Descriptor rows by name (describe.cpp) ----------------------------------------- */

/* The row named name (case ignored) among table's rows and their groups, and in *record
 * the record its value is read from (NULL when the group's record is absent, as a font
 * record an object does not have). NULL when no row has the name. */
const GFAttrDesc* gfDescribeFindRow(const GFAttrTable* table, const void* record,
                                    const WCHAR* name, const void** at);

/* Answers row in the form its row gives (model/attrdesc.h), its value read from the record
 * at; object is the drawing object for the forms its hooks answer (band, slide, ...), NULL
 * for the Gridform's rows. 0, or 1 when the item fails: a row Describe does not answer, or
 * a rich-text form outside the rich-text style. */
[[nodiscard]] int gfDescribeAnswerRow(GFDescribeContext* d, const GFAttrDesc* row, const void* at,
                        const GFObject* object);

/* ---- Readers: 0 answered, 1 the item fails --------------------------------------------- */

[[nodiscard]] int gfDescribeObject(GFDescribeContext* d, GFObject* object, const WCHAR* attribute);
[[nodiscard]] int gfDescribeColumn(GFDescribeContext* d, GFObject* object, const WCHAR* attribute, int column);
[[nodiscard]] int gfDescribeGridform(GFDescribeContext* d, const WCHAR* attribute);
/* The band name of an object ("detail", "header[2]", "trailer.1", ...), "?" when none. */
void gfDescribeBandName(GFDescribeContext* d, const GFObject* object);
/* The answers every drawing object gives the same way (name, band, slide, flags, ...):
 * GF_NOT_AN_ATTRIBUTE when the attribute is none of them. */
[[nodiscard]] int gfDescribeCommon(GFDescribeContext* d, GFObject* object, const WCHAR* attribute);
/* The background and font groups: GF_NOT_AN_ATTRIBUTE not a keyword of the group, else 0. */
[[nodiscard]] int gfDescribeGroup(GFDescribeContext* d, GFObject* object, const GFAttrTable* rows,
                    const GFKeywordEntry* table, int16_t count, const WCHAR* attribute);
/* A generated unique name for an unnamed object, or for an unnamed column when object is
 * NULL; NULL when memory ran out. */
WCHAR* gfDescribeNameObject(GFDescribeContext* d, GFObject* object, int column);

/* The band and attribute ("height", "color" or "pointer") a gridform keyword such as
 * detail.height names; header stands for the header keywords. *attribute is NULL when the
 * keyword names no band attribute (the band answered may be NULL when the Gridform lacks it). */
GFBand* gfBandOfKeyword(const GFControl* c, int16_t id, GFBand* header, const WCHAR** attribute);

#endif
