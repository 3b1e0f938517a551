/* object_stmts.cpp - the statements of the objects other than columns: compute, text,
 * bitmap, the shapes line, rectangle, roundrectangle, ellipse (oval) and groupbox, and
 * report, ole, button, tableblob and crosstab.
 * Each reads its attribute list into a draft, checks what it requires, builds its record
 * and places it in its band. */
#include "data/data.h"
#include "expr/expr.h"
#include "syntax/object_read.h"

/* X, Y, HEIGHT and WIDTH were all given. */
static bool has_position(const GFObjectDraft* d) { return d->x && d->y && d->height && d->width; }

/* The right edge an object of the draft reaches: the constants of X and WIDTH. */
static int32_t right_edge(const GFObjectDraft* d) {
  return gfAttrIntConstant(d->x) + gfAttrIntConstant(d->width);
}

/* The symbol table attribute texts compile against (the control's, else the context's). */
static GFExprSymbols* symbols_of(GFParseContext* context) {
  return context->control->symbols ? context->control->symbols : context->symbols;
}

/* ---- compute ------------------------------------------------------------------------- */

/* Makes a named compute known to later expressions as a computed field. While its own
 * expression waits for the resolution pass its class is not known and the compiler passes
 * over it; the deferred pass compiles the expression in place, and from then on texts that
 * name the compute compile. */
static void declare_compute(GFParseContext* context, const GFComputeObject* o) {
  GFExprSymbols* symbols = symbols_of(context);
  if (!symbols || !o->name || !o->expression) return;
  gfSymbolsAddCompute(symbols, o->name, o->expression, 0);
}

int16_t gfParseCompute(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFControl* control = context->control;
  bool rich = control->processing == GF_STYLE_RICHTEXT;
  GFObjectDraft d{};
  d.width_unit = rich ? GF_UNIT_NONE : GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, GF_GRP_BACKGROUND | GF_GRP_FONT, gfKwCompute,
                        gfKwComputeCount, nullptr))
    return 1;
  GFAttrValue* expression = d.attr[GFKW_COMPUTE_EXPRESSION];
  if (!expression || (!rich && !has_position(&d))) return 1;
  GFComputeObject* o =
      (GFComputeObject*)gfDraftObject(context, &d, sizeof(GFComputeObject), GF_OBJ_COMPUTE);
  if (!o) return 1;
  int error = 0;
  o->font = gfShareFontRecord(context, &d.font);
  o->background = d.background;
  o->color = d.attr[GFKW_COMPUTE_COLOR];
  o->link = gfDraftLink(context, &d, &error);
  if (error) return 1;
  o->value_is_html = d.value_is_html;
  o->appended_html = d.appended_html;
  /* the format's data type follows the expression; an undetermined one waits */
  int kind = expression->kind;
  bool undetermined = kind == GF_ATTR_ANY || kind == GF_EK_DEFERRED_ANY;
  int value_type = gfValueTypeOfKind(kind);
  GFAttrValue* format = d.attr[GFKW_COMPUTE_FORMAT];
  if (!undetermined) {
    o->format = format ? gfTypeFormat(context, format, value_type)
                       : gfDefaultFormatAttr(context, value_type);
  } else {
    /* typed by the resolution pass: kept out of the shared roots */
    if (format) format->data_kind = (uint8_t)value_type;
    o->format = format ? format : gfFormatAttr(context, value_type, false);
  }
  if (undetermined || (o->format && (o->format->flags & GF_ATTR_DEFERRED)))
    vm_list_append(context->compute_formats, o);
  o->expression = expression;
  o->alignment = d.attr[GFKW_COMPUTE_ALIGNMENT];
  o->border = d.attr[GFKW_COMPUTE_BORDER];
  o->crosstab_repeat = (int16_t)d.num[GFKW_COMPUTE_CROSSTAB_REPEAT];
  o->line_remove = (int16_t)d.num[GFKW_COMPUTE_LINEREMOVE];
  o->multiline = (int16_t)d.num[GFKW_COMPUTE_MULTILINE];
  if (rich) gfAddRichTextCompute(context, o);
  else gfAddObjectToBand(context, d.band, o, right_edge(&d));
  if (control->compute_id < 32000) o->compute_id = ++control->compute_id;
  declare_compute(context, o);
  *out = o;
  return 0;
}

