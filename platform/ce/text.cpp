/* text.cpp - fonts and text: a LOGFONTW becomes a cairo font through fontconfig (the
 * platform's face names mapped to the metric-compatible Liberation faces, DejaVu behind
 * them), text metrics and extents with whole-pixel advances, ExtTextOutW and DrawTextW. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include <fontconfig/fontconfig.h>

#include <set>

#include "gdi_internal.h"

struct Glyph {
  unsigned long index; /* in the cairo font */
  int advance;         /* whole pixels */
  double pageAdvance;  /* pixels of the unhinted outline a page draws */
  bool ink;            /* it has an outline */
  /* The whole pixels around its outline, from the pen on the baseline: as a screen draws
   * it ([0]), and as the unhinted outline of a page ([1]). */
  int inkLeft[2], inkTop[2], inkRight[2], inkBottom[2];
};

struct FontInfo {
  cairo_font_face_t* face = nullptr;
  cairo_scaled_font_t* scaled = nullptr;
  cairo_scaled_font_t* outline = nullptr;  /* unhinted, as on a page: the ink of its glyphs */
  double em = 0;       /* character height in pixels */
  TEXTMETRICW tm{};
  std::unordered_map<uint32_t, Glyph> glyphs;
};

/* Platform face names and the faces that stand for them; any other name goes to fontconfig
 * as it is (which falls back to DejaVu Sans). */
struct FaceAlias {
  const char16_t* name;
  const char* family;
  BYTE family_bits; /* FF_ bits of tmPitchAndFamily */
};
static const FaceAlias faceAliases[] = {
    {u"", "Liberation Sans", 0x20},               /* no name: the sans-serif face */
    {u"Arial", "Liberation Sans", 0x20},
    {u"Helvetica", "Liberation Sans", 0x20},
    {u"Tahoma", "Liberation Sans", 0x20},         /* the device's system face */
    {u"MS Sans Serif", "Liberation Sans", 0x20},
    {u"System", "Liberation Sans", 0x20},
    {u"Times New Roman", "Liberation Serif", 0x10},
    {u"Times", "Liberation Serif", 0x10},
    {u"Courier New", "Liberation Mono", 0x30},
    {u"Courier", "Liberation Mono", 0x30},
};

static const double systemEm = 11; /* pixels: the 8-point system font at 96 dpi */

/* Faces of fixed sizes, as raster faces are: the smallest character height (pixels) each
 * realizes, a font asked smaller being realized at that height. None unless a test sets
 * one (qx_font_set_smallest_height); a face outlines at every size otherwise. */
static std::vector<std::pair<std::u16string, int>> smallestHeights;

void qx_font_set_smallest_height(LPCWSTR face, int height) {
  if (!face) return;
  auto it = std::find_if(smallestHeights.begin(), smallestHeights.end(),
                         [&](const auto& f) { return lstrcmpiW(f.first.c_str(), face) == 0; });
  if (it != smallestHeights.end()) smallestHeights.erase(it);
  if (height > 0) smallestHeights.emplace_back(face, height);
}

/* The smallest character height a face realizes; 0 for a face of every size. */
static int smallest_height(LPCWSTR face) {
  for (const auto& f : smallestHeights)
    if (lstrcmpiW(f.first.c_str(), face) == 0) return f.second;
  return 0;
}

static void free_font(FontInfo* fi);

/* Every font made, so that the exit can hand back what cairo and fontconfig cached for them
 * (leak checkers then see a clean exit). */
struct FontRegistry {
  std::set<FontInfo*> live;
  ~FontRegistry() {
    for (FontInfo* fi : std::set<FontInfo*>(live)) free_font(fi);
    cairo_debug_reset_static_data();
    FcFini();
  }
};

static FontRegistry& fonts() {
  static FontRegistry r;
  return r;
}

