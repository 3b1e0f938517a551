/* info_objects.cpp - the information records of the drawing objects, one entry per kind:
 * every text is the attribute's source text found through the type's descriptor rows, the
 * flag words come from the object's flags, and the edit-style fields of a column only from
 * the style that has them. */
#include "api/info.h"
#include "data/crosstab_source.h"
#include "syntax/attr_tables.h"

/* ---- Shared blocks -------------------------------------------------------------------------- */

#define TEXT(field, keyword) r->field = gfInfoAttrText(o, u"" keyword)

/* A font block from the texts text(keyword) answers: an object's attributes or a graph part's. */
template <class Text>
static void fill_font_texts(GFInfoFont* f, Text text) {
  // The keywords are the same for both sources and only text differs: fill_font searches the
  // object's own rows, fill_dispattr the rows of a graph text part. A keyword with no row or no
  // value leaves NULL in its field.
  f->font.height = text(u"font.height");
  f->font.width = text(u"font.width");
  f->font.weight = text(u"font.weight");
  f->font.italic = text(u"font.italic");
  f->font.underline = text(u"font.underline");
  f->font.strikethrough = text(u"font.strikethrough");
  f->font.charset = text(u"font.charset");
  f->font.pitch = text(u"font.pitch");
  f->font.family = text(u"font.family");
  f->font.face = text(u"font.face");
  f->orientation = text(u"font.orientation");
  f->escapement = text(u"font.escapement");
}

static void fill_font(const GFObject* o, GFInfoFont* f) {
  fill_font_texts(f, [o](const WCHAR* keyword) { return gfInfoAttrText(o, keyword); });
}

// fill_common reaches this and the other block fillers through COMMON_BLOCK, which calls one only
// where the record's member has the filler's parameter type. Changing that parameter type drops
// the call without a compile error.
static void fill_background(const GFObject* o, GFInfoBackground* b) {
  b->mode = gfInfoAttrText(o, u"background.mode");
  b->color = gfInfoAttrText(o, u"background.color");
}

static void fill_pen(const GFObject* o, GFInfoPen* p) {
  p->style = gfInfoAttrText(o, u"pen.style");
  p->width = gfInfoAttrText(o, u"pen.width");
  p->color = gfInfoAttrText(o, u"pen.color");
}

static void fill_brush(const GFObject* o, GFInfoBrush* b) {
  b->color = gfInfoAttrText(o, u"brush.color");
  b->hatch = gfInfoAttrText(o, u"brush.hatch");
}

// The keywords carry the html prefix, while the record's fields do not; a record with a link block
// gets all three texts from here.
static void fill_link(const GFObject* o, GFInfoLink* l) {
  l->link = gfInfoAttrText(o, u"html.link");
  l->target = gfInfoAttrText(o, u"html.linkTarget");
  l->args = gfInfoAttrText(o, u"html.linkArgs");
}

/* The object's layout flags into the flag words a record has (a flag block or the record
 * itself): each word of one name is the same flag in every record. */
#define FLAG_WORD(field, flag) \
  if constexpr (requires { f->field; }) f->field = gfInfoFlag(o, flag)

// F is either a separate flag block or a whole record with the words directly in it. Words F lacks
// are compiled out, so a misspelt or renamed field is skipped silently and stays 0.
template <class F>
static void fill_flags(const GFObject* o, F* f) {
  FLAG_WORD(resizeable, GF_OF_RESIZEABLE);
  FLAG_WORD(moveable, GF_OF_MOVEABLE);
  FLAG_WORD(height_autosize, GF_OF_HEIGHT_AUTOSIZE);
  FLAG_WORD(sizetodisplay, GF_OF_SIZETODISPLAY);
  FLAG_WORD(slideleft, GF_OF_SLIDELEFT);
  FLAG_WORD(slideup_allabove, GF_OF_SLIDEUP_ALLABOVE);
  FLAG_WORD(slideup_directlyabove, GF_OF_SLIDEUP_DIRECTLYABOVE);
  FLAG_WORD(hidesnaked, GF_OF_HIDESNAKED);
}

