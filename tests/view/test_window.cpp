/* test_window.cpp - library start-up (classes, decimal separator), creating a Gridform
 * window for a compiled definition (binding, the two size changes, split children, the
 * styles that make no window), its background paint, a creation that fails part way, and
 * destruction that leaves nothing behind. */
#include <filesystem>
#include <fstream>

#include "view/services.h"
#include "window_fixture.h"

namespace {

/* ---- Start-up ------------------------------------------------------------------------------ */

TEST(ViewStartup, AttachRegistersTheFourClassesWithTheirStyles) {
  // One expected class: its name, its style bits and the count of extra bytes kept for each window
  // of the class.
  struct Expect {
    const WCHAR* name;
    UINT style;
    int extra;
  };
  for (const Expect& e : {Expect{GF_CLASS_GRIDFORM, 0x400B, 4}, Expect{GF_CLASS_LISTBOX, 0x480B, 4},
                          Expect{GF_CLASS_STATIC, 0x400B, 4}, Expect{GF_CLASS_RICHTEXT, 0x4008, 8}}) {
    SCOPED_TRACE(narrow(e.name));
    // A fresh zeroed structure for each class, so no field read for one class can satisfy the
    // checks of the next.
    WNDCLASSW wc{};
    ASSERT_TRUE(GetClassInfoW(gfLibrary.module, e.name, &wc));
    EXPECT_EQ(wc.style, e.style);
    EXPECT_EQ(wc.cbWndExtra, e.extra);
    EXPECT_NE(wc.hCursor, nullptr);
  }
  WNDCLASSW wc{};
  ASSERT_TRUE(GetClassInfoW(gfLibrary.module, GF_CLASS_GRIDFORM, &wc));
  EXPECT_EQ(wc.lpfnWndProc, &gfWinProc);
  EXPECT_NE(gfLibrary.prop_atom, 0);
  EXPECT_EQ(gfLibrary.decimal, u'.');
}

TEST(ViewStartup, DecimalSeparatorIsTheFirstCharacterOfTheRegionalSetting) {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / "qx_view_intl";
  std::filesystem::create_directories(dir);
  struct Case {
    const char* ini;
    WCHAR expect;
  };
  // Only the first character counts: "," gives ',' and ";:" gives ';'. The third file has no
  // [intl] section at all, so the answer falls back to '.'.
  for (const Case& c : {Case{"[intl]\nsDecimal=,\n", u','}, Case{"[intl]\nsDecimal=;:\n", u';'},
                        Case{"[other]\nx=1\n", u'.'}}) {
    SCOPED_TRACE(c.ini);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read below. Opening it also truncates what the previous case wrote.
    std::ofstream(dir / "win.ini") << c.ini;
    ASSERT_EQ(vm_profile_set_directory(dir.string().c_str()), 1);
    EXPECT_EQ(gfReadDecimalSeparator(), c.expect);
  }
  // Done before the directory is removed, so the profile setting does not go on naming a deleted
  // directory.
  vm_profile_set_directory(nullptr);
  std::filesystem::remove_all(dir);
}

TEST(ViewStartup, WindowNamesAreBareLibraryNames) {
  struct Case {
    const WCHAR* name;
    int ok;
    const char* library;
    const char* object;
  };
  // The accepted forms are a name alone or a name with an object in parentheses. "gfo" and "typ"
  // map to fixed library files, "app" gains ".dll", and "app.pbd" keeps its own extension.
  // Slashes, backslashes, a colon, an unclosed parenthesis, text after the closing one and an
  // empty library name all give 0.
  const Case cases[] = {
      {u"gfo(d_emp)", 1, "qxgfo25.dll", "d_emp"}, {u"typ(x)", 1, "qxvm25.dll", "x"},
      {u"app", 1, "app.dll", ""},                  {u"app.pbd(obj)", 1, "app.pbd", "obj"},
      {u"../etc(x)", 0, "", ""},                   {u"/tmp/lib(x)", 0, "", ""},
      {u"c:lib(x)", 0, "", ""},                    {u"dir\\lib", 0, "", ""},
      {u"lib(x", 0, "", ""},                       {u"lib(x)y", 0, "", ""},
      {u"", 0, "", ""},                            {u"(x)", 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    WCHAR library[64] = {0}, object[64] = {0};
    ASSERT_EQ(gfSplitWindowName(c.name, library, 64, object, 64), c.ok);
    // A refused name has no result to compare; the empty strings in its row are only fillers.
    if (!c.ok) continue;
    EXPECT_EQ(narrow(library), c.library);
    EXPECT_EQ(narrow(object), c.object);
  }
}

/* ---- Creation ------------------------------------------------------------------------------ */

TEST_F(WindowTest, CreationBindsTheRecordAndSizesTheWindowTwice) {
  ASSERT_NE(create(), nullptr);
  WCHAR name[32];
  GetClassNameW(window, name, 32);
  EXPECT_EQ(narrow(name), "sxgf25");
  // The link runs both ways: the window's extra bytes at offset 0 hold the record, and the
  // record's state holds the window. The next two checks cover the lookup function and the way
  // back.
  EXPECT_EQ((GFControl*)GetWindowLongPtrW(window, 0), control);
  EXPECT_EQ(gfWindowControl(window), control);
  EXPECT_EQ(gfControlState(control)->window, window);
  // create() asked only for WS_CHILD and WS_VISIBLE, so the two clipping styles must have been
  // added during creation.
  DWORD style = (DWORD)GetWindowLongPtrW(window, GWL_STYLE);
  EXPECT_EQ(style & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN), (DWORD)(WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
  EXPECT_EQ(style & WS_HSCROLL, 0u);
  /* The platform's own size change, then width + 5, then the real width. */
  std::vector<Event> sizes = of(GFN_RESIZE);
  // An ASSERT, because the lines below index into the vector. In a resize event word 1 is the
  // width and word 2 the height, so a requested width of 200 shows up as 205 and then 200.
  ASSERT_EQ(sizes.size(), 3u);
  EXPECT_EQ(sizes[1].w[1], 205);
  EXPECT_EQ(sizes[2].w[1], 200);
  EXPECT_EQ(sizes[2].w[2], 150);
  RECT update;
  EXPECT_TRUE(GetUpdateRect(window, &update, FALSE));   /* invalidated for its first paint */
  GFWindowState* state = gfWindowState(control);
  ASSERT_NE(state, nullptr);
  EXPECT_NE(state->default_formats[0], nullptr);
  EXPECT_NE(state->default_formats[3], nullptr);
}

TEST_F(WindowTest, NoSizeMeansNoMoveAndTheSplitStyleMakesItsChildren) {
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_SPLIT, 0, 0), nullptr);
  EXPECT_EQ(of(GFN_RESIZE).size(), 1u);   /* only the platform's */
  EXPECT_NE(gfWindowState(control)->style & WS_HSCROLL, 0u);   /* the bar asked for */
  for (int id : {1, 2, 4}) EXPECT_NE(GetDlgItem(window, id), nullptr) << id;
  for (int id : {3, 5}) EXPECT_EQ(GetDlgItem(window, id), nullptr) << id;
  /* With a vertical bar, its child and the corner filler join. */
  DestroyWindow(window);
  // Destroying the window freed its record too, so control is stale here and a new definition must
  // be compiled before the next create().
  compile(two_columns);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | GF_WS_SPLIT), nullptr);
  for (int id : {1, 2, 3, 4, 5}) EXPECT_NE(GetDlgItem(window, id), nullptr) << id;
}