static cairo_font_options_t* font_options() {
  static cairo_font_options_t* o = [] {
    cairo_font_options_t* f = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(f, CAIRO_HINT_METRICS_ON); /* whole-pixel metrics */
    cairo_font_options_set_hint_style(f, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(f, CAIRO_ANTIALIAS_GRAY);
    return f;
  }();
  return o;
}

/* Glyphs on a page are outlines, never hinted: the page's cairo units are points, and a
 * font hinted to a grid of points reports ink extents up to a point off the outline drawn.
 * Cairo narrows the clip of a text to those extents, which cut off the tops of digits. */
static cairo_font_options_t* page_font_options() {
  static cairo_font_options_t* o = [] {
    cairo_font_options_t* f = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(f, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(f, CAIRO_HINT_STYLE_NONE);
    return f;
  }();
  return o;
}

static cairo_scaled_font_t* scale(cairo_font_face_t* face, double em) {
  cairo_matrix_t size, ctm;
  cairo_matrix_init_scale(&size, em, em);
  cairo_matrix_init_identity(&ctm);
  return cairo_scaled_font_create(face, &size, &ctm, font_options());
}

static FontInfo* make_font(const LOGFONTW& lf) {
  auto* fi = new FontInfo;
  fonts().live.insert(fi);
  std::string family;
  BYTE familyBits = 0x20;
  bool known = false;
  for (const FaceAlias& a : faceAliases)
    if (lstrcmpiW(a.name, lf.lfFaceName) == 0) {
      family = a.family;
      familyBits = a.family_bits;
      known = true;
      break;
    }
  if (!known) {
    char utf8[LF_FACESIZE * 3 + 1];
    qx_utf16_to_utf8(lf.lfFaceName, utf8, int(sizeof utf8));
    family = utf8;
  }
  fi->face = cairo_toy_font_face_create(family.c_str(), lf.lfItalic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                                        lf.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  if (lf.lfHeight < 0) {
    fi->em = -double(lf.lfHeight);
  } else if (lf.lfHeight > 0) { /* cell height: ascent + descent */
    cairo_scaled_font_t* probe = scale(fi->face, 1000);
    cairo_font_extents_t e;
    cairo_scaled_font_extents(probe, &e);
    cairo_scaled_font_destroy(probe);
    fi->em = std::round(lf.lfHeight * 1000.0 / (e.ascent + e.descent));
  } else {
    fi->em = systemEm;
  }
  if (int smallest = smallest_height(lf.lfFaceName); fi->em < smallest) fi->em = smallest;
  fi->scaled = scale(fi->face, fi->em);
  cairo_matrix_t size, identity;
  cairo_matrix_init_scale(&size, fi->em, fi->em);
  cairo_matrix_init_identity(&identity);
  fi->outline = cairo_scaled_font_create(fi->face, &size, &identity, page_font_options());
  cairo_font_extents_t e;
  cairo_scaled_font_extents(fi->scaled, &e);
  TEXTMETRICW& tm = fi->tm;
  tm.tmAscent = LONG(std::ceil(e.ascent));
  tm.tmDescent = LONG(std::ceil(e.descent));
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - LONG(std::lround(fi->em)));
  tm.tmExternalLeading = std::max<LONG>(0, LONG(std::lround(e.height)) - tm.tmHeight);
  tm.tmMaxCharWidth = LONG(std::ceil(e.max_x_advance));
  tm.tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  tm.tmPitchAndFamily = BYTE(familyBits | 0x06 | (familyBits == 0x30 ? 0 : 0x01));
  tm.tmCharSet = lf.lfCharSet;
  return fi;
}

static FontInfo* font_info(HGDIOBJ font) {
  GdiObj* o = obj_of(font);
  if (!o || o->type != OBJ_FONT) o = obj_of(default_font());
  if (!o->fontInfo) o->fontInfo = make_font(o->font);
  return o->fontInfo;
}

static void free_font(FontInfo* fi) {
  fonts().live.erase(fi);
  cairo_scaled_font_destroy(fi->scaled);
  cairo_scaled_font_destroy(fi->outline);
  cairo_font_face_destroy(fi->face);
  delete fi;
}

void font_release(GdiObj* font) {
  if (!font->fontInfo) return;
  free_font(font->fontInfo);
  font->fontInfo = nullptr;
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_FONT;
  o->font = *lf;
  o->font.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(gdi_add_object(std::move(o)));
}

/* The glyph of a code point, measured once. */
static const Glyph& glyph(FontInfo* fi, uint32_t cp) {
  auto it = fi->glyphs.find(cp);
  if (it != fi->glyphs.end()) return it->second;
  char utf8[8];
  char16_t units[3] = {0, 0, 0};
  if (cp >= 0x10000) {
    units[0] = char16_t(0xD800 + ((cp - 0x10000) >> 10));
    units[1] = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
  } else {
    units[0] = char16_t(cp);
  }
  int len = qx_utf16_to_utf8(units, utf8, int(sizeof utf8));
  cairo_glyph_t* glyphs = nullptr;
  int n = 0;
  Glyph g{};
  if (len > 0 && cairo_scaled_font_text_to_glyphs(fi->scaled, 0, 0, utf8, len, &glyphs, &n, nullptr, nullptr,
                                                  nullptr) == CAIRO_STATUS_SUCCESS &&
      n > 0) {
    cairo_text_extents_t e;
    cairo_scaled_font_glyph_extents(fi->scaled, glyphs, 1, &e);
    g.index = glyphs[0].index;
    g.advance = int(std::lround(e.x_advance));
    g.ink = e.width > 0 && e.height > 0;
    for (int page = 0; page < 2; page++) {
      if (page) cairo_scaled_font_glyph_extents(fi->outline, glyphs, 1, &e), g.pageAdvance = e.x_advance;
      g.inkLeft[page] = int(std::floor(e.x_bearing));
      g.inkTop[page] = int(std::floor(e.y_bearing));
      g.inkRight[page] = int(std::ceil(e.x_bearing + e.width));
      g.inkBottom[page] = int(std::ceil(e.y_bearing + e.height));
    }
  }
  cairo_glyph_free(glyphs);
  return fi->glyphs[cp] = g;
}

/* Code point at text[i] and the units it takes (a surrogate pair takes two). */
static uint32_t code_point(LPCWSTR text, int count, int i, int* units) {
  char16_t c = text[i];
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
    *units = 2;
    return 0x10000 + ((uint32_t(c) - 0xD800) << 10) + (uint32_t(text[i + 1]) - 0xDC00);
  }
  *units = 1;
  return c;
}

/* Extent after each unit into dx (count entries; the second unit of a pair adds nothing);
 * answers the whole width. */
static int measure(FontInfo* fi, LPCWSTR text, int count, int* dx) {
  int x = 0;
  for (int i = 0; i < count;) {
    int units;
    uint32_t cp = code_point(text, count, i, &units);
    x += glyph(fi, cp).advance;
    for (int k = 0; k < units; k++)
      if (dx) dx[i + k] = x;
    i += units;
  }
  return x;
}

static int text_count(LPCWSTR text, int count) {
  return count < 0 ? lstrlenW(text) : count;
}

BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  Dc* d = dc_of(dc);
  if (!d || !metrics) return FALSE;
  FontInfo* fi = font_info(d->st.font);
  *metrics = fi->tm;
  metrics->tmAveCharWidth = glyph(fi, 'x').advance;
  return TRUE;
}

