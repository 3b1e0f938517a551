/* bands.cpp - the band statements (detail, header, header[n], footer, summary), the band
 * creators and the band-name reader that object statements use for their BAND. */
#include <string.h>

#include "model/model.h"
#include "syntax/syntax.h"

/* ---- Creating bands ------------------------------------------------------------------- */

static GFBand* new_band(GFParseContext* context, int16_t scrolls, int16_t shown) {
  GFBand* band = (GFBand*)vm_mem_alloc(context->heap, sizeof(GFBand), 0);
  if (!band) return nullptr;
  memset(band, 0, sizeof *band);
  band->scrolls = scrolls;
  band->shown = shown;
  return band;
}

GFBand* gfNewDetailBand(GFParseContext* context) {
  return context->control->detail_band = new_band(context, 1, 1);
}

GFBand* gfNewFooterBand(GFParseContext* context) {
  return context->control->footer_band = new_band(context, 0, 1);
}

GFBand* gfNewSummaryBand(GFParseContext* context) {
  return context->control->summary_band = new_band(context, 1, 1);
}

/* A header band for the header chain; the caller links it. */
GFBand* gfNewHeaderBand(GFParseContext* context) { return new_band(context, 0, 1); }

GFBand* gfForegroundBand(GFParseContext* context) {
  GFControl* control = context->control;
  if (!control->foreground_band) control->foreground_band = new_band(context, 0, 1);
  return control->foreground_band;
}

GFBand* gfBackgroundBand(GFParseContext* context) {
  GFControl* control = context->control;
  if (!control->background_band) control->background_band = new_band(context, 0, 1);
  return control->background_band;
}

/* The control's rich-text settings, made zero-filled on first need. */
GFRichTextSettings* gfRichTextSettings(GFControl* control) {
  if (control->richtext) return control->richtext;
  GFRichTextSettings* settings =
      (GFRichTextSettings*)vm_mem_alloc(control->heap, sizeof(GFRichTextSettings), 0);
  if (!settings) return nullptr;
  memset(settings, 0, sizeof *settings);
  settings->background_color = GF_COLOR_NOT_SET;
  settings->input_field_background_color = GF_COLOR_NOT_SET;
  settings->units_per_inch = control->units == GF_UNITS_INCH1000 ? 1000 : 2540;
  return control->richtext = settings;
}

/* ---- Band statements ------------------------------------------------------------------ */

/* What one band statement read. */
struct BandValues {
  WCHAR* color;
  WCHAR* pointer;
  WCHAR* text;
  int32_t height;
  int16_t autosize;
  bool has_color, has_pointer, has_text, has_height, has_autosize;
};

/* Attributes that only a rich-text or only a non-rich-text Gridform accepts. */
enum BandAttr { BAND_COLOR, BAND_HEIGHT, BAND_AUTOSIZE, BAND_POINTER, BAND_TEXT };

/* Reads one attribute value of a band statement into v; 0 or 1 (error). */
static int read_band_value(GFParseContext* context, BandAttr attr, BandValues* v) {
  int error = 0;
  switch (attr) {
    case BAND_COLOR:
      v->has_color = (v->color = gfSyntaxReadString(context)) != nullptr;
      return !v->has_color;
    case BAND_POINTER:
      v->has_pointer = (v->pointer = gfSyntaxReadString(context)) != nullptr;
      if (v->has_pointer) context->control->flags_a |= GF_FA_POINTER_HANDLING;
      return !v->has_pointer;
    case BAND_TEXT:
      v->has_text = (v->text = gfSyntaxReadString(context)) != nullptr;
      return !v->has_text;
    case BAND_HEIGHT:
      v->has_height = true;
      return gfSyntaxReadInt(context, &v->height);
    case BAND_AUTOSIZE:
      v->has_autosize = true;
      v->autosize = gfSyntaxReadBool(context, &error);
      return error;
  }
  return 1;
}

/* One row of a band statement's attribute map: the keyword id, what it sets, and whether
 * a rich-text Gridform accepts it (1) or only it does (2). */
struct BandAttrRule {
  int16_t id;
  BandAttr attr;
  int16_t richtext;  /* 0: error in rich text; 1: allowed in both; 2: rich text only */
};

