/* examples.cpp - the runner of a page's examples: each definition compiled with its data
 * rows, expressions evaluated for a row (aggregates bound and computed as Describe's
 * evaluate does), attribute roots of named objects evaluated for a row, and texts typed into
 * a column through the window's accepting gate, with the message box they raise. */
#include "examples.h"

#include <gtest/gtest.h>

#include <regex>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "edit/edit.h"
#include "view/layout.h"
#include "expr/expr.h"
#include "model/events.h"
#include "support/show_value.h"
#include "support/text.h"
#include "support/windows.h"
#include "syntax/attr_tables.h"
#include "syntax/syntax.h"
#include "page.h"
#include "qxgfe25.h"

namespace docs {
namespace {

LRESULT parent_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, msg, wp, lp); }

/* A root's value for a row, by its class. The root's expression is evaluated, not the root:
 * a number root answers its constant for null. */
std::string show_value(GFControl* control, const GFAttrValue* root, int32_t row) {
  GFEvalContext ctx = gfEvalRow(control, row);
  const GFExprNode* tree = root->expression;
  switch (gfExprResultClass(root)) {
    case GF_CLASS_NUMBER: return show_number(gfEvalNumber(tree, &ctx));
    case GF_CLASS_BOOLEAN: {
      int16_t b = gfEvalBool(tree, &ctx);
      return b == 1 ? "true" : b == 0 ? "false" : "null";
    }
    case GF_CLASS_STRING: case GF_CLASS_BITMAP: {
      GFRefString* s = gfEvalString(tree, &ctx);
      std::string out = s ? "'" + narrow(s->text) + "'" : "null";
      gfRefStringRelease(control, s);
      return out;
    }
    case GF_CLASS_TIME: case GF_CLASS_DATE: {
      GFDateTime v;
      return show_datetime(*gfEvalDatetime(&v, tree, &ctx));
    }
    default: return "no class";
  }
}

/* One checked line: "[row N: ]subject -> value". */
struct Check {
  int row = 1;
  std::string subject, expected;
  bool has_expected = false;
};

bool parse_check(const std::string& line, Check* check) {
  static const std::regex form(R"(^\s*(?:row\s+(\d+)\s*:\s*)?(.*?)\s*(?:->\s*(.*?))?\s*$)");
  std::smatch m;
  if (!std::regex_match(line, m, form)) return false;
  if (m[1].matched) check->row = std::stoi(m[1].str());
  check->subject = m[2].str();
  check->has_expected = m[3].matched;
  check->expected = m[3].str();
  return !check->subject.empty();
}

/* The Gridform of the last definition, with the window that typing needs made on demand. */
class Definition {
 public:
  ~Definition() { release(); }

