/* test_image_kit.cpp - the image kit: pictures opened by name only inside the application's
 * picture directory, drawn in the asked size, turned, stepped frame by frame when animated
 * or pinned to one page, drawn into a window, and freed with their records. */
#include <gtest/gtest.h>
#include <unistd.h>

#include "qxvm25_image.h"
#include "qxvm25_window.h"
#include "support/pictures.h"
#include "support/windows.h"

namespace {

// Red sits in the top byte, as 0xRRGGBB. Pixels read from a DC come back in COLORREF order, so
// these go through as_colorref before being compared.
const uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00FF00, kWhite = 0xFFFFFF;

// A COLORREF holds red in its low byte: 0xFF0000 becomes 0x0000FF. Without the swap red and blue
// would trade places, while green and white would still compare equal.
COLORREF as_colorref(uint32_t rgb) { return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF); }

/* A 4 x 2 picture: red on the left half, blue on the right. */
PictureBytes halves() { return bmp24(4, 2, [](int x, int) { return x < 2 ? kRed : kBlue; }); }

// A fresh directory, heap and 20 x 20 bitmap for each test. TearDown fails a test that leaves an
// image alive, so whatever a test opens it must also destroy.
struct ImageKit : testing::Test {
  ScratchDirectory root;                  /* holds pictures/ and a file outside it */
  // Backs app.picture_directory, which is a bare pointer into this string: leave it unchanged once
  // SetUp has set that pointer.
  std::u16string dir;
  VmAppContext app{};
  VM_HEAP heap = nullptr;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  // The bitmap the DC was created with, put back before ours is deleted.
  HGDIOBJ old = nullptr;
  // A baseline: the checks compare with it rather than with zero, so images alive before the test
  // do not count against it.
  int images0 = 0;

  void SetUp() override {
    images0 = qx_live_image_count();
    root.write("pictures/halves.bmp", halves());
    root.write("pictures/sub/halves.bmp", halves());
    // GIF delays are in hundredths of a second: 5, 10 and 20 are read back as 50, 100 and 200
    // milliseconds.
    root.write("pictures/anim.gif", animated_gif(2, 2, {kRed, kGreen, kBlue}, {5, 10, 20}));
    // Exists but holds no picture, so its refusal cannot come from a missing file.
    root.write("pictures/notes.txt", {'h', 'i'});
    root.write("outside.bmp", halves());
    std::string d = (root.path / "pictures").string();
    // Widens byte by byte, which needs an ASCII scratch path.
    dir.assign(d.begin(), d.end());
    app.picture_directory = dir.c_str();
    heap = vm_heap_create(0);
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(nullptr, 20, 20);   /* white */
    old = SelectObject(dc, bitmap);
  }
  void TearDown() override {
    // A bitmap cannot be deleted properly while selected into a DC, so the old one goes back
    // first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    // Counted before the heap goes, since a record left behind could not be counted afterwards.
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
    vm_heap_destroy(heap);
    EXPECT_EQ(qx_live_image_count(), images0);
  }

  // Fields not set here stay zero: no rotation, and page 0, which pins no frame. Width and height
  // 0 ask for the picture's own size.
  VmImageRequest request(const char16_t* name, int w = 0, int h = 0) {
    VmImageRequest r{};
    r.heap = heap;
    r.name = name;
    r.kit = u"imgman2";
    r.flags = VM_IMAGE_FLAGS;
    r.app = &app;
    r.width = w;
    r.height = h;
    return r;
  }
  // The request ends with this call, so the tests rely on the image not needing it later.
  VM_IMAGE open(const char16_t* name, int w = 0, int h = 0) {
    VmImageRequest r = request(name, w, h);
    return vm_image_create(&r);
  }
  // GetPixel gives CLR_INVALID outside the bitmap, so x and y must stay within 0 to 19.
  COLORREF at(int x, int y) { return GetPixel(dc, x, y); }
};

