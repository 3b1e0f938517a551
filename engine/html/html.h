/* html.h - what the HTML layer offers: the growable UTF-16 text the page writers and the text
 * export append to, the escapes by destination (element text, attribute values, JavaScript
 * strings, URLs, comments), the tag writers, the generation entries and the replay of a posted page. */
#ifndef GF_HTML_HTML_H
#define GF_HTML_HTML_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/model.h"
#include "model/objects.h"
#include "qxvm25.h"
#include "view/export_walk.h"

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
/* Makes room for n more characters in one step (nothing when they fit already), so that a
 * writer that knows about how much follows does not grow the text many times. Answers 1, or 0
 * when no room was made (a failed text, too large, no memory: the text is left as it was and
 * is not marked failed by it). */
int gfWideBufReserve(GFWideText* buffer, int64_t n);
/* Appends a NUL-terminated text (NULL: nothing). */
int gfWideBufAppendText(GFWideText* buffer, const WCHAR* text);
/* Appends one character; grows by 501 when at most one character is free. */
int gfWideBufAppendChar(GFWideText* buffer, WCHAR c);
/* Appends an ASCII text (numbers, tag names formatted in char). */
int gfWideBufAppendAscii(GFWideText* buffer, const char* text);
/* The text, or u"" while nothing was appended. */
const WCHAR* gfWideBufText(const GFWideText* buffer);
/* The appends of the writers' busy paths, inline: the same result as gfWideBufAppend and
 * gfWideBufAppendAscii (ascii is NUL-terminated, n its length), copied in place while the
 * room suffices, else through the out-of-line append that grows the block. */
inline int gfWideBufPut(GFWideText* buffer, const WCHAR* text, int32_t n) {
  if (buffer->failed || !text || n <= 0 || n >= buffer->capacity - buffer->length)
    return gfWideBufAppend(buffer, text, n);
  WCHAR* to = buffer->text + buffer->length;
  for (int32_t i = 0; i < n; i++) to[i] = text[i];
  buffer->length += n;
  to[n] = 0;
  return 1;
}
inline int gfWideBufPutAscii(GFWideText* buffer, const char* ascii, size_t n) {
  if (buffer->failed || n == 0 || (int64_t)n >= (int64_t)buffer->capacity - buffer->length)
    return gfWideBufAppendAscii(buffer, ascii);
  WCHAR* to = buffer->text + buffer->length;
  for (size_t i = 0; i < n; i++) to[i] = (WCHAR)(unsigned char)ascii[i];
  buffer->length += (int32_t)n;
  to[n] = 0;
  return 1;
}

/* ---- Escapes by destination -----------------------------------------------------------------
 * Each appends text (n characters; -1: up to its NUL; NULL: nothing) to out. */

/* Element text: shows the data exactly. Every "&" becomes "&amp;" (an "&amp;" in data shows as
 * typed), "<" "&lt;", ">" "&gt;", "\"" "&quot;"; a carriage return is dropped; a line feed
 * becomes "<BR>", or stays a line feed when keep_line_feeds is set. */
void gfHtmlEscape(GFWideText* out, const WCHAR* text, int32_t n, int keep_line_feeds);
/* The characters below 64 the element-text escape replaces (bit c for character c): CR, LF,
 * '"', '&', '<' and '>'. */
constexpr uint64_t kGfHtmlTextSpecial = 0x5000004400002400ull;
/* The same escape for what out holds from start to its end, in place: the text is left as
 * it stands when nothing in it needs replacing. */
void gfHtmlEscapeTail(GFWideText* out, int32_t start, int keep_line_feeds);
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
  /* The two texts come last: they are read up to their terminating zero only, and a reset
   * empties them without clearing what lies past it. */
  WCHAR font[GF_HTML_FONT_TEXT];          /* CSS font value: a size and a family list */
  WCHAR class_name[GF_HTML_CLASS_NAME];   /* the generated class name */
};
/* Resets a style to the values above. */
void gfItemFormatContextInit(GFHtmlCellStyle* style);
/* A band's colour at the row ctx reads: its colour attribute, GF_CV_TRANSPARENT when it has none. */
uint32_t gfHtmlBandColor(const struct GFEvalContext* ctx, const GFBand* band);
/* The style of a band at row: reset, the band's colour, transparent where the colour is or
 * the band has no height. */
