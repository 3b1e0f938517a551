/* test_bind_outer.cpp - the outer script bindings called as the virtual machine calls them:
 * what Print, SaveAs and the imports send for their arguments, the state blobs handed out as
 * a blob or as blob text and taken back, a full state of another layout in a new window in
 * the old one's place, the HTML form's range read only when whole, Describe's long answer,
 * and MyMopChangeGFView moving objects to a view's rectangles. */
#include <cstring>

#include "api/binding_call.h"
#include "api/blobtext.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "store/image.h"
#include "support/temp.h"

namespace {

#define IMPORT_TYPE 0x4049                /* the script's import-type enumeration */

struct BindOuter : GridformBindingTest {
  /* A second Gridform window of definition text beside the first (owner's child, id 8). */
  HWND second(const char16_t* text, int rows = 0) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* c = gfCompile(text, error, nullptr);
    EXPECT_NE(c, nullptr) << narrow(error);
    if (!c) return nullptr;
    c->flags_b |= GF_FB_QUIET;
    for (int r = 0; r < rows; r++) {
      std::u16string name = u"other " + widen(std::to_string(r + 1));
      EXPECT_EQ(gfRowStoreCopy(c, r, 1, name.c_str()), 0);
    }
    return gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 30, 200, 100, owner,
                          (HMENU)(uintptr_t)8, nullptr, c);
  }
  /* The value a call left in its only reference, as text; the reference stays with the test. */
  std::string state_text(int (*fn)(VmCall*, int32_t), VmObject* self, std::string* shown_result = nullptr) {
    VmValue ref = vm.Ref(vm.S(""));
    VmCall c{};
    c.heap = vm.heap;
    c.self = self;
    c.argc = 1;
    c.args = &ref;
    c.app = &vm.app;
    vm_null_value(VM_T_ANY, &c.result);
    EXPECT_EQ(fn(&c, 1), 1);
    if (shown_result) *shown_result = BindingCaller::show(&c.result);
    vm_value_release(vm.heap, &c.result);
    std::string text = narrow(vm_value_text(vm_event_ref(&ref)));
    vm_event_arg_free(vm.heap, &ref);
    return text;
  }
};

constexpr const char16_t* codes_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(10) name=code dbname=\"code\"))\n"
    u"column(band=detail id=1 name=code x=\"1\" y=\"1\" width=\"40\" height=\"16\")\n";

/* Print and SaveAs send the words their arguments say (a script's Save As type mapped to the
 * engine's, negative with headings); the imports send the request they built, and a null
 * import type answers -3 without sending. */
