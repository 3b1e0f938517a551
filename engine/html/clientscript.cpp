/* clientscript.cpp - the client script of interactive pages: the runtime template embedded in
 * the library, the sections a page needs written once each (or the script files that stand
 * in for them), and the control, column, object and row definitions with the expression
 * functions that validate, format and compute on the client. */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "data/data.h"
#include "data/records.h"
#include "html/clientscript.h"
#include "model/codes.h"
#include "props/props.h"
#include "syntax/attr_tables.h"
#include "view/layout.h"

// One embedded script file. The length is stored beside the bytes, so readers take size bytes and
// do not look for a terminator.
struct GFRuntimeFile {
  const char* name;
  const char* data;
  size_t size;
};
extern const GFRuntimeFile gfRuntimeFiles[];
extern const int gfRuntimeFileCount;

namespace {

std::u16string Wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

// Decodes n bytes of UTF-8 into UTF-16. The lead byte's top bits tell how many continuation bytes
// follow, and each of those adds six bits. Nothing is validated, so the input must be well formed;
// a sequence cut off by the end of the data yields the bits read so far.
std::u16string from_utf8(const char* p, size_t n) {
  std::u16string out;
  out.reserve(n);
  for (size_t i = 0; i < n;) {
    unsigned char c = (unsigned char)p[i];
    uint32_t cp;
    int more;
    if (c < 0x80) cp = c, more = 0;
    else if ((c & 0xE0) == 0xC0) cp = c & 0x1F, more = 1;
    else if ((c & 0xF0) == 0xE0) cp = c & 0x0F, more = 2;
    else cp = c & 0x07, more = 3;
    i++;
    for (int k = 0; k < more && i < n; k++, i++) cp = cp << 6 | ((unsigned char)p[i] & 0x3F);
    // Code points above 0xFFFF need a surrogate pair. U+1F600 leaves 0xF600 after the subtraction,
    // whose upper bits 0x3D give 0xD83D and whose lower ten bits 0x200 give 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += (char16_t)(0xD800 + (cp >> 10));
      out += (char16_t)(0xDC00 + (cp & 0x3FF));
    } else {
      out += (char16_t)cp;
    }
  }
  return out;
}

// Running off the end of the text counts as a mismatch, so a caller may test at any offset without
// checking the length left.
bool starts(const std::u16string& s, size_t at, const char* word) {
  for (size_t k = 0; word[k]; k++)
    if (at + k >= s.size() || s[at + k] != (char16_t)word[k]) return false;
  return true;
}

/* A JavaScript string literal's contents. */
std::u16string js(const WCHAR* text) {
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  gfHtmlJSEscape(&out, text, -1);
  // The result is copied out before the buffer is freed, because the buffer owns the characters.
  std::u16string s(gfWideBufText(&out), (size_t)out.length);
  gfWideBufFree(&out);
  return s;
}
std::u16string quoted(const WCHAR* text) { return u"\"" + js(text) + u"\""; }

std::u16string number_text(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return Wide(text);
}

