/* stylewriter.cpp - the style-sheet writer (one CSS class per distinct appearance, the sheet
 * ahead of the body) and the positioned writer (positions and sizes in inches, laid out at
 * 1000 pixels per inch through the HTML output target). */
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "html/html.h"
#include "model/output.h"
#include "view/paint.h"

// Cell appearances become CSS here: a caller initialises a GFHtmlCellStyle, fills in what it knows
// and passes it to WriteStyleAttributes, which writes the attributes of the open tag. WriteClass
// reduces the style to a text key, looks it up in a hash table and adds a rule to styleBlock only
// for a new key, while the tags collect separately in text. Flush joins the two, so it must come
// after the last cell. The positioned writer adds each cell's place and size, and swaps the
// control's output for its own between BeginPositioning and EndPositioning. Failures are kept as
// flags on the buffers and carried to the output.
void gfItemFormatContextInit(GFHtmlCellStyle* style) {
  /* the fields zeroed, the two texts emptied (they are read only up to their ends) */
  std::memset((void*)style, 0, offsetof(GFHtmlCellStyle, font));
  style->font[0] = 0;
  style->class_name[0] = 0;
  // A provisional id: WriteClass replaces it when an equal appearance already has a class.
  style->class_id = vm_new_id_2735();
  // -1 marks a value as not set, because 0 is a real position and is written.
  style->left = style->top = style->width = style->height = -1;
  style->font_height = style->char_width = -1;
  style->tab_index = -1;
  style->border = -1;
  style->lines = -1;
  style->absolute = 1;
}

// Unit 1 writes the bare number; any other unit takes value as thousandths of an inch. At least
// four digits are made and the point goes before the last three: 1250 gives "1.250in", 50 becomes
// "0050" and gives "0.050in".
void gfHtmlFormatLength(int32_t value, int unit, GFWideText* output) {
  char number[32];
  if (unit == 1) {
    std::snprintf(number, sizeof number, "%ld", (long)value);
    gfWideBufAppendAscii(output, number);
    return;
  }
  // The sign is printed apart from the padded digits. Padding -50 itself to four places would give
  // "-050" and leave no digit before the point; this way it is "-0050" and then "-0.050in".
  long magnitude = value < 0 ? -(long)value : (long)value;
  int n = std::snprintf(number, sizeof number, "%s%04ld", value < 0 ? "-" : "", magnitude);
  char inches[40];
  std::snprintf(inches, sizeof inches, "%.*s.%sin", n - 3, number, number + n - 3);
  gfWideBufAppendAscii(output, inches);
}

/* ---- Style-sheet writer ---------------------------------------------------------------- */

namespace {

/* A class the sheet holds: its appearance key and the id of the first cell that had it. */
struct ClassEntry {
  // Allocated from the writer's keyHeap, like the entry itself.
  WCHAR* key;
  uint32_t id;
};

const WCHAR* class_key(const void* entry) { return ((const ClassEntry*)entry)->key; }

struct SystemColor {
  uint32_t value;
  const char* name;
};
// Values from 0x1000000 up that have a CSS system colour name; PutColor searches them in order,
// and only for Explorer.
const SystemColor system_colors[] = {
    {0x2000000, "windowtext"},      {0x4000000, "buttonface"},      {0x8000000, "scrollbar"},
    {0x8000004, "menu"},            {0x8000006, "windowframe"},     {0x8000007, "menutext"},
    {0x800000A, "activeborder"},    {0x800000B, "inactiveborder"},  {0x800000D, "highlight"},
    {0x800000E, "highlighttext"},   {0x8000010, "buttonshadow"},    {0x8000012, "buttontext"},
    {0x8000014, "buttonhighlight"}, {0x10000000, "appworkspace"},   {0x40000000, "window"},
};

// Indexed by the style's border number. WriteClass checks against the literal 9, so a change in
// the number of rows must be made there too.
const char* const border_styles[] = {
    ";BORDER-STYLE:none",  ";BORDER-STYLE:groove", ";BORDER-STYLE:solid",
    ";BORDER-STYLE:double", ";BORDER-STYLE:none none solid", ";BORDER-STYLE:inset",
    ";BORDER-STYLE:outset", ";BORDER-STYLE:outset", ";BORDER-STYLE:inset",
};

}  // namespace

