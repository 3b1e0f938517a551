/* settings.cpp - the front door of HTML generation: the settings of one run from the
 * htmlgen and htmltable attributes and the browser text, browser detection, the writer, and
 * the form entry gfGenerateHTMLForm (with gfGenJSFile). */
#include <algorithm>
#include <cstring>

#include "edit/editor.h"
#include "expr/expr.h"
#include "html/html.h"
#include "model/codes.h"
#include "model/htmlattrs.h"
#include "model/output.h"
#include "model/public.h"
#include "view/view.h"

namespace {

// A missing attribute and one that evaluates to null both give an empty string, so callers need
// only test for empty. The result is a copy and does not depend on the evaluator's buffer.
std::u16string eval_text(const GFEvalContext* ctx, GFAttrValue* root) {
  const WCHAR* text = root ? gfEvalStringAttr(ctx, root) : nullptr;
  return text ? std::u16string(text) : std::u16string();
}

// The fallback stands in only for a missing attribute; a value that evaluates is taken as it is,
// whatever its range.
int32_t eval_int(const GFEvalContext* ctx, GFAttrValue* root, int32_t fallback) {
  return root ? gfEvalIntAttr(ctx, root) : fallback;
}

/* Names the object name may not take: the page's script declares a global of that name, so
 * it must not be a reserved word, a global of the browser's window or of the language (a
 * "location" would navigate away, a "document" hide the page) or one of the client runtime's
 * own names (those with its prefixes are refused below). */
const char* const kTakenNames[] = {
    "Array", "Boolean", "Date", "Error", "Function", "Infinity", "Intl", "JSON", "Math", "NaN", "Number",
    "Object", "Promise", "Proxy", "Reflect", "RegExp", "String", "Symbol", "alert", "arguments", "await",
    "blur", "break", "case", "catch", "class", "clearInterval", "clearTimeout", "close", "closed", "confirm",
    "console", "const", "continue", "crypto", "customElements", "debugger", "decodeURI", "decodeURIComponent",
    "default", "delete", "do", "document", "else", "encodeURI", "encodeURIComponent", "enum", "escape", "eval",
    "event", "export", "exports", "exprCtx", "extends", "external", "false", "fetch", "finally", "find", "focus",
    "for", "frameElement", "frames", "function", "globalThis", "history", "if", "implements", "import", "in",
    "instanceof", "interface", "isFinite", "isNaN", "length", "let", "localStorage", "location", "module",
    "name", "navigator", "new", "null", "open", "opener", "origin", "package", "parent", "parseFloat",
    "parseInt", "performance", "print", "private", "prompt", "protected", "public", "require", "result",
    "return", "screen", "scroll", "self", "sessionStorage", "setInterval", "setTimeout", "static", "status",
    "stop", "super", "switch", "this", "throw", "top", "true", "try", "typeof", "undefined", "unescape", "var",
    "void", "while", "window", "with", "yield"};

// Both tests respect case: "location" is refused but "Location" passes, and "GF_x" is refused but
// "gf_x" passes.
bool taken_name(const std::u16string& name) {
  auto starts = [&](const char* prefix) {
    size_t n = std::strlen(prefix);
    // The length test must come first, since std::equal reads n characters of name without
    // checking its end.
    return name.size() >= n && std::equal(prefix, prefix + n, name.begin());
  };
  if (starts("GF_") || starts("HTGF_") || starts("__")) return true;   /* the runtime's own names */
  for (const char* taken : kTakenNames)
    if (name.size() == std::strlen(taken) && std::equal(taken, taken + name.size(), name.begin())) return true;
  return false;
}

/* Generated names (controls, forms, classes, script objects) all begin with the object
 * name: it must be an identifier, short enough for them, that names nothing of the page's
 * script already. */
bool identifier(const std::u16string& name) {
  // An empty name is refused here, so gfHtmlSettingsInit puts in its default name before it calls
  // this.
  if (name.empty() || name.size() > 64 || taken_name(name)) return false;
  for (size_t i = 0; i < name.size(); i++) {
    WCHAR c = name[i];
    bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
    // A digit is accepted anywhere but in first place: "list2" passes, "2list" does not. Letters
    // are ASCII only, so an accented letter fails the name.
    if (!letter && !(i > 0 && c >= u'0' && c <= u'9')) return false;
  }
  return true;
}

int flag(const GFEvalContext* ctx, GFAttrValue* root, int fallback) { return gfHtmlEvalFlag(ctx, root, fallback); }

// Callback for gfForEachObject: data points to the caller's int counter. Columns with a tab
// sequence of zero or below, or GF_TAB_NONE, are not counted, as the user cannot tab into them.
int count_tab_column(GFControl*, GFObject* object, void* data) {
  int16_t tab = ((GFColumnObject*)object)->tab_sequence;
  if (tab > 0 && tab != GF_TAB_NONE) ++*(int*)data;
  return 0;
}

/* A version number: the leading digits of text. */
int32_t version_of(const std::u16string& text) {
  int32_t v = 0;
  for (WCHAR c : text) {
    // The bound is tested before the multiplication, so v never passes 1000009 and a long run of
    // digits cannot overflow. "6.0" stops at the point and gives 6; text without a leading digit
    // gives 0.
    if (c < u'0' || c > u'9' || v > 100000) break;
    v = v * 10 + (c - u'0');
  }
  return v;
}

/* At most 15 characters of text from start up to the first stop character. */
std::u16string take_until(const std::u16string& text, size_t start, const char16_t* stops) {
  // A start beyond the end of text gives an empty string, so callers may add a fixed offset
  // without checking the length. With start 8 and a space as stop, "Mozilla/4.0 (X11)" gives
  // "4.0".
  std::u16string out;
  for (size_t i = start; i < text.size() && out.size() < 15; i++) {
    if (std::u16string_view(stops).find(text[i]) != std::u16string_view::npos) break;
    out += text[i];
  }
  return out;
}

}  // namespace

