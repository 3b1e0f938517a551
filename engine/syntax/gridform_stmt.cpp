/* gridform_stmt.cpp - the gridform statement (style, units, colours, printing, labels,
 * rich text, prompts) and the sparse statement. The gridform statement reads into working
 * values that start at their defaults and writes all of them only when the whole list was
 * read, so a second gridform statement resets what it does not repeat. */
#include <limits.h>
#include <string.h>

#include "model/model.h"
#include "syntax/syntax.h"

#define I16_MIN (-32768)
#define I16_MAX 32767

/* Rich-text option bits (GFRichTextSettings.options). */
#define RT_HEADERFOOTER 0x80000000u
#define RT_WORDWRAP 0x40000000u
#define RT_POPMENU 0x20000000u
#define RT_PICTUREFRAME 0x10000000u
#define RT_INPUTFIELDNAMESVISIBLE 0x8000000u
#define RT_INPUTFIELDSVISIBLE 0x4000000u
#define RT_TABSVISIBLE 0x2000000u
#define RT_SPACESVISIBLE 0x1000000u
#define RT_RETURNSVISIBLE 0x800000u
#define RT_TABBAR 0x400000u
#define RT_RULERBAR 0x200000u
#define RT_TOOLBAR 0x100000u
#define RT_READONLY 0x80000u

/* The working values of one gridform statement. */
struct GridformValues {
  int32_t color, processing, units, timer_interval, font_bias;
  int32_t print_buttons, print_preview, print_prompt, print_collate, print_preview_buttons;
  int32_t print_margin_left, print_margin_right, print_margin_top, print_margin_bottom;
  int32_t print_orientation, print_paper_size, print_paper_source, print_color, print_copies,
      print_duplex, print_quality, print_scale, print_page_range_include, print_columns,
      print_column_width;
  int32_t rows_per_detail, selected_mouse;  /* selected_mouse -1: not given */
  int32_t label_width, label_height, label_rows, label_rows_spacing, label_columns,
      label_columns_spacing, label_ellipse_height, label_ellipse_width, label_topdown,
      label_sheet, label_shape;
  int32_t grid_color, grid_columnmove, grid_lines, row_resize, htmlgf, nouserprompt;
  int32_t rt_backcolor, rt_inputfield_backcolor;
  int32_t rt_headerfooter, rt_wordwrap, rt_popmenu, rt_pictureframe, rt_inputfieldnamesvisible,
      rt_inputfieldsvisible, rt_tabsvisible, rt_spacesvisible, rt_returnsvisible, rt_tabbar,
      rt_rulerbar, rt_toolbar, rt_readonly;
  WCHAR *message_title, *print_document_name, *print_file_name, *print_page_range, *pointer,
      *label_name, *rt_initial_file;
};

enum ValueForm { FORM_INT, FORM_BOOL, FORM_SHAPE };

/* An integer, boolean or word attribute: its range and its working value. */
struct IntRule {
  int16_t id;
  ValueForm form;
  int32_t min, max;
  int32_t GridformValues::*value;
};

#define ANY INT_MIN, INT_MAX
#define I16 I16_MIN, I16_MAX
#define BOOL FORM_BOOL, 0, 1
#define V(f) &GridformValues::f

