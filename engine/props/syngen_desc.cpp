/* syngen_desc.cpp - definitions generated from a result-set description instead of a
 * SELECT: the table statement of the described entries, their columns and computed fields
 * (from the entries, or from the information records of an existing Gridform), and the
 * tabular, crosstab, freeform, one-under-another and group layouts. No database is asked. */
#include <string.h>

#include <string>

#include "props/syngen.h"

/* ---- Entries ------------------------------------------------------------------------- */

static const GFResultSetColumn& entry(const GFSyngenContext* c, int k) { return c->desc->entries[k]; }

// The range test needs the codes from GF_DESC_DECIMAL to GF_DESC_ULONG to lie together with no
// non-numeric type among them. The answer sets alignment 1 in the tabular and group layouts and
// picks the columns that the group layout totals.
static bool numeric_code(uint8_t type) { return type == GF_DESC_NUMBER || (type >= GF_DESC_DECIMAL && type <= GF_DESC_ULONG); }

// The description holds a pointer to a cell that in turn points to the record, and either may be
// NULL. The record carries no type of its own: the caller must read it as GFInfoCompute when the
// entry has a compute expression and as GFInfoColumn otherwise.
static const void* information(const GFSyngenContext* c, int k) {
  const void* const* cell = entry(c, k).information;
  return cell ? *cell : nullptr;
}

/* A number text as the records hold it: at most 30 characters read; NULL is 0. */
static int32_t number_of(const WCHAR* text) {
  if (!text) return 0;
  WCHAR digits[31];
  // The limit of lstrcpynW includes the terminator, so 31 lets 30 characters through.
  lstrcpynW(digits, text, 31);
  return (int32_t)qx_wtol(digits);
}

/* The object name of each entry (letters, digits, "_" and "$": a name that could end its
 * statement or add attributes never reaches the syntax) and its table column number. */
static bool name_entries(GFSyngenContext* c) {
  // An empty description still allocates one element, so a NULL array means failure alone. Both
  // arrays belong to the call's work group and are indexed by entry, not by table column.
  int n = c->desc->count;
  c->names = (WCHAR**)vm_mem_alloc(c->heap, (size_t)(n > 0 ? n : 1) * sizeof(WCHAR*), c->group);
  c->ids = (int16_t*)vm_mem_alloc(c->heap, (size_t)(n > 0 ? n : 1) * sizeof(int16_t), c->group);
  if (!c->names || !c->ids) return false;
  int16_t id = 0;
  for (int k = 0; k < n; k++) {
    // The name generator takes a database column descriptor, so a zeroed one carries just the
    // entry's name, cut to GF_DESC_NAME with its terminator.
    VmColumnDescriptor d;
    memset(&d, 0, sizeof d);
    lstrcpynW(d.name, entry(c, k).name, GF_DESC_NAME);
    c->names[k] = gfGenTableName(c->heap, c->group, 0, -1, 1, &d, 1, 1, k + 1);
    if (!c->names[k]) {
      WCHAR fallback[32];
      // The number is padded to four digits: the third entry becomes column_0003.
      qx_snprintfW(fallback, 32, u"column_%4.4d", k + 1);
      c->names[k] = vm_mem_strdup(c->heap, fallback, c->group);
    }
    // Computed fields take no number and do not use one up: column, computed, column gives 1, 0,
    // 2.
    c->ids[k] = entry(c, k).compute ? 0 : ++id;
  }
  return true;
}

/* The heading or label of an entry: its label with every line feed a line break, else its
 * name turned into label text (with ":" appended for freeform labels). */
static std::u16string label_of(GFSyngenContext* c, int k, bool colon) {
  std::u16string out;
  if (const WCHAR* label = entry(c, k).label) {
    for (const WCHAR* p = label; *p; p++) {
      // Only a lone line feed gets a carriage return, so "A\nB" becomes "A\r\nB" while an existing
      // "\r\n" stays as it is. Testing for the first character comes first because p[-1] would
      // otherwise read before the text.
      if (*p == u'\n' && (p == label || p[-1] != u'\r')) out += u'\r';
      out += *p;
    }
    // A label that was given returns here and never gets the colon; only a text made from the name
    // does.
    return out;
  }
  if (WCHAR* text = gfSyngenLabelText(c, entry(c, k).name)) out = (const char16_t*)text;
  if (colon) out += u":";
  return out;
}

// Counts line feeds plus one, so "Unit\nPrice" is 2 and a missing label is 1. A line feed at the
// very end counts as a further line.
static int32_t label_lines(const GFResultSetColumn& e) {
  int32_t lines = 1;
  for (const WCHAR* p = e.label; p && *p; p++)
    if (*p == u'\n') lines++;
  return lines;
}

/* The width of an entry: its own, else its length in average characters of the column
 * font (8 when 0 in the group and crosstab layouts); never above the max column width. */
static int32_t entry_width(GFSyngenContext* c, int k) {
  const GFResultSetColumn& e = entry(c, k);
  // An entry's own width is already in units, whereas a length is in characters: 20 characters at
  // 7 pixels make 140 pixels, which are then converted. The cap at the end applies to both.
  int32_t width = (int32_t)e.width;
  if (!width) {
    uint32_t length = e.length;
    // Other styles keep a width of 0 here; the tabular layout then takes its spacing from the
    // heading if that is wider.
    if (!length && (c->style == GF_SG_GROUP || c->style == GF_SG_CROSSTAB)) length = 8;
    width = gfSyngenPixelsToUnitsX(c, (int32_t)length * c->column.char_width);
  }
  return width > c->max_column_width ? c->max_column_width : width;
}

// One line of the text look in units. It reads the metrics that gfSyngenResolveFonts settles, so
// that must have run first.
static int32_t text_line(GFSyngenContext* c) { return gfSyngenPixelsToUnitsY(c, c->heading.line_height); }

/* ---- Table ------------------------------------------------------------------------------ */