TEST_F(ImageKit, StillPictureDrawsAtItsOwnOrTheAskedSize) {
  for (const char16_t* name : {u"halves.bmp", u"sub/halves.bmp", u"sub\\halves.bmp", u"./halves.bmp"}) {
    SCOPED_TRACE(std::string(name, name + std::char_traits<char16_t>::length(name)));
    VM_IMAGE img = open(name);
    ASSERT_NE(img, nullptr);
    int w = 0, h = 0;
    EXPECT_TRUE(vm_image_size(img, &w, &h));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(vm_image_frame_count(img), 1);
    EXPECT_EQ(vm_image_is_animated(img), 0);
    EXPECT_EQ(vm_image_frame_delay(img), 0);
    EXPECT_EQ(vm_heap_live_blocks(heap), 1u);          /* the record lives in the caller's heap */
    vm_image_destroy(img);
  }
  // Covers x 3 to 10 and y 4 to 9, with the colours meeting between x 6 and 7. So (10, 9) is the
  // last pixel inside, and (11, 4) and (3, 10) are just outside.
  VM_IMAGE img = open(u"halves.bmp", 8, 6);                /* stretched to 8 x 6 at (3, 4) */
  ASSERT_NE(img, nullptr);
  EXPECT_TRUE(vm_image_draw(img, dc, 3, 4));
  EXPECT_EQ(at(3, 4), as_colorref(kRed));                 /* away from the smoothed seam */
  EXPECT_EQ(at(4, 8), as_colorref(kRed));
  EXPECT_EQ(at(9, 5), as_colorref(kBlue));
  EXPECT_EQ(at(10, 9), as_colorref(kBlue));
  EXPECT_EQ(at(11, 4), as_colorref(kWhite));             /* nothing beyond the asked size */
  EXPECT_EQ(at(3, 10), as_colorref(kWhite));
  EXPECT_EQ(at(2, 4), as_colorref(kWhite));
  // Row 12 lies below the first drawing, which ends at row 9, so the red found there comes from
  // this call.
  EXPECT_TRUE(vm_image_draw_print(img, dc, 0, 12));
  EXPECT_EQ(at(0, 12), as_colorref(kRed));
  vm_image_destroy(img);
  EXPECT_FALSE(vm_image_draw(nullptr, dc, 0, 0));
  vm_image_destroy(nullptr);
}

/* Database content and definitions name pictures: no name may reach a file outside the
 * picture directory, whatever its spelling. */
TEST_F(ImageKit, NamesThatLeaveThePictureDirectoryAreRefused) {
  std::string outside = (root.path / "outside.bmp").string();
  std::u16string absolute(outside.begin(), outside.end());
  std::string inside = (root.path / "pictures" / "halves.bmp").string();
  std::u16string absolute_inside(inside.begin(), inside.end());
  // The first link leads to a file outside, the second to the directory above, so an outside file
  // is also tried through a linked directory.
  ASSERT_EQ(symlink(outside.c_str(), (root.path / "pictures" / "link.bmp").c_str()), 0);
  ASSERT_EQ(symlink(root.path.c_str(), (root.path / "pictures" / "up").c_str()), 0);
  // A name with ".." is refused even when it would resolve inside, as sub/../halves.bmp does.
  const char16_t* refused[] = {
      absolute.c_str(), absolute_inside.c_str(),           /* absolute, even pointing inside */
      u"../outside.bmp", u"..\\outside.bmp", u"sub/../../outside.bmp", u"sub/../halves.bmp",
      u"..", u"link.bmp", u"up/outside.bmp",               /* symbolic links out */
      u"C:\\outside.bmp", u"http://example.org/halves.bmp", u"file:///etc/passwd",
      u"\\\\server\\share\\halves.bmp", u"sub/", u"", nullptr,
      u"missing.bmp", u"notes.txt", u"sub",                 /* not a picture file */
  };
  for (const char16_t* name : refused) {
    SCOPED_TRACE(name ? std::string(name, name + std::char_traits<char16_t>::length(name)) : "(null)");
    EXPECT_EQ(open(name), nullptr);
  }
  // A refused name must leave no half-made record or image behind.
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  EXPECT_EQ(qx_live_image_count(), images0);

  /* Without a picture directory, or with the root as one, nothing is found by name. */
  std::u16string slash = u"/";
  // The cast gives the list one element type; a bare nullptr would stop its deduction.
  for (const char16_t* where : {static_cast<const char16_t*>(nullptr), u"", slash.c_str(), u"/no/such/dir"}) {
    app.picture_directory = where;
    EXPECT_EQ(open(u"halves.bmp"), nullptr);
  }
  VmImageRequest r = request(u"halves.bmp");
  r.app = nullptr;
  EXPECT_EQ(vm_image_create(&r), nullptr);
}

