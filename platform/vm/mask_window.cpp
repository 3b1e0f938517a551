/* mask_window.cpp - the edit-mask control "SXEDIT25": the platform's edit with a mask in
 * front of it. Typed characters go only where the mask lets them, values are shown and
 * read back under the mask (mask.cpp), and spin buttons step a number, a date field or the
 * entries of a values list. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mask_internal.h"
#include "qxvm25_window.h"

#define SPIN_WIDTH 13                     /* pixels of the spin buttons at 96 dots per inch */
#define SPIN_ARROW 3                      /* half the width of a spin arrow */
#define SPIN_FACE 0xC0C0C0u               /* the button face behind the arrows by default */
#define SPIN_EDGE 0x808080u               /* the buttons' frame */
#define OPT_CODETABLE_WORD 0x8000000u     /* edit-style word: spin through the values list */
#define OPT_READONLY_WORD 0x10000000u     /* edit-style word: read-only */

/* What a mask control keeps beside the edit's own state (window word 0). */
struct MaskControl {
  MaskShape shape;
  VM_HEAP heap = nullptr;
  VM_GROUP group = 0;
  uint32_t options = 0;                   /* VM_MASK_AUTOSKIP ... */
  bool ranged = false;                    /* a spin range was given */
  double low = 0, high = 0;
  int increment = 1;
  std::vector<std::pair<std::u16string, std::u16string>> values;   /* display, data */
  COLORREF spin_color = 0;                /* 0: SPIN_FACE */
  int right_margin = 1;                   /* as last asked for, without the buttons */
};

static WNDPROC edit_proc() {
  static WNDPROC proc = [] {
    WNDCLASSW wc{};
    return GetClassInfoW(nullptr, u"edit", &wc) ? wc.lpfnWndProc : nullptr;
  }();
  return proc;
}

static LRESULT edit(HWND window, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  WNDPROC proc = edit_proc();
  return proc ? CallWindowProcW(proc, window, msg, wp, lp) : DefWindowProcW(window, msg, wp, lp);
}

/* The control of a mask window; NULL for any other window. */
static MaskControl* control_of(HWND window) {
  if (!window || !IsWindow(window)) return nullptr;
  WCHAR name[16];
  if (!GetClassNameW(window, name, 16) || lstrcmpiW(name, VM_MASK_CLASS) != 0) return nullptr;
  return (MaskControl*)GetWindowLongPtrW(window, 0);
}

static std::u16string text_of(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::u16string text((size_t)length + 1, u'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize((size_t)lstrlenW(text.c_str()));
  return text;
}

/* Puts a text in without the change notifications, the modified flag cleared. */
static void put_text(HWND window, const std::u16string& text) {
  edit(window, WM_SETTEXT, 0, (LPARAM)text.c_str());
  edit(window, EM_SETMODIFY, FALSE, 0);
}

/* The values list "display\tdata/display\tdata/": entries without a tab are their own data. */
static std::vector<std::pair<std::u16string, std::u16string>> values_of(const WCHAR* values) {
  std::vector<std::pair<std::u16string, std::u16string>> entries;
  std::u16string text = values ? values : u"";
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'/', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string entry = text.substr(start, end - start);
    size_t tab = entry.find(u'\t');
    if (!entry.empty())
      entries.emplace_back(entry.substr(0, tab), tab == std::u16string::npos ? entry : entry.substr(tab + 1));
    start = end + 1;
  }
  return entries;
}

static void read_values(MaskControl* mask, const WCHAR* values) { mask->values = values_of(values); }

/* "low~high": both numbers, low not above high; anything else gives no range. */
static void read_range(MaskControl* mask, const WCHAR* range) {
  mask->ranged = false;
  std::u16string text = range ? range : u"";
  size_t tilde = text.find(u'~');
  double low, high;
  if (tilde == std::u16string::npos || !vm_mask_read_number(text.substr(0, tilde), &low) ||
      !vm_mask_read_number(text.substr(tilde + 1), &high) || low > high)
    return;
  mask->ranged = true;
  mask->low = low;
  mask->high = high;
}

static bool code_table_spin(const MaskControl* mask) {
  return (mask->options & VM_MASK_CODETABLE) && !mask->values.empty();
}

/* Positional text kept at the picture's shape: places from text, literals from the mask. */
static std::u16string fit_picture(const MaskShape& shape, const std::u16string& text) {
  std::u16string fitted = shape.picture;
  for (size_t i = 0; i < fitted.size() && i < text.size(); i++)
    if (shape.classes[i]) fitted[i] = text[i];
  return fitted;
}