int GetTextFaceW(HDC dc, int max, LPWSTR out) {
  Dc* d = dc_of(dc);
  GdiObj* o = d ? obj_of(d->st.font) : nullptr;
  if (!o || !out || max < 1) return 0;
  lstrcpynW(out, o->font.lfFaceName, max);
  return lstrlenW(out);
}

BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  Dc* d = dc_of(dc);
  if (!d || !size || count < 0 || (count > 0 && !text)) return FALSE;
  FontInfo* fi = font_info(d->st.font);
  *size = SIZE{measure(fi, text, count, nullptr), fi->tm.tmHeight};
  return TRUE;
}

BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* dx, SIZE* size) {
  Dc* d = dc_of(dc);
  if (!d || count < 0 || (count > 0 && !text)) return FALSE;
  FontInfo* fi = font_info(d->st.font);
  std::vector<int> ext(size_t(count) + 1);
  int width = measure(fi, text, count, ext.data());
  if (dx) std::copy(ext.begin(), ext.begin() + count, dx);
  if (fit) {
    int n = 0;
    while (n < count && ext[size_t(n)] <= maxExtent) n++;
    *fit = n;
  }
  if (size) *size = SIZE{width, fi->tm.tmHeight};
  return TRUE;
}

/* A run of text laid out in one pass: its glyphs at their pen positions from the run's top
 * left, the extent after each unit, its width and the box of its ink in whole pixels. Short
 * runs keep their glyphs on the stack, long ones on the heap. */
