/* clientscript.h - the client script of interactive pages: the runtime template, the
 * script-file references, and the translation of expressions into JavaScript functions. */
#ifndef GF_HTML_CLIENTSCRIPT_H
#define GF_HTML_CLIENTSCRIPT_H

#include <string>
#include <vector>

#include "expr/expr.h"
#include "html/html.h"

/* ---- The client runtime template ------------------------------------------------------
 * The template of every client script section (docs/client-script.md): the runtime files
 * embedded in the library, made into one template text once. NULL only when memory ran out
 * while it was made. */
const WCHAR* gfHtmlClientTemplate(void);
/* The runtime file embedded under name ("common.js", "date.js", "number.js", "string.js",
 * "functions.js", "page.jst") as UTF-8, or NULL; *size receives its length in bytes. */
const char* gfHtmlRuntimeFile(const char* name, size_t* size);
/* One runtime JavaScript file made into template text: its marker comments become section
 * and option directives, every other "$" and "#" is escaped. */
std::u16string gfHtmlRuntimeToTemplate(const std::u16string& script);
/* The template resource of the id (400: the client runtime), as LoadTemplate reads it. */
const WCHAR* gfHtmlLoadTemplateResource(int id);

/* ---- Script files ----------------------------------------------------------------------
 * A script file named by the settings stands in for its sections: a SCRIPT element with its
 * URL is written once per page. inside_script: a script block is open, closed before and
 * opened again after. 0 when the file is configured (referenced now or before), 0x80000000
 * when the settings name no such file. */
int32_t gfHtmlIncludeCommonJS(GFHtmlSettings* settings, int inside_script);
int32_t gfHtmlIncludeDateJS(GFHtmlSettings* settings, int inside_script);
int32_t gfHtmlIncludeNumberJS(GFHtmlSettings* settings, int inside_script);
int32_t gfHtmlIncludeStringJS(GFHtmlSettings* settings, int inside_script);
int32_t gfHtmlIncludeUserJS(GFHtmlSettings* settings, int inside_script);
/* resourceBase and name joined ("/" between them unless one is there; a name with "//" as it
 * stands) into buffer of capacity characters: 0, or 0x80004005 when it would not fit. */
int32_t gfHtmlJoinUrl(const GFHtmlSettings* settings, const WCHAR* name, WCHAR* buffer, int32_t capacity);
/* The file kind whose script file may stand in for a section: 1 common, 2 date, 3 number,
 * 4 string; 0 for a section that is always written from the template. */
int gfHtmlSectionFileKind(const WCHAR* section);

/* ---- Expressions in JavaScript ----------------------------------------------------------
 * One translation: the statements of the body of an expression function, the temporaries
 * they declare and the runtime sections they need. */
struct GFJsContext {
  GFControl* control;
  GFWideText statements;
  int32_t javaScript40;                   /* the 4.0-level forms (LIKE, MATCH, ASC, CHAR) */
  std::vector<std::u16string>* sections;  /* the caller's list of sections needed */
  int32_t temps;                          /* temporaries made so far */
  int32_t indent;                         /* statement lines start with four blanks a level */
  int32_t untranslatable;                 /* some part has no JavaScript form */
};
void gfJsContextInit(GFJsContext* context, GFControl* control, int java_script40);
void gfJsContextFree(GFJsContext* context);
/* Result types of gfExprToJS. */
#define GF_JS_BOOLEAN 0
#define GF_JS_STRING 1
#define GF_JS_NUMBER 2
#define GF_JS_FORMAT 3
#define GF_JS_INTEGER 4
#define GF_JS_DATETIME 5
/* The statements that set target to the value of expression (an attribute root or any node)
 * as the result type: the context's statements text, or NULL when the expression has no
 * JavaScript form. The sections the statements need are appended to sections. */
const WCHAR* gfExprToJS(GFJsContext* context, int type, const GFExprNode* expression, const WCHAR* target,
                        std::vector<std::u16string>* sections);
/* "/" "*", the expression's source text (a comment's end inside it cannot end the comment),
 * "*" "/" and a line break. */
void gfJsWriteSourceComment(GFJsContext* context, GFWideText* output, const GFExprNode* expression);

#endif
