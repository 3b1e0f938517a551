/* writer_objects.cpp - the syntax writer's drawing-object statements: one statement per
 * object, band by band, with the common pieces, the attribute groups and each type's own
 * attributes in a fixed order, so that the text reads back into equal objects. */
#include <stdarg.h>

#include "data/data.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "props/props.h"
#include "props/writer_text.h"

using writer_text::put;
using writer_text::put_escaped;
using writer_text::putf;

/* ---- Appending ---------------------------------------------------------------------- */

/* name=value and one blank, the value raw. */
static void put_raw(GFDescribeContext* d, const WCHAR* name, const WCHAR* value) {
  if (!value) return;
  put(d, name);
  put(d, u"=");
  put(d, value);
  put(d, u" ");
}

/* name=yes or name=no and one blank. */
static void put_yes_no(GFDescribeContext* d, const WCHAR* name, bool on) {
  put(d, name);
  put(d, on ? u"=yes " : u"=no ");
}

void gfSyntaxWriteAttr(GFDescribeContext* d, const GFAttrValue* attribute, const WCHAR* name) {
  if (!attribute) return;
  gfSyntaxWriteText(d, name, attribute->source ? attribute->source : u"");
}

/* ---- Common pieces and groups ------------------------------------------------------- */

struct FlagPiece {
  uint16_t flag;
  const WCHAR* piece;
};

static const FlagPiece flag_pieces[] = {
    {GF_OF_MOVEABLE, u"moveable=1 "},         {GF_OF_SIZETODISPLAY, u"sizetodisplay=1 "},
    {GF_OF_RESIZEABLE, u"resizeable=1 "},     {GF_OF_RIGHTTOLEFT, u"righttoleft=1 "},
    {GF_OF_SLIDELEFT, u"slideleft=yes "},     {GF_OF_HEIGHT_AUTOSIZE, u"height.autosize=yes "},
    {GF_OF_HIDESNAKED, u"hidesnaked=1 "}};

/* The band piece of an object's band; nothing for a band the control does not know. */
static void write_band(GFDescribeContext* d, const GFBand* band) {
  const GFControl* c = d->control;
  if (band == c->detail_band) return put(d, u"band=detail ");
  for (const GFBand* b = c->header_band; b; b = b->next) {
    if (b != band) continue;
    if (c->header_band->next) return putf(d, u"band=header[%d] ", b->level + 1);
    return put(d, u"band=header ");
  }
  if (band == c->footer_band) return put(d, u"band=footer ");
  if (band == c->summary_band) return put(d, u"band=summary ");
  if (band == c->foreground_band) return put(d, u"band=foreground ");
  if (band == c->background_band) return put(d, u"band=background ");
  int n = 1;
  for (const GFGroup* g = c->groups; g; g = g->next, n++) {
    if (band == &g->header) return putf(d, u"band=header.%d ", n);
    if (band == &g->trailer) return putf(d, u"band=trailer.%d ", n);
  }
}

static void write_common(GFDescribeContext* d, const GFObject* o) {
  put_raw(d, u"name", o->name);
  gfSyntaxWriteAttr(d, o->visible, u"visible");
  gfSyntaxWriteAttr(d, o->pointer, u"pointer");
  gfSyntaxWriteAttr(d, o->tag, u"tag");
  for (const FlagPiece& f : flag_pieces)
    if (o->flags & f.flag) put(d, f.piece);
  if (o->flags & GF_OF_SLIDEUP_ALLABOVE) put(d, u"slideup=allabove ");
  else if (o->flags & GF_OF_SLIDEUP_DIRECTLYABOVE) put(d, u"slideup=directlyabove ");
  write_band(d, o->band);
}

/* x, y, height and width of the common header. */
static void write_position(GFDescribeContext* d, const GFObject* o) {
  gfSyntaxWriteAttr(d, o->x, u"x");
  gfSyntaxWriteAttr(d, o->y, u"y");
  gfSyntaxWriteAttr(d, o->height, u"height");
  gfSyntaxWriteAttr(d, o->width, u"width");
}

static void write_font(GFDescribeContext* d, const GFFontRecord* f) {
  static const struct {
    int slot;
    const WCHAR* name;
  } order[] = {{GF_FONT_CHARSET, u"font.charset"},   {GF_FONT_FACE, u"font.face"},
               {GF_FONT_FAMILY, u"font.family"},     {GF_FONT_HEIGHT, u"font.height"},
               {GF_FONT_ITALIC, u"font.italic"},     {GF_FONT_PITCH, u"font.pitch"},
               {GF_FONT_STRIKETHROUGH, u"font.strikethrough"}, {GF_FONT_WEIGHT, u"font.weight"},
               {GF_FONT_WIDTH, u"font.width"},       {GF_FONT_UNDERLINE, u"font.underline"},
               {GF_FONT_ESCAPEMENT, u"font.escapement"},
               {GF_FONT_ORIENTATION, u"font.orientation"}};
  if (!f) return;
  for (const auto& e : order) gfSyntaxWriteAttr(d, f->slots[e.slot], e.name);
}

