/* html_action.cpp - gfSetHTMLAction: the entry of a posted interactive page, whose context
 * the html layer replays and whose action it runs (html/post.cpp). */
#include "api/frame.h"
#include "html/html.h"
#include "qxgfe25.h"
#include "view/view.h"

int32_t gfSetHTMLAction(HWND window, const WCHAR* action, const WCHAR* context) {
  GFControl* control = window ? gfWindowControl(window) : nullptr;
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  return gfApiGuard([&] { return gfHtmlApplyPost(window, control, action, context); });
}