  bool compile(const std::string& text, std::string* error) {
    release();
    std::u16string wide = widen(text);
    WCHAR message[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(wide.c_str(), message, nullptr);
    if (!control) {
      *error = narrow(message);
      return false;
    }
    control->flags_b |= GF_FB_QUIET;
    if (control->table && gfCopyDefinitionRows(control) < 0) {   /* its rows, as the host shows them */
      *error = "no memory for the data statement's rows";
      return false;
    }
    gfRecalcAfterModify(control);         /* the aggregates of its objects, for these rows */
    return true;
  }

  /* The value of an expression for a row (from 1), or "error: message". */
  std::string evaluate(const std::string& expression, int row) {
    if (!control) return "no definition";
    GFExprSymbols* symbols = control->symbols ? control->symbols : gfColumnSymbolTable(control);
    if (!symbols) return "no symbols";
    std::u16string wide = widen(expression);
    symbols->text = wide.c_str();
    WCHAR error[GF_EXPR_ERROR_SIZE] = {0};
    GFAttrValue* root = gfCompileAttr(symbols, GF_ATTR_ANY, 0, error);
    symbols->text = nullptr;
    if (!root) return "error: " + narrow(error);
    GFExprNode* tree = root;
    if (gfExprNeedsAllRows(root)) {
      tree = gfExprBindAggregates(control, root);
      if (!tree) return "aggregates not bound";
      gfRecalcAfterModify(control);
    }
    std::string out = show_value(control, static_cast<GFAttrValue*>(tree), row - 1);
    gfExprFree(control, tree);
    return out;
  }

  /* The value of attribute NAME.KEYWORD of a drawing object for a row (from 1). */
  std::string attribute(const std::string& subject, int row) {
    size_t dot = subject.find('.');
    if (!control || dot == std::string::npos) return "no object.attribute";
    std::u16string name = widen(subject.substr(0, dot)), keyword = widen(subject.substr(dot + 1));
    if (!control->object_index) gfRebuildObjectIndex(control);
    GFObject* object = control->object_index ? (GFObject*)vm_hash_find(control->object_index, name.c_str())
                                             : nullptr;
    const GFObjectTypeDesc* type = object ? gfObjectType(object->type) : nullptr;
    if (!type) return "no object " + narrow(name);
    void* record = object;
    const GFAttrDesc* found = find_row(type->rows->rows, type->rows->count, keyword.c_str(), &record);
    GFAttrValue* root = found ? (GFAttrValue*)gfAttrGetPtr(found, record) : nullptr;
    if (!root) return "no attribute " + narrow(keyword);
    GFEvalContext ctx = gfEvalRow(control, row - 1);
    WCHAR* text = gfEvalAttrText(&ctx, root);
    std::string out = text ? narrow(text) : "null";
    vm_mem_free(control->heap, text);
    return out;
  }

  /* Types text into the editor of the column of that name on a row (from 1) and accepts
   * it: the text of the message box it raises, quoted, or "accepted". */
  std::string type_into(const std::string& subject, int row) {
    static const std::regex form(R"re(^type\s+"(.*)"\s+into\s+(\w+)$)re");
    std::smatch m;
    if (!control || !std::regex_match(subject, m, form)) return "not a typing line";
    if (!window && !open_window()) return "no window";
    std::u16string column_name = widen(m[2].str());
    int column = 0;
    for (int j = 1; j < control->table->column_count; j++)
      if (control->table->columns[j].name && !lstrcmpiW(control->table->columns[j].name, column_name.c_str()))
        column = j;
    int16_t item = -1;
    for (int16_t i = 0; GFObject* o = gfTabItemAt(control, i); i++)
      if (o->type == GF_OBJ_COLUMN && ((GFColumnObject*)o)->column_id == column) item = i;
    if (item < 0) return "no tab-order column " + m[2].str();
    gfEditorPlace(control, row - 1, item, 0);   /* the cell's editor, as a click puts it */
    if (control->table->current_row != row - 1 || control->table->current_column != item)
      return "the editor is not on the cell";
    std::u16string text = widen(m[1].str());
    gfEditorSetText(control, text.c_str());     /* what the user typed */
    control->state |= GF_ST_EDIT_CHANGED;
    qx_message_box_reset();
    gfAcceptItemText(control, nullptr);         /* leaving the cell accepts the editor's text */
    return qx_message_box_count() ? "'" + narrow(qx_message_box_last_text()) + "'" : "accepted";
  }

 private:
  GFControl* control = nullptr;
  HWND parent = nullptr, window = nullptr;

  /* The row named keyword among rows, also inside groups, and the record it is read from
   * (a group's own record for the rows of a group). */
  static const GFAttrDesc* find_row(const GFAttrDesc* rows, int16_t count, const WCHAR* keyword,
                                    void** record) {
    for (int16_t i = 0; i < count; i++) {
      if (rows[i].rows) {
        void* inner_record = gfAttrGroupOf(&rows[i], *record);
        const GFAttrDesc* inner = inner_record ? find_row(rows[i].rows, rows[i].row_count, keyword, &inner_record) : nullptr;
        if (inner) {
          *record = inner_record;
          return inner;
        }
      } else if (rows[i].name && !lstrcmpiW(rows[i].name, keyword)) {
        return &rows[i];
      }
    }
    return nullptr;
  }

  bool open_window() {
    if (!test_window_class(u"QxDocsParent", parent_proc)) return false;
    parent = CreateWindowW(u"QxDocsParent", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr,
                           nullptr);
    if (!parent) return false;
    control->flags_b &= ~GF_FB_QUIET;   /* the message boxes are what typing shows */
    gfAttachControl(control, nullptr);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 5, 5, 230, 300, parent,
                            (HMENU)(uintptr_t)7, nullptr, control);
    return window != nullptr;
  }

  void release() {
    if (window && IsWindow(window)) DestroyWindow(window);   /* frees its control */
    else if (control) gfFreeControl(control);
    if (parent) DestroyWindow(parent);
    control = nullptr;
    window = parent = nullptr;
  }
};

}  // namespace