int gfSyngenTableFromDesc(GFSyngenContext* c) {
  // Each layout in this file starts here, because the object names and table column numbers made
  // on the way are what the later objects refer to. On failure the error buffer is set and the
  // layout must stop with 0.
  c->table_count = 1;
  // The check comes before the count is narrowed to the 16-bit column_count and before anything is
  // allocated. The number in the message is a literal and has to be changed together with
  // GF_SYNGEN_MAX_COLUMNS.
  if (c->desc->count > GF_SYNGEN_MAX_COLUMNS) {
    gfSyngenError(c, GF_MSG_TOO_MANY_COLUMNS, u"1000");
    return 0;
  }
  c->column_count = c->desc->count;
  if (!name_entries(c)) {
    gfSyngenError(c, GF_MSG_OUT_OF_MEMORY, nullptr);
    return 0;
  }
  gfSyngenAppend(c, u"\r\ntable(");
  for (int k = 0; k < c->desc->count; k++) {
    const GFResultSetColumn& e = entry(c, k);
    // Computed fields are not table columns. The test must match the one in name_entries, since an
    // id is the position of a column among those written here.
    if (e.compute) continue;
    gfSyngenAppend(c, u"\r\n\tcolumn=(type=");
    switch (e.type) {
      case GF_DESC_NUMBER: gfSyngenAppend(c, u"number"); break;
      case GF_DESC_DATETIME: gfSyngenAppend(c, u"datetime"); break;
      case GF_DESC_DATE: gfSyngenAppend(c, u"date"); break;
      case GF_DESC_TIME: gfSyngenAppend(c, u"time"); break;
      /* A type word is required: a blob column without one would not compile. */
      case GF_DESC_BLOB: case GF_DESC_BLOB2: gfSyngenAppend(c, u"blob"); break;
      case GF_DESC_DECIMAL: gfSyngenFormat(c, u"decimal(%d)", (int)e.decimals); break;
      case GF_DESC_REAL: gfSyngenAppend(c, u"real"); break;
      case GF_DESC_LONG: gfSyngenAppend(c, u"long"); break;
      case GF_DESC_ULONG: gfSyngenAppend(c, u"ulong"); break;
      default: gfSyngenFormat(c, u"char(%ld)", (int32_t)e.length); break;
    }
    gfSyngenFormat(c, u" name=%s dbname=\"", c->names[k]);
    // The dbname is the description's own name and may hold any character, hence the escape; the
    // name before it is the generated object name.
    gfSyngenEscape(c, e.name);
    gfSyngenAppend(c, u"\")");
  }
  if (c->sql) {
    // Leading blanks and opening parentheses are skipped for the test alone, and the text is
    // written whole. "(SELECT a FROM t)" becomes a retrieve, while "execute p" becomes a
    // procedure.
    const WCHAR* p = c->sql;
    while (*p == u' ' || *p == u'(') p++;
    bool select = qx_strncmpiW(p, u"SXSELECT", 8) == 0 || qx_strncmpiW(p, u"SELECT", 6) == 0;
    gfSyngenAppend(c, select ? u"\r\n\tretrieve=\"" : u"\r\n\tprocedure=\"");
    gfSyngenEscape(c, c->sql);
    gfSyngenAppend(c, u"\"");
  } else if (c->style == GF_SG_NESTED) {
    // A nested style without SQL has no data source, so the table is marked unbound. Other styles
    // without SQL get neither attribute.
    gfSyngenAppend(c, u"\r\n\tunbound=\"yes\"");
  }
  if (c->args) gfSyngenArguments(c);
  gfSyngenAppend(c, u")");
  if (c->crosstab_only) {
    // Each piece after the first begins with the quote that closes the value before it, and the
    // append after the loop closes the last one. Reordering the pieces therefore needs care with
    // their quotes.
    const WCHAR* parts[4][2] = {{u"\r\ncrosstab(crosstabonly = yes band = foreground columns = \"", c->ct_columns},
                                {u"\" rows = \"", c->ct_rows},
                                {u"\" values = \"", c->ct_values},
                                {u"\" sourcenames = \"", c->ct_source_names}};
    for (auto& part : parts) {
      gfSyngenAppend(c, part[0]);
      gfSyngenEscape(c, part[1]);
    }
    gfSyngenAppend(c, u"\")");
  }
  return 1;
}

/* ---- Objects from information records ------------------------------------------------- */

/* A description font made a screen font: points below 0, 64ths of the screen text height
 * above; italic and underline when their text is there and does not start with "0". */
HFONT gfSyngenCreateDescFont(GFSyngenContext* c, const GFDescFont* f) {
  // The caller owns the font returned and must release it with DeleteObject. NULL comes back when
  // the platform cannot create it.
  LOGFONTW font;
  memset(&font, 0, sizeof font);
  int32_t height = number_of(f->height);
  // A negative height is in points and stays negative, which the platform reads as character
  // height: -10 at 96 dpi gives -13 pixels. A positive one is in 64ths of the screen text height:
  // 64 with a text height of 16 gives 16 pixels.
  font.lfHeight = height < 0 ? height * c->dpi_y / 72 : height * c->screen_text_height / 64;
  font.lfWidth = gfSyngenUnitsToPixelsX(c, number_of(f->width));
  font.lfWeight = number_of(f->weight);
  font.lfItalic = f->italic && f->italic[0] != u'0';
  font.lfUnderline = f->underline && f->underline[0] != u'0';
  font.lfCharSet = (BYTE)number_of(f->charset);
  int32_t pitch = number_of(f->pitch), family = number_of(f->family);
  // The pitch fills the low bits and the family the high four, so pitch 2 with family 2 gives
  // 0x22. Values outside the ranges leave the bits 0, the platform's default pitch and no
  // preferred family.
  if (pitch == 1 || pitch == 2) font.lfPitchAndFamily |= (BYTE)pitch;
  if (family >= 1 && family <= 5) font.lfPitchAndFamily |= (BYTE)(family << 4);
  if (f->face) lstrcpynW(font.lfFaceName, f->face, LF_FACESIZE);
  return CreateFontIndirectW(&font);
}