/* A JavaScript number literal that reads back as the double. */
std::u16string double_literal(double v) {
  // printf would spell these values "nan" and "inf", which are not JavaScript names.
  if (std::isnan(v)) return u"NaN";
  if (std::isinf(v)) return v < 0 ? u"-Infinity" : u"Infinity";
  char text[40];
  // Takes the shortest of 15, 16 or 17 digits that parses back to the same double; 17 digits are
  // enough for any of them. 0.1 stops at 15 and stays "0.1", while one third needs 16.
  for (int precision = 15; precision <= 17; precision++) {
    std::snprintf(text, sizeof text, "%.*g", precision, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return Wide(text);
}

/* The section-to-file table: which script file may stand in for a section. */
struct SectionFile {
  const char* section;
  // The number selects the case in RequireSection: 1 common, 2 date, 3 number, 4 string. Zero is
  // kept for a section that no file replaces.
  int kind;
};
const SectionFile kSectionFiles[] = {
    {"GF_ShowCodeTableDisplayValue", 1}, {"CommonClass", 1}, {"GF_Between", 1}, {"GF_BetweenByFunc", 1},
    {"GF_In", 1}, {"GF_InByFunc", 1},
    {"DatetimeManagement", 2}, {"GF_FormatDate", 2}, {"GF_DatetimeCompare", 2}, {"GF_DaysAfter", 2},
    {"GF_SecondsAfter", 2}, {"GF_DatetimeToDate", 2}, {"GF_DatetimeToTime", 2}, {"GF_RelativeDate", 2},
    {"GF_RelativeTime", 2}, {"GF_DateCompare", 2}, {"GF_TimeCompare", 2}, {"GF_DayNumber", 2}, {"GF_DayName", 2},
    {"NumberManagement", 3}, {"GF_FormatNumber", 3}, {"GF_Fact", 3}, {"GF_Sign", 3}, {"GF_Truncate", 3},
    {"StringManagement", 4}, {"GF_FormatString", 4}, {"GF_LeftTrim", 4}, {"GF_RightTrim", 4},
    {"GF_ConvertLike", 4}, {"GF_Fill", 4}, {"GF_Mid", 4}, {"GF_Replace", 4}, {"GF_Right", 4}, {"GF_Space", 4},
    {"GF_WordCap", 4}, {"GF_Match", 4},
};

// The order in which gfHtmlClientTemplate joins these files into the template, ahead of page.jst.
const char* const kLibraryFiles[] = {"common.js", "date.js", "number.js", "string.js", "functions.js"};

// Writes a script element for the file once per settings object. A return of 0 means the file is
// on the page, now or from an earlier call; the failure code for an empty name tells the caller to
// write the section itself.
int32_t include_file(GFHtmlSettings* settings, const std::u16string& file, int inside) {
  if (file.empty()) return (int32_t)0x80000000u;
  std::u16string url;
  const std::u16string& base = settings->resourceBase;
  // A name containing "//" carries its own host and is used as it stands. Otherwise one slash is
  // put between base and file if neither has it: "/js" and "date.js" give "/js/date.js".
  if (!base.empty() && file.find(u"//") == std::u16string::npos) {
    url = base;
    if (base.back() != u'/' && file[0] != u'/') url += u'/';
    url += file;
  } else {
    url = file;
  }
  if (!settings->includedScripts) settings->includedScripts = vm_dict_create();
  // The joined address is the key, so two settings naming the same file produce one element.
  if (vm_dict_lookup(settings->includedScripts, url.c_str())) return 0;
  CGF_HtmlTagWriter* w = settings->writer;
  if (w) {
    // Script elements cannot nest. When the caller is in the middle of one, it is closed before
    // the file's element and a new one is opened afterwards for the caller's remaining statements.
    if (inside) w->EndScript();
    w->BeginScript(u"JavaScript", url.c_str());
    w->EndScript();
    if (inside) w->BeginScript(u"JavaScript", nullptr);
  }
  vm_dict_add(settings->includedScripts, url.c_str());
  return 0;
}

}  // namespace

/* ---- The runtime template ------------------------------------------------------------------ */

const char* gfHtmlRuntimeFile(const char* name, size_t* size) {
  for (int i = 0; i < gfRuntimeFileCount; i++)
    if (std::strcmp(gfRuntimeFiles[i].name, name) == 0) {
      if (size) *size = gfRuntimeFiles[i].size;
      return gfRuntimeFiles[i].data;
    }
  return nullptr;
}

// Turns a plain JavaScript file into template text. Template directives sit in the script inside
// comments, so the file is still valid JavaScript; here they are uncovered, and the template's
// special characters in ordinary code are escaped. Work goes line by line because a directive of
// the "//#" form takes up a whole line.
std::u16string gfHtmlRuntimeToTemplate(const std::u16string& script) {
  std::u16string out;
  out.reserve(script.size() + script.size() / 8);
  size_t at = 0;
  while (at < script.size()) {
    size_t end = script.find(u'\n', at);
    if (end == std::u16string::npos) end = script.size();
    else end++;
    size_t p = at;
    while (p < end && (script[p] == u' ' || script[p] == u'\t')) p++;
    bool directive = false;
    for (const char* word : {"//#s ", "//#es", "//#ifdef ", "//#endif"})
      if (starts(script, p, word)) directive = true;
    if (directive) {
      // Only the two slashes and the indentation are dropped, so "  //#ifdef X" becomes "#ifdef
      // X". Trailing blanks and a carriage return go too, keeping them out of the directive's
      // argument.
      std::u16string line = script.substr(p + 2, end - p - 2);
      while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r' || line.back() == u' ')) line.pop_back();
      out += line + u"\n";
      at = end;
      continue;
    }
    for (size_t i = at; i < end;) {
      if (starts(script, i, "/*#if ")) {
        size_t close = script.find(u"*/", i);
        // The comment must close on the same line. If it does not, the text is copied as ordinary
        // script and its # is escaped like any other.
        if (close != std::u16string::npos && close < end) {
          out += u"#if " + script.substr(i + 6, close - i - 6) + u" ";
          i = close + 2;
          continue;
        }
      }
      if (starts(script, i, "/*#eif*/")) {
        out += u"#eif";
        i += 8;
        continue;
      }
      char16_t c = script[i++];
      // A bare $ or # would be read as template syntax, so $ is doubled and # gets a $ in front:
      // $("#a") becomes $$("$#a").
      if (c == u'$') out += u"$$";
      else if (c == u'#') out += u"$#";
      else out += c;
    }
    at = end;
  }
  return out;
}

// Builds the whole template on first use and hands out the same text afterwards. The string is
// static and does not change once built, so callers may keep the pointer and must not free it.
const WCHAR* gfHtmlClientTemplate(void) {
  static std::u16string text;
  static bool made = false;
  static std::once_flag once;
  // Concurrent first callers wait here until one of them has built the text.
  std::call_once(once, [] {
    try {
      for (const char* name : kLibraryFiles) {
        size_t size = 0;
        const char* data = gfHtmlRuntimeFile(name, &size);
        // The added line end makes sure the next file's first directive starts on a line of its
        // own. A name not found in the table is skipped.
        if (data) text += gfHtmlRuntimeToTemplate(from_utf8(data, size)) + u"\n";
      }
      size_t size = 0;
      // page.jst is appended unconverted, since it is already written in template syntax;
      // converting it would escape its directives.
      if (const char* data = gfHtmlRuntimeFile("page.jst", &size)) text += from_utf8(data, size);
      made = true;
    } catch (const std::bad_alloc&) {
      // The exception is swallowed, so the once flag counts as done: the build is not tried again
      // and every later call returns null.
      text.clear();
    }
  });
  return made ? text.c_str() : nullptr;
}

// 400 is the one identifier known here, and LoadTemplate asks for it; any other gives null.
const WCHAR* gfHtmlLoadTemplateResource(int id) { return id == 400 ? gfHtmlClientTemplate() : nullptr; }

// Returns the kind of script file that may replace the section, or 0 for a null or unlisted name.
int gfHtmlSectionFileKind(const WCHAR* section) {
  if (!section) return 0;
  for (const SectionFile& f : kSectionFiles) {
    size_t k = 0;
    while (f.section[k] && section[k] == (WCHAR)f.section[k]) k++;
    // Both names must end at the same place, so "GF_In" does not match the entry "GF_InByFunc" or
    // the reverse. Case matters.
    if (!f.section[k] && !section[k]) return f.kind;
  }
  return 0;
}

/* ---- Script files ------------------------------------------------------------------------ */

int32_t gfHtmlIncludeCommonJS(GFHtmlSettings* s, int inside) { return include_file(s, s->commonJSFile, inside); }
int32_t gfHtmlIncludeDateJS(GFHtmlSettings* s, int inside) { return include_file(s, s->dateJSFile, inside); }
int32_t gfHtmlIncludeNumberJS(GFHtmlSettings* s, int inside) { return include_file(s, s->numberJSFile, inside); }
int32_t gfHtmlIncludeStringJS(GFHtmlSettings* s, int inside) { return include_file(s, s->stringJSFile, inside); }
// Unlike the other four, the user's file replaces no section, so WriteControlCreation ignores the
// result when none is set.
int32_t gfHtmlIncludeUserJS(GFHtmlSettings* s, int inside) { return include_file(s, s->userJSFile, inside); }

// Joins base and name by the same rule as include_file, but into the caller's buffer. Capacity
// counts characters, not bytes, and on failure the buffer is left untouched.
int32_t gfHtmlJoinUrl(const GFHtmlSettings* settings, const WCHAR* name, WCHAR* buffer, int32_t capacity) {
  std::u16string file = name ? name : u"";
  const std::u16string& base = settings->resourceBase;
  std::u16string url;
  if (!base.empty() && file.find(u"//") == std::u16string::npos) {
    // Asks for ten characters beyond the two lengths, which covers the slash and the terminator: a
    // base of 20 and a file of 9 need 39. The sums are done in 64 bits so that long names cannot
    // overflow them.
    if ((int64_t)capacity < (int64_t)base.size() + (int64_t)file.size() + 10) return (int32_t)0x80004005u;
    url = base;
    if (base.back() != u'/' && (file.empty() || file[0] != u'/')) url += u'/';
    url += file;
  } else {
    if ((int64_t)capacity < (int64_t)file.size() + 1) return (int32_t)0x80004005u;
    url = file;
  }
  std::memcpy(buffer, url.c_str(), (url.size() + 1) * sizeof(WCHAR));
  return 0;
}

/* ---- The generator's client script ---------------------------------------------------------- */

namespace {

/* Expands a section with the generator's context into output (NULL: the writer's text). */
void expand(CGF_HtmlGenerator* g, const char* section, GFWideText* output) {
  // Without a loaded template or a writer nothing is written and no error is raised. The section
  // reads templateContext as it stands, so callers fill that first.
  if (!g->templateText || !g->settings->writer) return;
  std::u16string name = Wide(section);
  VmTemplateContext context = g->templateContext.Engine();
  g->settings->writer->ExpandSection(g->templateText, name.c_str(), &context, output);
}

bool required_of(const GFColumnObject* column) {
  return gfEditStyleHas(column->edit_style, &GFEditStyleDesc::required);
}

// Compares without regard to ASCII case. A shorter text stops at its own terminator, which differs
// from the expected character, so nothing beyond it is read. The text must not be null.
bool is_general(const WCHAR* text) {
  static const char general[] = "[general]";
  for (int i = 0; i < 9; i++) {
    WCHAR c = text[i];
    if (c >= u'A' && c <= u'Z') c = (WCHAR)(c - u'A' + u'a');
    if (c != (WCHAR)general[i]) return false;
  }
  return text[9] == 0;
}

// The range test relies on the order of the type constants: every type numbered from
// GF_TYPE_DECIMAL to GF_TYPE_ULONG counts as a number.
bool is_number_type(int type) { return type == GF_TYPE_NUMBER || (type >= GF_TYPE_DECIMAL && type <= GF_TYPE_ULONG); }

/* The general rule: "[general]" in double quotes (any case) gives "null". */
std::u16string general_rule(const std::u16string& format) {
  static const char16_t general[] = u"\"[general]\"";
  // The nine characters of the word plus two quotes make eleven, since the argument is already a
  // JavaScript literal. Function names and other formats pass through unchanged.
  if (format.size() != 11) return format;
  for (size_t i = 0; i < 11; i++) {
    char16_t c = format[i];
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c - u'A' + u'a');
    if (c != general[i]) return format;
  }
  return u"null";
}

}  // namespace

