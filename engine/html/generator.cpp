/* generator.cpp - the base of the HTML render targets: the form around the page, row
 * bookkeeping, and what each object becomes (an input, a list, radio buttons, a check box, a
 * text area, a link, a picture, a button, a text), written through the settings' writer. */
#include <cstdio>
#include <cstring>

#include "data/data.h"
#include "data/records.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "html/clientscript.h"
#include "html/html.h"
#include "model/codes.h"
#include "model/htmlattrs.h"
#include "syntax/attr_tables.h"
#include "view/layout.h"

/* ---- Template context ------------------------------------------------------------------ */

CGF_TemplateContext::CGF_TemplateContext(GFHtmlSettings* bound) : settings(bound) { Reset(-1, -1, nullptr); }

// Puts every per-object value back to its default, so nothing set for the object before can show
// up in the next one's handlers. Callers therefore call Reset first and set flags, autoSelect or
// the text members after it; a value set earlier is lost. A NULL name becomes "no_name".
void CGF_TemplateContext::Reset(int32_t new_row, int32_t new_column, const WCHAR* name) {
  row = new_row;
  column = new_column;
  g = name ? name : u"no_name";
  a.clear(), b.clear(), d.clear(), e.clear(), s.clear();
  autoSelect = 0;
  // With these defaults GetVariable answers "-1" for '0' to '4' and "false" for '5' to '9'.
  for (int i = 0; i < 5; i++) numbers[i] = -1, flags[i] = 0;
}

// Answers a template condition. The name is taken as n characters and no terminator is looked for;
// its ASCII letters are folded to upper case, so the table's keywords must be kept in upper case.
// A name that matches no keyword answers 0.
int CGF_TemplateContext::GetOption(const WCHAR* name, int32_t n) {
  struct Option {
    const char* keyword;
    int32_t value;
  };
  // Built anew on each call, so it reads the settings as they are now, including ones given later
  // by SetSettings. Without settings the plain options answer 0 and the two NOT forms answer 1.
  const Option options[] = {
      {"INPUTFORM", settings ? settings->inputForm : 0},
      {"CLIENTVALIDATION", settings ? settings->clientValidation : 0},
      {"CLIENTEVENTS", settings ? settings->clientEvents : 0},
      {"CLIENTSCRIPTABLE", settings ? settings->clientScriptable : 0},
      {"CLIENTFORMATTING", settings ? settings->clientFormatting : 0},
      {"CLIENTCOMPUTEDFIELDS", settings ? settings->clientComputedFields : 0},
      {"AUTOSELECT", autoSelect},
      {"JAVASCRIPT40", settings ? settings->javaScript40 : 0},
      {"NOTJAVASCRIPT40", settings ? !settings->javaScript40 : 1},
      {"4GLWEB", settings ? settings->fourGLWeb : 0},
      {"NOT4GLWEB", settings ? !settings->fourGLWeb : 1},
  };
  for (const Option& o : options) {
    int32_t k = 0;
    while (o.keyword[k] && k < n) {
      WCHAR c = name[k];
      if (c >= u'a' && c <= u'z') c = (WCHAR)(c - u'a' + u'A');
      if (c != (WCHAR)o.keyword[k]) break;
      k++;
    }
    if (!o.keyword[k]) return o.value;
  }
  return 0;
}

// Answers a one-character template variable. The text belongs to this object: a number is good
// only until the next numeric variable, which reuses number_text, and the other texts until the
// next Reset or assignment. An unknown name gives NULL.
const WCHAR* CGF_TemplateContext::GetVariable(WCHAR name) {
  auto number = [&](int32_t value) {
    char text[16];
    // The longest 32-bit value, "-2147483648", takes 11 characters and its NUL, so 16 are enough.
    std::snprintf(text, sizeof text, "%ld", (long)value);
    int i = 0;
    for (; text[i]; i++) number_text[i] = (WCHAR)text[i];
    number_text[i] = 0;
    return (const WCHAR*)number_text;
  };
  switch (name) {
    case u'R': return number(row);
    case u'C': return number(column);
    case u'A': return a.c_str();
    case u'G': return g.c_str();
    case u'B': return b.c_str();
    case u'D': return d.c_str();
    case u'E': return e.c_str();
    case u'S': return s.c_str();
    case u'N': return settings ? settings->objectName.c_str() : nullptr;
    default:
      // The digits share two arrays: '0' to '4' index numbers, and '5' to '9' index flags. For
      // example '7' reads flags[2], which the input writers fill with the focus rectangle setting.
      if (name >= u'0' && name <= u'4') return number(numbers[name - u'0']);
      if (name >= u'5' && name <= u'9') return flags[name - u'5'] ? u"true" : u"false";
      return nullptr;
  }
}

// The template engine takes plain functions and a data pointer; this one and context_variable turn
// the pointer back into the object that Engine put there.
static int context_option(void* data, const WCHAR* name, int32_t n) {
  return ((CGF_TemplateContext*)data)->GetOption(name, n);
}
static const WCHAR* context_variable(void* data, WCHAR name) { return ((CGF_TemplateContext*)data)->GetVariable(name); }

// The returned struct holds a pointer to this object, not a copy, so it must not outlive it, and a
// Reset in between changes what the engine reads.
VmTemplateContext CGF_TemplateContext::Engine() { return VmTemplateContext{context_option, context_variable, this}; }

/* ---- Generator ------------------------------------------------------------------------- */

CGF_HtmlGenerator::CGF_HtmlGenerator(GFHtmlSettings* given)
    : control(nullptr), settings(given), currentRow(-1), rowPhase(0), templateText(nullptr), templateContext(given),
      firstRow(-1), endRow(-1), emittedSections(nullptr), layerFormCount(0), insideScript(0) {
  // The form name is derived from the object name, as in "orders_dataForm" for "orders". Without
  // settings it starts as "Default_dataForm" and Attach replaces it.
  dataFormName = (settings ? settings->objectName : std::u16string(u"Default")) + u"_dataForm";
  LoadTemplate();
}

// The generator owns its settings, also those passed to the constructor: they must come from new,
// and the caller must not delete them as well.
CGF_HtmlGenerator::~CGF_HtmlGenerator() {
  vm_dict_release(emittedSections);
  if (settings) {
    gfHtmlSettingsFree(settings);
    delete settings;
  }
}