/* ---- text ---------------------------------------------------------------------------- */

int16_t gfParseText(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, GF_GRP_BACKGROUND | GF_GRP_FONT, gfKwText, gfKwTextCount,
                        nullptr))
    return 1;
  if (!has_position(&d) || !d.seen[GFKW_TEXT_TEXT]) return 1;
  GFTextObject* o = (GFTextObject*)gfDraftObject(context, &d, sizeof(GFTextObject), GF_OBJ_TEXT);
  if (!o) return 1;
  int error = 0;
  o->font = gfShareFontRecord(context, &d.font);
  o->background = d.background;
  o->color = d.attr[GFKW_TEXT_COLOR];
  o->alignment = d.attr[GFKW_TEXT_ALIGNMENT];
  o->border = d.attr[GFKW_TEXT_BORDER];
  o->text = d.attr[GFKW_TEXT_TEXT];
  o->link = gfDraftLink(context, &d, &error);
  if (error) return 1;
  o->value_is_html = d.value_is_html;
  o->appended_html = d.appended_html;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

/* ---- bitmap -------------------------------------------------------------------------- */

int16_t gfParseBitmap(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, 0, gfKwBitmap, gfKwBitmapCount, nullptr)) return 1;
  if (!has_position(&d)) return 1;
  GFBitmapObject* o =
      (GFBitmapObject*)gfDraftObject(context, &d, sizeof(GFBitmapObject), GF_OBJ_BITMAP);
  if (!o) return 1;
  int error = 0;
  o->file_name = d.attr[GFKW_BITMAP_FILENAME];
  o->stretch = d.attr[GFKW_BITMAP_STRETCH];
  o->invert = d.attr[GFKW_BITMAP_INVERT];
  o->border = d.attr[GFKW_BITMAP_BORDER];
  o->transparent_color = d.attr[GFKW_BITMAP_TRANSPARENTCOLOR];
  o->rotation = d.attr[GFKW_BITMAP_ROTATION];
  o->page = d.attr[GFKW_BITMAP_PAGE];
  o->link = gfDraftLink(context, &d, &error);
  if (error) return 1;
  o->appended_html = d.appended_html;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

/* ---- shapes -------------------------------------------------------------------------- */

int16_t gfParseLine(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, GF_GRP_BACKGROUND | GF_GRP_PEN, gfKwLine, gfKwLineCount,
                        nullptr))
    return 1;
  GFAttrValue* x1 = d.attr[GFKW_LINE_X1];
  GFAttrValue* y1 = d.attr[GFKW_LINE_Y1];
  GFAttrValue* x2 = d.attr[GFKW_LINE_X2];
  GFAttrValue* y2 = d.attr[GFKW_LINE_Y2];
  if (!x1 || !y1 || !x2 || !y2) return 1;
  GFLineObject* o = (GFLineObject*)gfDraftObject(context, &d, sizeof(GFLineObject), GF_OBJ_LINE);
  if (!o) return 1;
  o->background = d.background;
  o->pen = d.pen;
  o->x1 = x1;
  o->y1 = y1;
  o->x2 = x2;
  o->y2 = y2;
  int32_t a = gfAttrIntConstant(x1), b = gfAttrIntConstant(x2);
  gfAddObjectToBand(context, d.band, o, a > b ? a : b);
  *out = o;
  return 0;
}

/* Rectangle, roundrectangle and ellipse: the same reading and record, by type. */
static int16_t parse_box(GFParseContext* context, GFObject** out, int16_t type,
                         const GFKeywordEntry* table, int16_t count) {
  *out = nullptr;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, GF_GRP_BACKGROUND | GF_GRP_BRUSH | GF_GRP_PEN, table, count,
                        nullptr))
    return 1;
  if (!has_position(&d)) return 1;
  bool round = type == GF_OBJ_ROUNDRECTANGLE;
  size_t size = round ? sizeof(GFRoundRectangleObject) : sizeof(GFRectangleObject);
  GFRectangleObject* o = (GFRectangleObject*)gfDraftObject(context, &d, size, type);
  if (!o) return 1;
  o->pen = d.pen;
  o->brush = d.brush;
  o->background = d.background;
  if (round) {
    GFRoundRectangleObject* r = (GFRoundRectangleObject*)o;
    r->ellipse_height = d.attr[GFKW_RRECT_ELLIPSEHEIGHT];
    r->ellipse_width = d.attr[GFKW_RRECT_ELLIPSEWIDTH];
  }
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

