/* info.h - what the files of the design-tool information interface share: the texts of an
 * object's attributes read through its type's descriptor rows, the flag words, the blocks
 * an information context makes and frees at its end, and sort lists as records. */
#ifndef GF_API_INFO_H
#define GF_API_INFO_H

#include "data/data.h"
#include "expr/expr.h"
#include "model/attrdesc.h"

/* The source text of the attribute keyword of object (its type's descriptor rows, their
 * groups included): a root's text as written, or the text a text row keeps; NULL when the
 * object has none (or its type no such row). */
const WCHAR* gfInfoAttrText(const GFObject* object, const WCHAR* keyword);
/* The same among table's rows for a record that is not a drawing object (a graph's text
 * part or axis). */
const WCHAR* gfInfoRowText(const GFAttrTable* table, const void* record, const WCHAR* keyword);
/* The integer, yes/no or flag value of the attribute keyword of object; 0 without one. */
int32_t gfInfoAttrInt(const GFObject* object, const WCHAR* keyword);
/* The source text of a root; NULL for none. */
inline const WCHAR* gfInfoRootText(const GFAttrValue* root) { return root ? root->source : nullptr; }
/* Whether a flag of the object's flag word is set: 1 or 0. */
inline int32_t gfInfoFlag(const GFObject* object, uint16_t flag) { return (object->flags & flag) != 0; }

/* A zeroed block of bytes in the context's heap and group, listed to be freed by gfInfoEnd;
 * NULL when out of memory. */
void* gfInfoAlloc(GFInfoContext* context, size_t bytes);
/* A copy of text listed the same way; NULL for NULL or out of memory. */
WCHAR* gfInfoCopy(GFInfoContext* context, const WCHAR* text, int32_t length = -1);
/* The sort record of compiled sort keys, a block of the context; NULL without keys. */
GFInfoSort* gfInfoSortRecord(GFInfoContext* context, GFSortKeys* keys);
/* The result type a record gives an expression: 2 number, 3 datetime, 5 time, 1 other. */
int16_t gfInfoResultType(const GFAttrValue* root);

#endif