// Reads both settings and control without a test, so it may be called only after Attach.
GFHtmlCellContext CGF_HtmlGenerator::CellContext(int32_t row) {
  GFHtmlSettings* s = settings;
  /* The page chose its output where it was made (the flow page's, or the writer's own while
     it positions its objects) and installed it for the walk: the cells are laid out for that */
  return GFHtmlCellContext{control, row, s->isNetscape, s->cellWrappers, s->tabIndexBase, s->writer, 0,
                           nullptr, gfTargetOf(control)};
}

/* The marks of the objects a page's script defined belong to that page: each page starts
 * with none (0 visits every object). */
static int clear_client_mark(GFControl*, GFObject* object, void*) {
  // Only this one bit is cleared; the other slide flags stay. WriteCompute reads the bit later to
  // choose between an input and plain text, so a mark left from an earlier page would give an
  // input that this page's script does not define.
  if (object->slide) object->slide->flags &= ~GF_SC_CLIENT_DEFINED;
  return 0;
}

// Must run before any other step that uses control, since the constructor leaves it NULL.
void CGF_HtmlGenerator::Attach(GFControl* attached, void*) {
  control = attached;
  gfLabelEnsureReplicas(control);         /* a label Gridform's labels go across and down */
  gfForEachObject(control, nullptr, clear_client_mark, 0);
  if (!settings) {
    settings = new GFHtmlSettings;
    /* only a generator made without settings comes here, and none of the engine's targets is */
    (void)gfHtmlSettingsInit(settings, attached);
    // The template context was built with NULL settings; without this call its options would go on
    // answering as if there were none.
    templateContext.SetSettings(settings);
    dataFormName = settings->objectName + u"_dataForm";
  }
}

// Works out the rows to write as a half-open range, 0-based, with a step of one band's rows. A
// page size takes precedence, then the row arguments of an input form, then all rows. It also
// stores the range for BeginRow, so it has to be called before the first row.
void CGF_HtmlGenerator::GetRowRange(int32_t* first, int32_t* end, int32_t* step) {
  int32_t count = control->table ? control->table->buffers[GF_PRIMARY].count : 0;
  int32_t across = control->rows_per_detail > 1 ? control->rows_per_detail : 1;
  *step = across;
  // pageSize counts bands, not rows. With firstRow 30, pageSize 10 and 3 rows across, last is 30 +
  // 10 * 3 = 60; if the table has 50 rows, end becomes 50.
  if (settings->htmlFormMode && settings->pageSize != 0) {
    *first = settings->firstRow;
    // Computed in 64 bits because a large page size times the rows across could overflow 32 bits
    // before it is cut to count.
    int64_t last = (int64_t)*first + (int64_t)settings->pageSize * across;
    *end = last < count ? (int32_t)last : count;
  } else if (settings->inputForm && settings->firstRowArg != -1) {
    *first = settings->firstRowArg;
    *end = settings->lastRowArg == -1 ? count : settings->lastRowArg;
  } else {
    *first = 0;
    *end = count;
  }
  /* A range outside the rows shows what of it there is. */
  if (*first < 0) *first = 0;
  // first is cut before end is compared with it, so the result is never a reversed range. With 5
  // rows, a first of 20 becomes 5, end becomes 5, and the range is empty.
  if (*first > count) *first = count;
  if (*end > count) *end = count;
  if (*end < *first) *end = *first;
  firstRow = *first;
  endRow = *end;
}

// Opens the form that Finish closes. Both choose by htmlFormMode, fourGLWeb and hasAction, so
// these settings must not change between the two calls, or the form tags would not pair up.
void CGF_HtmlGenerator::Begin() {
  if (settings->htmlFormMode) {
    // No row is current yet: until BeginRow sets one, expressions are evaluated for row -1 and
    // RenderObject writes no columns.
    currentRow = -1;
    if (settings->generateJavaScript) WriteControlCreation();
    // The handler cancels the browser's own submit, such as the one the Enter key causes in a text
    // input.
    if (!settings->fourGLWeb) W()->BeginForm(dataFormName.c_str(), u"", u"", u" onSubmit=\"{return false;}\"");
  } else if (settings->hasAction) {
    W()->BeginForm(u"", u"POST", settings->action.c_str(), nullptr);
  }
}

// Makes row the current one for all that is rendered next: evaluation, control names and template
// variables all read currentRow.
void CGF_HtmlGenerator::BeginRow(int32_t row, int phase) {
  rowPhase = phase;
  int32_t count = control->table ? control->table->buffers[GF_PRIMARY].count : 0;
  // A Gridform without rows may still be walked with row 0. It becomes -1 here, so that no column
  // is read from a row that does not exist.
  currentRow = row == 0 && count == 0 ? -1 : row;
  /* Once some rows are written, the page makes room for the rest at their mean length: one
   * growth of the text in place of a copy at every quarter it grows by (a page handed on in
   * pieces holds a few rows at a time). */
  GFWideText* page = &W()->text;
  const int32_t sample = 16;
  // When the page is handed on in pieces its length drops at each drain, so it says nothing about
  // the mean row length and no room is reserved.
  bool drained = settings->drain && StreamsPage();
  // Marks where the rows begin, so that the heading's text does not count in the mean. It is taken
  // once, even when the first row is begun again for another band.
  if (row == firstRow && rowsStartLength < 0) rowsStartLength = page->length;
  // Waits for 16 rows to have a fair mean, and does nothing when 16 rows or fewer are left, as the
  // gain would be small. reservedAhead keeps it to one reservation.
  if (!reservedAhead && !drained && rowsStartLength >= 0 && row >= firstRow + sample && endRow - row > sample) {
    reservedAhead = true;
    int64_t mean = ((int64_t)page->length - rowsStartLength) / (row - firstRow);
    // A sixteenth is added for longer rows and 4096 characters for what follows them. If 16 rows
    // took 32000 characters, the mean is 2000; with 100 rows to go that asks for 200000 * 17 / 16
    // + 4096 = 216596. The product is 64-bit, since mean is.
    gfWideBufReserve(page, mean * (endRow - row) * 17 / 16 + 4096);
  }
  /* The row's client object is made after the table (WriteControlCompletion): a script
   * element between a table's rows is moved out of the table by the browser's parser, which
   * also stops at each one, so a page of many rows loads in time growing with their square. */
  if (settings->htmlFormMode && settings->inputForm && phase == 0) {
    /* an n-up or label band comes back to rows it began: each row's object is made once */
    bool begun = !begunRows.empty() && row >= begunRows.back().first &&
                 row < begunRows.back().first + begunRows.back().second;
    // begunRows holds runs as first row and count. Rows 0, 1, 2 make one run (0, 3); row 6 after
    // them starts a new run (6, 1). Only the last run is looked at, which is enough for a band
    // that returns to rows it has just begun.
    if (!begun && !begunRows.empty() && begunRows.back().first + begunRows.back().second == row)
      begunRows.back().second++;
    else if (!begun)
      begunRows.emplace_back(row, 1);
  }
}