int16_t gfParseRectangle(GFParseContext* context, GFObject** out) {
  return parse_box(context, out, GF_OBJ_RECTANGLE, gfKwRectangle, gfKwRectangleCount);
}

int16_t gfParseRoundRectangle(GFParseContext* context, GFObject** out) {
  return parse_box(context, out, GF_OBJ_ROUNDRECTANGLE, gfKwRoundrectangle,
                   gfKwRoundrectangleCount);
}

int16_t gfParseEllipse(GFParseContext* context, GFObject** out) {
  return parse_box(context, out, GF_OBJ_ELLIPSE, gfKwEllipse, gfKwEllipseCount);
}

int16_t gfParseGroupBox(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, GF_GRP_BACKGROUND | GF_GRP_FONT, gfKwGroupbox,
                        gfKwGroupboxCount, nullptr))
    return 1;
  if (!has_position(&d)) return 1;
  GFGroupBoxObject* o =
      (GFGroupBoxObject*)gfDraftObject(context, &d, sizeof(GFGroupBoxObject), GF_OBJ_GROUPBOX);
  if (!o) return 1;
  o->font = gfShareFontRecord(context, &d.font);
  o->background = d.background;
  o->color = d.attr[GFKW_GROUPBOX_COLOR];
  o->border = d.attr[GFKW_GROUPBOX_BORDER];
  o->text = d.attr[GFKW_GROUPBOX_TEXT];
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

/* ---- report -------------------------------------------------------------------------- */

/* Which counter a band's report objects share: each main band, the header chain, all group
 * headers, all group trailers; -1 for a band the control does not know. */
static int report_band_kind(const GFControl* c, const GFBand* band) {
  if (band == c->detail_band) return 0;
  for (const GFBand* b = c->header_band; b; b = b->next)
    if (b == band) return 1;
  if (band == c->footer_band) return 2;
  if (band == c->summary_band) return 3;
  if (band == c->background_band) return 4;
  if (band == c->foreground_band) return 5;
  for (const GFGroup* g = c->groups; g; g = g->next) {
    if (band == &g->header) return 6;
    if (band == &g->trailer) return 7;
  }
  return -1;
}

static int count_reports(GFControl* c, GFObject* o, void* data) {
  int* counts = (int*)data;
  int kind = report_band_kind(c, o->band);
  if (kind >= 0) counts[kind]++;
  return 0;
}

/* The report id of a placed report: its number among the reports of its band kind. The
 * objects of a band are only ever appended, so counting equals a running counter. */
static int16_t report_id(GFControl* control, const GFObject* report) {
  int kind = report_band_kind(control, report->band);
  if (kind < 0) return 0;
  int counts[8] = {0};
  gfForEachObject(control, counts, count_reports, GF_OBJ_REPORT);
  return (int16_t)counts[kind];
}

int16_t gfParseReport(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFControl* control = context->control;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, 0, gfKwReport, gfKwReportCount, nullptr)) return 1;
  if (!has_position(&d)) return 1;
  if (d.seen[GFKW_REPORT_DATAOBJECT] && !d.text[GFKW_REPORT_DATAOBJECT]) return 1;
  d.flags &= (uint16_t)~(GF_OF_RESIZEABLE | GF_OF_MOVEABLE);  /* read, never a report's flags */
  GFReportObject* o =
      (GFReportObject*)gfDraftObject(context, &d, sizeof(GFReportObject), GF_OBJ_REPORT);
  if (!o) return 1;
  o->border = d.attr[GFKW_REPORT_BORDER];
  o->criteria = d.text[GFKW_REPORT_CRITERIA];
  o->data_object = d.text[GFKW_REPORT_DATAOBJECT];
  o->nest_arguments = d.nest;
  if (d.num[GFKW_REPORT_NEWPAGE]) o->report_flags |= GF_RF_NEWPAGE;
  bool trail = d.seen[GFKW_REPORT_TRAIL_FOOTER] ? d.num[GFKW_REPORT_TRAIL_FOOTER] != 0 : true;
  if (trail || control->processing != GF_STYLE_COMPOSITE) o->report_flags |= GF_RF_TRAIL_FOOTER;
  control->flags_b |= GF_FB_HAS_REPORT;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  if (o->band) o->report_id = report_id(control, o);
  *out = o;
  return 0;
}

