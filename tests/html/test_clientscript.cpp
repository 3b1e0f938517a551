/* test_clientscript.cpp - the client script of interactive pages: the runtime template and
 * its context, script files standing in for sections, the translation of expressions into
 * JavaScript and, run in Node, the generated functions against the engine's evaluators. */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "html/expr_fixture.h"
#include "html/gf_fixture.h"
#include "support/temp.h"

namespace {

// Checks the script of interactive pages on three levels. The runtime files and generated
// functions are run in Node, where a script prints its findings and the test compares the output.
// Templates, contexts and script files are driven directly, with a Recorder or a Page in place of
// a live page. Translated expressions and definitions are compared as text, the expressions
// through translate. The differential test joins both sides, comparing generated functions with
// the engine row by row, and the last test makes whole pages through the page entry.
const char* const kSections[] = {
    "ControlCreation", "ControlCompletion", "NSLayerFormCtrl", "AssignContext", "RowCreation", "ColumnCreation",
    "InputEvents", "InputEventsWithAcceptText", "InputEventsRadio", "InputEventsCheckbox", "TextEvents",
    "AnchorEvents", "ComputeEvents", "RegionEvents", "ButtonEvents", "ImageButtonEvents", "DependentCompute",
    "DependentColumn", "DefineColumnGob", "ColumnClassDisplayAndDataValues", "CodeTableFunctions",
    "GF_ShowCodeTableDisplayValue", "DefineComputeGob", "ExprFunction", "DatetimeManagement", "GF_FormatDate",
    "GF_FormatNumber", "GF_FormatString", "NumberManagement", "StringManagement", "GF_LeftTrim", "GF_RightTrim",
    "GF_DaysAfter", "GF_SecondsAfter", "GF_Fact", "GF_LogTen", "GF_Sign", "GF_Truncate", "GF_Between",
    "GF_BetweenByFunc", "GF_In", "GF_InByFunc", "GF_ConvertLike", "GF_Fill", "GF_Mid", "GF_Replace", "GF_Right",
    "GF_Space", "GF_WordCap", "GF_Match", "GF_DatetimeToDate", "GF_DatetimeToTime", "GF_RelativeDate", "GF_RelativeTime",
    "GF_DatetimeCompare", "GF_DateCompare", "GF_TimeCompare", "GF_DayNumber", "GF_DayName", "IntlDateFormats",
    "IntlNumberFormats", "CommonClassHeader", "CommonClass"};

// Answers a template as a context would and notes each variable it asks for. Every option is
// answered with 1 and every variable with the text 1, so that a section can be expanded without a
// control or a page behind it.
struct Recorder {
  std::set<char16_t> asked;
  static int option(void*, const WCHAR*, int32_t) { return 1; }
  static const WCHAR* variable(void* data, WCHAR name) {
    ((Recorder*)data)->asked.insert(name);
    return u"1";
  }
};

// The sink's write function: output is the std::u16string that the sink was made with, and n gives
// the length, so text need not end in a null.
int append(void* output, const WCHAR* text, int32_t n) {
  ((std::u16string*)output)->append(text, (size_t)n);
  return 1;
}

// Holds what the target's methods need, without making a whole page. The order matters: the
// settings are filled from the compiled control, the target is made over the settings and then
// attached to the control, and at the end the target goes before the control it is attached to.
struct Page {
  GFControl* control = nullptr;
  GFHtmlSettings* settings = nullptr;
  FlowTarget* target = nullptr;
  explicit Page(const char16_t* definition = kExprDefinition) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(definition, error, nullptr);
    EXPECT_NE(control, nullptr) << narrow(error);
    control->flags_b |= GF_FB_QUIET;
    settings = new GFHtmlSettings;
    EXPECT_EQ(gfHtmlSettingsInit(settings, control), 0);
    target = new FlowTarget(settings);
    target->Attach(control, nullptr);
  }
  ~Page() {
    delete target;
    gfFreeControl(control);
  }
  std::string Written() { return narrow(std::u16string(gfWideBufText(&settings->writer->text))); }
};

// Compiles text as an expression of the given kind and translates it into statements that set the
// variable result. With sections given, the names of the runtime sections that the code needs are
// added to it.
std::string translate(GFControl* control, const char16_t* text, int kind, int type, int js40 = 1,
                      std::vector<std::u16string>* sections = nullptr) {
  GFAttrValue* root = gfCompileExpr(control, text, kind);
  EXPECT_NE(root, nullptr) << narrow(text);
  GFJsContext context;
  gfJsContextInit(&context, control, js40);
  const WCHAR* body = gfExprToJS(&context, type, root, u"result", sections);
  std::string out = body ? narrow(body) : "<none>";
  gfJsContextFree(&context);
  gfExprFree(control, root);
  return out;
}