// Has to run before any section is written: expand does nothing without the template, and
// RequireSection looks names up in the dictionary created here. An existing dictionary is kept,
// along with what it records.
void CGF_HtmlGenerator::LoadTemplate() {
  templateText = gfHtmlLoadTemplateResource(400);
  if (!emittedSections) emittedSections = vm_dict_create();
}

// Puts a section on the page at most once, either as a script file or as expanded template text.
// The section goes to output, but a file's element goes straight to the writer, ahead of any text
// still being collected in a scratch buffer.
void CGF_HtmlGenerator::RequireSection(GFWideText* output, const WCHAR* name) {
  if (!name || vm_dict_lookup(emittedSections, name)) return;
  bool replaced = false;
  switch (gfHtmlSectionFileKind(name)) {
    case 1: replaced = gfHtmlIncludeCommonJS(settings, insideScript) == 0; break;
    case 2: replaced = gfHtmlIncludeDateJS(settings, insideScript) == 0; break;
    case 3: replaced = gfHtmlIncludeNumberJS(settings, insideScript) == 0; break;
    case 4: replaced = gfHtmlIncludeStringJS(settings, insideScript) == 0; break;
    default: break;
  }
  if (!replaced && templateText && settings->writer) {
    VmTemplateContext context = templateContext.Engine();
    settings->writer->ExpandSection(templateText, name, &context, output);
  }
  // The name is recorded whichever way it was provided, and also when there was no template to
  // expand.
  vm_dict_add(emittedSections, name);
}

// Clears templateContext first, so callers must set their own fields after this call, not before.
void CGF_HtmlGenerator::RequireSections(GFWideText* output, const std::vector<std::u16string>& names) {
  templateContext.Reset(-1, -1, nullptr);
  for (const std::u16string& name : names) RequireSection(output, name.c_str());
}