/* Reads the attribute list of a band statement by its rules; 0 or 1 (error). */
static int read_band_list(GFParseContext* context, const GFKeywordEntry* table, int16_t count,
                          const BandAttrRule* rules, int nrules, BandValues* v) {
  bool richtext = context->control->processing == GF_STYLE_RICHTEXT;
  memset(v, 0, sizeof *v);
  for (;;) {
    int id = gfSyntaxReadAttrName(context, table, count);
    if (id == -1) return 0;
    if (id < 0) return 1;
    const BandAttrRule* rule = nullptr;
    for (int i = 0; i < nrules; i++)
      if (rules[i].id == id) rule = &rules[i];
    if (!rule) return 1;
    if ((rule->richtext == 0 && richtext) || (rule->richtext == 2 && !richtext)) return 1;
    if (read_band_value(context, rule->attr, v)) return 1;
  }
}

static void apply_band_values(GFBand* band, const BandValues* v) {
  if (v->has_color) band->color_text = v->color;
  if (v->has_pointer) band->pointer_text = v->pointer;
  if (v->has_height) band->height = v->height;
  if (v->has_autosize) band->height_autosize = v->autosize;
}

static const BandAttrRule detail_rules[] = {
    {GFKW_DETAIL_COLOR, BAND_COLOR, 0},     {GFKW_DETAIL_HEIGHT, BAND_HEIGHT, 0},
    {GFKW_DETAIL_HEIGHT_AUTOSIZE, BAND_AUTOSIZE, 0}, {GFKW_DETAIL_POINTER, BAND_POINTER, 0},
    {GFKW_DETAIL_TEXT, BAND_TEXT, 2}};
static const BandAttrRule header_rules[] = {
    {GFKW_HEADER_COLOR, BAND_COLOR, 0}, {GFKW_HEADER_HEIGHT, BAND_HEIGHT, 1},
    {GFKW_HEADER_POINTER, BAND_POINTER, 0}, {GFKW_HEADER_TEXT, BAND_TEXT, 2}};
static const BandAttrRule footer_rules[] = {
    {GFKW_FOOTER_COLOR, BAND_COLOR, 0}, {GFKW_FOOTER_HEIGHT, BAND_HEIGHT, 1},
    {GFKW_FOOTER_POINTER, BAND_POINTER, 0}, {GFKW_FOOTER_TEXT, BAND_TEXT, 2}};
static const BandAttrRule summary_rules[] = {
    {GFKW_SUMMARY_COLOR, BAND_COLOR, 1}, {GFKW_SUMMARY_HEIGHT, BAND_HEIGHT, 1},
    {GFKW_SUMMARY_POINTER, BAND_POINTER, 1}};

#define RULES(r) r, (int)(sizeof r / sizeof r[0])

/* Detail, footer and summary write into their band; the rich-text texts go to the
 * control's rich-text settings. */
static int parse_main_band(GFParseContext* context, GFBand* band, const GFKeywordEntry* table,
                           int16_t count, const BandAttrRule* rules, int nrules,
                           WCHAR* GFRichTextSettings::*text_slot) {
  BandValues v;
  int failed = read_band_list(context, table, count, rules, nrules, &v);
  apply_band_values(band, &v);
  if (!failed && v.has_text) {
    GFRichTextSettings* settings = gfRichTextSettings(context->control);
    if (!settings) return 1;
    settings->*text_slot = v.text;
  }
  return failed;
}

int gfParseDetail(GFParseContext* context) {
  return parse_main_band(context, context->control->detail_band, gfKwDetail, gfKwDetailCount,
                         RULES(detail_rules), &GFRichTextSettings::detail_text);
}

int gfParseFooter(GFParseContext* context) {
  return parse_main_band(context, context->control->footer_band, gfKwFooter, gfKwFooterCount,
                         RULES(footer_rules), &GFRichTextSettings::footer_text);
}

int gfParseSummary(GFParseContext* context) {
  return parse_main_band(context, context->control->summary_band, gfKwSummary,
                         gfKwSummaryCount, RULES(summary_rules), nullptr);
}

/* header(...) or header[n](...): n > 1 adds a header band of level n - 1. Nothing of a
 * failing statement is linked in. */
int gfParseHeader(GFParseContext* context, int32_t index) {
  if (index <= INT16_MIN || index > INT16_MAX + 1) return 1;  /* the level, index - 1, is 16 bits */
  BandValues v;
  if (read_band_list(context, gfKwHeader, gfKwHeaderCount, RULES(header_rules), &v)) return 1;
  GFControl* control = context->control;
  GFBand* band = control->header_band;
  if (index > 1) {
    if (!(band = gfNewHeaderBand(context))) return 1;
    band->level = (int16_t)(index - 1);
    apply_band_values(band, &v);
    gfLinkAscending(&control->header_band, band, &GFBand::level);
  } else {
    apply_band_values(band, &v);
    band->level = (int16_t)(index - 1);
  }
  if (v.has_text) {
    GFRichTextSettings* settings = gfRichTextSettings(control);
    if (!settings) return 1;
    settings->header_text = v.text;
  }
  return 0;
}

