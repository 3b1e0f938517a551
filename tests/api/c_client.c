/* c_client.c - an application written in C against the engine's public headers only: it
 * puts the employees example into a Gridform child of its own window, fills and reads items
 * of every type the example has, takes the control's events as WM_COMMAND with their words
 * from gfGetNotifyArgs, refuses a row move with gfSetRC, and sees the events go to the
 * "gfprop" owner with id 10 under style bit 31. What it sees is printed, one line each; the
 * test compares it with c_client.expected. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qxgfe25.h"

#define GRIDFORM_ID 5                     /* the child id the application gives the Gridform */
#define VM_OWNER_STYLE 0x80000000u        /* style bit 31: events go to the "gfprop" owner */

static int refuse_row_moves;              /* the application's answer to row moves */

/* UTF-16 to UTF-8 for printing (at most 255 bytes) into out. */
static const char* utf8(const WCHAR* text, char out[256]) {
  out[0] = 0;
  if (text) qx_utf16_to_utf8(text, out, 256);
  return out;
}

static const char* event_name(int code) {
  switch (code) {
    case GFN_CLICKED: return "clicked";
    case GFN_ROWFOCUSCHANGING: return "rowfocuschanging";
    case GFN_ROWFOCUSCHANGED: return "rowfocuschanged";
    case GFN_ITEMCHANGED: return "itemchanged";
    default: return NULL;
  }
}

/* The owner window: each event of a Gridform child arrives as WM_COMMAND with the code in
 * the high word, the child id in the low word and the Gridform window in lParam. */
static LRESULT owner_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg != WM_COMMAND || !lp) return DefWindowProcW(window, msg, wp, lp);
  HWND gridform = (HWND)lp;
  int code = (int)(wp >> 16), id = (int)(wp & 0xFFFF);
  const intptr_t* words = gfGetNotifyArgs(gridform);
  const char* name = event_name(code);
  if (!name || !words) return 0;
  printf("%s id %d from the Gridform %s: %ld %ld %ld\n", name, id,
         gfControlFromWindow(gridform) ? "yes" : "no", (long)words[0], (long)words[1], (long)words[2]);
  if (code == GFN_ROWFOCUSCHANGING) gfSetRC(gridform, refuse_row_moves);
  return 0;
}

/* Reads a whole file as UTF-16; NULL when it cannot. */
static WCHAR* read_definition(const char* path) {
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  static char bytes[65536];
  size_t n = fread(bytes, 1, sizeof bytes - 1, f);
  fclose(f);
  bytes[n] = 0;
  WCHAR* text = malloc(sizeof(WCHAR) * (n + 1));
  if (text && qx_utf8_to_utf16(bytes, text, (int)n + 1) < 0) {
    free(text);
    return NULL;
  }
  return text;
}

static void print_row(HWND gridform, int32_t row) {
  WCHAR name[41];
  double salary = 0;
  VmDateTime hired;
  int32_t id_length = gfGetItemLengthLong(gridform, row, 1, 0, 0);
  int name_status = gfGetItemString(gridform, row, 2, name, 41, 0, 0);
  int salary_status = gfGetItemDouble(gridform, row, 3, &salary, 0, 0);
  int hired_status = gfGetItemDateTime(gridform, row, 4, &hired, 0, 0);
  WCHAR id[16];
  char id_text[256], name_text[256];
  gfGetItemString(gridform, row, 1, id, 16, 0, 0);
  printf("row %ld: id %s (%ld bytes) name %s salary %d %.2f hired %d %04d-%02d-%02d status %d\n",
         (long)row, utf8(id, id_text), (long)id_length, name_status == 0 ? utf8(name, name_text) : "-",
         salary_status,
         salary, hired_status, hired_status == 0 ? hired.year + 1900 : 0,
         hired_status == 0 ? hired.month + 1 : 0, hired_status == 0 ? hired.day : 0,
         gfGetItemStatus(gridform, row, 0, 0));
}