/* Runs script in Node: its standard output and error, and whether it exited with 0. */
bool run_node(const std::string& script, std::string* output) {
  std::string file = test_own_dir() + "/script.js";
  {
    // The inner block closes the stream, so Node finds the whole script on disk.
    std::ofstream out(file, std::ios::binary);
    out << script;
  }
  // Errors go to the same pipe, so a script that throws shows its message in the test's output.
  std::string command = std::string(QX_NODE_PATH) + " " + file + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output->append(buffer, n);
  return pclose(pipe) == 0;
}

// Joins the files in the order given, each by its size and with a line break after it, so that a
// comment on the last line of one cannot swallow the first line of the next.
std::string runtime_script() {
  std::string script;
  for (const char* file : {"common.js", "date.js", "number.js", "string.js", "functions.js"}) {
    size_t size = 0;
    const char* data = gfHtmlRuntimeFile(file, &size);
    script += std::string(data, size) + "\n";
  }
  return script;
}

}  // namespace

/* The names the generated code calls are there, on the control and as classes. */
TEST(ClientRuntime, HasTheNamesOfItsContract) {
  // The script collects the names it does not find and prints them joined by commas, so an empty
  // output means that they are all there. The class checks push only a position in their list,
  // counted from 0: class 3 stands for HTGF_ComputeGob.
  std::string script = runtime_script() +
      "var gf = new HTGF_GridformClass('htmlgf', false);\n"
      "var missing = [];\n"
      "['rows', 'cols', 'gobs', 'rowCount', 'deletedCount', 'filteredCount', 'modifiedCount', 'sortString',\n"
      " 'firstRow', 'lastRow', 'bSingleRow', 'dataForm', 'navLayerForms', 'context', 'itemGainFocus', 'itemClicked',\n"
      " 'itemLoseFocus', 'AcceptText', 'setCheckboxValue', 'buttonPress', 'restoreFocus'].forEach(function (n) {\n"
      "  if (!(n in gf)) missing.push(n); });\n"
      "[typeof HTGF_RowClass, typeof HTGF_ColumnClass, typeof HTGF_ColumnGob, typeof HTGF_ComputeGob,\n"
      " typeof HTGF_DependCompute, typeof HTGF_DependColumn, typeof GF_Round, typeof GF_Trim, typeof GF_IsNumber,\n"
      " typeof GF_FloatParse, typeof GF_IntParse, typeof GF_DateParse, typeof GF_IsDate, typeof GF_IsTime]\n"
      " .forEach(function (t, i) { if (t != 'function') missing.push('class ' + i); });\n"
      "var ctx = new HTGF_ExprContext(gf, 2, 'x');\n"
      "if (ctx.gf !== gf || ctx.row !== 2 || ctx.currentText !== 'x') missing.push('exprCtx');\n"
      "var row = new HTGF_RowClass(\"((1 0 '7'))\", 2, 7, 'a');\n"
      "if (row[0].key != \"((1 0 '7'))\" || row[0].state != 2 || row[1] != 7 || row[2] != 'a' || row[0].original[2] != 'a')\n"
      "  missing.push('row');\n"
      "process.stdout.write(missing.join(','));\n";
  std::string output;
  EXPECT_TRUE(run_node(script, &output)) << output;
  EXPECT_EQ(output, "");
}

/* Edit masks: a text read under its mask gives the value, a text that does not fit gives
 * none; a display format used as a date mask reads as its picture, and a text in the
 * engine's own form is read too. */