// Only a result of exactly 1 counts as on; any other result is off. The fallback applies to a
// missing attribute, not to an expression that yields something unexpected.
int gfHtmlEvalFlag(const GFEvalContext* ctx, GFAttrValue* root, int fallback) {
  if (!root) return fallback;
  return (root->expression ? gfEvalBool(root, ctx) : root->bool_constant) == 1;
}

// Reads s->browser and overwrites the generation flags that gfHtmlSettingsInit took from the
// attributes. Where it returns early or no version range matches, those flags keep their attribute
// values, so the attributes must be read first, netscapeLayers among them.
void gfHtmlDetectBrowser(GFHtmlSettings* s) {
  s->browserVersion = 0;
  const std::u16string& b = s->browser;
  if (b.compare(0, 7, u"Mozilla") != 0) return;
  std::u16string version = take_until(b, 8, u" ");
  size_t paren = b.find(u'(');
  if (paren == std::u16string::npos) return;
  // Text in the parenthesis that does not open with "compatible;" is taken as the Netscape family.
  // "Mozilla/5.0 (Windows NT 10.0)" gives version 5, with script and CSS on and positioning as
  // netscapeLayers says.
  if (b.compare(paren + 1, 11, u"compatible;") != 0) {
    s->isNetscape = 1;
    // A version token of five or more characters is not used; the number is sought after the word
    // Netscape instead. "Mozilla/5.0.1 (X11) Netscape6/6.2" gives 6. Without that word the version
    // is empty, browserVersion becomes 0 and the flags stay as they were.
    if (version.size() >= 5) {
      size_t at = b.find(u"Netscape");
      version = at == std::u16string::npos ? std::u16string() : take_until(b, at + 10, u" ");
    }
    s->browserVersion = version_of(version);
    WCHAR first = version.empty() ? 0 : version[0];
    if (first >= u'1' && first <= u'3') {
      s->generateCSS = s->positioned = s->javaScript40 = 0;
      s->generateJavaScript = 1;
    } else if (first >= u'4' && first <= u'9') {
      s->javaScript40 = s->generateCSS = 1;
      s->positioned = s->netscapeLayers;
      s->generateJavaScript = 1;
    }
    return;
  }
  // Skips "compatible;" and the space after it. The test that follows is needed because compare
  // throws when its start lies beyond the end of the string.
  size_t rest = paren + 1 + 12;
  if (rest > b.size()) return;
  // Opera is looked for before MSIE because its text may name both: "Mozilla/4.0 (compatible; MSIE
  // 5.0; Windows 98) Opera 5.12" must count as Opera 5, with script but no CSS or positioning.
  size_t opera = b.find(u"Opera", rest);
  if (opera != std::u16string::npos) {
    s->isOpera = 1;
    s->browserVersion = version_of(take_until(b, opera + 6, u"; "));
    s->generateCSS = s->positioned = s->javaScript40 = 0;
    s->generateJavaScript = 1;
    return;
  }
  if (b.compare(rest, 4, u"MSIE") != 0) return;
  s->isExplorer = 1;
  // Steps over "MSIE " and reads up to the semicolon: "MSIE 6.0; Windows" gives "6.0", so
  // browserVersion is 6 and all four flags are set.
  std::u16string v = take_until(b, rest + 5, u";");
  s->browserVersion = version_of(v);
  WCHAR first = v.empty() ? 0 : v[0];
  if (first >= u'0' && first <= u'2') {
    s->generateCSS = s->generateJavaScript = s->javaScript40 = s->positioned = 0;
  } else if (first == u'3') {
    s->generateCSS = s->generateJavaScript = 1;
    s->javaScript40 = s->positioned = 0;
  } else if (first >= u'4' && first <= u'9') {
    s->generateCSS = s->generateJavaScript = s->javaScript40 = s->positioned = 1;
  }
}

