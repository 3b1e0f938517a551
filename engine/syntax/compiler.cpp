/* compiler.cpp - the syntax compiler: gfCompile makes a control record from object syntax
 * text. It holds the compiler frame (heap, temporary group, error reporting), the release
 * clause, the statement loop, the token readers every statement uses and the resolution
 * pass that runs after the last statement. */
#include <limits.h>
#include <string.h>

#include "data/crosstab_source.h"
#include "data/diskstore.h"
#include "data/reports.h"
#include "expr/expr.h"
#include "model/events.h"
#include "model/model.h"
#include "model/objects.h"
#include "syntax/attr_tables.h"
#include "syntax/syntax.h"

#define GF_TITLE_MAX 32                  /* longest message box title loaded */
#define GF_INT_TOKEN_MAX 255             /* longest integer token read */
#define GF_SHORT_TOKEN_SIZE 256          /* units of a name or string read in place */
#define GF_SXEXPORT u"$SXExport"         /* prefix of the skipped export lines */
#define GF_SXEXPORT_LENGTH 9

/* ---- Token readers ------------------------------------------------------------------- */

/* Takes a punctuation token when it is text; leaves any other token where it is. */
int gfSyntaxAcceptPunct(GFParseContext* context, const WCHAR* text) {
  return vm_scan_accept_text(context->scanner, VM_TOK_PUNCT, text);
}

int gfSyntaxExpectEquals(GFParseContext* context) {
  if (gfSyntaxAcceptPunct(context, u"=")) return 0;
  gfSyntaxReason(context, u"'=' expected after the attribute's name");
  return 1;
}
int gfSyntaxExpectSemicolon(GFParseContext* context) {
  return gfSyntaxAcceptPunct(context, u";") ? 0 : 1;
}

/* Takes the next token when it is of kind or other_kind (-1: none) and answers true, its
 * text copied into buffer (size units with the zero) and its units into *length (-1: longer
 * than buffer holds). A token read from the text is copied from it in place: no block is
 * made for it. Otherwise false and nothing is taken. */
static bool take_text(VmScanner* s, int kind, int other_kind, WCHAR* buffer, int32_t size,
                      int32_t* length) {
  int next = vm_scan_take_text(s, kind, buffer, size, length);
  if (next != kind) {
    if (other_kind < 0 || next != other_kind) return false;
    if (vm_scan_take_text(s, other_kind, buffer, size, length) != other_kind) return false;
  }
  if (*length < 0) vm_scan_accept(s, next);   /* too long for the buffer: taken all the same */
  return true;
}

/* Converts the length digits at text of an integer; false when they do not fit a signed
 * 32 bits. */