TEST(ClientRuntime, ReadsTextsUnderMasks) {
  // Each answer is made a text by t, and the texts are joined with bars in the order of the calls.
  // The digits of a masked phone number come out without the mask's own characters, and a letter
  // among them gives null. 30/02/24 is null because February has no such day, 13:00 PM because the
  // hour does not go with PM, and 4.5 because it is no whole number.
  std::string script = runtime_script() +
      "var t = function (v) { return v == null ? 'null' : v.toContextText ? v.toContextText() : String(v); };\n"
      "process.stdout.write([\n"
      "  t(GF_StringParse('(555) 123-4567', '(###) ###-####')), t(GF_StringParse('(55x) 123-4567', '(###) ###-####')),\n"
      "  t(GF_StringParse('ab', '!!')), t(GF_FloatParse('1,234.50', '#,##0.00')), t(GF_FloatParse('12abc', null)),\n"
      "  t(GF_IntParse('4.5', null)), t(GF_IntParse(' 42 ', null)), t(GF_DateParse('05/03/24', 'dd/mm/yy')),\n"
      "  t(GF_DateParse('30/02/24', 'dd/mm/yy')), t(GF_TimeParse('07:45', 'hh:mm')), t(GF_DateParse('2024-3-5', null)),\n"
      "  t(GF_DatetimeParse('2024-03-05T12:30:09.5', null)), t(GF_TimeParse('12:00 AM', null)), t(GF_TimeParse('13:00 PM', null)),\n"
      "  t(GF_DateParse('3/5/2024', '[SHORTDATE]')), t(GF_DatetimeParse('03/05/2024 13:45:00', '[SHORTDATE] [TIME]')),\n"
      "  t(GF_DateParse('2024-03-05', '[SHORTDATE]'))\n"
      "].join('|'));\n";
  std::string output;
  EXPECT_TRUE(run_node(script, &output)) << output;
  EXPECT_EQ(output,
            "5551234567|null|AB|1234.5|null|null|42|2024-03-05|null|07:45:00:000000|2024-03-05|"
            "2024-03-05 12:30:09:500000|00:00:00:000000|null|2024-03-05|2024-03-05 13:45:00:000000|2024-03-05");
}

/* RAND(n) draws as the engine does: whole numbers up to n; null for n of 0 or less. */
TEST(ClientRuntime, RandStaysInTheEnginesRange) {
  // A value that is not whole or not within 0 to 5 counts as bad. Over 4000 draws both 1 and 5 are
  // as good as sure to come up, which shows that the upper end is included. In JavaScript, join
  // writes a null as nothing, so the three nulls leave only bars at the end.
  std::string script = runtime_script() +
      "var seen = {}, bad = 0;\n"
      "for (var i = 0; i < 4000; i++) { var v = GF_Rand(5); if (v !== Math.floor(v) || v < 0 || v > 5) bad++; seen[v] = 1; }\n"
      "process.stdout.write([bad, !!seen[1] && !!seen[5], GF_Rand(0), GF_Rand(-1), GF_Rand(null)].join('|'));\n";
  std::string output;
  EXPECT_TRUE(run_node(script, &output)) << output;
  EXPECT_EQ(output, "0|true|||");
}

/* Every section is in the template and asks only for the variables a context answers. */
TEST(ClientTemplate, HoldsEverySectionAndAsksOnlyKnownVariables) {
  const WCHAR* text = gfHtmlClientTemplate();
  ASSERT_NE(text, nullptr);
  VmTemplate* engine = vm_template_create();
  // The variable names that a context can answer; a section that asked for another would get
  // nothing for it.
  const std::u16string known = u"0123456789ABCDEGNRS";
  for (const char* section : kSections) {
    Recorder recorder;
    std::u16string out;
    VmTemplateSink sink{append, &out};
    VmTemplateContext context{Recorder::option, Recorder::variable, &recorder};
    EXPECT_EQ(engine->ops->expand_section(engine, text, widen(section).c_str(), &sink, &context), 1) << section;
    for (char16_t asked : recorder.asked)
      EXPECT_NE(known.find(asked), std::u16string::npos) << section << " asks for $" << (char)asked;
  }
  vm_template_free(engine);
}

/* The library sections expand back to the JavaScript they came from: "$" and "#" in code
 * survive, and option markers become options. */
TEST(ClientTemplate, RuntimeFilesBecomeSectionsThatKeepTheirCode) {
  // The text before the first section marker belongs to no section. Section One has an option
  // within a line: with it off only that part goes and the line break stays, which gives the empty
  // line. Section Two has one on lines of its own: the marker lines leave nothing behind, so with
  // it off only var d remains.
  std::u16string js =
      u"// head\n//#s One\nvar a = '$1#x' + \"#if\";\n/*#if JAVASCRIPT40*/var b = 1;/*#eif*/\n//#es\n"
      u"//#s Two\n//#ifdef CLIENTSCRIPTABLE\nvar c;\n//#endif\nvar d;\n//#es\n";
  std::u16string text = gfHtmlRuntimeToTemplate(js);
  VmTemplate* engine = vm_template_create();
  for (int on : {0, 1}) {
    std::u16string one, two;
    VmTemplateSink sink1{append, &one}, sink2{append, &two};
    // The plus turns each lambda into a plain function pointer, giving both arms of the
    // conditional one type.
    auto option = on ? +[](void*, const WCHAR*, int32_t) { return 1; } : +[](void*, const WCHAR*, int32_t) { return 0; };
    VmTemplateContext context{option, nullptr, nullptr};
    engine->ops->expand_section(engine, text.c_str(), u"One", &sink1, &context);
    engine->ops->expand_section(engine, text.c_str(), u"Two", &sink2, &context);
    EXPECT_EQ(narrow(one), on ? "var a = '$1#x' + \"#if\";\nvar b = 1;\n" : "var a = '$1#x' + \"#if\";\n\n");
    EXPECT_EQ(narrow(two), on ? "var c;\nvar d;\n" : "var d;\n");
  }
  vm_template_free(engine);
}