#undef FLAG_WORD

/* The fields most records share, each filled where the record has it: a field of one name
 * is the same attribute in every record. */
#define COMMON_TEXT(field, keyword) \
  if constexpr (requires { r->field = gfInfoAttrText(o, u""); }) TEXT(field, keyword)
// The test asks whether the call would compile, so a record without the member, or with one of
// another type, skips it. This works only inside a template, where the type of r is dependent; in
// an ordinary function the missing member would be a compile error.
#define COMMON_BLOCK(fill, field) \
  if constexpr (requires { fill(o, &r->field); }) fill(o, &r->field)

// Expects a record already cleared by begin, since it writes only the fields it finds. A text
// field is filled only if the record has that name and it can take a const WCHAR*. Each entry then
// adds the attributes special to its kind.
template <class R>
static void fill_common(const GFObject* o, R* r) {
  COMMON_TEXT(visible, "visible");
  COMMON_TEXT(name, "name");
  COMMON_BLOCK(fill_font, font);
  COMMON_BLOCK(fill_pen, pen);
  COMMON_BLOCK(fill_brush, brush);
  COMMON_BLOCK(fill_background, background);
  COMMON_TEXT(color, "color");
  COMMON_TEXT(alignment, "alignment");
  COMMON_TEXT(x, "x");
  COMMON_TEXT(y, "y");
  COMMON_TEXT(width, "width");
  COMMON_TEXT(height, "height");
  COMMON_TEXT(border, "border");
  COMMON_TEXT(tag, "tag");
  COMMON_TEXT(pointer, "pointer");
  COMMON_BLOCK(fill_link, link);
  COMMON_TEXT(value_is_html, "html.valueishtml");
  COMMON_TEXT(appended_html, "html.appendedhtml");
  // Covers records that keep the words in a flags block. Those that carry them as direct members
  // call fill_flags on the record itself, as gfInfoOle and gfInfoReport do.
  COMMON_BLOCK(fill_flags, flags);
}

#undef COMMON_TEXT
#undef COMMON_BLOCK

/* Whether object is of the kind an entry describes; the record is cleared either way. */
template <class R>
static bool begin(const GFObject* o, int type, R* r) {
  // The order matters: the record is cleared before the kind is checked, so a caller that passes
  // the wrong object reads NULLs and zeros instead of old contents. The entries cast the object to
  // its kind only after this has answered true.
  if (!r) return false;
  memset(r, 0, sizeof *r);
  return o && o->type == type;
}

/* ---- Columns and computed fields ----------------------------------------------------------- */

/* The style whose settings record a column has (the one the settings rows apply to). */
static uint32_t settings_style(uint32_t style) {
  // The order of the tests decides when several style bits are set. The edit bit wins over the
  // others; a list box, check box or radio bit then means no settings, even with the DDGF or mask
  // bit set as well.
  if (style & GF_EDIT_EDIT) return GF_EDIT_EDIT;
  if (style & (GF_EDIT_DDLB | GF_EDIT_CHECKBOX | GF_EDIT_RADIO)) return 0;
  if (style & GF_EDIT_DDGF) return GF_EDIT_DDGF;
  if (style & GF_EDIT_MASK) return GF_EDIT_MASK;
  return 0;
}