static void write_background(GFDescribeContext* d, const GFBackgroundAttrs* b) {
  gfSyntaxWriteAttr(d, b->mode, u"background.mode");
  gfSyntaxWriteAttr(d, b->color, u"background.color");
}

static void write_pen(GFDescribeContext* d, const GFPenAttrs* p) {
  gfSyntaxWriteAttr(d, p->style, u"pen.style");
  gfSyntaxWriteAttr(d, p->width, u"pen.width");
  gfSyntaxWriteAttr(d, p->color, u"pen.color");
}

static void write_brush(GFDescribeContext* d, const GFBrushAttrs* b) {
  gfSyntaxWriteAttr(d, b->hatch, u"brush.hatch");
  gfSyntaxWriteAttr(d, b->color, u"brush.color");
}

static void write_link(GFDescribeContext* d, const GFHtmlLink* link) {
  if (!link) return;
  gfSyntaxWriteAttr(d, link->link, u"html.link");
  if (link->args_text) {
    put(d, u" html.linkArgs=\"");
    put_escaped(d, link->args_text);
    put(d, u"\" ");
  }
  gfSyntaxWriteAttr(d, link->target, u"html.linkTarget");
}

/* The HTML value settings, written when set so that they survive a write and read. */
static void write_html_values(GFDescribeContext* d, const GFAttrValue* value_is_html,
                              const GFAttrValue* appended) {
  gfSyntaxWriteAttr(d, value_is_html, u"html.valueishtml");
  gfSyntaxWriteAttr(d, appended, u"html.appendedhtml");
}

/* ---- Type writers ------------------------------------------------------------------- */

static void write_compute(GFDescribeContext* d, const GFComputeObject* o) {
  put(d, u"compute(");
  write_common(d, o);
  write_font(d, o->font);
  write_background(d, &o->background);
  gfSyntaxWriteAttr(d, o->color, u"color");
  write_position(d, o);
  gfSyntaxWriteAttr(d, o->format, u"format");
  gfSyntaxWriteAttr(d, o->expression, u"expression");
  gfSyntaxWriteAttr(d, o->alignment, u"alignment");
  gfSyntaxWriteAttr(d, o->border, u"border");
  write_link(d, o->link);
  put_yes_no(d, u"crosstab.repeat", o->crosstab_repeat);
  if (o->line_remove) put(d, u"lineremove=yes ");
  if (o->multiline) put(d, u"multiline=yes ");
  if (o->flags & GF_OF_WIDTH_AUTOSIZE) put(d, u"width.autosize=yes ");
  write_html_values(d, o->value_is_html, o->appended_html);
  put(d, u")" CRLF);
}

static void write_text(GFDescribeContext* d, const GFTextObject* o) {
  put(d, u"text(");
  write_common(d, o);
  write_font(d, o->font);
  write_background(d, &o->background);
  gfSyntaxWriteAttr(d, o->color, u"color");
  gfSyntaxWriteAttr(d, o->alignment, u"alignment");
  gfSyntaxWriteAttr(d, o->border, u"border");
  write_position(d, o);
  /* TEXT is required: an empty text (no root) is written as such */
  if (o->text) gfSyntaxWriteAttr(d, o->text, u"text");
  else put(d, u"text=\"\" ");
  write_link(d, o->link);
  write_html_values(d, o->value_is_html, o->appended_html);
  put(d, u")" CRLF);
}

static void write_bitmap(GFDescribeContext* d, const GFBitmapObject* o) {
  put(d, u"bitmap(");
  write_common(d, o);
  gfSyntaxWriteAttr(d, o->file_name, u"filename");
  write_position(d, o);
  gfSyntaxWriteAttr(d, o->stretch, u"stretch");
  gfSyntaxWriteAttr(d, o->border, u"border");
  write_link(d, o->link);
  gfSyntaxWriteAttr(d, o->invert, u"invert");
  gfSyntaxWriteAttr(d, o->transparent_color, u"transparentcolor");
  gfSyntaxWriteAttr(d, o->rotation, u"rotation");
  gfSyntaxWriteAttr(d, o->page, u"page");
  gfSyntaxWriteAttr(d, o->appended_html, u"html.appendedhtml");
  put(d, u")" CRLF);
}