void gfHtmlBandStyle(GFControl* control, const GFBand* band, int32_t row, GFHtmlCellStyle* style);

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
  /* Whether Flush writes something before the text (a style sheet of the classes used): the
   * text may then not be handed on before it ends. */
  virtual bool PrefixedAtFlush() const { return false; }
  /* Appends what was written to output; into an empty output of the same heap the text moves
   * whole, without a copy, and the writer is left empty. */
  virtual void Flush(GFWideText* output);
  virtual void WriteStyleAttributes(GFHtmlCellStyle* style, int focus);
  /* What an input (text, password, list, text area) takes from its cell besides its style:
   * the plain writer writes its tab index and its layout width and alignment, which it has
   * no class for; the style-sheet writer the width alone; the positioned writer nothing (its
   * position carries the width). */
  virtual void WriteInputLayout(GFHtmlCellStyle* style);

  int32_t isExplorer;
  int32_t isNetscape;
  int32_t isGridStyle;
  GFWideText text;
  CGF_TemplateSink sink;

 protected:
  void Put(const char* ascii) {
    if (ascii) gfWideBufPutAscii(&text, ascii, __builtin_strlen(ascii));
  }
  void Put(const WCHAR* raw) {
    int32_t n = 0;
    while (raw && raw[n]) n++;
    if (n > 0) gfWideBufPut(&text, raw, n);
  }
  void PutNumber(const char* format, long value);
  void PutAttr(const WCHAR* value) { gfHtmlAttrEscape(&text, value, -1); }
  void PutInputWidth(const GFHtmlCellStyle* style, bool with_alignment);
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
  bool PrefixedAtFlush() const override { return true; }
  void WriteStyleAttributes(GFHtmlCellStyle* style, int focus) override;
  void WriteInputLayout(GFHtmlCellStyle* style) override;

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
  void WriteInputLayout(GFHtmlCellStyle*) override {}

  struct GFOutput* savedOutput;           /* the output installed before; valid while positioning */
  struct GFOutput* ownOutput;             /* the HTML output at 1000 pixels per inch; owned */
  int32_t positioning;                    /* 1 between BeginPositioning and EndPositioning */
};

/* One length: unit code 1 (pixels) in decimal, any other as inches from thousandths ("%04ld"
 * with a point before the last three digits, "in" after; a negative length keeps its sign). */
void gfHtmlFormatLength(int32_t value, int unit, GFWideText* output);

/* ---- Cell renderers ------------------------------------------------------------------------
 * One object for one row: its display text and its appearance. Shared by the HTML targets and
 * the text export. */
class CGF_HtmlTagWriter;
/* A renderer's style of one object kept across rows: when every attribute the style is
 * worked out from is a constant (no expression), the style is the same for every row but for
 * what the row itself gives (the format's colour, the tab index), and is worked out once. */
struct GFHtmlStyleCache {
  int32_t state;                          /* 0 not yet known, 1 kept, -1 the row decides */
  int32_t font_length, class_name_length; /* of the kept style's texts */
  GFHtmlCellStyle style;
};
struct GFHtmlCellContext {
  GFControl* control;
  int32_t row;                            /* 0-based primary row the object is shown for */
  int32_t is_netscape;                    /* font sizes and blanks as Netscape wants them */
  int32_t cell_wrappers;                  /* blanks of texts become "&nbsp;" for Netscape */
  int32_t tab_index_base;
  CGF_HtmlTagWriter* writer;              /* NULL, or the page's writer (a Netscape picture is
                                             measured at the control's own resolution) */
  int32_t text_only;                      /* only the text is wanted (the text export) */
  GFHtmlStyleCache* style_cache;          /* NULL, or the object's style kept for the generation */
  const struct GFOutputTarget* target;    /* what the page is laid out for: lengths in its pixels,
                                             font sizes scaled by the preview zoom on a sheet */
};
/* Renders object for the context's row: the text is appended to text (escaped for nothing:
 * the caller escapes it for where it goes), the style filled. Answers 1 for the object types
 * that have a renderer (pictures, columns, computes, shapes, texts, buttons, group boxes),
 * 0 for the others (an empty text). */
