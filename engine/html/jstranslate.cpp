/* jstranslate.cpp - expressions in JavaScript: a walk over an expression tree that writes the
 * statements of an expression function. Each sub-expression becomes a value and a null
 * condition (empty: never null; containing "true": always null); values that may be null
 * are held in temporaries, and a value is only used where its null condition is false, so
 * the functions answer as the engine's evaluators do: null in, null out, and comparisons
 * with a null operand false. */
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "html/clientscript.h"

namespace {

// Both members are JavaScript source text, not results. The text may name temporaries whose
// declarations have already been written to the statements, so a pair makes sense only below those
// lines in the same function.
struct Pair {
  std::u16string value;
  std::u16string null;                    /* empty: never null */
};

std::u16string W(const char* text) { return std::u16string(text, text + std::char_traits<char>::length(text)); }

// Searches rather than compares, because Or may have joined the marker to other conditions: "temp0
// == null || true" still counts as always null. This works as long as no temporary gets a name
// containing "true".
bool always_null(const Pair& p) { return p.null.find(u"true") != std::u16string::npos; }

// The cast is unchecked, so the node must be of a call kind. An argument past the count comes back
// as nullptr, which Num, Str and Dt turn into a null value and Bool into false.
const GFExprNode* arg(const GFExprNode* node, int i) {
  const GFExprCall* call = static_cast<const GFExprCall*>(node);
  return i < call->count ? call->args[i] : nullptr;
}
int arg_count(const GFExprNode* node) { return static_cast<const GFExprCall*>(node)->count; }

/* The shortest text that reads back as the double. */
std::u16string number_literal(double v) {
  char text[40];
  // 17 significant digits are enough for a finite double to read back unchanged, so the loop needs
  // no fallback. 0.1 passes at 15 digits, while 0.1 + 0.2 prints as 0.3 at 15 and 16, fails the
  // check, and ends as 0.30000000000000004.
  for (int precision = 15; precision <= 17; precision++) {
    std::snprintf(text, sizeof text, "%.*g", precision, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  std::u16string out = W(text);
  // The parentheses keep a minus sign in front from joining the number's own: negating -5 gives
  // "(-(-5))", where "(--5)" would be a decrement and a syntax error.
  return v < 0 ? u"(" + out + u")" : out;
}

std::u16string int_text(long v) {
  char text[24];
  std::snprintf(text, sizeof text, "%ld", v);
  return W(text);
}

/* A string literal in double quotes: the JavaScript escape with "<" as "\x3C" and the line
 * and paragraph separators escaped, so no text can end the script element or the literal. */
std::u16string string_literal(const WCHAR* text, int32_t n) {
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  gfWideBufAppendChar(&out, u'"');
  gfHtmlJSEscape(&out, text, n);
  gfWideBufAppendChar(&out, u'"');
  // The text is copied by its length before the buffer is freed, so the result owns its
  // characters.
  std::u16string s(gfWideBufText(&out), (size_t)out.length);
  gfWideBufFree(&out);
  return s;
}

// Walks the tree recursively, with a method for each result kind. Statements go to the context as
// soon as they are met, while the value is still being put together in a Pair, so whatever a value
// refers to has been computed above the line that uses it. Callers pass an empty Pair: some
// branches append to it and others assign. The condition left in the Pair must be tested, by
// Conditional or by the final assignment, before the value is used.
class Translator {
 public:
  explicit Translator(GFJsContext* c) : c_(c) {}

  // Picks the translation by the node's own result class, for operands whose kind the parent
  // doesn't fix, such as the sides of a concatenation. Aggregate and running-sum results are
  // refused before the class is asked for. Bitmaps are handled as texts.
  void Any(const GFExprNode* node, Pair* p) {
    if (!node) return Null(p);
    int kind = node->kind;
    if (kind == GF_EK_AGGR_RESULT || kind == GF_EK_CUMSUM_RESULT) return Refuse(p);
    switch (gfExprResultClass(node)) {
      case GF_CLASS_STRING: return Str(node, p);
      case GF_CLASS_NUMBER: return Num(node, p);
      case GF_CLASS_BOOLEAN: return Bool(node, p);
      case GF_CLASS_TIME: case GF_CLASS_DATE: return Dt(node, p);
      case GF_CLASS_BITMAP: return Str(node, p);
      default: return Null(p);
    }
  }

  void Num(const GFExprNode* node, Pair* p);
  void Str(const GFExprNode* node, Pair* p);
  void Dt(const GFExprNode* node, Pair* p);
  void Bool(const GFExprNode* node, Pair* p);

  /* gfJsEmitConditional: moves a pair into out, a value that may be null going through a
   * temporary (or the target) that holds the replacement when it is null. */
  void Conditional(const char* replacement, bool reference, const Pair& in, Pair* out, const WCHAR* target) {
    std::u16string rep = W(replacement);
    bool null_replacement = rep == u"null";
    if (reference) {
      out->value += in.value;
      Or(&out->null, in.null);
      return;
    }
    // A value that is never null is passed on as it stands, without a temporary or a statement.
    if (in.null.empty()) {
      out->value += in.value;
      return;
    }
    // The value text is dropped here, since it could never be used. Only the replacement goes on.
    if (always_null(in)) {
      out->value += rep;
      if (null_replacement) Or(&out->null, u"true");
      return;
    }
    std::u16string name;
    // A target is assigned but not declared; only a new temporary gets a "var" line.
    if (target) {
      name = target;
    } else {
      name = Temp(null_replacement ? "temp" : "bool_temp");
      Line(u"var " + name + u";");
    }
    // The value stands in the else branch, so it isn't evaluated when an operand is null. For the
    // value "(temp0 > 5)", the condition "temp0 == null" and the replacement false, the lines
    // read: var bool_temp1; if (temp0 == null) bool_temp1 = false; else bool_temp1 = (temp0 > 5);
    Line(u"if (" + in.null + u")");
    c_->indent++;
    Line(name + u" = " + rep + u";");
    c_->indent--;
    Line(u"else");
    c_->indent++;
    Line(name + u" = " + in.value + u";");
    c_->indent--;
    out->value += name;
    if (null_replacement) Or(&out->null, name + u" == null");
  }

  // Writes one whole statement line at the current depth, four blanks to a level. Lines can't be
  // moved once written, so the order of calls here is the order of execution in the browser.
  void Line(const std::u16string& text) {
    for (int i = 0; i < c_->indent; i++) gfWideBufAppendAscii(&c_->statements, "    ");
    gfWideBufAppend(&c_->statements, text.data(), (int32_t)text.size());
    gfWideBufAppendAscii(&c_->statements, "\r\n");
  }

  // Notes the name of a runtime section the expression relies on. The same name may be pushed
  // several times for one expression. The sections pointer must be set, which gfExprToJS does
  // before it starts the walk.
  void Need(const char* section) { c_->sections->push_back(W(section)); }

 private:
  // An empty condition means never null, so it adds nothing. Without that test the joined text
  // would end in a dangling "||".
  static void Or(std::u16string* condition, const std::u16string& more) {
    if (more.empty()) return;
    if (!condition->empty()) *condition += u" || ";
    *condition += more;
  }
  static void Null(Pair* p) {
    p->value = u"null";
    p->null = u"true";
  }
  // Gives up on the whole expression, not just this node. The null pair lets the callers finish
  // normally, the flag makes later Num, Str, Dt and Bool calls return at once, and gfExprToJS then
  // discards the statements.
  void Refuse(Pair* p) {
    c_->untranslatable = 1;
    Null(p);
  }
  // The counter is shared by the prefixes and is not reset between expressions, so names stay
  // distinct for the life of a context. It is written in hexadecimal: the eleventh name made with
  // "temp" alone is tempA.
  std::u16string Temp(const char* prefix) {
    char text[40];
    std::snprintf(text, sizeof text, "%s%X", prefix, (unsigned)c_->temps++);
    return W(text);
  }
  /* A value held in a new temporary: value the temporary, null when it is null. */
  void Hold(const std::u16string& expression, Pair* p) {
    std::u16string t = Temp("temp");
    Line(u"var " + t + u" = " + expression + u";");
    p->value = t;
    p->null = t + u" == null";
  }
  /* An operand handed to a runtime function: null as null (the functions answer null for a
   * null operand), never a value that its null condition rules out. */
  std::u16string Operand(const GFExprNode* node, char kind, std::u16string* null = nullptr) {
    Pair in;
    Translate(node, kind, &in);
    Pair out;
    Conditional("null", false, in, &out, nullptr);
    if (null) Or(null, out.null);
    return out.value;
  }
  void Translate(const GFExprNode* node, char kind, Pair* p) {
    switch (kind) {
      case 'n': return Num(node, p);
      case 's': return Str(node, p);
      case 'd': return Dt(node, p);
      case 't': return Bool(node, p);
      default: return Any(node, p);
    }
  }
  /* A runtime function over operands of the kinds given ("n", "s", "d", "x"), its answer
   * held in a temporary: the function decides null from its operands. */
  void Call(const char* function, const GFExprNode* node, const char* kinds, Pair* p, int first = 0,
            const char* extra = nullptr) {
    std::u16string call = W(function) + u"(";
    int n = 0;
    for (int i = 0; kinds[i]; i++) {
      const GFExprNode* a = arg(node, first + i);
      if (!a) break;
      if (n++) call += u", ";
      call += Operand(a, kinds[i]);
    }
    if (extra) call += (n ? u", " : u"") + W(extra);
    call += u")";
    Hold(call, p);
  }
  // Appends the operand's text unguarded and joins its null condition to the pair's. The combined
  // text must not be evaluated while that condition holds: in JavaScript null + 5 is 5, not null.
  void Add(Pair* p, const GFExprNode* node, char kind) {
    Pair q;
    Translate(node, kind, &q);
    p->value += q.value;
    Or(&p->null, q.null);
  }
  // Since the head and tail are pasted around the operand, a tail such as ".length" applies to the
  // end of the operand's text. Str and Dt must therefore yield closed forms: a literal, a name, a
  // call or something in parentheses.
  void Unary(Pair* p, const char* head, const GFExprNode* node, char kind, const char* tail) {
    p->value += W(head);
    Add(p, node, kind);
    p->value += W(tail);
  }
  void ColumnRef(const GFExprNode* node, Pair* p);
  void NamedCompute(const GFExprNode* node, Pair* p);
  void IfBlock(const GFExprNode* node, char kind, Pair* p);
  // Turns a value with a null condition into a plain boolean: false when an operand is null. The
  // comparisons and tests built in a scratch pair end here, which is what keeps Bool's answers
  // free of null conditions.
  void Predicate(Pair* scratch, Pair* p) { Conditional("false", false, *scratch, p, nullptr); }
  void Compare(const GFExprNode* node, Pair* p);
  void InList(const GFExprNode* node, Pair* p);
  void RootText(const GFAttrValue* root, Pair* p);

  GFJsContext* c_;
};

void Translator::ColumnRef(const GFExprNode* node, Pair* p) {
  const GFExprColumn* column = static_cast<const GFExprColumn*>(node);
  /* an earlier row is not on the client's page for sure: no form */
  if (column->offset < 0) return Refuse(p);
  std::u16string t = Temp("temp");
  // Element 0 of a client row is a record, not a column value; it holds the original values, and
  // the row state that Bool reads. Current values are indexed directly in the row.
  std::u16string item = (column->original ? u"[0].original[" : u"[") + int_text(column->column) + u"];";
  if (column->offset > 0) {
    /* a row past the last on the page is no row: its items are null, as the engine reads them */
    Line(u"var " + t + u" = exprCtx.gf.rows[exprCtx.row+" + int_text(column->offset) + u"];");
    Line(t + u" = " + t + u" == null ? null : " + t + item);
  } else {
    Line(u"var " + t + u" = exprCtx.gf.rows[exprCtx.row]" + item);
  }
  p->value = t;
  p->null = t + u" == null";
}

void Translator::NamedCompute(const GFExprNode* node, Pair* p) {
  const WCHAR* name = static_cast<const GFExprNamed*>(node)->name;
  if (!name || !*name) return Null(p);
  std::u16string t = Temp("temp");
  // The name is written as a property name, unquoted and unescaped, so it has to be a valid
  // JavaScript identifier. The compute object receives the same exprCtx and so works on the same
  // row.
  Line(u"var " + t + u" = exprCtx.gf.gobs." + name + u".compute(exprCtx);");
  p->value = t;
  p->null = t + u" == null";
}

// Writes a real if statement instead of a conditional operator, because each branch may need
// statements of its own. Inside the braces they run only when that branch is chosen.
void Translator::IfBlock(const GFExprNode* node, char kind, Pair* p) {
  std::u16string t = Temp("cond_temp");
  Line(u"var " + t + u";");
  Pair condition;
  Bool(arg(node, 0), &condition);
  // The condition can be used directly: Bool has already turned a null comparison into false, so a
  // null condition takes the else branch.
  Line(u"if (" + condition.value + u")");
  bool nullable = false;
  for (int branch = 1; branch <= 2; branch++) {
    if (branch == 2) Line(u"else");
    c_->indent++;
    Line(u"{");
    Pair in, out;
    Translate(arg(node, branch), kind, &in);
    Conditional("null", false, in, &out, nullptr);
    Line(t + u" = " + out.value + u";");
    // One nullable branch is enough to make the whole result nullable, since which branch runs
    // isn't known here. If neither can be null, the result stays free of a null test.
    nullable |= !in.null.empty();
    Line(u"}");
    c_->indent--;
  }
  p->value = t;
  if (nullable) p->null = t + u" == null";
}

// An attribute's expression takes precedence over its constant. With neither, the attribute is
// null.
void Translator::RootText(const GFAttrValue* root, Pair* p) {
  if (root->expression) return Str(root->expression, p);
  if (root->text_constant) {
    p->value = string_literal(root->text_constant, -1);
    return;
  }
  Null(p);
}

/* ---- Numbers ---------------------------------------------------------------------------- */

void Translator::Num(const GFExprNode* node, Pair* p) {
  if (c_->untranslatable) return Null(p);
  if (!node) return Null(p);
  // Functions of one number that differ only in the text before the operand. EXP fits as well,
  // with its base as a fixed first argument. INT rounds down, so -3.5 gives -4.
  static const struct {
    int16_t kind;
    const char* head;
  } math[] = {{GF_EK_ABS, "Math.abs("},   {GF_EK_CEILING, "Math.ceil("}, {GF_EK_COS, "Math.cos("},
              {GF_EK_SIN, "Math.sin("},   {GF_EK_TAN, "Math.tan("},      {GF_EK_ACOS, "Math.acos("},
              {GF_EK_ASIN, "Math.asin("}, {GF_EK_ATAN, "Math.atan("},    {GF_EK_LOG, "Math.log("},
              {GF_EK_INT, "Math.floor("}, {GF_EK_EXP, "Math.pow(Math.E, "}};
  int kind = node->kind;
  for (const auto& m : math)
    if (m.kind == kind) return Unary(p, m.head, arg(node, 0), 'n', ")");
  // The cast is made before the kind is known, so b may be read only in the cases for binary
  // nodes. Function-like kinds such as MOD keep their operands in a call node and use arg instead.
  const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
  switch (kind) {
    case GF_EK_COL_NUMBER: return ColumnRef(node, p);
    case GF_EK_NUMBER: p->value = number_literal(static_cast<const GFExprNumber*>(node)->value); return;
    case GF_ATTR_NUMBER: {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      if (root->expression) return Num(root->expression, p);
      p->value = number_literal(root->number_constant);
      return;
    }
    case GF_ATTR_INT: {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      if (root->expression) return Num(root->expression, p);
      p->value = int_text(root->int_constant);
      return;
    }
    case GF_ATTR_STRING: {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      Pair text;
      RootText(root, &text);
      // A text known to be null needs no parsing, so this returns before the parsing section is
      // asked for.
      if (always_null(text)) return Null(p);
      Need("NumberManagement");
      Pair in;
      Conditional("null", false, text, &in, nullptr);
      return Hold(u"GF_FloatParse(" + in.value + u")", p);
    }
    case GF_EK_NEGATE: return Unary(p, "(-", static_cast<const GFExprUnary*>(node)->operand, 'n', ")");
    case GF_EK_MULTIPLY: case GF_EK_ADD: case GF_EK_SUBTRACT: {
      const char* op = kind == GF_EK_MULTIPLY ? " * " : kind == GF_EK_ADD ? " + " : " - ";
      // The parentheses keep the shape of the tree: a sum under a product comes out as ((a + b) *
      // c).
      p->value += u"(";
      Add(p, b->left, 'n');
      p->value += W(op);
      Add(p, b->right, 'n');
      p->value += u")";
      return;
    }
    case GF_EK_DIVIDE: case GF_EK_POWER: {
      /* a division by zero and an even root of a negative number are null */
      std::u16string x = Operand(b->left, 'n'), y = Operand(b->right, 'n');
      return Hold(W(kind == GF_EK_DIVIDE ? "GF_Divide(" : "GF_Power(") + x + u", " + y + u")", p);
    }
    case GF_EK_MOD:
      p->value += u"(";
      Add(p, arg(node, 0), 'n');
      p->value += u" % ";
      Add(p, arg(node, 1), 'n');
      p->value += u")";
      return;
    case GF_EK_LOGTEN: Need("GF_LogTen"); return Unary(p, "GF_LogTen(", arg(node, 0), 'n', ")");
    case GF_EK_SQRT: return Call("GF_Sqrt", node, "n", p);
    case GF_EK_PI: return Unary(p, "(Math.PI * ", arg(node, 0), 'n', ")");
    case GF_EK_RAND: return Call("GF_Rand", node, "n", p);
    case GF_EK_ROUND:
      p->value += u"GF_Round( ";
      Add(p, arg(node, 0), 'n');
      p->value += u", ";
      Add(p, arg(node, 1), 'n');
      p->value += u")";
      return;
    case GF_EK_SIGN: Need("GF_Sign"); return Unary(p, "GF_Sign(", arg(node, 0), 'n', ")");
    case GF_EK_TRUNCATE:
      Need("GF_Truncate");
      p->value += u"GF_Truncate(";
      Add(p, arg(node, 0), 'n');
      p->value += u", ";
      Add(p, arg(node, 1), 'n');
      p->value += u")";
      return;
    case GF_EK_FACT: Need("GF_Fact"); return Call("GF_Fact", node, "n", p);
    case GF_EK_RGB: return Call("GF_Rgb", node, "nnn", p);
    case GF_EK_NUMBER_OF_STRING: Need("NumberManagement"); return Unary(p, "GF_FloatParse(", arg(node, 0), 's', ")");
    case GF_EK_REAL: Need("NumberManagement"); return Unary(p, "GF_RealParse(", arg(node, 0), 's', ")");
    // LONG and INTEGER share one parser and differ only in its last argument, 32 or 16.
    case GF_EK_LONG: Need("NumberManagement"); return Call("GF_IntParse", node, "s", p, 0, "32");
    case GF_EK_INTEGER: Need("NumberManagement"); return Call("GF_IntParse", node, "s", p, 0, "16");
    case GF_EK_LEN: return Unary(p, "", arg(node, 0), 's', ".length");
    case GF_EK_ASC:
      if (!c_->javaScript40) return Refuse(p);
      return Unary(p, "GF_Asc(", arg(node, 0), 's', ")");
    case GF_EK_POS: case GF_EK_LASTPOS:
      return Call(kind == GF_EK_POS ? "GF_Pos" : "GF_LastPos", node, arg_count(node) > 2 ? "ssn" : "ss", p);
    case GF_EK_DAY: Need("DatetimeManagement"); return Unary(p, "", arg(node, 0), 'd', ".day");
    // The client's date object counts months from 0 and years from 1900, so a mon of 0 is January
    // and a year of 125 is 2025. The parentheses keep the sum whole inside a larger expression.
    case GF_EK_MONTH: Need("DatetimeManagement"); return Unary(p, "(", arg(node, 0), 'd', ".mon + 1)");
    case GF_EK_YEAR: Need("DatetimeManagement"); return Unary(p, "(", arg(node, 0), 'd', ".year + 1900)");
    case GF_EK_HOUR: Need("DatetimeManagement"); return Unary(p, "", arg(node, 0), 'd', ".hour");
    case GF_EK_MINUTE: Need("DatetimeManagement"); return Unary(p, "", arg(node, 0), 'd', ".min");
    case GF_EK_SECOND: Need("DatetimeManagement"); return Unary(p, "", arg(node, 0), 'd', ".sec");
    case GF_EK_DAYNUMBER:
      Need("DatetimeManagement"), Need("GF_DayNumber");
      return Call("GF_DayNumber", node, "d", p);
    case GF_EK_DAYSAFTER:
      Need("DatetimeManagement"), Need("GF_DaysAfter");
      return Call("GF_DaysAfter", node, "dd", p);
    case GF_EK_SECONDSAFTER:
      Need("DatetimeManagement"), Need("GF_SecondsAfter");
      return Call("GF_SecondsAfter", node, "dd", p);
    case GF_EK_GETROW: {
      int16_t offset = static_cast<const GFExprGetRow*>(node)->offset;
      // The client's row index starts at 0 and the answer at 1: offset 0 gives "(exprCtx.row +
      // 1)", and offset -1 gives "(exprCtx.row + 0)".
      p->value = u"(exprCtx.row + " + int_text(offset + 1) + u")";
      return;
    }
    // With no rows there is no current row, so the answer is null and has to be held to be tested.
    // Otherwise the index from 0 becomes a number from 1.
    case GF_EK_CURRENTROW: return Hold(u"(exprCtx.gf.rowCount > 0 ? exprCtx.gf.currentRow + 1 : null)", p);
    case GF_EK_ROWCOUNT: p->value = u"exprCtx.gf.rowCount"; return;
    case GF_EK_ROWHEIGHT: return Hold(u"exprCtx.gf.rowHeight", p);
    case GF_EK_PAGE: p->value = u"exprCtx.gf.currPage"; return;
    case GF_EK_PAGECOUNT: p->value = u"exprCtx.gf.pageCount"; return;
    case GF_EK_PAGEACROSS: case GF_EK_PAGECOUNTACROSS: p->value = u"1"; return;
    // No profile is read in the browser; the fourth argument is taken as the answer.
    case GF_EK_PROFILEINT: return Num(arg(node, 3), p);
    case GF_EK_IF_NUMBER: return IfBlock(node, 'n', p);
    case GF_EK_COMPUTE_NUMBER: return NamedCompute(node, p);
    // An unknown numeric kind refuses the whole expression, whereas the defaults of Str and Dt
    // answer null and that of Bool answers false. A new numeric kind therefore has no client form
    // until it gets a case here.
    default: return Refuse(p);
  }
}

/* ---- Texts ------------------------------------------------------------------------------- */

void Translator::Str(const GFExprNode* node, Pair* p) {
  if (c_->untranslatable || !node) return Null(p);
  int kind = node->kind;
  switch (kind) {
    case GF_EK_COL_STRING: return ColumnRef(node, p);
    case GF_EK_STRING: {
      const GFRefString* text = static_cast<const GFExprString*>(node)->text;
      if (!text) return Null(p);
      p->value = string_literal(text->text, text->length);
      return;
    }
    case GF_ATTR_STRING: case GF_ATTR_FORMAT: case GF_ATTR_POINTER:
      return RootText(static_cast<const GFAttrValue*>(node), p);
    case GF_ATTR_BITMAP: {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      // Only a bitmap given by an expression has a client form; without one the expression is
      // refused.
      if (!root->expression) return Refuse(p);
      return Str(root->expression, p);
    }
    case GF_EK_CHAR:
      if (!c_->javaScript40) return Refuse(p);
      return Call("GF_Char", node, "n", p);
    case GF_EK_FILL: Need("GF_Fill"); return Call("GF_Fill", node, "sn", p);
    case GF_EK_LEFT:
      Add(p, arg(node, 0), 's');
      // substring clamps its bounds, so no length check is needed: "abc".substring(0,5) is "abc",
      // and a negative count gives an empty text.
      p->value += u".substring(0,";
      Add(p, arg(node, 1), 'n');
      p->value += u")";
      return;
    case GF_EK_RIGHT: Need("GF_Right"); return Call("GF_Right", node, "sn", p);
    // The length is optional. Without it the runtime function gets two operands instead of three.
    case GF_EK_MID: Need("GF_Mid"); return Call("GF_Mid", node, arg_count(node) > 2 ? "snn" : "sn", p);
    case GF_EK_REPLACE: Need("GF_Replace"); return Call("GF_Replace", node, "snns", p);
    case GF_EK_SPACE: Need("GF_Space"); return Call("GF_Space", node, "n", p);
    case GF_EK_LEFTTRIM: Need("GF_LeftTrim"); return Unary(p, "GF_LeftTrim(", arg(node, 0), 's', ")");
    case GF_EK_RIGHTTRIM: Need("GF_RightTrim"); return Unary(p, "GF_RightTrim(", arg(node, 0), 's', ")");
    case GF_EK_TRIM: return Unary(p, "GF_Trim( ", arg(node, 0), 's', ")");
    /* unit by unit, as the engine maps case (the browser's methods expand a sharp s) */
    case GF_EK_LOWER: return Unary(p, "GF_Lower(", arg(node, 0), 's', ")");
    case GF_EK_UPPER: return Unary(p, "GF_Upper(", arg(node, 0), 's', ")");
    case GF_EK_WORDCAP: Need("GF_WordCap"); return Unary(p, "GF_WordCap(", arg(node, 0), 's', ")");
    case GF_EK_DAYNAME:
      Need("DatetimeManagement"), Need("GF_DayName");
      return Call("GF_DayName", node, "d", p);
    case GF_EK_STRING_OF_NUMBER: case GF_EK_STRING_OF_DATE: case GF_EK_STRING_OF_TIME:
    case GF_EK_STRING_OF_STRING: {
      bool number = kind == GF_EK_STRING_OF_NUMBER, text = kind == GF_EK_STRING_OF_STRING;
      if (!number && !text) Need("DatetimeManagement");
      // A missing format isn't the same as a null one: without a format the default text is
      // written, while a null format makes the result null.
      if (!arg(node, 1)) {
        /* without a format: the default display text */
        if (text) return Str(arg(node, 0), p);
        return Unary(p, "GF_ToText(", arg(node, 0), number ? 'n' : 'd', ")");
      }
      const char* function = number ? "GF_FormatNumber" : text ? "GF_FormatString" : "GF_FormatDate";
      Need(function);
      std::u16string null;
      // The format is translated first because it is the first argument; its statements come
      // before those of the value.
      std::u16string format = Operand(arg(node, 1), 's', &null);
      /* a null number or text is formatted (the null section); a null date or time is null */
      std::u16string value = Operand(arg(node, 0), number ? 'n' : text ? 's' : 'd', number || text ? nullptr : &null);
      Pair held;
      Hold(W(function) + u"(" + format + u", " + value + u")", &held);
      p->value = held.value;
      // The call itself isn't guarded and also runs with null operands; the collected conditions
      // make the result null afterwards. With a nullable format in temp1 and the answer in temp2,
      // the condition is "temp1 == null || temp2 == null".
      p->null = null.empty() ? held.null : null + u" || " + held.null;
      return;
    }
    case GF_EK_GETTEXT: p->value = u"exprCtx.currentText"; p->null = u"exprCtx.currentText == null"; return;
    case GF_EK_PROFILESTRING: return Str(arg(node, 3), p);
    case GF_EK_BITMAP: return Str(arg(node, 0), p);
    case GF_EK_IF_STRING: case GF_EK_IF_BITMAP: return IfBlock(node, 's', p);
    case GF_EK_CONCAT: {
      const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
      p->value += u"(";
      for (const GFExprNode* side : {b->left, b->right}) {
        // Sides that aren't texts are converted explicitly. Otherwise JavaScript's + would add two
        // numbers, and 1 joined to 2 would give 3 instead of "12". Each side is translated as kind
        // 'x', so its own class decides how.
        bool text = gfExprResultClass(side) == GF_CLASS_STRING;
        if (side == b->right) p->value += u" + ";
        if (!text) p->value += u"GF_ToText(";
        Add(p, side, 'x');
        if (!text) p->value += u")";
      }
      p->value += u")";
      return;
    }
    case GF_EK_COMPUTE_STRING: return NamedCompute(node, p);
    // These kinds are refused rather than left to the default, which would quietly answer null for
    // them.
    case GF_EK_DESCRIBE: case GF_EK_LOOKUPDISPLAY: case GF_EK_CASE_STRING: case GF_EK_EXTERNAL_STRING:
    case GF_EK_ARG_STRING: case GF_EK_AGGR_RESULT: case GF_EK_CUMSUM_RESULT:
      return Refuse(p);
    default: return Null(p);
  }
}

/* ---- Dates and times --------------------------------------------------------------------------- */

void Translator::Dt(const GFExprNode* node, Pair* p) {
  if (c_->untranslatable || !node) return Null(p);
  int kind = node->kind;
  auto dtm = [&] { Need("DatetimeManagement"); };
  switch (kind) {
    case GF_EK_COL_DATE: case GF_EK_COL_TIME: case GF_EK_COL_DATETIME: return ColumnRef(node, p);
    case GF_EK_DATE: case GF_EK_TIME: case GF_EK_DATETIME: {
      dtm();
      // The literal's fields are written out as numbers, so no date text has to be parsed in the
      // browser.
      const GFDateTime& v = static_cast<const GFExprDateLiteral*>(node)->value;
      char text[160];
      if (kind == GF_EK_DATE)
        std::snprintf(text, sizeof text, "(new GF_DateClass(%d, %d, %d))", v.year, v.month, v.day);
      else if (kind == GF_EK_TIME)
        std::snprintf(text, sizeof text, "(new GF_TimeClass(%d, %d, %d, %ld))", v.hour, v.minute, v.second,
                      (long)v.microseconds);
      else
        std::snprintf(text, sizeof text, "(new GF_DatetimeClass(%d, %d, %d, %d, %d, %d, %ld))", v.year, v.month, v.day,
                      v.hour, v.minute, v.second, (long)v.microseconds);
      p->value = W(text);
      return;
    }
    case GF_ATTR_DATE: case GF_ATTR_TIME: case GF_ATTR_DATETIME: {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      // A date attribute without an expression is refused, not treated as null.
      if (!root->expression) return Refuse(p);
      return Dt(root->expression, p);
    }
    case GF_EK_DATE_OF_STRING: dtm(); return Call("GF_DateParse", node, "s", p);
    case GF_EK_DATETIME_OF_STRING: dtm(); return Call("GF_DatetimeParse", node, "s", p);
    case GF_EK_TIME_OF_STRING: dtm(); return Call("GF_TimeParse", node, "s", p);
    case GF_EK_DATE_OF_DATE: dtm(), Need("GF_DatetimeToDate"); return Call("GF_DatetimeToDate", node, "d", p);
    case GF_EK_TIME_OF_DATE: dtm(), Need("GF_DatetimeToTime"); return Call("GF_DatetimeToTime", node, "d", p);
    case GF_EK_DATE_OF_NUMBERS: dtm(); return Call("GF_MakeDate", node, "nnn", p);
    case GF_EK_DATETIME_OF_DATE:
      dtm();
      p->value += u"(new GF_DatetimeClass(";
      Add(p, arg(node, 0), 'd');
      p->value += u",";
      // The time part is optional, and the constructor gets null when it is left out. If it is
      // given but null at run time, the whole value is null, because Add joins its condition.
      if (arg(node, 1)) Add(p, arg(node, 1), 'd');
      else p->value += u"null";
      p->value += u"))";
      return;
    case GF_EK_RELATIVEDATE: dtm(), Need("GF_RelativeDate"); return Call("GF_RelativeDate", node, "dn", p);
    case GF_EK_RELATIVETIME: dtm(), Need("GF_RelativeTime"); return Call("GF_RelativeTime", node, "dn", p);
    case GF_EK_TODAY: dtm(); p->value = u"GF_Today()"; return;
    case GF_EK_NOW: dtm(); p->value = u"GF_Now()"; return;
    case GF_EK_IF_DATE: case GF_EK_IF_TIME: return IfBlock(node, 'd', p);
    case GF_EK_COMPUTE_DATE: case GF_EK_COMPUTE_TIME: return NamedCompute(node, p);
    case GF_EK_CASE_DATE: case GF_EK_CASE_TIME: case GF_EK_EXTERNAL_DATE: case GF_EK_EXTERNAL_TIME:
    case GF_EK_ARG_DATE: case GF_EK_ARG_TIME: case GF_EK_AGGR_RESULT: case GF_EK_CUMSUM_RESULT:
      return Refuse(p);
    default: return Null(p);
  }
}

/* ---- Booleans: never null; a comparison with a null operand is false ------------------------- */

void Translator::Compare(const GFExprNode* node, Pair* p) {
  // Both tables depend on the order of the node kinds: less, less or equal, not equal, equal,
  // greater, greater or equal. Reordering the kinds without the tables would silently change the
  // operators.
  static const char* const ops[6] = {" < ", " <= ", " != ", " == ", " > ", " >= "};
  static const char* const ends[6] = {") < 0)", ") <= 0)", ") != 0)", ") == 0)", ") > 0)", ") >= 0)"};
  const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
  int kind = node->kind;
  Pair scratch;
  // The number comparisons index the table with the kind itself, so GF_EK_LT has to be 0 and the
  // six kinds must be consecutive.
  if (kind <= GF_EK_GE) {
    scratch.value += u"(";
    Add(&scratch, b->left, 'n');
    scratch.value += W(ops[kind]);
    Add(&scratch, b->right, 'n');
    scratch.value += u")";
  } else {
    // Text, time and date comparisons follow in consecutive groups of six, and the remainder gives
    // the relation within the group. GF_EK_STRING_LT + 8 gives 2 and lies in the time group, so
    // the text is "(GF_TimeCompare(a,b) != 0)".
    int relation = (kind - GF_EK_STRING_LT) % 6;
    const char* function = kind <= GF_EK_STRING_GE ? "(GF_CompareText(" : kind <= GF_EK_TIME_GE ? "(GF_TimeCompare(" : "(GF_DatetimeCompare(";
    char operand = kind <= GF_EK_STRING_GE ? 's' : 'd';
    if (operand == 'd') {
      Need("DatetimeManagement");
      Need(kind <= GF_EK_TIME_GE ? "GF_TimeCompare" : "GF_DatetimeCompare");
    }
    scratch.value += W(function);
    Add(&scratch, b->left, operand);
    scratch.value += u",";
    Add(&scratch, b->right, operand);
    scratch.value += W(ends[relation]);
  }
  Predicate(&scratch, p);
}

void Translator::InList(const GFExprNode* node, Pair* p) {
  const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
  int kind = node->kind;
  // Dates and times are objects, which JavaScript's == compares by identity, so these kinds use a
  // runtime function that is handed a comparison function.
  bool by_function = kind == GF_EK_IN_DATE || kind == GF_EK_IN_TIME;
  char operand = kind == GF_EK_IN_STRING ? 's' : by_function ? 'd' : 'n';
  Pair scratch;
  if (by_function) {
    Need("DatetimeManagement"), Need("GF_InByFunc");
    Need(kind == GF_EK_IN_DATE ? "GF_DatetimeCompare" : "GF_TimeCompare");
    scratch.value += u"GF_InByFunc(";
  } else {
    Need("GF_In");
    scratch.value += u"GF_In(";
  }
  // The tested value goes through Add, so a null there makes the test false. The list values go
  // through Operand instead: one that is null must not rule out a match with another.
  Add(&scratch, b->left, operand);
  if (by_function) scratch.value += kind == GF_EK_IN_DATE ? u", GF_DatetimeCompare" : u", GF_TimeCompare";
  GFExprValueList* list = static_cast<GFExprValueList*>(b->right);
  for (uint16_t i = 0; list && i < list->count; i++) {
    /* a null list value matches nothing: the runtime passes over it */
    scratch.value += u"," + Operand(gfExprItems(list)[i], operand);
  }
  scratch.value += u")";
  Predicate(&scratch, p);
}

void Translator::Bool(const GFExprNode* node, Pair* p) {
  if (c_->untranslatable) return Null(p);
  // A missing condition is false and not null, unlike a missing number, text or date.
  if (!node) {
    p->value = u"false";
    return;
  }
  int kind = node->kind;
  // Relies on the number, text, time and date comparisons being one unbroken range of kinds, with
  // no other kind in between.
  if (kind >= GF_EK_LT && kind <= GF_EK_DATE_GE) return Compare(node, p);
  switch (kind) {
    case GF_ATTR_BOOL: {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      if (!root->expression) {
        p->value = u"false";
        return;
      }
      return Bool(root->expression, p);
    }
    // The statements of both sides are written before this expression, so the short circuit skips
    // only the final values. Temporaries of the right side are computed even when the left side
    // already decides the result.
    case GF_EK_AND: case GF_EK_OR: {
      const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
      p->value += u"(";
      Add(p, b->left, 't');
      p->value += kind == GF_EK_AND ? u" && " : u" || ";
      Add(p, b->right, 't');
      p->value += u")";
      return;
    }
    // A comparison with a null operand has already become false, so its negation is true: not (a >
    // 5) holds for a null a.
    case GF_EK_NOT: return Unary(p, "(!", static_cast<const GFExprUnary*>(node)->operand, 't', ")");
    case GF_EK_BETWEEN_NUMBER: case GF_EK_BETWEEN_STRING: case GF_EK_BETWEEN_DATE: case GF_EK_BETWEEN_TIME: {
      const GFExprTernary* t = static_cast<const GFExprTernary*>(node);
      bool by_function = kind == GF_EK_BETWEEN_DATE || kind == GF_EK_BETWEEN_TIME;
      char operand = kind == GF_EK_BETWEEN_NUMBER ? 'n' : kind == GF_EK_BETWEEN_STRING ? 's' : 'd';
      Pair scratch;
      if (by_function) {
        Need("DatetimeManagement"), Need("GF_BetweenByFunc");
        Need(kind == GF_EK_BETWEEN_DATE ? "GF_DatetimeCompare" : "GF_TimeCompare");
      } else {
        Need("GF_Between");
      }
      scratch.value += by_function ? u"GF_BetweenByFunc(" : u"GF_Between(";
      // A null in any of the three operands makes the test false, since all go through Add into
      // one scratch pair.
      Add(&scratch, t->first, operand);
      scratch.value += u",";
      Add(&scratch, t->second, operand);
      scratch.value += u",";
      Add(&scratch, t->third, operand);
      if (by_function) scratch.value += kind == GF_EK_BETWEEN_DATE ? u", GF_DatetimeCompare" : u", GF_TimeCompare";
      scratch.value += u")";
      return Predicate(&scratch, p);
    }
    case GF_EK_IN_NUMBER: case GF_EK_IN_STRING: case GF_EK_IN_DATE: case GF_EK_IN_TIME: return InList(node, p);
    case GF_EK_LIKE: {
      if (!c_->javaScript40) return Refuse(p);
      const GFExprTernary* t = static_cast<const GFExprTernary*>(node);
      Need("GF_ConvertLike");
      Pair scratch;
      scratch.value += u"GF_ConvertLike(";
      // The pattern comes first and the tested text last, because the runtime function turns the
      // pattern into an object whose test method is then applied:
      // GF_ConvertLike("a%").test(temp0).
      Add(&scratch, t->second, 's');
      if (t->third) {
        scratch.value += u",";
        Add(&scratch, t->third, 's');
      }
      scratch.value += u").test(";
      Add(&scratch, t->first, 's');
      scratch.value += u")";
      return Predicate(&scratch, p);
    }
    case GF_EK_MATCH: {
      if (!c_->javaScript40) return Refuse(p);
      /* the runtime's matcher of the engine's pattern language: a browser RegExp reads
         another language and throws on a pattern the engine refuses */
      Need("GF_Match");
      Pair scratch;
      scratch.value += u"GF_Match(";
      Add(&scratch, arg(node, 0), 's');
      scratch.value += u",";
      Add(&scratch, arg(node, 1), 's');
      scratch.value += u")";
      return Predicate(&scratch, p);
    }
    case GF_EK_STRING_COLUMN_EQ: {
      const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
      const GFRefString* literal = static_cast<const GFExprString*>(b->right)->text;
      Need("GF_RightTrim");
      Pair scratch;
      if (!literal) {
        // Nothing equals a null literal. The always-null pair makes Predicate answer false without
        // reading the column in the browser.
        scratch.value = u"null";
        scratch.null = u"true";
      } else {
        /* trailing blanks of either side do not count */
        scratch.value += u"(GF_RightTrim(";
        Add(&scratch, b->left, 's');
        scratch.value += u") == GF_RightTrim(" + string_literal(literal->text, literal->length) + u"))";
      }
      return Predicate(&scratch, p);
    }
    case GF_EK_ISNULL_NUMBER: case GF_EK_ISNULL_STRING: case GF_EK_ISNULL_DATE: {
      Pair operand;
      Translate(arg(node, 0), kind == GF_EK_ISNULL_NUMBER ? 'n' : kind == GF_EK_ISNULL_STRING ? 's' : 'd', &operand);
      // Only the operand's null condition matters, and its value is ignored. The answer is a
      // constant when the condition is empty or always true. This is why functions that may answer
      // null must go through Hold: a null left out of the condition would be reported as not null.
      p->value = always_null(operand) ? u"true" : operand.null.empty() ? u"false" : u"(" + operand.null + u")";
      return;
    }
    case GF_EK_ISNUMBER: case GF_EK_ISDATE: case GF_EK_ISTIME: case GF_EK_ISDATETIME: {
      const char* function = kind == GF_EK_ISNUMBER ? "GF_IsNumber(" : kind == GF_EK_ISDATE ? "GF_IsDate("
                             : kind == GF_EK_ISTIME ? "GF_IsTime(" : "GF_IsDatetime(";
      if (kind != GF_EK_ISNUMBER) Need("DatetimeManagement");
      Pair scratch;
      Unary(&scratch, function, arg(node, 0), 's', ")");
      return Predicate(&scratch, p);
    }
    case GF_EK_ISSELECTED: p->value = u"false"; return;
    case GF_EK_ISROWMODIFIED: case GF_EK_ISROWNEW: {
      if (arg_count(node) > 0) {
        /* of a given row: false outside the rows */
        std::u16string row = Operand(arg(node, 0), 'n');
        p->value = W(kind == GF_EK_ISROWNEW ? "GF_RowState(exprCtx, 'new', " : "GF_RowState(exprCtx, 'modified', ") + row + u")";
        return;
      }
      // The state holds two facts: 2 or more means new, and an odd number means modified. So 1 is
      // modified only, 2 is new only, and 3 is both.
      p->value = kind == GF_EK_ISROWNEW ? u"(exprCtx.gf.rows[exprCtx.row][0].state >= 2)"
                                         : u"((exprCtx.gf.rows[exprCtx.row][0].state % 2) == 1)";
      return;
    }
    case GF_EK_EXTERNAL_BOOLEAN: return Refuse(p);
    default: p->value = u"false"; return;
  }
}

}  // namespace

// Must run before gfExprToJS, which frees the statement buffer before it starts. The sections
// pointer is set only while an expression is being translated, and the indent of 1 places the
// statements inside a function body.
void gfJsContextInit(GFJsContext* context, GFControl* control, int java_script40) {
  context->control = control;
  gfWideBufInit(&context->statements, nullptr);
  context->javaScript40 = java_script40;
  context->sections = nullptr;
  context->temps = 0;
  context->indent = 1;
  context->untranslatable = 0;
}

void gfJsContextFree(GFJsContext* context) { gfWideBufFree(&context->statements); }

void gfJsWriteSourceComment(GFJsContext*, GFWideText* output, const GFExprNode* expression) {
  gfWideBufAppendAscii(output, "/* ");
  const WCHAR* source = nullptr;
  // Only attribute roots carry source text, and the cast is valid just for that range of kinds.
  // Other nodes get the fixed message, and a root without source gets an empty comment.
  if (expression && expression->kind >= GF_ATTR_BOOL && expression->kind <= GF_ATTR_POINTER)
    source = static_cast<const GFAttrValue*>(expression)->source;
  if (!expression || !(expression->kind >= GF_ATTR_BOOL && expression->kind <= GF_ATTR_POINTER)) {
    gfWideBufAppendAscii(output, "BAD EXPR SOURCE, SHOULD BE A STATEMENT!!!");
  } else if (source) {
    /* "*" "/" cannot end the comment and "<" cannot end the script element */
    for (const WCHAR* s = source; *s; s++) {
      // Only the star is replaced here, by a star and a blank. The slash is written on the next
      // pass, so the pair comes out as "* /".
      if (*s == u'*' && s[1] == u'/') gfWideBufAppendAscii(output, "* ");
      else if (*s == u'<') gfWideBufAppendAscii(output, "\\x3C");
      else if (*s == 0x2028 || *s == 0x2029) gfWideBufAppendChar(output, u' ');
      else gfWideBufAppendChar(output, *s);
    }
  }
  gfWideBufAppendAscii(output, " */\r\n");
}

// Translates one expression into statements that assign the target, or "result" without one. The
// returned text belongs to the context and lasts until the next call or gfJsContextFree, so a
// caller who needs it longer must copy it. nullptr means that the expression has no client form or
// that the buffer failed; sections may already have been added by then.
const WCHAR* gfExprToJS(GFJsContext* context, int type, const GFExprNode* expression, const WCHAR* target,
                        std::vector<std::u16string>* sections) {
  std::vector<std::u16string> scratch_sections;
  // Need writes through this pointer without a test, so a caller who doesn't want the sections
  // gets a throwaway list.
  context->sections = sections ? sections : &scratch_sections;
  gfWideBufFree(&context->statements);
  gfWideBufInit(&context->statements, nullptr);
  // The refusal of an earlier expression must not carry over. The temporary counter is
  // deliberately left running, so that names don't repeat within a context.
  context->untranslatable = 0;
  Translator t(context);
  for (int i = 0; i < context->indent; i++) gfWideBufAppendAscii(&context->statements, "    ");
  gfJsWriteSourceComment(context, &context->statements, expression);
  Pair p;
  switch (type) {
    case GF_JS_BOOLEAN: t.Bool(expression, &p); break;
    case GF_JS_STRING: case GF_JS_FORMAT: t.Str(expression, &p); break;
    case GF_JS_NUMBER: t.Num(expression, &p); break;
    case GF_JS_INTEGER:
      t.Num(expression, &p);
      // Wraps the value but leaves the null condition alone. Math.trunc(null) would be 0, but the
      // test below assigns null before the value is reached.
      p.value = u"Math.trunc(" + p.value + u")";
      break;
    case GF_JS_DATETIME: t.Dt(expression, &p); break;
    default: context->untranslatable = 1; break;
  }
  std::u16string name = target ? target : u"result";
  if (p.null.empty()) {
    t.Line(name + u" = " + p.value + u";");
  } else if (always_null(p)) {
    t.Line(name + u" = null;");
  } else {
    Pair out;
    // The target serves as the temporary, so the if and else assign it directly and no further
    // line is needed. The pair that comes back isn't used.
    t.Conditional("null", false, p, &out, name.c_str());
  }
  // Cleared because it may point to the local list, which goes out of scope on return.
  context->sections = nullptr;
  if (context->untranslatable || context->statements.failed) return nullptr;
  return gfWideBufText(&context->statements);
}
