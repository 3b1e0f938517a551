/* props.h - what property access and syntax generation offer the other subsystems:
 * the describe context used by the syntax writer and the escaping of quoted texts. */
#ifndef GF_PROPS_PROPS_H
#define GF_PROPS_PROPS_H

#include "model/objects.h"

struct GFDescribeContext {
  VM_HEAP scratch_heap;                   /* escaped copies and other temporary texts */
  VM_GROUP scratch_group;
  GFControl* control;                     /* the control being described */
  WCHAR* text;                            /* output text */
  int32_t capacity;                       /* in characters; 0: nothing written yet */
  int32_t length;
  VM_HEAP out_heap;                       /* memory of the output text */
  VM_GROUP out_group;
};

/* A copy of text in the scratch memory with a "~" before every double quote, backslash
 * and tilde; NULL gives an empty text. The caller frees it. */
WCHAR* gfSyntaxEscape(GFDescribeContext* context, const WCHAR* text);

/* The syntax writer: appends the whole syntax of the context's control. 0, or -1 when
 * memory ran out (the output text is then freed and NULL, its capacity GF_TEXT_FAILED). */
QX_EXPORT int gfGenerateSyntax(GFDescribeContext* context);
void gfSyntaxWriteBand(GFDescribeContext* context, const WCHAR* name, const GFBand* band);
/* The retrieve text with its argument references restored, a new text in the control's
 * heap (NULL when there is none). */
WCHAR* gfRetrieveTextWithArgs(GFDescribeContext* context, int merge);
/* name="text" (escaped) and one blank, when text is set. */
void gfSyntaxWriteText(GFDescribeContext* context, const WCHAR* name, const WCHAR* text);

/* name="source" of a compiled root (escaped), else of the kept text, and one blank;
 * nothing when both are absent. */
void gfSyntaxWriteRoot(GFDescribeContext* context, const WCHAR* name, const GFAttrValue* root,
                       const WCHAR* text);
/* Sections of the writer (writer_groups.cpp): the group statements, the data statement
 * of the rows kept in the syntax, and the HTML settings (nothing when NULL). */
void gfSyntaxWriteGroups(GFDescribeContext* context);
void gfSyntaxWriteData(GFDescribeContext* context);
struct GFHtmlTableAttrs;
struct GFHtmlGenAttrs;
void gfSyntaxWriteHtmlTable(GFDescribeContext* context, const GFHtmlTableAttrs* settings);
void gfSyntaxWriteHtmlGen(GFDescribeContext* context, const GFHtmlGenAttrs* settings);

/* ---- Writers of the drawing objects -------------------------------------------------------------------------- */

/* name="source" (escaped) and one blank, when the root is present. */
void gfSyntaxWriteAttr(GFDescribeContext* context, const GFAttrValue* attribute,
                       const WCHAR* name);
/* Writes the statements of the objects of a list from first on (run-time objects skipped). */
void gfSyntaxWriteObjects(GFDescribeContext* context, const GFObject* first);
/* All object statements of the control, band by band in the writer's order. */
void gfSyntaxWriteAllObjects(GFDescribeContext* context);

/* Seams filled by property access: gfDescribeRun, gfModify, gfModifyTable, gfCodeTableText,
 * gfNestArgumentsText, gfUpdateArgsText. */

#endif