static void write_box(GFDescribeContext* d, const GFRectangleObject* o, const WCHAR* keyword) {
  put(d, keyword);
  put(d, u"(");
  write_common(d, o);
  write_pen(d, &o->pen);
  write_brush(d, &o->brush);
  write_background(d, &o->background);
  write_position(d, o);
  if (o->type == GF_OBJ_ROUNDRECTANGLE) {
    const GFRoundRectangleObject* r = (const GFRoundRectangleObject*)o;
    gfSyntaxWriteAttr(d, r->ellipse_height, u"ellipseheight");
    gfSyntaxWriteAttr(d, r->ellipse_width, u"ellipsewidth");
  }
  put(d, u")" CRLF);
}

static void write_line(GFDescribeContext* d, const GFLineObject* o) {
  put(d, u"line(");
  write_common(d, o);
  write_background(d, &o->background);
  write_pen(d, &o->pen);
  gfSyntaxWriteAttr(d, o->x1, u"x1");
  gfSyntaxWriteAttr(d, o->y1, u"y1");
  gfSyntaxWriteAttr(d, o->x2, u"x2");
  gfSyntaxWriteAttr(d, o->y2, u"y2");
  put(d, u")" CRLF);
}

static void write_groupbox(GFDescribeContext* d, const GFGroupBoxObject* o) {
  put(d, u"groupbox(");
  write_common(d, o);
  write_font(d, o->font);
  write_background(d, &o->background);
  gfSyntaxWriteAttr(d, o->color, u"color");
  gfSyntaxWriteAttr(d, o->border, u"border");
  write_position(d, o);
  gfSyntaxWriteAttr(d, o->text, u"text");
  put(d, u")" CRLF);
}

static void write_report(GFDescribeContext* d, const GFReportObject* o) {
  put(d, u"report(");
  write_common(d, o);
  write_position(d, o);
  gfSyntaxWriteAttr(d, o->border, u"border");
  /* written both ways: off is only kept by a Gridform of processing 5 */
  put_yes_no(d, u"trail_footer", o->report_flags & GF_RF_TRAIL_FOOTER);
  if (o->report_flags & GF_RF_NEWPAGE) put(d, u"newpage=yes ");
  gfSyntaxWriteText(d, u"criteria", o->criteria);
  gfSyntaxWriteText(d, u"dataobject", o->data_object);
  if (const GFNestArguments* n = o->nest_arguments) {
    put(d, u"nest_arguments=\n(");
    for (int16_t i = 0; i < n->count; i++) {
      if (i) put(d, u",");
      put(d, u"(\"");
      put_escaped(d, n->items[i] && n->items[i]->source ? n->items[i]->source : u"");
      put(d, u"\")");
    }
    put(d, u")");
  }
  put(d, u")" CRLF);
}

static void write_ole(GFDescribeContext* d, const GFOleObject* o) {
  put(d, u"ole(");
  write_common(d, o);
  write_position(d, o);
  gfSyntaxWriteAttr(d, o->border, u"border");
  gfSyntaxWriteAttr(d, o->group_by, u"groupby");
  gfSyntaxWriteAttr(d, o->target, u"target");
  gfSyntaxWriteText(d, u"clientname", o->client_name);
  putf(d, u"range=%d displaytype=%ld activation=%ld contentsallowed=%ld linkupdateoptions=%ld "
          u"binaryindex=%ld ",
       o->range, o->display_type, o->activation, o->contents_allowed, o->link_update_options,
       o->binary_index);
  if (o->ole_type) putf(d, u"type=%d ", o->ole_type);
  put(d, u")" CRLF);
}

static void write_button(GFDescribeContext* d, const GFButtonObject* o) {
  put(d, u"button(");
  write_common(d, o);
  write_font(d, o->font);
  write_background(d, &o->background);
  gfSyntaxWriteAttr(d, o->file_name, u"filename");
  gfSyntaxWriteAttr(d, o->action, u"action");
  gfSyntaxWriteAttr(d, o->vtext_align, u"vtextalign");
  gfSyntaxWriteAttr(d, o->htext_align, u"htextalign");
  write_position(d, o);
  gfSyntaxWriteAttr(d, o->color, u"color");
  gfSyntaxWriteAttr(d, o->text, u"text");
  put(d, o->button_flags & GF_BF_DEFAULTPICTURE ? u" defaultpicture=yes " : u" defaultpicture=no ");
  put_yes_no(d, u"suppresseventprocessing", o->button_flags & GF_BF_SUPPRESSEVENTS);
  gfSyntaxWriteAttr(d, o->border, u"border");
  gfSyntaxWriteAttr(d, o->transparent_color, u"transparentcolor");
  gfSyntaxWriteAttr(d, o->rotation, u"rotation");
  gfSyntaxWriteAttr(d, o->page, u"page");
  put(d, u")" CRLF);
}

