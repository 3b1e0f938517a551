/* html.h - what the HTML layer offers: the growable UTF-16 text the page writers and the text
 * export append to, the escapes by destination (element text, attribute values, JavaScript
 * strings, URLs, comments), the tag writers and the generation entries. */
#ifndef GF_HTML_HTML_H
#define GF_HTML_HTML_H

#include <cstddef>
#include <cstdint>

#include "model/model.h"
#include "model/objects.h"
#include "qxvm25.h"
#include "store/store.h"

/* ---- Growable text ---------------------------------------------------------------------------
 * A UTF-16 text that only grows, always NUL-terminated once anything was appended. Its blocks
 * come from heap (NULL: the C library). A growth that finds no memory marks the text failed:
 * it keeps what it held, takes no more, and whoever hands it on checks the mark. */
struct GFWideText {
  WCHAR* text;          /* NULL until the first append */
  int32_t capacity;     /* in characters, the terminator's room included */
  int32_t length;       /* in characters, without the terminator */
  VM_HEAP heap;         /* where the blocks live; NULL: malloc */
  int32_t failed;       /* 1 after a growth found no memory */
};

/* An empty text whose blocks come from heap (NULL: the C library). */
void gfWideBufInit(GFWideText* buffer, VM_HEAP heap);
/* Frees the text and leaves it empty (not failed). */
void gfWideBufFree(GFWideText* buffer);
/* Appends n characters of text (NULL or n <= 0: nothing). When n is at least the free room the
 * capacity first grows to capacity + max(512, capacity * 25 / 100) + n. Answers 1, or 0 when the
 * text is (or now becomes) failed. */
int gfWideBufAppend(GFWideText* buffer, const WCHAR* text, int32_t n);
/* Appends a NUL-terminated text (NULL: nothing). */
int gfWideBufAppendText(GFWideText* buffer, const WCHAR* text);
/* Appends one character; grows by 501 when at most one character is free. */
int gfWideBufAppendChar(GFWideText* buffer, WCHAR c);
/* Appends an ASCII text (numbers, tag names formatted in char). */
int gfWideBufAppendAscii(GFWideText* buffer, const char* text);
/* The text, or u"" while nothing was appended. */
const WCHAR* gfWideBufText(const GFWideText* buffer);

/* ---- Escapes by destination -----------------------------------------------------------------
 * Each appends text (n characters; -1: up to its NUL; NULL: nothing) to out. */

/* Element text: shows the data exactly. Every "&" becomes "&amp;" (an "&amp;" in data shows as
 * typed), "<" "&lt;", ">" "&gt;", "\"" "&quot;"; a carriage return is dropped; a line feed
 * becomes "<BR>", or stays a line feed when keep_line_feeds is set. */
void gfHtmlEscape(GFWideText* out, const WCHAR* text, int32_t n, int keep_line_feeds);
/* An attribute value between double quotes: "&" "<" ">" "\"" "'" become their entities, and
 * carriage return, line feed and tab their numeric references, so a value can neither end its
 * attribute nor add one. */
void gfHtmlAttrEscape(GFWideText* out, const WCHAR* text, int32_t n);
/* A JavaScript string literal in double or single quotes inside a SCRIPT element or an event
 * attribute (the caller attribute-escapes the attribute as a whole): line feed "\n", carriage
 * return "\r", "\"" "\\\"", "'" "\\'", backslash doubled, "<" "\x3C" (no "</SCRIPT>" or "<!--"
 * can appear), U+2028 and U+2029 "\u2028" "\u2029". */
void gfHtmlJSEscape(GFWideText* out, const WCHAR* text, int32_t n);
/* A URL component: space, "\"", "#", "%", "&", "+", "/", ":" to "@", "[" to "^", "`", "{" to "~",
 * and every control character (below 0x20, and 0x7F) become "%" and two upper-case hex digits;
 * letters, digits, other punctuation and non-ASCII characters are copied. */
void gfHtmlUrlEncode(GFWideText* out, const WCHAR* text, int32_t n);
/* The text of a comment: no "--" survives (a space is put between the hyphens), so the comment
 * cannot end early, and a trailing "-" cannot join the closing "-->". */
void gfHtmlCommentEscape(GFWideText* out, const WCHAR* text, int32_t n);
/* Whether a link's URL may be written: not a javascript:, vbscript: or data: URL (leading
 * blanks and control characters, and tabs or line breaks inside the scheme, are ignored as a
 * browser ignores them; case does not count). NULL or empty: 1. */
int gfHtmlLinkAllowed(const WCHAR* url);

/* ---- Cell style ---------------------------------------------------------------------------
 * The appearance of one cell, filled by the cell renderers and read by the writers. Lengths
 * are in the output's pixels (thousandths of an inch while the positioned writer is alive). */