TEST_F(WindowTest, StylesThatMakeNoWindow) {
  // Counted before the refused attempts, so a window left behind by one of them would show up in
  // the comparison at the end.
  int windows = qx_live_window_count();
  EXPECT_EQ(create(WS_CHILD | GF_WS_UNDEFINED), nullptr);
  EXPECT_EQ(gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD, 0, 0, 10, 10, parent, nullptr, nullptr,
                           nullptr),
            nullptr);
  control->processing = 7;                /* rich text needs the outside library */
  EXPECT_EQ(create(), nullptr);
  control->processing = 0;
  EXPECT_EQ(qx_live_window_count(), windows);
  window = nullptr;
}

TEST_F(WindowTest, OneRecordGetsOneWindow) {
  ASSERT_NE(create(), nullptr);
  // Kept in a local variable: the fixture's window must go on naming the first window, which
  // tear-down destroys together with the record.
  HWND second = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD, 0, 0, 10, 10, parent, nullptr,
                               nullptr, control);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(gfFree(control), -5);         /* a bound record goes with its window */
  EXPECT_EQ(gfFree(nullptr), 0);
}

TEST_F(WindowTest, TheFirstPaintFillsTheBackgroundOffScreen) {
  control->background_color = (int32_t)RGB(0, 128, 255);
  ASSERT_NE(create(), nullptr);
  UpdateWindow(window);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  // With a client area of 200 by 150 the last pixel is (199, 149), so the points cover two
  // opposite corners and the middle.
  for (POINT p : {POINT{0, 0}, POINT{199, 149}, POINT{100, 75}})
    EXPECT_EQ(qx_window_pixel(window, p.x, p.y), RGB(0, 128, 255)) << p.x << "," << p.y;
  /* The window's own drawing is one copy of the off-screen bitmap. */
  qx_window_log(window, TRUE);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  // Counts the logged calls whose text starts with "BitBlt"; rfind with position 0 can match only
  // at the beginning.
  int blits = 0;
  for (int i = 0; i < qx_window_call_count(window); i++)
    blits += narrow(qx_window_call(window, i)).rfind("BitBlt", 0) == 0;
  EXPECT_EQ(blits, 1);
  /* gfPaintDC paints into the caller's device context. */
  HDC memory = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(memory, 200, 150);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT part{0, 0, 50, 50};
  gfPaintDC(window, memory, &part);
  EXPECT_EQ(GetPixel(memory, 10, 10), RGB(0, 128, 255));
  EXPECT_EQ(GetPixel(memory, 120, 120), RGB(255, 255, 255));   /* outside the rectangle */
  // A bitmap must not be deleted while it is selected into a device context, so the old one goes
  // back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
}