static int32_t written_id(const GFDescribeContext* d, int16_t column);

static void write_tableblob(GFDescribeContext* d, const GFTableBlobObject* o) {
  int32_t id = written_id(d, o->column_id);
  if (id <= 0) return;
  put(d, u"tableblob(");
  write_common(d, o);
  putf(d, u"id=%ld ", id);
  write_position(d, o);
  put(d, u"table=\"");
  put_escaped(d, o->table);
  put(d, u"\" keyclause=\"");
  put_escaped(d, o->key_clause);
  put(d, u"\" ");
  gfSyntaxWriteAttr(d, o->template_name, u"template");
  gfSyntaxWriteAttr(d, o->ole_class, u"oleclass");
  gfSyntaxWriteAttr(d, o->client_name, u"clientname");
  gfSyntaxWriteAttr(d, o->border, u"border");
  put(d, u")" CRLF);
}

static void write_crosstab(GFDescribeContext* d, const GFCrosstabObject* o) {
  put(d, u"crosstab(");
  gfSyntaxWriteAttr(d, o->columns, u"columns");
  gfSyntaxWriteAttr(d, o->rows, u"rows");
  gfSyntaxWriteAttr(d, o->values, u"values");
  if (o->source_names) {
    put(d, u"sourcenames = \"");
    put_escaped(d, o->source_names);
    put(d, u"\" ");
  }
  put_yes_no(d, u"crosstabonly", o->crosstab_only);
  put(d, u" band=foreground )" CRLF);
}

/* prefix + name */
static void write_prefixed(GFDescribeContext* d, const GFAttrValue* a, const WCHAR* prefix,
                           const WCHAR* name) {
  if (!a) return;
  WCHAR full[96];
  qx_snprintfW(full, 96, u"%s%s", prefix, name);
  gfSyntaxWriteAttr(d, a, full);
}

static void write_graph_text(GFDescribeContext* d, const GFGraphTextAttrs* t, const WCHAR* p) {
  static const struct {
    int slot;
    const WCHAR* name;
  } font[] = {{GF_FONT_CHARSET, u"font.charset"},   {GF_FONT_FACE, u"font.face"},
              {GF_FONT_FAMILY, u"font.family"},     {GF_FONT_HEIGHT, u"font.height"},
              {GF_FONT_ITALIC, u"font.italic"},     {GF_FONT_PITCH, u"font.pitch"},
              {GF_FONT_STRIKETHROUGH, u"font.strikethrough"}, {GF_FONT_WEIGHT, u"font.weight"},
              {GF_FONT_WIDTH, u"font.width"},       {GF_FONT_UNDERLINE, u"font.underline"},
              {GF_FONT_ESCAPEMENT, u"font.escapement"},
              {GF_FONT_ORIENTATION, u"font.orientation"}};
  write_prefixed(d, t->alignment, p, u"alignment");
  write_prefixed(d, t->autosize, p, u"autosize");
  write_prefixed(d, t->back_color, p, u"backcolor");
  for (const auto& f : font) write_prefixed(d, t->font[f.slot], p, f.name);
  write_prefixed(d, t->format, p, u"format");
  write_prefixed(d, t->text_color, p, u"textcolor");
  write_prefixed(d, t->display_expression, p, u"displayexpression");
}

static void write_graph_axis(GFDescribeContext* d, const GFGraphAxis* a, const WCHAR* p) {
  static const WCHAR* const words[GF_AXIS_SLOTS] = {
      u"autoscale", u"displayeverynlabels", u"droplines", u"frame", u"label",
      u"majordivisions", u"majorgridline", u"majortic", u"maximumvalue", u"minimumvalue",
      u"maxvaldatetime", u"minvaldatetime", u"minordivisions", u"minorgridline", u"minortic",
      u"originline", u"primaryline", u"roundto", u"roundtounit", u"scaletype", u"scalevalue",
      u"secondaryline", u"shadebackedge"};
  for (int i = 0; i < GF_AXIS_SLOTS; i++) write_prefixed(d, a->slots[i], p, words[i]);
  WCHAR part[48];
  qx_snprintfW(part, 48, u"%sdispattr.", p);
  write_graph_text(d, &a->text, part);
  qx_snprintfW(part, 48, u"%slabeldispattr.", p);
  write_graph_text(d, &a->label_text, part);
}