static bool convert_int(const WCHAR* text, int32_t length, bool negative, int32_t* out) {
  int64_t value = 0;
  for (int32_t i = 0; i < length; i++) {
    WCHAR c = text[i];
    if (c < u'0' || c > u'9') return false;
    value = value * 10 + (c - u'0');
    if (value > (int64_t)INT32_MAX + 1) return false;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  *out = (int32_t)value;
  return true;
}

/*
** Reads a number token of one of two kinds in the shape shared by integers and numbers:
** an optional "(", one optional punctuation mark ("-" negates, others are dropped), the
** token, and after a "(" a ")" when present. Answers whether the token was there; its text
** is in buffer (GF_INT_TOKEN_MAX + 1 units), its length in *length (-1: longer).
*/
static bool read_signed(GFParseContext* context, int kind, int other_kind, bool* negative,
                        WCHAR* buffer, int32_t* length) {
  VmScanner* s = context->scanner;
  *negative = false;
  if (take_text(s, kind, other_kind, buffer, GF_INT_TOKEN_MAX + 1, length)) return true;  /* bare */
  bool paren = vm_scan_accept(s, VM_TOK_LPAREN);
  WCHAR sign[2];
  int32_t sign_length;
  *negative = take_text(s, VM_TOK_PUNCT, -1, sign, 2, &sign_length) && sign_length == 1 &&
              sign[0] == u'-';
  if (!take_text(s, kind, other_kind, buffer, GF_INT_TOKEN_MAX + 1, length)) return false;
  if (paren) vm_scan_accept(s, VM_TOK_RPAREN);
  return true;
}

/* Reads an integer value; 0, or 1 on an error with out unchanged. A value outside 32 bits
 * is an error rather than a silent wrap. */
int gfSyntaxReadInt(GFParseContext* context, int32_t* out) {
  bool negative;
  WCHAR text[GF_INT_TOKEN_MAX + 1];
  int32_t length, value;
  if (!read_signed(context, VM_TOK_INT, -1, &negative, text, &length)) return 1;
  if (length < 0 || !convert_int(text, length, negative, &value)) return 1;
  *out = value;
  return 0;
}

int gfSyntaxIntOf(const WCHAR* digits, int32_t length, int32_t* out) {
  return convert_int(digits, length, false, out) ? 0 : 1;
}

/* Reads a number (an integer is accepted too), rounded to single precision. */
int gfSyntaxReadNumber(GFParseContext* context, double* out) {
  bool negative;
  WCHAR text[GF_INT_TOKEN_MAX + 1];
  int32_t length;
  if (!read_signed(context, VM_TOK_NUMBER, VM_TOK_INT, &negative, text, &length)) return 1;
  if (length < 0) return 1;
  for (WCHAR* p = text; *p; p++)
    if (*p == u',') *p = u'.';  /* a device decimal separator */
  const WCHAR* end = nullptr;
  double value = qx_wcstod(text, &end);
  if (!end || *end != 0) return 1;
  *out = (double)(float)(negative ? -value : value);
  return 0;
}

/* A copy of the next token's text when it is of the kind, in the control's heap: read in
 * place when short, else through a token of its own. NULL when no such token follows or the
 * heap is out of memory. */
static WCHAR* read_copy(GFParseContext* context, int kind) {
  WCHAR text[GF_SHORT_TOKEN_SIZE];
  int32_t length;
  if (vm_scan_take_text(context->scanner, kind, text, GF_SHORT_TOKEN_SIZE, &length) != kind) return nullptr;
  if (length >= 0) return vm_mem_strdup(context->heap, text, 0);
  VmToken* token = vm_scan_take(context->scanner, kind);
  if (!token) return nullptr;
  WCHAR* copy = vm_mem_strdup(context->heap, token->text, 0);
  vm_token_release(context->heap, token);
  return copy;
}

/* Folds the length units of a name to lower case in place as CharLowerW does: ASCII here,
 * a name holding any other unit through it. */
void gfSyntaxLowerName(WCHAR* name, int32_t length) {
  bool other = false;
  for (int32_t i = 0; i < length; i++) {
    WCHAR c = name[i];
    if ((unsigned)(c - u'A') < 26u) name[i] = (WCHAR)(c + 32);
    else if (c >= 0x80) other = true;
  }
  if (other) CharLowerW(name);
}

int32_t gfSyntaxReadNameIn(GFParseContext* context, WCHAR* buffer, int32_t size) {
  int32_t length;
  if (vm_scan_take_text(context->scanner, VM_TOK_IDENT, buffer, size, &length) != VM_TOK_IDENT)
    return -1;
  if (length < 0) return -2;
  gfSyntaxLowerName(buffer, length);
  return length;
}

WCHAR* gfSyntaxNameOf(GFParseContext* context, WCHAR* name, int32_t length, int* error) {
  /* lowered as it is copied: ASCII letters here, the rest by CharLowerW on the copy */
  WCHAR* copy = (WCHAR*)vm_mem_alloc(context->heap, ((size_t)length + 1) * sizeof(WCHAR), 0);
  if (!copy) {
    *error = 1;
    return nullptr;
  }
  bool other = false;
  for (int32_t i = 0; i < length; i++) {
    WCHAR c = name[i];
    copy[i] = (unsigned)(c - u'A') < 26u ? (WCHAR)(c + 32) : c;
    other |= c >= 0x80;
  }
  copy[length] = 0;
  if (other) CharLowerW(copy);
  return copy;
}

/* A lower-cased copy of an identifier in the control's heap, or NULL with *error set. */
WCHAR* gfSyntaxReadName(GFParseContext* context, int* error) {
  WCHAR text[GF_SHORT_TOKEN_SIZE];
  WCHAR* name = nullptr;
  int32_t length = gfSyntaxReadNameIn(context, text, GF_SHORT_TOKEN_SIZE);
  if (length >= 0) {
    name = vm_mem_strdup(context->heap, text, 0);
  } else if (length == -2 && (name = read_copy(context, VM_TOK_IDENT))) {
    CharLowerW(name);
  }
  if (!name) *error = 1;
  return name;
}

/* A copy of a string token's text in the control's heap; NULL when no string follows. */
WCHAR* gfSyntaxReadString(GFParseContext* context) { return read_copy(context, VM_TOK_STRING); }

VmToken* gfSyntaxTakeString(GFParseContext* context) {
  return vm_scan_take(context->scanner, VM_TOK_STRING);
}

/* yes and true 1, no and false 0; any other word sets *error. */
int16_t gfSyntaxReadBool(GFParseContext* context, int* error) {
  int found = gfSyntaxTakeTableKeyword(context, gfKwBooleans, gfKwBooleansCount, false);
  if (found >= 0) return (int16_t)found;
  WCHAR word[GF_KEYWORD_NAME_SIZE];   /* no boolean: taken as before the error */
  int32_t length;  /* a longer word is no boolean: "" */
  if (!take_text(context->scanner, VM_TOK_IDENT, -1, word, GF_KEYWORD_NAME_SIZE, &length)) {
    *error = 1;
    return 0;
  }
  int16_t id = gfKeywordLookupN(word, length, gfKwBooleans, gfKwBooleansCount);
  if (id < 0) {
    *error = 1;
    return 0;
  }
  return id;
}

int16_t gfSyntaxBoolOf(const WCHAR* word, int32_t length, int* error) {
  int16_t id = length < GF_KEYWORD_NAME_SIZE ? gfKeywordLookupN(word, length, gfKwBooleans, gfKwBooleansCount) : -1;
  if (id < 0) {
    *error = 1;
    return 0;
  }
  return id;
}

int gfSyntaxTakeTableKeyword(GFParseContext* context, const GFKeywordEntry* table, int16_t count,
                             bool equals) {
  VmScanner* s = context->scanner;
  if (const GFKeywordSet* set = gfKeywordHashOf(table, count))
    return vm_scan_take_keyword(s, GFKeywordSet::match, set, equals ? 1 : 0);
  WCHAR name[GF_KEYWORD_NAME_SIZE];
  int32_t length;  /* a longer name is no keyword: "" */
  if (vm_scan_peek_text(s, name, GF_KEYWORD_NAME_SIZE, &length) != VM_TOK_IDENT) return -1;
  int16_t id = gfKeywordLookupN(name, length, table, count);
  if (id < 0) return -1;
  vm_scan_accept(s, VM_TOK_IDENT);
  return equals && gfSyntaxExpectEquals(context) ? -2 : id;
}

int gfSyntaxReadAttrName(GFParseContext* context, const GFKeywordEntry* table, int16_t count) {
  int id = gfSyntaxTakeTableKeyword(context, table, count, true);
  if (id != -1) return id;
  /* an identifier of no keyword is taken, then refused */
  WCHAR word[GF_KEYWORD_NAME_SIZE * 2];
  int32_t length;
  if (!take_text(context->scanner, VM_TOK_IDENT, -1, word, GF_KEYWORD_NAME_SIZE * 2, &length)) return -1;
  if (length < 0) lstrcpynW(word + GF_KEYWORD_NAME_SIZE * 2 - 4, u"...", 4);
  gfSyntaxReason(context, u"this statement has no attribute", word);
  return -2;
}

/* ---- Errors ---------------------------------------------------------------------------- */

/* Sets the syntax error with the scanner's position, unless an error is already set. */
void gfSyntaxError(GFParseContext* context) {
  if (context->error[0]) return;
  WCHAR format[GF_MESSAGE_MAX + 1];
  int line = context->scanner ? vm_scan_line(context->scanner) : 1;
  int column = context->scanner ? vm_scan_column(context->scanner) : 1;
  if (gfLoadString(GF_MSG_SYNTAX, format, GF_MESSAGE_MAX + 1) > 0)
    qx_snprintfW(context->error, GF_ERROR_TEXT_SIZE, format, line, column);
  else
    qx_snprintfW(context->error, GF_ERROR_TEXT_SIZE, u"Message %d not in resource file.",
                 GF_MSG_SYNTAX);
  if (!context->reason[0]) return;
  /* the reason the reader noted follows as a sentence of its own */
  int used = lstrlenW(context->error);
  WCHAR first = context->reason[0] >= u'a' && context->reason[0] <= u'z' ? (WCHAR)(context->reason[0] - 32)
                                                                            : context->reason[0];
  qx_snprintfW(context->error + used, GF_ERROR_TEXT_SIZE - used, u" %c%s.", first, context->reason + 1);
}

void gfSyntaxReason(GFParseContext* context, const WCHAR* what, const WCHAR* word) {
  if (context->error[0] || context->reason[0]) return;
  if (word)
    qx_snprintfW(context->reason, GF_SYNTAX_REASON_SIZE, u"%s '%s'", what, word);
  else
    lstrcpynW(context->reason, what, GF_SYNTAX_REASON_SIZE);
}

/* Hands a compile error to the caller: into the buffer (255 characters at most), or in a
 * message box titled "Gridform Error" unless the control is quiet. */
static void report_error(const WCHAR* text, WCHAR* buffer, bool quiet) {
  if (buffer) {
    lstrcpynW(buffer, text, GF_ERROR_TEXT_SIZE);
  } else if (!quiet) {
    WCHAR title[GF_TITLE_MAX + 1];
    if (gfLoadString(GF_MSG_ERROR_TITLE, title, GF_TITLE_MAX + 1) == 0) title[0] = 0;
    MessageBoxW(nullptr, text, title, MB_OK | MB_ICONEXCLAMATION);
  }
}

/* ---- Release clause ------------------------------------------------------------------- */

/* Reads "release" n ";" with n an integer or a decimal (truncated): n, or 0 when the clause
 * is missing or malformed. */
int32_t gfParseRelease(GFParseContext* context) {
  VmScanner* s = context->scanner;
  VmToken* word = vm_scan_take(s, VM_TOK_IDENT);
  bool is_release = word && lstrcmpiW(word->text, u"release") == 0;
  vm_token_release(context->heap, word);
  if (!is_release) return 0;
  VmToken* number = vm_scan_take(s, VM_TOK_INT);
  if (!number) number = vm_scan_take(s, VM_TOK_NUMBER);
  if (!number) return 0;
  int32_t release = 0;
  for (int32_t i = 0; i < number->length && release < 1000; i++) {
    WCHAR c = number->text[i];
    if (c < u'0' || c > u'9') break;  /* the fraction is dropped */
    release = release * 10 + (c - u'0');
  }
  vm_token_release(context->heap, number);
  if (gfSyntaxExpectSemicolon(context)) return 0;
  return release;
}

/* ---- Statement loop -------------------------------------------------------------------- */

/* Reads the "[n]" index after a statement keyword: 0 when none or fine, 1 on an error. A
 * punctuation mark other than "[" there is dropped. */
static int read_statement_index(GFParseContext* context, int32_t* index, bool* has_index) {
  WCHAR punct[2];
  int32_t length;
  if (!take_text(context->scanner, VM_TOK_PUNCT, -1, punct, 2, &length)) return 0;
  if (length != 1 || punct[0] != u'[') return 0;
  *has_index = true;
  if (gfSyntaxReadInt(context, index)) return 1;
  return gfSyntaxAcceptPunct(context, u"]") ? 0 : 1;
}

/* Runs one statement whose "(" was taken: 0 when it succeeded, 1 on an error. A
 * drawing-object statement goes to its type's reader, which places the object itself. */
static int dispatch_statement(GFParseContext* context, int16_t id, int32_t index) {
  if (const GFObjectTypeDesc* type = gfObjectTypeOfStatement(id)) {
    GFObject* object = nullptr;
    return type->read(context, type, &object);
  }
  switch (id) {
    case GFKW_STMT_GRIDFORM: return gfParseGridform(context);
    case GFKW_STMT_SPARSE: return gfParseSparse(context);
    case GFKW_STMT_DETAIL: return gfParseDetail(context);
    case GFKW_STMT_HEADER: return gfParseHeader(context, index);
    case GFKW_STMT_FOOTER: return gfParseFooter(context);
    case GFKW_STMT_SUMMARY: return gfParseSummary(context);
    case GFKW_STMT_TABLE: return gfParseTable(context) || gfTableSymbols(context);
    case GFKW_STMT_DATA: return gfParseData(context);
    case GFKW_STMT_HTMLGEN: return gfParseHtmlGen(context);
    case GFKW_STMT_HTMLTABLE: return gfParseHtmlTable(context);
    case GFKW_STMT_GROUP: return gfParseGroup(context);
    case GFKW_STMT_EXPORT_XML: return gfParseExportXml(context);
    case GFKW_STMT_COMBINE: return 0;  /* reads nothing */
    case GFKW_STMT_TABLECOLUMN: return 1;  /* only Modify reads it */
    default:
      /* Statements this build cannot read yet are errors, never skipped. */
      return 1;
  }
}

/* Reads one statement: keyword, optional "[n]", "(", attributes, ")"; 0 or 1 (error). */
static int read_statement(GFParseContext* context) {
  VmScanner* s = context->scanner;
  int16_t id = (int16_t)gfSyntaxTakeTableKeyword(context, gfKwStatements, gfKwStatementsCount, false);
  if (id < 0) {   /* no statement: the word is taken, then refused */
    WCHAR word[GF_KEYWORD_NAME_SIZE];
    int32_t length;
    if (!take_text(s, VM_TOK_IDENT, -1, word, GF_KEYWORD_NAME_SIZE, &length)) {
      gfSyntaxReason(context, u"a statement's keyword expected");
      return 1;
    }
    if (length < 0) lstrcpynW(word + GF_KEYWORD_NAME_SIZE - 4, u"...", 4);
    gfSyntaxReason(context, u"no statement is called", word);
    return 1;
  }
  int32_t index = 1;
  bool has_index = false;
  int failed = read_statement_index(context, &index, &has_index);
  if (failed) return 1;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) {
    gfSyntaxReason(context, u"'(' expected after the statement's keyword");
    return 1;
  }
  if (has_index && id != GFKW_STMT_HEADER) {
    gfSyntaxReason(context, u"only the header statement takes an index [n]");
    return 1;
  }
  if (dispatch_statement(context, id, has_index ? index : 1)) return 1;
  if (vm_scan_accept(s, VM_TOK_RPAREN)) return 0;
  gfSyntaxReason(context, u"')' or an attribute name expected");
  return 1;
}