// Translates an expression into a client function and returns in name what to pass for it: the
// function's name, or "null" when there is no expression or it has no translation. With the object
// name "form1", column "price" and kind "validate", the function is form1_price_validate.
void CGF_HtmlGenerator::WriteExprFunction(GFWideText* output, const WCHAR* object_name, const char* kind,
                                          GFAttrValue* expression, int result_type, std::u16string* name) {
  *name = u"null";
  if (!expression) return;
  GFJsContext context;
  gfJsContextInit(&context, control, settings->javaScript40);
  std::vector<std::u16string> sections;
  const WCHAR* body = gfExprToJS(&context, result_type, expression, u"result", &sections);
  std::u16string object = object_name ? object_name : u"no_name";
  if (body) {
    // The library sections the body uses are written before the function itself, and this also
    // resets the context that is filled next.
    RequireSections(output, sections);
    *name = settings->objectName + u"_" + object + u"_" + Wide(kind);
    templateContext.Reset(-1, -1, nullptr);
    templateContext.b = body;
    templateContext.s = *name;
    expand(this, "ExprFunction", output);
  } else {
    /* the object's name in a line comment: nothing in it may end the line or the script */
    std::u16string safe;
    for (char16_t c : object) safe += (c < 0x20 || c == u'<' || c == 0x2028 || c == 0x2029) ? u'_' : c;
    // A null output means the writer's own text, the same rule as in expand.
    GFWideText* out = output ? output : &W()->text;
    gfWideBufAppendAscii(out, "// could not generate ");
    gfWideBufAppendAscii(out, kind);
    gfWideBufAppendAscii(out, " expression function for ");
    gfWideBufAppendText(out, safe.c_str());
    gfWideBufAppendAscii(out, "\r\n");
    gfJsWriteSourceComment(&context, out, expression);
  }
  // Freed last, since the translation is used for the expansion and the source comment still needs
  // the context.
  gfJsContextFree(&context);
}

// Writes the page's opening script in a fixed order: user and common files, the hidden form used
// for submitting, the control object with its context and regional formats, and then, for input
// forms, the columns. The later statements build on the object created before them.
void CGF_HtmlGenerator::WriteControlCreation() {
  GFTable* table = control->table;
  templateContext.SetSettings(settings);
  templateContext.Reset(-1, -1, nullptr);
  gfHtmlIncludeUserJS(settings, 0);
  // No script element is open yet, so 0 is passed, and the template version opens one for itself
  // when no common file is set.
  if (gfHtmlIncludeCommonJS(settings, 0) != 0) {
    W()->BeginScript(u"JavaScript", nullptr);
    expand(this, "CommonClassHeader", nullptr);
    expand(this, "CommonClass", nullptr);
    W()->EndScript();
  }
  // Recorded by hand because the class was written without RequireSection; a later request would
  // otherwise write it again.
  vm_dict_add(emittedSections, u"CommonClass");
  const std::u16string& name = settings->objectName;
  if (!settings->fourGLWeb) {
    std::u16string action = settings->selfLink ? AttrText(settings->selfLink->link) : std::u16string();
    // A page without a self link still gets its form, with this visible text as the action.
    if (action.empty()) action = u"****** ERROR NO SELF LINK SPECIFIED! ******";
    W()->BeginForm((name + u"_submitForm").c_str(), u"POST", action.c_str(), nullptr);
    GFEvalContext ctx = gfEvalRow(control, currentRow);
    for (int16_t i = 0; settings->selfLink && i < settings->selfLink->arg_count; i++) {
      // The argument is evaluated for currentRow and allocated on the control's heap, so it is
      // freed there. A null result is sent as an empty field.
      WCHAR* value = gfEvalAttrText(&ctx, settings->selfLink->args[i].value);
      W()->WriteHidden(settings->selfLink->args[i].name, value ? value : u"", nullptr, nullptr);
      vm_mem_free(control->heap, value);
      W()->NewLine();
    }
    W()->WriteHidden((name + u"_action").c_str(), u"none", nullptr, nullptr);
    W()->NewLine();
    W()->WriteHidden((name + u"_context").c_str(), u"", nullptr, nullptr);
    W()->NewLine();
    W()->EndForm();
  }
  W()->BeginScript(u"JavaScript", nullptr);
  templateContext.Reset(-1, -1, nullptr);
  // Modified rows are counted in the primary and filter buffers. Deleted rows are not included;
  // they have a count of their own in numbers[1].
  int32_t modified = 0;
  for (int buffer : {GF_PRIMARY, GF_FILTER})
    for (int32_t i = 0; table && i < table->buffers[buffer].count; i++)
      modified += (table->buffers[buffer].rows[i]->header.status & GF_ROW_MODIFIED) != 0;
  templateContext.numbers[0] = table ? table->buffers[GF_PRIMARY].count : 0;
  templateContext.numbers[1] = table ? table->buffers[GF_DELETE].count : 0;
  templateContext.numbers[2] = table ? table->buffers[GF_FILTER].count : 0;
  templateContext.numbers[3] = modified;
  WCHAR* sort = gfDescribeRun(control, u"gridform.table.sort");
  // A description starting with "?" or "!" is not a usable sort, so the client gets an empty
  // string instead.
  templateContext.a = js(sort && sort[0] != u'?' && sort[0] != u'!' ? sort : u"");
  vm_mem_free(control->heap, sort);
  templateContext.b = settings->positioned ? u"true" : u"false";
  templateContext.d = settings->fourGLWeb ? u"true" : u"false";
  expand(this, "ControlCreation", nullptr);
  GFWideText context;
  gfWideBufInit(&context, nullptr);
  // The context is collected in a buffer of its own because it must be escaped as a whole before
  // it can stand in a string literal.
  WriteContext(&context);
  templateContext.Reset(-1, -1, nullptr);
  templateContext.a = js(gfWideBufText(&context));
  gfWideBufFree(&context);
  expand(this, "AssignContext", nullptr);
  WCHAR format[64];
  templateContext.Reset(-1, -1, nullptr);
  gfHtmlRegionalDateFormat(format, 64, 0);
  // js returns a copy, so the same format buffer can be filled again for the next value.
  templateContext.a = js(format);
  gfHtmlRegionalDateFormat(format, 64, 1);
  templateContext.b = js(format);
  gfHtmlRegionalTimeFormat(format, 64);
  templateContext.d = js(format);
  expand(this, "IntlDateFormats", nullptr);
  templateContext.Reset(-1, -1, nullptr);
  gfHtmlRegionalCurrencyFormat(format, 64, 0);
  templateContext.a = js(format);
  gfHtmlRegionalCurrencyFormat(format, 64, 1);
  templateContext.b = js(format);
  WCHAR sign[21];
  vm_get_profile_string(u"intl", u"sDecimal", u".", sign, 21);
  templateContext.d = js(sign);
  vm_get_profile_string(u"intl", u"sThousand", u",", sign, 21);
  templateContext.e = js(sign);
  expand(this, "IntlNumberFormats", nullptr);
  W()->EndScript();
  if (settings->inputForm && table) {
    W()->BeginScript(u"JavaScript", nullptr);
    // Tells RequireSection that a script element is open, so that a file it includes closes and
    // reopens that element around its own.
    insideScript = 1;
    GFWideText scratch;
    gfWideBufInit(&scratch, nullptr);
    // Columns are numbered from 1, here and in the row values; index 0 is not a column.
    for (int c = 1; c < table->column_count; c++) WriteColumnCreation(&scratch, c);
    // A failed allocation in the scratch buffer is passed on to the page text, so the loss shows
    // in the final result.
    if (scratch.failed) W()->text.failed = 1;
    gfWideBufFree(&scratch);
    insideScript = 0;
    W()->EndScript();
  }
}