static const IntRule int_rules[] = {
    {GFKW_GF_COLOR, FORM_INT, ANY, V(color)},
    {GFKW_GF_PROCESSING, FORM_INT, 0, 7, V(processing)},
    {GFKW_GF_UNITS, FORM_INT, 0, 3, V(units)},
    {GFKW_GF_TIMER_INTERVAL, FORM_INT, ANY, V(timer_interval)},
    {GFKW_GF_FONT_BIAS, FORM_INT, I16, V(font_bias)},
    {GFKW_GF_PRINT_BUTTONS, BOOL, V(print_buttons)},
    {GFKW_GF_PRINT_PREVIEW, BOOL, V(print_preview)},
    {GFKW_GF_PRINT_PROMPT, BOOL, V(print_prompt)},
    {GFKW_GF_PRINT_COLLATE, BOOL, V(print_collate)},
    {GFKW_GF_PRINT_PREVIEW_BUTTONS, BOOL, V(print_preview_buttons)},
    {GFKW_GF_PRINT_MARGIN_LEFT, FORM_INT, ANY, V(print_margin_left)},
    {GFKW_GF_PRINT_MARGIN_RIGHT, FORM_INT, ANY, V(print_margin_right)},
    {GFKW_GF_PRINT_MARGIN_TOP, FORM_INT, ANY, V(print_margin_top)},
    {GFKW_GF_PRINT_MARGIN_BOTTOM, FORM_INT, ANY, V(print_margin_bottom)},
    {GFKW_GF_PRINT_ORIENTATION, FORM_INT, 0, 3, V(print_orientation)},
    {GFKW_GF_PRINT_PAPER_SIZE, FORM_INT, 0, 32000, V(print_paper_size)},
    {GFKW_GF_PRINT_PAPER_SOURCE, FORM_INT, 0, 32000, V(print_paper_source)},
    {GFKW_GF_PRINT_COLOR, FORM_INT, 0, 2, V(print_color)},
    {GFKW_GF_PRINT_COPIES, FORM_INT, 0, I16_MAX, V(print_copies)},
    {GFKW_GF_PRINT_DUPLEX, FORM_INT, 0, 3, V(print_duplex)},
    {GFKW_GF_PRINT_QUALITY, FORM_INT, 0, 4, V(print_quality)},
    {GFKW_GF_PRINT_SCALE, FORM_INT, 0, I16_MAX, V(print_scale)},
    {GFKW_GF_PRINT_PAGE_RANGEINCLUDE, FORM_INT, I16, V(print_page_range_include)},
    {GFKW_GF_PRINT_COLUMNS, FORM_INT, 1, I16_MAX, V(print_columns)},
    {GFKW_GF_PRINT_COLUMNS_WIDTH, FORM_INT, 1, INT_MAX, V(print_column_width)},
    {GFKW_GF_ROWS_PER_DETAIL, FORM_INT, 1, INT_MAX, V(rows_per_detail)},
    {GFKW_GF_SELECTED_MOUSE, BOOL, V(selected_mouse)},
    {GFKW_GF_LABEL_WIDTH, FORM_INT, I16, V(label_width)},
    {GFKW_GF_LABEL_HEIGHT, FORM_INT, I16, V(label_height)},
    {GFKW_GF_LABEL_ROWS, FORM_INT, I16, V(label_rows)},
    {GFKW_GF_LABEL_ROWS_SPACING, FORM_INT, I16, V(label_rows_spacing)},
    {GFKW_GF_LABEL_COLUMNS, FORM_INT, I16, V(label_columns)},
    {GFKW_GF_LABEL_COLUMNS_SPACING, FORM_INT, I16, V(label_columns_spacing)},
    {GFKW_GF_LABEL_ELLIPSE_HEIGHT, FORM_INT, I16, V(label_ellipse_height)},
    {GFKW_GF_LABEL_ELLIPSE_WIDTH, FORM_INT, I16, V(label_ellipse_width)},
    {GFKW_GF_LABEL_TOPDOWN, BOOL, V(label_topdown)},
    {GFKW_GF_LABEL_SHEET, BOOL, V(label_sheet)},
    {GFKW_GF_LABEL_SHAPE, FORM_SHAPE, ANY, V(label_shape)},
    {GFKW_GF_GRID_COLOR, FORM_INT, I16, V(grid_color)},
    {GFKW_GF_GRID_COLUMNMOVE, BOOL, V(grid_columnmove)},
    {GFKW_GF_GRID_LINES, FORM_INT, I16, V(grid_lines)},
    {GFKW_GF_ROW_RESIZE, FORM_INT, 1, I16_MAX, V(row_resize)},
    {GFKW_GF_HTMLGF, BOOL, V(htmlgf)},
    {GFKW_GF_NOUSERPROMPT, BOOL, V(nouserprompt)},
    {GFKW_GF_RICHTEXT_BACKCOLOR, FORM_INT, ANY, V(rt_backcolor)},
    {GFKW_GF_RICHTEXT_INPUTFIELDBACKCOLOR, FORM_INT, ANY, V(rt_inputfield_backcolor)},
    {GFKW_GF_RICHTEXT_HEADERFOOTER, BOOL, V(rt_headerfooter)},
    {GFKW_GF_RICHTEXT_WORDWRAP, BOOL, V(rt_wordwrap)},
    {GFKW_GF_RICHTEXT_POPMENU, BOOL, V(rt_popmenu)},
    {GFKW_GF_RICHTEXT_PICTUREFRAME, BOOL, V(rt_pictureframe)},
    {GFKW_GF_RICHTEXT_INPUTFIELDNAMESVISIBLE, BOOL, V(rt_inputfieldnamesvisible)},
    {GFKW_GF_RICHTEXT_INPUTFIELDSVISIBLE, BOOL, V(rt_inputfieldsvisible)},
    {GFKW_GF_RICHTEXT_TABSVISIBLE, BOOL, V(rt_tabsvisible)},
    {GFKW_GF_RICHTEXT_SPACESVISIBLE, BOOL, V(rt_spacesvisible)},
    {GFKW_GF_RICHTEXT_RETURNSVISIBLE, BOOL, V(rt_returnsvisible)},
    {GFKW_GF_RICHTEXT_TABBAR, BOOL, V(rt_tabbar)},
    {GFKW_GF_RICHTEXT_RULERBAR, BOOL, V(rt_rulerbar)},
    {GFKW_GF_RICHTEXT_TOOLBAR, BOOL, V(rt_toolbar)},
    {GFKW_GF_RICHTEXT_READONLY, BOOL, V(rt_readonly)},
    {GFKW_GF_RICHTEXT_DISPLAYONLY, BOOL, V(rt_readonly)},
};