/* Reads statements to the end of the text; 0, or 1 after an error (text set). */
int gfParseStatements(GFParseContext* context) {
  VmScanner* s = context->scanner;
  /* the statement's keyword is not looked at here: the statement matches it where it stands */
  while (!vm_scan_at_end(s)) {
    if (read_statement(context)) {
      gfSyntaxError(context);
      return 1;
    }
  }
  return gfResolveParsed(context);
}

/* ---- gfCompile ------------------------------------------------------------------------- */

/* Measures the screen font and resolution into the control (defaults without a screen).
 * The font is measured only for a host that may lay the control out: measuring it starts
 * the font machinery, which is most of the time a small compile takes; without it no
 * device context is taken, so a compile alone never loads the drawing library. */
static void measure_screen(GFControl* control, bool font) {
  control->char_height = 10;
  control->char_width = 16;
  control->screen_xres = control->screen_yres = 96;
  if (!font) {  /* the resolution alone needs no device context, nor the drawing library */
    control->screen_xres = (int16_t)qx_screen_device_caps(LOGPIXELSX);
    control->screen_yres = (int16_t)qx_screen_device_caps(LOGPIXELSY);
  } else if (HDC dc = GetDC(nullptr)) {
    TEXTMETRICW metrics;
    if (font && GetTextMetricsW(dc, &metrics)) {
      control->char_height = (int16_t)metrics.tmHeight;
      control->char_width = (int16_t)metrics.tmAveCharWidth;
    }
    control->screen_xres = (int16_t)vm_get_device_caps(dc, LOGPIXELSX);
    control->screen_yres = (int16_t)vm_get_device_caps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  }
  control->active_xres = control->screen_xres;
  control->active_yres = control->screen_yres;
}