/* A row's bands are whole here: no position in the page is held past this point. */
void CGF_HtmlGenerator::EndRow(int32_t, int) { DrainPage(); }

// Hands the text written so far to the settings' drain and keeps the rest. It may run only where
// no caller holds an offset into the page, because the text moves to the front.
void CGF_HtmlGenerator::DrainPage() {
  GFWideText* page = &W()->text;
  // Pieces under 32768 characters are left to grow, so the drain is not called for each small row.
  // A failed text is not handed on.
  if (!settings->drain || !StreamsPage() || page->failed || page->length < 32768) return;
  /* a surrogate pair is never cut: its high half waits for the next piece */
  int32_t length = page->length;
  // If 40000 characters end in a high surrogate, 39999 are handed on and one stays at the front
  // for its low half to follow.
  if (page->text[length - 1] >= 0xD800 && page->text[length - 1] <= 0xDBFF) length--;
  settings->drain(settings->drainContext, page->text, length);
  page->length -= length;
  // The extra character moves the terminating NUL along with what is kept, also when nothing is
  // kept.
  std::memmove(page->text, page->text + length, (size_t)(page->length + 1) * sizeof(WCHAR));
}

// Expands one section of the script template into events. The section reads templateContext, so
// the caller must have reset and filled it for the object at hand. On an early return events is
// left as it was; callers pass an empty buffer and then write the element without handlers.
void CGF_HtmlGenerator::Events(const char* section, GFWideText* events) {
  /* the handlers call the client control, which only the interactive form has */
  if (!settings->generateJavaScript || !settings->htmlFormMode || !templateText) return;
  std::u16string name(section, section + std::char_traits<char>::length(section));
  VmTemplateContext context = templateContext.Engine();
  W()->ExpandSection(templateText, name.c_str(), &context, events);
}

// The output is passed as an untyped pointer but must be a GFWideText.
void CGF_HtmlGenerator::WriteRegionEvents(void* output) {
  if (!settings->generateJavaScript) return;
  templateContext.Reset(currentRow, -1, u"gridform");
  Events("RegionEvents", (GFWideText*)output);
}

// Closes what Begin opened, by the same tests in the same order. The completion script comes after
// the form's end. With a NULL finish the page's text stays in the writer for the caller to take.
void CGF_HtmlGenerator::Finish(void* finish) {
  if (settings->htmlFormMode) {
    if (!settings->fourGLWeb) W()->EndForm();
    if (settings->generateJavaScript) WriteControlCompletion();
  } else if (settings->hasAction) {
    W()->EndForm();
  }
  if (finish) W()->Flush((GFWideText*)finish);
}

/* ---- Which objects, and as what --------------------------------------------------------- */

int CGF_HtmlGenerator::IsObjectActive(GFObject* object) {
  // Tells whether an object is written at all for the current row. The shape and blob tests are
  // ranges of type codes, so they depend on the order of the enum: a new type placed inside a
  // range would be left out as well.
  int type = object->type;
  if ((type >= GF_OBJ_ELLIPSE && type <= GF_OBJ_ROUNDRECTANGLE) || (type >= GF_OBJ_TABLEBLOB && type <= GF_OBJ_OLE) ||
      type == GF_OBJ_GROUPBOX)
    return 0;
  if (type == GF_OBJ_BUTTON) {
    // The action is an expression evaluated for the current row, so the same button can be present
    // on one row and absent on another.
    GFEvalContext ctx = gfEvalRow(control, currentRow);
    GFButtonObject* button = (GFButtonObject*)object;
    int32_t action = button->action ? gfEvalIntAttr(&ctx, button->action) : 0;
    // The codes refused here are ones action_name has no name for. Codes 10 to 13 delete, append,
    // insert and update, and need an input form.
    if (action == 3 || action == 8 || action == 9 || (action >= 14 && action <= 20)) return 0;
    if (action >= 10 && action <= 13 && !settings->inputForm) return 0;
  }
  // Without a visible expression the object is shown; with one, zero hides it for this row only.
  if (object->visible) {
    GFEvalContext ctx = gfEvalRow(control, currentRow);
    return gfEvalIntAttr(&ctx, object->visible) != 0;
  }
  return 1;
}

void CGF_HtmlGenerator::RenderIfActive(GFObject* object, GFHtmlCellStyle* style, const WCHAR* text) {
  if (IsObjectActive(object)) RenderObject(object, style, text);
}

// Makes no visibility test of its own; that is RenderIfActive's part. Types without a case write
// nothing.
void CGF_HtmlGenerator::RenderObject(GFObject* object, GFHtmlCellStyle* style, const WCHAR* text) {
  switch (object->type) {
    case GF_OBJ_BITMAP: WriteBitmap((GFBitmapObject*)object, style, text); break;
    case GF_OBJ_COLUMN:
      // A column needs a row to take its value from. Outside a row, or in an empty Gridform,
      // currentRow is -1 and it is passed over.
      if (currentRow >= 0) WriteColumn((GFColumnObject*)object, style, text);
      break;
    case GF_OBJ_COMPUTE: WriteCompute((GFComputeObject*)object, style, text); break;
    case GF_OBJ_ELLIPSE: WriteEllipse(object, style, text); break;
    case GF_OBJ_LINE: WriteLine(object, style, text); break;
    case GF_OBJ_RECTANGLE: WriteRectangle(object, style, text); break;
    case GF_OBJ_ROUNDRECTANGLE: WriteRoundRectangle(object, style, text); break;
    case GF_OBJ_TEXT: WriteTextObject((GFTextObject*)object, style, text); break;
    case GF_OBJ_BUTTON: WriteButton((GFButtonObject*)object, style, text); break;
    case GF_OBJ_GROUPBOX: WriteGroupBox(object, style, text); break;
    default: break;
  }
}