/* A string attribute and its working text. */
struct TextRule {
  int16_t id;
  WCHAR* GridformValues::*text;
};

static const TextRule text_rules[] = {
    {GFKW_GF_MESSAGE_TITLE, V(message_title)},
    {GFKW_GF_PRINT_DOCUMENTNAME, V(print_document_name)},
    {GFKW_GF_PRINT_FILENAME, V(print_file_name)},
    {GFKW_GF_PRINT_PAGE_RANGE, V(print_page_range)},
    {GFKW_GF_POINTER, V(pointer)},
    {GFKW_GF_LABEL_NAME, V(label_name)},
    {GFKW_GF_RICHTEXT_INITIALFILE, V(rt_initial_file)},
};

/* Rich-text option bits and the working values that set them. */
static const struct {
  uint32_t bit;
  int32_t GridformValues::*value;
} richtext_bits[] = {
    {RT_HEADERFOOTER, V(rt_headerfooter)},
    {RT_WORDWRAP, V(rt_wordwrap)},
    {RT_POPMENU, V(rt_popmenu)},
    {RT_PICTUREFRAME, V(rt_pictureframe)},
    {RT_INPUTFIELDNAMESVISIBLE, V(rt_inputfieldnamesvisible)},
    {RT_INPUTFIELDSVISIBLE, V(rt_inputfieldsvisible)},
    {RT_TABSVISIBLE, V(rt_tabsvisible)},
    {RT_SPACESVISIBLE, V(rt_spacesvisible)},
    {RT_RETURNSVISIBLE, V(rt_returnsvisible)},
    {RT_TABBAR, V(rt_tabbar)},
    {RT_RULERBAR, V(rt_rulerbar)},
    {RT_TOOLBAR, V(rt_toolbar)},
    {RT_READONLY, V(rt_readonly)},
};

#undef V
#undef BOOL
#undef I16
#undef ANY

static void set_defaults(const GFParseContext* context, GridformValues* v) {
  memset(v, 0, sizeof *v);
  v->color = v->rt_backcolor = v->rt_inputfield_backcolor = GF_COLOR_NOT_SET;
  v->print_collate = v->grid_columnmove = 1;
  v->print_columns = v->rows_per_detail = 1;
  v->selected_mouse = -1;
  v->label_shape = 6;
  v->grid_color = -1;
  v->rt_headerfooter = v->rt_wordwrap = v->rt_popmenu = 1;
  /* Without NOUSERPROMPT the application's choice stands. */
  const VmAppContext* app = context->control->app;
  v->nouserprompt = app && app->no_prompt;
}