/* The look a record gives an object: font (bold on request), border, alignment, colour,
 * background. */
static void record_look(GFSyngenContext* c, const GFInfoFont& font, const WCHAR* border, const WCHAR* alignment,
                        const WCHAR* color, const GFInfoBackground& background, int bold) {
  gfSyngenDescFont(c, &font.font, bold);
  // This blank parts the font attributes from what follows. The texts below are written only when
  // the record has them, so a missing one leaves the attribute out altogether.
  gfSyngenAppend(c, u" ");
  gfSyngenQuoted(c, u"border", border);
  gfSyngenQuoted(c, u"alignment", alignment);
  gfSyngenQuoted(c, u"color", color);
  gfSyngenQuoted(c, u"background.mode", background.mode);
  gfSyngenQuoted(c, u"background.color", background.color);
}

/* The widest of the label and, for one entry, "GrandWWWTotal", in the description's text
 * font; 0 without one. */
static int32_t header_measure(GFSyngenContext* c, int k, bool grand) {
  // Without a text font the answer is 0, which never beats the record's own width in the callers'
  // comparisons. The measuring itself uses header_font, the screen font made from that same text
  // font.
  if (!c->look || !c->look->text_font) return 0;
  int32_t width = 0;
  if (entry(c, k).label) width = gfSyngenMeasureWidth(c, c->header_font, (const WCHAR*)label_of(c, k, false).c_str());
  if (grand) {
    // One entry reserves room for the grand total label even if its own label is short.
    int32_t total = gfSyngenMeasureWidth(c, c->header_font, u"GrandWWWTotal");
    if (total > width) width = total;
  }
  return width;
}

/* An option written name=yes when set and nothing otherwise, or name=yes / name=no. */
#define YES(id) {id, false, false, false}
#define YES_NO(id) {id, true, false, false}
// Takes c, style and f from the function around it. The list must be a true array, as sizeof on a
// pointer would give a wrong count.
#define OPTIONS(list) gfSyngenOptions(c, style, f, list, sizeof list / sizeof list[0])

/* The edit style of a column record's flags (the first style by gfSyngenStyleOf). A
 * checkbox writes nothing: its texts are not in the record. */
static void record_edit_style(GFSyngenContext* c, const GFInfoColumn* r) {
  // Several record fields change meaning with the style. The limit is a character limit for edit,
  // a column count for radio buttons and a spin increment for edit masks; edit_format also holds
  // the mask, and display_column also holds the spin range.
  uint32_t f = r->edit_flags;
  const GFEditStyleDesc* style = gfSyngenStyleOf(f);
  switch (style ? style->code : 0) {
    case GF_EDIT_EDIT: {
      gfSyngenFormat(c, u"edit.limit=%d ", (int)r->limit);
      gfSyngenCase(c, style, f);
      gfSyngenQuoted(c, u"edit.format", r->edit_format);
      gfSyngenAppend(c, u"edit.focusrectangle=no edit.autoselect=no ");
      static const GFSyngenOption edit[] = {
          YES(GFKW_COL_EDIT_PASSWORD),    YES(GFKW_COL_EDIT_REQUIRED),    YES(GFKW_COL_EDIT_NILISNULL),
          YES(GFKW_COL_EDIT_AUTOHSCROLL), YES(GFKW_COL_EDIT_AUTOVSCROLL), YES(GFKW_COL_EDIT_HSCROLLBAR),
          YES(GFKW_COL_EDIT_VSCROLLBAR),  YES(GFKW_COL_EDIT_DISPLAYONLY), YES(GFKW_COL_EDIT_CODETABLE),
          YES(GFKW_COL_EDIT_VALIDATECODE)};
      OPTIONS(edit);
      break;
    }
    case GF_EDIT_DDLB: {
      gfSyngenFormat(c, u"ddlb.limit=%d ", (int)r->limit);
      // The options are split in two lists because the case attribute is written between them.
      static const GFSyngenOption head[] = {YES(GFKW_COL_DDLB_SORTED), YES_NO(GFKW_COL_DDLB_ALLOWEDIT)};
      OPTIONS(head);
      gfSyngenCase(c, style, f);
      static const GFSyngenOption ddlb[] = {
          YES(GFKW_COL_DDLB_REQUIRED),  YES(GFKW_COL_DDLB_NILISNULL), YES(GFKW_COL_DDLB_AUTOHSCROLL),
          YES(GFKW_COL_DDLB_VSCROLLBAR), YES(GFKW_COL_DDLB_SHOWLIST), YES(GFKW_COL_DDLB_USEASBORDER)};
      OPTIONS(ddlb);
      break;
    }
    case GF_EDIT_DDGF: {
      // Each of the three names is optional in the record and is left out when NULL, since it is
      // formatted straight into the text.
      if (r->ddgf_name) gfSyngenFormat(c, u"ddgf.name=%s ", r->ddgf_name);
      if (r->display_column) gfSyngenFormat(c, u"ddgf.displaycolumn=%s ", r->display_column);
      if (r->data_column) gfSyngenFormat(c, u"ddgf.datacolumn=%s ", r->data_column);
      gfSyngenFormat(c, u"ddgf.percentwidth=%d ddgf.limit=%d ", (int)r->percent_width, (int)r->limit);
      static const GFSyngenOption head[] = {YES_NO(GFKW_COL_DDGF_ALLOWEDIT), YES_NO(GFKW_COL_DDGF_USEASBORDER)};
      OPTIONS(head);
      gfSyngenCase(c, style, f);
      static const GFSyngenOption ddgf[] = {
          YES(GFKW_COL_DDGF_REQUIRED),    YES(GFKW_COL_DDGF_NILISNULL),  YES(GFKW_COL_DDGF_AUTOHSCROLL),
          YES_NO(GFKW_COL_DDGF_AUTORETRIEVE), YES(GFKW_COL_DDGF_HSPLITSCROLL), YES(GFKW_COL_DDGF_HSCROLLBAR),
          YES(GFKW_COL_DDGF_VSCROLLBAR),  YES(GFKW_COL_DDGF_SHOWLIST)};
      OPTIONS(ddgf);
      break;
    }
    case GF_EDIT_RADIO: {
      gfSyngenFormat(c, u"radiobuttons.columns=%d ", (int)r->limit);
      static const GFSyngenOption radio[] = {YES(GFKW_COL_RADIOBUTTONS_LEFTTEXT), YES_NO(GFKW_COL_RADIOBUTTONS_SCALE),
                                             YES_NO(GFKW_COL_RADIOBUTTONS_3D)};
      OPTIONS(radio);
      break;
    }
    case GF_EDIT_MASK: {
      static const GFSyngenOption mask[] = {
          YES(GFKW_COL_EDITMASK_REQUIRED),  YES(GFKW_COL_EDITMASK_AUTOSKIP), YES(GFKW_COL_EDITMASK_READONLY),
          YES(GFKW_COL_EDITMASK_CODETABLE), YES(GFKW_COL_EDITMASK_SPIN),     YES(GFKW_COL_EDITMASK_USEFORMAT)};
      OPTIONS(mask);
      // The mask attribute is always written for this style, with a single blank standing in when
      // the record has no mask.
      gfSyngenQuoted(c, u"editmask.mask", r->edit_format ? r->edit_format : u" ");
      gfSyngenQuoted(c, u"editmask.spinrange", r->display_column);
      // The limit is an increment only when the spin bit is set, so without that bit nothing is
      // written.
      if (f & GF_ES_MASK_SPIN) gfSyngenFormat(c, u"editmask.spinincr=%d ", (int)r->limit);
      gfSyngenAppend(c, u"editmask.focusrectangle=no ");
      break;
    }
    default: break;                       /* checkbox, or no style */
  }
}
#undef YES
#undef YES_NO
#undef OPTIONS