int gfHtmlRenderCell(const GFHtmlCellContext* context, GFObject* object, GFHtmlCellStyle* style, GFWideText* text);
/* A column's display text for row (0-based, within the primary rows) as its cell shows it,
 * by its code table, drop-down Gridform, mask or display format, into buffer of size
 * characters; answers the colour the format picks (0 none). gfHtmlColumnTextRoom is the size
 * the cells give it: 1024, or more for a long column. */
int32_t gfHtmlColumnTextRoom(const GFControl* control, const GFColumnObject* column);
uint32_t gfHtmlColumnText(GFControl* control, GFColumnObject* column, int32_t row, WCHAR* buffer, int32_t size);
/* The font part of a style: flags, alignment (above 3: 0), colours, background, font size
 * and family. A positive height is a height in the control's units; the CSS size is always in
 * points ("medium" when it comes out 0); face names keep only letters, digits, blanks,
 * hyphens, underscores and full stops. */
void gfHtmlFontPart(const GFHtmlCellContext* context, GFHtmlCellStyle* style, GFFontRecord* font,
                    GFBackgroundAttrs* background, GFAttrValue* alignment, GFAttrValue* color, GFBand* band,
                    uint32_t format_color);

/* Regional formats (section "intl" of the profile). Each writes a NUL-terminated text of at
 * most size - 1 characters into buffer. */
void gfHtmlRegionalDateFormat(WCHAR* buffer, int size, int long_form);
void gfHtmlRegionalTimeFormat(WCHAR* buffer, int size);
void gfHtmlRegionalCurrencyFormat(WCHAR* buffer, int size, int negative);

/* Labels: a doubled "&" shows one ampersand, a single one is dropped, and "&nbsp;" becomes the
 * no-break space it stands for. The result is data: the writer escapes it (an ampersand comes
 * out as "&amp;"). */
void gfHtmlLabelText(GFWideText* out, const WCHAR* text);
/* At most limit characters of text, each blank made a no-break space (data, shown as
 * "&nbsp;" shows it). */
void gfHtmlNbspText(GFWideText* out, const WCHAR* text, int32_t limit);

/* A yes/no attribute (kind 34) for the context's row: its expression's answer, else its
 * constant; fallback when there is no attribute. */
int gfHtmlEvalFlag(const struct GFEvalContext* ctx, GFAttrValue* root, int fallback);

/* ---- Generation settings -------------------------------------------------------------------
 * One per generation: built from the Gridform's htmlgen and htmltable attributes and the
 * browser text, owned by the generator once one is made. */
struct GFHtmlSettings {
  std::u16string resourceBase;
  std::u16string commonJSFile, dateJSFile, numberJSFile, stringJSFile, userJSFile;
  VmDict* includedScripts;                /* script files referenced on this page; NULL none yet */
  int32_t netscapeLayers;
  GFControl* control;
  uint32_t generationStamp;              /* 0 until a context is written (gfHtmlContextStamp) */
  int32_t htmlFormMode;                   /* the interactive client form (HTMLGF) */
  int32_t fourGLWeb;
  int32_t isGridStyle;
  int32_t inputForm;
  std::u16string action;
  int32_t hasAction;
  int32_t firstRowArg, lastRowArg;        /* -1: none */
  int32_t generateCSS, positioned, generateJavaScript;
  int32_t clientEvents, clientValidation, clientScriptable, clientFormatting, clientComputedFields, firstOnPage;
  int32_t javaScript40;
  int32_t isExplorer, isNetscape, isOpera;
  int32_t browserVersion;
  int32_t cellWrappers;
  int32_t tabIndexBase;
  int32_t noWrap, border, cellSpacing, cellPadding, width;
  int32_t pageSize;
  int32_t firstRow;
  std::u16string objectName;
  std::u16string browser;
  GFHtmlLink* selfLink;
  CGF_HtmlTagWriter* writer;
  /* When set, the page is handed on in pieces as it is made: between rows the writer's text
   * goes to drain and is emptied (targets that write nothing before what they have written
   * already). */
  void (*drain)(void* context, const WCHAR* text, int32_t length) = nullptr;
  void* drainContext = nullptr;
};