#define GF_HTML_FONT_TEXT 128
#define GF_HTML_CLASS_NAME 128
struct GFHtmlCellStyle {
  uint32_t text_color;                    /* 0 */
  uint32_t background_color;              /* 0 */
  uint32_t class_id;                      /* a fresh number at each reset */
  int32_t left, top, width, height;       /* -1: not given */
  int32_t font_height;                    /* pixels; -1 */
  int32_t char_width;                     /* average character width in pixels; -1 */
  int16_t alignment;                      /* 0 left, 1 right, 2 centre */
  int16_t weight;                         /* font weight; 0 */
  int16_t tab_index;                      /* -1: none */
  int16_t border;                         /* border style; -1: none */
  int16_t lines;                          /* text lines; -1 */
  int32_t italic, underline, strike, transparent;
  int32_t spare;
  int32_t absolute;                       /* 1 absolute positioning, 0 relative */
  int32_t read_only;
  int32_t multi_line;
  WCHAR font[GF_HTML_FONT_TEXT];          /* CSS font value: a size and a family list */
  WCHAR class_name[GF_HTML_CLASS_NAME];   /* the generated class name */
};
/* Resets a style to the values above. */
void gfItemFormatContextInit(GFHtmlCellStyle* style);

/* ---- Template sink -------------------------------------------------------------------------
 * The tag writer's bridge to the virtual machine's template engine: expands a template's body
 * or a named section into a growable text. */
class CGF_TemplateOutput {
 public:
  virtual ~CGF_TemplateOutput() = default;
  virtual int ExpandTemplate(const WCHAR* text, GFWideText* output, const VmTemplateContext* context) = 0;
  virtual int ExpandSection(const WCHAR* text, const WCHAR* section, GFWideText* output,
                            const VmTemplateContext* context) = 0;
};
class CGF_TemplateSink : public CGF_TemplateOutput {
 public:
  CGF_TemplateSink();
  ~CGF_TemplateSink() override;
  int ExpandTemplate(const WCHAR* text, GFWideText* output, const VmTemplateContext* context) override;
  int ExpandSection(const WCHAR* text, const WCHAR* section, GFWideText* output,
                    const VmTemplateContext* context) override;
  VmTemplate* engine;                     /* NULL when it could not be made: nothing expands */
};

/* ---- Tag writers ---------------------------------------------------------------------------
 * All markup of a page goes through one writer: tag and attribute names upper case, lines
 * ended by CR LF. Data reaches the page escaped by where it goes: attribute values with
 * gfHtmlAttrEscape, element text with gfHtmlEscape. Arguments called events, attributes and
 * extra are markup fragments the caller built and are appended as they are. A NULL text
 * argument is skipped. */
class CGF_HtmlTagWriter {
 public:
  CGF_HtmlTagWriter(int is_explorer, int is_netscape, int is_grid_style);
  virtual ~CGF_HtmlTagWriter();
  virtual void WriteAnchor(const WCHAR* name, const WCHAR* href, const WCHAR* target, const WCHAR* extra1,
                           const WCHAR* extra2);
  virtual void EndAnchor();
  virtual void WriteBreak();
  virtual void BeginDiv(const WCHAR* attributes, GFHtmlCellStyle* style);
  virtual void EndDiv();
  virtual void BeginForm(const WCHAR* name, const WCHAR* method, const WCHAR* action, const WCHAR* extra);
  virtual void EndForm();
  virtual void BeginLayer(const WCHAR* background);
  virtual void WriteImage(const WCHAR* source, const WCHAR* alt, int32_t height, int32_t width,
                          const WCHAR* extra, GFHtmlCellStyle* style);
  virtual void WriteButton(const WCHAR* name, const WCHAR* value, const WCHAR* extra, GFHtmlCellStyle* style);
  virtual void WriteCheckbox(const WCHAR* name, const WCHAR* value, int checked, const WCHAR* events,
                             int16_t tab_index, int read_only, const WCHAR* extra);
  virtual void WriteHidden(const WCHAR* name, const WCHAR* value, const WCHAR* extra, GFHtmlCellStyle* style);
  virtual void WriteImageButton(const WCHAR* name, const WCHAR* source, const WCHAR* alt, const WCHAR* events,
                                GFHtmlCellStyle* style);
  virtual void WritePassword(const WCHAR* name, int32_t size, int32_t max_length, const WCHAR* value,
                             const WCHAR* events, GFHtmlCellStyle* style, const WCHAR* extra);
  virtual void WriteRadio(const WCHAR* name, const WCHAR* value, int checked, const WCHAR* events,
                          int16_t tab_index, int read_only, const WCHAR* extra);
  virtual void WriteReset(const WCHAR* name, const WCHAR* value, const WCHAR* ignored, GFHtmlCellStyle* style);
  virtual void WriteSubmit(const WCHAR* name, const WCHAR* value, const WCHAR* ignored, GFHtmlCellStyle* style);
  virtual void WriteTextInput(int ignored1, const WCHAR* ignored2, const WCHAR* name, int32_t size,
                              int32_t max_length, const WCHAR* value, const WCHAR* events,
                              GFHtmlCellStyle* style, const WCHAR* extra);
  virtual void WriteOption(const WCHAR* value, int selected);
  virtual void BeginScript(const WCHAR* language, const WCHAR* source);
  virtual void EndScript();
  virtual void BeginSelect(const WCHAR* name, const WCHAR* events, GFHtmlCellStyle* style, const WCHAR* extra);
  virtual void EndSelect();
  virtual void BeginSpan(const WCHAR* attributes, GFHtmlCellStyle* style, const WCHAR* extra);
  virtual void EndSpan();
  virtual void BeginTable(int bordered, GFHtmlCellStyle* style, int32_t border, int no_wrap,
                          int32_t cell_spacing, int32_t cell_padding, int32_t width);
  virtual void EndTable();
  virtual void BeginCell(const WCHAR* attributes, GFHtmlCellStyle* style, int column_span, int row_span,
                         int32_t width);
  virtual void EndCell();
  virtual void WriteTextArea(const WCHAR* name, int32_t rows, int32_t columns, int wrap, const WCHAR* events,
                             GFHtmlCellStyle* style, const WCHAR* extra);
  virtual void EndTextArea();
  virtual void BeginHeaderCell(const WCHAR* attributes, GFHtmlCellStyle* style, int column_span, int row_span,
                               int32_t width);
  virtual void EndHeaderCell();
  virtual void BeginTableRow(const WCHAR* attributes, GFHtmlCellStyle* style);
  virtual void EndTableRow();
  virtual void BeginPositioning();
  virtual void EndPositioning();
  virtual void WriteComment(const WCHAR* text);
  virtual void WriteText(const WCHAR* text, int keep_line_feeds);
  virtual void WriteRaw(const WCHAR* text);
  virtual void WriteScript(const WCHAR* text);
  virtual int ExpandSection(const WCHAR* text, const WCHAR* section, const VmTemplateContext* context,
                            GFWideText* output);
  virtual int ExpandTemplate(const WCHAR* text, const VmTemplateContext* context, GFWideText* output);
  virtual void NewLine();
  virtual void UrlEncode(GFWideText* output, const WCHAR* text);
  virtual void JsEscape(GFWideText* output, const WCHAR* text);
  virtual void Flush(GFWideText* output);
  virtual void WriteStyleAttributes(GFHtmlCellStyle* style, int focus);