/* Makes the control record with its defaults and four main bands in group 0. */
static GFControl* new_control(GFParseContext* context, const VmAppContext* app) {
  GFControl* control = (GFControl*)vm_mem_alloc(context->heap, sizeof(GFControl), 0);
  if (!control) return nullptr;
  memset(control, 0, sizeof *control);
  memcpy(control->signature, GF_SIGNATURE, 4);
  control->heap = context->heap;
  control->group = 0;
  control->background_color = GF_COLOR_NOT_SET;
  control->active_editor = -1;
  control->app = app;
  if (app && app->no_prompt) control->flags_b |= GF_FB_QUIET;
  control->rows_per_detail = 1;
  control->compute_id = 1000;
  control->grid_color = -1;
  control->print_columns = 1;
  control->label_shape = GF_OBJ_ROUNDRECTANGLE;
  /* unique: index_object renames a later object that repeats a name */
  control->object_index =
      vm_hash_create(503, gfObjectHashKey, VM_HASH_UNIQUE, 0, context->heap, context->group);
  context->control = control;
  measure_screen(control, !(app && app->no_layout));
  if (!control->object_index || !gfNewDetailBand(context) || !gfNewFooterBand(context) ||
      !(control->header_band = gfNewHeaderBand(context)) || !gfNewSummaryBand(context))
    return nullptr;
  return control;
}