/* Shows a value text, or places any other text as it stands. */
static void set_text(HWND window, MaskControl* mask, const std::u16string& text) {
  std::u16string shown;
  if (code_table_spin(mask)) {
    shown = text;
    for (const auto& entry : mask->values)
      if (entry.second == text) shown = entry.first;
  } else if (!vm_mask_show_value_text(mask->shape, text, &shown)) {
    shown = vm_mask_positional(mask->shape) ? fit_picture(mask->shape, text) : text;
  }
  put_text(window, shown);
}

static std::u16string value_text(HWND window, const MaskControl* mask) {
  std::u16string shown = text_of(window);
  if (code_table_spin(mask)) {
    for (const auto& entry : mask->values)
      if (entry.first == shown) return entry.second;
    return shown;
  }
  return vm_mask_value_text(mask->shape, shown);
}

/* ---- Typing --------------------------------------------------------------------------- */

static void selection(HWND window, DWORD* lo, DWORD* hi) { edit(window, EM_GETSEL, (WPARAM)lo, (LPARAM)hi); }

static void set_caret(HWND window, size_t at) { edit(window, EM_SETSEL, at, at); }

/* Replaces the characters from..to with text (of the same length), as typing does: the
 * modified flag is set and the parent told. */
static void replace(HWND window, size_t from, size_t to, const std::u16string& text) {
  edit(window, EM_SETSEL, from, to);
  edit(window, EM_REPLACESEL, TRUE, (LPARAM)text.c_str());
}

/* The first place at or after at (forward) or before at (backward); npos none. */
static size_t place_from(const MaskShape& shape, size_t at, bool forward) {
  if (forward) {
    for (size_t i = at; i < shape.classes.size(); i++)
      if (shape.classes[i]) return i;
  } else {
    for (size_t i = std::min(at, shape.classes.size()); i-- > 0;)
      if (shape.classes[i]) return i;
  }
  return std::u16string::npos;
}

/* Blanks the places between from and to, literals kept. */
static void clear_places(HWND window, const MaskShape& shape, size_t from, size_t to) {
  if (from >= to) return;
  replace(window, from, to, shape.picture.substr(from, to - from));
}

/* A character typed into a positional mask: it takes the next place that fits. */
static void type_positional(HWND window, MaskControl* mask, WCHAR c) {
  const MaskShape& shape = mask->shape;
  std::u16string text = text_of(window);
  if (text.size() != shape.picture.size()) put_text(window, fit_picture(shape, text));
  DWORD lo = 0, hi = 0;
  selection(window, &lo, &hi);
  if (c == 8) {                           /* Backspace: the selection, else the place before */
    if (lo < hi) {
      clear_places(window, shape, lo, hi);
      set_caret(window, lo);
      return;
    }
    size_t place = place_from(shape, lo, false);
    if (place == std::u16string::npos) return;
    clear_places(window, shape, place, place + 1);
    set_caret(window, place);
    return;
  }
  if (c < 0x20) return;
  size_t place = place_from(shape, lo, true);
  if (place == std::u16string::npos || !vm_mask_fits_place(shape.classes[place], c)) return MessageBeep(0);
  clear_places(window, shape, lo, hi);
  char16_t shown = shape.classes[place] == u'!' ? qx_toupperW(c) : shape.classes[place] == u'^' ? qx_tolowerW(c) : c;
  replace(window, place, place + 1, std::u16string(1, shown));
  size_t next = place_from(shape, place + 1, true);
  set_caret(window, next == std::u16string::npos ? shape.picture.size() : next);
  if (next == std::u16string::npos && (mask->options & VM_MASK_AUTOSKIP))
    PostMessageW(window, WM_KEYDOWN, VK_TAB, 0);       /* filled: on to the next cell */
}