/* Builds the settings for control (the htmlgen page state is brought up to date), with browser
 * (when not NULL) as the user-agent text in place of HTMLGEN.BROWSER: 0, or -5
 * when the object name is not an identifier (it prefixes every generated name and class) or
 * the writer could not be made. The settings then hold no writer and need only
 * gfHtmlSettingsFree. */
[[nodiscard]] int gfHtmlSettingsInit(GFHtmlSettings* settings, GFControl* control, const WCHAR* browser = nullptr);
/* Deletes the writer (and the form-mode dictionary when there is one). */
void gfHtmlSettingsFree(GFHtmlSettings* settings);
/* The owner of settings made with new that no target has taken yet: frees and deletes them
 * when it goes, also while an unwind passes. */
struct GFHtmlSettingsDeleter {
  void operator()(GFHtmlSettings* settings) const {
    gfHtmlSettingsFree(settings);
    delete settings;
  }
};
using GFHtmlSettingsOwner = std::unique_ptr<GFHtmlSettings, GFHtmlSettingsDeleter>;
/* Sets the browser fields from settings->browser (the user-agent text). */
void gfHtmlDetectBrowser(GFHtmlSettings* settings);
/* Makes the writer the settings ask for (positioned, style-sheet or plain); 0 or -5. */
[[nodiscard]] int gfHtmlMakeWriter(GFHtmlSettings* settings);

/* ---- Generator -----------------------------------------------------------------------------
 * The base of the HTML render targets: what each object becomes (a form control, a text, a
 * link, a picture), written through the settings' writer. Band layout belongs to the derived
 * targets (WriteBand, NewBandRenderer). */

/* The template context: the variables and options a client script section is written with. */
struct CGF_TemplateContext {
  GFHtmlSettings* settings;
  int32_t row, column;
  std::u16string a, g, b, d, e, s;        /* $A, $G (object name), $B, $D, $E, $S */
  int32_t autoSelect;
  int32_t numbers[5];                     /* $0 to $4; -1 after a reset */
  int32_t flags[5];                       /* $5 to $9; 0 after a reset */
  WCHAR number_text[16];
  std::u16string answer;                  /* the text of the last variable asked */
  explicit CGF_TemplateContext(GFHtmlSettings* bound);
  void Reset(int32_t row, int32_t column, const WCHAR* name);
  void SetSettings(GFHtmlSettings* bound) { settings = bound; }
  virtual ~CGF_TemplateContext() = default;
  virtual int GetOption(const WCHAR* name, int32_t n);
  virtual const WCHAR* GetVariable(WCHAR name);
  VmTemplateContext Engine();             /* the form the template engine calls */
};

class CGF_HtmlGenerator : public CGF_HtmlRenderTarget {
 public:
  explicit CGF_HtmlGenerator(GFHtmlSettings* settings);
  ~CGF_HtmlGenerator() override;
  void Attach(GFControl* control, void* attach) override;
  void GetRowRange(int32_t* first, int32_t* end, int32_t* step) override;
  void Begin() override;
  void BeginRow(int32_t row, int phase) override;
  void EndRow(int32_t row, int phase) override;
  void WriteRegionEvents(void* output) override;
  /* finish: the GFWideText the page is appended to. */
  void Finish(void* finish) override;
  /* What the cell renderers need of the generation for row, for the output the page is
   * written for now. */
  GFHtmlCellContext CellContext(int32_t row);