struct RunLayout {
  static const int shortRun = 128;
  int extLocal[shortRun + 1];
  cairo_glyph_t glyphLocal[shortRun];
  std::vector<int> extHeap;
  std::vector<cairo_glyph_t> glyphHeap;
  int* ext = extLocal;
  cairo_glyph_t* glyphs = glyphLocal;
  int glyphCount = 0;
  int width = 0;
  bool ink = false;
  int inkLeft = 0, inkTop = 0, inkRight = 0, inkBottom = 0;

  /* dx: the caller's advances, NULL for the font's. page: laid out for a page, where the
   * glyphs go at the advances of the outlines the page embeds (so that a reader places
   * them with no correction after each glyph) and the run's width is their sum rounded
   * once; their ink is that of those outlines. */
  void lay_out(FontInfo* fi, LPCWSTR text, int count, const int* dx, bool page) {
    if (count > shortRun) {
      extHeap.resize(size_t(count) + 1), glyphHeap.resize(size_t(count));
      ext = extHeap.data(), glyphs = glyphHeap.data();
    }
    int x = 0, prev = 0, given = 0;
    bool outline = page && !dx;
    double pen = 0;      /* on a page: where the next glyph goes */
    double baseline = fi->tm.tmAscent;
    for (int i = 0; i < count;) {
      int units;
      uint32_t cp = code_point(text, count, i, &units);
      const Glyph& g = glyph(fi, cp);
      double at = outline ? pen : double(prev);
      x += g.advance;
      pen += g.pageAdvance;
      for (int k = 0; k < units; k++) {
        if (dx) given += dx[i + k];
        ext[i + k] = dx ? given : outline ? int(std::lround(pen)) : x;
      }
      glyphs[glyphCount++] = cairo_glyph_t{g.index, at, baseline};
      if (g.ink) {
        int l = int(std::floor(at)) + g.inkLeft[page], r = int(std::ceil(at)) + g.inkRight[page];
        int t = fi->tm.tmAscent + g.inkTop[page], b = fi->tm.tmAscent + g.inkBottom[page];
        if (!ink) inkLeft = l, inkRight = r, inkTop = t, inkBottom = b, ink = true;
        else inkLeft = std::min(inkLeft, l), inkRight = std::max(inkRight, r),
             inkTop = std::min(inkTop, t), inkBottom = std::max(inkBottom, b);
      }
      prev = ext[i + units - 1];
      i += units;
    }
    width = dx ? given : outline ? int(std::lround(pen)) : x;
  }
};

/* Draws a laid-out run at (x, y), the top of the text cell, with the DC's font and colours;
 * underline is the index of a unit to underline (the "&" prefix), -1 for none. The font is
 * the one dc_cairo_font set. A turned run is drawn in a state of its own; a straight one
 * at its place, leaving the context's state as it was but for the source. */