TEST(TemplateContext, OptionsAndVariables) {
  Page page;
  GFHtmlSettings* s = page.settings;
  s->clientEvents = 1, s->javaScript40 = 0, s->fourGLWeb = 1, s->inputForm = 0, s->clientScriptable = 1;
  CGF_TemplateContext& c = page.target->templateContext;
  // The 3 and the 7 are the row and the column that $R and $C answer; without an object, $G gives
  // no_name.
  c.Reset(3, 7, nullptr);
  c.autoSelect = 1;
  // An option is matched without regard to case and by its beginning: clientEventsAndMore counts
  // as CLIENTEVENTS, while CLIENT is too short to match. A leading NOT turns the answer round, so
  // notjavascript40 gives 1 with javaScript40 at 0, and NOT4GLWEB gives 0 with fourGLWeb at 1. An
  // unknown name gives 0.
  struct {
    const char16_t* option;
    int expected;
  } options[] = {{u"CLIENTEVENTS", 1},   {u"clientEventsAndMore", 1}, {u"JAVASCRIPT40", 0},
                 {u"notjavascript40", 1}, {u"4GLWEB", 1},             {u"NOT4GLWEB", 0},
                 {u"INPUTFORM", 0},      {u"AUTOSELECT", 1},          {u"CLIENTSCRIPTABLE", 1},
                 {u"CLIENT", 0},         {u"UNKNOWN", 0}};
  for (auto& o : options)
    EXPECT_EQ(c.GetOption(o.option, (int32_t)std::char_traits<char16_t>::length(o.option)), o.expected)
        << narrow(o.option);
  struct {
    char16_t name;
    const char* expected;
  } variables[] = {{u'R', "3"}, {u'C', "7"}, {u'G', "no_name"}, {u'3', "-1"}, {u'7', "false"}, {u'N', "htmlgf"}};
  for (auto& v : variables) {
    const WCHAR* got = c.GetVariable(v.name);
    EXPECT_EQ(got ? narrow(got) : "<none>", v.expected) << (char)v.name;
  }
  c.flags[2] = 1;
  EXPECT_EQ(narrow(c.GetVariable(u'7')), "true");
  EXPECT_EQ(c.GetVariable(u'Q'), nullptr);
}

/* A date script file stands in for every date section: one SCRIPT element with its URL, the
 * open script block closed before and opened again after, and nothing more later. */
TEST(ScriptFiles, DateFileGivesOneScriptElement) {
  Page page;
  page.settings->resourceBase = u"http://host/js/";
  page.settings->dateJSFile = u"date.js";
  // Acts as if a script block were open, which is why the expected text begins by closing one.
  page.target->insideScript = 1;
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  for (const char16_t* section : {u"DatetimeManagement", u"GF_FormatDate", u"DatetimeManagement", u"GF_DayName"})
    page.target->RequireSection(&out, section);
  EXPECT_EQ(page.Written(),
            "</SCRIPT>\r\n<SCRIPT LANGUAGE=\"JavaScript\" SRC=\"http://host/js/date.js\"></SCRIPT>\r\n"
            "<SCRIPT LANGUAGE=\"JavaScript\">\r\n");
  EXPECT_EQ(out.length, 0);
  /* a number section is written from the template, once */
  page.target->RequireSection(&out, u"GF_Fact");
  page.target->RequireSection(&out, u"GF_Fact");
  std::string written = narrow(gfWideBufText(&out));
  // The first and the last find agree when the text occurs once, but also when it is missing, as
  // both are then npos; the next check rules that out.
  EXPECT_EQ(written.find("function GF_Fact"), written.rfind("function GF_Fact"));
  EXPECT_NE(written.find("function GF_Fact"), std::string::npos);
  gfWideBufFree(&out);
}