// Builds the element name in a member buffer: the pointer is good only until the next call, so a
// caller that needs it longer copies it, as WriteRadioButtons does.
const WCHAR* CGF_HtmlGenerator::ControlName(GFObject* object) {
  controlName = object->name ? object->name : u"no_name";
  // Objects of the detail band repeat for each row and get the 0-based row appended to stay
  // distinct: "qty" on row 4 becomes "qty_4". Objects of other bands keep the bare name.
  if (object->band && object->band == control->detail_band) {
    char row[16];
    std::snprintf(row, sizeof row, "_%ld", (long)currentRow);
    for (const char* p = row; *p; p++) controlName += (WCHAR)*p;
  }
  return controlName.c_str();
}

// Evaluates an attribute for the current row and copies the result out of the control's heap, so
// callers have nothing to free. A missing attribute and a NULL result both come back as an empty
// string.
std::u16string CGF_HtmlGenerator::AttrText(GFAttrValue* root) {
  if (!root) return std::u16string();
  GFEvalContext ctx = gfEvalRow(control, currentRow);
  WCHAR* text = gfEvalAttrText(&ctx, root);
  std::u16string out = text ? text : u"";
  vm_mem_free(control->heap, text);
  return out;
}

// Appends the arguments as name=value pairs. A nonzero first means no separator before the first
// pair: with a = 1 and a NULL b it writes "a=1&b=NULL", and with first 0 "&a=1&b=NULL".
void CGF_HtmlGenerator::WriteLinkArgs(GFWideText* output, GFHtmlLink* link, int first) {
  GFEvalContext ctx = gfEvalRow(control, currentRow);
  for (int16_t i = 0; link && i < link->arg_count; i++) {
    if (i > 0 || !first) gfWideBufAppendChar(output, u'&');
    gfWideBufAppendText(output, link->args[i].name);
    gfWideBufAppendChar(output, u'=');
    WCHAR* value = gfEvalAttrText(&ctx, link->args[i].value);
    if (value) W()->UrlEncode(output, value);
    else gfWideBufAppendAscii(output, "NULL");
    vm_mem_free(control->heap, value);
  }
}

// Returns the finished address, or an empty string for no link, an empty one or a refused one.
// Callers test for empty both when opening and when closing the anchor.
std::u16string CGF_HtmlGenerator::LinkUrl(GFHtmlLink* link) {
  if (!link || !link->link) return std::u16string();
  std::u16string url = AttrText(link->link);
  /* A link that would run script in the reader's page is never written. */
  if (url.empty() || !gfHtmlLinkAllowed(url.c_str())) return std::u16string();
  if (link->arg_count > 0) {
    if (url.find(u'?') == std::u16string::npos) url += u'?';
    GFWideText args;
    gfWideBufInit(&args, nullptr);
    WriteLinkArgs(&args, link, 1);
    url.append(gfWideBufText(&args), (size_t)args.length);
    gfWideBufFree(&args);
  }
  return url;
}

// Writes an object as text inside an optional span and an optional anchor. They are opened in that
// order and closed in reverse, under the same conditions, so that the elements nest properly.
void CGF_HtmlGenerator::WriteTextCell(GFObject* object, GFHtmlCellStyle* style, const WCHAR* text, GFHtmlLink* link,
                                      GFAttrValue* value_is_html, GFAttrValue* appended_html, int label) {
  bool script = settings->generateJavaScript != 0;
  if (settings->cellWrappers) {
    GFWideText events;
    gfWideBufInit(&events, nullptr);
    std::u16string extra;
    if (script) {
      templateContext.Reset(currentRow, -1, object->name);
      Events("TextEvents", &events);
      extra = AttrText(appended_html);
    }
    W()->BeginSpan(script ? gfWideBufText(&events) : nullptr, style, script ? extra.c_str() : nullptr);
    gfWideBufFree(&events);
  }
  std::u16string url = link ? LinkUrl(link) : std::u16string();
  if (!url.empty()) {
    // A missing target attribute is passed on as NULL, while one that evaluates to nothing is
    // passed as an empty string.
    std::u16string target = link->target ? AttrText(link->target) : std::u16string();
    W()->WriteAnchor(ControlName(object), url.c_str(), link->target ? target.c_str() : nullptr, nullptr, nullptr);
  }
  /* A label's text is made first (its "&" marks); any other text is written as it stands. */
  GFWideText shown;
  gfWideBufInit(&shown, nullptr);
  if (label) {
    // From here on text points into shown, which is why shown is freed only after the text is
    // written.
    gfHtmlLabelText(&shown, text);
    text = gfWideBufText(&shown);
  }
  /* A value the author marked as HTML is written as it stands (the author's choice). */
  GFEvalContext ctx = gfEvalRow(control, currentRow);
  if (gfHtmlEvalFlag(&ctx, value_is_html, 0)) W()->WriteRaw(text ? text : u"");
  else W()->WriteText(text ? text : u"", 0);
  gfWideBufFree(&shown);
  if (!url.empty()) W()->EndAnchor();
  if (settings->cellWrappers) W()->EndSpan();
}

// The 1 at the end marks the text as a label, so its "&" marks are handled; column and compute
// values pass 0 and keep theirs.
void CGF_HtmlGenerator::WriteTextObject(GFTextObject* object, GFHtmlCellStyle* style, const WCHAR* text) {
  WriteTextCell(object, style, text, object->link, object->value_is_html, object->appended_html, 1);
}

/* ---- Inputs ---------------------------------------------------------------------------- */

int CGF_HtmlGenerator::OpenWrappers(GFHtmlCellStyle* style, bool span_always) {
  int opened = 0;
  bool form = settings->isNetscape && settings->cellWrappers;
  if (form || (span_always && settings->cellWrappers)) {
    W()->BeginSpan(nullptr, style, nullptr);
    opened |= 1;
  }
  if (form) {
    W()->BeginForm(dataFormName.c_str(), u"", u"", nullptr);
    opened |= 2;
  }
  return opened;
}