static void write_graph(GFDescribeContext* d, const GFGraphObject* o) {
  put(d, u"graph(");
  write_common(d, o);
  write_position(d, o);
  gfSyntaxWriteAttr(d, o->graph_type, u"graphtype");
  gfSyntaxWriteAttr(d, o->title, u"title");
  write_graph_text(d, &o->title_text, u"title.dispattr.");
  write_graph_text(d, &o->pie_text, u"pie.dispattr.");
  gfSyntaxWriteAttr(d, o->back_color, u"backcolor");
  gfSyntaxWriteAttr(d, o->border, u"border");
  gfSyntaxWriteAttr(d, o->color, u"color");
  gfSyntaxWriteAttr(d, o->depth, u"depth");
  gfSyntaxWriteAttr(d, o->elevation, u"elevation");
  gfSyntaxWriteAttr(d, o->legend, u"legend");
  write_graph_text(d, &o->legend_text, u"legend.dispattr.");
  gfSyntaxWriteAttr(d, o->overlap_percent, u"overlappercent");
  gfSyntaxWriteAttr(d, o->perspective, u"perspective");
  gfSyntaxWriteAttr(d, o->rotation, u"rotation");
  gfSyntaxWriteAttr(d, o->shade_color, u"shadecolor");
  gfSyntaxWriteAttr(d, o->spacing, u"spacing");
  gfSyntaxWriteAttr(d, o->series, u"series");
  gfSyntaxWriteAttr(d, o->series_sort, u"series.sort");
  gfSyntaxWriteAttr(d, o->category, u"category");
  gfSyntaxWriteAttr(d, o->category_sort, u"category.sort");
  gfSyntaxWriteAttr(d, o->values, u"values");
  write_graph_axis(d, &o->series_axis, u"series.");
  write_graph_axis(d, &o->category_axis, u"category.");
  write_graph_axis(d, &o->values_axis, u"values.");
  putf(d, u" range=%d)" CRLF, o->range);
}

/* ---- Column objects ----------------------------------------------------------------- */

struct BitPiece {
  const WCHAR* name;                      /* written as name=yes or name=no */
  uint32_t bit;
};

template <size_t N>
static void write_bits(GFDescribeContext* d, uint32_t word, const BitPiece (&pieces)[N]) {
  for (const BitPiece& p : pieces) put_yes_no(d, p.name, word & p.bit);
}

static void write_edit(GFDescribeContext* d, const GFColumnObject* o) {
  const GFEditSettings* s = (const GFEditSettings*)o->edit_settings;
  uint32_t w = o->edit_style;
  if (s) {
    gfSyntaxWriteAttr(d, s->format, u"edit.format");
    if (!s->focus_rectangle) put(d, u"edit.focusrectangle=no ");
    /* written both ways: the setting is off unless the statement turns it on */
    put_yes_no(d, u"edit.siponfocus", s->sip_on_focus);
  }
  static const BitPiece first[] = {{u"edit.autohscroll", 0x8000000u},
                                   {u"edit.autoselect", 0x20000000u},
                                   {u"edit.autovscroll", 0x4000000u}};
  write_bits(d, w, first);
  put(d, w & 0x80000000u ? u"edit.case=upper " : w & 0x40000000u ? u"edit.case=lower "
                                                                  : u"edit.case=any ");
  static const BitPiece second[] = {{u"edit.codetable", 0x800000u},
                                    {u"edit.displayonly", 0x200000u},
                                    {u"edit.hscrollbar", 0x2000000u}};
  write_bits(d, w, second);
  putf(d, u"edit.inputeditmode=%d ", o->input_mode);
  putf(d, u"edit.limit=%d ", o->limit);
  static const BitPiece third[] = {{u"edit.password", 0x10000000u},   {u"edit.vscrollbar", 0x1000000u},
                                   {u"edit.validatecode", 0x400000u}, {u"edit.nilisnull", 0x100000u},
                                   {u"edit.required", 0x80000u}};
  write_bits(d, w, third);
}

static void write_ddlb(GFDescribeContext* d, const GFColumnObject* o) {
  uint32_t w = o->edit_style;
  static const BitPiece first[] = {{u"ddlb.allowedit", 0x40000000u},
                                   {u"ddlb.autohscroll", 0x20000000u}};
  write_bits(d, w, first);
  putf(d, u"ddlb.inputeditmode=%d ", o->input_mode);
  putf(d, u"ddlb.limit=%d ", o->limit);
  static const BitPiece second[] = {{u"ddlb.showlist", 0x8000000u}, {u"ddlb.sorted", 0x80000000u},
                                    {u"ddlb.useasborder", 0x4000000u},
                                    {u"ddlb.vscrollbar", 0x10000000u}};
  write_bits(d, w, second);
  if (w & 0x2000000u) put(d, u"ddlb.case=upper ");
  else if (w & 0x1000000u) put(d, u"ddlb.case=lower ");
  static const BitPiece third[] = {{u"ddlb.nilisnull", 0x800000u}, {u"ddlb.required", 0x400000u}};
  write_bits(d, w, third);
}