/* ---- ole ----------------------------------------------------------------------------- */

/* TYPE is an integer in the ole statement, refused in every other. */
static const GFFormDef ole_forms[] = {{u"TYPE", F_INT16, 0, 0, R_OWN, 0}};

int16_t gfParseOle(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  d.overrides = ole_forms;
  d.override_count = 1;
  if (gfReadObjectDraft(context, &d, 0, gfKwOle, gfKwOleCount, nullptr)) return 1;
  if (!has_position(&d)) return 1;
  GFOleObject* o = (GFOleObject*)gfDraftObject(context, &d, sizeof(GFOleObject), GF_OBJ_OLE);
  if (!o) return 1;
  o->border = d.attr[GFKW_OLE_BORDER];
  o->group_by = d.attr[GFKW_OLE_GROUPBY];
  o->target = d.attr[GFKW_OLE_TARGET];
  o->self = o;
  o->control = context->control;
  o->activation = d.seen[GFKW_OLE_ACTIVATION] ? d.num[GFKW_OLE_ACTIVATION] : 1;
  o->display_type = d.seen[GFKW_OLE_DISPLAYTYPE] ? d.num[GFKW_OLE_DISPLAYTYPE] : 1;
  o->contents_allowed = d.seen[GFKW_OLE_CONTENTSALLOWED] ? d.num[GFKW_OLE_CONTENTSALLOWED] : 2;
  o->link_update_options = d.num[GFKW_OLE_LINKUPDATEOPTIONS];
  o->binary_index = d.num[GFKW_OLE_BINARYINDEX];
  if (o->binary_index) o->ole_flags |= GF_OLEF_BINARY;
  o->range = (int16_t)d.num[GFKW_OLE_RANGE];
  o->client_name = d.text[GFKW_OLE_CLIENTNAME];
  o->ole_type = (int16_t)d.num[GFKW_OLE_TYPE];
  context->control->flags_b |= GF_FB_HAS_OLE;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

/* ---- button -------------------------------------------------------------------------- */

int16_t gfParseButton(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, GF_GRP_BACKGROUND | GF_GRP_FONT, gfKwButton,
                        gfKwButtonCount, nullptr))
    return 1;
  if (!has_position(&d)) return 1;
  GFButtonObject* o =
      (GFButtonObject*)gfDraftObject(context, &d, sizeof(GFButtonObject), GF_OBJ_BUTTON);
  if (!o) return 1;
  o->font = gfShareFontRecord(context, &d.font);
  o->background = d.background;
  o->color = d.attr[GFKW_BUTTON_COLOR];
  o->action = d.attr[GFKW_BUTTON_ACTION];
  o->border = d.attr[GFKW_BUTTON_BORDER];
  o->vtext_align = d.attr[GFKW_BUTTON_VTEXTALIGN];
  o->htext_align = d.attr[GFKW_BUTTON_HTEXTALIGN];
  o->file_name = d.attr[GFKW_BUTTON_FILENAME];
  o->text = d.attr[GFKW_BUTTON_TEXT];
  o->transparent_color = d.attr[GFKW_BUTTON_TRANSPARENTCOLOR];
  o->rotation = d.attr[GFKW_BUTTON_ROTATION];
  o->page = d.attr[GFKW_BUTTON_PAGE];
  if (d.num[GFKW_BUTTON_DEFAULTPICTURE]) o->button_flags |= GF_BF_DEFAULTPICTURE;
  if (d.num[GFKW_BUTTON_SUPPRESSEVENTPROCESSING]) o->button_flags |= GF_BF_SUPPRESSEVENTS;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

