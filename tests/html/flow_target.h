/* flow_target.h - a small HTML render target for tests of the generator: every band
 * instance a DIV, every object that is written a SPAN in it, in syntax order (no table
 * layout). It lets tests and the browser page program lay forms out through the real
 * generator, settings and writers. */
#ifndef QX_TEST_HTML_FLOW_TARGET_H
#define QX_TEST_HTML_FLOW_TARGET_H

#include "html/html.h"
#include "model/output.h"

class FlowTarget : public CGF_HtmlGenerator {
 public:
  explicit FlowTarget(GFHtmlSettings* given) : CGF_HtmlGenerator(given) {
    if (settings) settings->cellWrappers = 0;   /* as the layout targets run */
  }
  void WriteBand(GFBand* band, int32_t row, int) override { Render(band, row); }
  CGF_BandRenderer* NewBandRenderer(GFBand* band) override { return new Renderer(this, band); }

  void Render(GFBand* band, int32_t row) {
    W()->BeginDiv(nullptr, nullptr);
    for (GFObject* object = band->first; object; object = object->next) {
      GFHtmlCellStyle style;
      gfItemFormatContextInit(&style);
      GFWideText text;
      gfWideBufInit(&text, nullptr);
      GFHtmlCellContext context{control, row, settings->isNetscape, settings->cellWrappers, settings->tabIndexBase,
                                W(), 0, nullptr, gfTargetOf(control)};
      gfHtmlRenderCell(&context, object, &style, &text);
      W()->BeginSpan(nullptr, nullptr, nullptr);
      RenderIfActive(object, &style, gfWideBufText(&text));
      W()->EndSpan();
      W()->NewLine();
      gfWideBufFree(&text);
    }
    W()->EndDiv();
  }

 private:
  struct Renderer : CGF_BandRenderer {
    FlowTarget* target;
    GFBand* band;
    Renderer(FlowTarget* t, GFBand* b) : target(t), band(b) {}
    void RenderRows(int32_t row, int, int32_t) override { target->Render(band, row); }
  };
};

inline CGF_HtmlGenerator* make_flow_target(GFHtmlSettings* settings, int, int) { return new FlowTarget(settings); }

/* Lays pages out with the flow target for as long as it lives. */
struct FlowTargetScope {
  GFHtmlTargetMaker before;
  FlowTargetScope() : before(gfHtmlSetTargetMaker(make_flow_target)) {}
  ~FlowTargetScope() { gfHtmlSetTargetMaker(before); }
};

#endif