  virtual int IsObjectActive(GFObject* object);
  virtual void RenderIfActive(GFObject* object, GFHtmlCellStyle* style, const WCHAR* text);
  virtual void WriteLinkArgs(GFWideText* output, GFHtmlLink* link, int first);
  virtual void WriteTextCell(GFObject* object, GFHtmlCellStyle* style, const WCHAR* text, GFHtmlLink* link,
                             GFAttrValue* value_is_html, GFAttrValue* appended_html, int label);
  virtual const WCHAR* ControlName(GFObject* object);
  virtual void WriteDropDownList(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text, int read_only);
  virtual void WriteDropDownGridform(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text,
                                     int read_only);
  virtual void WriteRadioButtons(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text, int read_only);
  virtual void WriteCheckbox(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text, int read_only);
  virtual void WriteEditMask(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text, int read_only);
  virtual void WriteEdit(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text, int read_only);
  virtual void WriteColumn(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text);
  virtual void WriteColumnPicture(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text);
  virtual void WriteCompute(GFComputeObject* compute, GFHtmlCellStyle* style, const WCHAR* text);
  virtual void WriteComputePicture(GFComputeObject* compute, GFHtmlCellStyle* style, const WCHAR* text);
  virtual void WriteTextObject(GFTextObject* object, GFHtmlCellStyle* style, const WCHAR* text);
  virtual void WriteBitmap(GFBitmapObject* bitmap, GFHtmlCellStyle* style, const WCHAR* text);
  virtual void WriteButton(GFButtonObject* button, GFHtmlCellStyle* style, const WCHAR* text);
  virtual void WriteGroupBox(GFObject*, GFHtmlCellStyle*, const WCHAR*) {}
  virtual void WriteEllipse(GFObject*, GFHtmlCellStyle*, const WCHAR*) {}
  virtual void WriteLine(GFObject*, GFHtmlCellStyle*, const WCHAR*) {}
  virtual void WriteRectangle(GFObject*, GFHtmlCellStyle*, const WCHAR*) {}
  virtual void WriteRoundRectangle(GFObject*, GFHtmlCellStyle*, const WCHAR*) {}
  virtual void RenderObject(GFObject* object, GFHtmlCellStyle* style, const WCHAR* text);
  /* Form mode's context string (context.cpp): "(" objectName firstRow ")" and the stamped
   * changes group, the stamp taken once per generation (gfHtmlContextStamp). WriteRowKeys
   * writes the key values of row (0-based) of buffer (GF_PRIMARY, GF_DELETE) as a value list,
   * each as retrieved; WriteContextValue one value element of a column (value read by the
   * column's type, NULL for null). */
  virtual void WriteContext(GFWideText* output);
  virtual void WriteRowChanges(GFWideText* output);
  virtual void WriteRowKeys(GFWideText* output, GFTable* table, int32_t row, int buffer);
  virtual void WriteContextValue(GFWideText* output, GFTable* table, int column, const void* value);
  virtual void WriteEscapedText(GFWideText* output, const WCHAR* text);

  /* Form mode's client script (clientscript.cpp): template sections, the control, column,
   * compute and row definitions and the expression functions. An output of NULL writes
   * into the writer's own text. */
  virtual void WriteScriptValue(GFWideText* output, GFTable* table, int column, const void* value);
  virtual void WriteRowCreation(GFWideText* output, int32_t row);
  virtual int32_t RegionNumber(GFObject* object);
  virtual void DefineComputeGob(GFWideText* output, int column, GFComputeObject* compute);
  virtual void DefineColumnGob(GFWideText* output, int column, GFColumnObject* object);
  virtual void WriteColumnCreation(GFWideText* output, int column);
  virtual void WriteControlCreation();
  virtual void WriteControlCompletion();
  /* Whether the page may be handed on before it ends: nothing is written before what is
   * written already. */
  virtual bool StreamsPage() { return !W()->PrefixedAtFlush(); }
  /* Hands the writer's text to the settings' drain, when there is one and enough is written. */
  void DrainPage();
  virtual void WriteLayerFormCtrl();
  virtual void RequireSection(GFWideText* output, const WCHAR* name);
  virtual void RequireSections(GFWideText* output, const std::vector<std::u16string>& names);
  /* Writes the function "objectName_object_kind" of expression (NULL: nothing) and answers its
   * name in *name, or "null" when there is none. result_type as gfExprToJS takes it. */
  virtual void WriteExprFunction(GFWideText* output, const WCHAR* object_name, const char* kind,
                                 GFAttrValue* expression, int result_type, std::u16string* name);
  virtual void LoadTemplate();