/* A character typed into a number: digits, the sign and the point, within the places. */
static void type_number(HWND window, MaskControl* mask, WCHAR c) {
  if (c < 0x20 && c != 8) {
    edit(window, WM_CHAR, c, 0);
    return;
  }
  bool number_char = (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
  if (c != 8 && !number_char) return MessageBeep(0);
  std::u16string text = text_of(window);
  DWORD lo = 0, hi = 0;
  selection(window, &lo, &hi);
  std::u16string candidate = text;
  if (c == 8) {
    if (lo == hi && lo > 0) lo--;
    candidate.erase(lo, hi - lo);
  } else {
    candidate.replace(lo, hi - lo, 1, c);
  }
  if (!vm_mask_number_typed(mask->shape, candidate)) return MessageBeep(0);
  edit(window, WM_CHAR, c, 0);
}

static void type_char(HWND window, MaskControl* mask, WCHAR c) {
  if ((mask->options & VM_MASK_READONLY) || code_table_spin(mask)) {
    if (c < 0x20 && c != 8) edit(window, WM_CHAR, c, 0);   /* copy still works */
    return;
  }
  if (mask->shape.free && mask->shape.kind == VM_MASK_STRING) edit(window, WM_CHAR, c, 0);
  else if (mask->shape.number_kind()) type_number(window, mask, c);
  else type_positional(window, mask, c);
}

/* ---- Spinning ------------------------------------------------------------------------- */

/* The date field the caret stands in (or just after), else the first field. */
static const MaskField* caret_field(HWND window, const MaskShape& shape) {
  DWORD lo = 0, hi = 0;
  selection(window, &lo, &hi);
  for (const MaskField& field : shape.fields)
    if (lo >= field.start && lo <= field.start + field.length && field.code != u'f') return &field;
  for (const MaskField& field : shape.fields)
    if (field.code != u'f') return &field;
  return nullptr;
}

/* Steps one part of a date value by n, the others kept (a month keeps its day within the
 * month; hours, minutes and seconds go round the clock). */
static void step_date(VmDateTime* value, char16_t code, int n) {
  auto wrap = [](int v, int m) { return (uint8_t)(((v % m) + m) % m); };
  switch (code) {
    case u'y': case u'm': {
      int year = value->year + 1900 + (code == u'y' ? n : 0);
      int month = value->month + (code == u'm' ? n : 0);
      year += month >= 0 ? month / 12 : (month - 11) / 12;
      month = ((month % 12) + 12) % 12;
      VmDateTime moved;
      int day = value->day;
      while (day > 28 && vm_date_make(&moved, year, month + 1, day) != 0) day--;
      if (vm_date_make(&moved, year, month + 1, day) == 0) {
        value->year = moved.year;
        value->month = moved.month;
        value->day = moved.day;
      }
      break;
    }
    case u'd': {
      VmDateTime moved;
      if (vm_date_add_days(&moved, value, n) == 0) *value = moved;
      break;
    }
    case u'h': value->hour = wrap(value->hour + n, 24); break;
    case u'n': value->minute = wrap(value->minute + n, 60); break;
    case u's': value->second = wrap(value->second + n, 60); break;
  }
}

/* The spin buttons: up (+1) or down (-1) by the increment. */
static void spin(HWND window, MaskControl* mask, int direction) {
  if (mask->options & VM_MASK_READONLY) return;
  std::u16string shown;
  int n = direction * mask->increment;
  if (code_table_spin(mask)) {
    std::u16string now = text_of(window);
    int count = (int)mask->values.size(), at = -1;
    for (int i = 0; i < count; i++)
      if (mask->values[(size_t)i].first == now) at = i;
    int next = at < 0 ? (direction > 0 ? 0 : count - 1) : std::clamp(at + direction, 0, count - 1);
    shown = mask->values[(size_t)next].first;
  } else if (mask->shape.number_kind()) {
    double value = 0;
    vm_mask_read_number(text_of(window), &value);
    value += n;
    if (mask->ranged) value = std::clamp(value, mask->low, mask->high);
    if (mask->shape.kind == VM_MASK_DECIMAL) {
      std::u16string digits;
      char text[64];
      snprintf(text, sizeof text, "%.*f", mask->shape.free ? 6 : mask->shape.fraction_places, value);
      digits.assign(text, text + strlen(text));
      if (!vm_mask_show_value_text(mask->shape, digits, &shown)) return;
    } else {
      shown = vm_mask_show(mask->shape, &value);
    }
  } else if (!mask->shape.fields.empty()) {
    const MaskField* field = caret_field(window, mask->shape);
    if (!field) return;
    VmDateTime value;
    std::u16string iso = vm_mask_value_text(mask->shape, text_of(window));
    static const int parse_kinds[] = {0, 0, 0, VM_DT_DATE, VM_DT_TIME, VM_DT_DATETIME};
    if (iso.empty() || vm_datetime_parse(&value, iso.c_str(), parse_kinds[mask->shape.kind]) != 0) {
      vm_get_now(&value);                 /* an empty or half-typed date starts from now */
      if (mask->shape.kind == VM_MASK_DATE) value.hour = VM_NO_TIME;
      if (mask->shape.kind == VM_MASK_TIME) value.year = VM_NO_DATE;
    } else {
      step_date(&value, field->code, n);
    }
    shown = vm_mask_show(mask->shape, &value);
  } else {
    return;                               /* a string steps only through a values list */
  }
  DWORD lo = 0, hi = 0;
  selection(window, &lo, &hi);
  replace(window, 0, text_of(window).size(), shown);
  set_caret(window, std::min<size_t>(lo, shown.size()));
}

static bool spin_shown(HWND window, const MaskControl* mask) {
  return (mask->options & VM_MASK_SPIN) && IsWindowVisible(window);
}

static int spin_width(const RECT& client) {
  HDC dc = GetDC(nullptr);
  int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSX) : 96;
  if (dc) ReleaseDC(nullptr, dc);
  int width = SPIN_WIDTH * (dpi > 0 ? dpi : 96) / 96;
  return std::min(width, (int)(client.right - client.left) / 2);
}