/* A click inside a row, as the user's finger gives it. */
static void click_row(HWND gridform, int32_t row) {
  LPARAM at = (LPARAM)((20 + 22 * (row - 1) + 8) << 16 | 40);
  SendMessageW(gridform, WM_LBUTTONDOWN, MK_LBUTTON, at);
  SendMessageW(gridform, WM_LBUTTONUP, 0, at);
  int32_t current = 0;
  int16_t column = 0;
  gfGetCurrentRowCol(gridform, &current, &column);
  printf("current row %ld column %d\n", (long)current, column);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: c_client EMPLOYEES.gfs\n");
    return 2;
  }
  WCHAR* text = read_definition(argv[1]);
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = text ? gfCompile(text, error, NULL) : NULL;
  free(text);
  if (!control) {
    char message[256];
    fprintf(stderr, "c_client: %s\n", utf8(error, message));
    return 1;
  }
  WNDCLASSW wc;
  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = owner_proc;
  wc.lpszClassName = u"CClientOwner";
  RegisterClassW(&wc);
  HWND owner = CreateWindowW(u"CClientOwner", u"", WS_VISIBLE, 0, 0, 240, 320, NULL, NULL, NULL, NULL);
  HWND gridform = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 200, owner,
                                 (HMENU)(uintptr_t)GRIDFORM_ID, NULL, control);
  if (!gridform) {
    fprintf(stderr, "c_client: no Gridform window\n");
    return 1;
  }
  /* Only clicks and row moves are wanted. */
  printf("masks %d\n", gfSetEventFlags(gridform, 0x10000u, 0x400000u | 0x80000000u));

  /* Three employees, items of every type the definition has. */
  static const char16_t* const names[] = {u"Ada Byron", u"Bo Chen", u"Cy Diaz"};
  for (int32_t row = 1; row <= 3; row++) {
    SendMessageW(gridform, GFM_INSERTROW, 0, 0);
    int32_t id = 100 + row;
    VmDecimal salary;
    vm_decimal_parse(&salary, row == 2 ? u"51234.567" : u"48000");
    VmDateTime hired;
    memset(&hired, 0, sizeof hired);
    hired.year = (int16_t)(2019 + row - 1900);
    hired.month = (uint8_t)(row + 1);
    hired.day = (uint8_t)(10 + row);
    printf("set row %ld: %d %d %d %d\n", (long)row, gfSetItemLong(gridform, row, 1, &id),
           gfSetItemString(gridform, row, 2, names[row - 1]), gfSetItemDecimal(gridform, row, 3, &salary),
           gfSetItemDateTime(gridform, row, 4, &hired));
  }
  double raise = 52000.25;
  printf("set salary as double: %d\n", gfSetItemDouble(gridform, 3, 3, &raise));
  VmDateTime day;
  memset(&day, 0, sizeof day);
  printf("set a date into the name: %d\n", gfSetItemDateTime(gridform, 1, 2, &day));
  printf("set a text into the id: %d\n", gfSetItemString(gridform, 1, 1, u"x"));
  for (int32_t row = 1; row <= 3; row++) print_row(gridform, row);
  printf("column salary is %d, type %d\n", gfGetColumnNumber(gridform, u"SALARY"), gfGetColumnType(gridform, 3));

  /* The user clicks the second row, which the application lets happen; then the third,
   * which it refuses. */
  click_row(gridform, 2);
  refuse_row_moves = 1;
  click_row(gridform, 3);
  refuse_row_moves = 0;
  printf("words after the event: %ld\n", (long)gfGetNotifyArgs(gridform)[0]);
  DestroyWindow(gridform);
  printf("destroyed: %d\n", gfSetRC(gridform, 0));

  /* Under style bit 31 the events go to the window named by the "gfprop" property, id 10. */
  control = NULL;
  text = read_definition(argv[1]);
  control = text ? gfCompile(text, error, NULL) : NULL;
  free(text);
  HWND other = CreateWindowW(u"CClientOwner", u"", 0, 0, 0, 10, 10, NULL, NULL, NULL, NULL);
  gridform = control ? gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE | VM_OWNER_STYLE, 0, 0,
                                      240, 200, owner, (HMENU)(uintptr_t)GRIDFORM_ID, NULL, control)
                     : NULL;
  if (!gridform) return 1;
  SetPropW(gridform, u"gfprop", (HANDLE)other);
  SendMessageW(gridform, GFM_INSERTROW, 0, 0);
  SendMessageW(gridform, GFM_INSERTROW, 0, 0);
  click_row(gridform, 2);
  DestroyWindow(gridform);
  DestroyWindow(other);
  DestroyWindow(owner);
  return 0;
}