void gfInfoColumn(GFInfoContext*, GFObject* object, GFInfoColumn* r) {
  // Past this check the object is known to be a column, which is what makes the cast below valid.
  if (!begin(object, GF_OBJ_COLUMN, r)) return;
  const GFObject* o = object;
  auto* c = (const GFColumnObject*)object;
  fill_common(o, r);
  TEXT(format, "format");
  // The style word is passed on whole, whatever single style settings_style picks for the fields
  // below.
  r->edit_flags = c->edit_style;
  TEXT(edit_name, "edit.name");
  switch (settings_style(c->edit_style)) {
    case GF_EDIT_DDGF:
      TEXT(ddgf_name, "ddgf.name");
      TEXT(display_column, "ddgf.displaycolumn");
      TEXT(data_column, "ddgf.datacolumn");
      r->percent_width = (int16_t)gfInfoAttrInt(o, u"ddgf.percentwidth");
      // What edit_settings points at depends on the style, so it may be read as GFDdgfSettings
      // only in this case. Without settings, lines keeps the 0 from begin.
      if (c->edit_settings) r->lines = ((const GFDdgfSettings*)c->edit_settings)->lines;
      r->input_mode = c->input_mode;
      break;
    case GF_EDIT_EDIT:
      TEXT(edit_format, "edit.format");
      r->focus_rectangle = gfInfoAttrInt(o, u"edit.focusrectangle");
      r->sip_on_focus = gfInfoAttrInt(o, u"edit.siponfocus");
      r->input_mode = c->input_mode;
      break;
    case GF_EDIT_MASK:
      // The mask style shares fields with the other styles: edit_format holds the mask and
      // display_column the spin range. A reader has to look at edit_flags before it can interpret
      // either.
      TEXT(edit_format, "editmask.mask");
      TEXT(display_column, "editmask.spinrange");
      r->focus_rectangle = gfInfoAttrInt(o, u"editmask.focusrectangle");
      r->sip_on_focus = gfInfoAttrInt(o, u"editmask.siponfocus");
      r->input_mode = c->input_mode;
      break;
  }
  TEXT(protect, "protect");
  // Stored from 0, reported from 1: a stored 0 becomes 1.
  r->row_in_detail = c->row_in_detail + 1;
  r->limit = c->limit;
  r->column_number = c->column_id;
  // A tab sequence of 0 is replaced by ten times the column number, so column 3 reports 30; other
  // values pass through unchanged.
  r->tab_value = c->tab_sequence == 0 ? (int16_t)(c->column_id * 10) : c->tab_sequence;
  r->bitmap_name = (c->column_flags & GF_CF_BITMAPNAME) != 0;
  r->accelerator = (WCHAR)c->accelerator;
  // Packs four separate flags into the upper half of the byte. A column with criteria required and
  // right-to-left set gives 0x80 | 0x10 = 0x90; the lower four bits stay 0.
  r->flag_byte = (uint8_t)(((c->column_flags & GF_CF_CRITERIA_REQUIRED) ? 0x80 : 0) |
                           ((c->column_flags & GF_CF_CRITERIA_OVERRIDE) ? 0x40 : 0) |
                           ((c->column_flags & GF_CF_CROSSTAB_REPEAT) ? 0x20 : 0) |
                           ((o->flags & GF_OF_RIGHTTOLEFT) ? 0x10 : 0));
}

void gfInfoCompute(GFInfoContext*, GFObject* object, GFInfoCompute* r) {
  if (!begin(object, GF_OBJ_COMPUTE, r)) return;
  const GFObject* o = object;
  auto* c = (const GFComputeObject*)object;
  fill_common(o, r);
  TEXT(format, "format");
  TEXT(expression, "expression");
  // The text above comes from the descriptor rows, but the type is worked out from the compiled
  // expression; without a compiled root it is 1.
  r->result_type = gfInfoResultType(c->expression);
  r->crosstab_repeat = c->crosstab_repeat;
}

/* ---- Texts, buttons, group boxes -------------------------------------------------------------- */

void gfInfoText(GFInfoContext*, GFObject* object, GFInfoText* r) {
  if (!begin(object, GF_OBJ_TEXT, r)) return;
  const GFObject* o = object;
  fill_common(o, r);
  TEXT(text, "text");
}

void gfInfoButton(GFInfoContext*, GFObject* object, GFInfoButton* r) {
  if (!begin(object, GF_OBJ_BUTTON, r)) return;
  const GFObject* o = object;
  fill_common(o, r);
  TEXT(text, "text");
  TEXT(filename, "filename");
  TEXT(action, "action");
  TEXT(vtextalign, "vtextalign");
  TEXT(htextalign, "htextalign");
  // These two are read as integers rather than source texts, so a button without the attribute
  // reports 0, not NULL.
  r->defaultpicture = gfInfoAttrInt(o, u"defaultpicture");
  r->suppresseventprocessing = gfInfoAttrInt(o, u"suppresseventprocessing");
}