TEST_F(WindowTest, TheExtendedFormPassesItsExtendedStyle) {
  window = gfCreateWindowEx(WS_EX_CLIENTEDGE, GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0,
                            100, 80, parent, nullptr, nullptr, control);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE), WS_EX_CLIENTEDGE);
  EXPECT_EQ(gfWindowControl(window), control);
  EXPECT_EQ(of(GFN_RESIZE).size(), 3u);
}

/* The definition a window names is loaded from a library of that bare name only. */
std::vector<std::string> loads;
// Stands in for the real loader: it notes the library and object asked for, then compiles the same
// two columns whatever the name was. The window that receives the record owns it.
GFControl* load_two_columns(const WCHAR* library, const WCHAR* object, const VmAppContext*) {
  loads.push_back(narrow(library) + "/" + narrow(object));
  WCHAR error[GF_ERROR_TEXT_SIZE];
  return gfCompile(two_columns, error, nullptr);
}

TEST_F(WindowTest, ANamedDefinitionIsLoadedByTheWindowAndFreedWithIt) {
  KeptHook<GFDefinitionLoader> kept(gfGetDefinitionLoader, gfSetDefinitionLoader);
  gfSetDefinitionLoader(load_two_columns);
  loads.clear();
  // The fixture's own record is already counted here, so only the loaded one can raise the number,
  // by 1.
  size_t heaps = vm_live_heaps();
  window = gfCreateWindow(GF_CLASS_GRIDFORM, u"gfo(d_emp)", WS_CHILD | GF_WS_LOAD_BY_NAME, 0, 0,
                          100, 80, parent, nullptr, nullptr, control);
  ASSERT_NE(window, nullptr);
  ASSERT_EQ(loads.size(), 1u);
  EXPECT_EQ(loads[0], "qxgfo25.dll/d_emp");
  GFControl* loaded = gfWindowControl(window);
  ASSERT_NE(loaded, nullptr);
  // The window binds the record the loader returned; the one passed to the call stays unbound and
  // remains the caller's.
  EXPECT_NE(loaded, control);
  EXPECT_EQ(vm_live_heaps(), heaps + 1);
  DestroyWindow(window);
  EXPECT_EQ(vm_live_heaps(), heaps);
  /* A path is never a library name: the window stays without a record. */
  window = gfCreateWindow(GF_CLASS_GRIDFORM, u"../../tmp/evil(x)", WS_CHILD | GF_WS_LOAD_BY_NAME,
                          0, 0, 100, 80, parent, nullptr, nullptr, control);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(loads.size(), 1u);
  EXPECT_EQ(gfWindowControl(window), nullptr);
  EXPECT_EQ(SendMessageW(window, GFM_ROWCOUNT, 0, 0), 0);   /* the default procedure */
  DestroyWindow(window);
  // Tear-down frees control only when window is null. The fixture's record was never bound here,
  // so without this line it would not be released.
  window = nullptr;
}