// Creates the client objects of the rows written since the last call, then the closing statement
// with the row range. begunRows holds pairs of first row and row count: the pair 5 and 3 covers
// rows 5, 6 and 7.
void CGF_HtmlGenerator::WriteControlCompletion() {
  W()->BeginScript(u"JavaScript", nullptr);
  /* the rows' client objects, in the order their rows were written, one statement a row */
  GFWideText scratch;
  gfWideBufInit(&scratch, nullptr);
  insideScript = 1;
  for (const auto& run : begunRows) {
    for (int32_t row = run.first; row < run.first + run.second; row++) {
      // The buffer is reused for each row. Its first character is cleared as well as its length,
      // since the text is read up to its terminator and a row out of range appends nothing.
      scratch.length = 0;
      if (scratch.text) scratch.text[0] = 0;
      WriteRowCreation(&scratch, row);
      W()->WriteScript(gfWideBufText(&scratch));
    }
  }
  insideScript = 0;
  if (scratch.failed) W()->text.failed = 1;
  gfWideBufFree(&scratch);
  // Emptied so that a further call does not create the same rows again.
  begunRows.clear();
  templateContext.Reset(-1, -1, nullptr);
  templateContext.numbers[0] = firstRow;
  templateContext.numbers[1] = endRow;
  expand(this, "ControlCompletion", nullptr);
  W()->EndScript();
}

void CGF_HtmlGenerator::WriteLayerFormCtrl() {
  W()->BeginScript(u"JavaScript", nullptr);
  templateContext.Reset(-1, -1, nullptr);
  // Each call takes the next number, which keeps several layer forms on one page apart.
  templateContext.numbers[4] = layerFormCount++;
  expand(this, "NSLayerFormCtrl", nullptr);
  W()->EndScript();
}

// Collects everything for one column in output, which is emptied first, and writes it to the page
// in one go at the end. Helpers and rule functions come first, then the statement creating the
// column, then the objects that depend on it.
void CGF_HtmlGenerator::WriteColumnCreation(GFWideText* output, int c) {
  GFTable* table = control->table;
  output->length = 0;
  if (output->text) output->text[0] = 0;
  if (!table || c < 1 || c >= table->column_count) return;
  GFColumn* column = &table->columns[c];
  const char* parse = "null";
  const char* test = "null";
  std::vector<std::u16string> sections;
  // Chooses the client functions that parse and test typed text, with the sections they need.
  // Types not listed get null for both and no sections.
  switch (column->type) {
    case GF_TYPE_CHAR: sections = {u"StringManagement", u"GF_FormatString"}, parse = "GF_StringParse", test = "GF_IsString"; break;
    case GF_TYPE_NUMBER: case GF_TYPE_DECIMAL: case GF_TYPE_REAL:
      sections = {u"NumberManagement", u"GF_FormatNumber"}, parse = "GF_FloatParse", test = "GF_IsNumber";
      break;
    case GF_TYPE_DATETIME: case GF_TYPE_TIMESTAMP:
      sections = {u"DatetimeManagement"}, parse = "GF_DatetimeParse", test = "GF_IsDatetime";
      break;
    case GF_TYPE_DATE: sections = {u"DatetimeManagement"}, parse = "GF_DateParse", test = "GF_IsDate"; break;
    case GF_TYPE_TIME: sections = {u"DatetimeManagement"}, parse = "GF_TimeParse", test = "GF_IsTime"; break;
    case GF_TYPE_LONG: sections = {u"NumberManagement", u"GF_FormatNumber"}, parse = "GF_IntParse", test = "GF_IsLong"; break;
    case GF_TYPE_ULONG:
      sections = {u"NumberManagement", u"GF_FormatNumber"}, parse = "GF_IntParse", test = "GF_IsULong";
      break;
    default: break;
  }
  RequireSections(output, sections);
  std::u16string column_name = column->name ? column->name : u"no_name";
  std::u16string validate, message;
  WriteExprFunction(output, column_name.c_str(), "validate", column->validation, GF_JS_BOOLEAN, &validate);
  WriteExprFunction(output, column_name.c_str(), "validateMsg", column->validation_msg, GF_JS_STRING, &message);
  std::u16string shown = column->object && column->object->name ? u"'" + js(column->object->name) + u"'" : u"null";
  templateContext.Reset(-1, c, nullptr);
  // This section leaves its call open and the tail supplies the remaining arguments. The
  // validation functions therefore have to be written earlier, or they would land inside the
  // argument list.
  expand(this, "ColumnCreation", output);
  /* the most characters a text column holds (the engine's length counts the terminator), and
   * whether the column is a decimal, whose typed text travels as it was typed */
  int32_t limit = column->type == GF_TYPE_CHAR && column->length > 1 ? column->length - 1 : 0;
  // For a text column "name" of length 21 with no rules and no named object, the tail is
  // 'name',GF_StringParse,GF_IsString,null,null,null,null,20,false); where 20 leaves out the
  // terminator. Other types pass 0 as the limit.
  std::u16string tail = u"'" + js(column_name.c_str()) + u"'," + Wide(parse) + u"," + Wide(test) + u"," + validate + u"," +
                        message + u",null," + shown + u"," + Wide(std::to_string(limit).c_str()) +
                        (column->type == GF_TYPE_DECIMAL ? u",true" : u",false") + u");\r\n";
  gfWideBufAppend(output, tail.data(), (int32_t)tail.size());
  // Columns and computed fields that use this column are defined here and linked to it. Other
  // kinds of object are passed over.
  for (GFDependNode* node = column->dependents; node; node = node->next) {
    if (!node->object) continue;
    if (node->object->type == GF_OBJ_COLUMN) DefineColumnGob(output, c, (GFColumnObject*)node->object);
    else if (node->object->type == GF_OBJ_COMPUTE) DefineComputeGob(output, c, (GFComputeObject*)node->object);
  }
  W()->WriteScript(gfWideBufText(output));
}