  int32_t isExplorer;
  int32_t isNetscape;
  int32_t isGridStyle;
  GFWideText text;
  CGF_TemplateSink sink;

 protected:
  void Put(const char* ascii) { gfWideBufAppendAscii(&text, ascii); }
  void Put(const WCHAR* raw) { gfWideBufAppendText(&text, raw); }
  void PutNumber(const char* format, long value);
  void PutAttr(const WCHAR* value) { gfHtmlAttrEscape(&text, value, -1); }
  void CellStart(const char* tag, const WCHAR* attributes, GFHtmlCellStyle* style, int column_span,
                 int row_span, int32_t width, bool header);
  void ChoiceInput(const char* type, const WCHAR* name, const WCHAR* value, int checked, const WCHAR* events,
                   int16_t tab_index, int read_only, const WCHAR* extra);
};

/* The style-sheet writer: every styled tag gets a CSS class; cells of one appearance share
 * one class and one rule; the sheet comes ahead of the body at Flush. */
class CGF_HtmlStyleWriter : public CGF_HtmlTagWriter {
 public:
  CGF_HtmlStyleWriter(GFControl* control, const WCHAR* object_name, int is_explorer, int is_netscape,
                      int is_grid_style);
  ~CGF_HtmlStyleWriter() override;
  void Flush(GFWideText* output) override;
  void WriteStyleAttributes(GFHtmlCellStyle* style, int focus) override;

  GFControl* control;
  WCHAR* objectName;                      /* a copy; owned */
  GFWideText styleBlock;
  VmHash* classes;                        /* appearance keys of the classes written */
  VM_HEAP keyHeap;                        /* the keys' heap (a heap of the writer's own) */

 protected:
  void WriteClass(GFHtmlCellStyle* style);
  void PutColor(GFWideText* out, uint32_t color);
};

/* The positioned writer: positions and sizes in inches; lengths are computed at 1000 pixels per
 * inch while it lives (an output record of the HTML target installed on the control). */
class CGF_HtmlPositionedWriter : public CGF_HtmlStyleWriter {
 public:
  CGF_HtmlPositionedWriter(GFControl* control, const WCHAR* object_name, int is_explorer, int is_netscape,
                           int is_grid_style);
  ~CGF_HtmlPositionedWriter() override;
  void BeginPositioning() override;
  void EndPositioning() override;
  void WriteStyleAttributes(GFHtmlCellStyle* style, int focus) override;

  struct GFOutput* savedOutput;           /* the output installed before; valid while positioning */
  struct GFOutput* ownOutput;             /* the HTML output at 1000 pixels per inch; owned */
  int32_t positioning;                    /* 1 between BeginPositioning and EndPositioning */
};

/* One length: unit code 1 (pixels) in decimal, any other as inches from thousandths ("%04ld"
 * with a point before the last three digits, "in" after; a negative length keeps its sign). */
void gfHtmlFormatLength(int32_t value, int unit, GFWideText* output);

#endif
