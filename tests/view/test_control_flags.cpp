/* test_control_flags.cpp - the control flag bits that carry two names: what each name does,
 * shown where the bit is read. Quiet (no message boxes) and callback mode are two bits; an ole
 * object's flag is the one that passes palette messages on to the child windows. */
#include "view/window_fixture.h"

#include "qxce.h"
#include "support/windows.h"

namespace {

const char16_t* const rich_letter_quiet =
    u"release 9;\n"
    u"gridform(units=2 processing=7 nouserprompt=yes)\n"
    u"detail(text=\"Body\")\n"
    u"table(column=(type=char(30) name=who dbname=\"who\"))\n"
    u"column(band=detail id=1 name=who x=\"1\" y=\"1\" width=\"500\" height=\"160\")\n";

/* A definition that never prompts is quiet, not in callback mode: its rich-text window is
 * made. A window made in callback mode is both. */
TEST_F(WindowTest, QuietAndCallbackModeAreTwoBits) {
  gfFree(control);
  compile(rich_letter_quiet);
  EXPECT_NE(control->flags_b & GF_FB_QUIET, 0u);
  EXPECT_EQ(control->flags_b & GF_FB_CALLBACK, 0u);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE), nullptr) << "nouserprompt keeps the rich-text window";
  WCHAR class_name[32];
  GetClassNameW(window, class_name, 32);
  EXPECT_EQ(narrow(class_name), "SXRTC80GF");
  DestroyWindow(window);
  window = nullptr;
  control = nullptr;

  compile(two_columns);
  EXPECT_EQ(control->flags_b & (GF_FB_QUIET | GF_FB_CALLBACK), 0u);
  ASSERT_NE(create(WS_CHILD | GF_WS_CALLBACK), nullptr);
  EXPECT_NE(control->flags_b & GF_FB_CALLBACK, 0u);
  EXPECT_NE(control->flags_b & GF_FB_QUIET, 0u) << "a callback-mode control shows no boxes";
}

UINT palette_messages;
LRESULT counting_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PALETTECHANGED) palette_messages++;
  return DefWindowProcW(w, msg, wp, lp);
}

/* An ole object is a child window that needs the palette: a Gridform that holds one passes
 * palette changes on to its children, one without keeps them. */
TEST_F(WindowTest, AnOleObjectPassesPaletteChangesToTheChildren) {
  ASSERT_TRUE(test_window_class(u"QxPaletteChild", counting_proc));
  const std::u16string with_ole = std::u16string(two_columns) +
      u"ole(band=detail name=o x=\"1\" y=\"1\" width=\"10\" height=\"10\" type=3)\n";
  for (bool ole : {false, true}) {
    SCOPED_TRACE(ole ? "with an ole object" : "without");
    if (window) DestroyWindow(window);
    else gfFree(control);
    window = nullptr;
    compile(ole ? with_ole.c_str() : two_columns);
    EXPECT_EQ((control->flags_b & GF_FB_FORWARD_PALETTE) != 0, ole);
    ASSERT_NE(create(), nullptr);
    HWND child = CreateWindowW(u"QxPaletteChild", u"", WS_CHILD, 0, 0, 5, 5, window, nullptr,
                               nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    palette_messages = 0;
    send(WM_PALETTECHANGED, (WPARAM)parent, 0);
    EXPECT_EQ(palette_messages, ole ? 1u : 0u);
  }
}

}  // namespace
