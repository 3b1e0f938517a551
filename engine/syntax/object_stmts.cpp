/* object_stmts.cpp - the statements of the objects other than columns: compute, text,
 * bitmap, the shapes line, rectangle, roundrectangle, ellipse (oval) and groupbox, and
 * report, ole, button, tableblob and crosstab.
 * Each reads its attribute list into a draft, checks what it requires, builds its record
 * and places it in its band. */
#include "data/data.h"
#include "expr/expr.h"
#include "syntax/object_read.h"

/* X, Y, HEIGHT and WIDTH were all given. */
static bool has_position(const GFObjectDraft* d) { return d->header.x && d->header.y && d->header.height && d->header.width; }

/* has_position, noting the reason of the error that follows when it has not. */
static bool placed(GFParseContext* context, const GFObjectDraft* d) {
  if (has_position(d)) return true;
  gfSyntaxReason(context, u"the object needs x, y, width and height");
  return false;
}

/* The right edge an object of the draft reaches: the constants of X and WIDTH. */
static int32_t right_edge(const GFObjectDraft* d) {
  return gfRightEdge(d->header.x, d->header.width);
}

/* The symbol table attribute texts compile against (the control's, else the context's). */
static GFExprSymbols* symbols_of(GFParseContext* context) {
  return context->control->symbols ? context->control->symbols : context->symbols;
}

/* ---- compute ------------------------------------------------------------------------- */

/* Makes a named compute known to later expressions as a computed field. While its own
 * expression waits for the resolution pass its class is not known and the compiler passes
 * over it; the deferred pass compiles the expression in place, and from then on texts that
 * name the compute compile. False when memory ran out. */
static bool declare_compute(GFParseContext* context, const GFComputeObject* o) {
  GFExprSymbols* symbols = symbols_of(context);
  if (!symbols || !o->name || !o->expression) return true;
  return gfSymbolsAddCompute(symbols, o->name, o->expression, 0) == 0;
}

int16_t gfParseCompute(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out) {
  *out = nullptr;
  GFControl* control = context->control;
  bool rich = control->processing == GF_STYLE_RICHTEXT;
  GFDraftHold hold(context);
  if (!hold.get()) return 1;            /* out of memory */
  GFObjectDraft& d = *hold.get();
  d.width_unit = rich ? GF_UNIT_NONE : GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, type, nullptr)) return 1;
  GFAttrValue* expression = d.attr[GFKW_COMPUTE_EXPRESSION];
  if (!expression || (!rich && !placed(context, &d))) return 1;
  GFComputeObject* o = (GFComputeObject*)gfBuildObject(context, &d);
  if (!o) return 1;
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
    if (format && !(format = gfSyntaxUnshareFormat(context, format))) return 1;
    if (format) format->data_kind = (uint8_t)value_type;
    o->format = format ? format : gfFormatAttr(context, value_type, false);
  }
  if (!o->format) return 1;               /* the default format could not be made */
  if ((undetermined || (o->format->flags & GF_ATTR_DEFERRED)) &&
      !vm_list_append(context->compute_formats, o))
    return 1;                             /* out of memory: its format would stay untyped */
  if (rich) {
    if (gfAddRichTextCompute(context, o)) return 1;   /* out of memory */
  } else {
    gfAddObjectToBand(context, d.band, o, right_edge(&d));
  }
  if (control->compute_id < 32000) o->compute_id = ++control->compute_id;
  if (!declare_compute(context, o)) return 1;   /* out of memory: no text could name it */
  gfNoteComputeCopy(context, o->expression);
  *out = o;
  return 0;
}

/* ---- text, bitmap, rectangle, roundrectangle, ellipse, groupbox, button -------------------- */

/* Reads the list, needs a position (and the keyword required, -1 none), builds the record
 * from the rows and places it by X and WIDTH. */
static int16_t parse_plain(GFParseContext* context, const GFObjectTypeDesc* type,
                           GFObject** out, int16_t required) {
  *out = nullptr;
  GFDraftHold hold(context);
  if (!hold.get()) return 1;            /* out of memory */
  GFObjectDraft& d = *hold.get();
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, type, nullptr)) return 1;
  if (!placed(context, &d) || (required >= 0 && !d.seen[required])) return 1;
  GFObject* o = gfBuildObject(context, &d);
  if (!o) return 1;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

int16_t gfParsePlainObject(GFParseContext* context, const GFObjectTypeDesc* type,
                           GFObject** out) {
  return parse_plain(context, type, out, -1);
}