/* ---- A creation that fails, and destruction ------------------------------------------------ */

TEST_F(WindowTest, ACreationThatFailsUndoesEverythingItMade) {
  ASSERT_EQ(gfInsertRowAt(control, 0), 1);   /* rows: the editor is placed at creation */
  // Placing the editor throws, which breaks off creation from the inside. The hook is reached only
  // because a row was inserted above.
  gfSetEditorPlaceHook([](GFControl*) { throw GFUnwind{77}; });
  // The baselines are taken after the row insertion, so the row's own memory does not count as
  // something creation left behind.
  int windows = qx_live_window_count(), objects = qx_live_gdi_count();
  size_t blocks = vm_heap_live_blocks(control->heap);
  EXPECT_EQ(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | GF_WS_SPLIT), nullptr);
  EXPECT_EQ(qx_live_window_count(), windows);
  EXPECT_EQ(qx_live_gdi_count(), objects);
  EXPECT_EQ(vm_heap_live_blocks(control->heap), blocks);
  /* The record is the caller's again, registered as before with its receiver. */
  EXPECT_TRUE(gfControlAlive(control));
  EXPECT_EQ(gfWindowState(control), nullptr);
  EXPECT_EQ(gfControlState(control)->window, nullptr);
  // The throwing hook has to go before the second attempt, or that creation would fail in the same
  // way.
  gfSetEditorPlaceHook(place_hook);
  ASSERT_NE(create(), nullptr);           /* and it can be bound afterwards */
}

TEST_F(WindowTest, DestroyWindowFreesTheHeapChildrenTimersAndGdiObjects) {
  size_t heaps = vm_live_heaps() - 1;     /* the compiled record's heap is the last one */
  int windows = qx_live_window_count(), timers = qx_timer_count();
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | GF_WS_SPLIT | GF_WS_SELECT_FOLLOWS), nullptr);
  // No button-up message follows, so the capture and the timer are still active when the window is
  // destroyed and have to be released by the destruction itself.
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));   /* capture and timer */
  EXPECT_EQ(qx_timer_count(), timers + 1);
  ASSERT_EQ(gfSendMessage(window, GFM_SETROWFOCUSINDICATOR, GF_ROWFOCUS_BUILTIN, 0), 1);
  // More than one new window: the Gridform window itself and at least one child.
  EXPECT_GT(qx_live_window_count(), windows + 1);
  // Keeps the address only to ask whether the record is still registered; after DestroyWindow it
  // must not be read through.
  GFControl* gone = control;
  ASSERT_TRUE(DestroyWindow(window));
  EXPECT_FALSE(gfControlAlive(gone));
  EXPECT_EQ(vm_live_heaps(), heaps);
  EXPECT_EQ(qx_live_window_count(), windows);
  EXPECT_EQ(qx_timer_count(), timers);
  EXPECT_EQ(GetCapture(), nullptr);
  // The record went with its window. With window cleared as well, a control left set would make
  // tear-down free it a second time.
  control = nullptr;
  window = nullptr;                       /* the leak listener checks the GDI objects */
}

}  // namespace