/* Skips the leading "$SXExport" lines; NULL when such a line has no line feed (or a zero
 * comes before it). */
static const WCHAR* skip_export_lines(const WCHAR* text) {
  while (qx_strncmpW(text, GF_SXEXPORT, GF_SXEXPORT_LENGTH) == 0) {
    const WCHAR* lf = qx_strchrW(text, u'\n');
    if (!lf) return nullptr;
    text = lf + 1;
  }
  return text;
}

/* The same over UTF-8 bytes followed by a zero. */
static const char* skip_export_lines(const char* text) {
  for (;;) {
    int32_t i = 0;
    while (i < GF_SXEXPORT_LENGTH && text[i] == GF_SXEXPORT[i]) i++;
    if (i < GF_SXEXPORT_LENGTH) return text;
    const char* lf = strchr(text, '\n');
    if (!lf) return nullptr;
    text = lf + 1;
  }
}

/* A definition's text as UTF-8 bytes (followed by a zero). */
struct UTF8Text {
  const char* text;
  int32_t length;
};

static GFControl* compile_body(const WCHAR* text, int32_t length, const UTF8Text* utf8,
                               WCHAR* error, const VmAppContext* app);

/* A zero-terminated text: compiled as the counted text up to its zero. */
GFControl* gfCompile(const WCHAR* text, WCHAR* error, const VmAppContext* app) {
  return gfCompileText(text, text ? lstrlenW(text) : 0, error, app);
}

