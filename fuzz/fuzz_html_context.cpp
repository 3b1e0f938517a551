/* fuzz_html_context.cpp - a libFuzzer target for the posted context of an interactive page.
 * Each input is a context text (UTF-8; other input is passed over): the reader takes it or
 * refuses it without reading past it, and gfSetHTMLAction replays it on the fixture in a
 * Gridform window with an action (by the input's length: PageNext, Sort, DeleteRow). Whatever
 * the text, nothing crashes, the memory group of the reader goes whole, and a (non-empty)
 * text the reader refuses changes no row. */
#include "fuzz_fixture.h"
#include "html/context.h"
#include "qxgfe25.h"

namespace {

/* The primary and delete counts and every row's status, to see a refused text change none. */
std::u16string row_marks(GFControl* c) {
  std::u16string marks;
  for (int b : {GF_PRIMARY, GF_DELETE}) {
    marks += u'|';
    for (int32_t i = 0; i < c->table->buffers[b].count; i++)
      marks += (char16_t)(gfRowHeader(c->table->buffers[b].rows[i])->status | 1);
  }
  return marks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text;
  if (!fuzz_text(data, size, 1 << 16, &text)) return 0;
  GFControl* c = fuzz_control();
  GFHtmlContext parser;
  if (!gfHtmlContextInit(&parser, c)) std::abort();
  VM_GROUP group = parser.group;
  int reads = gfHtmlContextParse(&parser, text.c_str());
  if (reads && (parser.stamped.count < 0 || parser.client.count < 0)) std::abort();
  gfHtmlContextFree(&parser);
  if (vm_memgroup_live_blocks(c->heap, group) != 0) {
    std::fprintf(stderr, "the reader's group kept blocks\n");
    std::abort();
  }
  HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr, c);
  if (!window) std::abort();
  c->flags_b |= GF_FB_QUIET;
  std::u16string before = row_marks(c);
  static const char16_t* const actions[] = {u"PageNext", u"Sort", u"DeleteRow"};
  int32_t answer = gfSetHTMLAction(window, actions[size % 3], text.c_str());
  /* an empty text is no context at all: the action runs without one */
  if (!reads && !text.empty() && (answer != -5 || row_marks(c) != before)) {
    std::fprintf(stderr, "a context the reader refuses was applied (%d)\n", (int)answer);
    std::abort();
  }
  DestroyWindow(window);                  /* and the control with it */
  return 0;
}