/* The part of the client area the spin buttons take. */
static RECT spin_part(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  client.left = client.right - spin_width(client);
  return client;
}

/* Keeps the text clear of the buttons: the right margin asked for plus their width. */
static void apply_margins(HWND window, MaskControl* mask, int left) {
  RECT client;
  GetClientRect(window, &client);
  int right = mask->right_margin + ((mask->options & VM_MASK_SPIN) ? spin_width(client) + 2 : 0);
  edit(window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(left, right));
}

static void draw_arrow(HDC dc, int cx, int cy, int direction) {
  HBRUSH brush = CreateSolidBrush(0);
  for (int i = 0; i < SPIN_ARROW; i++) {
    int y = cy + (direction > 0 ? i - 1 : 1 - i);
    RECT line{cx - i, y, cx + i + 1, y + 1};
    FillRect(dc, &line, brush);
  }
  DeleteObject(brush);
}

static void draw_spin(const MaskControl* mask, HDC dc, const RECT& part) {
  HBRUSH face = CreateSolidBrush(mask->spin_color ? mask->spin_color : SPIN_FACE);
  HBRUSH edge = CreateSolidBrush(SPIN_EDGE);
  int middle = (part.top + part.bottom) / 2;
  RECT halves[2] = {{part.left, part.top, part.right, middle}, {part.left, middle, part.right, part.bottom}};
  for (int i = 0; i < 2; i++) {
    FillRect(dc, &halves[i], face);
    FrameRect(dc, &halves[i], edge);
    draw_arrow(dc, (halves[i].left + halves[i].right) / 2, (halves[i].top + halves[i].bottom) / 2, i == 0 ? 1 : -1);
  }
  DeleteObject(face);
  DeleteObject(edge);
}

/* ---- The window procedure ------------------------------------------------------------- */

static void create(HWND window, const CREATESTRUCTW* cs) {
  auto* mask = new MaskControl;
  SetWindowLongPtrW(window, 0, (LONG_PTR)mask);
  const auto* record = cs ? (const VmMaskCreate*)cs->lpCreateParams : nullptr;
  if (!record) {
    vm_mask_read(nullptr, VM_MASK_STRING, &mask->shape);
    return;
  }
  mask->heap = record->heap;
  mask->group = (VM_GROUP)record->group;
  mask->options = (uint32_t)record->options;
  mask->increment = record->spin_increment ? (int)record->spin_increment : 1;
  read_range(mask, record->spin_range);
  read_values(mask, record->values);
  vm_mask_read(record->mask, (int)record->kind, &mask->shape);
  if (mask->options & VM_MASK_READONLY) edit(window, EM_SETREADONLY, TRUE, 0);
  set_text(window, mask, record->text ? record->text : u"");
}

