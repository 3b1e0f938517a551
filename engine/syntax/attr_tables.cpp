/* attr_tables.cpp - the attribute rows of the statements and object types, each table in
 * the order the writer writes its rows. */
#include <limits.h>

#include "expr/expr.h"
#include "syntax/attr_tables.h"
#include "syntax/syntax.h"

namespace {

// A row starts with the full int range, so rows kept in 16 bits narrow theirs with these two
// limits. The parentheses keep the minus sign with the number wherever the macro is used in an
// expression.
#define I16_MIN (-32768)
#define I16_MAX 32767

/* A row under construction: the constructor takes what every row has, the modifiers set
 * the rest. */
struct Row {
  // The descriptor being built. A table takes a copy of its finished value, and the Row around it
  // lasts no longer than the initializer it appears in.
  GFAttrDesc d;

  // d{} zeroes the fields that have no parameter here, so a row that names no modifiers has
  // default 0, no flag bit, no word list and no nested rows. The body then sets the few fields
  // whose neutral value is not zero.
  constexpr Row(const WCHAR* name, int16_t id, GFAttrForm form, GFAttrStore store,
                GFAttrSlot slot, GFAttrWrite write)
      : d{} {
    d.name = name;
    d.id = id;
    // -1 means there is no second keyword id; the zero left by d{} could pass for an id. Rows
    // without a keyword id of their own pass -1 as id in the same way.
    d.alias = -1;
    d.form = form;
    d.store = store;
    d.slot = slot;
    d.write = write;
    // With the int limits as bounds, a row that never calls range() accepts what an int can hold.
    // A field narrower than that needs its own range() call.
    d.min = INT_MIN;
    d.max = INT_MAX;
  }
  // The conversion is implicit so that a chain of modifiers can stand directly as an element of a
  // GFAttrDesc array, and constexpr so that those arrays can themselves be compile-time constants.
  constexpr operator GFAttrDesc() const { return d; }
  // The field is chosen by the member pointer M at compile time, and the value is converted to
  // that field's type on assignment. The modifiers below go through here, so a new one needs just
  // one line.
  template <auto M, class T>
  constexpr Row with(T value) const {
    // Working on a copy leaves the row it is called on unchanged, which const and constexpr use
    // require. The result must therefore be used: a modifier called as a statement of its own has
    // no effect.
    Row r = *this;
    r.d.*M = value;
    return r;
  }
  // Both ends belong to the range, as range(0, 1) for a yes/no shows. A second call replaces both
  // bounds of the first; it does not intersect them.
  constexpr Row range(int32_t min, int32_t max) const {
    return with<&GFAttrDesc::min>(min).template with<&GFAttrDesc::max>(max);
  }
  constexpr Row dflt(int32_t value) const { return with<&GFAttrDesc::dflt>(value); }
  // Takes a mask, not a bit number: the flag rows pass values such as 0x80000000u, and the mask is
  // stored as given.
  constexpr Row bit(uint32_t bit) const { return with<&GFAttrDesc::bit>(bit); }
  constexpr Row gate(GFAttrGate gate) const { return with<&GFAttrDesc::gate>(gate); }
  constexpr Row space(uint8_t space) const { return with<&GFAttrDesc::space>(space); }
  constexpr Row hook(GFAttrHook hook) const { return with<&GFAttrDesc::hook>(hook); }
  // Gives the row a second keyword id for the same setting. The rich-text displayonly row uses it,
  // so that the READONLY keyword id leads to the same option bit instead of needing a row of its
  // own.
  constexpr Row alias(int16_t id) const { return with<&GFAttrDesc::alias>(id); }
  // Names the record the slot is applied to when it is not the one the table normally describes.
  // The slot and this value must agree, because the slot casts whatever address it is given.
  constexpr Row in(GFAttrRecord record) const { return with<&GFAttrDesc::record>(record); }
  constexpr Row answer(GFAttrAnswer answer) const { return with<&GFAttrDesc::answer>(answer); }
  // Replaces the write rule a helper chose. The text object's text row uses it to turn the plain
  // root rule of attr() into the one that writes an empty text too.
  constexpr Row rule(GFAttrWrite write) const { return with<&GFAttrDesc::write>(write); }
  // Replaces the effects set so far, including the preset of a helper. For example, gf_int starts
  // with GF_AE_RELAYOUT, and units, which then calls effect(GF_AE_FIXED), ends with GF_AE_FIXED
  // alone. Use also() to keep the preset.
  constexpr Row effect(uint32_t effect) const { return with<&GFAttrDesc::effect>(effect); }
  /* adds Modify effects to those the row has */
  constexpr Row also(uint32_t effect) const {
    // The old bits are read from this row's d before with() copies it, so the result is the union.
    // A gf_int row followed by also(GF_AE_LENIENT) carries GF_AE_RELAYOUT | GF_AE_LENIENT. On a
    // helper without a preset, such as attr(), it gives the same as effect().
    return with<&GFAttrDesc::effect>(d.effect | effect);
  }
  // Marks a row whose value is put into the record by code of its own and not by the row. The slot
  // stays valid, so the row can still serve for writing and for Describe.
  constexpr Row skip() const { return with<&GFAttrDesc::build>(GF_AB_SKIP); }
  // Sets the expression kind and the measuring unit together, so calling it again without a unit
  // puts the unit back to GF_UNIT_NONE.
  constexpr Row kind(int16_t kind, int16_t unit = GF_UNIT_NONE) const {
    return with<&GFAttrDesc::kind>(kind).template with<&GFAttrDesc::unit>(unit);
  }
  // The array is taken by reference so that its length N is deduced and the stored count cannot
  // drift from the list. A pointer to the list is kept, not a copy, so the list must have static
  // storage.
  template <size_t N>
  constexpr Row words(const GFAttrWord (&list)[N]) const {
    return with<&GFAttrDesc::words>(list).template with<&GFAttrDesc::word_count>((int16_t)N);
  }
  // Copies the pointer and count out of the table, not the rows. The table must already be defined
  // as a constant above the row that uses it, and its array must live as long as the program.
  constexpr Row group(const GFAttrTable& table) const {
    return with<&GFAttrDesc::rows>(table.rows).template with<&GFAttrDesc::row_count>(table.count);
  }
};

// Expands to the braced pair of array and element count. It needs the name of a real array: with a
// pointer the sizeof division would give a wrong count without an error. For position_rows, with
// four elements, the count is 4.
#define TABLE(rows) {rows, (int16_t)(sizeof rows / sizeof rows[0])}

/* ---- The gridform statement ------------------------------------------------------------ */

#define GF(m) GF_SLOT(GFControl, m)
// These slots expect the rich-text settings record and not the control, so each row that uses RT
// also says .in(GF_AR_RICHTEXT). Without it the slot would be applied to the control's address and
// reach an unrelated field.
#define RT(m) GF_SLOT(GFRichTextSettings, m)
#define BEFORE GF_AWS_BEFORE
// The space on both sides separates a quoted text from its neighbours, whichever of them write a
// space of their own.
#define AROUND (GF_AWS_BEFORE | GF_AWS_AFTER)

/* An integer of the control, written " name=n" by rule w. */
constexpr Row gf_int(const WCHAR* name, int16_t id, GFAttrStore store, GFAttrSlot slot,
                     GFAttrWrite w = GF_AW_INT) {
  // Presets for the control's integers. No range is set here, so a row with a 16-bit store has to
  // add one. The relayout effect is a preset too: rows that call effect() drop it, and rows that
  // call also() keep it.
  return Row(name, id, GF_AF_INT, store, slot, w)
      .space(BEFORE)
      .answer(GF_AA_NUMBER)
      .effect(GF_AE_RELAYOUT);
}
/* A yes/no setting kept as a bit of a flag word. */
constexpr Row gf_bit(const WCHAR* name, int16_t id, GFAttrSlot word, uint32_t bit,
                     GFAttrWrite w) {
  // The slot gives the whole flag word, and bit selects the setting within it. Settings that are
  // on by default pair GF_AW_NO with dflt(1), and those off by default take GF_AW_YES with the
  // zero default; change the two together, or the written text and the default used when it is
  // missing no longer agree.
  return Row(name, id, GF_AF_BOOL, GF_AS_FLAG32, word, w)
      .range(0, 1)
      .bit(bit)
      .space(BEFORE)
      .answer(GF_AA_YESNO)
      .effect(GF_AE_INVALIDATE);
}
/* A text of the control, written " name="text" ". */
constexpr Row gf_text(const WCHAR* name, int16_t id, GFAttrSlot slot,
                      GFAttrWrite w = GF_AW_TEXT) {
  // No effect is preset, so changing such a text asks for no redraw unless the row adds one.
  // label.name, for instance, adds the label effects with also() and cuts the spacing back to
  // BEFORE.
  return Row(name, id, GF_AF_TEXT, GF_AS_PTR, slot, w)
      .space(AROUND)
      .answer(GF_AA_ESCAPED_OR_UNKNOWN);
}
/* A label setting, written for label Gridforms only; the replicas are built again after
 * Modify changes it, and a value out of range is ignored. */
constexpr Row gf_label(const WCHAR* name, int16_t id, GFAttrSlot slot) {
  // Starts from gf_int and adds with also(), so the relayout preset remains: the row ends with
  // GF_AE_RELAYOUT | GF_AE_LABELS | GF_AE_LENIENT. The range is the whole of int16_t, so out of
  // range here means that the value does not fit the field.
  return gf_int(name, id, GF_AS_I16, slot)
      .range(I16_MIN, I16_MAX)
      .gate(GF_AG_LABEL)
      .also(GF_AE_LABELS | GF_AE_LENIENT);
}
/* A rich-text option bit. */
constexpr Row gf_rich(const WCHAR* name, int16_t id, uint32_t bit, bool on) {
  // The argument on sets both the write rule and the default, which keeps them from contradicting
  // each other: true gives GF_AW_NO with default 1, false gives GF_AW_YES with default 0. The
  // later answer() replaces the plain yes/no answer that gf_bit set.
  return gf_bit(name, id, RT(options), bit, on ? GF_AW_NO : GF_AW_YES)
      .dflt(on)
      .in(GF_AR_RICHTEXT)
      .gate(GF_AG_RICHTEXT)
      .answer(GF_AA_RICH_YESNO);
}

/* The label shapes, by the object type that draws each label. */
constexpr GFAttrWord label_shapes[] = {
    {u"rectangle", GF_OBJ_RECTANGLE},
    {u"roundrectangle", GF_OBJ_ROUNDRECTANGLE},
    {u"oval", GF_OBJ_ELLIPSE},
    {u"ellipse", GF_OBJ_ELLIPSE},                 /* read only: written as oval */
};

// Position in this array is position in the written statement, so a moved row changes the output.
// Integer settings normally go out through gf_int's rule; the ones that pass GF_AW_INT_CHANGED
// depend on their dflt() as well, so changing a default there also changes which values are
// written. A new row counts toward the limit asserted further down.
const GFAttrDesc gridform_rows[] = {
    gf_int(u"units", GFKW_GF_UNITS, GF_AS_I16, GF(units)).range(0, 3).effect(GF_AE_FIXED),
    gf_int(u"timer_interval", GFKW_GF_TIMER_INTERVAL, GF_AS_I32, GF(timer_interval)),
    gf_int(u"color", GFKW_GF_COLOR, GF_AS_I32, GF(background_color))
        .dflt(GF_COLOR_NOT_SET)
        .also(GF_AE_INVALIDATE),
    gf_int(u"processing", GFKW_GF_PROCESSING, GF_AS_I16, GF(processing))
        .range(GF_STYLE_FORM, GF_STYLE_RICHTEXT)
        .also(GF_AE_LENIENT),
    gf_text(u"pointer", GFKW_GF_POINTER, GF(pointer_text), GF_AW_HOOK)
        .hook(GF_AH_GF_POINTER)
        .answer(GF_AA_NONE),
    gf_text(u"print.documentname", GFKW_GF_PRINT_DOCUMENTNAME, GF(print_document_name)),
    gf_int(u"print.orientation", GFKW_GF_PRINT_ORIENTATION, GF_AS_I16, GF(print_orientation))
        .range(0, 3),
    /* a margin lays the control out again: the preview's page, the grid's columns and the
     * nested reports paged by the page */
    gf_int(u"print.margin.left", GFKW_GF_PRINT_MARGIN_LEFT, GF_AS_I32, GF(print_margin_left))
        .effect(GF_AE_RELAYOUT | GF_AE_GRID | GF_AE_NESTED_PAGE),
    gf_int(u"print.margin.right", GFKW_GF_PRINT_MARGIN_RIGHT, GF_AS_I32, GF(print_margin_right))
        .effect(GF_AE_RELAYOUT | GF_AE_GRID | GF_AE_NESTED_PAGE),
    gf_int(u"print.margin.top", GFKW_GF_PRINT_MARGIN_TOP, GF_AS_I32, GF(print_margin_top))
        .effect(GF_AE_RELAYOUT | GF_AE_NESTED_PAGE),
    gf_int(u"print.margin.bottom", GFKW_GF_PRINT_MARGIN_BOTTOM, GF_AS_I32,
           GF(print_margin_bottom))
        .effect(GF_AE_RELAYOUT | GF_AE_NESTED_PAGE),
    gf_int(u"print.paper.size", GFKW_GF_PRINT_PAPER_SIZE, GF_AS_I16, GF(print_paper_size))
        .range(0, 32000)
        .also(GF_AE_LENIENT),
    gf_int(u"print.paper.source", GFKW_GF_PRINT_PAPER_SOURCE, GF_AS_I16, GF(print_paper_source))
        .range(0, 32000)
        .also(GF_AE_LENIENT),
    gf_bit(u"print.prompt", GFKW_GF_PRINT_PROMPT, GF(flags_b), GF_FB_PRINT_PROMPT, GF_AW_YES),
    gf_bit(u"print.buttons", GFKW_GF_PRINT_BUTTONS, GF(flags_c), GF_FC_PRINT_BUTTONS, GF_AW_YES),
    gf_bit(u"print.preview.buttons", GFKW_GF_PRINT_PREVIEW_BUTTONS, GF(flags_c),
           GF_FC_PREVIEW_BUTTONS, GF_AW_YES),
    /* a column count without a width keeps the width unset when read back */
    gf_int(u"print.columns", GFKW_GF_PRINT_COLUMNS, GF_AS_I16, GF(print_columns),
           GF_AW_INT_CHANGED)
        .range(1, I16_MAX)
        .dflt(1)
        .also(GF_AE_LENIENT),
    gf_int(u"print.columns.width", GFKW_GF_PRINT_COLUMNS_WIDTH, GF_AS_I32, GF(print_column_width),
           GF_AW_INT_CHANGED)
        .range(1, INT_MAX)
        .gate(GF_AG_PRINT_COLUMNS)
        .also(GF_AE_LENIENT),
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
        .range(1, I16_MAX)
        .also(GF_AE_LENIENT),
    gf_text(u"label.name", GFKW_GF_LABEL_NAME, GF(label_name), GF_AW_TEXT_ALWAYS)
        .space(BEFORE)
        .gate(GF_AG_LABEL)
        .also(GF_AE_LABELS | GF_AE_LENIENT),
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
        .gate(GF_AG_LABEL)
        .answer(GF_AA_YESNO)
        .effect(GF_AE_INVALIDATE | GF_AE_LABELS),
    Row(u"label.sheet", GFKW_GF_LABEL_SHEET, GF_AF_BOOL, GF_AS_I16, GF(label_sheet), GF_AW_YESNO)
        .range(0, 1)
        .space(BEFORE)
        .gate(GF_AG_LABEL)
        .answer(GF_AA_YESNO)
        .effect(GF_AE_INVALIDATE | GF_AE_LABELS),
    Row(u"label.shape", GFKW_GF_LABEL_SHAPE, GF_AF_CHOICE, GF_AS_I16, GF(label_shape),
        GF_AW_CHOICE)
        .words(label_shapes)
        .dflt(GF_OBJ_ROUNDRECTANGLE)
        .space(BEFORE)
        .gate(GF_AG_LABEL)
        .effect(GF_AE_LABELS),
    gf_label(u"label.ellipse_height", GFKW_GF_LABEL_ELLIPSE_HEIGHT, GF(label_ellipse_height)),
    gf_label(u"label.ellipse_width", GFKW_GF_LABEL_ELLIPSE_WIDTH, GF(label_ellipse_width)),
    /* not 1: outside labels, and in a label when column objects lie in its rows */
    gf_int(u"rows_per_detail", GFKW_GF_ROWS_PER_DETAIL, GF_AS_I32, GF(rows_per_detail),
           GF_AW_HOOK)
        .range(1, INT_MAX)
        .dflt(1)
        .hook(GF_AH_GF_ROWS_PER_DETAIL)
        .effect(GF_AE_FIXED),
    gf_int(u"richtext.inputfieldbackcolor", GFKW_GF_RICHTEXT_INPUTFIELDBACKCOLOR, GF_AS_I32,
           RT(input_field_background_color))
        .dflt(GF_COLOR_NOT_SET)
        .in(GF_AR_RICHTEXT)
        .gate(GF_AG_RICHTEXT)
        .answer(GF_AA_RICH_NUMBER),
    gf_int(u"richtext.backcolor", GFKW_GF_RICHTEXT_BACKCOLOR, GF_AS_I32, RT(background_color))
        .dflt(GF_COLOR_NOT_SET)
        .space(AROUND)
        .in(GF_AR_RICHTEXT)
        .gate(GF_AG_RICHTEXT)
        .answer(GF_AA_RICH_NUMBER),
    gf_rich(u"richtext.headerfooter", GFKW_GF_RICHTEXT_HEADERFOOTER, 0x80000000u, true)
        .effect(GF_AE_FIXED),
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
        .gate(GF_AG_RICHTEXT)
        .answer(GF_AA_NONE)
        .effect(GF_AE_NO_VALUE),
    /* settings written when they differ from the defaults, so that nothing is lost */
    gf_text(u"message.title", GFKW_GF_MESSAGE_TITLE, GF(message_title)).also(GF_AE_LENIENT),
    gf_text(u"print.filename", GFKW_GF_PRINT_FILENAME, GF(print_file_name))
        .answer(GF_AA_ESCAPED),
    gf_text(u"print.page.range", GFKW_GF_PRINT_PAGE_RANGE, GF(print_page_range))
        .answer(GF_AA_ESCAPED),
    gf_int(u"print.page.rangeinclude", GFKW_GF_PRINT_PAGE_RANGEINCLUDE, GF_AS_I16,
           GF(print_page_range_include), GF_AW_INT_CHANGED)
        .range(I16_MIN, I16_MAX),
    gf_int(u"print.color", GFKW_GF_PRINT_COLOR, GF_AS_I16, GF(print_color), GF_AW_INT_CHANGED)
        .range(0, 2)
        .also(GF_AE_LENIENT),
    gf_int(u"print.copies", GFKW_GF_PRINT_COPIES, GF_AS_I16, GF(print_copies), GF_AW_INT_CHANGED)
        .range(0, I16_MAX)
        .also(GF_AE_LENIENT),
    gf_int(u"print.duplex", GFKW_GF_PRINT_DUPLEX, GF_AS_I16, GF(print_duplex), GF_AW_INT_CHANGED)
        .range(0, 3)
        .also(GF_AE_LENIENT),
    gf_int(u"print.quality", GFKW_GF_PRINT_QUALITY, GF_AS_I16, GF(print_quality),
           GF_AW_INT_CHANGED)
        .range(0, 4)
        .also(GF_AE_LENIENT),
    gf_int(u"print.scale", GFKW_GF_PRINT_SCALE, GF_AS_I16, GF(print_scale), GF_AW_INT_CHANGED)
        .range(0, I16_MAX)
        .also(GF_AE_LENIENT),
    gf_bit(u"print.collate", GFKW_GF_PRINT_COLLATE, GF(flags_b), GF_FB_PRINT_COLLATE, GF_AW_NO)
        .dflt(1),
    gf_bit(u"print.preview", GFKW_GF_PRINT_PREVIEW, GF(flags_a), GF_FA_PRINT_PREVIEW, GF_AW_YES),
    /* a whole colour: an RGB value does not fit 16 bits */
    gf_int(u"grid.color", GFKW_GF_GRID_COLOR, GF_AS_I32, GF(grid_color), GF_AW_INT_CHANGED)
        .dflt(-1)
        .answer(GF_AA_NONE)
        .effect(GF_AE_FIXED),
    gf_int(u"font.bias", GFKW_GF_FONT_BIAS, GF_AS_I16, GF(font_bias), GF_AW_INT_CHANGED)
        .range(I16_MIN, I16_MAX),
    gf_bit(u"htmlgf", GFKW_GF_HTMLGF, GF(flags_c), GF_FC_HTMLGF, GF_AW_YES),
    /* default: the application's choice; written when it differs from that */
    gf_bit(u"nouserprompt", GFKW_GF_NOUSERPROMPT, GF(flags_b), GF_FB_QUIET, GF_AW_HOOK)
        .hook(GF_AH_GF_QUIET),
    /* kept by the table until the resolution pass */
    Row(u"ole.client.class", GFKW_GF_OLE_CLIENT_CLASS, GF_AF_HOOK, GF_AS_NONE, nullptr,
        GF_AW_HOOK)
        .hook(GF_AH_GF_OLE_CLASS)
        .answer(GF_AA_NONE),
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


/* ---- The drawing objects -------------------------------------------------------------- */

#define AFTER GF_AWS_AFTER
// H and V stay defined to the end of the source, unlike S, which is undefined after each table. No
// parameter, member or template argument below can therefore be called H or V.
#define H GF_UNIT_HORIZONTAL
#define V GF_UNIT_VERTICAL

/* The record itself, for the groups of the common header. */
void* whole(const void* record) { return const_cast<void*>(record); }

// A slot is a plain function that receives nothing but the record, so the index has to be part of
// the function itself. Each index used below makes its own instance, whose address goes into the
// row.
template <int I>
void* font_slot(const void* record) {
  // Slots take a const record and return a writable address, so that one row can serve both the
  // code that reads a member and the code that sets it. Whether writing is allowed is up to the
  // caller, who must own a record that is not const.
  return &((GFFontRecord*)const_cast<void*>(record))->slots[I];
}

/* A root of kind (and unit) read from a quoted text, written name="source". */
constexpr Row attr(const WCHAR* name, int16_t id, GFAttrSlot slot, int16_t kind,
                   int16_t unit = GF_UNIT_NONE) {
  // The base of most object rows: a quoted root with its kind, a space after it and the Describe
  // answer for roots. No Modify effect is preset, so a row whose change needs a redraw or a new
  // layout has to name it.
  return Row(name, id, GF_AF_ATTR, GF_AS_PTR, slot, GF_AW_ATTR)
      .kind(kind, unit)
      .space(AFTER)
      .answer(GF_AA_ATTR);
}
/* A root of a group that its own reader reads (font, background, pen, brush), only written
 * here. */
constexpr Row role_attr(const WCHAR* name, GFAttrSlot slot) {
  // No keyword id, no read form and skip() together leave the row for writing and Describe. The
  // values arrive through the hook of the group row that contains these rows, for example
  // GF_AH_FONT for the font rows.
  return Row(name, -1, GF_AF_NONE, GF_AS_PTR, slot, GF_AW_ATTR).space(AFTER).skip().answer(GF_AA_ATTR);
}
/* A root of the common header or the HTML link, read into the statement's draft header by
 * its name (every type's keyword table has it under an id of its own). */
constexpr Row header_attr(const WCHAR* name, GFAttrSlot slot, int16_t kind,
                          int16_t unit = GF_UNIT_NONE) {
  // Differs from role_attr in having a read form and a kind, since these values are parsed by the
  // row, found by name. skip() remains because the parsed value goes to the draft header first and
  // not straight to the slot.
  return Row(name, -1, GF_AF_ATTR, GF_AS_PTR, slot, GF_AW_ATTR)
      .kind(kind, unit)
      .space(AFTER)
      .skip()
      .answer(GF_AA_ATTR);
}
/* A quoted text. */
constexpr Row text(const WCHAR* name, int16_t id, GFAttrSlot slot, GFAttrWrite w = GF_AW_TEXT) {
  // Used for plain text members, as opposed to attr(), whose members hold a root that can be an
  // expression. There is no kind, and no Modify effect is preset.
  return Row(name, id, GF_AF_TEXT, GF_AS_PTR, slot, w).space(AFTER).answer(GF_AA_TEXT);
}
/* An integer of a store, written by rule w. */
constexpr Row num(const WCHAR* name, int16_t id, GFAttrStore store, GFAttrSlot slot,
                  GFAttrWrite w = GF_AW_INT) {
  // Presets a redraw, so effect() on such a row removes it and also() keeps it: the graph's range
  // ends with GF_AE_INVALIDATE | GF_AE_DEPENDENCIES. As with gf_int, a 16-bit store needs an
  // explicit range().
  return Row(name, id, GF_AF_INT, store, slot, w)
      .space(AFTER)
      .answer(GF_AA_NUMBER)
      .effect(GF_AE_INVALIDATE);
}
/* A yes/no of a store (a flag word with bit), written by rule w. */
constexpr Row yes_no(const WCHAR* name, int16_t id, GFAttrStore store, GFAttrSlot slot,
                     GFAttrWrite w, uint32_t bit = 0) {
  // bit is needed for the flag stores alone; the I16 and U8 rows leave it at 0. Since it has a
  // default, the compiler does not complain when a flag row forgets it, and such a row would then
  // select no bit at all.
  return Row(name, id, GF_AF_BOOL, store, slot, w)
      .range(0, 1)
      .bit(bit)
      .space(AFTER)
      .answer(GF_AA_YESNO)
      .effect(GF_AE_INVALIDATE);
}
/* An object flag of the common header, read as a yes/no word (GF_AF_BOOL) or an integer
 * whose nonzero value sets it (GF_AF_INT). */
constexpr Row object_flag(const WCHAR* name, GFAttrForm form, uint16_t flag, GFAttrWrite w) {
  // The slot is fixed to the flag word of GFObject, so the row works for any record that starts
  // with that header. No answer is set here: the flags that Describe does answer add answer()
  // themselves, and the two that do not are left as they are.
  return Row(name, -1, form, GF_AS_FLAG16, GF_SLOT(GFObject, flags), w)
      .bit(flag)
      .space(AFTER)
      .skip()
      .effect(GF_AE_INVALIDATE);
}
/* A group of rows: inline in the record or in a record it points to. */
constexpr Row group(const WCHAR* name, GFAttrStore store, GFAttrSlot slot,
                    const GFAttrTable& rows, GFAttrHook hook = GF_AH_NONE) {
  // The store tells how to get from the outer record to the one the nested rows describe:
  // GF_AS_INLINE uses the slot's address as that record, GF_AS_RECORD finds a pointer there. A
  // wrong choice makes the nested slots read the pointer's own bytes as the record.
  return Row(name, -1, GF_AF_NONE, store, slot, GF_AW_GROUP).group(rows).hook(hook);
}
/* A row that the statement reads and builds and the writer writes by their own code. */
constexpr Row hooked(const WCHAR* name, int16_t id, GFAttrForm form, GFAttrStore store,
                     GFAttrSlot slot, GFAttrHook hook) {
  // The hook picks the code that handles the row. Space, answer and effect are left unset, so a
  // row that Describe should answer adds answer(), as slideup and band do with GF_AA_HOOK.
  return Row(name, id, form, store, slot, GF_AW_HOOK).hook(hook).skip();
}

// These slots treat the address they get as a GFObject, and whole() passes the object's own
// address on unchanged. The common header must therefore lie at the very start of each record
// whose table uses COMMON or POSITION.
#define OBJ(m) GF_SLOT(GFObject, m)

/* Describe answers SIZETODISPLAY and RIGHTTOLEFT of no type by these rows. */
constexpr GFAttrDesc common_rows[] = {
    Row(u"name", -1, GF_AF_NAME, GF_AS_PTR, OBJ(name), GF_AW_RAW).space(AFTER).skip().answer(GF_AA_TEXT),
    header_attr(u"visible", OBJ(visible), GF_ATTR_INT).answer(GF_AA_ATTR_ONE).effect(GF_AE_GRID),
    header_attr(u"pointer", OBJ(pointer), GF_ATTR_POINTER).effect(GF_AE_POINTER),
    header_attr(u"tag", OBJ(tag), GF_ATTR_STRING).effect(GF_AE_QUIET),
    object_flag(u"moveable", GF_AF_INT, GF_OF_MOVEABLE, GF_AW_ONE)
        .answer(GF_AA_FLAG)
        .also(GF_AE_POINTER),
    object_flag(u"sizetodisplay", GF_AF_INT, GF_OF_SIZETODISPLAY, GF_AW_ONE),
    object_flag(u"resizeable", GF_AF_INT, GF_OF_RESIZEABLE, GF_AW_ONE)
        .answer(GF_AA_FLAG)
        .also(GF_AE_POINTER),
    object_flag(u"righttoleft", GF_AF_INT, GF_OF_RIGHTTOLEFT, GF_AW_ONE),
    object_flag(u"slideleft", GF_AF_BOOL, GF_OF_SLIDELEFT, GF_AW_YES)
        .answer(GF_AA_YESNO)
        .also(GF_AE_PLACE),
    object_flag(u"height.autosize", GF_AF_BOOL, GF_OF_HEIGHT_AUTOSIZE, GF_AW_YES)
        .answer(GF_AA_YESNO)
        .also(GF_AE_FULL_RELAYOUT),
    object_flag(u"hidesnaked", GF_AF_INT, GF_OF_HIDESNAKED, GF_AW_ONE).answer(GF_AA_FLAG),
    hooked(u"slideup", -1, GF_AF_SLIDE, GF_AS_FLAG16, OBJ(flags), GF_AH_SLIDEUP).answer(GF_AA_HOOK),
    hooked(u"band", -1, GF_AF_BAND, GF_AS_NONE, OBJ(band), GF_AH_BAND).answer(GF_AA_HOOK),
};
// Defined as a constexpr table here, before the macros that use it, because group() reads its
// pointer and count while the type tables are being evaluated at compile time.
constexpr GFAttrTable common_table = TABLE(common_rows);

// Kept apart from the common rows because the types write them at different places: compute puts
// them after its color, the rectangle after its background. The line has none of them, since its
// end points take their place. Horizontal and vertical values carry different units, so x and
// width use H, y and height use V.
constexpr GFAttrDesc position_rows[] = {
    header_attr(u"x", OBJ(x), GF_ATTR_INT, H).effect(GF_AE_EXTENT | GF_AE_GRID | GF_AE_PLACE),
    header_attr(u"y", OBJ(y), GF_ATTR_INT, V).effect(GF_AE_PLACE),
    header_attr(u"height", OBJ(height), GF_ATTR_INT, V).effect(GF_AE_PICTURE),
    /* horizontal units, none in a rich-text Gridform (the statement says) */
    header_attr(u"width", OBJ(width), GF_ATTR_INT, H)
        .hook(GF_AH_OBJECT_WIDTH)
        .effect(GF_AE_EXTENT | GF_AE_GRID | GF_AE_PLACE | GF_AE_WRAP | GF_AE_PICTURE),
};
constexpr GFAttrTable position_table = TABLE(position_rows);

// The order here sets the order of the written text and nothing else. Each row picks its slot by
// index constant, so the rows need not follow the order of the slots array in the font record.
constexpr GFAttrDesc font_rows[] = {
    role_attr(u"font.charset", &font_slot<GF_FONT_CHARSET>),
    role_attr(u"font.face", &font_slot<GF_FONT_FACE>),
    role_attr(u"font.family", &font_slot<GF_FONT_FAMILY>),
    role_attr(u"font.height", &font_slot<GF_FONT_HEIGHT>),
    role_attr(u"font.italic", &font_slot<GF_FONT_ITALIC>),
    role_attr(u"font.pitch", &font_slot<GF_FONT_PITCH>),
    role_attr(u"font.strikethrough", &font_slot<GF_FONT_STRIKETHROUGH>),
    role_attr(u"font.weight", &font_slot<GF_FONT_WEIGHT>),
    role_attr(u"font.width", &font_slot<GF_FONT_WIDTH>),
    role_attr(u"font.underline", &font_slot<GF_FONT_UNDERLINE>),
    role_attr(u"font.escapement", &font_slot<GF_FONT_ESCAPEMENT>),
    role_attr(u"font.orientation", &font_slot<GF_FONT_ORIENTATION>),
};
constexpr GFAttrTable font_table = TABLE(font_rows);

// The slots are relative to the background attributes and not to an object, so the same two rows
// serve each type that holds such a member. The step from the object to the member is made by the
// slot of the enclosing group row; pen and brush work alike.
constexpr GFAttrDesc background_rows[] = {
    role_attr(u"background.mode", GF_SLOT(GFBackgroundAttrs, mode)),
    role_attr(u"background.color", GF_SLOT(GFBackgroundAttrs, color)),
};
constexpr GFAttrTable background_table = TABLE(background_rows);

constexpr GFAttrDesc pen_rows[] = {
    role_attr(u"pen.style", GF_SLOT(GFPenAttrs, style)),
    role_attr(u"pen.width", GF_SLOT(GFPenAttrs, width)),
    role_attr(u"pen.color", GF_SLOT(GFPenAttrs, color)),
};
constexpr GFAttrTable pen_table = TABLE(pen_rows);

constexpr GFAttrDesc brush_rows[] = {
    role_attr(u"brush.hatch", GF_SLOT(GFBrushAttrs, hatch)),
    role_attr(u"brush.color", GF_SLOT(GFBrushAttrs, color)),
};
constexpr GFAttrTable brush_table = TABLE(brush_rows);

// The arguments are a plain text and not a root, which is why that row is spelled out instead of
// using header_attr. It has no id either and is marked skip() like its neighbours.
constexpr GFAttrDesc link_rows[] = {
    header_attr(u"html.link", GF_SLOT(GFHtmlLink, link), GF_ATTR_STRING),
    Row(u"html.linkArgs", -1, GF_AF_TEXT, GF_AS_PTR, GF_SLOT(GFHtmlLink, args_text), GF_AW_TEXT)
        .space(AROUND)
        .skip()
        .answer(GF_AA_TEXT),
    header_attr(u"html.linkTarget", GF_SLOT(GFHtmlLink, target), GF_ATTR_STRING),
};
constexpr GFAttrTable link_table = TABLE(link_rows);

// The group's slot is whole(), so the nested rows see the object's own address. The macro keeps
// the group identical in each type's table while its place in the list decides where it is
// written.
#define COMMON group(u"common", GF_AS_INLINE, whole, common_table)
#define POSITION group(u"position", GF_AS_INLINE, whole, position_table)
// The font is reached through a pointer (GF_AS_RECORD), while background, pen and brush lie inside
// the object. The hook has a second use: group_member finds the type's font member by it, so a
// table without this row, or a row with another hook, leaves that member null in the type's
// description.
#define FONT(T) group(u"font", GF_AS_RECORD, GF_SLOT(T, font), font_table, GF_AH_FONT)
#define BACKGROUND(T) \
  group(u"background", GF_AS_INLINE, GF_SLOT(T, background), background_table, GF_AH_BACKGROUND)
#define PEN(T) group(u"pen", GF_AS_INLINE, GF_SLOT(T, pen), pen_table, GF_AH_PEN)
#define BRUSH(T) group(u"brush", GF_AS_INLINE, GF_SLOT(T, brush), brush_table, GF_AH_BRUSH)
// Like the font, the link is a separate record reached through a pointer, so an object without a
// link has no link record for the nested rows to work on.
#define LINK(T) group(u"html.link", GF_AS_RECORD, GF_SLOT(T, link), link_table, GF_AH_LINK)
// The keyword id is a parameter because each type has its own id for the same word; the member
// name is the same in every record that uses the macro.
#define VALUE_IS_HTML(T, id) \
  attr(u"html.valueishtml", id, GF_SLOT(T, value_is_html), GF_ATTR_BOOL)
#define APPENDED_HTML(T, id) \
  attr(u"html.appendedhtml", id, GF_SLOT(T, appended_html), GF_ATTR_STRING)
// The bit lives in the common flag word, but the row is not among the common rows because only
// compute and column list it. also() adds the rich-text effect to the redraw preset of
// object_flag.
#define WIDTH_AUTOSIZE                                                             \
  object_flag(u"width.autosize", GF_AF_BOOL, GF_OF_WIDTH_AUTOSIZE, GF_AW_YES) \
      .answer(GF_AA_RICH_FLAG)                                                     \
      .also(GF_AE_RICH_ONLY)

/* The common header's rows alone, as Describe answers them for every type. */
constexpr GFAttrDesc header_rows[] = {COMMON, POSITION};

// S is defined again for each record and undefined after its table. A row moved to another table
// then fails to compile if the new record lacks the member, instead of quietly addressing the old
// record.
#define S(m) GF_SLOT(GFComputeObject, m)
// Roots that change nothing but the look keep attr()'s empty effect, while expression asks for a
// recalculation and border for a new extent and placement. The last row has no slot and no read
// form: it exists so that Describe can find the name and pass it to the hook.
constexpr GFAttrDesc compute_rows[] = {
    COMMON,
    FONT(GFComputeObject),
    BACKGROUND(GFComputeObject),
    attr(u"color", GFKW_COMPUTE_COLOR, S(color), GF_ATTR_INT),
    POSITION,
    /* typed by the statement after the expression */
    attr(u"format", GFKW_COMPUTE_FORMAT, S(format), GF_ATTR_FORMAT).skip(),
    attr(u"expression", GFKW_COMPUTE_EXPRESSION, S(expression), GF_ATTR_ANY)
        .effect(GF_AE_RECALCULATE),
    attr(u"alignment", GFKW_COMPUTE_ALIGNMENT, S(alignment), GF_ATTR_INT),
    attr(u"border", GFKW_COMPUTE_BORDER, S(border), GF_ATTR_INT).effect(GF_AE_EXTENT | GF_AE_PLACE),
    LINK(GFComputeObject),
    yes_no(u"crosstab.repeat", GFKW_COMPUTE_CROSSTAB_REPEAT, GF_AS_I16, S(crosstab_repeat),
           GF_AW_YESNO)
        .answer(GF_AA_NONE),
    yes_no(u"lineremove", GFKW_COMPUTE_LINEREMOVE, GF_AS_I16, S(line_remove), GF_AW_YES)
        .answer(GF_AA_RICH_YESNO)
        .also(GF_AE_RICH_ONLY),
    yes_no(u"multiline", GFKW_COMPUTE_MULTILINE, GF_AS_I16, S(multiline), GF_AW_YES)
        .answer(GF_AA_RICH_YESNO)
        .also(GF_AE_RICH_ONLY),
    WIDTH_AUTOSIZE,
    VALUE_IS_HTML(GFComputeObject, GFKW_COMPUTE_HTML_VALUEISHTML),
    APPENDED_HTML(GFComputeObject, GFKW_COMPUTE_HTML_APPENDEDHTML),
    /* the data type of the expression, answered by Describe alone */
    Row(u"coltype", GFKW_COMPUTE_COLTYPE, GF_AF_NONE, GF_AS_NONE, nullptr, GF_AW_NEVER)
        .hook(GF_AH_COLTYPE)
        .skip()
        .answer(GF_AA_HOOK),
};
#undef S

#define S(m) GF_SLOT(GFTextObject, m)
// border and color sit before the position rows here, whereas compute has color before them and
// border after. Such differences are the written order of each type and are to be kept when rows
// are edited.
constexpr GFAttrDesc text_rows[] = {
    COMMON,
    FONT(GFTextObject),
    BACKGROUND(GFTextObject),
    attr(u"color", GFKW_TEXT_COLOR, S(color), GF_ATTR_INT),
    attr(u"alignment", GFKW_TEXT_ALIGNMENT, S(alignment), GF_ATTR_INT),
    attr(u"border", GFKW_TEXT_BORDER, S(border), GF_ATTR_INT).effect(GF_AE_EXTENT | GF_AE_PLACE),
    POSITION,
    /* required: an empty text (no root) is written as such */
    attr(u"text", GFKW_TEXT_TEXT, S(text), GF_ATTR_STRING).rule(GF_AW_ATTR_ALWAYS),
    LINK(GFTextObject),
    VALUE_IS_HTML(GFTextObject, GFKW_TEXT_HTML_VALUEISHTML),
    APPENDED_HTML(GFTextObject, GFKW_TEXT_HTML_APPENDEDHTML),
};
#undef S

#define S(m) GF_SLOT(GFBitmapObject, m)
// Roots that decide which picture is shown or how it is prepared carry GF_AE_PICTURE; invert and
// border do not. A new row that influences the picture needs that effect too, or Modify would
// leave the old picture in use.
constexpr GFAttrDesc bitmap_rows[] = {
    COMMON,
    attr(u"filename", GFKW_BITMAP_FILENAME, S(file_name), GF_ATTR_STRING).also(GF_AE_PICTURE),
    POSITION,
    attr(u"stretch", GFKW_BITMAP_STRETCH, S(stretch), GF_ATTR_INT)
        .also(GF_AE_PICTURE)
        .answer(GF_AA_NONE),
    attr(u"border", GFKW_BITMAP_BORDER, S(border), GF_ATTR_INT).effect(GF_AE_EXTENT | GF_AE_PLACE),
    LINK(GFBitmapObject),
    attr(u"invert", GFKW_BITMAP_INVERT, S(invert), GF_ATTR_INT),
    attr(u"transparentcolor", GFKW_BITMAP_TRANSPARENTCOLOR, S(transparent_color), GF_ATTR_INT)
        .also(GF_AE_PICTURE),
    attr(u"rotation", GFKW_BITMAP_ROTATION, S(rotation), GF_ATTR_INT).also(GF_AE_PICTURE),
    attr(u"page", GFKW_BITMAP_PAGE, S(page), GF_ATTR_INT).also(GF_AE_PICTURE),
    APPENDED_HTML(GFBitmapObject, GFKW_BITMAP_HTML_APPENDEDHTML),
};
#undef S

/* Rectangle and ellipse; the roundrectangle adds its corner size. */
constexpr GFAttrDesc box_rows[] = {
    COMMON,
    PEN(GFRectangleObject),
    BRUSH(GFRectangleObject),
    BACKGROUND(GFRectangleObject),
    POSITION,
};

#define S(m) GF_SLOT(GFRoundRectangleObject, m)
// The first five rows match the box rows, but with slots of this record. The corner size is
// measured, so height takes the vertical unit and width the horizontal one, as in the position
// rows.
constexpr GFAttrDesc round_rows[] = {
    COMMON,
    PEN(GFRoundRectangleObject),
    BRUSH(GFRoundRectangleObject),
    BACKGROUND(GFRoundRectangleObject),
    POSITION,
    attr(u"ellipseheight", GFKW_RRECT_ELLIPSEHEIGHT, S(ellipse_height), GF_ATTR_INT, V),
    attr(u"ellipsewidth", GFKW_RRECT_ELLIPSEWIDTH, S(ellipse_width), GF_ATTR_INT, H),
};
#undef S

#define S(m) GF_SLOT(GFLineObject, m)
// There is no POSITION group, because the two end points say where the line lies. Only the
// horizontal ends carry GF_AE_EXTENT. Having neither border nor alignment roots, the type gets
// null for both members from root_member.
constexpr GFAttrDesc line_rows[] = {
    COMMON,
    BACKGROUND(GFLineObject),
    PEN(GFLineObject),
    attr(u"x1", GFKW_LINE_X1, S(x1), GF_ATTR_INT, H).effect(GF_AE_EXTENT),
    attr(u"y1", GFKW_LINE_Y1, S(y1), GF_ATTR_INT, V),
    attr(u"x2", GFKW_LINE_X2, S(x2), GF_ATTR_INT, H).effect(GF_AE_EXTENT),
    attr(u"y2", GFKW_LINE_Y2, S(y2), GF_ATTR_INT, V),
};
#undef S

#define S(m) GF_SLOT(GFGroupBoxObject, m)
// Has a font and a text like the text object, but its text follows attr()'s normal rule, so it is
// not forced out when there is no root.
constexpr GFAttrDesc groupbox_rows[] = {
    COMMON,
    FONT(GFGroupBoxObject),
    BACKGROUND(GFGroupBoxObject),
    attr(u"color", GFKW_GROUPBOX_COLOR, S(color), GF_ATTR_INT),
    attr(u"border", GFKW_GROUPBOX_BORDER, S(border), GF_ATTR_INT).effect(GF_AE_EXTENT | GF_AE_PLACE),
    POSITION,
    attr(u"text", GFKW_GROUPBOX_TEXT, S(text), GF_ATTR_STRING),
};
#undef S

#define S(m) GF_SLOT(GFReportObject, m)
// trail_footer and newpage are two bits of the same report_flags word, so setting one has to keep
// the other. Both add a full relayout to the redraw preset. criteria and dataobject are plain
// texts, not roots.
constexpr GFAttrDesc report_rows[] = {
    COMMON,
    POSITION,
    attr(u"border", GFKW_REPORT_BORDER, S(border), GF_ATTR_INT).effect(GF_AE_EXTENT | GF_AE_PLACE),
    /* written both ways: off is only kept by a Gridform of processing 5 (the statement
       decides) */
    yes_no(u"trail_footer", GFKW_REPORT_TRAIL_FOOTER, GF_AS_FLAG16, S(report_flags), GF_AW_YESNO,
           GF_RF_TRAIL_FOOTER)
        .skip()
        .also(GF_AE_FULL_RELAYOUT),
    yes_no(u"newpage", GFKW_REPORT_NEWPAGE, GF_AS_FLAG16, S(report_flags), GF_AW_YES,
           GF_RF_NEWPAGE)
        .also(GF_AE_FULL_RELAYOUT),
    text(u"criteria", GFKW_REPORT_CRITERIA, S(criteria)),
    text(u"dataobject", GFKW_REPORT_DATAOBJECT, S(data_object)),
    Row(u"nest_arguments", GFKW_REPORT_NEST_ARGUMENTS, GF_AF_NEST, GF_AS_PTR, S(nest_arguments),
        GF_AW_HOOK)
        .hook(GF_AH_NEST)
        .answer(GF_AA_HOOK),
};
#undef S

#define S(m) GF_SLOT(GFOleObject, m)
// displaytype and activation default to 1 and contentsallowed to 2; the other integers keep the
// default 0. A statement that leaves these words out therefore does not give zero for those three.
// range and type are 16-bit members and narrow their range to match.
constexpr GFAttrDesc ole_rows[] = {
    COMMON,
    POSITION,
    attr(u"border", GFKW_OLE_BORDER, S(border), GF_ATTR_INT)
        .effect(GF_AE_EXTENT | GF_AE_PLACE)
        .answer(GF_AA_NONE),
    attr(u"groupby", GFKW_OLE_GROUPBY, S(group_by), GF_EK_STATEMENT_LIST),
    attr(u"target", GFKW_OLE_TARGET, S(target), GF_EK_STATEMENT_LIST),
    text(u"clientname", GFKW_OLE_CLIENTNAME, S(client_name)),
    num(u"range", GFKW_OLE_RANGE, GF_AS_I16, S(range)).range(I16_MIN, I16_MAX),
    num(u"displaytype", GFKW_OLE_DISPLAYTYPE, GF_AS_I32, S(display_type)).dflt(1),
    num(u"activation", GFKW_OLE_ACTIVATION, GF_AS_I32, S(activation)).dflt(1),
    num(u"contentsallowed", GFKW_OLE_CONTENTSALLOWED, GF_AS_I32, S(contents_allowed)).dflt(2),
    num(u"linkupdateoptions", GFKW_OLE_LINKUPDATEOPTIONS, GF_AS_I32, S(link_update_options)),
    num(u"binaryindex", GFKW_OLE_BINARYINDEX, GF_AS_I32, S(binary_index)),
    /* an integer here, refused by every other statement */
    num(u"type", GFKW_OLE_TYPE, GF_AS_I16, S(ole_type), GF_AW_INT_CHANGED)
        .range(I16_MIN, I16_MAX),
};
#undef S

#define S(m) GF_SLOT(GFButtonObject, m)
// The two yes/no rows share button_flags under different bits. Only defaultpicture asks for a
// space on both sides; the rest of the table relies on the space after each value. color carries
// GF_AE_PICTURE here, unlike in the other types.
constexpr GFAttrDesc button_rows[] = {
    COMMON,
    FONT(GFButtonObject),
    BACKGROUND(GFButtonObject),
    attr(u"filename", GFKW_BUTTON_FILENAME, S(file_name), GF_ATTR_STRING).also(GF_AE_PICTURE),
    attr(u"action", GFKW_BUTTON_ACTION, S(action), GF_ATTR_INT),
    attr(u"vtextalign", GFKW_BUTTON_VTEXTALIGN, S(vtext_align), GF_ATTR_INT),
    attr(u"htextalign", GFKW_BUTTON_HTEXTALIGN, S(htext_align), GF_ATTR_INT),
    POSITION,
    attr(u"color", GFKW_BUTTON_COLOR, S(color), GF_ATTR_INT).also(GF_AE_PICTURE),
    attr(u"text", GFKW_BUTTON_TEXT, S(text), GF_ATTR_STRING),
    yes_no(u"defaultpicture", GFKW_BUTTON_DEFAULTPICTURE, GF_AS_FLAG16, S(button_flags),
           GF_AW_YESNO, GF_BF_DEFAULTPICTURE)
        .space(AROUND)
        .answer(GF_AA_FLAG),
    yes_no(u"suppresseventprocessing", GFKW_BUTTON_SUPPRESSEVENTPROCESSING, GF_AS_FLAG16,
           S(button_flags), GF_AW_YESNO, GF_BF_SUPPRESSEVENTS)
        .answer(GF_AA_FLAG),
    attr(u"border", GFKW_BUTTON_BORDER, S(border), GF_ATTR_INT)
        .effect(GF_AE_EXTENT | GF_AE_PLACE)
        .answer(GF_AA_NONE),
    attr(u"transparentcolor", GFKW_BUTTON_TRANSPARENTCOLOR, S(transparent_color), GF_ATTR_INT)
        .also(GF_AE_PICTURE),
    attr(u"rotation", GFKW_BUTTON_ROTATION, S(rotation), GF_ATTR_INT).also(GF_AE_PICTURE),
    attr(u"page", GFKW_BUTTON_PAGE, S(page), GF_ATTR_INT).also(GF_AE_PICTURE),
};
#undef S

#define S(m) GF_SLOT(GFTableBlobObject, m)
// table and keyclause use GF_AW_TEXT_ALWAYS, so they appear in the statement even when the text is
// empty. id goes through the column-id hook, and Describe still answers it as a number because the
// row adds that answer.
constexpr GFAttrDesc tableblob_rows[] = {
    COMMON,
    hooked(u"id", GFKW_TABLEBLOB_ID, GF_AF_INT, GF_AS_I16, S(column_id), GF_AH_COLUMN_ID)
        .answer(GF_AA_NUMBER),
    POSITION,
    text(u"table", GFKW_TABLEBLOB_TABLE, S(table), GF_AW_TEXT_ALWAYS).answer(GF_AA_ESCAPED),
    text(u"keyclause", GFKW_TABLEBLOB_KEYCLAUSE, S(key_clause), GF_AW_TEXT_ALWAYS)
        .answer(GF_AA_ESCAPED),
    attr(u"template", GFKW_TABLEBLOB_TEMPLATE, S(template_name), GF_ATTR_STRING),
    attr(u"oleclass", GFKW_TABLEBLOB_OLECLASS, S(ole_class), GF_ATTR_STRING),
    /* an expression of any kind, kept only as a string (the statement decides) */
    attr(u"clientname", GFKW_TABLEBLOB_CLIENTNAME, S(client_name), GF_ATTR_ANY).skip(),
    attr(u"border", GFKW_TABLEBLOB_BORDER, S(border), GF_ATTR_INT).effect(GF_AE_EXTENT | GF_AE_PLACE),
};
#undef S

#define S(m) GF_SLOT(GFCrosstabObject, m)
// The one object type here without COMMON or POSITION. The band row has no slot and is never
// written; it makes the keyword acceptable to the reader, while the type's closing text supplies
// the band on output.
constexpr GFAttrDesc crosstab_rows[] = {
    /* read where it is given; written by the type's closing text */
    Row(u"band", GFKW_CROSSTAB_BAND, GF_AF_BAND, GF_AS_NONE, nullptr, GF_AW_NEVER).skip(),
    attr(u"columns", GFKW_CROSSTAB_COLUMNS, S(columns), GF_EK_STATEMENT_LIST),
    attr(u"rows", GFKW_CROSSTAB_ROWS, S(rows), GF_EK_STATEMENT_LIST),
    attr(u"values", GFKW_CROSSTAB_VALUES, S(values), GF_EK_STATEMENT_LIST),
    Row(u"sourcenames", GFKW_CROSSTAB_SOURCENAMES, GF_AF_TEXT, GF_AS_PTR, S(source_names),
        GF_AW_HOOK)
        .hook(GF_AH_SOURCE_NAMES),
    yes_no(u"crosstabonly", GFKW_CROSSTAB_CROSSTABONLY, GF_AS_U8, S(crosstab_only), GF_AW_YESNO),
};
#undef S

#define S(m) GF_SLOT(GFGraphTextAttrs, m)
// Same idea as font_slot, but the array is a member of the text part's attributes and not of a
// font record, so the record passed in must be a GFGraphTextAttrs.
template <int I>
void* part_font_slot(const void* record) {
  return &((GFGraphTextAttrs*)const_cast<void*>(record))->font[I];
}
// name must be a plain, unprefixed literal, because it is joined to u"font." by literal
// concatenation. PART_FONT("face", FACE, ...) gives the name u"font.face" and the id
// GFKW_GRTEXT_FONT_FACE. The macro passes no unit, which is why font.width is written out with H.
#define PART_FONT(name, id, slot, kind) \
  attr(u"font." name, GFKW_GRTEXT_FONT_##id, &part_font_slot<slot>, kind)
/* The attributes of one graph text part, written under the part's prefix. */
constexpr GFAttrDesc graph_text_rows[] = {
    attr(u"alignment", GFKW_GRTEXT_ALIGNMENT, S(alignment), GF_ATTR_INT),
    attr(u"autosize", GFKW_GRTEXT_AUTOSIZE, S(autosize), GF_ATTR_INT),
    attr(u"backcolor", GFKW_GRTEXT_BACKCOLOR, S(back_color), GF_ATTR_INT),
    PART_FONT("charset", CHARSET, GF_FONT_CHARSET, GF_ATTR_INT),
    PART_FONT("face", FACE, GF_FONT_FACE, GF_ATTR_STRING),
    PART_FONT("family", FAMILY, GF_FONT_FAMILY, GF_ATTR_INT),
    PART_FONT("height", HEIGHT, GF_FONT_HEIGHT, GF_ATTR_INT),
    PART_FONT("italic", ITALIC, GF_FONT_ITALIC, GF_ATTR_INT),
    PART_FONT("pitch", PITCH, GF_FONT_PITCH, GF_ATTR_INT),
    PART_FONT("strikethrough", STRIKETHROUGH, GF_FONT_STRIKETHROUGH, GF_ATTR_INT),
    PART_FONT("weight", WEIGHT, GF_FONT_WEIGHT, GF_ATTR_INT),
    attr(u"font.width", GFKW_GRTEXT_FONT_WIDTH, &part_font_slot<GF_FONT_WIDTH>, GF_ATTR_INT, H),
    PART_FONT("underline", UNDERLINE, GF_FONT_UNDERLINE, GF_ATTR_INT),
    PART_FONT("escapement", ESCAPEMENT, GF_FONT_ESCAPEMENT, GF_ATTR_INT),
    PART_FONT("orientation", ORIENTATION, GF_FONT_ORIENTATION, GF_ATTR_INT),
    attr(u"format", GFKW_GRTEXT_FORMAT, S(format), GF_ATTR_STRING),
    attr(u"textcolor", GFKW_GRTEXT_TEXTCOLOR, S(text_color), GF_ATTR_INT),
    attr(u"displayexpression", GFKW_GRTEXT_DISPLAYEXPRESSION, S(display_expression),
         GF_ATTR_STRING),
};
#undef PART_FONT
#undef S

// One instance per axis slot constant, used by the AXIS rows. As with the fonts, rows and slots
// are tied by the constant and not by position.
template <int I>
void* axis_slot(const void* record) {
  return &((GFGraphAxis*)const_cast<void*>(record))->slots[I];
}
/* An axis word, read after the axis prefix by its name (written under the prefix too). */
#define AXIS(name, slot, value_kind) \
  Row(u"" name, -1, GF_AF_ATTR, GF_AS_PTR, &axis_slot<GF_AXIS_##slot>, GF_AW_ATTR).kind(value_kind)
/* The words of one graph axis, in record order. */
constexpr GFAttrDesc graph_axis_rows[] = {
    AXIS("autoscale", AUTOSCALE, GF_ATTR_INT),
    AXIS("displayeverynlabels", DISPLAYEVERYNLABELS, GF_ATTR_INT),
    AXIS("droplines", DROPLINES, GF_ATTR_INT),
    AXIS("frame", FRAME, GF_ATTR_INT),
    AXIS("label", LABEL, GF_ATTR_STRING),
    AXIS("majordivisions", MAJORDIVISIONS, GF_ATTR_INT),
    AXIS("majorgridline", MAJORGRIDLINE, GF_ATTR_INT),
    AXIS("majortic", MAJORTIC, GF_ATTR_INT),
    AXIS("maximumvalue", MAXIMUMVALUE, GF_ATTR_NUMBER),
    AXIS("minimumvalue", MINIMUMVALUE, GF_ATTR_NUMBER),
    AXIS("maxvaldatetime", MAXVALDATETIME, GF_ATTR_DATETIME),
    AXIS("minvaldatetime", MINVALDATETIME, GF_ATTR_DATETIME),
    AXIS("minordivisions", MINORDIVISIONS, GF_ATTR_INT),
    AXIS("minorgridline", MINORGRIDLINE, GF_ATTR_INT),
    AXIS("minortic", MINORTIC, GF_ATTR_INT),
    AXIS("originline", ORIGINLINE, GF_ATTR_INT),
    AXIS("primaryline", PRIMARYLINE, GF_ATTR_INT),
    AXIS("roundto", ROUNDTO, GF_ATTR_NUMBER),
    AXIS("roundtounit", ROUNDTOUNIT, GF_ATTR_INT),
    AXIS("scaletype", SCALETYPE, GF_ATTR_INT),
    AXIS("scalevalue", SCALEVALUE, GF_ATTR_INT),
    AXIS("secondaryline", SECONDARYLINE, GF_ATTR_INT),
    AXIS("shadebackedge", SHADEBACKEDGE, GF_ATTR_INT),
};
#undef AXIS

// Slots from the graph record itself. The text parts and axes inside it are described by the
// tables above, whose slots start from the address of the part and not of the graph.
#define S(m) GF_SLOT(GFGraphObject, m)
/* A text part or an axis of the graph: written under its prefix, built by the statement. */
constexpr Row graph_part(const WCHAR* prefix, GFAttrSlot slot, GFAttrHook hook) {
  // The name holds the prefix, dot included, to which the words of the part's own table are added.
  // With title.dispattr. and the word alignment the full name is title.dispattr.alignment. The
  // hook tells whether the slot's address is a text part or an axis.
  return Row(prefix, -1, GF_AF_NONE, GF_AS_INLINE, slot, GF_AW_HOOK).hook(hook).skip();
}
// Three text parts stand here: title, pie and legend. The texts of the axes lie inside the axis
// records and are reached through the three axis rows. The keyword rows category, series and
// values are roots of their own, distinct from the axis prefixes that end in a dot.
constexpr GFAttrDesc graph_rows[] = {
    COMMON,
    POSITION,
    attr(u"graphtype", GFKW_GRAPH_GRAPHTYPE, S(graph_type), GF_ATTR_INT),
    attr(u"title", GFKW_GRAPH_TITLE, S(title), GF_ATTR_STRING),
    graph_part(u"title.dispattr.", S(title_text), GF_AH_GRAPH_TEXT),
    graph_part(u"pie.dispattr.", S(pie_text), GF_AH_GRAPH_TEXT),
    attr(u"backcolor", GFKW_GRAPH_BACKCOLOR, S(back_color), GF_ATTR_INT),
    attr(u"border", GFKW_GRAPH_BORDER, S(border), GF_ATTR_INT).effect(GF_AE_EXTENT | GF_AE_PLACE),
    attr(u"color", GFKW_GRAPH_COLOR, S(color), GF_ATTR_INT),
    attr(u"depth", GFKW_GRAPH_DEPTH, S(depth), GF_ATTR_INT),
    attr(u"elevation", GFKW_GRAPH_ELEVATION, S(elevation), GF_ATTR_INT),
    attr(u"legend", GFKW_GRAPH_LEGEND, S(legend), GF_ATTR_INT),
    graph_part(u"legend.dispattr.", S(legend_text), GF_AH_GRAPH_TEXT),
    attr(u"overlappercent", GFKW_GRAPH_OVERLAPPERCENT, S(overlap_percent), GF_ATTR_INT),
    attr(u"perspective", GFKW_GRAPH_PERSPECTIVE, S(perspective), GF_ATTR_INT),
    attr(u"rotation", GFKW_GRAPH_ROTATION, S(rotation), GF_ATTR_INT),
    attr(u"shadecolor", GFKW_GRAPH_SHADECOLOR, S(shade_color), GF_ATTR_INT),
    attr(u"spacing", GFKW_GRAPH_SPACING, S(spacing), GF_ATTR_INT),
    attr(u"series", GFKW_GRAPH_SERIES, S(series), GF_EK_STATEMENT_LIST),
    attr(u"series.sort", GFKW_GRAPH_SERIES_SORT, S(series_sort), GF_ATTR_INT),
    attr(u"category", GFKW_GRAPH_CATEGORY, S(category), GF_EK_STATEMENT_LIST),
    attr(u"category.sort", GFKW_GRAPH_CATEGORY_SORT, S(category_sort), GF_ATTR_INT),
    attr(u"values", GFKW_GRAPH_VALUES, S(values), GF_EK_STATEMENT_LIST).effect(GF_AE_RECALCULATE),
    graph_part(u"series.", S(series_axis), GF_AH_GRAPH_AXIS),
    graph_part(u"category.", S(category_axis), GF_AH_GRAPH_AXIS),
    graph_part(u"values.", S(values_axis), GF_AH_GRAPH_AXIS),
    num(u"range", GFKW_GRAPH_RANGE, GF_AS_I16, S(range))
        .range(I16_MIN, I16_MAX)
        .space(BEFORE)
        .also(GF_AE_DEPENDENCIES),
};
#undef S

/* The settings records of the column edit styles (the statement builds the rest of a
 * style from its keywords and option bits). */
#define S(m) GF_SLOT(GFEditSettings, m)
// format is typed only once the table column is known, so the row is marked skip(). focusrectangle
// is on by default and uses GF_AW_NO, so default and rule have to change together.
constexpr GFAttrDesc edit_settings_rows[] = {
    /* typed by the table column */
    attr(u"edit.format", GFKW_COL_EDIT_FORMAT, S(format), GF_ATTR_FORMAT).skip(),
    yes_no(u"edit.focusrectangle", GFKW_COL_EDIT_FOCUSRECTANGLE, GF_AS_I16, S(focus_rectangle),
           GF_AW_NO)
        .dflt(1),
    yes_no(u"edit.siponfocus", GFKW_COL_EDIT_SIPONFOCUS, GF_AS_I16, S(sip_on_focus), GF_AW_YESNO),
};
constexpr GFAttrTable edit_settings_table = TABLE(edit_settings_rows);
#undef S

#define S(m) GF_SLOT(GFDdgfSettings, m)
// The three names are read as bare words and written raw, without quotes, so they use Row directly
// instead of text(). percentwidth defaults to 100, not to the zero a row starts with.
constexpr GFAttrDesc ddgf_settings_rows[] = {
    Row(u"ddgf.name", GFKW_COL_DDGF_NAME, GF_AF_WORD, GF_AS_PTR, S(name), GF_AW_RAW).space(AFTER),
    Row(u"ddgf.displaycolumn", GFKW_COL_DDGF_DISPLAYCOLUMN, GF_AF_WORD, GF_AS_PTR,
        S(display_column), GF_AW_RAW)
        .space(AFTER),
    Row(u"ddgf.datacolumn", GFKW_COL_DDGF_DATACOLUMN, GF_AF_WORD, GF_AS_PTR, S(data_column),
        GF_AW_RAW)
        .space(AFTER),
    num(u"ddgf.percentwidth", GFKW_COL_DDGF_PERCENTWIDTH, GF_AS_I16, S(percent_width))
        .range(I16_MIN, I16_MAX)
        .dflt(100),
};
constexpr GFAttrTable ddgf_settings_table = TABLE(ddgf_settings_rows);
#undef S

#define S(m) GF_SLOT(GFEditMaskSettings, m)
// The effects are set with effect(), which drops the redraw preset of num() for spinincr. Its
// change and that of spinrange switch spinning on and reach the mask editor. Unlike in the edit
// style, focusrectangle uses GF_AW_YESNO although it too defaults to on.
constexpr GFAttrDesc mask_settings_rows[] = {
    attr(u"editmask.mask", GFKW_COL_EDITMASK_MASK, S(mask), GF_ATTR_STRING).effect(GF_AE_MASK_EDITOR),
    text(u"editmask.spinrange", GFKW_COL_EDITMASK_SPINRANGE, S(spin_range))
        .effect(GF_AE_SPIN_ON | GF_AE_MASK_EDITOR),
    yes_no(u"editmask.focusrectangle", GFKW_COL_EDITMASK_FOCUSRECTANGLE, GF_AS_I16,
           S(focus_rectangle), GF_AW_YESNO)
        .dflt(1),
    yes_no(u"editmask.siponfocus", GFKW_COL_EDITMASK_SIPONFOCUS, GF_AS_I16, S(sip_on_focus),
           GF_AW_YESNO),
    num(u"editmask.spinincr", GFKW_COL_EDITMASK_SPININCR, GF_AS_I16, S(spin_increment))
        .range(I16_MIN, I16_MAX)
        .effect(GF_AE_SPIN_ON | GF_AE_MASK_EDITOR),
};
constexpr GFAttrTable mask_settings_table = TABLE(mask_settings_rows);
#undef S

/* The settings record of a style: found by the reader, built and written by the column
 * statement's and the writer's edit-style code. */
constexpr Row edit_settings(const WCHAR* name, const GFAttrTable& rows) {
  // The three rows made by this helper share one slot, the edit_settings pointer of the column.
  // What it points to depends on the column's style, so the nested rows may be applied only after
  // the style has been checked; otherwise they would read one settings record as another.
  return Row(name, -1, GF_AF_NONE, GF_AS_RECORD, GF_SLOT(GFColumnObject, edit_settings),
             GF_AW_NEVER)
      .group(rows)
      .hook(GF_AH_EDIT_STYLE)
      .skip();
}

// S means the column object from here to the end of the option tables; it is undefined before
// style_value and defined again, with the same meaning, for the column rows.
#define S(m) GF_SLOT(GFColumnObject, m)
/* The yes/no options of each edit style: bits of the column object's edit-style word, each
 * with its default (on where .dflt(1)). The statement builds the word from them and Describe
 * and Modify read and set them by keyword; the writer keeps its own order. */
constexpr Row option(const WCHAR* name, int16_t id, uint32_t bit) {
  // Built on yes_no, so an option has the range 0 to 1 and the redraw preset. A row that calls
  // effect() afterwards loses that preset, as editmask.autoskip does with GF_AE_PLACE_CELL.
  return yes_no(name, id, GF_AS_FLAG32, S(edit_style), GF_AW_NEVER, bit).skip();
}
// autoselect alone is on when the statement does not mention it. A style word built from defaults
// thus has that bit set and the other edit options clear.
constexpr GFAttrDesc edit_option_rows[] = {
    option(u"edit.autoselect", GFKW_COL_EDIT_AUTOSELECT, GF_ES_EDIT_AUTOSELECT).dflt(1),
    option(u"edit.password", GFKW_COL_EDIT_PASSWORD, GF_ES_EDIT_PASSWORD),
    option(u"edit.autohscroll", GFKW_COL_EDIT_AUTOHSCROLL, GF_ES_EDIT_AUTOHSCROLL),
    option(u"edit.autovscroll", GFKW_COL_EDIT_AUTOVSCROLL, GF_ES_EDIT_AUTOVSCROLL),
    option(u"edit.hscrollbar", GFKW_COL_EDIT_HSCROLLBAR, GF_ES_EDIT_HSCROLLBAR),
    option(u"edit.vscrollbar", GFKW_COL_EDIT_VSCROLLBAR, GF_ES_EDIT_VSCROLLBAR),
    option(u"edit.codetable", GFKW_COL_EDIT_CODETABLE, GF_ES_EDIT_CODETABLE),
    option(u"edit.validatecode", GFKW_COL_EDIT_VALIDATECODE, GF_ES_EDIT_VALIDATECODE),
    option(u"edit.displayonly", GFKW_COL_EDIT_DISPLAYONLY, GF_ES_EDIT_DISPLAYONLY),
    option(u"edit.nilisnull", GFKW_COL_EDIT_NILISNULL, GF_ES_EDIT_NILISNULL),
    option(u"edit.required", GFKW_COL_EDIT_REQUIRED, GF_ES_EDIT_REQUIRED),
};
// No row has dflt(1), so a drop-down list with no options given starts with these bits clear.
constexpr GFAttrDesc ddlb_option_rows[] = {
    option(u"ddlb.sorted", GFKW_COL_DDLB_SORTED, GF_ES_DDLB_SORTED),
    option(u"ddlb.allowedit", GFKW_COL_DDLB_ALLOWEDIT, GF_ES_DDLB_ALLOWEDIT),
    option(u"ddlb.autohscroll", GFKW_COL_DDLB_AUTOHSCROLL, GF_ES_DDLB_AUTOHSCROLL),
    option(u"ddlb.vscrollbar", GFKW_COL_DDLB_VSCROLLBAR, GF_ES_DDLB_VSCROLLBAR),
    option(u"ddlb.showlist", GFKW_COL_DDLB_SHOWLIST, GF_ES_DDLB_SHOWLIST),
    option(u"ddlb.useasborder", GFKW_COL_DDLB_USEASBORDER, GF_ES_DDLB_USEASBORDER),
    option(u"ddlb.nilisnull", GFKW_COL_DDLB_NILISNULL, GF_ES_DDLB_NILISNULL),
    option(u"ddlb.required", GFKW_COL_DDLB_REQUIRED, GF_ES_DDLB_REQUIRED),
};
// 3d and threed are separate keywords with separate bits, not aliases, so each one is read and set
// on its own. scale is on unless the statement turns it off; the radio buttons follow the same
// pattern.
constexpr GFAttrDesc checkbox_option_rows[] = {
    option(u"checkbox.lefttext", GFKW_COL_CHECKBOX_LEFTTEXT, GF_ES_CHECKBOX_LEFTTEXT),
    option(u"checkbox.3d", GFKW_COL_CHECKBOX_3D, GF_ES_CHECKBOX_3D),
    option(u"checkbox.threed", GFKW_COL_CHECKBOX_THREED, GF_ES_CHECKBOX_THREED),
    option(u"checkbox.scale", GFKW_COL_CHECKBOX_SCALE, GF_ES_CHECKBOX_SCALE).dflt(1),
};
constexpr GFAttrDesc radio_option_rows[] = {
    option(u"radiobuttons.lefttext", GFKW_COL_RADIOBUTTONS_LEFTTEXT, GF_ES_RADIO_LEFTTEXT),
    option(u"radiobuttons.3d", GFKW_COL_RADIOBUTTONS_3D, GF_ES_RADIO_3D),
    option(u"radiobuttons.threed", GFKW_COL_RADIOBUTTONS_THREED, GF_ES_RADIO_THREED),
    option(u"radiobuttons.scale", GFKW_COL_RADIOBUTTONS_SCALE, GF_ES_RADIO_SCALE).dflt(1),
};
// useasborder and autoretrieve default to on. The ddlb style has a useasborder too, but there it
// defaults to off, so the two tables cannot share rows.
constexpr GFAttrDesc ddgf_option_rows[] = {
    option(u"ddgf.allowedit", GFKW_COL_DDGF_ALLOWEDIT, GF_ES_DDGF_ALLOWEDIT),
    option(u"ddgf.autohscroll", GFKW_COL_DDGF_AUTOHSCROLL, GF_ES_DDGF_AUTOHSCROLL),
    option(u"ddgf.vscrollbar", GFKW_COL_DDGF_VSCROLLBAR, GF_ES_DDGF_VSCROLLBAR),
    option(u"ddgf.showlist", GFKW_COL_DDGF_SHOWLIST, GF_ES_DDGF_SHOWLIST),
    option(u"ddgf.hscrollbar", GFKW_COL_DDGF_HSCROLLBAR, GF_ES_DDGF_HSCROLLBAR),
    option(u"ddgf.hsplitscroll", GFKW_COL_DDGF_HSPLITSCROLL, GF_ES_DDGF_HSPLITSCROLL),
    option(u"ddgf.nilisnull", GFKW_COL_DDGF_NILISNULL, GF_ES_DDGF_NILISNULL),
    option(u"ddgf.required", GFKW_COL_DDGF_REQUIRED, GF_ES_DDGF_REQUIRED),
    option(u"ddgf.useasborder", GFKW_COL_DDGF_USEASBORDER, GF_ES_DDGF_USEASBORDER).dflt(1),
    option(u"ddgf.autoretrieve", GFKW_COL_DDGF_AUTORETRIEVE, GF_ES_DDGF_AUTORETRIEVE).dflt(1),
};
// autoskip, spin and codetable replace the redraw preset by effects on the mask editor or the
// cell. codetable also carries GF_AE_SPIN_ON, as spinrange and spinincr do, so changing any of the
// three has a say in spinning.
constexpr GFAttrDesc editmask_option_rows[] = {
    option(u"editmask.required", GFKW_COL_EDITMASK_REQUIRED, GF_ES_MASK_REQUIRED),
    option(u"editmask.autoskip", GFKW_COL_EDITMASK_AUTOSKIP, GF_ES_MASK_AUTOSKIP).effect(GF_AE_PLACE_CELL),
    option(u"editmask.spin", GFKW_COL_EDITMASK_SPIN, GF_ES_MASK_SPIN).effect(GF_AE_MASK_EDITOR | GF_AE_PLACE_CELL),
    option(u"editmask.readonly", GFKW_COL_EDITMASK_READONLY, GF_ES_MASK_READONLY),
    option(u"editmask.codetable", GFKW_COL_EDITMASK_CODETABLE, GF_ES_MASK_CODETABLE)
        .effect(GF_AE_SPIN_ON | GF_AE_MASK_EDITOR | GF_AE_PLACE_CELL),
    option(u"editmask.useformat", GFKW_COL_EDITMASK_USEFORMAT, GF_ES_MASK_USEFORMAT),
};
#undef S

/* The other keywords of the edit styles: read into the statement's draft and built into the
 * style by the column statement's own code (Describe and Modify answer and set them by
 * style, props/describe_column.cpp). */
constexpr Row style_value(const WCHAR* name, int16_t id, GFAttrForm form) {
  // With GF_AS_NONE and a null slot there is nowhere for generic code to store the value: the row
  // gives the reader the name, id and form, and the column statement takes it from the draft.
  return Row(name, id, form, GF_AS_NONE, nullptr, GF_AW_NEVER).skip();
}
constexpr Row style_int16(const WCHAR* name, int16_t id) {
  // These values end up in 16 bits, so the range is narrowed here. Rows made with style_value
  // directly keep the full int range.
  return style_value(name, id, GF_AF_INT).range(I16_MIN, I16_MAX);
}
// The form decides how the word is parsed: limits and case words have forms of their own, and the
// mode values are plain 16-bit integers. radiobuttons.columns is also read with the limit form
// although it is a count of columns.
constexpr GFAttrDesc style_value_rows[] = {
    style_value(u"checkbox.text", GFKW_COL_CHECKBOX_TEXT, GF_AF_TEXT),
    style_value(u"checkbox.on", GFKW_COL_CHECKBOX_ON, GF_AF_TEXT),
    style_value(u"checkbox.off", GFKW_COL_CHECKBOX_OFF, GF_AF_TEXT),
    style_value(u"checkbox.other", GFKW_COL_CHECKBOX_OTHER, GF_AF_TEXT),
    style_value(u"ddgf.limit", GFKW_COL_DDGF_LIMIT, GF_AF_LIMIT),
    style_value(u"ddgf.lines", GFKW_COL_DDGF_LINES, GF_AF_INT),
    style_int16(u"ddgf.imemode", GFKW_COL_DDGF_IMEMODE),
    style_int16(u"ddgf.inputeditmode", GFKW_COL_DDGF_INPUTEDITMODE),
    style_value(u"ddgf.case", GFKW_COL_DDGF_CASE, GF_AF_CASE),
    style_value(u"ddlb.limit", GFKW_COL_DDLB_LIMIT, GF_AF_LIMIT),
    style_int16(u"ddlb.imemode", GFKW_COL_DDLB_IMEMODE),
    style_int16(u"ddlb.inputeditmode", GFKW_COL_DDLB_INPUTEDITMODE),
    style_value(u"ddlb.case", GFKW_COL_DDLB_CASE, GF_AF_CASE),
    style_value(u"edit.limit", GFKW_COL_EDIT_LIMIT, GF_AF_LIMIT),
    style_int16(u"edit.imemode", GFKW_COL_EDIT_IMEMODE),
    style_int16(u"edit.inputeditmode", GFKW_COL_EDIT_INPUTEDITMODE),
    style_value(u"edit.case", GFKW_COL_EDIT_CASE, GF_AF_CASE),
    style_int16(u"editmask.imemode", GFKW_COL_EDITMASK_IMEMODE),
    style_int16(u"editmask.inputeditmode", GFKW_COL_EDITMASK_INPUTEDITMODE),
    style_value(u"radiobuttons.columns", GFKW_COL_RADIOBUTTONS_COLUMNS, GF_AF_LIMIT),
};

/* A group of edit-style rows that the reader finds by keyword id; the column statement,
 * Describe and Modify reach them by style. */
constexpr Row style_rows(const WCHAR* name, const GFAttrDesc* rows, int16_t count) {
  // The name is a label for the group and not a keyword; the id is -1. With no slot and no store,
  // the group leads to no record, and the nested rows are there to be searched by id. Their own
  // slots apply to the column object.
  return Row(name, -1, GF_AF_NONE, GF_AS_NONE, nullptr, GF_AW_NEVER)
      .with<&GFAttrDesc::rows>(rows)
      .with<&GFAttrDesc::row_count>(count)
      .skip();
}
// A macro, because the element count must be taken while the array type is still visible; inside
// style_rows the argument is already a pointer.
#define STYLE_ROWS(name, rows) style_rows(name, rows, (int16_t)(sizeof rows / sizeof rows[0]))

#define S(m) GF_SLOT(GFColumnObject, m)
/* A yes/no kept as a column flag. */
constexpr Row column_flag(const WCHAR* name, int16_t id, uint16_t flag, GFAttrWrite w) {
  // All such settings are bits of the one 16-bit column_flags word. The flag is passed last, as
  // the bit argument of yes_no, after the write rule.
  return yes_no(name, id, GF_AS_FLAG16, S(column_flags), w, flag);
}
// The rows up to the appended HTML follow the written order. The style groups come last and are
// never written, so their place does not affect the output. The three edit_settings rows are
// unwritten too, because the edit.style hook produces the text of the style.
constexpr GFAttrDesc column_rows[] = {
    COMMON,
    hooked(u"id", GFKW_COL_ID, GF_AF_INT, GF_AS_I16, S(column_id), GF_AH_COLUMN_ID),
    hooked(u"row_in_detail", GFKW_COL_ROW_IN_DETAIL, GF_AF_INT, GF_AS_I32, S(row_in_detail),
           GF_AH_ROW_IN_DETAIL)
        .gate(GF_AG_ROWS_PER_DETAIL),
    POSITION,
    attr(u"color", GFKW_COL_COLOR, S(color), GF_ATTR_INT),
    attr(u"border", GFKW_COL_BORDER, S(border), GF_ATTR_INT).effect(GF_AE_EXTENT | GF_AE_PLACE),
    attr(u"alignment", GFKW_COL_ALIGNMENT, S(alignment), GF_ATTR_INT).effect(GF_AE_TOUCH),
    /* typed by the table column */
    attr(u"format", GFKW_COL_FORMAT, S(format), GF_ATTR_FORMAT).skip(),
    attr(u"protect", GFKW_COL_PROTECT, S(protect), GF_ATTR_INT),
    column_flag(u"bitmapname", GFKW_COL_BITMAPNAME, GF_CF_BITMAPNAME, GF_AW_YES),
    hooked(u"accelerator", GFKW_COL_ACCELERATOR, GF_AF_TEXT, GF_AS_I16, S(accelerator),
           GF_AH_ACCELERATOR),
    LINK(GFColumnObject),
    text(u"edit.name", GFKW_COL_EDIT_NAME, S(edit_name)),
    hooked(u"edit.style", -1, GF_AF_NONE, GF_AS_I32, S(edit_style), GF_AH_EDIT_STYLE),
    edit_settings(u"edit", edit_settings_table),
    edit_settings(u"ddgf", ddgf_settings_table),
    edit_settings(u"editmask", mask_settings_table),
    column_flag(u"criteria.required", GFKW_COL_CRITERIA_REQUIRED, GF_CF_CRITERIA_REQUIRED,
                GF_AW_YESNO),
    column_flag(u"criteria.override_edit", GFKW_COL_CRITERIA_OVERRIDE_EDIT,
                GF_CF_CRITERIA_OVERRIDE, GF_AW_YESNO),
    /* read and written only: Describe and Modify refuse it */
    column_flag(u"crosstab.repeat", GFKW_COL_CROSSTAB_REPEAT, GF_CF_CROSSTAB_REPEAT, GF_AW_YESNO)
        .answer(GF_AA_NONE),
    BACKGROUND(GFColumnObject),
    FONT(GFColumnObject),
    hooked(u"tabsequence", GFKW_COL_TABSEQUENCE, GF_AF_INT, GF_AS_I16, S(tab_sequence),
           GF_AH_TAB_SEQUENCE)
        .range(I16_MIN, I16_MAX),
    column_flag(u"lineremove", GFKW_COL_LINEREMOVE, GF_CF_LINEREMOVE, GF_AW_YES)
        .answer(GF_AA_RICH_YESNO)
        .also(GF_AE_RICH_ONLY),
    column_flag(u"multiline", GFKW_COL_MULTILINE, GF_CF_MULTILINE, GF_AW_YES)
        .answer(GF_AA_RICH_YESNO)
        .also(GF_AE_RICH_ONLY),
    WIDTH_AUTOSIZE,
    VALUE_IS_HTML(GFColumnObject, GFKW_COL_HTML_VALUEISHTML),
    APPENDED_HTML(GFColumnObject, GFKW_COL_HTML_APPENDEDHTML),
    STYLE_ROWS(u"edit.options", edit_option_rows),
    STYLE_ROWS(u"ddlb.options", ddlb_option_rows),
    STYLE_ROWS(u"checkbox.options", checkbox_option_rows),
    STYLE_ROWS(u"radiobuttons.options", radio_option_rows),
    STYLE_ROWS(u"ddgf.options", ddgf_option_rows),
    STYLE_ROWS(u"editmask.options", editmask_option_rows),
    STYLE_ROWS(u"style.values", style_value_rows),
};
#undef S

// Stops the build when a new row takes the table past the limit, so the limit has to be raised
// together with the table and not discovered at run time.
static_assert(sizeof gridform_rows / sizeof gridform_rows[0] <= GF_GRIDFORM_ROWS_MAX);

/* ---- The object types ------------------------------------------------------------------ */

/* The member of the group row with hook among a type's rows; NULL when it has none. */
template <size_t N>
constexpr GFAttrSlot group_member(const GFAttrDesc (&rows)[N], GFAttrHook hook) {
  // Returns the slot of the first row with that hook and does not look into nested groups. For
  // line_rows it finds background and pen, while the searches for brush and font run to the end
  // and give null.
  for (const GFAttrDesc& row : rows)
    if (row.hook == hook) return row.slot;
  return nullptr;
}

// Usable in constant expressions, which the ordinary string comparison functions are not. The
// comparison is exact, so case matters.
constexpr bool same_name(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) a++, b++;
  // The loop stops at the first difference or at the end of a, so equality here means that both
  // strings ended together. For text and textcolor it stops after four characters, with the end of
  // a against a c in b, and the result is false.
  return *a == *b;
}

/* The root of that name among a type's own rows; NULL when it has none. */
template <size_t N>
constexpr GFAttrSlot root_member(const GFAttrDesc (&rows)[N], const WCHAR* name) {
  // The store test keeps out rows that share a name but do not hold a pointer. Only the type's own
  // rows are looked at, so a root inside the common or position group is not found by this
  // function.
  for (const GFAttrDesc& row : rows)
    if (row.store == GF_AS_PTR && same_name(row.name, name)) return row.slot;
  return nullptr;
}

/* The keywords Modify refuses beyond ATTRIBUTES, NAME, BAND and TYPE. */
constexpr const WCHAR* no_words[] = {nullptr};
// The lists end with a null pointer because the type description receives only a bare pointer
// without a length. Leaving it out would let a search run past the array.
constexpr const WCHAR* compute_refused[] = {u"coltype", u"crosstab.repeat", nullptr};
// Modify refuses the button's border, and the row itself says GF_AA_NONE for Describe, so the
// border can be set by the statement alone.
constexpr const WCHAR* button_refused[] = {u"border", nullptr};
// The names refer to rows of the common group, which the report shares with the other types. They
// are refused by this list because changing the shared rows would change the other types too.
constexpr const WCHAR* report_refused[] = {u"resizeable", u"moveable", u"hidesnaked", nullptr};
constexpr const WCHAR* tableblob_refused[] = {u"id", u"hidesnaked", nullptr};
// id and row_in_detail bind the column to its data, and crosstab.repeat is the row that Describe
// does not answer either, so the refusal here completes that rule.
constexpr const WCHAR* column_refused[] = {u"id", u"row_in_detail", u"crosstab.repeat", nullptr};
/* The keywords of the shared rows that Describe does not answer for a type. */
constexpr const WCHAR* hidesnaked_unanswered[] = {u"hidesnaked", nullptr};

// The three border flags go only to types whose rows include a border root, since root_member
// fills the border member of the type from that row. A type without the row would get the flag and
// a null member.
#define PLACE GF_TF_BORDER_PLACE
#define FRAME GF_TF_BORDER_FRAME
#define EXTEND GF_TF_BORDER_MODIFY
// Given to each type except the crosstab, which has no position rows to move.
#define MOVE GF_TF_PLACEABLE
/* One type: code, statement id, word, keyword table, rows (array and table), record,
 * GF_TF_* flags, the keywords Modify refuses and Describe leaves unanswered, the text
 * that closes the statement, reader. */
#define TYPE(code, stmt, word, kw, rows, table, Record, flags, refused, unanswered, close, \
             reader)                                                                         \
  {code, stmt, word, kw, &kw##Count, &table, sizeof(Record),                                 \
   group_member(rows, GF_AH_BACKGROUND), group_member(rows, GF_AH_BRUSH),                    \
   group_member(rows, GF_AH_PEN), group_member(rows, GF_AH_FONT),                            \
   root_member(rows, u"border"), root_member(rows, u"alignment"), flags, close, refused,      \
   unanswered, reader}
// The closing text includes the line break, so consecutive statements end up on lines of their
// own. The crosstab replaces it with a text that also names its band.
#define CLOSE u")\r\n"

}  // namespace

// A const object at namespace scope is private to its source unless it was declared extern before.
// A table added here therefore needs an extern declaration in an included header to be reachable
// from outside.
const GFAttrTable gfGridformRows = TABLE(gridform_rows);
// Holds just the two groups and not their rows, so code that walks this table must step into
// groups.
const GFAttrTable gfObjectHeaderRows = TABLE(header_rows);
const GFAttrTable gfComputeRows = TABLE(compute_rows);
const GFAttrTable gfTextRows = TABLE(text_rows);
const GFAttrTable gfBitmapRows = TABLE(bitmap_rows);
// Serves two entries of the type table, rectangle and ellipse, which share the record
// GFRectangleObject as well. A row added for one of them appears in the other.
const GFAttrTable gfBoxRows = TABLE(box_rows);
const GFAttrTable gfRoundRectangleRows = TABLE(round_rows);
const GFAttrTable gfLineRows = TABLE(line_rows);
const GFAttrTable gfGroupBoxRows = TABLE(groupbox_rows);
const GFAttrTable gfReportRows = TABLE(report_rows);
const GFAttrTable gfOleRows = TABLE(ole_rows);
const GFAttrTable gfButtonRows = TABLE(button_rows);
const GFAttrTable gfTableBlobRows = TABLE(tableblob_rows);
const GFAttrTable gfCrosstabRows = TABLE(crosstab_rows);
const GFAttrTable gfGraphRows = TABLE(graph_rows);
const GFAttrTable gfGraphTextRows = TABLE(graph_text_rows);
const GFAttrTable gfGraphAxisRows = TABLE(graph_axis_rows);
const GFAttrTable gfColumnRows = TABLE(column_rows);
// The next three copy the pointer and count of tables that the column rows also nest, so both ways
// lead to the same arrays.
const GFAttrTable gfEditSettingsRows = edit_settings_table;
const GFAttrTable gfDdgfSettingsRows = ddgf_settings_table;
const GFAttrTable gfEditMaskSettingsRows = mask_settings_table;
// These option arrays can be reached directly through the tables from here on and also as nested
// groups of the column rows. An edit to an option row takes effect in both places.
const GFAttrTable gfEditOptionRows = TABLE(edit_option_rows);
const GFAttrTable gfDdlbOptionRows = TABLE(ddlb_option_rows);
const GFAttrTable gfCheckboxOptionRows = TABLE(checkbox_option_rows);
const GFAttrTable gfRadioOptionRows = TABLE(radio_option_rows);
const GFAttrTable gfDdgfOptionRows = TABLE(ddgf_option_rows);
const GFAttrTable gfEditMaskOptionRows = TABLE(editmask_option_rows);


/* By type code. */
constexpr GFObjectTypeDesc gfObjectTypes[GF_OBJECT_TYPES] = {
    TYPE(GF_OBJ_BITMAP, GFKW_STMT_BITMAP, u"bitmap", gfKwBitmap, bitmap_rows, gfBitmapRows,
         GFBitmapObject, PLACE | FRAME | EXTEND | MOVE, no_words, no_words, CLOSE, gfParsePlainObject),
    TYPE(GF_OBJ_COLUMN, GFKW_STMT_COLUMN, u"column", gfKwColumn, column_rows, gfColumnRows,
         GFColumnObject, PLACE | FRAME | EXTEND | GF_TF_GRID | MOVE, column_refused, no_words, CLOSE, gfParseColumn),
    TYPE(GF_OBJ_COMPUTE, GFKW_STMT_COMPUTE, u"compute", gfKwCompute, compute_rows,
         gfComputeRows, GFComputeObject, PLACE | FRAME | EXTEND | GF_TF_GRID | MOVE, compute_refused, no_words, CLOSE,
         gfParseCompute),
    TYPE(GF_OBJ_ELLIPSE, GFKW_STMT_ELLIPSE, u"ellipse", gfKwEllipse, box_rows, gfBoxRows,
         GFRectangleObject, MOVE, no_words, no_words, CLOSE, gfParsePlainObject),
    TYPE(GF_OBJ_LINE, GFKW_STMT_LINE, u"line", gfKwLine, line_rows, gfLineRows, GFLineObject,
         GF_TF_EDGE_LINE | MOVE, no_words, no_words, CLOSE, gfParseLine),
    TYPE(GF_OBJ_RECTANGLE, GFKW_STMT_RECTANGLE, u"rectangle", gfKwRectangle, box_rows,
         gfBoxRows, GFRectangleObject, MOVE, no_words, no_words, CLOSE, gfParsePlainObject),
    TYPE(GF_OBJ_ROUNDRECTANGLE, GFKW_STMT_ROUNDRECTANGLE, u"roundrectangle", gfKwRoundrectangle,
         round_rows, gfRoundRectangleRows, GFRoundRectangleObject, MOVE, no_words, no_words, CLOSE,
         gfParsePlainObject),
    TYPE(GF_OBJ_TEXT, GFKW_STMT_TEXT, u"text", gfKwText, text_rows, gfTextRows, GFTextObject,
         PLACE | FRAME | EXTEND | MOVE, no_words, no_words, CLOSE, gfParseText),
    TYPE(GF_OBJ_TABLEBLOB, GFKW_STMT_TABLEBLOB, u"tableblob", gfKwTableblob, tableblob_rows,
         gfTableBlobRows, GFTableBlobObject, PLACE | EXTEND | MOVE, tableblob_refused, hidesnaked_unanswered, CLOSE,
         gfParseTableBlob),
    TYPE(GF_OBJ_GRAPH, GFKW_STMT_GRAPH, u"graph", gfKwGraph, graph_rows, gfGraphRows,
         GFGraphObject, PLACE | FRAME | EXTEND | MOVE, no_words, no_words, CLOSE, gfParseGraph),
    /* written last in the foreground band, where the reader does not take it from */
    TYPE(GF_OBJ_CROSSTAB, GFKW_STMT_CROSSTAB, u"crosstab", gfKwCrosstab, crosstab_rows,
         gfCrosstabRows, GFCrosstabObject,
         GF_TF_EDGE_NONE | GF_TF_NO_DESCRIBE | GF_TF_NO_MODIFY, no_words, no_words,
         u" band=foreground )\r\n", gfParseCrosstab),
    TYPE(GF_OBJ_REPORT, GFKW_STMT_REPORT, u"report", gfKwReport, report_rows, gfReportRows,
         GFReportObject, PLACE | GF_TF_ROW_PLACED | MOVE, report_refused, hidesnaked_unanswered, CLOSE, gfParseReport),
    TYPE(GF_OBJ_OLE, GFKW_STMT_OLE, u"ole", gfKwOle, ole_rows, gfOleRows, GFOleObject,
         FRAME | GF_TF_NO_MODIFY | MOVE, no_words, no_words, CLOSE, gfParseOle),
    TYPE(GF_OBJ_BUTTON, GFKW_STMT_BUTTON, u"button", gfKwButton, button_rows, gfButtonRows,
         GFButtonObject, EXTEND | MOVE, button_refused, no_words, CLOSE, gfParsePlainObject),
    TYPE(GF_OBJ_GROUPBOX, GFKW_STMT_GROUPBOX, u"groupbox", gfKwGroupbox, groupbox_rows,
         gfGroupBoxRows, GFGroupBoxObject, EXTEND | MOVE, no_words, no_words, CLOSE, gfParsePlainObject),
};

namespace {

// Evaluated by the compiler for the assertion below, so it costs nothing at run time.
constexpr bool types_in_code_order() {
  // The array has a fixed size, so a missing entry does not fail to compile by itself: the
  // remaining elements are zero-filled with type 0. The comparison catches that at any index above
  // 0, and catches two swapped entries as well.
  for (int i = 0; i < GF_OBJECT_TYPES; i++)
    if (gfObjectTypes[i].type != i) return false;
  return true;
}
static_assert(types_in_code_order(), "gfObjectTypes is indexed by type code");

/* The statement ids: one more than the largest. */
#define ONE_K(text, id, listed) +1
// Entries that carry a value expand to nothing and so are not counted as ids of their own; only
// the plain entries contribute a +1.
#define NONE_V(text, id, value, listed)
// The list expands to a sum: with three plain entries it is 0 +1 +1 +1 = 3, an array size for the
// ids 0 to 2. This relies on the ids running from 0 without gaps.
constexpr int statement_ids = 0 GF_KW_STATEMENTS(ONE_K, NONE_V);
#undef ONE_K
#undef NONE_V

/* The object type of each statement id; NULL for the statements of no object. */
struct StatementTypes {
  // Indexed by statement id. It holds addresses of entries in gfObjectTypes, which has static
  // storage, so the pointers stay valid for the whole run.
  const GFObjectTypeDesc* of[statement_ids];
};
constexpr StatementTypes statement_types = [] {
  // The empty braces set every pointer to null first, which is the answer for statements that
  // create no object.
  StatementTypes s{};
  // The loop variable must be a reference: its address is stored, and a copy would be gone after
  // each pass. An id beyond the array would be an invalid access in a constant expression and so
  // stop the build.
  for (const GFObjectTypeDesc& t : gfObjectTypes) s.of[t.statement] = &t;
  return s;
}();

}  // namespace

const GFObjectTypeDesc* gfObjectTypeOfStatement(int16_t id) {
  // Both bounds are tested before the array is read, so -1 or an id past the last statement gives
  // null, the same result as a valid statement without an object type. Callers cannot tell those
  // cases apart.
  return id >= 0 && id < statement_ids ? statement_types.of[id] : nullptr;
}

// Tries the styles in table order and returns the first whose whole prefix begins the path, so if
// one prefix were the start of another, the longer would have to come first. The comparison is
// exact in case. path and rest are both dereferenced and must not be null.
const GFEditStyleDesc* gfEditStyleOfPath(const WCHAR* path, const WCHAR** rest) {
  for (const GFEditStyleDesc& s : gfEditStyles) {
    const WCHAR* text = path;
    // Both pointers start afresh for each style, since a partial match with the previous prefix
    // has moved them. The loop also ends safely when the path is shorter, because its closing zero
    // differs from any remaining prefix character.
    const WCHAR* prefix = s.prefix;
    while (*prefix && *text == *prefix) text++, prefix++;
    // The prefix is used up, so it matched in full, and text stands on the first character after
    // it. With a prefix of edit. the path edit.limit would leave limit. The result points into
    // path itself and is valid as long as path is.
    if (!*prefix) {
      *rest = text;
      return &s;
    }
  }
  // On this way out *rest has not been written, so the caller must check the result before using
  // it.
  return nullptr;
}

/* ---- The parts of a graph ------------------------------------------------------------------ */

#define GRAPH_MEMBER(path) \
  [](const void* record) -> void* { return &((GFGraphObject*)const_cast<void*>(record))->path; }

// Each entry joins a name prefix to a function that finds the part in the graph record; a lambda
// without captures converts to the plain function pointer needed. A name such as
// category.dispattr.alignment also begins with the axis prefix category., so code matching by
// prefix has to try these entries before the axes.
const GFGraphPart gfGraphTextParts[GF_GRAPH_TEXT_PARTS] = {
    {u"category.dispattr.", GRAPH_MEMBER(category_axis.text)},
    {u"category.labeldispattr.", GRAPH_MEMBER(category_axis.label_text)},
    {u"values.dispattr.", GRAPH_MEMBER(values_axis.text)},
    {u"values.labeldispattr.", GRAPH_MEMBER(values_axis.label_text)},
    {u"series.dispattr.", GRAPH_MEMBER(series_axis.text)},
    {u"series.labeldispattr.", GRAPH_MEMBER(series_axis.label_text)},
    {u"title.dispattr.", GRAPH_MEMBER(title_text)},
    {u"legend.dispattr.", GRAPH_MEMBER(legend_text)},
    {u"pie.dispattr.", GRAPH_MEMBER(pie_text)},
};

// The order is category, series, values, which differs both from the text parts above and from the
// written order in the graph rows. An index into one of these lists must not be used for another.
const GFGraphPart gfGraphAxes[GF_GRAPH_AXES] = {
    {u"category.", GRAPH_MEMBER(category_axis)},
    {u"series.", GRAPH_MEMBER(series_axis)},
    {u"values.", GRAPH_MEMBER(values_axis)},
};
#undef GRAPH_MEMBER