static void write_checkbox(GFDescribeContext* d, const GFColumnObject* o) {
  const GFCheckboxSettings* s = (const GFCheckboxSettings*)o->edit_settings;
  uint32_t w = o->edit_style;
  static const BitPiece bits[] = {{u"checkbox.lefttext", 0x80000000u},
                                  {u"checkbox.scale", 0x10000000u},
                                  {u"checkbox.threed", 0x20000000u}};
  write_bits(d, w, bits);
  gfSyntaxWriteText(d, u"checkbox.text", s->text ? s->text : u"");
  gfSyntaxWriteText(d, u"checkbox.on", s->on ? s->on : u"");
  gfSyntaxWriteText(d, u"checkbox.off", s->off ? s->off : u"");
  if (w & 0x40000000u) gfSyntaxWriteText(d, u"checkbox.other", s->other ? s->other : u"");
}

static void write_radio(GFDescribeContext* d, const GFColumnObject* o) {
  putf(d, u"radiobuttons.columns=%d ", o->limit);
  static const BitPiece bits[] = {{u"radiobuttons.lefttext", 0x80000000u},
                                  {u"radiobuttons.scale", 0x20000000u},
                                  {u"radiobuttons.threed", 0x40000000u}};
  write_bits(d, o->edit_style, bits);
}

static void write_ddgf(GFDescribeContext* d, const GFColumnObject* o) {
  const GFDdgfSettings* s = (const GFDdgfSettings*)o->edit_settings;
  uint32_t w = o->edit_style;
  static const BitPiece first[] = {{u"ddgf.allowedit", 0x80000000u}, {u"ddgf.autohscroll", 0x40000000u},
                                   {u"ddgf.autoretrieve", 0x100000u}, {u"ddgf.useasborder", 0x200000u}};
  write_bits(d, w, first);
  if (w & 0x8000000u) put(d, u"ddgf.case=upper ");
  else if (w & 0x4000000u) put(d, u"ddgf.case=lower ");
  put_raw(d, u"ddgf.datacolumn", s ? s->data_column : nullptr);
  put_raw(d, u"ddgf.displaycolumn", s ? s->display_column : nullptr);
  static const BitPiece second[] = {{u"ddgf.hscrollbar", 0x2000000u},
                                    {u"ddgf.hsplitscroll", 0x1000000u}};
  write_bits(d, w, second);
  putf(d, u"ddgf.inputeditmode=%d ", o->input_mode);
  putf(d, u"ddgf.limit=%d ", o->limit);
  put_raw(d, u"ddgf.name", s ? s->name : nullptr);
  put_yes_no(d, u"ddgf.nilisnull", w & 0x800000u);
  if (s) {
    putf(d, u"ddgf.percentwidth=%d ", s->percent_width);
    if (s->lines) putf(d, u"ddgf.lines=%d ", s->lines);
  }
  static const BitPiece third[] = {{u"ddgf.required", 0x400000u}, {u"ddgf.showlist", 0x10000000u},
                                   {u"ddgf.vscrollbar", 0x20000000u}};
  write_bits(d, w, third);
}

static void write_editmask(GFDescribeContext* d, const GFColumnObject* o) {
  const GFEditMaskSettings* s = (const GFEditMaskSettings*)o->edit_settings;
  uint32_t w = o->edit_style;
  if (s) {
    put_yes_no(d, u"editmask.focusrectangle", s->focus_rectangle);
    put_yes_no(d, u"editmask.siponfocus", s->sip_on_focus);
  }
  static const BitPiece bits[] = {{u"editmask.autoskip", 0x40000000u}, {u"editmask.required", 0x80000000u},
                                  {u"editmask.readonly", 0x10000000u}, {u"editmask.codetable", 0x8000000u},
                                  {u"editmask.spin", 0x20000000u}};
  write_bits(d, w, bits);
  /* the spin settings are kept even while spin is off */
  if (s && ((w & 0x20000000u) || s->spin_increment)) putf(d, u"editmask.spinincr=%d ", s->spin_increment);
  if (s && s->spin_range) gfSyntaxWriteText(d, u"editmask.spinrange", s->spin_range);
  if (s) gfSyntaxWriteAttr(d, s->mask, u"editmask.mask");
  putf(d, u"editmask.inputeditmode=%d ", o->input_mode);
  if (w & 0x4000000u) put(d, u"editmask.useformat=yes ");
}