void CGF_HtmlGenerator::CloseWrappers(int opened) {
  // The form lies inside the span, so it is closed first. The layer form script follows it only
  // when script is generated.
  if (opened & 2) {
    W()->EndForm();
    if (settings->generateJavaScript) WriteLayerFormCtrl();
  }
  if (opened & 1) W()->EndSpan();
}

// Prepares the two texts that go into an input's tag. The handlers are made only for the
// interactive form with script, but the appended HTML is evaluated in every case.
void CGF_HtmlGenerator::InputPrologue(GFColumnObject* column, const char* section, bool required, GFWideText* events,
                                      std::u16string* extra) {
  if (settings->htmlFormMode && settings->generateJavaScript) {
    templateContext.Reset(currentRow, column->column_id, column->name);
    templateContext.flags[0] = required;   /* $5 */
    Events(section, events);
  }
  *extra = AttrText(column->appended_html);
}

// Converts the cell's width into characters, rounding down: a width of 100 with characters 7 wide
// gives 14. It answers 0 when either measure is missing, which also avoids a division by zero.
int32_t CGF_HtmlGenerator::InputSize(GFHtmlCellStyle* style) {
  return style && style->char_width > 0 && style->width > 0 ? style->width / style->char_width : 0;
}

static GFCodeTable* code_table_of(GFControl* control, GFColumnObject* column) {
  GFTable* table = control->table;
  // Valid column numbers run from 1 to column_count - 1; entry 0 is not taken as a column. An id
  // out of range answers NULL, as does a missing table.
  return table && column->column_id >= 1 && column->column_id < table->column_count
             ? table->columns[column->column_id].code_table
             : nullptr;
}