int gfHtmlMakeWriter(GFHtmlSettings* s) {
  // The old writer goes first, so this may be called again after the flags change. The pointer is
  // cleared before the allocation, so a throwing new leaves no dangling pointer for
  // gfHtmlSettingsFree to delete.
  delete s->writer;
  s->writer = nullptr;
  const WCHAR* name = s->objectName.c_str();
  // The order decides: positioned is tested before generateCSS because browsers that position
  // usually have both set, and the richer writer must win.
  if (s->positioned)
    s->writer = new CGF_HtmlPositionedWriter(s->control, name, s->isExplorer, s->isNetscape, s->isGridStyle);
  else if (s->generateCSS)
    s->writer = new CGF_HtmlStyleWriter(s->control, name, s->isExplorer, s->isNetscape, s->isGridStyle);
  else
    s->writer = new CGF_HtmlTagWriter(s->isExplorer, s->isNetscape, s->isGridStyle);
  return s->writer->text.failed ? GF_NOT_MADE : 0;
}

// Fills the settings in a fixed order: attributes, then browser detection, which may override
// them, then the name check, then the writer, which depends on the final flags and name. A nonzero
// result means the settings are not usable for a run.
int gfHtmlSettingsInit(GFHtmlSettings* s, GFControl* control, const WCHAR* browser) {
  *s = GFHtmlSettings{};
  s->control = control;
  // Here and for the table sizes below, -1 stands for not given, which keeps it apart from a real
  // 0.
  s->firstRowArg = s->lastRowArg = -1;
  s->cellWrappers = 1;
  s->border = s->cellSpacing = s->cellPadding = s->width = -1;
  s->generationStamp = 0;                /* taken by the first context the page writes */
  s->htmlFormMode = (control->flags_c & GF_FC_HTMLGF) != 0;

  GFEvalContext ctx = gfEvalCursor(control);
  GFHtmlGenAttrs* gen = (GFHtmlGenAttrs*)control->html_gen;
  GFHtmlTableAttrs* table = (GFHtmlTableAttrs*)control->html_table;
  if (gen) {
    s->fourGLWeb = gen->page.four_gl_web;
    s->resourceBase = eval_text(&ctx, gen->resource_base);
    s->commonJSFile = eval_text(&ctx, gen->common_js_file);
    s->dateJSFile = eval_text(&ctx, gen->date_js_file);
    s->numberJSFile = eval_text(&ctx, gen->number_js_file);
    s->stringJSFile = eval_text(&ctx, gen->string_js_file);
    s->userJSFile = eval_text(&ctx, gen->user_js_file);
    s->netscapeLayers = flag(&ctx, gen->netscape_layers, 0);
    s->tabIndexBase = eval_int(&ctx, gen->tab_index_base, 0);
  }
  s->isGridStyle = control->processing == GF_STYLE_GRID || control->processing == GF_STYLE_CROSSTAB;
  if (table) {
    s->noWrap = flag(&ctx, table->nowrap, 0);
    // In form mode only grid and crosstab styles take the border attribute; for other styles
    // border stays -1. isGridStyle must therefore be set before this.
    if (!s->htmlFormMode || s->isGridStyle) s->border = eval_int(&ctx, table->border, -1);
    s->cellSpacing = eval_int(&ctx, table->cell_spacing, -1);
    s->cellPadding = eval_int(&ctx, table->cell_padding, -1);
    s->width = eval_int(&ctx, table->width, -1);
  }
  int tab_columns = 0;
  gfForEachObject(control, &tab_columns, count_tab_column, GF_OBJ_COLUMN);
  s->inputForm = tab_columns > 0 && !(control->state & GF_ST_PREVIEW);

  // With no htmlgen attributes the client features default to on, except clientScriptable, which
  // has to be asked for.
  s->generateJavaScript = gen ? flag(&ctx, gen->generate_javascript, 1) : 1;
  s->clientEvents = gen ? flag(&ctx, gen->client_events, 1) : 1;
  s->clientValidation = gen ? flag(&ctx, gen->client_validation, 1) : 1;
  s->clientScriptable = gen ? flag(&ctx, gen->client_scriptable, 0) : 0;
  s->clientFormatting = gen ? flag(&ctx, gen->client_formatting, 1) : 1;
  s->clientComputedFields = gen ? flag(&ctx, gen->client_computed_fields, 1) : 1;
  s->firstOnPage = gen ? flag(&ctx, gen->first_on_page, 1) : 1;
  if (gen) {
    // A -1 in the control's page state means not set yet. The values filled in are stored in the
    // control, so later runs find them and do not evaluate page_size again while the stored value
    // is not -1.
    if (gen->page.first_row == -1) gen->page.first_row = 0;
    if (gen->page.page_size == -1) gen->page.page_size = eval_int(&ctx, gen->page_size, 0);
    s->firstRow = gen->page.first_row;
    s->pageSize = gen->page.page_size;
    s->selfLink = gen->self_link;
  }
  s->objectName = gen ? eval_text(&ctx, gen->object_name) : std::u16string();
  // Only an empty name gets the default. A name that is given but unfit is not replaced; it fails
  // the whole run at the identifier check below.
  if (s->objectName.empty()) s->objectName = u"htmlgf";

  s->generateCSS = table ? flag(&ctx, table->generate_css, 0) : 0;
  // The caller's browser text wins over the attribute, even when it is empty; only a null pointer
  // lets the attribute speak.
  s->browser = browser ? std::u16string(browser) : gen ? eval_text(&ctx, gen->browser) : std::u16string();
  gfHtmlDetectBrowser(s);
  // The html_version attribute counts only when detection recognised none of the three browser
  // families.
  if (!s->isExplorer && !s->isNetscape && !s->isOpera && gen) {
    std::u16string version = eval_text(&ctx, gen->html_version);
    if (version == u"4.0") s->javaScript40 = s->generateJavaScript = s->positioned = s->generateCSS = 1;
  }
  if (s->htmlFormMode && !s->generateJavaScript) s->inputForm = 0;
  if (!identifier(s->objectName)) return GF_NOT_MADE;
  return gfHtmlMakeWriter(s);
}