/* The edit-style pieces of the first style that applies to the edit-style word. */
static void write_edit_style(GFDescribeContext* d, const GFColumnObject* o) {
  uint32_t w = o->edit_style;
  if (w & GF_EDIT_EDIT) write_edit(d, o);
  else if (w & GF_EDIT_DDLB) write_ddlb(d, o);
  else if ((w & GF_EDIT_CHECKBOX) && o->edit_settings) write_checkbox(d, o);
  else if (w & GF_EDIT_RADIO) write_radio(d, o);
  else if (w & GF_EDIT_DDGF) write_ddgf(d, o);
  else if (w & GF_EDIT_MASK) write_editmask(d, o);
}

/* The id the writer gave a table column; 0 when the column was not written. */
static int32_t written_id(const GFDescribeContext* d, int16_t column) {
  const GFTable* t = d->control->table;
  if (!t || column < 1 || column >= t->column_count) return 0;
  return t->columns[column].id;
}

static int32_t written_column_id(const GFDescribeContext* d, const GFColumnObject* o) {
  return written_id(d, o->column_id);
}

static void write_column(GFDescribeContext* d, const GFColumnObject* o) {
  int32_t id = written_column_id(d, o);
  if (id <= 0) return;
  put(d, u"column(");
  write_common(d, o);
  putf(d, u"id=%ld ", id);
  if (d->control->rows_per_detail != 1) putf(d, u"row_in_detail=%ld ", o->row_in_detail + 1);
  write_position(d, o);
  gfSyntaxWriteAttr(d, o->color, u"color");
  gfSyntaxWriteAttr(d, o->border, u"border");
  gfSyntaxWriteAttr(d, o->alignment, u"alignment");
  gfSyntaxWriteAttr(d, o->format, u"format");
  gfSyntaxWriteAttr(d, o->protect, u"protect");
  if (o->column_flags & GF_CF_BITMAPNAME) put(d, u"bitmapname=yes ");
  if (o->accelerator) {
    WCHAR one[2] = {(WCHAR)o->accelerator, 0};
    gfSyntaxWriteText(d, u"accelerator", one);
  }
  write_link(d, o->link);
  gfSyntaxWriteText(d, u"edit.name", o->edit_name);
  write_edit_style(d, o);
  put_yes_no(d, u"criteria.required", o->column_flags & GF_CF_CRITERIA_REQUIRED);
  put_yes_no(d, u"criteria.override_edit", o->column_flags & GF_CF_CRITERIA_OVERRIDE);
  put_yes_no(d, u"crosstab.repeat", o->column_flags & GF_CF_CROSSTAB_REPEAT);
  write_background(d, &o->background);
  write_font(d, o->font);
  putf(d, u"tabsequence=%d ", o->tab_sequence == GF_TAB_NONE ? 0 : o->tab_sequence);
  if (o->column_flags & GF_CF_LINEREMOVE) put(d, u"lineremove=yes ");
  if (o->column_flags & GF_CF_MULTILINE) put(d, u"multiline=yes ");
  if (o->flags & GF_OF_WIDTH_AUTOSIZE) put(d, u"width.autosize=yes ");
  write_html_values(d, o->value_is_html, o->appended_html);
  put(d, u")" CRLF);
}

/* ---- Walks -------------------------------------------------------------------------- */

void gfSyntaxWriteObjects(GFDescribeContext* d, const GFObject* first) {
  for (const GFObject* o = first; o; o = o->next) {
    if (o->flags & GF_OF_GENERATED) continue;
    switch (o->type) {
      case GF_OBJ_BITMAP: write_bitmap(d, (const GFBitmapObject*)o); break;
      case GF_OBJ_COLUMN: write_column(d, (const GFColumnObject*)o); break;
      case GF_OBJ_COMPUTE: write_compute(d, (const GFComputeObject*)o); break;
      case GF_OBJ_ELLIPSE: write_box(d, (const GFRectangleObject*)o, u"ellipse"); break;
      case GF_OBJ_LINE: write_line(d, (const GFLineObject*)o); break;
      case GF_OBJ_RECTANGLE: write_box(d, (const GFRectangleObject*)o, u"rectangle"); break;
      case GF_OBJ_ROUNDRECTANGLE: write_box(d, (const GFRectangleObject*)o, u"roundrectangle"); break;
      case GF_OBJ_TEXT: write_text(d, (const GFTextObject*)o); break;
      case GF_OBJ_GROUPBOX: write_groupbox(d, (const GFGroupBoxObject*)o); break;
      case GF_OBJ_REPORT: write_report(d, (const GFReportObject*)o); break;
      case GF_OBJ_OLE: write_ole(d, (const GFOleObject*)o); break;
      case GF_OBJ_BUTTON: write_button(d, (const GFButtonObject*)o); break;
      case GF_OBJ_TABLEBLOB: write_tableblob(d, (const GFTableBlobObject*)o); break;
      case GF_OBJ_CROSSTAB: write_crosstab(d, (const GFCrosstabObject*)o); break;
      case GF_OBJ_GRAPH: write_graph(d, (const GFGraphObject*)o); break;
      default: break;
    }
  }
}