// One slash stands between base and name, whether the base brings it, the name does or neither,
// and a name with its own scheme is used without the base. The capacity includes the terminating
// null: a.js alone needs 5, and 4 is refused.
TEST(ScriptFiles, JoinUrl) {
  Page page;
  struct {
    const char16_t* base;
    const char16_t* name;
    int32_t capacity;
    const char* expected;
  } cases[] = {{u"http://h/js/", u"a.js", 64, "http://h/js/a.js"},  {u"http://h/js", u"a.js", 64, "http://h/js/a.js"},
               {u"http://h/js", u"/a.js", 64, "http://h/js/a.js"},  {u"http://h/js/", u"http://o/a.js", 64, "http://o/a.js"},
               {u"", u"a.js", 5, "a.js"},                             {u"", u"a.js", 4, "<refused>"},
               {u"http://h/js", u"a.js", 24, "<refused>"}};
  for (auto& c : cases) {
    page.settings->resourceBase = c.base;
    WCHAR buffer[64] = u"untouched";
    int32_t r = gfHtmlJoinUrl(page.settings, c.name, buffer, c.capacity);
    // 0 is success and 0x80004005 the general COM failure code. Another answer, or a failure that
    // wrote to the buffer, shows as a question mark and fails the comparison.
    EXPECT_EQ(r == 0 ? narrow(buffer) : (r == (int32_t)0x80004005u && narrow(buffer) == "untouched" ? "<refused>" : "?"),
              c.expected)
        << narrow(c.base) << " " << narrow(c.name);
  }
}

/* The forms of single expressions, as the page carries them. */
TEST(ExprToJS, NumberColumnIsHeldAndTestedForNull) {
  // The value is read into temp0 once and tested before use. Index 1 is the first column, as index
  // 0 of a client row holds its key, state and original values.
  Page page;
  EXPECT_EQ(translate(page.control, u"n", GF_ATTR_NUMBER, GF_JS_NUMBER),
            "    /* n */\r\n"
            "    var temp0 = exprCtx.gf.rows[exprCtx.row][1];\r\n"
            "    if (temp0 == null)\r\n"
            "        result = null;\r\n"
            "    else\r\n"
            "        result = temp0;\r\n");
  EXPECT_EQ(translate(page.control, u"'a\"b'", GF_ATTR_STRING, GF_JS_STRING), "    /* 'a\"b' */\r\n    result = \"a\\\"b\";\r\n");
}