static void draw_run(cairo_t* cr, Dc* d, int x, int y, RunLayout& run, int count, int underline) {
  FontInfo* fi = font_info(d->st.font);
  GdiObj* f = obj_of(d->st.font);
  const LOGFONTW& lf = f && f->type == OBJ_FONT ? f->font : obj_of(default_font())->font;
  int* ext = run.ext;
  int width = run.width;
  bool turned = lf.lfEscapement != 0;
  if (turned) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rotate(cr, -lf.lfEscapement * M_PI / 1800.0);
    x = y = 0;
  } else {
    for (int i = 0; i < run.glyphCount; i++) run.glyphs[i].x += x, run.glyphs[i].y += y;
  }
  if (d->st.bkMode == OPAQUE) {
    cairo_rectangle(cr, x, y, width, fi->tm.tmHeight);
    set_color(cr, d->st.bk);
    cairo_fill(cr);
  }
  set_color(cr, d->st.text);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
  cairo_show_glyphs(cr, run.glyphs, run.glyphCount);
  cairo_set_antialias(cr, d->kind == DC_PRINTER ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
  int thick = std::max(1, int(std::lround(fi->em / 14)));
  if (lf.lfUnderline) cairo_rectangle(cr, x, y + fi->tm.tmAscent + 1, width, thick);
  if (lf.lfStrikeOut) cairo_rectangle(cr, x, y + fi->tm.tmAscent - int(fi->tm.tmAscent / 3), width, thick);
  if (underline >= 0 && underline < count) {
    int from = underline ? ext[size_t(underline - 1)] : 0;
    cairo_rectangle(cr, x + from, y + fi->tm.tmAscent + 1, ext[size_t(underline)] - from, thick);
  }
  cairo_fill(cr);
  if (turned) cairo_restore(cr);
}

/* Sets the DC's font on its kept context; false when nothing can be drawn. */
static bool use_font(Dc* d, FontInfo* fi) {
  return dc_cairo_font(d, fi->scaled, d->kind == DC_PRINTER ? page_font_options() : nullptr);
}

/* Records the font a text call is about to draw or measure with, as "Font(\"face\",height,
 * weight)" the way it was asked for, when it is not the one recorded before the DC's last
 * text call: a log shows each text's font without the selections that drew nothing. */
static void record_font(Dc* d) {
  const GdiObj* f = obj_of(d->st.font);
  if (!f || f->type != OBJ_FONT) return;
  const LOGFONTW& lf = f->font;
  if (d->fontLogged && lf.lfHeight == d->loggedFont.lfHeight && lf.lfWeight == d->loggedFont.lfWeight &&
      lstrcmpW(lf.lfFaceName, d->loggedFont.lfFaceName) == 0)
    return;
  record_text(d, "Font", lf.lfFaceName, lstrlenW(lf.lfFaceName), ",%d,%d", int(lf.lfHeight), int(lf.lfWeight));
  d->loggedFont = lf;
  d->fontLogged = true;
}

BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx) {
  Dc* d = dc_of(dc);
  if (!d || (count && !text)) return FALSE;
  record_font(d);
  record_text(d, "ExtTextOutW", text ? text : u"", int(count), ",%d,%d,0x%X", x, y, options);
  if (!use_font(d, font_info(d->st.font))) return TRUE;
  cairo_t* cr = dc_cairo(d);
  if (!cr) return TRUE;
  if (rect && (options & ETO_OPAQUE)) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    set_color(cr, d->st.bk);
    cairo_fill(cr);
  }
  if (rect && (options & ETO_CLIPPED)) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  if (count) {
    RunLayout run;
    run.lay_out(font_info(d->st.font), text, int(count), dx, d->kind == DC_PRINTER);
    draw_run(cr, d, x, y, run, int(count), -1);
  }
  dc_cairo_done(d, cr);
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  return ExtTextOutW(dc, x, y, 0, nullptr, text, UINT(std::max(count, 0)), nullptr);
}