// Maps the object's band to the client's region number: 0 detail, 1 header, background or
// foreground, 2 footer, 3 summary. An object without a band, or in any other band, gets 4.
int32_t CGF_HtmlGenerator::RegionNumber(GFObject* object) {
  GFBand* band = object ? object->band : nullptr;
  if (!band) return 4;
  if (band == control->detail_band) return 0;
  if (gfIsHeaderBand(control, band) || band == control->background_band || band == control->foreground_band) return 1;
  if (band == control->footer_band) return 2;
  if (band == control->summary_band) return 3;
  return 4;
}

namespace {

/* A format attribute as the client takes it: a constant in double quotes, an expression as a
 * function, or "null". */
/* Whether a constant format is the default the reader gives a column without one. */
bool default_format(const WCHAR* text) {
  if (!text) return true;
  std::u16string lower;
  for (const WCHAR* p = text; *p; p++) lower += (*p >= u'A' && *p <= u'Z') ? (char16_t)(*p - u'A' + u'a') : *p;
  return lower == u"[general]" || lower == u"[time]" || lower == u"[shortdate] [time]";
}

// Returns text that can stand as a JavaScript argument. Only an expression writes anything to
// output, namely its function, and one that cannot be translated also comes back as "null".
std::u16string format_of(CGF_HtmlGenerator* g, GFWideText* output, GFObject* object, const char* kind,
                         GFAttrValue* root, bool display) {
  if (!root) return u"null";
  /* the reader's default display format stands for none: the type's default then applies */
  if (!root->expression && display && object->type == GF_OBJ_COLUMN && default_format(root->text_constant))
    return root->text_constant && !is_general(root->text_constant) ? quoted(root->text_constant) : u"null";
  if (!root->expression) return root->text_constant ? quoted(root->text_constant) : u"null";
  std::u16string name;
  g->WriteExprFunction(output, object->name, kind, root, GF_JS_FORMAT, &name);
  return name;
}

}  // namespace

