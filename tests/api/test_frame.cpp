/* test_frame.cpp - the C interface's frame and small exports: live-record test, program of
 * a window, library list, web-load word, list walkers, and the text-out rule. */
#include <gtest/gtest.h>

#include "api/frame.h"
#include "support/text.h"
#include "syntax/syntax.h"
#include "view/view.h"

namespace {

const char16_t* const definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(10) name=name dbname=\"name\"))\n"
    u"column(band=detail id=1 name=name x=\"1\" y=\"1\" width=\"60\" height=\"16\")\n";

struct FrameTest : testing::Test {
  GFControl* control = nullptr;
  HWND window = nullptr;
  void SetUp() override {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(definition, error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_VISIBLE, 0, 0, 100, 100, nullptr,
                            nullptr, nullptr, control);
    ASSERT_NE(window, nullptr);
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
  }
};

TEST_F(FrameTest, ALiveControlIsKnownAndADestroyedOneIsNot) {
  EXPECT_EQ(gfIsControlRecord(control), 1);
  EXPECT_EQ(gfControlFromWindow(window), control);
  EXPECT_EQ(gfGetProgram(window), control);
  EXPECT_EQ(gfIsControlRecord(nullptr), 0);
  int not_a_record = 0;
  EXPECT_EQ(gfIsControlRecord(&not_a_record), 0);
  /* A nested report child is no program of its own. */
  control->flags_b |= GF_FB_NESTED_CHILD;
  EXPECT_EQ(gfGetProgram(window), nullptr);
  EXPECT_EQ(gfSetLibrary(control, nullptr, 0), GF_BAD_ARGUMENT);
  control->flags_b &= ~GF_FB_NESTED_CHILD;

  DestroyWindow(window);
  EXPECT_EQ(gfIsControlRecord(control), 0);
  EXPECT_EQ(gfControlFromWindow(window), nullptr);
  EXPECT_EQ(gfGetProgram(window), nullptr);
  EXPECT_EQ(gfSetWebLoadCallback(window, nullptr), GF_BAD_ARGUMENT);
  window = nullptr;
}

/* gfFree and gfFreeControl free only what they may: a record a live window owns, one whose
 * window freed it already, one freed twice, one never made and one whose rows a walk reads
 * are refused with -5 (and stay as they were); gfCreateWindow makes no window for a freed
 * record. Without the record registry these were double frees and uses after free. */
TEST_F(FrameTest, FreeingRefusesWhatIsNotTheCallersToFree) {
  using Free = int (*)(GFControl*);
  const std::pair<const char*, Free> frees[] = {{"gfFree", gfFree}, {"gfFreeControl", gfFreeControl}};
  for (auto [name, free] : frees) {
    EXPECT_EQ(free(nullptr), 0) << name;
    GFControl never_made{};
    EXPECT_EQ(free(&never_made), GF_BAD_ARGUMENT) << name;
    EXPECT_EQ(free(control), GF_BAD_ARGUMENT) << name << ": owned by its window";
    EXPECT_EQ(gfControlFromWindow(window), control) << name;

    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* spare = gfCompile(definition, error, nullptr);
    ASSERT_NE(spare, nullptr);
    spare->row_walks = 1;                 /* a sort's walk is reading its rows */
    EXPECT_EQ(free(spare), GF_BAD_ARGUMENT) << name << ": walked";
    spare->row_walks = 0;
    EXPECT_EQ(free(spare), 1) << name;
    EXPECT_EQ(gfFree(spare), GF_BAD_ARGUMENT) << name << ": freed already";
    EXPECT_EQ(gfFreeControl(spare), GF_BAD_ARGUMENT) << name << ": freed already";
    EXPECT_EQ(gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_VISIBLE, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, spare), nullptr) << name;
  }
  DestroyWindow(window);                  /* the window frees its record */
  window = nullptr;
  EXPECT_EQ(gfFree(control), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfFreeControl(control), GF_BAD_ARGUMENT);
}

TEST_F(FrameTest, TheLibraryListIsLowerCasedAndSearchableOnlyWithALibraryName) {
  struct Case {
    std::vector<const char16_t*> names;
    bool searchable;
  } cases[] = {
      {{u"Common", u"Forms.SXD"}, true},
      {{u"common", u"forms"}, false},
      {{u"tools.dll"}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(gfSetLibrary(control, c.names.data(), (int)c.names.size()), 0);
    ASSERT_EQ(control->library_count, (int16_t)c.names.size());
    for (size_t i = 0; i < c.names.size(); i++) {
      std::u16string lower = c.names[i];
      for (char16_t& ch : lower) ch = (ch >= u'A' && ch <= u'Z') ? ch + 32 : ch;
      EXPECT_EQ(std::u16string(control->libraries[i]), lower);
    }
    EXPECT_EQ(control->libraries[c.names.size()], nullptr);
    EXPECT_EQ(control->library_search != nullptr, c.searchable) << c.names.size();
  }
  const char16_t* with_hole[] = {u"a", nullptr};
  EXPECT_EQ(gfSetLibrary(control, with_hole, 2), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetLibrary(control, with_hole, -1), GF_BAD_ARGUMENT);
}

TEST_F(FrameTest, TheWebLoadWordIsKept) {
  int marker;
  EXPECT_EQ(gfSetWebLoadCallback(window, &marker), 0);
  EXPECT_EQ(control->web_load_callback, &marker);
}

TEST(ListWalk, FirstAndNextFollowTheListInTheSecondWord) {
  VM_HEAP heap = vm_heap_create(0);
  struct {
    void* first;
    VmList* list;
  } holder{nullptr, vm_list_create(heap, 0)};
  EXPECT_EQ(gfListFirst(&holder), nullptr);
  EXPECT_EQ(gfListNext(&holder), nullptr);
  int a, b;
  vm_list_append(holder.list, &a);
  vm_list_append(holder.list, &b);
  EXPECT_EQ(gfListFirst(&holder), &a);
  EXPECT_EQ(gfListNext(&holder), &b);
  EXPECT_EQ(gfListNext(&holder), nullptr);
  EXPECT_EQ(gfListNext(&holder), nullptr);
  EXPECT_EQ(gfListFirst(&holder), &a);
  holder.list->cursor = nullptr;
  EXPECT_EQ(gfListNext(&holder), nullptr);
  EXPECT_EQ(gfListFirst(nullptr), nullptr);
  vm_list_destroy(holder.list);
  vm_heap_destroy(heap);
  EXPECT_EQ(gfWinProcNoop(), 0);
}

TEST(TextOut, CutTextsCarryNoTerminatorAndShortOnesAreZeroFilled) {
  struct Case {
    const char16_t* text;
    int32_t max;
    std::u16string buffer;                /* all max units of the buffer afterwards */
  } cases[] = {
      {u"0123456789", 10, u"0123456789"},
      {u"0123456789", 11, std::u16string(u"0123456789") + u'\0'},
      {u"0123456789", 4, u"0123"},
      {u"ab", 5, std::u16string(u"ab\0\0\0", 5)},
      {nullptr, 3, std::u16string(3, u'\0')},
  };
  for (const Case& c : cases) {
    std::u16string buffer(c.max + 1, u'#');
    EXPECT_EQ(gfApiCopyText(c.text, buffer.data(), c.max), 0);
    EXPECT_EQ(buffer.substr(0, c.max), c.buffer) << c.max;
    EXPECT_EQ(buffer[c.max], u'#');       /* nothing past the maximum */
  }
  EXPECT_EQ(gfApiTextLength(u"0123456789"), 10);
  EXPECT_EQ(gfApiTextLength(nullptr), 0);
}

}  // namespace