/* ---- Rich-text fields ---------------------------------------------------------------- */

static void write_rich_column(GFDescribeContext* d, const GFColumnObject* o) {
  int32_t id = written_column_id(d, o);
  if (id <= 0) return;
  putf(d, u"column(id=%ld ", id);
  gfSyntaxWriteAttr(d, o->width, u"width");
  gfSyntaxWriteAttr(d, o->alignment, u"alignment");
  gfSyntaxWriteAttr(d, o->format, u"format");
  gfSyntaxWriteAttr(d, o->visible, u"visible");
  putf(d, u"tabsequence=%d ", o->tab_sequence == GF_TAB_NONE ? 0 : o->tab_sequence);
  put_yes_no(d, u"lineremove", o->column_flags & GF_CF_LINEREMOVE);
  put_yes_no(d, u"multiline", o->column_flags & GF_CF_MULTILINE);
  put_yes_no(d, u"width.autosize", o->flags & GF_OF_WIDTH_AUTOSIZE);
  put(d, u")" CRLF);
}

static void write_rich_compute(GFDescribeContext* d, const GFComputeObject* o) {
  put(d, u"compute(");
  if (o->name) {  /* a compute without a name writes no empty name piece */
    put(d, u"name=");
    put(d, o->name);
  }
  put(d, o->line_remove ? u" lineremove=yes " : u" lineremove=no ");
  put_yes_no(d, u"multiline", o->multiline);
  put_yes_no(d, u"width.autosize", o->flags & GF_OF_WIDTH_AUTOSIZE);
  gfSyntaxWriteAttr(d, o->width, u"width");
  gfSyntaxWriteAttr(d, o->alignment, u"alignment");
  gfSyntaxWriteAttr(d, o->format, u"format");
  gfSyntaxWriteAttr(d, o->expression, u"expression");
  gfSyntaxWriteAttr(d, o->visible, u"visible");
  put(d, u")" CRLF);
}

/*
** The object statements of the control: for a rich-text Gridform its input fields and
** computed fields; otherwise band by band (background, the header chain, summary, footer,
** detail, foreground, then each group's header and trailer band).
*/
void gfSyntaxWriteAllObjects(GFDescribeContext* d) {
  const GFControl* c = d->control;
  if (c->processing == GF_STYLE_RICHTEXT) {
    const GFRichTextSettings* rt = c->richtext;
    if (!rt) return;
    if (rt->input_fields)
      for (void* o = vm_list_first(rt->input_fields); o; o = vm_list_next(rt->input_fields))
        write_rich_column(d, (const GFColumnObject*)o);
    /* the reader puts each compute at the front of the list: written last to first, the
       text reads back into the same order */
    int32_t n = rt->computes ? vm_list_count(rt->computes) : 0;
    if (n > 0) {
      const GFComputeObject** all = (const GFComputeObject**)vm_mem_alloc(
          d->scratch_heap, n * sizeof(GFComputeObject*), d->scratch_group);
      if (!all) return;
      int32_t i = 0;
      for (void* o = vm_list_first(rt->computes); o && i < n; o = vm_list_next(rt->computes))
        all[i++] = (const GFComputeObject*)o;
      while (i > 0) write_rich_compute(d, all[--i]);
      vm_mem_free(d->scratch_heap, all);
    }
    return;
  }
  if (c->background_band) gfSyntaxWriteObjects(d, c->background_band->first);
  for (const GFBand* b = c->header_band; b; b = b->next) gfSyntaxWriteObjects(d, b->first);
  if (c->summary_band) gfSyntaxWriteObjects(d, c->summary_band->first);
  if (c->footer_band) gfSyntaxWriteObjects(d, c->footer_band->first);
  if (c->detail_band) gfSyntaxWriteObjects(d, c->detail_band->first);
  if (c->foreground_band) gfSyntaxWriteObjects(d, c->foreground_band->first);
  for (const GFGroup* g = c->groups; g; g = g->next) {
    gfSyntaxWriteObjects(d, g->header.first);
    gfSyntaxWriteObjects(d, g->trailer.first);
  }
}