/* The label shape words: rectangle 5, roundrectangle 6, oval or ellipse 3; 0 for others. */
static int32_t shape_of(const WCHAR* word) {
  static const struct {
    const WCHAR* word;
    int32_t shape;
  } shapes[] = {{u"rectangle", 5}, {u"roundrectangle", 6}, {u"oval", 3}, {u"ellipse", 3}};
  for (const auto& s : shapes)
    if (lstrcmpiW(word, s.word) == 0) return s.shape;
  return 0;
}

/* Reads the value of an integer, boolean or word attribute; 0 or 1 (error). */
static int read_int_value(GFParseContext* context, const IntRule& rule, GridformValues* v) {
  int error = 0;
  int32_t value = 0;
  switch (rule.form) {
    case FORM_INT:
      if (gfSyntaxReadInt(context, &value)) return 1;
      break;
    case FORM_BOOL:
      value = gfSyntaxReadBool(context, &error);
      break;
    case FORM_SHAPE: {
      VmToken* word = vm_scan_take(context->scanner, VM_TOK_IDENT);
      value = word ? shape_of(word->text) : 0;
      vm_token_release(context->heap, word);
      error = value == 0;
      break;
    }
  }
  if (error || value < rule.min || value > rule.max) return 1;
  v->*rule.value = value;
  return 0;
}

/* Keeps an OLE client text as its token until the resolution pass. */
static int read_ole_text(GFParseContext* context, VmToken** slot) {
  VmToken* token = gfSyntaxTakeString(context);
  if (!token) return 1;
  vm_token_release(context->heap, *slot);
  *slot = token;
  return 0;
}

/* Reads one "name = value" pair of the gridform statement; 0, 1 (error) or -1 (end). */
static int read_gridform_pair(GFParseContext* context, GridformValues* v) {
  int id = gfSyntaxReadAttrName(context, gfKwGridform, gfKwGridformCount);
  if (id == -1) return -1;
  if (id < 0) return 1;
  for (const IntRule& rule : int_rules)
    if (rule.id == id) return read_int_value(context, rule, v);
  for (const TextRule& rule : text_rules) {
    if (rule.id != id) continue;
    WCHAR* text = gfSyntaxReadString(context);
    if (!text) return 1;
    vm_mem_free(context->heap, v->*rule.text);  /* a later pair overwrites */
    v->*rule.text = text;
    return 0;
  }
  int error = 0;
  switch (id) {
    case GFKW_GF_OLE_CLIENT_CLASS: return read_ole_text(context, &context->ole_client_class);
    case GFKW_GF_OLE_CLIENT_NAME: return read_ole_text(context, &context->ole_client_name);
    case GFKW_GF_CROSSTAB_DYNAMIC:  /* changes the parse context at once */
      if (gfSyntaxReadBool(context, &error)) context->crosstab_dynamic |= 0x80;
      else context->crosstab_dynamic &= ~0x80;
      return error;
    case GFKW_GF_CROSSTAB_IGNORENEW:
      if (gfSyntaxReadBool(context, &error)) context->crosstab_dynamic &= ~0x80;
      else context->crosstab_dynamic |= 0x80;
      return error;
    default:
      return 1;  /* known to Describe and Modify only */
  }
}

static void set_bit(uint32_t* word, uint32_t bit, bool on) { *word = on ? *word | bit : *word & ~bit; }

/* Replaces a control text, freeing the old one. */
static void replace_text(GFControl* control, WCHAR** field, WCHAR* text) {
  if (*field != text) vm_mem_free(control->heap, *field);
  *field = text;
}