// Both pointers are cleared after release, so a later call does not release the same objects
// twice.
void gfHtmlSettingsFree(GFHtmlSettings* s) {
  delete s->writer;
  s->writer = nullptr;
  vm_dict_release(s->includedScripts);
  s->includedScripts = nullptr;
}

/* ---- The form entry ----------------------------------------------------------------------- */

namespace {

bool refused_style(int16_t style) {
  return style == GF_STYLE_GRAPH || style == GF_STYLE_COMPOSITE || style == GF_STYLE_OLE || style == GF_STYLE_RICHTEXT;
}

}  // namespace

// Rows and columns count from 1 for the caller, and values below 1 mean no limit was given. The
// text is built apart and appended to page only when complete, so a failed run adds no partial
// form.
int gfHtmlGenerateForm(GFControl* control, const WCHAR* action, int32_t first_row, int32_t last_row,
                       int first_column, int last_column, const WCHAR* browser, GFWideText* page) {
  if (!control || control->processing == GF_STYLE_GRAPH) return GF_BAD_ARGUMENT;
  GFOutput html = gfOutputAs(control, GF_TARGET_HTML_FLOW);   /* PAGE() counts the HTML pages */
  GFOutputScope generating(control, &html);
  GFHtmlSettingsOwner owner(new GFHtmlSettings);
  GFHtmlSettings* settings = owner.get();
  if (gfHtmlSettingsInit(settings, control, browser) != 0) return GF_NOT_MADE;
  /* the action URL follows the rule of links from data: a script scheme is dropped (the
   * form then posts to the page's own address) */
  settings->hasAction = action != nullptr;
  settings->action = action && gfHtmlLinkAllowed(action) ? action : u"";
  // These must follow gfHtmlSettingsInit, which works both out from the control: the form entry
  // makes an input form even without tab columns or in preview.
  settings->inputForm = 1;
  settings->htmlFormMode = 0;
  // Rows 11 to 20 are stored as 10 and 20: only the first is shifted to count from 0.
  settings->firstRowArg = first_row >= 1 ? first_row - 1 : -1;
  settings->lastRowArg = last_row >= 1 ? last_row : -1;
  std::unique_ptr<CGF_HtmlGenerator> target;
  if (control->named_objects > 0 && !refused_style(control->processing))
    target.reset(gfHtmlNewTarget(settings, first_column < 1 ? 0 : first_column, last_column < 1 ? 1000 : last_column));
  // Composite, OLE and rich text styles end here, as does a control without named objects. The
  // owner still holds the settings at this point and frees them.
  if (!target) return GF_NOT_MADE;
  owner.release();                        /* the settings go with the target */
  /* the form's text is freed also when an unwind from the walk passes */
  struct FormText : GFWideText {
    FormText() { gfWideBufInit(this, nullptr); }
    ~FormText() { gfWideBufFree(this); }
  } text;
  /* all or nothing: a text or format that found no memory would read as null and leave the
     form without it, so any allocation that failed fails the form */
  size_t failures = vm_failed_allocations();
  GFExportWalk walk;
  gfExportWalkInit(&walk, target.get(), control);
  gfExportWalk(&walk, &text, nullptr);
  gfExportWalkDone(&walk);
  // The target is destroyed before the failure count is compared, so an allocation that fails
  // during its teardown also fails the form.
  target.reset();
  int failed = text.failed || vm_failed_allocations() != failures;
  if (!failed) gfWideBufAppend(page, gfWideBufText(&text), text.length);
  return failed || page->failed ? GF_NOT_MADE : 0;
}