// A constructor has no result to return, so a missing heap, name or table is recorded in
// text.failed.
CGF_HtmlStyleWriter::CGF_HtmlStyleWriter(GFControl* owner, const WCHAR* object_name, int is_explorer,
                                         int is_netscape, int is_grid_style)
    : CGF_HtmlTagWriter(is_explorer, is_netscape, is_grid_style), control(owner), objectName(nullptr),
      classes(nullptr), keyHeap(vm_heap_create(0)) {
  gfWideBufInit(&styleBlock, nullptr);
  if (keyHeap) {
    objectName = vm_mem_strdup(keyHeap, object_name ? object_name : u"htmlgf", 0);
    classes = vm_hash_create(257, class_key, VM_HASH_UNIQUE, 0, keyHeap, 0);
  }
  if (!objectName || !classes) text.failed = 1;   /* the page is refused at Flush */
  // The sheet stays open from here on; Flush writes the matching end.
  gfWideBufAppendAscii(&styleBlock, "<STYLE TYPE=\"text/css\">\r\n<!--\r\n");
}

CGF_HtmlStyleWriter::~CGF_HtmlStyleWriter() {
  /* The keys live in the writer's own heap, which goes with them. */
  if (classes) vm_hash_destroy(classes);
  // The table was created on this heap, so the heap goes after it.
  if (keyHeap) vm_heap_destroy(keyHeap);
  gfWideBufFree(&styleBlock);
}

// Below 0x1000000 the colour holds red in its lowest byte, so the bytes are written in reverse:
// 0x336699 becomes "#996633".
void CGF_HtmlStyleWriter::PutColor(GFWideText* out, uint32_t color) {
  if (color < 0x1000000) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "#%02lx%02lx%02lx", (unsigned long)(color & 0xFF),
                  (unsigned long)((color >> 8) & 0xFF), (unsigned long)((color >> 16) & 0xFF));
    gfWideBufAppendAscii(out, hex);
    return;
  }
  // Other browsers get one fixed colour in place of any system colour.
  if (!isExplorer) {
    gfWideBufAppendAscii(out, "silver");
    return;
  }
  for (const SystemColor& entry : system_colors)
    if (entry.value == color) {
      gfWideBufAppendAscii(out, entry.name);
      return;
    }
  gfWideBufAppendAscii(out, "transparent");
}