static LRESULT mask_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  MaskControl* mask = (MaskControl*)GetWindowLongPtrW(window, 0);
  if (msg == WM_CREATE) {
    LRESULT answer = edit(window, msg, wp, lp);
    create(window, (const CREATESTRUCTW*)lp);
    return answer;
  }
  if (!mask) return edit(window, msg, wp, lp);
  switch (msg) {
    case WM_DESTROY: {
      LRESULT answer = edit(window, msg, wp, lp);
      SetWindowLongPtrW(window, 0, 0);
      delete mask;
      return answer;
    }
    case WM_CHAR: type_char(window, mask, (WCHAR)wp); return 0;
    case WM_KEYDOWN:
      if (wp == VK_DELETE && vm_mask_positional(mask->shape) && !code_table_spin(mask) &&
          !(mask->options & VM_MASK_READONLY)) {
        DWORD lo = 0, hi = 0;
        selection(window, &lo, &hi);
        size_t to = std::min<size_t>(std::max<size_t>(hi, lo + 1), mask->shape.picture.size());
        clear_places(window, mask->shape, lo, to);
        set_caret(window, lo);
        return 0;
      }
      return edit(window, msg, wp, lp);
    case WM_PASTE: case WM_CUT: case WM_CLEAR: {
      if (mask->shape.free && mask->shape.kind == VM_MASK_STRING) return edit(window, msg, wp, lp);
      if (msg == WM_CUT) edit(window, WM_COPY, 0, 0);
      if (msg != WM_PASTE) {              /* a cut keeps the picture: the places are blanked */
        type_char(window, mask, 8);
        return 0;
      }
      std::u16string pasted;
      if (OpenClipboard(window)) {
        if (auto* data = (const WCHAR*)GetClipboardData(CF_UNICODETEXT)) pasted = data;
        CloseClipboard();
      }
      for (char16_t c : pasted)           /* each character as if typed */
        if (IsWindow(window)) type_char(window, mask, c);
      return 0;
    }
    case WM_SETFOCUS:
      if (mask->shape.number_kind()) edit(window, EM_SETSEL, 0, (LPARAM)-1);
      return edit(window, msg, wp, lp);
    case WM_KILLFOCUS:
      if (mask->shape.number_kind()) {    /* a typed number is shown under the mask again */
        BOOL modified = (BOOL)edit(window, EM_GETMODIFY);
        set_text(window, mask, value_text(window, mask));
        edit(window, EM_SETMODIFY, modified, 0);
      }
      return edit(window, msg, wp, lp);
    case EM_SETMARGINS:
      if (wp & EC_RIGHTMARGIN) mask->right_margin = HIWORD(lp);
      apply_margins(window, mask, (wp & EC_LEFTMARGIN) ? LOWORD(lp) : LOWORD(edit(window, EM_GETMARGINS)));
      return 0;
    case WM_PAINT: {
      LRESULT answer = edit(window, msg, wp, lp);
      if (spin_shown(window, mask)) {
        HDC dc = GetDC(window);
        if (dc) {
          draw_spin(mask, dc, spin_part(window));
          ReleaseDC(window, dc);
        }
      }
      return answer;
    }
    case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: {
      POINT at{(short)LOWORD(lp), (short)HIWORD(lp)};
      RECT part = spin_part(window);
      if ((mask->options & VM_MASK_SPIN) && PtInRect(&part, at)) {
        if (GetFocus() != window) SetFocus(window);
        spin(window, mask, at.y < (part.top + part.bottom) / 2 ? 1 : -1);
        return 0;
      }
      return edit(window, msg, wp, lp);
    }
    default:
      return edit(window, msg, wp, lp);
  }
}

void vm_mask_register_class(void) {
  WNDCLASSW wc{};
  if (GetClassInfoW(nullptr, VM_MASK_CLASS, &wc)) return;
  wc.style = CS_DBLCLKS;
  wc.lpfnWndProc = mask_proc;
  wc.cbWndExtra = 4;                      /* word 0: the MaskControl */
  wc.hCursor = LoadCursorW(nullptr, IDC_IBEAM);
  wc.lpszClassName = VM_MASK_CLASS;
  RegisterClassW(&wc);
}

/* ---- The calls ------------------------------------------------------------------------ */

/* A copy of text in heap and group; NULL when memory runs out. */
static WCHAR* copy_out(const std::u16string& text, VM_HEAP heap, VM_GROUP group) {
  return heap ? vm_mem_strdup(heap, text.c_str(), group) : nullptr;
}

int vm_mask_set_format(HWND window, const WCHAR* mask_text, int kind) {
  MaskControl* mask = control_of(window);
  if (!mask) return -1;
  std::u16string value = value_text(window, mask);
  int answer = vm_mask_read(mask_text, kind, &mask->shape);
  BOOL modified = (BOOL)edit(window, EM_GETMODIFY);
  set_text(window, mask, value);
  edit(window, EM_SETMODIFY, modified, 0);
  return answer;
}