// Defines the client object of a column the first time any column refers to it, then links it to
// column c. The object's own column is column_id, which may differ from c.
void CGF_HtmlGenerator::DefineColumnGob(GFWideText* output, int c, GFColumnObject* object) {
  GFTable* table = control->table;
  bool defined = object->slide && (object->slide->flags & GF_SC_CLIENT_DEFINED);
  if (!defined && table && object->column_id >= 1 && object->column_id < table->column_count) {
    GFColumn* column = &table->columns[object->column_id];
    int type = column->type;
    uint32_t flags = object->edit_style;
    uint32_t kind = gfEditCode(flags);
    std::u16string function = u"null", display = u"null", edit = u"null";
    if (settings->clientFormatting) {
      const char* format_function = "GF_FormatString";
      const char16_t* fallback = nullptr;
      if (is_number_type(type)) format_function = "GF_FormatNumber";
      else if (type == GF_TYPE_DATETIME || type == GF_TYPE_TIMESTAMP) format_function = "GF_FormatDate", fallback = u"[SHORTDATE] [TIME]";
      else if (type == GF_TYPE_DATE) format_function = "GF_FormatDate", fallback = u"[SHORTDATE]";
      else if (type == GF_TYPE_TIME) format_function = "GF_FormatDate", fallback = u"[TIME]";
      bool general = is_number_type(type) || type == GF_TYPE_CHAR;
      GFAttrValue* edit_root = nullptr;
      if (kind == GF_EDIT_EDIT && object->edit_settings) edit_root = ((GFEditSettings*)object->edit_settings)->format;
      if (kind == GF_EDIT_MASK && object->edit_settings) edit_root = ((GFEditMaskSettings*)object->edit_settings)->mask;
      // The edit format comes from the edit or mask settings, according to the edit style; other
      // styles have none and yield "null".
      edit = format_of(this, output, object, "editformat", edit_root, false);
      // A mask without GF_ES_MASK_USEFORMAT also governs the display, so the object's own format
      // is ignored and display later takes the edit value.
      bool own_display = kind != GF_EDIT_MASK || (flags & GF_ES_MASK_USEFORMAT);
      if (own_display) display = format_of(this, output, object, "dispformat", object->format, true);
      /* a date, time or datetime without an edit format of its own is edited, and read back,
       * in its display format: a date typed as the page shows it is read in that order */
      if (edit == u"null" && fallback && own_display && display != u"null") edit = display;
      // Reached for dates and times when the display gave no format either, or when the mask rules
      // it out. A date column without formats thus gets "[SHORTDATE]" for both.
      if (edit == u"null" && fallback) edit = quoted(fallback);
      if (general) edit = general_rule(edit);
      if (own_display) {
        if (display == u"null" && fallback) display = quoted(fallback);
        if (general) display = general_rule(display);
      } else {
        display = edit;
      }
      // When both formats are "null", as for a number with [general], the function stays null and
      // its section is not requested for this object.
      if (display != u"null" || edit != u"null") {
        function = Wide(format_function);
        RequireSection(output, function.c_str());
      }
    }
    // Filled only now, because writing a format function above resets the shared context.
    templateContext.Reset(-1, object->column_id, object->name);
    templateContext.numbers[0] = object->row_in_detail;
    templateContext.numbers[1] = RegionNumber(object);
    templateContext.d = display;
    templateContext.e = edit;
    templateContext.s = function;
    templateContext.flags[0] = required_of(object);
    if (kind == GF_EDIT_EDIT) {
      GFEditSettings* e = (GFEditSettings*)object->edit_settings;
      templateContext.autoSelect = (flags & GF_ES_EDIT_AUTOSELECT) != 0;
      templateContext.flags[1] = (flags & GF_ES_EDIT_NILISNULL) != 0;
      templateContext.flags[2] = e ? e->focus_rectangle : 0;
    } else if (kind == GF_EDIT_MASK) {
      GFEditMaskSettings* m = (GFEditMaskSettings*)object->edit_settings;
      // Masked fields select their content on entry regardless of flags; plain edits follow
      // GF_ES_EDIT_AUTOSELECT.
      templateContext.autoSelect = 1;
      templateContext.flags[2] = m ? m->focus_rectangle : 0;
    }
    expand(this, "DefineColumnGob", output);
    if (kind == GF_EDIT_EDIT && (flags & GF_ES_EDIT_CODETABLE)) {
      RequireSection(output, u"GF_ShowCodeTableDisplayValue");
      GFCodeTable* codes = column->code_table;
      // Each code becomes one statement with its index from 0, its display text and its data
      // value, either of which may be null. The table belongs to the object's own column, not to
      // c.
      for (uint16_t i = 0; codes && i < codes->count; i++) {
        templateContext.Reset(-1, object->column_id, object->name);
        templateContext.numbers[0] = i;
        const GFCodeEntry& entry = codes->entries[i];
        templateContext.d = entry.display ? quoted(entry.display) : u"null";
        templateContext.e = entry.data ? quoted(entry.data) : u"null";
        expand(this, "ColumnClassDisplayAndDataValues", output);
      }
      templateContext.Reset(-1, object->column_id, object->name);
      // Entries are checked against the code table only when the edit style asks for it; otherwise
      // null is passed.
      templateContext.d = flags & GF_ES_EDIT_VALIDATECODE ? u"GF_IsValidDisplayOrDataValue" : u"null";
      expand(this, "CodeTableFunctions", output);
    }
    // The mark that the object is defined lives in its slide record, so one is allocated if the
    // object has none yet.
    if (!object->slide) gfSlideCacheAlloc(control, object);
    if (object->slide) object->slide->flags |= GF_SC_CLIENT_DEFINED;
  }
  // Written on every call, since one object may depend on several columns but is defined just
  // once.
  templateContext.Reset(-1, c, object->name);
  expand(this, "DependentColumn", output);
}

// The counterpart of DefineColumnGob for computed fields. It depends on the translation of the
// expression: a field that cannot be computed on the client gets neither a definition nor a link.
void CGF_HtmlGenerator::DefineComputeGob(GFWideText* output, int c, GFComputeObject* compute) {
  if (!settings->clientComputedFields) return;
  bool defined = compute->slide && (compute->slide->flags & GF_SC_CLIENT_DEFINED);
  if (!defined && compute->expression) {
    GFAttrValue* root = compute->expression;
    int type = 0;
    const char* format_function = nullptr;
    const char16_t* fallback = nullptr;
    bool general = false;
    // The result type of the expression picks the type requested from the translator, the format
    // function and the default format. Other result kinds get no format function.
    switch (root->kind) {
      case GF_ATTR_BOOL: type = GF_JS_BOOLEAN, format_function = "GF_FormatString", general = true; break;
      case GF_ATTR_NUMBER: case GF_ATTR_INT: type = GF_JS_NUMBER, format_function = "GF_FormatNumber", general = true; break;
      case GF_ATTR_STRING: case GF_ATTR_BITMAP: type = GF_JS_STRING, format_function = "GF_FormatString", general = true; break;
      case GF_ATTR_DATE: type = GF_JS_DATETIME, format_function = "GF_FormatDate", fallback = u"[SHORTDATE]"; break;
      case GF_ATTR_TIME: type = GF_JS_DATETIME, format_function = "GF_FormatDate", fallback = u"[TIME]"; break;
      case GF_ATTR_DATETIME: type = GF_JS_DATETIME, format_function = "GF_FormatDate", fallback = u"[SHORTDATE] [TIME]"; break;
      default: break;
    }
    std::u16string name;
    WriteExprFunction(output, compute->name, "compute", root, type, &name);
    // "null" means there is no client function. The field is then not marked, and the next column
    // it depends on tries again.
    if (name != u"null") {
      std::u16string display = u"null", function = u"null";
      if (settings->clientFormatting && format_function) {
        display = format_of(this, output, compute, "dispformat", compute->format, true);
        if (display == u"null" && fallback) display = quoted(fallback);
        if (general) display = general_rule(display);
        if (display != u"null") {
          function = Wide(format_function);
          RequireSection(output, function.c_str());
        }
      }
      templateContext.Reset(-1, -1, compute->name);
      templateContext.numbers[1] = RegionNumber(compute);
      templateContext.b = name;
      templateContext.d = display;
      templateContext.s = function;
      expand(this, "DefineComputeGob", output);
      if (!compute->slide) gfSlideCacheAlloc(control, compute);
      if (compute->slide) compute->slide->flags |= GF_SC_CLIENT_DEFINED;
    }
  }
  // Tested again here because the mark may have been set just above or by an earlier column.
  if (compute->slide && (compute->slide->flags & GF_SC_CLIENT_DEFINED)) {
    templateContext.Reset(-1, c, compute->name);
    expand(this, "DependentCompute", output);
  }
}