/*
** Compiles object syntax into a new control record in a heap of its own. On an error the
** heap is destroyed and NULL answered; the error text goes to the error buffer (256
** characters), or without one to a message box unless the control is quiet. An empty text
** answers NULL with no message. The text is length units long; a zero unit among them is
** a syntax error at its line and column (a text read from a file may hold one).
*/
GFControl* gfCompileText(const WCHAR* text, int32_t length, WCHAR* error, const VmAppContext* app) {
  if (!text || length <= 0) return nullptr;
  return compile_body(text, length, nullptr, error, app);
}

/* The same for length bytes of UTF-8 text followed by a zero byte, read in place: it compiles
 * as its UTF-16 conversion would (a malformed sequence reads as U+FFFD). */
GFControl* gfCompileUtf8(const char* text, int32_t length, WCHAR* error, const VmAppContext* app) {
  if (!text || length <= 0) return nullptr;
  UTF8Text utf8{text, length};
  return compile_body(nullptr, 0, &utf8, error, app);
}

/* Compiles the UTF-16 text, or the UTF-8 one when utf8 is given. */
static GFControl* compile_body(const WCHAR* text, int32_t length, const UTF8Text* utf8,
                               WCHAR* error, const VmAppContext* app) {
  GFParseContext context;
  memset(&context, 0, sizeof context);
  context.deferred_registration = 1;
  context.columns_pending = 1;
  context.heap = vm_heap_create(0);
  if (!context.heap) {
    WCHAR message[GF_MESSAGE_MAX + 1];
    if (gfLoadString(GF_MSG_OUT_OF_MEMORY, message, GF_MESSAGE_MAX + 1) == 0) message[0] = 0;
    report_error(message, error, app && app->no_prompt);
    return nullptr;
  }
  context.group = vm_memgroup_new(context.heap);
  vm_memgroup_set_name(context.heap, context.group, u"gfCompile");
  context.constants = gfConstantIndexCreate(context.heap, context.group);
  context.fonts = vm_list_create(context.heap, context.group);
  context.deferred = vm_list_create(context.heap, context.group);
  context.compute_formats = vm_list_create(context.heap, context.group);
  gfKeepParsed(&context);                 /* without it each expression compiles */

  GFControl* control = new_control(&context, app);
  bool quiet = app && app->no_prompt;
  const void* body;
  if (utf8) {
    const char* at = skip_export_lines(utf8->text);
    body = at;
    if (at)
      context.scanner = vm_scan_open_utf8(context.heap, context.group, at,
                                          utf8->length - (int32_t)(at - utf8->text));
  } else {
    const WCHAR* at = skip_export_lines(text);
    body = at;
    if (at)
      context.scanner = vm_scan_open_counted(context.heap, context.group, at, length - (int32_t)(at - text));
  }
  bool memory_ok = control && context.group && context.constants && context.fonts && context.deferred &&
                   context.compute_formats && (!body || context.scanner);
  /* A "$SXExport" line without a line feed counts as a bad release. */
  if (!memory_ok || !body || (context.release = gfParseRelease(&context)) < 2 ||
      context.release > 11) {
    WCHAR message[GF_MESSAGE_MAX + 1];
    int id = memory_ok ? GF_MSG_BAD_RELEASE : GF_MSG_OUT_OF_MEMORY;
    if (gfLoadString(id, message, GF_MESSAGE_MAX + 1) == 0) message[0] = 0;
    if (control) quiet = control->flags_b & GF_FB_QUIET;
    if (context.scanner) vm_scan_close(context.scanner);
    report_error(message, error, quiet);
    vm_heap_destroy(context.heap);
    return nullptr;
  }

  gfParseStatements(&context);
  gfForgetParsed(&context);
  vm_scan_close(context.scanner);
  context.scanner = nullptr;
  control->object_index = nullptr;  /* it lived in the temporary group */
  if (!context.error[0]) {
    vm_memgroup_free(context.heap, context.group);
    gfRecordMade(control);
    return control;
  }
  report_error(context.error, error, control->flags_b & GF_FB_QUIET);
  vm_heap_destroy(context.heap);
  return nullptr;
}

