/* html4_target.cpp - the positioned page: every band instance a DIV stacked below the one
 * before, every object inside it placed at its own position, lengths in inches. The page is
 * wrapped in a relatively positioned inline block (an ILAYER for Netscape) that reserves its
 * height and width. */
#include <cstdio>

#include "expr/expr.h"
#include "html/targets.h"
#include "model/model.h"
#include "model/objects.h"
#include "view/layout.h"

/* The colour as "#rrggbb" (red from the low byte). */
static void put_rgb(GFWideText* out, uint32_t color) {
  char rgb[16];
  std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x", (unsigned)(color & 0xFF), (unsigned)((color >> 8) & 0xFF),
                (unsigned)((color >> 16) & 0xFF));
  gfWideBufAppendAscii(out, rgb);
}

CGF_Html4Generator::CGF_Html4Generator(GFHtmlSettings* page_settings) : CGF_HtmlGenerator(page_settings) {}
CGF_Html4Generator::~CGF_Html4Generator() = default;

void CGF_Html4Generator::Begin() {
  if (settings->isNetscape) {
    uint32_t color = (uint32_t)control->background_color;
    GFWideText background;
    gfWideBufInit(&background, nullptr);
    if (!(color & 0x60000000u)) {
      if (color < 0x1000000u) put_rgb(&background, color);
      else gfWideBufAppendAscii(&background, "silver");
    }
    settings->writer->BeginLayer(background.length ? gfWideBufText(&background) : nullptr);
    gfWideBufFree(&background);
    if (settings->htmlFormMode) {
      currentRow = -1;
      if (settings->generateJavaScript) WriteControlCreation();
    }
  } else {
    CGF_HtmlGenerator::Begin();
  }
  runningTop = 0;
  pageWidth = 0;
}

void CGF_Html4Generator::WriteBand(GFBand* band, int32_t row, int frame) { gfExportRenderBand(this, band, row, frame); }

CGF_BandRenderer* CGF_Html4Generator::NewBandRenderer(GFBand* band) {
  return new (std::nothrow) CGF_HtmlBandRenderer(this, band);
}

void CGF_Html4Generator::Finish(void* finish) {
  GFWideText* out = (GFWideText*)finish;
  gfWideBufAppendAscii(out, "\r\n");
  if (settings->isNetscape) {
    if (settings->htmlFormMode && settings->generateJavaScript) WriteControlCompletion();
    settings->writer->Flush(out);
    gfWideBufAppendAscii(out, "</ILAYER>");
  } else {
    /* an inline block: a relatively positioned inline SPAN reserves no room in today's
       browsers, so the page's height would be lost to what follows it */
    gfWideBufAppendAscii(out, "<SPAN STYLE=\"position:relative; display:inline-block; height:");
    /* the running top and the width are at the positioned writer's resolution, thousandths
       of an inch, whatever the Gridform's own units: inches, as every position of the page */
    gfHtmlFormatLength(runningTop, 0, out);
    gfWideBufAppendAscii(out, "; width:");
    if (pageWidth) gfHtmlFormatLength(pageWidth, 0, out);
    else gfWideBufAppendAscii(out, "100%");
    uint32_t color = (uint32_t)control->background_color;
    if (color & 0x60000000u) {
      if (settings->isExplorer) gfWideBufAppendAscii(out, ";background-color:transparent");
    } else {
      gfWideBufAppendAscii(out, ";background-color:");
      if (color < 0x1000000u) put_rgb(out, color);
      else gfWideBufAppendAscii(out, "silver");
    }
    gfWideBufAppendAscii(out, "\" >\r\n");
    CGF_HtmlGenerator::Finish(finish);
    gfWideBufAppendAscii(out, "</SPAN>");
  }
  gfWideBufAppendAscii(out, "\r\n");
}

CGF_HtmlBandRenderer::CGF_HtmlBandRenderer(CGF_Html4Generator* page, GFBand* rendered) : target(page), band(rendered) {}
CGF_HtmlBandRenderer::~CGF_HtmlBandRenderer() = default;

void CGF_HtmlBandRenderer::RenderRows(int32_t row, int, int32_t end_row) {
  GFControl* control = target->control;
  CGF_HtmlTagWriter* writer = target->settings->writer;
  GFHtmlCellStyle band_style;
  gfHtmlBandStyle(control, band, row, &band_style);
  int32_t height = gfUnitsToPixelsY(control, gfTargetOf(control), band->height);
  band_style.left = 0;
  band_style.top = target->runningTop;
  band_style.height = height;
  target->runningTop += height;

  GFWideText events;
  gfWideBufInit(&events, nullptr);
  target->WriteRegionEvents(&events);
  writer->BeginDiv(events.length ? gfWideBufText(&events) : nullptr, &band_style);
  gfWideBufFree(&events);

  GFWideText text;
  gfWideBufInit(&text, nullptr);
  for (GFObject* object = band->first; object; object = object->next) {
    /* each copy shows its own row: an n-up column's, a label's (a label sheet lists its
       copies object by object, so the rows come round again) */
    int32_t at = row + gfReplicaOffset(object);
    if (at != row && at >= end_row) continue;   /* a copy past the last row of the range */
    if (at != target->currentRow) target->BeginRow(at, 0);
    GFHtmlCellStyle style;
    gfItemFormatContextInit(&style);
    text.length = 0;   /* emptied: a cell that appends nothing shows nothing */
    if (text.text) text.text[0] = 0;
    GFHtmlCellContext context = target->CellContext(at);
    context.style_cache = target->StyleCacheOf(object);
    gfHtmlRenderCell(&context, object, &style, &text);
    if (style.left + style.width > target->pageWidth) target->pageWidth = style.left + style.width;
    writer->WriteRaw(u"     ");
    target->RenderIfActive(object, &style, gfWideBufText(&text));
    writer->NewLine();
  }
  if (target->currentRow != row) target->BeginRow(row, 0);
  gfWideBufFree(&text);
  writer->EndDiv();
}