// Exact, case-sensitive comparison. NULL equals nothing, not even another NULL, so a missing text
// never selects an entry; two empty strings are equal.
static bool same(const WCHAR* a, const WCHAR* b) {
  if (!a || !b) return false;
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

void CGF_HtmlGenerator::WriteDropDownList(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text,
                                          int read_only) {
  // A list that may not be changed is written as plain text, before any handler or wrapper is
  // made.
  if (read_only || (style && style->read_only)) {
    WriteTextCell(column, style, text, column->link, column->value_is_html, column->appended_html, 0);
    return;
  }
  GFCodeTable* codes = code_table_of(control, column);
  // With no entries to choose from, a list would leave the user nothing to pick, so the column
  // falls back to a text input.
  if (!codes || codes->count == 0) {
    WriteEdit(column, style, text, read_only);
    return;
  }
  GFWideText events;
  gfWideBufInit(&events, nullptr);
  std::u16string extra;
  InputPrologue(column, "InputEventsWithAcceptText", (column->edit_style & GF_ES_DDLB_REQUIRED) != 0, &events, &extra);
  int wrappers = OpenWrappers(style, false);
  W()->BeginSelect(ControlName(column), gfWideBufText(&events), style, extra.c_str());
  bool selected = false;
  for (uint16_t i = 0; i < codes->count; i++) {
    const GFCodeEntry& entry = codes->entries[i];
    // The cell's text is compared with what the entry displays, not with its data value. Only the
    // first match is selected, so two entries with the same display text do not both get marked.
    bool here = !selected && same(text, entry.display);
    selected |= here;
    // The option posts the data value and shows the display text; each stands in for the other
    // when it is missing.
    W()->WriteOption(entry.data ? entry.data : entry.display, here);
    W()->WriteText(entry.display ? entry.display : entry.data, 0);
    W()->NewLine();
  }
  // A text that matches no entry is added as a selected option of its own. Without it the browser
  // would show the first entry, and posting the page would send a value the row never had.
  if (!selected) {
    W()->WriteOption(text, 1);
    W()->WriteText(text, 0);
  }
  W()->EndSelect();
  CloseWrappers(wrappers);
  gfWideBufFree(&events);
}

// Works as WriteDropDownList does, but takes its options from the rows of the child Gridform.
void CGF_HtmlGenerator::WriteDropDownGridform(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text,
                                              int read_only) {
  if (read_only || (style && style->read_only)) {
    WriteTextCell(column, style, text, column->link, column->value_is_html, column->appended_html, 0);
    return;
  }
  GFWideText events;
  gfWideBufInit(&events, nullptr);
  std::u16string extra;
  InputPrologue(column, "InputEventsWithAcceptText", (column->edit_style & GF_ES_DDGF_REQUIRED) != 0, &events, &extra);
  int wrappers = OpenWrappers(style, false);
  W()->BeginSelect(ControlName(column), gfWideBufText(&events), style, extra.c_str());
  bool selected = false;
  int32_t rows = gfDdgfChildRowCount(control, column);
  // The child's rows are counted from 1 here, unlike the 0-based rows of the page. A row whose
  // texts cannot be had is skipped and the others are still listed.
  for (int32_t row = 1; row <= rows; row++) {
    std::u16string display, data;
    if (!gfDdgfRowTexts(control, column, row, &display, &data)) continue;
    if (display.size() > 256) display.resize(256);
    if (data.size() > 256) data.resize(256);
    bool here = !selected && same(text, display.c_str());
    selected |= here;
    W()->WriteOption(data.c_str(), here);
    W()->WriteText(display.c_str(), 0);
    W()->NewLine();
  }
  // As in WriteDropDownList, the current text becomes an option when no child row shows it, which
  // also covers a child without rows.
  if (!selected) {
    W()->WriteOption(text, 1);
    W()->WriteText(text, 0);
  }
  W()->EndSelect();
  CloseWrappers(wrappers);
  gfWideBufFree(&events);
}

void CGF_HtmlGenerator::WriteRadioButtons(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text,
                                          int read_only) {
  GFWideText events;
  gfWideBufInit(&events, nullptr);
  std::u16string extra;
  InputPrologue(column, "InputEventsRadio", false, &events, &extra);
  int wrappers = OpenWrappers(style, true);
  GFCodeTable* codes = code_table_of(control, column);
  // For radio buttons limit is the number on a line. With 3 and seven entries, breaks come before
  // entries 3 and 6, giving lines of 3, 3 and 1. A limit of 0 counts as 1, so the modulo below
  // never divides by zero.
  int32_t across = column->limit > 0 ? column->limit : 1;
  int16_t tab = style ? style->tab_index : -1;
  int locked = read_only || (style && style->read_only);
  bool left_text = (column->edit_style & GF_ES_RADIO_LEFTTEXT) != 0;
  const WCHAR* name = ControlName(column);
  // All the buttons carry this one name, which is what makes the browser treat them as a group
  // where one choice clears the others.
  std::u16string kept_name = name;
  for (uint16_t i = 0; codes && i < codes->count; i++) {
    const GFCodeEntry& entry = codes->entries[i];
    if (i > 0 && i % across == 0) {
      W()->WriteBreak();
      W()->NewLine();
    }
    GFWideText label;
    gfWideBufInit(&label, nullptr);
    gfHtmlLabelText(&label, entry.display);
    if (left_text) W()->WriteText(gfWideBufText(&label), 0);
    // Every entry whose display equals the text is passed as checked; within a group of the same
    // name the browser keeps the last one.
    W()->WriteRadio(kept_name.c_str(), entry.data ? entry.data : entry.display, same(text, entry.display),
                    gfWideBufText(&events), tab, locked, extra.c_str());
    if (!left_text) W()->WriteText(gfWideBufText(&label), 0);
    gfWideBufFree(&label);
  }
  CloseWrappers(wrappers);
  gfWideBufFree(&events);
}

// Casts edit_settings to the checkbox settings, so it may be called only for a column whose edit
// style is a checkbox. Missing settings or values count as empty strings.
void CGF_HtmlGenerator::WriteCheckbox(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text,
                                      int read_only) {
  GFCheckboxSettings* box = (GFCheckboxSettings*)column->edit_settings;
  const WCHAR* on = box && box->on ? box->on : u"";
  const WCHAR* off = box && box->off ? box->off : u"";
  GFWideText events;
  gfWideBufInit(&events, nullptr);
  std::u16string extra;
  if (settings->htmlFormMode && settings->generateJavaScript) {
    // InputPrologue does not fit here, because the on and off values must be set between the Reset
    // and the expansion.
    templateContext.Reset(currentRow, column->column_id, column->name);
    templateContext.s = u"'";
    GFWideText quoted;
    gfWideBufInit(&quoted, nullptr);
    // The values become two script string literals, as in 'Y', 'N'. They are escaped first, so
    // that a quote inside a value, such as O'K, does not end the literal early.
    gfHtmlJSEscape(&quoted, on, -1);
    gfWideBufAppendAscii(&quoted, "', '");
    gfHtmlJSEscape(&quoted, off, -1);
    templateContext.s.append(gfWideBufText(&quoted), (size_t)quoted.length);
    templateContext.s += u"'";
    gfWideBufFree(&quoted);
    Events("InputEventsCheckbox", &events);
  }
  extra = AttrText(column->appended_html);
  int wrappers = OpenWrappers(style, true);
  bool left_text = (column->edit_style & GF_ES_CHECKBOX_LEFTTEXT) != 0;
  GFWideText label;
  gfWideBufInit(&label, nullptr);
  gfHtmlLabelText(&label, box ? box->text : nullptr);
  int16_t tab = style ? style->tab_index : -1;
  int locked = read_only || (style && style->read_only);
  /* The value is always the on value: a box the reader checks posts it, and an unchecked box
   * posts nothing (a box carrying the cell text would post the off value when checked). */
  const WCHAR* value = on;
  if (left_text) W()->WriteText(gfWideBufText(&label), 0);
  W()->WriteCheckbox(ControlName(column), value, same(text, on), gfWideBufText(&events), tab, locked, extra.c_str());
  if (!left_text) W()->WriteText(gfWideBufText(&label), 0);
  W()->NewLine();
  gfWideBufFree(&label);
  CloseWrappers(wrappers);
  gfWideBufFree(&events);
}

// The unnamed last parameter is not used; whether the input is locked travels in style.
void CGF_HtmlGenerator::WriteEditMask(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text, int) {
  GFWideText events;
  gfWideBufInit(&events, nullptr);
  std::u16string extra;
  GFEditMaskSettings* mask = (GFEditMaskSettings*)column->edit_settings;
  if (settings->htmlFormMode && settings->generateJavaScript) {
    templateContext.Reset(currentRow, column->column_id, column->name);
    // Filled after Reset, which clears the flags. The mask is read only if the column has
    // settings.
    templateContext.flags[0] = (column->edit_style & GF_ES_MASK_REQUIRED) != 0;
    templateContext.autoSelect = 1;
    templateContext.flags[2] = mask ? mask->focus_rectangle : 0;   /* $7 */
    Events("InputEvents", &events);
  }
  extra = AttrText(column->appended_html);
  int wrappers = OpenWrappers(style, false);
  W()->WriteTextInput(settings->htmlFormMode, column->name, ControlName(column), InputSize(style), column->limit, text,
                      gfWideBufText(&events), style, extra.c_str());
  CloseWrappers(wrappers);
  gfWideBufFree(&events);
}

// Writes a text area, a password input or a plain input. It also serves as the fallback for a
// drop-down list without entries, so the column's edit style need not be the edit one.
void CGF_HtmlGenerator::WriteEdit(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text, int) {
  uint32_t flags = column->edit_style;
  // Guards each edit flag and the settings cast below: for another style the bits of edit_style
  // and the type behind edit_settings are that style's own and must not be read as edit ones.
  bool edit = gfEditCode(flags) == GF_EDIT_EDIT;
  GFWideText events;
  gfWideBufInit(&events, nullptr);
  std::u16string extra;
  if (settings->htmlFormMode && settings->generateJavaScript) {
    GFEditSettings* e = edit ? (GFEditSettings*)column->edit_settings : nullptr;
    templateContext.Reset(currentRow, column->column_id, column->name);
    templateContext.flags[0] = edit && (flags & GF_ES_EDIT_REQUIRED);
    templateContext.autoSelect = edit && (flags & GF_ES_EDIT_AUTOSELECT);
    templateContext.flags[1] = edit && (flags & GF_ES_EDIT_NILISNULL);
    templateContext.flags[2] = e ? e->focus_rectangle : 0;
    Events("InputEvents", &events);
  }
  extra = AttrText(column->appended_html);
  int wrappers = OpenWrappers(style, false);
  const WCHAR* name = ControlName(column);
  if (style && style->multi_line) {
    W()->WriteTextArea(name, style->lines, -1, !(edit && (flags & GF_ES_EDIT_AUTOHSCROLL)), gfWideBufText(&events),
                       style, extra.c_str());
    W()->WriteText(text, 1);
    W()->EndTextArea();
  } else if (edit && (flags & GF_ES_EDIT_PASSWORD)) {
    W()->WritePassword(name, InputSize(style), column->limit, text, gfWideBufText(&events), style, extra.c_str());
  } else {
    W()->WriteTextInput(settings->htmlFormMode, column->name, name, InputSize(style), column->limit, text,
                        gfWideBufText(&events), style, extra.c_str());
  }
  CloseWrappers(wrappers);
  gfWideBufFree(&events);
}

// Chooses the element for a column by input mode, then picture, then edit style.
void CGF_HtmlGenerator::WriteColumn(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text) {
  uint32_t kind = gfEditCode(column->edit_style);
  // Outside an input form nothing can be changed. Check boxes and radio buttons are still drawn,
  // but locked, because they show the value by their state; the rest become text. The caller's
  // style is changed to read-only on the way.
  if (!settings->inputForm) {
    if (style) style->read_only = 1;
    if (kind == GF_EDIT_CHECKBOX) WriteCheckbox(column, style, text, 1);
    else if (kind == GF_EDIT_RADIO) WriteRadioButtons(column, style, text, 1);
    else WriteTextCell(column, style, text, column->link, column->value_is_html, column->appended_html, 0);
    return;
  }
  if (column->column_flags & GF_CF_BITMAPNAME) {
    WriteColumnPicture(column, style, text);
    return;
  }
  switch (kind) {
    case GF_EDIT_DDLB: WriteDropDownList(column, style, text, 0); return;
    case GF_EDIT_DDGF: WriteDropDownGridform(column, style, text, 0); return;
    case GF_EDIT_RADIO: WriteRadioButtons(column, style, text, 0); return;
    case GF_EDIT_CHECKBOX: WriteCheckbox(column, style, text, 0); return;
    default: break;
  }
  bool read_only = style && style->read_only;
  // Tells whether a read-only column may still be written as an input. Where it may not, the
  // column becomes plain text, so that the user is not offered a field that ought to be locked.
  bool disabled_inputs = settings->isNetscape ? settings->browserVersion > 4 : settings->javaScript40 != 0;
  // A read-only edit column with isNetscape and version 4 has disabled_inputs false and becomes
  // text; with version 5 it stays an input. Edit masks follow the same rule in the branches below,
  // and any other style left here is text.
  if (kind == GF_EDIT_EDIT && (!read_only || disabled_inputs))
    WriteEdit(column, style, text, 0);
  else if (kind != GF_EDIT_MASK || (read_only && !disabled_inputs))
    WriteTextCell(column, style, text, column->link, column->value_is_html, column->appended_html, 0);
  else
    WriteEditMask(column, style, text, 0);
}

/* ---- Pictures, computes, buttons -------------------------------------------------------- */

void CGF_HtmlGenerator::WritePicture(GFObject* object, GFHtmlCellStyle* style, const WCHAR* source, GFHtmlLink* link,
                                     GFAttrValue* appended_html) {
  // An empty address, which a NULL link also gives, leaves the picture without an anchor. Inside
  // the test below link is therefore known not to be NULL.
  std::u16string url = LinkUrl(link);
  if (!url.empty()) {
    GFWideText events;
    gfWideBufInit(&events, nullptr);
    if (settings->generateJavaScript) {
      templateContext.Reset(currentRow, -1, object->name);
      Events("AnchorEvents", &events);
    }
    std::u16string target = link->target ? AttrText(link->target) : std::u16string();
    std::u16string extra = AttrText(appended_html);
    W()->WriteAnchor(ControlName(object), url.c_str(), link->target ? target.c_str() : nullptr, gfWideBufText(&events),
                     extra.c_str());
    gfWideBufFree(&events);
  }
  // The style is used once: on the span when there are cell wrappers, else on the image. In this
  // branch the image also gets its height and width as arguments.
  if (settings->isNetscape) {
    if (settings->cellWrappers) W()->BeginSpan(nullptr, style, nullptr);
    W()->WriteImage(source, nullptr, style ? style->height : -1, style ? style->width : -1, nullptr,
                    settings->cellWrappers ? nullptr : style);
    if (settings->cellWrappers) W()->EndSpan();
  } else {
    W()->WriteImage(source, nullptr, -1, -1, nullptr, style);
  }
  if (!url.empty()) W()->EndAnchor();
}

// For a picture column the cell's text is not shown; it serves as the image's source. The compute
// and bitmap writers below do the same.
void CGF_HtmlGenerator::WriteColumnPicture(GFColumnObject* column, GFHtmlCellStyle* style, const WCHAR* text) {
  WritePicture(column, style, text, column->link, column->appended_html);
}

void CGF_HtmlGenerator::WriteComputePicture(GFComputeObject* compute, GFHtmlCellStyle* style, const WCHAR* text) {
  WritePicture(compute, style, text, compute->link, compute->appended_html);
}

void CGF_HtmlGenerator::WriteBitmap(GFBitmapObject* bitmap, GFHtmlCellStyle* style, const WCHAR* text) {
  WritePicture(bitmap, style, text, bitmap->link, bitmap->appended_html);
}

void CGF_HtmlGenerator::WriteCompute(GFComputeObject* compute, GFHtmlCellStyle* style, const WCHAR* text) {
  // A compute made by a bitmap expression is a picture, except while the control displays names,
  // when it is written like other computes.
  if (compute->expression && compute->expression->kind == GF_ATTR_BITMAP && !(control->state & GF_ST_NAME_DISPLAY)) {
    WriteComputePicture(compute, style, text);
    return;
  }
  // The mark comes from this page's script, since Attach cleared it. Such a compute is written as
  // an input, so that it is an element of the form with a name, and is set read-only because the
  // user must not type over a computed value.
  bool defined = compute->slide && (compute->slide->flags & GF_SC_CLIENT_DEFINED);
  if (settings->inputForm && settings->htmlFormMode && defined) {
    if (style) style->read_only = 1;
    GFWideText events;
    gfWideBufInit(&events, nullptr);
    templateContext.Reset(currentRow, -1, compute->name);
    Events("ComputeEvents", &events);
    std::u16string extra = AttrText(compute->appended_html);
    int wrappers = OpenWrappers(style, false);
    // A limit of 0 is passed, as a compute has no limit of its own to give.
    W()->WriteTextInput(settings->htmlFormMode, compute->name, ControlName(compute), InputSize(style), 0, text,
                        gfWideBufText(&events), style, extra.c_str());
    CloseWrappers(wrappers);
    gfWideBufFree(&events);
    return;
  }
  WriteTextCell(compute, style, text, compute->link, compute->value_is_html, compute->appended_html, 0);
}

namespace {

// Gives the name that a posted action carries; the names are ones the action keywords also list.
// NULL means the action has no counterpart on a page, and so no default picture and no link
// either.
const char* action_name(int32_t action) {
  switch (action) {
    case 1: case 2: return "Retrieve";
    case 4: return "PageNext";
    case 5: return "PagePrior";
    case 6: return "PageFirst";
    case 7: return "PageLast";
    case 10: return "DeleteRow";
    case 11: return "AppendRow";
    case 12: return "InsertRow";
    case 13: return "Update";
    default: return nullptr;
  }
}

// Widens character by character, which is right only for ASCII such as the action names. NULL
// gives an empty string.
std::u16string wide(const char* text) { return text ? std::u16string(text, text + std::char_traits<char>::length(text)) : u""; }

}  // namespace

// Writes a button in one of four ways: a scripted button or picture in the interactive form, a
// link back to the page when that form has no script, a submit or reset button in a plain input
// form, and otherwise just its label.
void CGF_HtmlGenerator::WriteButton(GFButtonObject* button, GFHtmlCellStyle* style, const WCHAR* text) {
  GFEvalContext ctx = gfEvalRow(control, currentRow);
  int32_t action = button->action ? gfEvalIntAttr(&ctx, button->action) : 0;
  const char* name = action_name(action);
  // The default picture is named after the action, as in "PageNext.gif", so an action without a
  // name cannot have one.
  bool default_picture = name && (button->button_flags & GF_BF_DEFAULTPICTURE);
  std::u16string picture = AttrText(button->file_name);
  GFWideText label;
  gfWideBufInit(&label, nullptr);
  gfHtmlLabelText(&label, text);
  if (settings->htmlFormMode && settings->generateJavaScript) {
    templateContext.Reset(currentRow, -1, button->name);
    // The template's handlers get the action's name through this member; it is empty for an action
    // without one.
    templateContext.a = wide(name);
    GFWideText events;
    gfWideBufInit(&events, nullptr);
    Events(default_picture || !picture.empty() ? "ImageButtonEvents" : "ButtonEvents", &events);
    int wrappers = OpenWrappers(style, false);
    /* the picture's URL joined to the resource base as script files are; one that does not
     * fit or that a link could not carry (a script scheme) leaves a plain button */
    WCHAR url[257] = {0};
    bool image = default_picture || !picture.empty();
    if (image) {
      std::u16string file = default_picture ? wide(name) + u".gif" : picture;
      image = gfHtmlJoinUrl(settings, file.c_str(), url, 257) == 0 && url[0] && gfHtmlLinkAllowed(url);
    }
    if (image) {
      W()->WriteImageButton(ControlName(button), url, gfWideBufText(&label), gfWideBufText(&events), style);
    } else {
      W()->WriteButton(ControlName(button), gfWideBufText(&label), gfWideBufText(&events), style);
    }
    CloseWrappers(wrappers);
    gfWideBufFree(&events);
  } else if (settings->htmlFormMode) {
    // Without script a link is the only way to carry out the action, so a button whose action has
    // no name writes nothing here.
    if (name) {
      std::u16string url = settings->selfLink ? AttrText(settings->selfLink->link) : std::u16string();
      if (url.empty()) url = u"****** ERROR NO SELF LINK SPECIFIED! ******";
      bool added = false;
      // added remembers that the "?" was put on here, which decides the separators below. "p.htm"
      // without arguments gives "p.htm?gf1_action=", with a = 1 it gives "p.htm?a=1&gf1_action=",
      // and "p.htm?x=1" gives "p.htm?x=1&gf1_action=" for an object named gf1.
      if (url.find(u'?') == std::u16string::npos) url += u'?', added = true;
      GFWideText args;
      gfWideBufInit(&args, nullptr);
      bool has_args = settings->selfLink && settings->selfLink->arg_count > 0;
      if (has_args) WriteLinkArgs(&args, settings->selfLink, added ? 1 : 0);
      if (!(added && !has_args)) gfWideBufAppendChar(&args, u'&');
      gfWideBufAppendText(&args, settings->objectName.c_str());
      gfWideBufAppendAscii(&args, "_action=");
      W()->UrlEncode(&args, wide(name).c_str());
      gfWideBufAppendChar(&args, u'&');
      gfWideBufAppendText(&args, settings->objectName.c_str());
      gfWideBufAppendAscii(&args, "_context=");
      GFWideText context;
      gfWideBufInit(&context, nullptr);
      // The context string goes along in the address, so that the server can restore the page's
      // state before it acts. It is built in a buffer of its own because it must be URL-encoded as
      // a whole.
      WriteContext(&context);
      W()->UrlEncode(&args, gfWideBufText(&context));
      gfWideBufFree(&context);
      url.append(gfWideBufText(&args), (size_t)args.length);
      gfWideBufFree(&args);
      W()->WriteAnchor(ControlName(button), url.c_str(), nullptr, nullptr, nullptr);
      W()->WriteText(gfWideBufText(&label), 0);
      W()->EndAnchor();
    }
  } else if (settings->inputForm) {
    int wrappers = OpenWrappers(style, false);
    // The name is used without a row suffix, unlike the names ControlName makes.
    const WCHAR* object_name = button->name ? button->name : u"no_name";
    if (action == 3) W()->WriteReset(object_name, gfWideBufText(&label), nullptr, style);
    else W()->WriteSubmit(object_name, gfWideBufText(&label), nullptr, style);
    CloseWrappers(wrappers);
  } else {
    WriteTextCell(button, style, text, nullptr, nullptr, nullptr, 1);
  }
  // The label is made ahead of the branches and freed here for all of them, so a branch must not
  // return early.
  gfWideBufFree(&label);
}