/* ---- DrawTextW ------------------------------------------------------------------------ */

struct Line {
  std::u16string owned; /* the line's text when it is not the caller's as it stands */
  const char16_t* text; /* length units */
  int length;
  int underline;        /* unit to underline, -1 for none */
  int width;
};

/* Takes the "&" prefixes out: "&x" underlines x, "&&" is one "&". */
static std::u16string strip_prefix(const std::u16string& in, int* underline) {
  std::u16string out;
  *underline = -1;
  for (size_t i = 0; i < in.size(); i++) {
    if (in[i] == u'&' && i + 1 < in.size()) {
      i++;
      if (in[i] != u'&') *underline = int(out.size());
    } else if (in[i] == u'&') {
      continue;
    }
    out += in[i];
  }
  return out;
}

static int width_of(FontInfo* fi, const std::u16string& s) {
  return measure(fi, s.data(), int(s.size()), nullptr);
}

/* Splits a paragraph into lines no wider than limit at blanks; a word wider than the limit
 * stays whole on its own line. Blanks at a break are dropped. */
static void wrap(FontInfo* fi, const std::u16string& para, int limit, std::vector<std::u16string>& out) {
  size_t start = 0;
  while (start < para.size()) {
    size_t end = start, lastFit = std::u16string::npos;
    while (end < para.size()) {
      size_t wordEnd = para.find(u' ', end);
      if (wordEnd == std::u16string::npos) wordEnd = para.size();
      if (width_of(fi, para.substr(start, wordEnd - start)) > limit && lastFit != std::u16string::npos) break;
      lastFit = wordEnd;
      end = wordEnd;
      while (end < para.size() && para[end] == u' ') end++;
    }
    out.push_back(para.substr(start, lastFit - start));
    start = end;
    if (lastFit == para.size()) break;
  }
  if (para.empty()) out.push_back(u"");
}

/* The lines of text as DrawTextW lays them out: tabs expanded, paragraphs split at line
 * ends, words wrapped within limit, "&" prefixes taken out, as format asks. */
static void lay_out_lines(FontInfo* fi, LPCWSTR text, int count, UINT format, int limit, std::vector<Line>& lines) {
  std::u16string all(text, size_t(count));
  if (format & DT_EXPANDTABS) {
    std::u16string expanded;
    for (char16_t c : all) {
      if (c == u'\t') expanded.append(8 - expanded.size() % 8, u' ');
      else expanded += c;
    }
    all = expanded;
  }
  std::vector<std::u16string> paras;
  if (format & DT_SINGLELINE) {
    paras.push_back(all);
  } else {
    size_t start = 0;
    for (size_t i = 0; i <= all.size(); i++)
      if (i == all.size() || all[i] == u'\r' || all[i] == u'\n') {
        paras.push_back(all.substr(start, i - start));
        if (i + 1 < all.size() && all[i] == u'\r' && all[i + 1] == u'\n') i++;
        start = i + 1;
      }
  }
  for (const std::u16string& para : paras) {
    std::vector<std::u16string> parts;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) wrap(fi, para, limit, parts);
    else parts.push_back(para);
    for (const std::u16string& p : parts) {
      Line l;
      l.underline = -1;
      l.owned = (format & DT_NOPREFIX) ? p : strip_prefix(p, &l.underline);
      l.width = width_of(fi, l.owned);
      lines.push_back(std::move(l));
    }
  }
  for (Line& l : lines) l.text = l.owned.data(), l.length = int(l.owned.size());
}

/* A single line drawn as the caller gave it: no tab to expand, no prefix to take out. */
static bool plain_single_line(LPCWSTR text, int count, UINT format) {
  if (!(format & DT_SINGLELINE) || (format & DT_EXPANDTABS)) return false;
  if (format & DT_NOPREFIX) return true;
  for (int i = 0; i < count; i++)
    if (text[i] == u'&') return false;
  return true;
}