/* ---- Band names ------------------------------------------------------------------------ */

/* Whether name is the ASCII text word; no unit of name past a difference is read. */
static bool name_is(const WCHAR* name, const char* word) {
  for (; *word; name++, word++)
    if (*name != (WCHAR)*word) return false;
  return *name == 0;
}

/* Whether name starts with the ASCII text word. */
static bool name_starts(const WCHAR* name, const char* word) {
  for (; *word; name++, word++)
    if (*name != (WCHAR)*word) return false;
  return true;
}

/* The header or trailer band of the group named by "header.N" or "trailer.N". */
static GFBand* group_band(GFParseContext* context, const WCHAR* name) {
  bool header = name_starts(name, "header.");
  bool trailer = name_starts(name, "trailer.");
  if (!header && !trailer) return nullptr;
  const WCHAR* digits = name + (header ? 7 : 8);
  if (*digits < u'0' || *digits > u'9') return nullptr;
  int32_t n = (int32_t)qx_wtol(digits);
  /* objects mostly follow their group's statement: the group linked last stands before any
     other of its level, so it is the one the walk below would find */
  GFGroup* last = context->last_group;
  if (context->deferred_registration && last && last->index == n)
    return header ? &last->header : &last->trailer;
  int32_t position = 0;
  for (GFGroup* g = context->control->groups; g; g = g->next, position++) {
    bool match = context->deferred_registration ? g->index == n : position == n - 1;
    if (match) return header ? &g->header : &g->trailer;
  }
  return nullptr;
}

/*
** Reads a band name (any case): detail, header, footer, summary, background, foreground,
** header.N or trailer.N, with an optional "[n]" that only the header band accepts (the
** header band of level n - 1). Answers the band, or NULL with *error set.
*/
GFBand* gfSyntaxReadBandName(GFParseContext* context, int* error) {
  WCHAR text[256];   /* a longer name is read into a block of its own */
  WCHAR* long_name = nullptr;
  int32_t length = gfSyntaxReadNameIn(context, text, 256);
  if (length == -1 || (length == -2 && !(long_name = gfSyntaxReadName(context, error)))) {
    *error = 1;
    return nullptr;
  }
  GFBand* band = gfSyntaxBandNamed(context, long_name ? long_name : text, error);
  vm_mem_free(context->heap, long_name);
  return band;
}

GFBand* gfSyntaxBandNamed(GFParseContext* context, const WCHAR* name, int* error) {
  int32_t index = 0;
  bool has_index = false;
  bool bad = false;
  WCHAR punct[4];
  int32_t punct_length;
  /* most names are followed by the next attribute's name or the ")": no token is read then */
  bool punct_next = vm_scan_punct_next(context->scanner) != 0;
  if (punct_next &&
      vm_scan_take_text(context->scanner, VM_TOK_PUNCT, punct, 4, &punct_length) == VM_TOK_PUNCT) {
    if (punct_length < 0) vm_scan_accept(context->scanner, VM_TOK_PUNCT);   /* taken all the same */
    has_index = punct_length == 1 && punct[0] == u'[';
    if (has_index) {
      bad = gfSyntaxReadInt(context, &index) ||
            vm_scan_take_text(context->scanner, VM_TOK_PUNCT, punct, 4, &punct_length) != VM_TOK_PUNCT ||
            !(punct_length == 1 && punct[0] == u']');
      if (bad && punct_length < 0) vm_scan_accept(context->scanner, VM_TOK_PUNCT);
    }
  }
  GFControl* control = context->control;
  GFBand* band = nullptr;
  if (!bad) {
    if (name_is(name, "detail")) band = control->detail_band;
    else if (name_is(name, "header")) band = control->header_band;
    else if (name_is(name, "footer")) band = control->footer_band;
    else if (name_is(name, "summary")) band = control->summary_band;
    else if (name_is(name, "background")) band = gfBackgroundBand(context);
    else if (name_is(name, "foreground")) band = gfForegroundBand(context);
    else band = group_band(context, name);
  }
  if (band && has_index) {
    GFBand* main_header = gfFirstHeaderBand(control);
    if (!name_is(name, "header")) {
      band = nullptr;
    } else {
      for (band = main_header; band && band->level + 1 != index; band = band->next) {
      }
    }
  }
  if (!band) {
    /* the error stands after the token that follows, as when it was read for a "[" */
    if (!punct_next) vm_scan_peek_text(context->scanner, punct, 1, &punct_length);
    *error = 1;
  }
  return band;
}
