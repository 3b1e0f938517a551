/* typ.cpp - the virtual machine's own Gridform library "typ": the definitions of the lists
 * its dialogs show (the sort dialog's source list "crosstab" and sort list "sort_expr"),
 * and the window class sxgf80 under which dialog templates place such lists: a Gridform
 * window whose messages go to the procedure of the engine's Gridform class. */
#include "qxvm25_window.h"
#include "wiring.h"

#define VM_TYP_LIST_CLASS u"sxgf80"       /* the class dialog templates name */
#define VM_GRIDFORM_CLASS u"sxgf25"       /* the engine's Gridform class */

/* The objects of the library by name. The sort list holds an expression and its ascending
 * flag ("A" checked, "D" not) a row, in thousandths of an inch with rows 166 high, and a
 * drop marker: a bar r1 between two rows with an end piece r2, r3 at each side. */
static const struct {
  const WCHAR* name;
  const WCHAR* syntax;
} objects[] = {
    {u"crosstab",
     u"release 9;\n"
     u"gridform(units=2 color=16777215)\n"
     u"header(height=0)\n"
     u"detail(height=166)\n"
     u"table(column=(type=char(255) name=name dbname=\"name\"))\n"
     u"column(band=detail id=1 x=\"20\" y=\"10\" width=\"1600\" height=\"146\" edit.displayonly=yes)\n"},
    {u"sort_expr",
     u"release 9;\n"
     u"gridform(units=2 color=16777215)\n"
     u"header(height=0)\n"
     u"detail(height=166)\n"
     u"table(column=(type=char(255) name=expression dbname=\"expression\")\n"
     u" column=(type=char(1) name=ascending dbname=\"ascending\" initial=\"A\"))\n"
     u"column(band=detail id=1 x=\"20\" y=\"10\" width=\"2600\" height=\"146\" tabsequence=10)\n"
     u"column(band=detail id=2 x=\"2750\" y=\"10\" width=\"400\" height=\"146\" tabsequence=20"
     u" checkbox.text=\"\" checkbox.on=\"A\" checkbox.off=\"D\")\n"
     u"rectangle(band=foreground name=r1 x=\"0\" y=\"0\" width=\"3300\" height=\"10\" visible=\"0\""
     u" brush.hatch=\"6\" brush.color=\"0\" pen.style=\"0\" pen.width=\"1\" pen.color=\"0\")\n"
     u"rectangle(band=foreground name=r2 x=\"0\" y=\"0\" width=\"41\" height=\"104\" visible=\"0\""
     u" brush.hatch=\"6\" brush.color=\"0\" pen.style=\"0\" pen.width=\"1\" pen.color=\"0\")\n"
     u"rectangle(band=foreground name=r3 x=\"3259\" y=\"0\" width=\"41\" height=\"104\" visible=\"0\""
     u" brush.hatch=\"6\" brush.color=\"0\" pen.style=\"0\" pen.width=\"1\" pen.color=\"0\")\n"},
};

const WCHAR* vm_typ_object_syntax(LPCWSTR object) {
  if (!object) return nullptr;
  for (const auto& o : objects)
    if (lstrcmpiW(o.name, object) == 0) return o.syntax;
  return nullptr;
}

/* Every message of a list goes to the engine's Gridform procedure, looked up each time:
 * the engine registers its class when it loads, which may be after this library. */
static LRESULT typ_list_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  WNDCLASSW engine{};
  if (GetClassInfoW(nullptr, VM_GRIDFORM_CLASS, &engine) && engine.lpfnWndProc)
    return CallWindowProcW(engine.lpfnWndProc, window, msg, wp, lp);
  return DefWindowProcW(window, msg, wp, lp);
}

void vm_typ_register_class(void) {
  WNDCLASSW wc{};
  wc.style = 0x400B;                      /* redraws, double clicks, global: as the engine's */
  wc.lpfnWndProc = typ_list_proc;
  wc.cbWndExtra = 4;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1);
  wc.lpszClassName = VM_TYP_LIST_CLASS;
  RegisterClassW(&wc);
}