TEST_F(BindOuter, PrintSaveAndImportSendWhatTheirArgumentsSay) {
  std::string dir = test_own_dir();
  std::string file = dir + "rows.txt";
  std::string sent_file = "\"" + file + "\"";
  vm.play({
      {"Print() shows no cancel dialog", GF_Print, gf, {}, "int 1", 0, "PRINT 1 0"},
      {"Print(true)", GF_Print, gf, {vm.B(true)}, "int 1", 0, "PRINT 0 0"},
      {"SaveAs() text with headings, the name asked for", GF_SaveAs, gf, {}, "int -1", 0, "SAVEAS -2 null"},
      {"SaveAs type 1 with headings", GF_SaveAs, gf, {vm.S(file.c_str()), vm.E(1), vm.B(true)}, "int 1", 0,
       ("SAVEAS -2 " + sent_file).c_str()},
      {"SaveAs type 9 is SQL", GF_SaveAs, gf, {vm.S(file.c_str()), vm.E(9), vm.B(false)}, "int 1", 0,
       ("SAVEAS 10 " + sent_file).c_str()},
      {"SaveAs type 5 goes on as it is", GF_SaveAs, gf, {vm.S(file.c_str()), vm.E(5), vm.B(false)}, "int 1", 0,
       ("SAVEAS 5 " + sent_file).c_str()},
      {"SaveAs with the name only", GF_SaveAs, gf, {vm.S(file.c_str())}, "int 1", 0, ("SAVEAS 1 " + sent_file).c_str()},
      {"ImportString without an import type: TAB text", GF_ImportString, gf, {vm.S("a")}, "long 1", 0,
       "IMPORT 0 {flags 0x102 rows 1..-1 columns -1..-1 to -1 \"a\"}"},
      {"ImportString of type 2 and its range", GF_ImportString, gf,
       {vm.E(2, IMPORT_TYPE), vm.S("b,7"), vm.L(1), vm.L(1), vm.S("name"), vm.I(2), vm.I(1)}, "long 1", 0,
       "IMPORT 0 {flags 0x802 rows 1..1 columns 1..2 to 1 \"b,7\"}"},
      {"ImportClipboard of another type: the kind alone", GF_ImportClipboard, gf, {vm.E(5, IMPORT_TYPE)}, "long -4",
       0, "IMPORT 0 {flags 0x80 rows 1..-1 columns -1..-1 to -1}"},
      {"a null import type", GF_ImportClipboard, gf, {VmValue{0, 0x0502 | VM_VF_NULL, IMPORT_TYPE}}, "long -3", 0, ""},
      {"ImportFile without a name asks for the file: none chosen", GF_ImportFile, gf, {vm.S("")}, "long 0", 0, ""},
      {"a null file name asks alike", GF_ImportFile, gf, {vm.Null(VM_T_STRING)}, "long null", 0, ""},
      {"a column name that names nothing", GF_ImportString, gf, {vm.S("c"), vm.L(1), vm.L(1), vm.S("nosuch")},
       "long null", 20506, ""},
  });
  EXPECT_EQ(gfRowCount(control), 5);      /* the two rows imported */
}

/* The restriction word refuses Print with bit 0x4, PrintCancel with 0x40, and SaveAs,
 * SaveAsAscii and ImportFile with any bit: error 20569, no result, nothing sent. */
TEST_F(BindOuter, RestrictionsRefuseBeforeAnythingIsRead) {
  auto refused = [&](const char* what, int (*fn)(VmCall*, int32_t), std::vector<VmValue> args) {
    BindingCaller::Outcome o = vm.call(fn, gf, args);
    EXPECT_EQ(o.answer, 0) << what;
    EXPECT_EQ(o.result, "none") << what;
    EXPECT_EQ(o.error, 20569) << what;
    EXPECT_EQ(o.error_text, what);
    EXPECT_EQ(o.sent, "") << what;
    EXPECT_EQ(o.read, 0) << what;
  };
  vm.app.restrictions = 0x40;
  refused("PrintCancel", GF_PrintCancel, {});
  refused("SaveAs", GF_SaveAs, {vm.S("x")});
  refused("SaveAsAscii", GF_SaveAsAscii, {vm.S("x")});
  refused("ImportFile", GF_ImportFile, {vm.S("x")});
  vm.play({{"Print passes", GF_Print, gf, {vm.B(true)}, "int 1", 0, "PRINT 0 0"}});
  vm.app.restrictions = 0x4;
  refused("Print", GF_Print, {});
}

/* GetChanges and GetFullState hand out a blob to a blob variable and blob text to a string;
 * nothing changed leaves the variable; another type of variable takes nothing. The text and
 * the blob apply alike on another Gridform; texts that do not read answer -5 and change
 * nothing. */