// Completes a column that open_object has begun, up to its closing parenthesis. The entry must
// have a record, as it is read without a test. The column argument counts from 0 over table
// columns only, so column + 1 is the table column number.
int32_t gfSyngenDescColumn(GFSyngenContext* c, int k, int column, int32_t x) {
  auto* r = (const GFInfoColumn*)information(c, k);
  // The first entry is also measured for the grand total label. The wider of record and
  // measurement is written and returned, so the caller can place the next object clear of it.
  int32_t width = number_of(r->width), measured = header_measure(c, k, k == 0);
  if (measured > width) width = measured;
  gfSyngenFormat(c, u"id=%d x=\"%ld\" ", column + 1, x);
  gfSyngenQuoted(c, u"y", r->y ? r->y : u"0");
  gfSyngenQuoted(c, u"height", r->height ? r->height : u"0");
  gfSyngenFormat(c, u"width=\"%ld\" ", width);
  gfSyngenQuoted(c, u"format", r->format);
  record_edit_style(c, r);
  record_look(c, r->font, r->border, r->alignment, r->color, r->background, 0);
  gfSyngenFormat(c, u" name=%s )", c->names[k]);
  return width;
}

// The computed counterpart of gfSyngenDescColumn, with the same need for a record. It writes no
// id, since a computed field has no table column, and it can be widened to a minimum and made bold
// by the caller.
int32_t gfSyngenDescCompute(GFSyngenContext* c, int k, int32_t x, int32_t minimum, int bold) {
  auto* r = (const GFInfoCompute*)information(c, k);
  // For computed fields it is the last entry that also reserves room for the grand total label.
  // The final width is the largest of record, minimum and measurement: 150, 200 and 180 give 200.
  int32_t width = number_of(r->width), measured = header_measure(c, k, k == c->desc->count - 1);
  if (minimum > width) width = minimum;
  if (measured > width) width = measured;
  gfSyngenFormat(c, u"x=\"%ld\" ", x);
  gfSyngenQuoted(c, u"y", r->y ? r->y : u"0");
  gfSyngenQuoted(c, u"height", r->height ? r->height : u"0");
  gfSyngenFormat(c, u" width= \"%ld\" ", width);
  gfSyngenQuoted(c, u"format", r->format);
  record_look(c, r->font, r->border, r->alignment, r->color, r->background, bold);
  gfSyngenFormat(c, u" name=%s )", c->names[k]);
  return width;
}

/* ---- Objects without records ----------------------------------------------------------- */

/* The look of a computed field without a record: the presentation's column font in bold
 * (else the total look), then its column background, colour and (on request) border. */
static void compute_look(GFSyngenContext* c, bool border = true) {
  const GFDescPresentation* p = c->look;
  if (p && p->column_font) gfSyngenDescFont(c, p->column_font, 1);
  else gfSyngenTotalAttrs(c);
  // Without a presentation the total look is all there is to write.
  if (!p) return;
  gfSyngenDescBackground(c, p->column_background);
  gfSyngenQuoted(c, u"color ", p->column_color);
  if (border) gfSyngenQuoted(c, u"border ", p->column_border);
}

/* Opens the object of an entry in band: a column by its table number, or a computed field
 * with its expression. */
static void open_object(GFSyngenContext* c, int k, const WCHAR* band) {
  // Leaves the statement open: the caller must add position, look, name and the closing
  // parenthesis. The expression is escaped because it sits inside a quoted attribute.
  const GFResultSetColumn& e = entry(c, k);
  if (e.compute) {
    gfSyngenFormat(c, u"\r\ncompute(band=%s expression = \"", band);
    gfSyngenEscape(c, e.compute);
    gfSyngenAppend(c, u"\" ");
  } else {
    gfSyngenFormat(c, u"\r\ncolumn(band=%s ", band);
  }
}

