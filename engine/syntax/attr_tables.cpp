/* attr_tables.cpp - the attribute rows of the statements and object types, each table in
 * the order the writer writes its rows. */
#include <limits.h>

#include "expr/expr.h"
#include "syntax/attr_tables.h"

namespace {

#define I16_MIN (-32768)
#define I16_MAX 32767

/* A row under construction: the constructor takes what every row has, the modifiers set
 * the rest. */
struct Row {
  GFAttrDesc d;

  constexpr Row(const WCHAR* name, int16_t id, GFAttrForm form, GFAttrStore store,
                GFAttrSlot slot, GFAttrWrite write)
      : d{} {
    d.name = name;
    d.id = id;
    d.alias = -1;
    d.form = form;
    d.store = store;
    d.slot = slot;
    d.write = write;
    d.min = INT_MIN;
    d.max = INT_MAX;
  }
  constexpr operator GFAttrDesc() const { return d; }
  template <auto M, class T>
  constexpr Row with(T value) const {
    Row r = *this;
    r.d.*M = value;
    return r;
  }
  constexpr Row range(int32_t min, int32_t max) const {
    return with<&GFAttrDesc::min>(min).template with<&GFAttrDesc::max>(max);
  }
  constexpr Row dflt(int32_t value) const { return with<&GFAttrDesc::dflt>(value); }
  constexpr Row bit(uint32_t bit) const { return with<&GFAttrDesc::bit>(bit); }
  constexpr Row gate(GFAttrGate gate) const { return with<&GFAttrDesc::gate>(gate); }
  constexpr Row space(uint8_t space) const { return with<&GFAttrDesc::space>(space); }
  constexpr Row hook(GFAttrHook hook) const { return with<&GFAttrDesc::hook>(hook); }
  constexpr Row alias(int16_t id) const { return with<&GFAttrDesc::alias>(id); }
  constexpr Row in(GFAttrRecord record) const { return with<&GFAttrDesc::record>(record); }
  constexpr Row rule(GFAttrWrite write) const { return with<&GFAttrDesc::write>(write); }
  constexpr Row skip() const { return with<&GFAttrDesc::build>(GF_AB_SKIP); }
  constexpr Row kind(int16_t kind, int16_t unit = GF_UNIT_NONE) const {
    return with<&GFAttrDesc::kind>(kind).template with<&GFAttrDesc::unit>(unit);
  }
  constexpr Row group(const GFAttrTable& table) const {
    return with<&GFAttrDesc::rows>(table.rows).template with<&GFAttrDesc::row_count>(table.count);
  }
};

#define TABLE(rows) {rows, (int16_t)(sizeof rows / sizeof rows[0])}

/* ---- The gridform statement ------------------------------------------------------------ */

#define GF(m) GF_SLOT(GFControl, m)
#define RT(m) GF_SLOT(GFRichTextSettings, m)
#define BEFORE GF_AWS_BEFORE
#define AROUND (GF_AWS_BEFORE | GF_AWS_AFTER)

/* An integer of the control, written " name=n" by rule w. */
constexpr Row gf_int(const WCHAR* name, int16_t id, GFAttrStore store, GFAttrSlot slot,
                     GFAttrWrite w = GF_AW_INT) {
  return Row(name, id, GF_AF_INT, store, slot, w).space(BEFORE);
}
/* A yes/no setting kept as a bit of a flag word. */
constexpr Row gf_bit(const WCHAR* name, int16_t id, GFAttrSlot word, uint32_t bit,
                     GFAttrWrite w) {
  return Row(name, id, GF_AF_BOOL, GF_AS_FLAG32, word, w).range(0, 1).bit(bit).space(BEFORE);
}
/* A text of the control, written " name="text" ". */
constexpr Row gf_text(const WCHAR* name, int16_t id, GFAttrSlot slot,
                      GFAttrWrite w = GF_AW_TEXT) {
  return Row(name, id, GF_AF_TEXT, GF_AS_PTR, slot, w).space(AROUND);
}
/* A label setting, written for label Gridforms only. */
constexpr Row gf_label(const WCHAR* name, int16_t id, GFAttrSlot slot) {
  return gf_int(name, id, GF_AS_I16, slot).range(I16_MIN, I16_MAX).gate(GF_AG_LABEL);
}
/* A rich-text option bit. */
constexpr Row gf_rich(const WCHAR* name, int16_t id, uint32_t bit, bool on) {
  return gf_bit(name, id, RT(options), bit, on ? GF_AW_NO : GF_AW_YES)
      .dflt(on)
      .in(GF_AR_RICHTEXT)
      .gate(GF_AG_RICHTEXT);
}

const GFAttrDesc gridform_rows[] = {
    gf_int(u"units", GFKW_GF_UNITS, GF_AS_I16, GF(units)).range(0, 3),
    gf_int(u"timer_interval", GFKW_GF_TIMER_INTERVAL, GF_AS_I32, GF(timer_interval)),
    gf_int(u"color", GFKW_GF_COLOR, GF_AS_I32, GF(background_color)).dflt(GF_COLOR_NOT_SET),
    gf_int(u"processing", GFKW_GF_PROCESSING, GF_AS_I16, GF(processing)).range(0, 7),
    gf_text(u"pointer", GFKW_GF_POINTER, GF(pointer_text), GF_AW_HOOK).hook(GF_AH_GF_POINTER),
    gf_text(u"print.documentname", GFKW_GF_PRINT_DOCUMENTNAME, GF(print_document_name)),
    gf_int(u"print.orientation", GFKW_GF_PRINT_ORIENTATION, GF_AS_I16, GF(print_orientation))
        .range(0, 3),
    gf_int(u"print.margin.left", GFKW_GF_PRINT_MARGIN_LEFT, GF_AS_I32, GF(print_margin_left)),
    gf_int(u"print.margin.right", GFKW_GF_PRINT_MARGIN_RIGHT, GF_AS_I32, GF(print_margin_right)),
    gf_int(u"print.margin.top", GFKW_GF_PRINT_MARGIN_TOP, GF_AS_I32, GF(print_margin_top)),
    gf_int(u"print.margin.bottom", GFKW_GF_PRINT_MARGIN_BOTTOM, GF_AS_I32,
           GF(print_margin_bottom)),
    gf_int(u"print.paper.size", GFKW_GF_PRINT_PAPER_SIZE, GF_AS_I16, GF(print_paper_size))
        .range(0, 32000),
    gf_int(u"print.paper.source", GFKW_GF_PRINT_PAPER_SOURCE, GF_AS_I16, GF(print_paper_source))
        .range(0, 32000),
    gf_bit(u"print.prompt", GFKW_GF_PRINT_PROMPT, GF(flags_b), GF_FB_PRINT_PROMPT, GF_AW_YES),
    gf_bit(u"print.buttons", GFKW_GF_PRINT_BUTTONS, GF(flags_c), GF_FC_PRINT_BUTTONS, GF_AW_YES),
    gf_bit(u"print.preview.buttons", GFKW_GF_PRINT_PREVIEW_BUTTONS, GF(flags_c),
           GF_FC_PREVIEW_BUTTONS, GF_AW_YES),
    /* a column count without a width keeps the width unset when read back */
    gf_int(u"print.columns", GFKW_GF_PRINT_COLUMNS, GF_AS_I16, GF(print_columns),
           GF_AW_INT_CHANGED)
        .range(1, I16_MAX)
        .dflt(1),
    gf_int(u"print.columns.width", GFKW_GF_PRINT_COLUMNS_WIDTH, GF_AS_I32, GF(print_column_width),
           GF_AW_INT_CHANGED)
        .range(1, INT_MAX)
        .gate(GF_AG_PRINT_COLUMNS),
    gf_int(u"grid.lines", GFKW_GF_GRID_LINES, GF_AS_I16, GF(grid_lines))
        .range(I16_MIN, I16_MAX)
        .gate(GF_AG_GRID),
    gf_bit(u"grid.columnmove", GFKW_GF_GRID_COLUMNMOVE, GF(flags_b), GF_FB_GRID_COLUMNMOVE,
           GF_AW_NO)
        .dflt(1)
        .gate(GF_AG_GRID),
    /* not given: on for the grid styles (the statement's code decides) */
    gf_bit(u"selected.mouse", GFKW_GF_SELECTED_MOUSE, GF(flags_a), GF_FA_SELECTED_MOUSE,
           GF_AW_YESNO)
        .dflt(-1),
    gf_int(u"row.resize", GFKW_GF_ROW_RESIZE, GF_AS_I16, GF(row_resize), GF_AW_INT_CHANGED)
        .range(1, I16_MAX),
    gf_text(u"label.name", GFKW_GF_LABEL_NAME, GF(label_name), GF_AW_TEXT_ALWAYS)
        .space(BEFORE)
        .gate(GF_AG_LABEL),
    gf_label(u"label.width", GFKW_GF_LABEL_WIDTH, GF(label_width)),
    gf_label(u"label.height", GFKW_GF_LABEL_HEIGHT, GF(label_height)),
    gf_label(u"label.rows", GFKW_GF_LABEL_ROWS, GF(label_rows)),
    gf_label(u"label.rows.spacing", GFKW_GF_LABEL_ROWS_SPACING, GF(label_rows_spacing)),
    gf_label(u"label.columns", GFKW_GF_LABEL_COLUMNS, GF(label_columns)),
    gf_label(u"label.columns.spacing", GFKW_GF_LABEL_COLUMNS_SPACING, GF(label_columns_spacing)),
    Row(u"label.topdown", GFKW_GF_LABEL_TOPDOWN, GF_AF_BOOL, GF_AS_I16, GF(label_topdown),
        GF_AW_YESNO)
        .range(0, 1)
        .space(BEFORE)
        .gate(GF_AG_LABEL),
    Row(u"label.sheet", GFKW_GF_LABEL_SHEET, GF_AF_BOOL, GF_AS_I16, GF(label_sheet), GF_AW_YESNO)
        .range(0, 1)
        .space(BEFORE)
        .gate(GF_AG_LABEL),
    Row(u"label.shape", GFKW_GF_LABEL_SHAPE, GF_AF_SHAPE, GF_AS_I16, GF(label_shape), GF_AW_SHAPE)
        .dflt(6)
        .space(BEFORE)
        .gate(GF_AG_LABEL),
    gf_label(u"label.ellipse_height", GFKW_GF_LABEL_ELLIPSE_HEIGHT, GF(label_ellipse_height)),
    gf_label(u"label.ellipse_width", GFKW_GF_LABEL_ELLIPSE_WIDTH, GF(label_ellipse_width)),
    gf_int(u"rows_per_detail", GFKW_GF_ROWS_PER_DETAIL, GF_AS_I32, GF(rows_per_detail),
           GF_AW_INT_CHANGED)
        .range(1, INT_MAX)
        .dflt(1)
        .gate(GF_AG_NOT_LABEL),
    gf_int(u"richtext.inputfieldbackcolor", GFKW_GF_RICHTEXT_INPUTFIELDBACKCOLOR, GF_AS_I32,
           RT(input_field_background_color))
        .dflt(GF_COLOR_NOT_SET)
        .in(GF_AR_RICHTEXT)
        .gate(GF_AG_RICHTEXT),
    gf_int(u"richtext.backcolor", GFKW_GF_RICHTEXT_BACKCOLOR, GF_AS_I32, RT(background_color))
        .dflt(GF_COLOR_NOT_SET)
        .space(AROUND)
        .in(GF_AR_RICHTEXT)
        .gate(GF_AG_RICHTEXT),
    gf_rich(u"richtext.headerfooter", GFKW_GF_RICHTEXT_HEADERFOOTER, 0x80000000u, true),
    gf_rich(u"richtext.popmenu", GFKW_GF_RICHTEXT_POPMENU, 0x20000000u, true),
    gf_rich(u"richtext.wordwrap", GFKW_GF_RICHTEXT_WORDWRAP, 0x40000000u, true),
    gf_rich(u"richtext.inputfieldnamesvisible", GFKW_GF_RICHTEXT_INPUTFIELDNAMESVISIBLE,
            0x8000000u, false),
    gf_rich(u"richtext.inputfieldsvisible", GFKW_GF_RICHTEXT_INPUTFIELDSVISIBLE, 0x4000000u,
            false),
    gf_rich(u"richtext.pictureframe", GFKW_GF_RICHTEXT_PICTUREFRAME, 0x10000000u, false),
    gf_rich(u"richtext.tabsvisible", GFKW_GF_RICHTEXT_TABSVISIBLE, 0x2000000u, false),
    gf_rich(u"richtext.returnsvisible", GFKW_GF_RICHTEXT_RETURNSVISIBLE, 0x800000u, false),
    gf_rich(u"richtext.spacesvisible", GFKW_GF_RICHTEXT_SPACESVISIBLE, 0x1000000u, false),
    gf_rich(u"richtext.tabbar", GFKW_GF_RICHTEXT_TABBAR, 0x400000u, false),
    gf_rich(u"richtext.rulerbar", GFKW_GF_RICHTEXT_RULERBAR, 0x200000u, false),
    gf_rich(u"richtext.toolbar", GFKW_GF_RICHTEXT_TOOLBAR, 0x100000u, false),
    gf_rich(u"richtext.displayonly", GFKW_GF_RICHTEXT_DISPLAYONLY, 0x80000u, false)
        .alias(GFKW_GF_RICHTEXT_READONLY),
    gf_text(u"richtext.initialfile", GFKW_GF_RICHTEXT_INITIALFILE, RT(initial_file))
        .in(GF_AR_RICHTEXT)
        .gate(GF_AG_RICHTEXT),
    /* settings written when they differ from the defaults, so that nothing is lost */
    gf_text(u"message.title", GFKW_GF_MESSAGE_TITLE, GF(message_title)),
    gf_text(u"print.filename", GFKW_GF_PRINT_FILENAME, GF(print_file_name)),
    gf_text(u"print.page.range", GFKW_GF_PRINT_PAGE_RANGE, GF(print_page_range)),
    gf_int(u"print.page.rangeinclude", GFKW_GF_PRINT_PAGE_RANGEINCLUDE, GF_AS_I16,
           GF(print_page_range_include), GF_AW_INT_CHANGED)
        .range(I16_MIN, I16_MAX),
    gf_int(u"print.color", GFKW_GF_PRINT_COLOR, GF_AS_I16, GF(print_color), GF_AW_INT_CHANGED)
        .range(0, 2),
    gf_int(u"print.copies", GFKW_GF_PRINT_COPIES, GF_AS_I16, GF(print_copies), GF_AW_INT_CHANGED)
        .range(0, I16_MAX),
    gf_int(u"print.duplex", GFKW_GF_PRINT_DUPLEX, GF_AS_I16, GF(print_duplex), GF_AW_INT_CHANGED)
        .range(0, 3),
    gf_int(u"print.quality", GFKW_GF_PRINT_QUALITY, GF_AS_I16, GF(print_quality),
           GF_AW_INT_CHANGED)
        .range(0, 4),
    gf_int(u"print.scale", GFKW_GF_PRINT_SCALE, GF_AS_I16, GF(print_scale), GF_AW_INT_CHANGED)
        .range(0, I16_MAX),
    gf_bit(u"print.collate", GFKW_GF_PRINT_COLLATE, GF(flags_b), GF_FB_PRINT_COLLATE, GF_AW_NO)
        .dflt(1),
    gf_bit(u"print.preview", GFKW_GF_PRINT_PREVIEW, GF(flags_a), GF_FA_PRINT_PREVIEW, GF_AW_YES),
    gf_int(u"grid.color", GFKW_GF_GRID_COLOR, GF_AS_I32, GF(grid_color), GF_AW_INT_CHANGED)
        .range(I16_MIN, I16_MAX)
        .dflt(-1),
    gf_int(u"font.bias", GFKW_GF_FONT_BIAS, GF_AS_I16, GF(font_bias), GF_AW_INT_CHANGED)
        .range(I16_MIN, I16_MAX),
    gf_bit(u"htmlgf", GFKW_GF_HTMLGF, GF(flags_c), GF_FC_HTMLGF, GF_AW_YES),
    /* default: the application's choice; written when it differs from that */
    gf_bit(u"nouserprompt", GFKW_GF_NOUSERPROMPT, GF(flags_b), GF_FB_QUIET, GF_AW_HOOK)
        .hook(GF_AH_GF_QUIET),
    /* kept by the table until the resolution pass */
    Row(u"ole.client.class", GFKW_GF_OLE_CLIENT_CLASS, GF_AF_HOOK, GF_AS_NONE, nullptr,
        GF_AW_HOOK)
        .hook(GF_AH_GF_OLE_CLASS),
    Row(u"ole.client.name", GFKW_GF_OLE_CLIENT_NAME, GF_AF_HOOK, GF_AS_NONE, nullptr, GF_AW_HOOK)
        .hook(GF_AH_GF_OLE_NAME),
    /* change the parse context at once; not written */
    Row(u"crosstab.dynamic", GFKW_GF_CROSSTAB_DYNAMIC, GF_AF_HOOK, GF_AS_NONE, nullptr,
        GF_AW_NEVER)
        .hook(GF_AH_GF_CROSSTAB_DYNAMIC),
    Row(u"crosstab.ignorenew", GFKW_GF_CROSSTAB_IGNORENEW, GF_AF_HOOK, GF_AS_NONE, nullptr,
        GF_AW_NEVER)
        .hook(GF_AH_GF_CROSSTAB_IGNORENEW),
};


static_assert(sizeof gridform_rows / sizeof gridform_rows[0] <= GF_GRIDFORM_ROWS_MAX);

}  // namespace

const GFAttrTable gfGridformRows = TABLE(gridform_rows);