TEST_F(BindOuter, StateBlobsTravelAsBlobOrText) {
  HWND other = second(api_definition, 1);
  ASSERT_NE(other, nullptr);
  VmObject* o = vm.gridform(other);
  std::string result;
  std::string state = state_text(GF_GetFullState, gf, &result);
  EXPECT_EQ(result, "long 3");
  vm.play({
      {"nothing changed", GF_GetChanges, gf, {vm.Ref(vm.S("kept"))}, "long 0", 0, ""},
      {"a full state that does not read", GF_SetFullState, o, {vm.S("SXBLOB00")}, "int -5", 0, ""},
      {"the full state's text, the same layout", GF_SetFullState, o, {vm.S(state.c_str())}, "int 1", 0, ""},
  });
  EXPECT_EQ(vm_hwnd_from_script((uint32_t)vm_obj_get_long(o, 0)), other) << "the same layout keeps its window";
  EXPECT_EQ(gfRowCount(gfWindowControl(other)), 3);

  ASSERT_EQ(gfSetItemString(window, 2, 1, u"changed"), 0);
  std::string changes = state_text(GF_GetChanges, gf, &result);
  EXPECT_EQ(result, "long 1");
  ASSERT_EQ(changes.compare(0, 6, "SXBLOB"), 0) << changes;
  EXPECT_EQ(vm.call(GF_GetChanges, gf, {vm.Ref(vm.L(4))}).refs[0], "long 4") << "a long takes no blob";
  vm.play({
      {"texts that do not read", GF_SetChanges, o, {vm.S("SXBLOB01ab")}, "int -5", 0, ""},
      {"another type", GF_SetChanges, o, {vm.L(3)}, "int -1", 0, ""},
      {"a null text", GF_SetChanges, o, {vm.Null(VM_T_STRING)}, "int -1", 0, ""},
      {"the change blob's text", GF_SetChanges, o, {vm.S(changes.c_str())}, "int 1", 0, ""},
  });
  WCHAR text[16] = {0};
  ASSERT_EQ(gfGetItemString(other, 2, 1, text, 16, 0, 0), 0);
  EXPECT_EQ(narrow(text), "changed");

  /* blob variables take the blob itself, and a blob value applies as its text does */
  auto empty_blob = [&] {
    auto* empty = (uint32_t*)vm_mem_alloc(vm.heap, 4, 0);
    *empty = 0;
    return vm.Ref(VmValue{(intptr_t)empty, VM_VF_POINTER, VM_T_BLOB});
  };
  BindingCaller::Outcome status = vm.call(GF_GetStateStatus, gf, {empty_blob()});
  EXPECT_EQ(status.result, "int 1");
  EXPECT_NE(status.refs[0], "blob 0");
  BindingCaller::Outcome changes_blob = vm.call(GF_GetChanges, gf, {empty_blob()});
  EXPECT_EQ(changes_blob.refs[0], "blob " + std::to_string((changes.size() - 6) / 2));
  ASSERT_EQ(gfSetItemString(window, 3, 1, u"third"), 0);
  state = state_text(GF_GetFullState, gf);
  void* blob = nullptr;
  ASSERT_EQ(gfBlobTextRead(vm.heap, widen(state).c_str(), &blob), 0);
  vm.play({{"a full state blob", GF_SetFullState, o, {VmValue{(intptr_t)blob, VM_VF_POINTER, VM_T_BLOB}}, "int 1", 0, ""}});
  ASSERT_EQ(gfGetItemString(other, 3, 1, text, 16, 0, 0), 0);
  EXPECT_EQ(narrow(text), "third");
}

/* A full state of another layout: the Gridform gets a new window of the same class, parent,
 * id and rectangle, behind the same neighbour, holding the state's rows; the old window is
 * gone and the script object stands for the new one. */