/* The position of an entry's object (a column also gets its id). */
static void position(GFSyngenContext* c, int k, int32_t x, int32_t y, int32_t height, int32_t width) {
  // The id ties the object to its column in the table statement, so it must come from ids and not
  // from the entry index, which also counts computed fields.
  if (!entry(c, k).compute) gfSyngenFormat(c, u"id=%d ", (int)c->ids[k]);
  gfSyngenFormat(c, u"x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" ", x, y, height, width);
}

/* The look and the name that close an entry's object (suffix: its detail row, 0 none). */
static void close_object(GFSyngenContext* c, int k, int suffix) {
  if (entry(c, k).compute) compute_look(c);
  else gfSyngenColumnAttrs(c, nullptr);
  // With several rows in one detail band the same entry is written more than once, and the row
  // suffix keeps the names apart: price_1, price_2.
  if (suffix) gfSyngenFormat(c, u"name=%s_%d )", c->names[k], suffix);
  else gfSyngenFormat(c, u"name=%s )", c->names[k]);
}

/* A heading or label text object. */
static void text_object(GFSyngenContext* c, const WCHAR* band, const std::u16string& text, int32_t x, int32_t y,
                        int32_t height, int32_t width) {
  // Ends after the text attributes with the statement still open, so that callers can add further
  // attributes and the name before closing it.
  gfSyngenFormat(c, u"\r\ntext(band=%s text=\"", band);
  gfSyngenEscape(c, (const WCHAR*)text.c_str());
  gfSyngenFormat(c, u"\" x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" ", x, y, height, width);
  gfSyngenTextAttrs(c);
}

/* ---- Tabular ------------------------------------------------------------------------------ */

/* The height of header band level (1-based) of the source control; -1 none. */
static int32_t source_header(const GFControl* source, int level) {
  // Levels count from 1 here but from 0 in the bands, hence the subtraction. A missing source
  // skips the loop, and -1 rather than 0 means none because 0 is a possible height.
  for (const GFBand* b = source ? source->header_band : nullptr; b; b = b->next)
    if (b->level == level - 1) return b->height;
  return -1;
}

// Writes the bands first and then, for each row in the detail, every entry's object followed by
// its heading. The crosstab totals build on this output, so it must come before them.
int gfSyngenTabularFromDesc(GFSyngenContext* c) {
  if (!gfSyngenTableFromDesc(c)) return 0;
  gfSyngenResolveFonts(c, 0);
  const GFDescPresentation* p = c->look;
  GFControl* source = p ? p->source : nullptr;
  int count = c->desc->count;
  int32_t lines = 1;
  for (int k = 0; k < count; k++)
    if (label_lines(entry(c, k)) > lines) lines = label_lines(entry(c, k));
  int32_t main_header = source_header(source, 1);
  if (c->headers <= 1) {
    // The source control's header height wins if there is one. Otherwise the band holds the
    // margins and the label with the most lines: two lines of 16 pixels add 32 pixels in units.
    gfSyngenFormat(c, u"\r\nheader(height=%ld)",
                   main_header >= 0 ? main_header : c->header_top + c->header_bottom +
                                                        gfSyngenPixelsToUnitsY(c, c->heading.line_height * lines));
  } else {
    bool by_level = p && p->header_levels && !p->header_levels->words[3] && !p->header_levels->words[4];
    for (int i = 1; i <= c->headers; i++) {
      // Each level falls back in steps: its own band in the source when levels are told apart,
      // then the source's first header band, then one text line with the margins.
      int32_t height = by_level ? source_header(source, i) : -1;
      if (height < 0) height = main_header;
      if (height < 0) height = text_line(c) + c->header_top + c->header_bottom;
      gfSyngenFormat(c, u"\r\nheader[%d](height=%ld)", i, height);
    }
  }
  int32_t row = p && p->column_height ? p->column_height : gfSyngenRowHeight(c);
  gfSyngenFormat(c, u"\r\ndetail(height=%ld)", source && source->detail_band ? source->detail_band->height
                                                : c->detail_top + c->detail_bottom + gfSyngenRowHeight(c));
  // Neither x nor tab is reset between rows, so the rows of one detail band stand side by side and
  // the tab order runs on through them.
  int32_t x = c->left_margin, tab = 10;
  for (int r = 0; r < c->rows_per_detail; r++) {
    int column = 0;
    int suffix = c->rows_per_detail == 1 ? 0 : r + 1;
    for (int k = 0; k < count; k++) {
      const GFResultSetColumn& e = entry(c, k);
      open_object(c, k, u"detail");
      std::u16string label = label_of(c, k, false);
      int32_t lw = 0, lh = 0;
      gfSyngenMeasureText(c, (const WCHAR*)label.c_str(), 0, &lw, &lh);
      int32_t E = entry_width(c, k);
      // In these two modes the column itself grows to its label. With a label of 260 and an entry
      // of 200 the column is written 260 wide; in other modes it stays 200 and only the heading
      // and the step to the next column take 260.
      if ((c->processing == 1 || c->processing == 4) && lw > E) E = lw;
      if (information(c, k)) {
        // A record decides the width that is written. A computed field takes E as its minimum,
        // whereas a column ignores E and uses the record and the measured label.
        E = e.compute ? gfSyngenDescCompute(c, k, x, E, 0) : gfSyngenDescColumn(c, k, column, x);
      } else {
        position(c, k, x, c->detail_top, row, E);
        if (!e.compute && c->rows_per_detail != 1) gfSyngenFormat(c, u"row_in_detail=%d ", r + 1);
        // Only table columns outside reports and crosstabs get a place in the tab order, in steps
        // of 10.
        if (!e.compute && !c->report && c->style != GF_SG_CROSSTAB) {
          gfSyngenFormat(c, u"tabsequence=%ld ", tab);
          tab += 10;
        }
        gfSyngenFormat(c, u"alignment=\"%d\" ", numeric_code(e.type) ? 1 : 0);
        close_object(c, k, suffix);
      }
      // The heading and the next x use the wider of the two, so a long label never runs into its
      // neighbour.
      if (lw > E) E = lw;
      WCHAR band[24];
      // With several header levels the headings go into the last one, just above the detail:
      // header[3] when there are three.
      if (c->headers > 1) qx_snprintfW(band, 24, u"header[%d]", (int)c->headers);
      else lstrcpynW(band, u"header", 24);
      text_object(c, band, label, x, c->header_top, p && p->text_height ? p->text_height : lh, E);
      if (c->style == GF_SG_CROSSTAB) gfSyngenAppend(c, u" alignment=\"0\" ");
      if (suffix) gfSyngenFormat(c, u" name=%s_t_%d)", c->names[k], suffix);
      else gfSyngenFormat(c, u" name=%s_t)", c->names[k]);
      x += E + c->hspread;
      // Counts table columns only, to give gfSyngenDescColumn the same number that ids holds for
      // the entry.
      if (!e.compute) column++;
    }
    x += c->left_margin;
  }
  return 1;
}

/* ---- Crosstab totals ------------------------------------------------------------------ */

/* The n-th name of the COMPUTATIONS block ("" past the names given). */
static const WCHAR* computation(const GFSyngenContext* c, int32_t n) {
  // The names lie one after another, each with its terminator, so the walk adds the length plus 1:
  // in "sum", "avg" the second starts at 4. The walk stops at the block's size of ct_num_values
  // times GF_SYNGEN_COMPUTE_NAME characters and then answers an empty name.
  const WCHAR* name = c->computations;
  int32_t used = 0, size = c->ct_num_values * GF_SYNGEN_COMPUTE_NAME;
  for (int32_t i = 0; name && i < n; i++) {
    used += lstrlenW(name) + 1;
    if (used >= size) return u"";
    name = c->computations + used;
  }
  return name ? name : u"";
}

/* The font of a total label: the presentation's text font (else its column font) in bold,
 * else the total look; then the given background and colour. */
static void label_total_look(GFSyngenContext* c, const WCHAR* const* background, const WCHAR* color) {
  const GFDescPresentation* p = c->look;
  const GFDescFont* font = p ? (p->text_font ? p->text_font : p->column_font) : nullptr;
  if (font) gfSyngenDescFont(c, font, 1);
  else gfSyngenTotalAttrs(c);
  gfSyngenDescBackground(c, background);
  gfSyngenQuoted(c, u"color ", color);
}

/* A total of a value column: from the entry's record when it has one, else bold. */
static void value_total(GFSyngenContext* c, int k, const WCHAR* band, const WCHAR* expression, int32_t x,
                        int32_t height, int32_t width, bool summary) {
  gfSyngenFormat(c, u"\r\ncompute(band=%s x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" ", band, x, c->detail_top,
                 height, width);
  const void* record = information(c, k);
  // A record brings its own alignment through record_look, so the fixed one is for entries without
  // a record.
  if (!record) gfSyngenAppend(c, u"alignment=\"1\" ");
  gfSyngenAppend(c, u"expression=\"");
  // No escape is applied here: the expression is built from a generated object name, a group
  // number and one of the known function words, and is already in object syntax.
  gfSyngenAppend(c, expression);
  gfSyngenAppend(c, u"\" ");
  if (record && entry(c, k).compute) {
    auto* r = (const GFInfoCompute*)record;
    gfSyngenQuoted(c, u"format", r->format);
    record_look(c, r->font, r->border, r->alignment, r->color, r->background, 1);
  } else if (record) {
    auto* r = (const GFInfoColumn*)record;
    gfSyngenQuoted(c, u"format", r->format);
    record_look(c, r->font, r->border, r->alignment, r->color, r->background, 1);
  } else {
    // Only summary totals take the presentation's column border; group trailers go without.
    compute_look(c, summary);
  }
  gfSyngenAppend(c, u")");
}

// Writes the whole tabular layout, then a summary band and one group with a trailer for each row
// column except the innermost. Without computations the tabular layout stands alone and the call
// still succeeds.
int gfSyngenTotalsFromDesc(GFSyngenContext* c) {
  if (!gfSyngenTabularFromDesc(c)) return 0;
  if (!c->computations || !c->computations[0]) return 1;
  const GFDescPresentation* p = c->look;
  GFControl* source = p ? p->source : nullptr;
  int count = c->desc->count;
  // At least 1, since the count is the divisor when the computations are cycled below.
  int32_t rows = c->ct_num_rows, values = c->ct_num_values > 0 ? c->ct_num_values : 1;
  int32_t t = p ? (p->column_height > p->text_height ? p->column_height : p->text_height) : 0;
  // The band is one and a half times the taller of the presentation's column and text heights: 64
  // gives 96. Without either height one text line is the base.
  int32_t band_height = (t ? t : text_line(c)) * 3 / 2;
  gfSyngenFormat(c, u"\r\nsummary(height=%ld)",
                 source && source->summary_band && source->summary_band->height > 1 ? source->summary_band->height
                                                                                    : band_height);
  for (int32_t level = 0; level < rows && level < count; level++) {
    // The innermost row column gets no group, as its total would only repeat a single detail row.
    // Three row columns give groups 1 and 2; one gives none, and only the summary is written.
    bool inner = level < rows - 1;
    if (inner)
      gfSyngenFormat(c, u"\r\ngroup(level=%ld header.height=1 trailer.height=%ld  by=( \"%s\"))", level + 1,
                     band_height, c->names[level]);
    // Every level walks all entries from the left margin again, even those for which it writes
    // nothing, so that x reaches the place of each value column.
    int32_t x = c->left_margin, n = 0;
    for (int k = 0; k < count; k++) {
      std::u16string label = label_of(c, k, false);
      int32_t lw = 0, lh = 0;
      gfSyngenMeasureText(c, (const WCHAR*)label.c_str(), 0, &lw, &lh);
      int32_t width = entry_width(c, k), height = t ? t : gfSyngenRowHeight(c);
      if (lw > width) width = lw;
      const WCHAR* at = u"x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" alignment=\"1\" ";
      if (k == level && inner) {
        gfSyngenFormat(c, u"\r\ncompute(band=trailer.%ld ", level + 1);
        gfSyngenFormat(c, at, x, c->detail_top, height, width);
        // The tilde quotes stay as quotes inside the quoted expression, which joins the group's
        // value to the word Total: a region "North" shows "North Total".
        gfSyngenFormat(c, u"expression=\"%s + ~\" Total~\"\" ", c->names[k]);
        label_total_look(c, p ? p->column_background : nullptr, p ? p->column_color : nullptr);
        gfSyngenAppend(c, u")");
      }
      // The grand total label belongs to the summary, so it is written once, on the first level,
      // and not for each group.
      if (k == 0 && level == 0) {
        gfSyngenAppend(c, u"\r\ncompute(band=summary ");
        gfSyngenFormat(c, at, x, c->detail_top, height, width);
        gfSyngenAppend(c, u"expression=\"~\"Grand Total~\"\"");
        label_total_look(c, p ? (p->text_background ? p->text_background : p->column_background) : nullptr,
                         p ? (p->text_color ? p->text_color : p->column_color) : nullptr);
        gfSyngenAppend(c, u")");
      }
      // Entries before this index are the row columns. Those from it on are values and take the
      // computations in turn: with two values they use 0, 1, 0, 1.
      if (k >= rows) {
        const WCHAR* function = computation(c, n);
        static const WCHAR* const known[] = {u"sum", u"max", u"min", u"count", u"avg"};
        bool written = false;
        // A function outside the list writes no total for its entry, but n still moves on so that
        // later entries keep their own function.
        for (const WCHAR* name : known) written = written || qx_strcmpW(function, name) == 0;
        bool counted = qx_strcmpW(function, u"count") == 0;
        WCHAR expression[160];
        if (written && inner) {
          WCHAR band[24];
          qx_snprintfW(band, 24, u"trailer.%ld", level + 1);
          // The cells already hold counts, so their total is a sum: cells of 3 and 4 make 7, where
          // counting them again would give 2.
          if (counted) qx_snprintfW(expression, 160, u"sum(%s for group %ld )", c->names[k], level + 1);
          else qx_snprintfW(expression, 160, u"%s(%s for group %ld)", function, c->names[k], level + 1);
          value_total(c, k, band, expression, x, height, width, false);
        }
        // The summary is tied to the first level and not to a group, so it also appears when there
        // is just one row column.
        if (written && level == 0) {
          if (counted) qx_snprintfW(expression, 160, u"sum(%s for all )", c->names[k]);
          else qx_snprintfW(expression, 160, u"%s(%s for all )", function, c->names[k]);
          value_total(c, k, u"summary", expression, x, height, width, true);
        }
        n = (n + 1) % values;
      }
      x += width + c->hspread;
    }
  }
  return 1;
}

/* ---- Freeform, one under another ------------------------------------------------------ */

int gfSyngenFreeformFromDesc(GFSyngenContext* c) {
  if (!gfSyngenTableFromDesc(c)) return 0;
  // No vertical size means no limit, and all entries then fall into a single strip.
  int32_t vsize = c->vsize <= 0 ? INT32_MAX : c->vsize;
  gfSyngenResolveFonts(c, 1);
  // A nested style needs only the table statement and the settled fonts from here, so it ends
  // successfully without any column objects.
  if (c->style == GF_SG_NESTED) return 1;
  int count = c->desc->count;
  int32_t colon = gfSyngenMeasureWidth(c, c->column.created, u": ");
  int32_t row = gfSyngenRowHeight(c), line = gfSyngenPixelsToUnitsY(c, c->column.line_height);
  int32_t strip_x = c->left_margin, bottom = 0, tab = 10;
  for (int r = 0; r < c->rows_per_detail; r++) {
    int suffix = c->rows_per_detail == 1 ? 0 : r + 1;
    int first = 0;
    while (first < count) {
      /* the label and column widths over the entries from the strip's first on */
      int32_t label_width = 0, column_width = 0;
      // Where the strip will end is not known yet, so the widths cover all remaining entries. A
      // wide label further on thus widens this strip too.
      for (int k = first; k < count; k++) {
        int32_t lw = 0, lh = 0;
        gfSyngenMeasureText(c, (const WCHAR*)label_of(c, k, true).c_str(), 0, &lw, &lh);
        if (lw + colon > label_width) label_width = lw + colon;
        if (entry_width(c, k) > column_width) column_width = entry_width(c, k);
      }
      int32_t y = c->detail_top;
      int k = first;
      // The first entry of a strip is placed whatever its y, otherwise first would not advance and
      // the loop would not end. From a top of 8 with steps of 80 and a vsize of 200, entries land
      // at 8, 88 and 168, and 248 opens a new strip.
      for (; k < count && (k == first || y < vsize); k++) {
        const GFResultSetColumn& e = entry(c, k);
        text_object(c, u"detail", label_of(c, k, true), strip_x, y, line, label_width);
        if (suffix) gfSyngenFormat(c, u" name=%s_t_%d)", c->names[k], suffix);
        else gfSyngenFormat(c, u" name=%s_t)", c->names[k]);
        open_object(c, k, u"detail");
        position(c, k, strip_x + label_width + c->hspread, y, row, entry_width(c, k));
        if (!e.compute && !c->report) {
          gfSyngenFormat(c, u"tabsequence=%ld ", tab);
          tab += 10;
        }
        gfSyngenFormat(c, u"alignment=\"%d\" ", e.type == GF_DESC_NUMBER ? 1 : 0);
        if (e.compute) compute_look(c);
        else gfSyngenColumnAttrs(c, nullptr);
        // Only table columns are tied to a row of the detail; a computed field gets just the
        // suffixed name.
        if (suffix && !e.compute) gfSyngenFormat(c, u" name=%s_%d row_in_detail=%d", c->names[k], suffix, suffix);
        else if (suffix) gfSyngenFormat(c, u" name=%s_%d", c->names[k], suffix);
        else gfSyngenFormat(c, u" name=%s", c->names[k]);
        gfSyngenAppend(c, u")");
        y += row + c->vspread;
      }
      // The last strip may be shorter than the others, so the band height follows the deepest one.
      if (y > bottom) bottom = y;
      strip_x += column_width + c->hspread + label_width;
      first = k;
    }
    strip_x += c->left_margin;
  }
  // Written after the objects because the depth of the strips is known only now. It still includes
  // the spacing below the last entry.
  gfSyngenFormat(c, u"\r\ndetail(height=%ld)", bottom + c->detail_bottom);
  return 1;
}

// Places the entries in one column without any heading texts. The running y leaves out detail_top,
// which is added only to the position, and gfSyngenListEnd receives that y with the furthest right
// edge to write the band.
int gfSyngenListFromDesc(GFSyngenContext* c) {
  if (!gfSyngenTableFromDesc(c)) return 0;
  gfSyngenResolveFonts(c, 1);
  int32_t y = 0, right = 0, row = gfSyngenRowHeight(c);
  for (int k = 0; k < c->desc->count; k++) {
    int32_t width = entry_width(c, k);
    open_object(c, k, u"detail");
    position(c, k, c->left_margin, c->detail_top + y, row, width);
    gfSyngenFormat(c, u"alignment=\"%d\" ", entry(c, k).type == GF_DESC_NUMBER ? 1 : 0);
    close_object(c, k, 0);
    y += row + c->vspread;
    if (c->left_margin + width > right) right = c->left_margin + width;
  }
  gfSyngenListEnd(c, right, y);
  return 1;
}

/* ---- Group ------------------------------------------------------------------------------- */

int gfSyngenGroupFromDesc(GFSyngenContext* c) {
  if (!gfSyngenTableFromDesc(c)) return 0;
  gfSyngenResolveFonts(c, 0);
  int count = c->desc->count;
  int32_t title_lines = gfSyngenTitleLines(c), lines = 1, row = gfSyngenRowHeight(c);
  bool totals = false;
  for (int k = 0; k < count; k++) {
    if (label_lines(entry(c, k)) > lines) lines = label_lines(entry(c, k));
    // Looks over all entries beforehand, because the footer and the group statement below must
    // know about totals before any column is written.
    if (!gfSyngenInGroup(c, k + 1) && numeric_code(entry(c, k).type)) totals = true;
  }
  gfSyngenGroupFooter(c, totals);
  int32_t line = c->heading.line_height;
  // Room for the tallest heading and the title lines, 8/100 of an inch (7 pixels at 96 dpi) and
  // both header margins.
  int32_t H = gfSyngenPixelsToUnitsY(c, line * (lines + title_lines)) + gfSyngenPixelsToUnitsY(c, c->dpi_y * 8 / 100) +
              c->header_top + c->header_bottom;
  gfSyngenFormat(c, u"\r\nheader(height=%ld)", H);
  std::vector<const WCHAR*> by;
  // A position outside the entries still adds an element, a NULL that stands for an empty name, so
  // the list keeps one element per group column.
  for (int16_t g = 0; g < c->group_count; g++) {
    int at = c->group_columns[g];
    by.push_back(at >= 1 && at <= count ? c->names[at - 1] : nullptr);
  }
  gfSyngenGroupStatement(c, c->header_top + c->header_bottom + text_line(c), totals, by);
  gfSyngenFormat(c, u"\r\ndetail(height=%ld)", c->detail_top + c->detail_bottom + row);
  int32_t x = c->left_margin;
  // Puts the headings below the title lines, with a sixteenth of an inch (6 pixels at 96 dpi) and
  // the top margin above them.
  int32_t heading_y = gfSyngenPixelsToUnitsY(c, c->dpi_y / 16) + gfSyngenPixelsToUnitsY(c, line * title_lines) + c->header_top;
  for (int k = 0; k < count; k++) {
    const GFResultSetColumn& e = entry(c, k);
    bool grouped = gfSyngenInGroup(c, k + 1);
    int32_t w = entry_width(c, k);
    // A grouped column goes into the group's header and so shows once per group, while the rest
    // repeat in the detail. Both kinds share one run of x positions, so each heading stands over
    // its own column.
    open_object(c, k, grouped ? u"header.1" : u"detail");
    position(c, k, x, c->detail_top, row, w);
    gfSyngenFormat(c, u"alignment=\"%d\" ", numeric_code(e.type) ? 1 : 0);
    if (e.compute) compute_look(c);
    else gfSyngenColumnAttrs(c, nullptr);
    gfSyngenFormat(c, u"name=%s)", c->names[k]);
    // The totals take the column's own x and width so that they stand under its values. No display
    // format is known for a described entry here, hence the NULL.
    if (!grouped && numeric_code(e.type)) gfSyngenGroupTotals(c, c->names[k], x, w, nullptr);
    std::u16string heading = e.label ? label_of(c, k, false) : std::u16string((const char16_t*)e.name);
    int32_t hw = 0, hh = 0;
    gfSyngenMeasureText(c, (const WCHAR*)heading.c_str(), 0, &hw, &hh);
    // A wide heading moves the next column along but does not widen this one: a column of 200
    // under a heading of 260 stays 200.
    int32_t W = hw > w ? hw : w;
    gfSyngenAppend(c, u"\r\ntext(band=header text=\"");
    gfSyngenEscape(c, (const WCHAR*)heading.c_str());
    gfSyngenFormat(c, u"\" x=\"%ld\" y=\"%ld\" height=\"%ld\" width=\"%ld\" name=%s_t ", x, heading_y, hh, W,
                   c->names[k]);
    gfSyngenTextAttrs(c);
    gfSyngenAppend(c, u")");
    x += W + c->hspread;
  }
  // Comes last because the decoration needs the right edge, and x holds that only after the final
  // column, with one spacing included.
  gfSyngenGroupDecor(c, H, title_lines, x);
  return 1;
}