  GFControl* control;
  GFHtmlSettings* settings;               /* owned */
  int32_t currentRow;                     /* -1 outside rows */
  int32_t rowPhase;
  const WCHAR* templateText;              /* the client script template; NULL none */
  CGF_TemplateContext templateContext;
  int32_t firstRow, endRow;
  VmDict* emittedSections;                /* sections written on this page */
  std::u16string controlName;
  std::u16string dataFormName;
  int32_t layerFormCount;
  int32_t insideScript;                   /* a script block is open: a script file closes and reopens it */
  int32_t rowsStartLength = -1;          /* the page's length when the first row began */
  bool reservedAhead = false;             /* room for the rest of the rows was made */
  /* The rows begun in form mode, as runs (first row, count), in the order they were begun:
   * their client objects are made in one script after the table (WriteControlCompletion),
   * not in a script element inside the table at each row. */
  std::vector<std::pair<int32_t, int32_t>> begunRows;
  /* The cell styles of this generation's objects (gfHtmlRenderCell's cache), by object. */
  GFHtmlStyleCache* StyleCacheOf(GFObject* object) { return &styleCache[object]; }
  std::unordered_map<GFObject*, GFHtmlStyleCache> styleCache;

 protected:
  CGF_HtmlTagWriter* W() { return settings->writer; }
  /* Expands section into events with the context as it stands (nothing outside the
   * interactive form, without JavaScript or without a template). */
  void Events(const char* section, GFWideText* events);
  /* The evaluated text of an attribute for the current row (empty for none or null). */
  std::u16string AttrText(GFAttrValue* root);
  /* A link's URL with its arguments; empty when there is none or it may not be written. */
  std::u16string LinkUrl(GFHtmlLink* link);
  void WritePicture(GFObject* object, GFHtmlCellStyle* style, const WCHAR* source, GFHtmlLink* link,
                    GFAttrValue* appended_html);
  /* Opens and closes the per-cell Netscape wrappers of an input (the SPAN when span_always
   * and cellWrappers, else only with Netscape). */
  int OpenWrappers(GFHtmlCellStyle* style, bool span_always);
  void CloseWrappers(int opened);
  /* The first steps of an input renderer: the events section and the appended HTML. */
  void InputPrologue(GFColumnObject* column, const char* section, bool required, GFWideText* events,
                     std::u16string* extra);
  int32_t InputSize(GFHtmlCellStyle* style);
};

/* The target for settings: a grid target for the grid styles, the positioned generator when
 * positioned, else the table target limited to columns first_column to last_column (-1 and
 * -1: all). NULL when there is none for them. */
CGF_HtmlGenerator* gfHtmlMakeTarget(GFHtmlSettings* settings, int first_column, int last_column);
/* The maker the entries call (gfHtmlMakeTarget unless one was set): tests lay pages out with
 * targets of their own. Answers the maker before; NULL puts gfHtmlMakeTarget back. */
typedef CGF_HtmlGenerator* (*GFHtmlTargetMaker)(GFHtmlSettings* settings, int first_column, int last_column);
GFHtmlTargetMaker gfHtmlSetTargetMaker(GFHtmlTargetMaker maker);
CGF_HtmlGenerator* gfHtmlNewTarget(GFHtmlSettings* settings, int first_column, int last_column);

/* Appends the HTML of the whole Gridform: the head (a title) to head, the page to body, both
 * growable texts of the caller in heap and group (gfTextAppend). no_input_form clears the
 * input controls, no_form_mode the interactive form. Answers 0, or -5 when the page could not
 * be made (a bad object name, no target, no memory). */
[[nodiscard]] int gfGenerateHtmlPage(GFControl* control, int no_input_form, int no_form_mode, VM_HEAP heap, VM_GROUP group,
                       WCHAR** head, int32_t* head_capacity, int32_t* head_length, WCHAR** body,
                       int32_t* body_capacity, int32_t* body_length);