TEST_F(ImageKit, AnimatedPictureStepsThroughItsFramesAndDelays) {
  VM_IMAGE img = open(u"anim.gif", 4, 4);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(vm_image_is_animated(img), 1);
  EXPECT_EQ(vm_image_frame_count(img), 3);
  const uint32_t colors[] = {kRed, kGreen, kBlue};
  const int delays[] = {50, 100, 200};
  // Step 2 shows blue and moves to (2 + 1) % 3 = 0; step 3 then expects red and 50 again. The
  // delay is read before stepping because it belongs to the current frame.
  for (int step = 0; step < 4; step++) {                   /* the last wraps to the first */
    int frame = step % 3;
    SCOPED_TRACE(step);
    EXPECT_EQ(vm_image_frame_delay(img), delays[frame]);
    vm_image_draw(img, dc, 0, 0);
    EXPECT_EQ(at(3, 3), as_colorref(colors[frame]));
    EXPECT_EQ(vm_image_next_frame(img), (frame + 1) % 3);
  }
  vm_image_destroy(img);
  EXPECT_EQ(vm_image_next_frame(nullptr), -1);

  /* A page pins one frame: a still picture. A page beyond the frames opens nothing. */
  VmImageRequest r = request(u"anim.gif");
  // Pages count from 1 and frames from 0: page 2 is frame 1, the green one. Stepping the pinned
  // image therefore keeps answering 1.
  r.page = 2;
  img = vm_image_create(&r);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(vm_image_is_animated(img), 0);
  EXPECT_EQ(vm_image_frame_count(img), 1);
  EXPECT_EQ(vm_image_frame_delay(img), 0);
  EXPECT_EQ(vm_image_next_frame(img), 1);
  vm_image_draw(img, dc, 0, 0);
  EXPECT_EQ(at(1, 1), as_colorref(kGreen));
  vm_image_destroy(img);
  // One past the three frames.
  r.page = 4;
  EXPECT_EQ(vm_image_create(&r), nullptr);
  r.page = -1;
  EXPECT_EQ(vm_image_create(&r), nullptr);
}

TEST_F(ImageKit, RotationAndTransparentColour) {
  // Expected size and two opposite corners after turning clockwise. A quarter turn swaps 4 x 2 to
  // 2 x 4; 275 / 90 rounds to 3, so it must match -90.
  struct Case {
    int degrees, w, h;
    COLORREF top_left, bottom_right;
  } cases[] = {
      {0, 4, 2, as_colorref(kRed), as_colorref(kBlue)},
      {90, 2, 4, as_colorref(kRed), as_colorref(kBlue)},   /* left half on top */
      {180, 4, 2, as_colorref(kBlue), as_colorref(kRed)},
      {-90, 2, 4, as_colorref(kBlue), as_colorref(kRed)},
      {275, 2, 4, as_colorref(kBlue), as_colorref(kRed)},  /* nearest right angle: 270 */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.degrees);
    VmImageRequest r = request(u"halves.bmp");
    r.rotation = c.degrees;
    VM_IMAGE img = vm_image_create(&r);
    ASSERT_NE(img, nullptr);
    int w = 0, h = 0;
    vm_image_size(img, &w, &h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
    vm_image_draw(img, dc, 0, 0);
    EXPECT_EQ(at(0, 0), c.top_left);
    EXPECT_EQ(at(c.w - 1, c.h - 1), c.bottom_right);
    vm_image_destroy(img);
  }
  // The half turn left red at (3, 1), and the later 2-wide drawings did not cover it. Without this
  // wipe a left-out blue pixel would show that red instead of white.
  PatBlt(dc, 0, 0, 20, 20, WHITENESS);
  VmImageRequest r = request(u"halves.bmp");
  r.flags = VM_IMAGE_FLAGS | VM_IMAGE_TRANSPARENT;
  r.color = as_colorref(kBlue);
  VM_IMAGE img = vm_image_create(&r);
  ASSERT_NE(img, nullptr);
  vm_image_draw(img, dc, 0, 0);
  EXPECT_EQ(at(0, 0), as_colorref(kRed));
  EXPECT_EQ(at(3, 1), as_colorref(kWhite));                /* blue pixels left out */
  vm_image_destroy(img);
}

// Default handling is enough, as the test paints by calling the kit directly.
LRESULT plain(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, msg, wp, lp); }

TEST_F(ImageKit, DrawWindowPaintsTheCurrentFrameIntoTheClientArea) {
  ASSERT_TRUE(test_window_class(u"QxImageKitWindow", plain));
  HWND window = vm_create_window(u"QxImageKitWindow", u"", 0, 0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  VM_IMAGE img = open(u"anim.gif", 4, 4);
  ASSERT_NE(img, nullptr);
  // Moves to the green frame, so the pixel check can tell the current frame from the first, red
  // one.
  vm_image_next_frame(img);
  EXPECT_TRUE(vm_image_draw_window(img, window, 10, 10));
  EXPECT_EQ(qx_window_pixel(window, 11, 11), as_colorref(kGreen));
  EXPECT_FALSE(vm_image_draw_window(img, nullptr, 0, 0));
  vm_image_destroy(img);
  vm_destroy_window(window);
}

}  // namespace