/* Destroys a control: the cursors it loaded, then its heap with every record in it. Refused
 * (-5) for a record the registry does not hold (never made, or freed already: nothing of it
 * is read), one a live window owns (the window frees it when destroyed), and while a walk
 * over its rows runs: the walk goes on reading the record when the script function that
 * asked returns. 1 when freed, 0 for NULL. */
static GFControlFreeHook free_hook;
void gfSetControlFreeHook(GFControlFreeHook hook) { free_hook = hook; }
GFControlFreeHook gfGetControlFreeHook(void) { return free_hook; }
static GFControlFreeHook dropdown_free_hook;
void gfSetDropDownFreeHook(GFControlFreeHook hook) { dropdown_free_hook = hook; }
GFControlFreeHook gfGetDropDownFreeHook(void) { return dropdown_free_hook; }

int gfFreeControl(GFControl* control) {
  if (!control) return 0;
  if (!gfRecordLive(control) || gfRecordOwned(control)) return GF_BAD_ARGUMENT;
  if (control->row_walks > 0) return GF_BAD_ARGUMENT;
  if (free_hook && control->store) free_hook(control);   /* storages it keeps open */
  if (dropdown_free_hook && control->dropdown_children) dropdown_free_hook(control);
  gfNestedFreeControl(control);           /* nested instances and their child controls */
  gfPointerChainFree(control);
  if (control->table) gfDiskStoreClose(control->heap, control->table);  /* its descriptor */
  gfWipeConnectionSecrets(control->table);   /* the heap goes whole, the texts unvisited */
  if (GFCrosstabObject* crosstab = gfFindCrosstabObject(control))
    gfWipeConnectionSecrets(crosstab->source_table);   /* the copies its source table took */
  gfRecordFreed(control);
  vm_heap_destroy(control->heap);
  return 1;
}
