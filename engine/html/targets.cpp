/* targets.cpp - the one place HTML render targets are made: the grid target for the grid
 * styles, the positioned generator when the page is positioned, else the table target. */
#include "html/html.h"

CGF_HtmlGenerator* gfHtmlMakeTarget(GFHtmlSettings*, int, int) {
  /* The table, grid and positioned targets are built over this generator base in their own
   * step; until then no page can be laid out and the entries answer -5. */
  return nullptr;
}

static GFHtmlTargetMaker target_maker = gfHtmlMakeTarget;

GFHtmlTargetMaker gfHtmlSetTargetMaker(GFHtmlTargetMaker maker) {
  GFHtmlTargetMaker before = target_maker;
  target_maker = maker ? maker : gfHtmlMakeTarget;
  return before;
}

CGF_HtmlGenerator* gfHtmlNewTarget(GFHtmlSettings* settings, int first_column, int last_column) {
  return target_maker(settings, first_column, last_column);
}