namespace {

/* Whether a pixel is black or nearly: text drawn on it could not be read. */
bool blackish(COLORREF c) { return (c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40; }

/* A column, computed field or text object of the first row too small to read: its name and
 * pixel height. */
int check_text_object(GFControl* control, GFObject* object, void* data) {
  auto* faults = static_cast<std::vector<std::string>*>(data);
  if (object->type != GF_OBJ_COLUMN && object->type != GF_OBJ_COMPUTE && object->type != GF_OBJ_TEXT) return 0;
  GFRect r;
  gfObjectRect(control, object, &r, 0, 0);
  if (r.bottom - r.top < 10)
    faults->push_back((object->name ? narrow(object->name) : "an object") + " is " +
                      std::to_string(r.bottom - r.top) + " pixels tall");
  return 0;
}

}  // namespace

int render_examples(const std::string& page_name) {
  int rendered = 0;
  std::string page = read_page(page_name);
  EXPECT_FALSE(page.empty()) << page_name << " cannot be read";
  if (!test_window_class(u"QxDocsParent", parent_proc)) return 0;
  for (const Block& block : fenced_blocks(page)) {
    if (block.info != "gridform") continue;
    std::string where = page_name + ":" + std::to_string(block.line);
    std::u16string text = widen(joined(block));
    WCHAR message[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(text.c_str(), message, nullptr);
    if (!control) continue;               /* EveryExampleRuns names it */
    control->flags_b |= GF_FB_QUIET;
    EXPECT_GE(gfCopyDefinitionRows(control), 0) << where;
    const int width = 480, height = 320;
    HWND parent = CreateWindowW(u"QxDocsParent", u"", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                                nullptr);
    gfAttachControl(control, nullptr);
    HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, width, height, parent,
                                 (HMENU)(uintptr_t)7, nullptr, control);
    if (!window) {
      ADD_FAILURE() << where << ": no window";
      gfFreeControl(control);
      DestroyWindow(parent);
      continue;
    }
    UpdateWindow(window);
    rendered++;
    std::vector<std::string> faults;
    gfForEachObject(control, &faults, check_text_object, 0);
    for (const std::string& f : faults) ADD_FAILURE() << where << ": " << f << " (units?)";
    /* a black square of 6 x 6 pixels: a box painted black, where text would be unreadable */
    HDC dc = GetDC(window);
    std::vector<bool> black((size_t)width * height);
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) black[(size_t)y * width + x] = blackish(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    bool found = false;
    for (int y = 0; y + 6 <= height && !found; y += 3)
      for (int x = 0; x + 6 <= width && !found; x += 3) {
        bool all = true;
        for (int dy = 0; dy < 6 && all; dy++)
          for (int dx = 0; dx < 6 && all; dx++) all = black[(size_t)(y + dy) * width + x + dx];
        if (all) {
          found = true;
          ADD_FAILURE() << where << ": a black area at " << x << "," << y << " where text is drawn";
        }
      }
    DestroyWindow(window);                /* frees its control */
    DestroyWindow(parent);
  }
  return rendered;
}

ExampleCount run_examples(const std::string& page_name) {
  ExampleCount count;
  std::string page = read_page(page_name);
  EXPECT_FALSE(page.empty()) << page_name << " cannot be read";
  Definition definition;
  bool have_definition = false;
  for (const Block& block : fenced_blocks(page)) {
    if (block.info == "gridform") {
      std::string error;
      have_definition = definition.compile(joined(block), &error);
      EXPECT_TRUE(have_definition) << page_name << ":" << block.line << ": does not compile: " << error;
      count.definitions++;
      continue;
    }
    if (block.info != "expression" && block.info != "attribute" && block.info != "typing") continue;
    EXPECT_TRUE(have_definition) << page_name << ":" << block.line << ": no definition above the example";
    for (size_t i = 0; i < block.lines.size(); i++) {
      const std::string& line = block.lines[i];
      if (line.find_first_not_of(" \t") == std::string::npos) continue;
      Check check;
      std::string where = page_name + ":" + std::to_string(block.line + (int)i);
      if (!parse_check(line, &check)) {
        ADD_FAILURE() << where << ": cannot read the example " << line;
        continue;
      }
      std::string got = block.info == "expression" ? definition.evaluate(check.subject, check.row)
                        : block.info == "attribute" ? definition.attribute(check.subject, check.row)
                                                    : definition.type_into(check.subject, check.row);
      count.checks++;
      if (check.has_expected)
        EXPECT_EQ(got, check.expected) << where << ": " << check.subject;
      else  /* shown without a value: it must compile */
        EXPECT_EQ(got.rfind("error:", 0), std::string::npos) << where << ": " << check.subject << ": " << got;
    }
  }
  return count;
}

}  // namespace docs