TEST(ExprToJS, ComparisonOfColumnsIsFalseForNull) {
  Page page;
  // A null on either side gives false and not null, so the result can be used as a condition at
  // once.
  std::string body = translate(page.control, u"n > m", GF_ATTR_BOOL, GF_JS_BOOLEAN);
  EXPECT_NE(body.find("var bool_temp2;\r\n    if (temp0 == null || temp1 == null)\r\n        bool_temp2 = false;"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find("result = bool_temp2;"), std::string::npos) << body;
}

TEST(ExprToJS, ExpressionsWithoutAForm) {
  Page page;
  // An aggregate over all rows, an earlier row and describe are refused even with js40 at 1, while
  // like and asc are tried with js40 at 0. The translator then returns null, which translate turns
  // into the text expected here.
  struct {
    const char16_t* text;
    int kind, type, js40;
  } cases[] = {{u"sum(n for all)", GF_ATTR_NUMBER, GF_JS_NUMBER, 1},
               {u"s like 'a%'", GF_ATTR_BOOL, GF_JS_BOOLEAN, 0},
               {u"asc(s)", GF_ATTR_NUMBER, GF_JS_NUMBER, 0},
               {u"n[-1] > 0", GF_ATTR_BOOL, GF_JS_BOOLEAN, 1},
               {u"describe('gridform.table.sort')", GF_ATTR_STRING, GF_JS_STRING, 1}};
  for (auto& c : cases) EXPECT_EQ(translate(page.control, c.text, c.kind, c.type, c.js40), "<none>") << narrow(c.text);
  /* a later row is read with its offset */
  EXPECT_NE(translate(page.control, u"n[1]", GF_ATTR_NUMBER, GF_JS_NUMBER).find("exprCtx.gf.rows[exprCtx.row+1];"),
            std::string::npos);
}

TEST(ExprToJS, SourceTextCannotEndItsCommentOrTheScript) {
  Page page;
  std::string body = translate(page.control, u"'*/ </script>' + s", GF_ATTR_STRING, GF_JS_STRING);
  // The first end of a comment in the code must be the one that closes the source comment,
  // followed by a line break. The longer text is found at the blank before it, hence the 1.
  EXPECT_EQ(body.find("*/"), body.find(" */\r\n") + 1) << body;
  // An HTML parser ends a script at its closing tag even inside a string, so the two characters
  // that begin one may not stand together anywhere in the code.
  EXPECT_EQ(body.find("</"), std::string::npos) << body;
}

TEST(ExprToJS, SectionsNeeded) {
  Page page;
  std::vector<std::u16string> sections;
  translate(page.control, u"string(relativedate(d, 1), 'yyyy') + right(s, 2)", GF_ATTR_STRING, GF_JS_STRING, 1,
            &sections);
  std::set<std::string> got;
  for (auto& s : sections) got.insert(narrow(s));
  EXPECT_EQ(got, (std::set<std::string>{"DatetimeManagement", "GF_RelativeDate", "GF_FormatDate", "GF_Right"}));
}

/* Every case, every row: the engine and the generated function in Node answer the same value
 * and the same nullness. */
TEST(ExprToJSDifferential, NodeAnswersAsTheEngine) {
  GFControl* control = expr_control();
  ASSERT_NE(control, nullptr);
  std::vector<ExprCase> cases = expr_cases();
  std::vector<GFAttrValue*> roots = expr_roots(control, cases);
  for (size_t i = 0; i < cases.size(); i++) EXPECT_NE(roots[i], nullptr) << narrow(cases[i].text);
  std::vector<bool> translated;
  std::string script = expr_script(control, cases, roots, std::vector<bool>(cases.size(), true), &translated);
  std::string file = test_own_dir() + "/expr.js";
  {
    std::ofstream out(file, std::ios::binary);
    out << script << "process.stdout.write(__results());\n";
  }
  std::string command = std::string(QX_NODE_PATH) + " " + file + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0) << output;
  std::map<std::pair<int, int>, std::string> client;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    int c = 0, r = 0, used = 0;
    // %n stores how far the scan has come and is not counted in the result, so 2 means that both
    // numbers were read. The value is the rest of the line, which keeps blanks within it and may
    // be empty: in "12 3 a b" the scan stops at 5 and the value is "a b". Lines that do not begin
    // with two numbers are passed over.
    if (std::sscanf(line.c_str(), "%d %d %n", &c, &r, &used) >= 2) client[{c, r}] = line.substr((size_t)used);
  }
  int32_t rows = control->table->buffers[GF_PRIMARY].count;
  size_t functions = 0;
  for (bool made : translated) functions += made;
  // Counted before the lookups below, because reading client with an absent key adds an empty
  // text. With 3 functions and 4 rows, 12 entries are expected.
  EXPECT_EQ(client.size(), functions * (size_t)rows) << output;
  if (getenv("QX_SHOW_CLIENT")) std::fprintf(stderr, "%s\n", output.c_str());
  for (size_t i = 0; i < cases.size(); i++) {
    if (!roots[i]) continue;
    EXPECT_TRUE(translated[i]) << narrow(cases[i].text) << " has no function";
    if (!translated[i]) continue;
    for (int32_t r = 0; r < rows; r++) {
      std::string engine = expr_engine_value(control, roots[i], r);
      EXPECT_TRUE(expr_same(engine, client[{(int)i, r}]))
          << narrow(cases[i].text) << " row " << r << ": engine " << engine << ", client " << client[{(int)i, r}];
    }
  }
  // Answers written down in the fixture catch what the comparison cannot: a mistake that the
  // engine and the client share. Each is looked up by its source text and checked against both
  // sides.
  for (const ExprFixedAnswer& fixed : expr_fixed_answers()) {
    size_t i = 0;
    while (i < cases.size() && std::u16string(cases[i].text) != fixed.text) i++;
    ASSERT_LT(i, cases.size()) << narrow(fixed.text) << " is no case";
    std::string answer = client[std::make_pair((int)i, fixed.row)];
    EXPECT_EQ(answer, fixed.answer) << narrow(fixed.text) << " row " << fixed.row;
    if (roots[i]) {
      EXPECT_EQ(expr_engine_value(control, roots[i], fixed.row), fixed.answer) << narrow(fixed.text);
    }
  }
  for (GFAttrValue* root : roots) gfExprFree(control, root);
  gfFreeControl(control);
}

namespace {

// Has one compute of each sort: good can be written in JavaScript, bad cannot because describe has
// no client form. Both use qty, so only good may be registered as depending on it. The date column
// has no format and qty the general one, two different ways to have no picture of their own.
const char16_t* const kDefinitionsPage =
    u"release 9;\n"
    u"gridform(units=1 processing=0 htmlgf=yes)\n"
    u"header(height=0)\n"
    u"detail(height=24)\n"
    u"summary(height=0)\n"
    u"footer(height=0)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=number name=qty dbname=\"qty\")\n"
    u" column=(type=date name=due dbname=\"due\"))\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"20\")\n"
    u"column(band=detail id=2 name=qty x=\"50\" y=\"1\" width=\"80\" height=\"20\" format=\"[General]\")\n"
    u"column(band=detail id=3 name=due x=\"140\" y=\"1\" width=\"80\" height=\"20\")\n"
    u"compute(band=detail name=good expression=\"qty * 2\" x=\"230\" y=\"1\" width=\"80\" height=\"20\")\n"
    u"compute(band=detail name=bad expression=\"string(qty) + describe('gridform.table.sort')\" x=\"320\" y=\"1\""
    u" width=\"80\" height=\"20\")\n";

// Writes only the control's creation script, with the settings of an input form set by hand;
// computes switches the client's computed fields on or off.
std::string column_definitions(bool computes) {
  Page page(kDefinitionsPage);
  page.settings->htmlFormMode = 1, page.settings->inputForm = 1, page.settings->generateJavaScript = 1;
  page.settings->clientComputedFields = computes;
  page.target->WriteControlCreation();
  return page.Written();
}

}  // namespace