int16_t gfParseText(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out) {
  return parse_plain(context, type, out, GFKW_TEXT_TEXT);
}

/* ---- line ---------------------------------------------------------------------------- */

int16_t gfParseLine(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out) {
  *out = nullptr;
  GFDraftHold hold(context);
  if (!hold.get()) return 1;            /* out of memory */
  GFObjectDraft& d = *hold.get();
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, type, nullptr)) return 1;
  GFAttrValue* x1 = d.attr[GFKW_LINE_X1];
  GFAttrValue* x2 = d.attr[GFKW_LINE_X2];
  if (!x1 || !d.attr[GFKW_LINE_Y1] || !x2 || !d.attr[GFKW_LINE_Y2]) return 1;
  GFObject* o = gfBuildObject(context, &d);
  if (!o) return 1;
  int32_t a = gfAttrIntConstant(x1), b = gfAttrIntConstant(x2);
  gfAddObjectToBand(context, d.band, o, a > b ? a : b);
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

int16_t gfParseReport(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out) {
  *out = nullptr;
  GFControl* control = context->control;
  GFDraftHold hold(context);
  if (!hold.get()) return 1;            /* out of memory */
  GFObjectDraft& d = *hold.get();
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, type, nullptr)) return 1;
  if (!placed(context, &d)) return 1;
  if (d.seen[GFKW_REPORT_DATAOBJECT] && !d.text[GFKW_REPORT_DATAOBJECT]) return 1;
  d.header.flags &= (uint16_t)~(GF_OF_RESIZEABLE | GF_OF_MOVEABLE);  /* read, never a report's flags */
  GFReportObject* o = (GFReportObject*)gfBuildObject(context, &d);
  if (!o) return 1;
  bool trail = d.seen[GFKW_REPORT_TRAIL_FOOTER] ? d.num[GFKW_REPORT_TRAIL_FOOTER] != 0 : true;
  if (trail || control->processing != GF_STYLE_COMPOSITE) o->report_flags |= GF_RF_TRAIL_FOOTER;
  control->flags_b |= GF_FB_HAS_REPORT;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  if (o->band) o->report_id = report_id(control, o);
  *out = o;
  return 0;
}

/* ---- ole ----------------------------------------------------------------------------- */

int16_t gfParseOle(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out) {
  *out = nullptr;
  GFDraftHold hold(context);
  if (!hold.get()) return 1;            /* out of memory */
  GFObjectDraft& d = *hold.get();
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, type, nullptr)) return 1;
  if (!placed(context, &d)) return 1;
  GFOleObject* o = (GFOleObject*)gfBuildObject(context, &d);
  if (!o) return 1;
  o->self = o;
  o->control = context->control;
  if (o->binary_index) o->ole_flags |= GF_OLEF_BINARY;
  context->control->flags_b |= GF_FB_HAS_OLE;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

/* ---- tableblob ----------------------------------------------------------------------- */

int16_t gfParseTableBlob(GFParseContext* context, const GFObjectTypeDesc* type,
                         GFObject** out) {
  *out = nullptr;
  GFTable* table = context->control->table;
  GFDraftHold hold(context);
  if (!hold.get()) return 1;            /* out of memory */
  GFObjectDraft& d = *hold.get();
  d.width_unit = GF_UNIT_HORIZONTAL;
  if (gfReadObjectDraft(context, &d, type, nullptr)) return 1;
  int32_t id = d.num[GFKW_TABLEBLOB_ID];
  if (!placed(context, &d) || !table || !d.seen[GFKW_TABLEBLOB_ID] || id < 1 ||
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
  GFTableBlobObject* o = (GFTableBlobObject*)gfBuildObject(context, &d);
  if (!o) return 1;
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
  o->column_id = (int16_t)id;
  column->object = o;
  gfAddObjectToBand(context, d.band, o, right_edge(&d));
  *out = o;
  return 0;
}

/* ---- crosstab ------------------------------------------------------------------------ */

int16_t gfParseCrosstab(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out) {
  *out = nullptr;
  GFDraftHold hold(context);
  if (!hold.get()) return 1;            /* out of memory */
  GFObjectDraft& d = *hold.get();
  if (gfReadObjectDraft(context, &d, type, nullptr)) return 1;
  GFCrosstabObject* o = (GFCrosstabObject*)gfBuildObject(context, &d);
  if (!o) return 1;
  o->dynamic = (context->crosstab_dynamic & 0x80) ? 1 : 0;
  gfAddObjectToBand(context, d.band, o, 0);
  *out = o;
  return 0;
}
