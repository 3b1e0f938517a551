/* gdi.cpp - the screen device context: GetDC/ReleaseDC with a live counter that finds
 * leaks, and the fixed screen answers of GetDeviceCaps and GetTextMetricsW that stand
 * until the drawing layer brings surfaces and real fonts. */

#include "qxce.h"

#include <mutex>
#include <unordered_set>

struct QxDC {
  HWND window; /* NULL: the screen */
};

/* The screen of the device: a 240 x 320 portrait display, 16 bits per pixel, 96 dpi.
 * Indexes not listed (the printer-only PHYSICAL* among them) answer 0. */
struct DeviceCap {
  int index;
  int value;
};
static const DeviceCap screenCaps[] = {
    {TECHNOLOGY, DT_RASDISPLAY}, /* a raster display */
    {HORZSIZE, 64},              /* millimetres: 240 / 96 x 25.4 */
    {VERTSIZE, 85},              /* millimetres: 320 / 96 x 25.4 */
    {HORZRES, 240},              /* pixels across */
    {VERTRES, 320},              /* pixels down */
    {BITSPIXEL, 16},             /* colour depth */
    {PLANES, 1},                 /* one plane */
    {NUMCOLORS, -1},             /* more than 256 colours: no palette */
    {LOGPIXELSX, 96},            /* pixels per logical inch across */
    {LOGPIXELSY, 96},            /* pixels per logical inch down */
};

/* The system font of the screen: an 8-point proportional sans-serif TrueType face at 96
 * dpi. Its em is 11 pixels (8 x 96 / 72, rounded) and its cell 13: 2 pixels of internal
 * leading above the em; ascent + descent == height. */
static const TEXTMETRICW screenFont = {
    .tmHeight = 13,
    .tmAscent = 11,
    .tmDescent = 2,
    .tmInternalLeading = 2,
    .tmExternalLeading = 0,
    .tmAveCharWidth = 6,
    .tmMaxCharWidth = 13,
    .tmWeight = 400, /* regular */
    .tmOverhang = 0,
    .tmDigitizedAspectX = 96, /* the font was made for the screen's 96 x 96 dpi */
    .tmDigitizedAspectY = 96,
    .tmFirstChar = 0x20,
    .tmLastChar = 0xFFFC,
    .tmDefaultChar = 0x1F, /* drawn for characters the font lacks */
    .tmBreakChar = 0x20,
    .tmItalic = 0,
    .tmUnderlined = 0,
    .tmStruckOut = 0,
    .tmPitchAndFamily = 0x27, /* variable pitch 0x01, vector 0x02, TrueType 0x04, FF_SWISS 0x20 */
    .tmCharSet = 0,           /* ANSI */
};

struct DCRegistry {
  std::mutex lock;
  std::unordered_set<QxDC*> live; /* device contexts got and not yet released */
};

static DCRegistry& dcs() {
  static DCRegistry* r = new DCRegistry; /* never destroyed: late releases stay safe */
  return *r;
}

/* Answers whether dc is a device context this library handed out and nobody released.
 * Lock held. */
static bool is_live(DCRegistry& r, HDC dc) {
  return dc && r.live.count(dc) != 0;
}

/* A new device context of the screen for a NULL window; each call makes one that must be
 * released. Only the screen has one so far: a window handle names no window this library
 * made, so it answers NULL, as for a window that does not exist. */
HDC GetDC(HWND window) {
  if (window) return nullptr;
  try {
    DCRegistry& r = dcs();
    std::lock_guard<std::mutex> hold(r.lock);
    QxDC* dc = new QxDC{window};
    r.live.insert(dc);
    return dc;
  } catch (...) {
    return nullptr;
  }
}

/* Releases a device context got for window; answers 1, or 0 when dc is not live (twice
 * released, never got) or was got for another window. */
int ReleaseDC(HWND window, HDC dc) {
  DCRegistry& r = dcs();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!is_live(r, dc) || dc->window != window) return 0;
  r.live.erase(dc);
  delete dc;
  return 1;
}

/* Fills metrics with the screen font; FALSE for a dc that is not live or a NULL record. */
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics) {
  DCRegistry& r = dcs();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!metrics || !is_live(r, dc)) return FALSE;
  *metrics = screenFont;
  return TRUE;
}

/* Answers the screen's value for index (table above); 0 for an unlisted index or a dc
 * that is not live. */
int GetDeviceCaps(HDC dc, int index) {
  DCRegistry& r = dcs();
  std::lock_guard<std::mutex> hold(r.lock);
  if (!is_live(r, dc)) return 0;
  for (const auto& cap : screenCaps)
    if (cap.index == index) return cap.value;
  return 0;
}

int qx_live_dc_count(void) {
  DCRegistry& r = dcs();
  std::lock_guard<std::mutex> hold(r.lock);
  return int(r.live.size());
}
