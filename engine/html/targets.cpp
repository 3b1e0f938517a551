/* targets.cpp - the one place HTML render targets are made: the grid target for the grid
 * styles, the positioned generator when the page is positioned, else the table target. */
#include <new>

#include "html/targets.h"

CGF_HtmlGenerator* gfHtmlMakeTarget(GFHtmlSettings* settings, int first_column, int last_column) {
  if (settings->isGridStyle) return new (std::nothrow) CGF_HtmlGridTarget(settings);
  if (settings->positioned) return new (std::nothrow) CGF_Html4Generator(settings);
  return new (std::nothrow) CGF_HtmlTableTarget(settings, first_column, last_column, 8, 8, 1);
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