// Sets class_id and class_name for the cell, and writes a rule only when the appearance is new.
// Without a table it leaves the name as it was, which after gfItemFormatContextInit is empty.
void CGF_HtmlStyleWriter::WriteClass(GFHtmlCellStyle* style) {
  if (!classes) return;
  /* The appearance key: everything the rule writes, never the id. */
  GFWideText key;
  gfWideBufInit(&key, nullptr);
  gfWideBufAppendText(&key, style->font);
  char facts[128];
  // Anything added to the rule below must be added here as well, or two different looks would
  // share one class. An italic, right-aligned style with border -1, weight 400, black text and
  // white background ends in "|1000|1|-1|400|0|ffffff".
  std::snprintf(facts, sizeof facts, "|%d%d%d%d|%d|%d|%d|%lx|%lx", (int)style->italic, (int)style->underline,
                (int)style->strike, (int)style->transparent, (int)style->alignment, (int)style->border,
                (int)style->weight, (unsigned long)style->text_color, (unsigned long)style->background_color);
  gfWideBufAppendAscii(&key, facts);
  if (key.failed) {
    gfWideBufFree(&key);
    text.failed = 1;
    return;
  }
  ClassEntry* found = (ClassEntry*)vm_hash_find(classes, gfWideBufText(&key));
  bool fresh = !found;
  if (found) {
    // The first cell's id is taken over, so that the name built below matches the rule already in
    // the sheet.
    style->class_id = found->id;
  } else {
    ClassEntry* entry = (ClassEntry*)vm_mem_alloc(keyHeap, sizeof(ClassEntry), 0);
    WCHAR* copy = entry ? vm_mem_strdup(keyHeap, gfWideBufText(&key), 0) : nullptr;
    // The entry is filled before the insert because the table reads its key through class_key. On
    // failure both blocks are given back and the page is marked failed.
    if (!copy || (*entry = ClassEntry{copy, style->class_id}, vm_hash_insert(classes, entry) != 1)) {
      vm_mem_free(keyHeap, copy);
      vm_mem_free(keyHeap, entry);
      text.failed = 1;
    }
  }
  gfWideBufFree(&key);

  /* The class name: the object name and the id in hex, underscores made hyphens. */
  char id[16];
  std::snprintf(id, sizeof id, "%lX", (unsigned long)style->class_id);
  int32_t n = 0;
  // The name is cut to leave 17 places for the id and the terminator; a 32-bit id needs at most
  // eight hex digits. Object "my_form" with id 0x1F gives "my-form1F".
  for (const WCHAR* p = objectName; *p && n < GF_HTML_CLASS_NAME - 17; p++)
    style->class_name[n++] = *p == u'_' ? u'-' : *p;
  for (const char* p = id; *p; p++) style->class_name[n++] = (WCHAR)*p;
  style->class_name[n] = 0;
  if (!fresh) return;

  GFWideText* out = &styleBlock;
  gfWideBufAppendChar(out, u'.');
  gfWideBufAppendText(out, style->class_name);
  gfWideBufAppendChar(out, u'{');
  // Background 0 is what initialisation leaves, and it is treated as no background.
  if (!style->transparent && style->background_color != 0) {
    gfWideBufAppendAscii(out, ";background-color:");
    PutColor(out, style->background_color);
    gfWideBufAppendAscii(out, "; width:100%");
  } else if (isExplorer) {
    gfWideBufAppendAscii(out, ";background-color:transparent");
  }
  // An empty font text means no text declarations at all, and no border style either.
  if (style->font[0]) {
    gfWideBufAppendAscii(out, ";COLOR:");
    PutColor(out, style->text_color);
    // Netscape gets the font text split at its first blank: "12pt Arial" gives size "12pt" and
    // family "Arial".
    if (isNetscape) {
      const WCHAR* blank = style->font;
      while (*blank && *blank != u' ') blank++;
      gfWideBufAppendAscii(out, ";font-size:");
      gfWideBufAppend(out, style->font, (int32_t)(blank - style->font));
      if (*blank) {   /* a font text without a blank has no family to write */
        gfWideBufAppendAscii(out, ";font-family:");
        gfWideBufAppendText(out, blank + 1);
      }
    } else {
      gfWideBufAppendAscii(out, ";FONT:");
      gfWideBufAppendText(out, style->font);
    }
    gfWideBufAppendAscii(out, style->italic ? ";FONT-STYLE:italic" : ";FONT-STYLE:normal");
    // 500 is still normal, 501 is bold.
    gfWideBufAppendAscii(out, style->weight < 501 ? ";FONT-WEIGHT:normal" : ";FONT-WEIGHT:bold");
    // Only one decoration is written; underline wins over strike.
    gfWideBufAppendAscii(out, style->underline ? ";TEXT-DECORATION:underline"
                              : style->strike  ? ";TEXT-DECORATION:line-through"
                                               : ";TEXT-DECORATION:none");
    gfWideBufAppendAscii(out, style->alignment == 1   ? ";TEXT-ALIGN:right"
                              : style->alignment == 2 ? ";TEXT-ALIGN:center"
                                                      : ";TEXT-ALIGN:left");
    // As an unsigned 16-bit number the unset border -1 becomes 65535, so one comparison rejects it
    // along with numbers past the table.
    uint16_t border = (uint16_t)style->border;
    if (border < 9) gfWideBufAppendAscii(out, border_styles[border]);
  }
  gfWideBufAppendAscii(out, "}\r\n");
}

void CGF_HtmlStyleWriter::WriteStyleAttributes(GFHtmlCellStyle* style, int focus) {
  // Must come first, since it fills in the class name tested next.
  WriteClass(style);
  if (style->class_name[0]) {
    Put(" CLASS=");
    Put(style->class_name);
  }
  if (focus && style->tab_index != -1) PutNumber(" TABINDEX=%ld", style->tab_index);
}

/* The class gives the alignment and the tab index; the width is the cell's own. */
void CGF_HtmlStyleWriter::WriteInputLayout(GFHtmlCellStyle* style) { PutInputWidth(style, false); }