/* Column, compute and dependency definitions as the page carries them. */
TEST(ClientDefinitions, ColumnsComputesAndDependencies) {
  std::string page = column_definitions(true);
  struct {
    const char* text;
    bool present;
  } checks[] = {
      /* a date column without a display format shows its default, and gets the date formatter */
      {"new HTGF_ColumnGob(htmlgf, \"due\", 3, 0, 0, false, false, true, GF_FormatDate, \"[SHORTDATE]\", \"[SHORTDATE]\");", true},
      {"function GF_FormatDate(", true},
      /* "[general]" in double quotes on a number column is no format at all */
      {"new HTGF_ColumnGob(htmlgf, \"qty\", 2, 0, 0, false, false, true, null, null, null);", true},
      /* the translatable compute is defined and registered for its column */
      {"function htmlgf_good_compute(exprCtx)", true},
      /* its display format is the general one: no format function */
      {"htmlgf.gobs[\"good\"] = new HTGF_ComputeGob(htmlgf, \"good\", 0, htmlgf_good_compute, null, null);", true},
      {"htmlgf.addDependentCompute(2, \"good\");", true},
      /* the other gets the comment lines, no client object and no registration */
      {"// could not generate compute expression function for bad\r\n    /* string(qty) + describe('gridform.table.sort') */", false},
      {"// could not generate compute expression function for bad\r\n/* string(qty) + describe('gridform.table.sort') */\r\n", true},
      {"gobs[\"bad\"]", false},
      {"addDependentCompute(2, \"bad\")", false},
      {"htmlgf.cols[2] = new HTGF_ColumnClass(htmlgf, 2, 'qty',GF_FloatParse,GF_IsNumber,null,null,null,'qty',0,false);", true},
  };
  for (auto& c : checks) EXPECT_EQ(page.find(c.text) != std::string::npos, c.present) << c.text << "\n" << page;
  // With computed fields off no compute object is made or registered, yet qty is still registered
  // as a dependent column.
  std::string without = column_definitions(false);
  EXPECT_EQ(without.find("new HTGF_ComputeGob(htmlgf"), std::string::npos);
  EXPECT_EQ(without.find("htmlgf.addDependentCompute("), std::string::npos);
  EXPECT_NE(without.find("htmlgf.addDependentColumn(2, \"qty\");"), std::string::npos);
}

/* A row: its key text first, then its status (2 for a new row) and its values as literals. */
TEST(ClientDefinitions, RowCreation) {
  Page page(kDefinitionsPage);
  int32_t id = 7;
  double qty = 0.1;
  GFDateTime due{};
  // The year counts from 1900 and the month from 0, as in a JavaScript Date, so 31 January 2024
  // goes out as 124, 0, 31.
  due.year = 124, due.month = 0, due.day = 31, due.hour = GF_NO_TIME;
  gfRowStoreCopy(page.control, 0, 1, &id);
  gfRowStoreCopy(page.control, 0, 2, &qty);
  gfRowStoreCopy(page.control, 0, 3, &due);
  // Row 1 gets its key only, so the two values never stored come out as null.
  gfRowStoreCopy(page.control, 1, 1, &id);
  page.control->table->buffers[GF_PRIMARY].rows[1]->header.status = GF_ROW_NEW;
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  page.target->WriteRowCreation(&out, 0);
  page.target->WriteRowCreation(&out, 1);
  std::string rows = narrow(gfWideBufText(&out));
  /* each row's key list as the context string writes it, escaped for the script */
  EXPECT_NE(rows.find("htmlgf.rows[0] = new HTGF_RowClass(\"((1 0 \\'7\\'))\",0,7,0.1,new GF_DateClass(124,0,31));\r\n"),
            std::string::npos)
      << rows;
  EXPECT_NE(rows.find("htmlgf.rows[1] = new HTGF_RowClass(\"((1 0 \\'7\\'))\",2,7,null,null);\r\n"), std::string::npos)
      << rows;
  gfWideBufFree(&out);
}