int vm_mask_set_value(HWND window, const void* value) {
  MaskControl* mask = control_of(window);
  if (!mask) return -1;
  if (code_table_spin(mask) && mask->shape.kind == VM_MASK_STRING) set_text(window, mask, value ? (const WCHAR*)value : u"");
  else put_text(window, vm_mask_show(mask->shape, value));
  if (code_table_spin(mask) && mask->shape.kind != VM_MASK_STRING)
    set_text(window, mask, vm_mask_value_text(mask->shape, text_of(window)));
  return 0;
}

WCHAR* vm_mask_get_text(HWND window, VM_HEAP heap, VM_GROUP group) {
  MaskControl* mask = control_of(window);
  return mask ? copy_out(value_text(window, mask), heap, group) : nullptr;
}

int vm_mask_set_text(HWND window, const WCHAR* text) {
  MaskControl* mask = control_of(window);
  if (!mask) return -1;
  set_text(window, mask, text ? text : u"");
  return 0;
}

/* A value shown under a shape; stepping through a values list, the display text of the
 * entry whose data text it is. */
static std::u16string shown_value(const MaskShape& shape, bool code_table,
                                  const std::vector<std::pair<std::u16string, std::u16string>>& values,
                                  const void* value) {
  std::u16string shown = vm_mask_show(shape, value);
  if (code_table && !values.empty()) {
    std::u16string data = vm_mask_value_text(shape, shown);
    for (const auto& entry : values)
      if (entry.second == data) shown = entry.first;
  }
  return shown;
}

WCHAR* vm_mask_format_value(HWND window, const void* value, VM_HEAP heap, VM_GROUP group) {
  MaskControl* mask = control_of(window);
  if (!mask) return nullptr;
  return copy_out(shown_value(mask->shape, code_table_spin(mask), mask->values, value), heap, group);
}

WCHAR* vm_mask_format_text(const WCHAR* mask_text, int kind, const WCHAR* values, uint32_t word, const void* value,
                           VM_HEAP heap, VM_GROUP group) {
  MaskShape shape;
  vm_mask_read(mask_text, kind, &shape);  /* an invalid mask shows as the kind's default, as in a control */
  return copy_out(shown_value(shape, (word & OPT_CODETABLE_WORD) != 0, values_of(values), value), heap, group);
}

int vm_mask_set_spin(HWND window, const WCHAR* range, int increment, const WCHAR* values, uint32_t word) {
  MaskControl* mask = control_of(window);
  if (!mask) return -1;
  read_range(mask, range);
  mask->increment = increment ? increment : 1;
  std::u16string value = value_text(window, mask);
  read_values(mask, values);
  mask->options = (mask->options & ~(uint32_t)(VM_MASK_CODETABLE | VM_MASK_READONLY)) |
                  ((word & OPT_CODETABLE_WORD) ? VM_MASK_CODETABLE : 0) |
                  ((word & OPT_READONLY_WORD) ? VM_MASK_READONLY : 0);
  edit(window, EM_SETREADONLY, (mask->options & VM_MASK_READONLY) ? TRUE : FALSE, 0);
  set_text(window, mask, value);
  return 0;
}

/* Switches the buttons on or off and lays the text out again. */
static int switch_spin(HWND window, bool on) {
  MaskControl* mask = control_of(window);
  if (!mask) return -1;
  mask->options = on ? mask->options | VM_MASK_SPIN : mask->options & ~(uint32_t)VM_MASK_SPIN;
  return vm_op6162(window);
}

int vm_mask_spin_on(HWND window) { return switch_spin(window, true); }
int vm_mask_spin_off(HWND window) { return switch_spin(window, false); }

int vm_mask_spin_width(HWND window, const RECT* rect) {
  if (!control_of(window) || !rect) return -1;
  return spin_width(*rect);
}

int vm_mask_set_spin_brush(HWND window, COLORREF color) {
  MaskControl* mask = control_of(window);
  if (!mask) return -1;
  mask->spin_color = color;
  return 0;
}

int vm_mask_draw_spin(HWND window, HDC dc, const RECT* rect) {
  MaskControl* mask = control_of(window);
  if (!mask || !dc || !rect || rect->left >= rect->right || rect->top >= rect->bottom) return -1;
  draw_spin(mask, dc, *rect);
  return 0;
}

int vm_op6162(HWND window) {
  MaskControl* mask = control_of(window);
  if (!mask) return -1;
  apply_margins(window, mask, LOWORD(edit(window, EM_GETMARGINS)));
  InvalidateRect(window, nullptr, TRUE);
  return 0;
}