// The end of the sheet is appended to styleBlock itself, which is not emptied, so this is meant to
// run once per page.
void CGF_HtmlStyleWriter::Flush(GFWideText* output) {
  gfWideBufAppendAscii(&styleBlock, "-->\r\n</STYLE>\r\n");
  if (styleBlock.failed) output->failed = 1;
  gfWideBufAppend(output, styleBlock.text, styleBlock.length);
  gfWideBufAppendAscii(output, "\r\n");
  CGF_HtmlTagWriter::Flush(output);
}

/* ---- Positioned writer ----------------------------------------------------------------- */

CGF_HtmlPositionedWriter::CGF_HtmlPositionedWriter(GFControl* owner, const WCHAR* object_name, int is_explorer,
                                                   int is_netscape, int is_grid_style)
    : CGF_HtmlStyleWriter(owner, object_name, is_explorer, is_netscape, is_grid_style), savedOutput(nullptr),
      ownOutput(new GFOutput{&gfOutputTargets[GF_TARGET_HTML], nullptr, 1000, 1000}), positioning(0) {
  BeginPositioning();
  if (control) gfReleaseObjectResources(control);
}

// The control gets its former output back before ownOutput is deleted; otherwise it would keep a
// pointer to freed memory.
CGF_HtmlPositionedWriter::~CGF_HtmlPositionedWriter() {
  EndPositioning();
  if (control) gfReleaseObjectResources(control);
  delete ownOutput;
}

void CGF_HtmlPositionedWriter::BeginPositioning() {
  // A second call while positioning would save ownOutput as the former output and lose the real
  // one.
  if (positioning || !control) return;
  savedOutput = control->output;
  // The layout is borrowed anew at each start, as the control's output may have changed in
  // between.
  ownOutput->layout = savedOutput ? savedOutput->layout : nullptr;
  control->output = ownOutput;
  positioning = 1;
}

void CGF_HtmlPositionedWriter::EndPositioning() {
  if (!positioning) return;
  control->output = savedOutput;
  positioning = 0;
}

void CGF_HtmlPositionedWriter::WriteStyleAttributes(GFHtmlCellStyle* style, int focus) {
  CGF_HtmlStyleWriter::WriteStyleAttributes(style, focus);
  /* Positions are thousandths of an inch at this writer's resolution: always inches. */
  GFWideText position;
  gfWideBufInit(&position, nullptr);
  // Grid styles leave placement to the table and write only sizes.
  if (!isGridStyle) {
    gfWideBufAppendAscii(&position, style->absolute ? "position:absolute" : "position:relative");
    if (style->left != -1) {
      gfWideBufAppendAscii(&position, "; left:");
      gfHtmlFormatLength(style->left, 0, &position);
    }
    if (style->top != -1) {
      gfWideBufAppendAscii(&position, "; top:");
      gfHtmlFormatLength(style->top, 0, &position);
    }
  }
  if (style->width != -1) {
    gfWideBufAppendAscii(&position, "; width:");
    gfHtmlFormatLength(style->width, 0, &position);
  }
  if (style->height != -1) {
    gfWideBufAppendAscii(&position, "; height:");
    gfHtmlFormatLength(style->height, 0, &position);
  }
  /* a control's width is its layout width with its border and padding inside, so that it
     does not reach into the next column */
  if (focus && style->width != -1) gfWideBufAppendAscii(&position, "; box-sizing:border-box");
  if (position.failed) text.failed = 1;
  // Netscape takes the position from a rule in the sheet, tied to the tag by an ID. Each cell
  // needs a fresh id, because cells that share a class still lie in different places.
  if (isNetscape) {
    char id[24];
    std::snprintf(id, sizeof id, "layer%lX", (unsigned long)vm_new_id_2735());
    gfWideBufAppendAscii(&styleBlock, "#");
    gfWideBufAppendAscii(&styleBlock, id);
    gfWideBufAppendAscii(&styleBlock, " {");
    gfWideBufAppend(&styleBlock, position.text, position.length);
    gfWideBufAppendAscii(&styleBlock, "}\r\n");
    Put(" ID=");
    Put(id);
  } else {
    Put(" STYLE=\"");
    gfWideBufAppend(&text, position.text, position.length);
    Put("\"");
  }
  gfWideBufFree(&position);
  if (focus && style->read_only) Put(" READONLY");
}