extern "C" int gfGenerateHTMLForm(HWND window, WCHAR** page, WCHAR** style, const WCHAR* action, int32_t first_row,
                                  int32_t last_row, int16_t first_column, int16_t last_column, int32_t) {
  // The outputs are cleared before any check, so a caller that gets an error finds null in
  // whichever pointers it passed.
  if (page) *page = nullptr;
  if (style) *style = nullptr;
  if (!page || !style || !window || !vm_is_window(window)) return GF_BAD_ARGUMENT;
  GFControl* control = gfWindowControl(window);
  // The graph style is tested here although gfHtmlGenerateForm tests it too: a refusal from there
  // would reach the caller as -5 instead of GF_BAD_ARGUMENT.
  if (!control || control->processing == GF_STYLE_GRAPH) return GF_BAD_ARGUMENT;
  GFWideText text;
  gfWideBufInit(&text, nullptr);
  // Neither an unwind nor std::bad_alloc may leave this C entry. The text lives outside the
  // lambda, so it is freed below whichever way the generation ends.
  LRESULT result = gfEndUnwindHere([&]() -> LRESULT {
    try {
      return gfHtmlGenerateForm(control, action, first_row, last_row, first_column, last_column, nullptr, &text);
    } catch (const std::bad_alloc&) {
      return GF_NOT_MADE;
    }
  });
  if (result == 0) {
    *page = vm_mem_strdup(control->heap, gfWideBufText(&text), control->group);
    *style = vm_mem_strdup(control->heap, u"  ", control->group);
    // The caller gets both strings or neither: if one copy fails, the other is given back and both
    // pointers are reset.
    if (!*page || !*style) {
      vm_mem_free(control->heap, *page);
      vm_mem_free(control->heap, *style);
      *page = *style = nullptr;
      result = -5;
    }
  }
  gfWideBufFree(&text);
  // Every failure past the argument checks is reported as -5, whatever code the generation
  // returned.
  return result == 0 ? 0 : -5;
}

extern "C" int gfGenJSFile(void) { return 0; }