/* ---- tableblob ----------------------------------------------------------------------- */

/* CLIENTNAME of a tableblob is an expression of any kind (kept only as a string). */
static const GFFormDef tableblob_forms[] = {
    {u"CLIENTNAME", F_ATTR, GF_ATTR_ANY, 0, R_OWN, 0}};

int16_t gfParseTableBlob(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFTable* table = context->control->table;
  GFObjectDraft d{};
  d.width_unit = GF_UNIT_HORIZONTAL;
  d.overrides = tableblob_forms;
  d.override_count = 1;
  if (gfReadObjectDraft(context, &d, 0, gfKwTableblob, gfKwTableblobCount, nullptr)) return 1;
  int32_t id = d.num[GFKW_TABLEBLOB_ID];
  if (!has_position(&d) || !table || !d.seen[GFKW_TABLEBLOB_ID] || id < 1 ||
      id >= table->column_count)
    return 1;
  GFColumn* column = &table->columns[id];
  if (!gfIsBlobColumn(column)) return 1;
  if (!d.text[GFKW_TABLEBLOB_TABLE] || !d.text[GFKW_TABLEBLOB_KEYCLAUSE] ||
      !d.seen[GFKW_TABLEBLOB_CLIENTNAME])
    return 1;
  GFAttrValue* template_name = d.attr[GFKW_TABLEBLOB_TEMPLATE];
  GFAttrValue* ole_class = d.attr[GFKW_TABLEBLOB_OLECLASS];
  if (!template_name && !ole_class) return 1;
  if ((template_name && (template_name->flags & GF_ATTR_DEFERRED)) ||
      (ole_class && (ole_class->flags & GF_ATTR_DEFERRED)))
    return 1;
  GFTableBlobObject* o = (GFTableBlobObject*)gfDraftObject(context, &d, sizeof(GFTableBlobObject),
                                                           GF_OBJ_TABLEBLOB);
  if (!o) return 1;
  o->table = d.text[GFKW_TABLEBLOB_TABLE];
  o->key_clause = d.text[GFKW_TABLEBLOB_KEYCLAUSE];
  o->template_name = template_name;
  o->ole_class = ole_class;
  GFAttrValue* client = d.attr[GFKW_TABLEBLOB_CLIENTNAME];
  if (client && client->kind != GF_ATTR_STRING) {
    /* not a string: a string placeholder that keeps the text */
    GFExprSymbols* symbols = symbols_of(context);
    if (symbols) {
      symbols->text = client->source;
      client = gfDeferAttr(context, GF_ATTR_STRING);
      symbols->text = nullptr;
    }
  }
  o->client_name = client;
  o->border = d.attr[GFKW_TABLEBLOB_BORDER];
  o->column_id = (int16_t)id;
  column->object = o;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

/* ---- crosstab ------------------------------------------------------------------------ */

/* VALUES of a crosstab is an expression list (in a column statement it is refused). */
static const GFFormDef crosstab_forms[] = {
    {u"VALUES", F_ATTR, GF_EK_STATEMENT_LIST, 0, R_OWN, 0}};

int16_t gfParseCrosstab(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GFObjectDraft d{};
  d.overrides = crosstab_forms;
  d.override_count = 1;
  if (gfReadObjectDraft(context, &d, 0, gfKwCrosstab, gfKwCrosstabCount, nullptr)) return 1;
  GFCrosstabObject* o = (GFCrosstabObject*)gfDraftObject(context, &d, sizeof(GFCrosstabObject),
                                                         GF_OBJ_CROSSTAB);
  if (!o) return 1;
  o->columns = d.attr[GFKW_CROSSTAB_COLUMNS];
  o->rows = d.attr[GFKW_CROSSTAB_ROWS];
  o->values = d.attr[GFKW_CROSSTAB_VALUES];
  o->source_names = d.text[GFKW_CROSSTAB_SOURCENAMES];
  o->crosstab_only = (uint8_t)(d.num[GFKW_CROSSTAB_CROSSTABONLY] != 0);
  o->dynamic = (context->crosstab_dynamic & 0x80) ? 1 : 0;
  gfAddObjectToBand(context, d.band, o, 0);
  *out = o;
  return 0;
}