/* Values of the other types: a real as the number it is, an unsigned long beyond 31 bits, a
 * timestamp (kept as the database's text) as null. */
TEST(ClientDefinitions, ScriptValuesOfOtherTypes) {
  Page page(u"release 9;\n"
            u"gridform(units=1 processing=0 htmlgf=yes)\n"
            u"header(height=0)\ndetail(height=24)\nsummary(height=0)\nfooter(height=0)\n"
            u"table(column=(type=real name=r dbname=\"r\")\n"
            u" column=(type=ulong name=u dbname=\"u\")\n"
            u" column=(type=timestamp name=ts dbname=\"ts\")\n"
            u" column=(type=char(10) name=s dbname=\"s\"))\n"
            u"column(band=detail id=1 name=r x=\"1\" y=\"1\" width=\"40\" height=\"20\")\n");
  // Held in 32 bits, 0.1 is not quite 0.1; widened to a double it prints as 0.10000000149011612.
  float real = 0.1f;
  // Above 2147483647, so a conversion through a signed 32-bit number would make it negative.
  uint32_t big = 4000000000u;
  gfRowStoreCopy(page.control, 0, 1, &real);
  gfRowStoreCopy(page.control, 0, 2, &big);
  gfRowStoreCopy(page.control, 0, 3, u"2024-03-05 12:00:00");
  // U+2028 counts as a line end in older JavaScript and would break a string literal there, and a
  // closing script tag would end the block; both therefore go out as escapes.
  gfRowStoreCopy(page.control, 0, 4, u"a\u2028</script>");
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  page.target->WriteRowCreation(&out, 0);
  EXPECT_EQ(narrow(gfWideBufText(&out)),
            "htmlgf.rows[0] = new HTGF_RowClass(\"()\",0,0.10000000149011612,4000000000,null,\"a\\u2028\\x3C/script>\");\r\n");
  gfWideBufFree(&out);
}


namespace {

/* The body of the live page of control, made through the page entry. */
std::string live_page(GFControl* control) {
  // Null pointers and zero capacities leave it to the generator to allocate from the heap passed
  // in; both parts are given back to that heap after the copy.
  WCHAR *head = nullptr, *body = nullptr;
  int32_t head_capacity = 0, head_length = 0, body_capacity = 0, body_length = 0;
  int answer = gfGenerateHtmlPage(control, 0, 0, control->heap, control->group, &head, &head_capacity, &head_length,
                                  &body, &body_capacity, &body_length);
  EXPECT_EQ(answer, 0);
  std::string page = body ? narrow(body) : std::string();
  vm_mem_free(control->heap, head);
  vm_mem_free(control->heap, body);
  return page;
}

/* The lines of page that define a client object of a column or compute. */
std::vector<std::string> object_definitions(const std::string& page) {
  std::vector<std::string> lines;
  std::istringstream in(page);
  for (std::string line; std::getline(in, line);)
    if (line.find(".gobs[\"") != std::string::npos && line.find("= new HTGF_") != std::string::npos) lines.push_back(line);
  return lines;
}

}  // namespace

/* Every page made from one control defines its columns' and computes' client objects: the
 * page's script knows nothing of an earlier page. With a style sheet (the table target) and
 * as Netscape layers (the positioned target). */
TEST(ClientDefinitions, EveryPageOfOneControlDefinesItsObjects) {
  std::u16string layers = kGfDefinition;
  size_t at = layers.find(u"htmlgen(");
  layers.replace(at, layers.find(u'\n', at) - at,
                 u"htmlgen(browser=\"Mozilla/4.7 [en] (X11; U; Linux i686)\" netscapelayers=\"yes\" selflink=\"/post\")");
  for (const char16_t* definition : {kGfDefinition, (const char16_t*)layers.c_str()}) {
    GFControl* control = gf_control(definition);
    ASSERT_NE(control, nullptr);
    std::string first = live_page(control);
    std::vector<std::string> defined = object_definitions(first);
    EXPECT_EQ(defined.size(), 6u) << first;   /* five columns and the total */
    EXPECT_NE(first.find("function GF_FormatDate("), std::string::npos);
    // Two more pages are compared with the first: names remembered in the control as already
    // written would make a later list shorter.
    for (int again = 0; again < 2; again++) {
      std::string page = live_page(control);
      EXPECT_EQ(object_definitions(page), defined) << page;
      EXPECT_NE(page.find("function GF_FormatDate("), std::string::npos);
    }
    gfFreeControl(control);
  }
}