/* Whether the ink of a straight run drawn at (x, y) may leave the rectangle: a clip is set
 * only then (on a page, by the unhinted outlines it draws). */
static bool ink_leaves(Dc* d, const RunLayout& run, int x, int y, const RECT& r) {
  GdiObj* f = obj_of(d->st.font);
  if (f && f->type == OBJ_FONT && (f->font.lfEscapement || f->font.lfUnderline || f->font.lfStrikeOut)) return true;
  if (d->st.bkMode == OPAQUE) return true;
  if (!run.ink) return false;
  return x + run.inkLeft < r.left || x + run.inkRight > r.right || y + run.inkTop < r.top ||
         y + run.inkBottom > r.bottom;
}

int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  Dc* d = dc_of(dc);
  if (!d || !rect || !text) return 0;
  count = text_count(text, count);
  record_font(d);
  record_text(d, "DrawTextW", text, count, ",%d,%d,%d,%d,0x%X", int(rect->left), int(rect->top),
              int(rect->right), int(rect->bottom), format);
  FontInfo* fi = font_info(d->st.font);
  int limit = rect->right - rect->left;
  int lineHeight = fi->tm.tmHeight;
  if (plain_single_line(text, count, format)) {
    /* one line as it stands: laid out once, drawn in one call, clipped only where its ink
     * leaves the rectangle */
    RunLayout run;
    run.lay_out(fi, text, count, nullptr, d->kind == DC_PRINTER);
    if (format & DT_CALCRECT) {
      rect->right = rect->left + run.width;
      rect->bottom = rect->top + lineHeight;
      return lineHeight;
    }
    int y = rect->top;
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
    int answer = (format & (DT_VCENTER | DT_BOTTOM)) ? y - rect->top + lineHeight : lineHeight;
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (limit - run.width) / 2;
    else if (format & DT_RIGHT) x = rect->right - run.width;
    if (count == 0 || !use_font(d, fi)) return answer;
    bool clip = !(format & DT_NOCLIP) && ink_leaves(d, run, x, y, *rect);
    cairo_t* cr = clip ? dc_cairo(d) : dc_cairo_bare(d);
    if (!cr) return answer;
    if (clip) {
      cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
      cairo_clip(cr);
    }
    draw_run(cr, d, x, y, run, count, -1);
    if (clip) dc_cairo_done(d, cr);
    else dc_cairo_bare_done(d, cr);
    return answer;
  }
  std::vector<Line> lines;
  lay_out_lines(fi, text, count, format, limit, lines);
  int total = lineHeight * int(lines.size());
  int widest = 0;
  for (const Line& l : lines) widest = std::max(widest, l.width);
  if (format & DT_CALCRECT) {
    rect->right = rect->left + widest;
    rect->bottom = rect->top + total;
    return total;
  }
  int y = rect->top;
  bool offset = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM));
  if (format & DT_SINGLELINE) {
    if (format & DT_VCENTER) y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
    else if (format & DT_BOTTOM) y = rect->bottom - lineHeight;
  }
  int answer = offset ? y - rect->top + total : total;
  if (!use_font(d, fi)) return answer;
  cairo_t* cr = dc_cairo(d);
  if (!cr) return answer;
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
  for (const Line& l : lines) {
    int x = rect->left;
    if (format & DT_CENTER) x = rect->left + (limit - l.width) / 2;
    else if (format & DT_RIGHT) x = rect->right - l.width;
    if (l.length > 0) {
      RunLayout run;
      run.lay_out(fi, l.text, l.length, nullptr, d->kind == DC_PRINTER);
      draw_run(cr, d, x, y, run, l.length, l.underline);
    }
    y += lineHeight;
  }
  dc_cairo_done(d, cr);
  return answer;
}