TEST_F(BindOuter, FullStateOfAnotherLayoutTakesTheOldWindowsPlace) {
  HWND old = second(codes_definition, 1);
  ASSERT_NE(old, nullptr);
  HWND above = CreateWindowW(u"STATIC", u"", WS_CHILD, 0, 0, 5, 5, owner, nullptr, nullptr, nullptr);
  SetWindowPos(old, above, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ASSERT_EQ(GetWindow(old, GW_HWNDPREV), above);
  RECT before{};
  GetWindowRect(old, &before);
  VmObject* o = vm.gridform(old);
  std::string state = state_text(GF_GetFullState, gf);
  vm.play({{"another layout", GF_SetFullState, o, {vm.S(state.c_str())}, "int 2", 0, ""}});
  HWND now = vm_hwnd_from_script((uint32_t)vm_obj_get_long(o, 0));
  ASSERT_NE(now, nullptr);
  EXPECT_NE(now, old);
  EXPECT_FALSE(IsWindow(old));
  EXPECT_EQ(GetParent(now), owner);
  EXPECT_EQ(GetWindowLongW(now, GWL_ID), 8);
  EXPECT_EQ(GetWindow(now, GW_HWNDPREV), above);
  RECT after{};
  GetWindowRect(now, &after);
  EXPECT_TRUE(EqualRect(&before, &after));
  vm.play({{"its rows", GF_RowCount, o, {}, "long 3", 0, "ROWCOUNT 0 0"}});
  DestroyWindow(above);
}

/* The HTML form takes its row and column range only when all four numbers are given; a
 * null action leaves both references as they were. */
TEST_F(BindOuter, GenerateHTMLFormReadsItsRangeOnlyWhenWhole) {
  auto page = [&](std::vector<VmValue> range) {
    std::vector<VmValue> args{vm.Ref(vm.S("in")), vm.Ref(vm.S("in")), vm.S("act")};
    args.insert(args.end(), range.begin(), range.end());
    BindingCaller::Outcome o = vm.call(GF_GenerateHTMLForm, gf, args);
    EXPECT_EQ(o.result, "int 1");
    return o.refs[0];
  };
  std::string ranged = page({vm.L(2), vm.L(2), vm.I(0), vm.I(1000)});
  EXPECT_NE(ranged.find("row 2"), std::string::npos);
  EXPECT_EQ(ranged.find("row 1"), std::string::npos) << "row 1 is outside the range";
  std::string partial = page({vm.L(2), vm.L(2)});
  EXPECT_NE(partial.find("row 1"), std::string::npos) << "a partial range takes every row";
  BindingCaller::Outcome null_action =
      vm.call(GF_GenerateHTMLForm, gf, {vm.Ref(vm.S("kept")), vm.Ref(vm.S("kept")), vm.Null(VM_T_STRING)});
  EXPECT_EQ(null_action.result, "int null");
  EXPECT_EQ(null_action.refs, (std::vector<std::string>{"string \"kept\"", "string \"kept\""}));
}

/* Describe's answer of 64000 bytes and more comes through the long copy whole; Modify
 * answers "" or the error; SyntaxFromSQL on an object without a connection says so. */
TEST_F(BindOuter, DefinitionMethods) {
  std::string long_text(40000, 'x');
  std::string modify = "twice.tag=\"" + long_text + "\"";
  vm.play({
      {"a valid Modify", GF_Modify, gf, {vm.S(modify.c_str())}, "string \"\"", 0, ""},
      {"a Modify that fails", GF_Modify, gf, {vm.S("gridform.nosuch=1")}, "string \"Line 1  Column 16: incorrect syntax.\"", 0, ""},
      {"no transaction", GF_SyntaxFromSQL, gf, {vm.S("select 1"), vm.S(""), vm.Ref(vm.S(""))}, "string \"\"", 0, ""},
      {"ShareData with a null target", GF_ShareData, gf, {vm.Null(GF_TEST_GRIDFORM_CLASS)}, "int null", 20502, ""},
      {"no message event", GF_GetMessageText, gf, {}, "string \"\"", 0, ""},
      {"an action that is none", GF_SetHTMLAction, gf, {vm.S("nosuch"), vm.S("")}, "int -5", 0, "ROWCOUNT 0 0"},
      {"a context that does not read", GF_SetHTMLAction, gf, {vm.S("PageNext"), vm.S("((")}, "int -5", 0, ""},
      {"a null action", GF_SetHTMLAction, gf, {vm.Null(VM_T_STRING), vm.S("")}, "int null", 0, ""},
  });
  BindingCaller::Outcome d = vm.call(GF_Describe, gf, {vm.S("twice.tag")});
  EXPECT_EQ(d.result, "string \"" + long_text + "\"");
  BindingCaller::Outcome s = vm.call(GF_SyntaxFromSQL, gf, {vm.S("select 1"), vm.S(""), vm.Ref(vm.S(""))});
  EXPECT_EQ(s.refs[0], "string \"Transaction not connected\"");
}

/* MyMopChangeGFView moves each object that has an entry for the view to its rectangle (a
 * line to its two points); another view id changes nothing. */
TEST_F(BindOuter, ObjectsMoveToTheViewsRectangles) {
  GFObject* name = nullptr;
  gfForEachObject(control, &name, [](GFControl*, GFObject* o, void* data) {
    if (o->name && narrow(o->name) == "name") *(GFObject**)data = o;
    return 0;
  }, GF_OBJ_COLUMN);
  ASSERT_NE(name, nullptr);
  name->view_rects = gfParseRectList(control->heap, control->group, u"3 10 20 70 50, 4 1 1 2 2");
  ASSERT_NE(name->view_rects, nullptr);
  const GFRectEntry* e = name->view_rects->next;   /* the list runs in reverse: view 3 */
  ASSERT_EQ(e->id, 3);
  int32_t x = gfIntAttrConstant(control, name->x), width = gfIntAttrConstant(control, name->width);
  MyMopChangeGFView(9, window);
  EXPECT_EQ(gfIntAttrConstant(control, name->x), x);
  EXPECT_EQ(gfIntAttrConstant(control, name->width), width);
  MyMopChangeGFView(3, window);
  EXPECT_EQ(gfIntAttrConstant(control, name->x), e->x);
  EXPECT_EQ(gfIntAttrConstant(control, name->y), e->y);
  EXPECT_EQ(gfIntAttrConstant(control, name->width), e->width - e->x);
  EXPECT_EQ(gfIntAttrConstant(control, name->height), e->height - e->y);
}

/* A line takes the rectangle as its two points; an object in a foreground band is not
 * visited. */
TEST(BindOuterViews, LinesTakeTheirTwoPoints) {
  const char16_t* text =
      u"release 9;\ndetail(height=40)\ntable(column=(type=char(10) name=a dbname=\"a\"))\n"
      u"line(band=detail name=l1 x1=\"1\" y1=\"2\" x2=\"30\" y2=\"2\")\n"
      u"line(band=foreground name=l2 x1=\"1\" y1=\"2\" x2=\"30\" y2=\"2\")\n";
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(text, error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  control->units = GF_UNITS_PIXELS;
  HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, control);
  ASSERT_NE(window, nullptr);
  GFLineObject* lines[2] = {};
  gfForEachObject(control, lines, [](GFControl*, GFObject* o, void* data) {
    auto** found = (GFLineObject**)data;
    found[narrow(o->name) == "l2"] = (GFLineObject*)o;
    return 0;
  }, GF_OBJ_LINE);
  ASSERT_TRUE(lines[0] && lines[1]);
  for (GFLineObject* l : lines) l->view_rects = gfParseRectList(control->heap, control->group, u"5 4 6 40 16");
  const GFRectEntry* e = lines[0]->view_rects;
  MyMopChangeGFView(5, window);
  EXPECT_EQ(gfIntAttrConstant(control, lines[0]->x1), e->x);
  EXPECT_EQ(gfIntAttrConstant(control, lines[0]->y1), e->y);
  EXPECT_EQ(gfIntAttrConstant(control, lines[0]->x2), e->width);
  EXPECT_EQ(gfIntAttrConstant(control, lines[0]->y2), e->height);
  EXPECT_EQ(gfIntAttrConstant(control, lines[1]->x2), 30) << "a foreground object stays";
  DestroyWindow(window);
}

}  // namespace