void gfInfoGroupBox(GFInfoContext*, GFObject* object, GFInfoGroupBox* r) {
  if (!begin(object, GF_OBJ_GROUPBOX, r)) return;
  const GFObject* o = object;
  fill_common(o, r);
  TEXT(text, "text");
  // Read separately because right-to-left is not among the words fill_flags handles.
  r->righttoleft = gfInfoFlag(o, GF_OF_RIGHTTOLEFT);
}

/* ---- Pictures, blobs and shapes ------------------------------------------------------------------ */

void gfInfoBitmap(GFInfoContext*, GFObject* object, GFInfoBitmap* r) {
  if (!begin(object, GF_OBJ_BITMAP, r)) return;
  const GFObject* o = object;
  fill_common(o, r);
  TEXT(filename, "filename");
  TEXT(invert, "invert");
}

void gfInfoBlob(GFInfoContext* context, GFObject* object, GFInfoBlob* r) {
  if (!begin(object, GF_OBJ_TABLEBLOB, r)) return;
  const GFObject* o = object;
  auto* b = (const GFTableBlobObject*)object;
  fill_common(o, r);
  TEXT(table, "table");
  TEXT(key_clause, "keyclause");
  GFTable* table = context && context->control ? context->control->table : nullptr;
  // The column number must lie inside the table, and 0 is not accepted, in line with the column
  // walk, which starts at 1. Otherwise, or without a context, dbname stays NULL.
  if (table && b->column_id > 0 && b->column_id < table->column_count)
    r->dbname = table->columns[b->column_id].dbname;
  TEXT(template_name, "template");
  TEXT(oleclass, "oleclass");
  TEXT(clientname, "clientname");
}

void gfInfoLine(GFInfoContext*, GFObject* object, GFInfoLine* r) {
  if (!begin(object, GF_OBJ_LINE, r)) return;
  const GFObject* o = object;
  fill_common(o, r);
  // A line is placed by its two end points, so they are read here in addition to whatever shared
  // fields the record has.
  TEXT(x1, "x1");
  TEXT(y1, "y1");
  TEXT(x2, "x2");
  TEXT(y2, "y2");
}

void gfInfoOval(GFInfoContext*, GFObject* object, GFInfoRect* r) {
  // Ovals and rectangles share one record type with nothing in it to tell them apart; only the
  // type passed to begin keeps one entry from describing the other's object.
  if (begin(object, GF_OBJ_ELLIPSE, r)) fill_common(object, r);
}

void gfInfoRect(GFInfoContext*, GFObject* object, GFInfoRect* r) {
  if (begin(object, GF_OBJ_RECTANGLE, r)) fill_common(object, r);
}

void gfInfoRoundRect(GFInfoContext*, GFObject* object, GFInfoRoundRect* r) {
  if (!begin(object, GF_OBJ_ROUNDRECTANGLE, r)) return;
  const GFObject* o = object;
  fill_common(o, r);
  TEXT(ellipsewidth, "ellipsewidth");
  TEXT(ellipseheight, "ellipseheight");
  // Called on the record itself, so the layout words it has as direct members are filled too.
  fill_flags(o, r);
}

/* ---- OLE objects and nested reports ------------------------------------------------------------- */

void gfInfoOle(GFInfoContext*, GFObject* object, GFInfoOle* r) {
  if (!begin(object, GF_OBJ_OLE, r)) return;
  const GFObject* o = object;
  auto* ole = (const GFOleObject*)object;
  fill_common(o, r);
  TEXT(target, "target");
  TEXT(groupby, "groupby");
  TEXT(client_name, "clientname");
  // These values are taken directly from the object, not through the descriptor rows, so they are
  // numbers and not source texts.
  r->ole_type = ole->ole_type;
  r->activation = ole->activation;
  r->displaytype = ole->display_type;
  r->contentsallowed = ole->contents_allowed;
  r->linkupdateoptions = ole->link_update_options;
  r->range = ole->range;
  r->binary_index = ole->binary_index != 0;
  fill_flags(o, r);
}