/* Writes every working value into the control record. */
static int apply_gridform(GFControl* c, const GridformValues* v) {
  c->background_color = v->color;
  c->processing = (int16_t)v->processing;
  c->units = (int16_t)v->units;
  c->timer_interval = v->timer_interval;
  c->font_bias = (int16_t)v->font_bias;
  set_bit(&c->flags_c, GF_FC_PRINT_BUTTONS, v->print_buttons);
  set_bit(&c->flags_a, GF_FA_PRINT_PREVIEW, v->print_preview);
  set_bit(&c->flags_b, GF_FB_PRINT_PROMPT, v->print_prompt);
  set_bit(&c->flags_b, GF_FB_PRINT_COLLATE, v->print_collate);
  set_bit(&c->flags_c, GF_FC_PREVIEW_BUTTONS, v->print_preview_buttons);
  c->print_margin_left = v->print_margin_left;
  c->print_margin_right = v->print_margin_right;
  c->print_margin_top = v->print_margin_top;
  c->print_margin_bottom = v->print_margin_bottom;
  c->print_orientation = (int16_t)v->print_orientation;
  c->print_paper_size = (int16_t)v->print_paper_size;
  c->print_paper_source = (int16_t)v->print_paper_source;
  c->print_color = (int16_t)v->print_color;
  c->print_copies = (int16_t)v->print_copies;
  c->print_duplex = (int16_t)v->print_duplex;
  c->print_quality = (int16_t)v->print_quality;
  c->print_scale = (int16_t)v->print_scale;
  c->print_page_range_include = (int16_t)v->print_page_range_include;
  c->print_columns = (int16_t)v->print_columns;
  c->print_column_width = v->print_column_width;
  c->rows_per_detail = v->rows_per_detail;
  bool selected_mouse =
      v->selected_mouse < 0
          ? (v->processing == GF_STYLE_GRID || v->processing == GF_STYLE_CROSSTAB)
          : v->selected_mouse;
  set_bit(&c->flags_a, GF_FA_SELECTED_MOUSE, selected_mouse);
  c->label_width = (int16_t)v->label_width;
  c->label_height = (int16_t)v->label_height;
  c->label_rows = (int16_t)v->label_rows;
  c->label_rows_spacing = (int16_t)v->label_rows_spacing;
  c->label_columns = (int16_t)v->label_columns;
  c->label_columns_spacing = (int16_t)v->label_columns_spacing;
  c->label_ellipse_height = (int16_t)v->label_ellipse_height;
  c->label_ellipse_width = (int16_t)v->label_ellipse_width;
  c->label_topdown = (int16_t)v->label_topdown;
  c->label_sheet = (int16_t)v->label_sheet;
  c->label_shape = (int16_t)v->label_shape;
  c->grid_color = (int16_t)v->grid_color;
  set_bit(&c->flags_b, GF_FB_GRID_COLUMNMOVE, v->grid_columnmove);
  c->grid_lines = (int16_t)v->grid_lines;
  c->row_resize = (int16_t)v->row_resize;
  set_bit(&c->flags_c, GF_FC_HTMLGF, v->htmlgf);
  set_bit(&c->flags_b, GF_FB_QUIET, v->nouserprompt);
  replace_text(c, &c->message_title, v->message_title);
  replace_text(c, &c->print_document_name, v->print_document_name);
  replace_text(c, &c->print_file_name, v->print_file_name);
  replace_text(c, &c->print_page_range, v->print_page_range);
  replace_text(c, &c->pointer_text, v->pointer);
  replace_text(c, &c->label_name, v->label_name);
  if (v->processing != GF_STYLE_RICHTEXT) {
    vm_mem_free(c->heap, v->rt_initial_file);
    return 0;
  }
  GFRichTextSettings* rt = gfRichTextSettings(c);
  if (!rt) return 1;
  rt->options = 0;
  for (const auto& b : richtext_bits)
    if (v->*b.value) rt->options |= b.bit;
  rt->background_color = v->rt_backcolor;
  rt->input_field_background_color = v->rt_inputfield_backcolor;
  replace_text(c, &rt->initial_file, v->rt_initial_file);
  rt->units_per_inch = c->units == GF_UNITS_INCH1000 ? 1000 : 2540;
  return 0;
}

/* gridform(...): 0, or 1 on an error, in which case nothing reaches the control. */
int gfParseGridform(GFParseContext* context) {
  GridformValues v;
  set_defaults(context, &v);
  int result;
  while ((result = read_gridform_pair(context, &v)) == 0) {
  }
  if (result > 0) return 1;
  return apply_gridform(context->control, &v);
}

/* sparse(names="a<TAB>b"): replaces the control's sparse names. */
int gfParseSparse(GFParseContext* context) {
  int id = gfSyntaxReadAttrName(context, gfKwSparse, gfKwSparseCount);
  if (id != GFKW_SPARSE_NAMES) return 1;
  WCHAR* names = gfSyntaxReadString(context);
  if (!names) return 1;
  replace_text(context->control, &context->control->sparse_names, names);
  return 0;
}