/* The same page handed to piece as it is made: the head whole (part 0), then the body in
 * pieces (part 1) in their order. Answers as gfGenerateHtmlPage; after a failure the pieces
 * handed on are not the whole page. */
[[nodiscard]] int gfStreamHtmlPage(GFControl* control, int no_input_form, int no_form_mode,
                     void (*piece)(void* context, int part, const WCHAR* text, int32_t length), void* context);
/* The form of gfGenerateHTMLForm into page: 0, or -5 (graph or other styles without objects,
 * no target, a bad object name, no memory). browser, when not NULL, is the user-agent text in
 * place of HTMLGEN.BROWSER. */
[[nodiscard]] int gfHtmlGenerateForm(GFControl* control, const WCHAR* action, int32_t first_row, int32_t last_row,
                       int first_column, int last_column, const WCHAR* browser, GFWideText* page);

/* ---- Posted page replay ----------------------------------------------------------------------
 * A posted page brought back onto a Gridform: its context replayed (replay.cpp) and its action
 * run (post.cpp). gfSetHTMLAction, the C interface's entry, calls gfHtmlApplyPost. */
struct GFHtmlContextAction;
struct GFHtmlKeyIndex;

/* gfSetHTMLAction on the control of window (qxgfe25.h): the context (NULL or empty: none)
 * replayed unless the action is Retrieve, the posted row, sort text and first row taken, the
 * script's veto asked (-4), the action (NULL or empty: none) run. The answer of the replay
 * when it failed, else of the action. May unwind (GFUnwind): the caller guards. */
int32_t gfHtmlApplyPost(HWND window, GFControl* control, const WCHAR* action, const WCHAR* context);

/* Parses the context text and replays it on the control of window: the stamped changes
 * when their stamp is not the control's own, then the client's; the header's first row into
 * the page state. *current_row the posted row (-1 none), *sort a C-heap copy of the posted
 * sort text (NULL none; the caller frees it). 0, -5 for a text that does not read or a
 * record whose values do not read as their columns' types (nothing replayed then), or the
 * first failing row action's answer. */
int gfHtmlApplyContext(HWND window, GFControl* control, const WCHAR* text, int32_t* current_row, WCHAR** sort);
/* Replays one record: 0 or a negative answer (-5: keys that find no row, or that are no
 * values of their columns). Keyed records find their rows through index when it is given
 * (it follows the rows the record inserts, deletes or changes), else through an index made
 * for the one lookup. */
int gfHtmlApplyRowAction(HWND window, GFControl* control, const GFHtmlContextAction* record,
                         GFHtmlKeyIndex* index);
/* Sets item (column, row 1-based) from a posted value text (NULL: null) through the accept
 * path a typed value meets (gfAcceptPostedText): 0 stored or nothing to change; -2 no such
 * column, -1 no such row or out of memory, -5 refused; 0 for the types that take no text
 * (timestamps, blobs). */
int gfHtmlSetItemFromText(GFControl* control, int column, int32_t row, const WCHAR* text);
/* An index of a control's rows by the values of key columns, for the records of one
 * replay: made at the first lookup, made again when the key columns differ or the rows
 * moved in a way the replay did not make. NULL when there is no memory. */
GFHtmlKeyIndex* gfHtmlKeyIndexNew(GFControl* control);
void gfHtmlKeyIndexFree(GFHtmlKeyIndex* index);
/* The row (1-based) whose key columns hold the record's key values, found through index
 * (NULL: an index made for this lookup alone), 0 when none; -5 when a key is no value of its
 * column's type, -1 when memory ran out. Key values equal as the engine compares values:
 * texts up to trailing blanks, numbers of any type by value, a null key a null item; the
 * first such row when several hold them. The criteria rows of query mode hold nulls. */
int32_t gfHtmlFindRowByKeys(GFControl* control, const GFHtmlContextAction* record, GFHtmlKeyIndex* index);
/* Whether a posted sort text is only column names or numbers ("#n") each followed by A or
 * D, separated by commas or blanks (nothing else: a sort text may hold expressions). */
int gfHtmlSortTextAllowed(GFControl* control, const WCHAR* text);

#endif