void gfInfoReport(GFInfoContext* context, GFObject* object, GFInfoReport* r) {
  if (!begin(object, GF_OBJ_REPORT, r)) return;
  const GFObject* o = object;
  auto* report = (const GFReportObject*)object;
  fill_common(o, r);
  TEXT(criteria, "criteria");
  TEXT(dataobject, "dataobject");
  const GFNestArguments* nest = report->nest_arguments;
  // The argument list is a block of the context, so it needs one to be made in and is gone after
  // gfInfoEnd. Without a context or memory, nest_arguments stays NULL while the rest of the record
  // is still filled.
  if (nest && nest->count > 0 && context) {
    auto* args = (GFInfoNestArguments*)gfInfoAlloc(
        context, offsetof(GFInfoNestArguments, items) + sizeof(WCHAR*) * (size_t)nest->count);
    if (args) {
      args->count = nest->count;
      // An argument without a root keeps its place as NULL, so positions in the list match those
      // of the report's own arguments.
      for (int16_t i = 0; i < nest->count; i++) args->items[i] = gfInfoRootText(nest->items[i]);
      r->nest_arguments = args;
    }
  }
  fill_flags(o, r);
  r->newpage = (report->report_flags & GF_RF_NEWPAGE) != 0;
  r->trail_footer = (report->report_flags & GF_RF_TRAIL_FOOTER) != 0;
}

/* ---- Graphs and crosstabs -------------------------------------------------------------------------- */

/* The graph part named by prefix (a text part or an axis). */
static const void* graph_part(const GFGraphObject* g, const GFGraphPart* parts, int count,
                              const WCHAR* prefix) {
  // The whole prefix must match, its closing dot included: "title.dispattr." finds a part only if
  // the table spells it that way. The entry's member then yields that part's address for this
  // graph.
  for (int i = 0; i < count; i++)
    if (!lstrcmpW(parts[i].prefix, prefix)) return parts[i].member(g);
  return nullptr;
}

static void fill_dispattr(const GFGraphObject* g, const WCHAR* prefix, GFInfoDispAttr* d) {
  const void* part = graph_part(g, gfGraphTextParts, GF_GRAPH_TEXT_PARTS, prefix);
  // A prefix that names no part leaves the block as begin cleared it.
  if (!part) return;
  // The prefix only served to find the part. Inside it the rows are searched with bare keywords,
  // such as "format" instead of "title.dispattr.format".
  auto text = [&](const WCHAR* keyword) { return gfInfoRowText(&gfGraphTextRows, part, keyword); };
  fill_font_texts(&d->font, text);
  d->backcolor = text(u"backcolor");
  d->textcolor = text(u"textcolor");
  d->alignment = text(u"alignment");
  d->format = text(u"format");
  d->autosize = text(u"autosize");
  d->displayexpression = text(u"displayexpression");
}