// Appends a value as a JavaScript literal or constructor call. The pointer is read according to
// the type of column j, so the two must belong together; null gives "null".
void CGF_HtmlGenerator::WriteScriptValue(GFWideText* output, GFTable* table, int j, const void* value) {
  std::u16string text;
  if (!value) {
    text = u"null";
  } else {
    const GFDateTime* dt = (const GFDateTime*)value;
    char buffer[160];
    switch (table->columns[j].type) {
      case GF_TYPE_CHAR: text = quoted((const WCHAR*)value); break;
      case GF_TYPE_DATETIME:
        std::snprintf(buffer, sizeof buffer, "new GF_DatetimeClass(%d,%d,%d,%d,%d,%d,%ld)", dt->year, dt->month, dt->day,
                      dt->hour, dt->minute, dt->second, (long)dt->microseconds);
        text = Wide(buffer);
        break;
      case GF_TYPE_DATE:
        std::snprintf(buffer, sizeof buffer, "new GF_DateClass(%d,%d,%d)", dt->year, dt->month, dt->day);
        text = Wide(buffer);
        break;
      case GF_TYPE_TIME:
        std::snprintf(buffer, sizeof buffer, "new GF_TimeClass(%d,%d,%d,%ld)", dt->hour, dt->minute, dt->second,
                      (long)dt->microseconds);
        text = Wide(buffer);
        break;
      case GF_TYPE_DECIMAL: {
        WCHAR digits[80];
        // Decimals are written from their own digits without going through a double, so no
        // rounding to binary happens here.
        vm_decimal_to_string(digits, 80, (const VmDecimal*)value);
        text = digits;
        break;
      }
      case GF_TYPE_LONG: text = number_text("%ld", (long)*(const int32_t*)value); break;
      // The cast to long keeps the bits and %lu reads them as unsigned, so 4294967295 prints
      // correctly even where long has 32 bits.
      case GF_TYPE_ULONG: text = number_text("%lu", (long)*(const uint32_t*)value); break;
      case GF_TYPE_NUMBER: text = double_literal(*(const double*)value); break;
      // The float is widened first, so its exact value is shown: 0.1 stored as a float is written
      // as 0.10000000149011612.
      case GF_TYPE_REAL: text = double_literal((double)*(const float*)value); break;
      default: text = u"null"; break;  /* timestamps and blobs are not on the client */
    }
  }
  gfWideBufAppend(output, text.data(), (int32_t)text.size());
}

// Appends the statement creating the client object of one primary row: its keys, its status digit
// and then the value of every column. A row outside the buffer appends nothing.
void CGF_HtmlGenerator::WriteRowCreation(GFWideText* output, int32_t row) {
  GFTable* table = control->table;
  if (!table || row < 0 || row >= table->buffers[GF_PRIMARY].count) return;
  // One date or time column is enough to need the constructors used by WriteScriptValue, so the
  // search stops there. This must precede RowCreation, which leaves its call open for the
  // arguments.
  for (int j = 1; j < table->column_count; j++) {
    int type = table->columns[j].type;
    if (type == GF_TYPE_DATETIME || type == GF_TYPE_DATE || type == GF_TYPE_TIME) {
      RequireSection(output, u"DatetimeManagement");
      break;
    }
  }
  templateContext.Reset(row, -1, nullptr);
  expand(this, "RowCreation", output);
  GFWideText keys;
  gfWideBufInit(&keys, nullptr);
  // The keys are built separately so that they can be escaped into one quoted argument.
  WriteRowKeys(&keys, table, row, GF_PRIMARY);
  gfWideBufAppendChar(output, u'"');
  gfHtmlJSEscape(output, gfWideBufText(&keys), keys.length);
  gfWideBufAppendChar(output, u'"');
  gfWideBufFree(&keys);
  GFRow* record = table->buffers[GF_PRIMARY].rows[row];
  uint16_t status = record->header.status;
  /* the client's row status: 1 modified, 2 new, 3 new and modified */
  int state = ((status & GF_ROW_NEW) ? 2 : 0) + ((status & GF_ROW_MODIFIED) ? 1 : 0);
  gfWideBufAppendChar(output, u',');
  // The status is between 0 and 3, so a single digit is enough; a new row that was also modified
  // gives 3.
  gfWideBufAppendChar(output, (WCHAR)(u'0' + state));
  for (int j = 1; j < table->column_count; j++) {
    gfWideBufAppendChar(output, u',');
    // The value is fetched for this one use and handed back with the same column and slot as soon
    // as it is written.
    void* value = gfItemGet(control->heap, table, j, &record->slots[j]);
    WriteScriptValue(output, table, j, value);
    gfItemRelease(control->heap, table, j, &record->slots[j], value);
  }
  gfWideBufAppendAscii(output, ");\r\n");
}