/* An axis: its words in record order (the axis rows' order), then its two text parts. */
static void fill_axis(const GFGraphObject* g, const WCHAR* name, GFInfoAxis* a) {
  WCHAR prefix[32];
  // The name is cut to 15 characters so that the longest suffix fits: 15 plus the 15 of
  // ".labeldispattr." plus the terminator make 31 of the 32 places.
  lstrcpynW(prefix, name, 16);
  lstrcatW(prefix, u".");
  const void* axis = graph_part(g, gfGraphAxes, GF_GRAPH_AXES, prefix);
  if (!axis) return;
  // The texts are written by position, so GFInfoAxis must keep autoscale first and the words after
  // it adjacent and in the order of gfGraphAxisRows. Moving a field or a row would put texts under
  // the wrong names without a compile error.
  const WCHAR** words = &a->autoscale;    /* the 23 word texts lie in the rows' order */
  // Both limits are needed: the row count stops the reads from the table, and 23 keeps a longer
  // table from writing past the words.
  for (int16_t i = 0; i < gfGraphAxisRows.count && i < 23; i++)
    words[i] = gfInfoRowText(&gfGraphAxisRows, axis, gfGraphAxisRows.rows[i].name);
  // The prefix is built again from the bare name because the buffer still ends in the previous
  // suffix. For "values" it holds "values.", then "values.dispattr.", then
  // "values.labeldispattr.".
  lstrcpynW(prefix, name, 16);
  lstrcatW(prefix, u".dispattr.");
  fill_dispattr(g, prefix, &a->dispattr);
  lstrcpynW(prefix, name, 16);
  lstrcatW(prefix, u".labeldispattr.");
  fill_dispattr(g, prefix, &a->labeldispattr);
}

void gfInfoGraph(GFInfoContext*, GFObject* object, GFInfoGraph* r) {
  if (!begin(object, GF_OBJ_GRAPH, r)) return;
  const GFObject* o = object;
  auto* g = (const GFGraphObject*)object;
  fill_common(o, r);
  TEXT(graphtype, "graphtype");
  TEXT(backcolor, "backcolor");
  TEXT(shadecolor, "shadecolor");
  TEXT(perspective, "perspective");
  TEXT(rotation, "rotation");
  TEXT(title, "title");
  fill_dispattr(g, u"title.dispattr.", &r->title_dispattr);
  fill_dispattr(g, u"pie.dispattr.", &r->pie_dispattr);
  // The names given here become the start of the prefixes looked up in the part tables, so they
  // must match the spelling there.
  fill_axis(g, u"series", &r->series_axis);
  fill_axis(g, u"category", &r->category_axis);
  fill_axis(g, u"values", &r->values_axis);
  // These are attributes of the graph object itself, found through its type's rows, unlike the
  // axis records above, which are read from the axis parts.
  TEXT(series, "series");
  TEXT(series_sort, "series.sort");
  TEXT(category, "category");
  TEXT(category_sort, "category.sort");
  TEXT(values, "values");
  TEXT(spacing, "spacing");
  TEXT(depth, "depth");
  TEXT(elevation, "elevation");
  TEXT(overlappercent, "overlappercent");
  TEXT(legend, "legend");
  fill_dispattr(g, u"legend.dispattr.", &r->legend_dispattr);
  r->range = g->range;
  fill_flags(o, r);
  // Each type comes from the compiled root, not from the text read above. For a list of
  // expressions, as values may be, the first one decides.
  r->series_type = gfInfoResultType(g->series);
  r->category_type = gfInfoResultType(g->category);
  r->values_type = gfInfoResultType(g->values);
}

/* The record is not cleared: the words it does not fill keep what the caller put there. */
void gfInfoCrosstab(GFInfoContext* context, GFObject* object, GFInfoCrosstab* r) {
  // Checks the kind itself rather than through begin, which would clear the record. On a wrong
  // object nothing is written at all, so the caller must have set the record up beforehand.
  if (!r || !object || object->type != GF_OBJ_CROSSTAB) return;
  const GFObject* o = object;
  auto* x = (const GFCrosstabObject*)object;
  TEXT(columns, "columns");
  TEXT(rows, "rows");
  TEXT(values, "values");
  // sources is replaced only when the object has source names and a list comes back; otherwise the
  // caller's value stays. The three texts above, by contrast, are overwritten even with NULL.
  if (x->source_names && context && context->control)
    if (VmList* names = gfCrosstabSourceList(context->control)) r->sources = names;
  // Only the two top bits are replaced and the lower six are kept. A caller's 0xC5 for a crosstab
  // that is dynamic but not crosstab-only becomes 0x05 | 0x40 = 0x45.
  r->flags = (uint8_t)((r->flags & ~0xC0) | (x->crosstab_only ? 0x80 : 0) | (x->dynamic ? 0x40 : 0));
}
