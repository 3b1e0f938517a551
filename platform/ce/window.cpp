/* window.cpp - the window manager of one thread: classes, atoms, windows with their words,
 * properties, parents, owners and z-order, geometry, visibility, focus and capture, sending
 * messages, DefWindowProcW, invalidation and painting. Queues and timers are in message.cpp. */
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ce_internal.h"
#include "window_internal.h"

/* ---- Handles --------------------------------------------------------------------------- */

static WM& wm_state() {
  static WM* w = new WM; /* never destroyed: late releases stay safe */
  return *w;
}

WM& wm() {
  return wm_state();
}

Win* win(HWND h) {
  WM& m = wm();
  auto it = m.windows.find(uintptr_t(h));
  return it == m.windows.end() ? nullptr : it->second.get();
}

/* ---- Atoms: a case-insensitive name table from 0xC000 up, counted ------------------- */

static bool is_int_atom(LPCWSTR name) {
  return uintptr_t(name) < 0x10000;
}

static std::u16string folded(LPCWSTR s) {
  std::u16string out(s ? s : u"");
  for (char16_t& c : out) c = qx_tolowerW(c);
  return out;
}

ATOM GlobalAddAtomW(LPCWSTR name) {
  if (!name) return 0;
  if (is_int_atom(name)) return ATOM(uintptr_t(name));
  if (!*name) return 0;
  WM& m = wm();
  std::u16string key = folded(name);
  for (auto& [atom, entry] : m.atoms)
    if (entry.key == key) {
      entry.refs++;
      return atom;
    }
  ATOM atom = ATOM(0xC000 + m.atoms.size());
  while (m.atoms.count(atom)) atom++;
  m.atoms[atom] = AtomEntry{name, key, 1};
  return atom;
}

ATOM GlobalFindAtomW(LPCWSTR name) {
  if (!name) return 0;
  if (is_int_atom(name)) return ATOM(uintptr_t(name));
  std::u16string key = folded(name);
  for (auto& [atom, entry] : wm().atoms)
    if (entry.key == key) return atom;
  return 0;
}

ATOM GlobalDeleteAtom(ATOM atom) {
  WM& m = wm();
  auto it = m.atoms.find(atom);
  if (it != m.atoms.end() && --it->second.refs <= 0) m.atoms.erase(it);
  return 0;
}

UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buf, int max) {
  auto it = wm().atoms.find(atom);
  if (!buf || max < 1 || it == wm().atoms.end()) return 0;
  lstrcpynW(buf, it->second.name.c_str(), max);
  return UINT(lstrlenW(buf));
}

/* "#" and the decimal number: the name of an integer atom that names no string. */
static std::u16string atom_number_name(ATOM atom) {
  std::u16string out = u"#";
  for (char c : std::to_string(atom)) out += char16_t(c);
  return out;
}

/* The key of a name or an integer atom: names compare case-insensitively. */
static std::u16string name_key(LPCWSTR name) {
  if (is_int_atom(name)) {
    auto it = wm().atoms.find(ATOM(uintptr_t(name)));
    if (it != wm().atoms.end()) return it->second.key;
    return atom_number_name(ATOM(uintptr_t(name)));
  }
  return folded(name);
}

/* ---- Classes ------------------------------------------------------------------------- */

static Cls* lookup_class(const std::u16string& key) {
  for (auto& c : wm().classes)
    if (c->key == key) return c.get();
  return nullptr;
}

/* The standard controls, registered on the first class lookup. */
struct SystemClass {
  const char16_t* name;
  WNDPROC proc;
  int extra;      /* window extra bytes */
  UINT style;
  int background; /* system colour index + 1, or 0 */
};
static const SystemClass systemClasses[] = {
    {u"scrollbar", CALLBACK_scrollbar, 0, CS_DBLCLKS, 0},
    {u"edit", CALLBACK_edit, 0, CS_DBLCLKS, 0},
    {u"static", CALLBACK_static, 0, 0, 0},
    {u"button", CALLBACK_button, 0, CS_DBLCLKS, 0},
    {u"listbox", CALLBACK_listbox, 0, CS_DBLCLKS, 0},
    {u"#32770", CALLBACK_dialog, 12, CS_DBLCLKS, COLOR_BTNFACE + 1}, /* dialogs: 3 words */
};

static void register_system_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  for (const SystemClass& sc : systemClasses) {
    auto c = std::make_unique<Cls>();
    c->info = WNDCLASSW{sc.style, sc.proc, 0, sc.extra, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    c->info.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(sc.background));
    c->info.hCursor = LoadCursorW(nullptr, sc.proc == CALLBACK_edit ? IDC_IBEAM : IDC_ARROW);
    c->name = sc.name;
    c->key = sc.name;
    c->atom = GlobalAddAtomW(sc.name);
    c->system = true;
    wm().classes.push_back(std::move(c));
  }
}

static Cls* find_class(LPCWSTR name) {
  if (!name) return nullptr;
  register_system_classes();
  return lookup_class(name_key(name));
}

/* Registers a class under its name (the atom of an integer name); answers the class atom,
 * 0 when the name is taken or the record is unusable. */
ATOM RegisterClassW(const WNDCLASSW* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0) return 0;
  if (!is_int_atom(wc->lpszClassName) && !*wc->lpszClassName) return 0;
  if (find_class(wc->lpszClassName)) return 0;
  auto c = std::make_unique<Cls>();
  c->info = *wc;
  if (is_int_atom(wc->lpszClassName)) {
    c->atom = ATOM(uintptr_t(wc->lpszClassName));
    c->name = atom_number_name(c->atom);
  } else {
    c->name = wc->lpszClassName;
    c->atom = GlobalAddAtomW(wc->lpszClassName);
  }
  c->key = name_key(wc->lpszClassName);
  c->info.lpszClassName = nullptr; /* the copy keeps its own name */
  c->info.lpszMenuName = nullptr;
  wm().classes.push_back(std::move(c));
  return wm().classes.back()->atom;
}

/* Fails while a window of the class lives (the platform refuses too). */
BOOL UnregisterClassW(LPCWSTR name, HINSTANCE) {
  Cls* c = find_class(name);
  if (!c || c->windows > 0 || c->system) return FALSE;
  auto& list = wm().classes;
  if (!is_int_atom(name)) GlobalDeleteAtom(c->atom);
  list.erase(std::find_if(list.begin(), list.end(), [&](auto& p) { return p.get() == c; }));
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE, LPCWSTR name, WNDCLASSW* wc) {
  Cls* c = find_class(name);
  if (!c || !wc) return FALSE;
  *wc = c->info;
  wc->lpszClassName = name;
  return TRUE;
}

int GetClassNameW(HWND window, LPWSTR buf, int max) {
  Win* w = win(window);
  if (!w || !buf || max < 1) return 0;
  lstrcpynW(buf, w->cls->name.c_str(), max);
  return lstrlenW(buf);
}

/* The top-level window of a class (case ignored), topmost first; a title, when given, must
 * match too. */
HWND FindWindowW(LPCWSTR className, LPCWSTR title) {
  for (HWND h : wm().topLevel) {
    Win* w = win(h);
    if (!w) continue;
    if (className && lstrcmpiW(w->cls->name.c_str(), className) != 0) continue;
    if (title) {
      WCHAR text[256];
      GetWindowTextW(h, text, 256);
      if (lstrcmpW(text, title) != 0) continue;
    }
    return h;
  }
  return nullptr;
}

/* Classes registered by the host; the standard controls do not count. */
int qx_class_count(void) {
  int n = 0;
  for (auto& c : wm().classes) n += !c->system;
  return n;
}

/* ---- Geometry ------------------------------------------------------------------------ */

/* Frame and scroll bar widths around the client area. */
Insets insets_of(const Win* w) {
  Insets in{};
  int frame = 0;
  if (w->style & (WS_THICKFRAME | WS_DLGFRAME)) frame = GetSystemMetrics(SM_CXDLGFRAME);
  else if (w->style & WS_BORDER) frame = GetSystemMetrics(SM_CXBORDER);
  if (w->exStyle & WS_EX_CLIENTEDGE) frame += GetSystemMetrics(SM_CXEDGE);
  in.left = in.top = in.right = in.bottom = frame;
  if ((w->style & WS_CAPTION) == WS_CAPTION) in.top += GetSystemMetrics(SM_CYCAPTION);
  if (w->style & WS_VSCROLL) in.right += GetSystemMetrics(SM_CXVSCROLL);
  if (w->style & WS_HSCROLL) in.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return in;
}

SIZE client_size(const Win* w) {
  Insets in = insets_of(w);
  LONG cx = w->rect.right - w->rect.left - in.left - in.right;
  LONG cy = w->rect.bottom - w->rect.top - in.top - in.bottom;
  return SIZE{std::max<LONG>(cx, 0), std::max<LONG>(cy, 0)};
}

/* The screen position of the window's top-left corner. */
static POINT window_origin(const Win* w) {
  POINT p{w->rect.left, w->rect.top};
  if ((w->style & WS_CHILD) && w->parent) {
    POINT o = client_origin(win(w->parent));
    p.x += o.x;
    p.y += o.y;
  }
  return p;
}

POINT client_origin(const Win* w) {
  if (!w) return POINT{0, 0};
  POINT p = window_origin(w);
  Insets in = insets_of(w);
  return POINT{p.x + in.left, p.y + in.top};
}

BOOL GetClientRect(HWND window, RECT* rect) {
  Win* w = win(window);
  if (!w || !rect) return FALSE;
  SIZE s = client_size(w);
  *rect = RECT{0, 0, s.cx, s.cy};
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  Win* w = win(window);
  if (!w || !rect) return FALSE;
  POINT p = window_origin(w);
  *rect = RECT{p.x, p.y, p.x + w->rect.right - w->rect.left, p.y + w->rect.bottom - w->rect.top};
  return TRUE;
}

BOOL ClientToScreen(HWND window, POINT* pt) {
  Win* w = win(window);
  if (!w || !pt) return FALSE;
  POINT o = client_origin(w);
  pt->x += o.x;
  pt->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND window, POINT* pt) {
  Win* w = win(window);
  if (!w || !pt) return FALSE;
  POINT o = client_origin(w);
  pt->x -= o.x;
  pt->y -= o.y;
  return TRUE;
}

/* NULL stands for the screen. Answers the offset in its low word (x) and high word (y). */
int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from && !ClientToScreen(from, &a)) return 0;
  if (to && !ClientToScreen(to, &b)) return 0;
  int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; pts && i < count; i++) {
    pts[i].x += dx;
    pts[i].y += dy;
  }
  return MAKELONG(dx, dy);
}

/* ---- Sending ------------------------------------------------------------------------- */

static void log_sent(Win* w, UINT msg, WPARAM wp, LPARAM lp) {
  if (w->logging) w->sent.push_back(MSG{w->handle, msg, wp, lp, GetTickCount(), {0, 0}});
}

/* Delivers a message to the window procedure; 0 for a window that does not exist. The
 * window may be gone when this returns: callers look it up again. */
LRESULT deliver(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  Win* w = win(window);
  if (!w) return 0;
  log_sent(w, msg, wp, lp);
  WNDPROC proc = w->proc;
  return proc(window, msg, wp, lp);
}

LRESULT SendMessageW(HWND window, UINT msg, WPARAM w, LPARAM l) {
  return deliver(window, msg, w, l);
}

LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT msg, WPARAM w, LPARAM l) {
  return proc ? proc(window, msg, w, l) : 0;
}

/* ---- Creation ------------------------------------------------------------------------ */

static HWND top_level_of(HWND h) {
  Win* w = win(h);
  while (w && (w->style & WS_CHILD) && w->parent) w = win(w->parent);
  return w ? w->handle : nullptr;
}

/* The sibling list that holds the window: its parent's children, or the top-level list. */
std::vector<HWND>& siblings_of(Win* w) {
  if ((w->style & WS_CHILD) && w->parent) return win(w->parent)->children;
  return wm().topLevel;
}

static void unlink(Win* w) {
  auto& list = siblings_of(w);
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
}

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR name, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menuOrId, HINSTANCE instance,
                     void* param) {
  Cls* c = find_class(className);
  if (!c) return nullptr;
  if (parent && !win(parent)) return nullptr;
  if ((style & WS_CHILD) && !parent) return nullptr;
  WM& m = wm();
  auto owned = std::make_unique<Win>();
  Win* w = owned.get();
  w->handle = reinterpret_cast<HWND>(uintptr_t(m.nextHandle));
  m.nextHandle += 4;
  w->cls = c;
  w->proc = c->info.lpfnWndProc;
  w->style = style & ~WS_VISIBLE; /* shown at the end */
  w->exStyle = exStyle;
  w->instance = instance;
  w->extra.assign(size_t(c->info.cbWndExtra + 3) / 4, 0);
  if (style & WS_CHILD) {
    w->parent = parent;
    w->id = UINT(uintptr_t(menuOrId));
  } else {
    w->owner = parent ? top_level_of(parent) : nullptr;
  }
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) {
    width = (style & WS_CHILD) ? 0 : GetSystemMetrics(SM_CXSCREEN);
    height = (style & WS_CHILD) ? 0 : GetSystemMetrics(SM_CYSCREEN);
  }
  w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
  HWND h = w->handle;
  c->windows++;
  m.windows[uintptr_t(h)] = std::move(owned);
  auto& list = siblings_of(w);
  list.insert(list.begin(), h); /* new windows come on top of their siblings */

  CREATESTRUCTW cs{param, instance, menuOrId, parent, height, width, y, x, LONG(style),
                   name,  className, exStyle};
  if (!deliver(h, WM_NCCREATE, 0, LPARAM(&cs)) || !win(h)) {
    DestroyWindow(h);
    return nullptr;
  }
  if (deliver(h, WM_CREATE, 0, LPARAM(&cs)) == -1 || !win(h)) {
    DestroyWindow(h);
    return nullptr;
  }
  w = win(h);
  SIZE s = client_size(w);
  deliver(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s.cx, s.cy));
  if (!win(h)) return nullptr;
  deliver(h, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
  if (!win(h)) return nullptr;
  if (style & WS_VISIBLE) ShowWindow(h, SW_SHOW);
  return win(h) ? h : nullptr;
}

HWND CreateWindowW(LPCWSTR className, LPCWSTR name, DWORD style, int x, int y, int width,
                   int height, HWND parent, HMENU menuOrId, HINSTANCE instance, void* param) {
  return CreateWindowExW(0, className, name, style, x, y, width, height, parent, menuOrId,
                         instance, param);
}

/* ---- Destruction --------------------------------------------------------------------- */

static bool within(HWND inner, HWND outer) {
  for (Win* w = win(inner); w; w = (w->style & WS_CHILD) ? win(w->parent) : nullptr)
    if (w->handle == outer) return true;
  return false;
}

/* WM_DESTROY to the window, then to its children from the top down, all before any
 * WM_NCDESTROY. */
static void send_destroy(HWND h) {
  if (!win(h)) return;
  deliver(h, WM_DESTROY, 0, 0);
  Win* w = win(h);
  if (!w) return;
  for (HWND k : std::vector<HWND>(w->children)) {
    Win* kw = win(k);
    if (kw && !kw->destroying) {
      kw->destroying = true;
      send_destroy(k);
    }
  }
}

/* WM_NCDESTROY to the children first, the window last. */
static void send_nc_destroy(HWND h) {
  Win* w = win(h);
  if (!w) return;
  for (HWND k : std::vector<HWND>(w->children)) send_nc_destroy(k);
  deliver(h, WM_NCDESTROY, 0, 0);
}

/* Frees the window record and its children's; called after the messages. */
static void free_tree(HWND h) {
  Win* w = win(h);
  if (!w) return;
  std::vector<HWND> kids = w->children;
  for (HWND k : kids) free_tree(k);
  w = win(h);
  if (!w) return;
  WM& m = wm();
  if (m.focus == h) m.focus = nullptr; /* a destroy handler may have set them again */
  if (m.capture == h) m.capture = nullptr;
  if (m.active == h) m.active = nullptr;
  wm_forget_window(h);
  unlink(w);
  w->cls->windows--;
  if (w->surface) cairo_surface_destroy(w->surface);
  m.windows.erase(uintptr_t(h));
}

/* Destroys the window: its owned pop-ups first, then the focus and capture leave it
 * (WM_KILLFOCUS with no next window), then the destroy messages, then the records. Answers
 * FALSE for a window that does not exist or is being destroyed already. */
BOOL DestroyWindow(HWND window) {
  Win* w = win(window);
  if (!w || w->destroying) return FALSE;
  w->destroying = true;
  WM& m = wm();
  std::vector<HWND> owned;
  for (auto& [key, other] : m.windows)
    if (other->owner == window && !other->destroying) owned.push_back(other->handle);
  for (HWND o : owned) DestroyWindow(o);
  if (m.focus && within(m.focus, window)) {
    HWND lost = m.focus;
    m.focus = nullptr;
    deliver(lost, WM_KILLFOCUS, 0, 0);
  }
  if (m.capture && within(m.capture, window)) {
    HWND lost = m.capture;
    m.capture = nullptr;
    deliver(lost, WM_CAPTURECHANGED, 0, 0);
  }
  if (m.active == window) m.active = nullptr;
  send_destroy(window);
  send_nc_destroy(window);
  free_tree(window);
  return TRUE;
}

BOOL IsWindow(HWND window) {
  return win(window) != nullptr;
}

int qx_live_window_count(void) {
  return int(wm().windows.size());
}

/* ---- Window words -------------------------------------------------------------------- */

/* Extra words are addressed by byte offsets in steps of 4, each holding a pointer-sized
 * value; an offset outside the class's extra bytes answers 0 and stores nothing. */
static LONG_PTR* extra_word(Win* w, int index) {
  if (index < 0 || index % 4 != 0 || size_t(index / 4) >= w->extra.size()) return nullptr;
  return &w->extra[size_t(index / 4)];
}

LONG_PTR GetWindowLongPtrW(HWND window, int index) {
  Win* w = win(window);
  if (!w) return 0;
  switch (index) {
    case GWLP_WNDPROC: return LONG_PTR(w->proc);
    case GWLP_HINSTANCE: return LONG_PTR(w->instance);
    case GWLP_HWNDPARENT: return LONG_PTR((w->style & WS_CHILD) ? w->parent : w->owner);
    case GWLP_ID: return LONG_PTR(w->id);
    case GWL_STYLE: return LONG_PTR(LONG(w->style));
    case GWL_EXSTYLE: return LONG_PTR(LONG(w->exStyle));
    case GWLP_USERDATA: return w->userData;
  }
  LONG_PTR* word = extra_word(w, index);
  return word ? *word : 0;
}

/* Changing GWL_STYLE takes effect at once for the scroll bar bits (the client area is
 * recomputed, WM_SIZE follows) and the visible bit is not changed here. */
LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value) {
  Win* w = win(window);
  if (!w) return 0;
  LONG_PTR old = GetWindowLongPtrW(window, index);
  switch (index) {
    case GWLP_WNDPROC:
      if (!value) return 0;
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_HINSTANCE: w->instance = reinterpret_cast<HINSTANCE>(value); return old;
    case GWLP_ID: w->id = UINT(value); return old;
    case GWL_STYLE: {
      DWORD keep = w->style & WS_VISIBLE;
      SIZE before = client_size(w);
      w->style = (DWORD(value) & ~WS_VISIBLE) | keep;
      SIZE after = client_size(w);
      if (before.cx != after.cx || before.cy != after.cy) size_changed(window);
      return old;
    }
    case GWL_EXSTYLE: w->exStyle = DWORD(value); return old;
    case GWLP_USERDATA: w->userData = value; return old;
    case GWLP_HWNDPARENT: return old;
  }
  LONG_PTR* word = extra_word(w, index);
  if (!word) return 0;
  *word = value;
  return old;
}

LONG GetWindowLongW(HWND window, int index) {
  return LONG(GetWindowLongPtrW(window, index));
}

LONG SetWindowLongW(HWND window, int index, LONG value) {
  return LONG(SetWindowLongPtrW(window, index, value));
}

/* ---- Properties ---------------------------------------------------------------------- */

BOOL SetPropW(HWND window, LPCWSTR name, HANDLE value) {
  Win* w = win(window);
  if (!w || !name) return FALSE;
  w->props[name_key(name)] = value;
  return TRUE;
}

HANDLE GetPropW(HWND window, LPCWSTR name) {
  Win* w = win(window);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name_key(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropW(HWND window, LPCWSTR name) {
  Win* w = win(window);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name_key(name));
  if (it == w->props.end()) return nullptr;
  HANDLE v = it->second;
  w->props.erase(it);
  return v;
}

/* ---- Family -------------------------------------------------------------------------- */

HWND GetParent(HWND window) {
  Win* w = win(window);
  if (!w) return nullptr;
  if (w->style & WS_CHILD) return w->parent;
  return (w->style & WS_POPUP) ? w->owner : nullptr;
}

/* The window keeps its position numbers, now relative to the new parent (NULL: the
 * screen); it comes on top of its new siblings. */
HWND SetParent(HWND window, HWND parent) {
  Win* w = win(window);
  if (!w || (parent && (!win(parent) || within(parent, window)))) return nullptr;
  HWND old = (w->style & WS_CHILD) ? w->parent : nullptr;
  unlink(w);
  w->parent = parent;
  if (parent) w->style |= WS_CHILD;
  else w->style &= ~WS_CHILD;
  auto& list = siblings_of(w);
  list.insert(list.begin(), window);
  return old;
}

BOOL IsChild(HWND parent, HWND window) {
  return window != parent && within(window, parent);
}

HWND GetWindow(HWND window, UINT relation) {
  Win* w = win(window);
  if (!w) return nullptr;
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  auto& list = siblings_of(w);
  auto it = std::find(list.begin(), list.end(), window);
  switch (relation) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it + 1 == list.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? nullptr : *(it - 1);
  }
  return nullptr;
}

HWND GetDlgItem(HWND parent, int id) {
  Win* w = win(parent);
  if (!w) return nullptr;
  for (HWND k : w->children)
    if (win(k)->id == UINT(id)) return k;
  return nullptr;
}

int GetDlgCtrlID(HWND window) {
  Win* w = win(window);
  return w ? int(w->id) : 0;
}

/* The deepest visible and enabled window under a screen point, top of the z-order first. */
static HWND hit(const std::vector<HWND>& list, POINT pt) {
  for (HWND h : list) {
    Win* w = win(h);
    if (!(w->style & WS_VISIBLE)) continue;
    RECT r;
    GetWindowRect(h, &r);
    if (!PtInRect(&r, pt)) continue;
    if (w->style & WS_DISABLED) return nullptr;
    POINT o = client_origin(w);
    SIZE s = client_size(w);
    RECT client{o.x, o.y, o.x + s.cx, o.y + s.cy};
    if (PtInRect(&client, pt))
      if (HWND inner = hit(w->children, pt)) return inner;
    return h;
  }
  return nullptr;
}

HWND WindowFromPoint(POINT screen) {
  return hit(wm().topLevel, screen);
}

HWND ChildWindowFromPoint(HWND parent, POINT client) {
  Win* w = win(parent);
  if (!w) return nullptr;
  SIZE s = client_size(w);
  if (client.x < 0 || client.y < 0 || client.x >= s.cx || client.y >= s.cy) return nullptr;
  for (HWND k : w->children) {
    Win* kw = win(k);
    if (PtInRect(&kw->rect, client)) return k;
  }
  return parent;
}

/* ---- Position, size, visibility ------------------------------------------------------ */

/* The client size changed: the surface follows and WM_SIZE tells the window. */
void size_changed(HWND h) {
  Win* w = win(h);
  if (!w) return;
  SIZE s = client_size(w);
  if (w->surface) {
    int oldW = cairo_image_surface_get_width(w->surface);
    int oldH = cairo_image_surface_get_height(w->surface);
    if (oldW != std::max<LONG>(s.cx, 1) || oldH != std::max<LONG>(s.cy, 1)) {
      cairo_surface_t* fresh = new_surface(s.cx, s.cy);   /* NULL: the window has none */
      if (fresh) {
        cairo_t* cr = cairo_create(fresh);
        cairo_set_source_surface(cr, w->surface, 0, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
      }
      cairo_surface_destroy(w->surface);
      w->surface = fresh;
    }
  }
  Region clip;
  region_set(clip, RECT{0, 0, s.cx, s.cy});
  region_combine(w->update, w->update, clip, RGN_AND);
  deliver(h, WM_SIZE, SIZE_RESTORED, MAKELPARAM(s.cx, s.cy));
}

bool surface_fits(LONG cx, LONG cy) {
  const int64_t side = 16384, pixels = int64_t(1) << 26;
  return cx <= side && cy <= side && int64_t(std::max<LONG>(cx, 1)) * std::max<LONG>(cy, 1) <= pixels;
}

cairo_surface_t* new_surface(LONG cx, LONG cy) {
  if (!surface_fits(cx, cy)) return nullptr;
  cairo_surface_t* s =
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, std::max<LONG>(cx, 1), std::max<LONG>(cy, 1));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {   /* out of memory */
    cairo_surface_destroy(s);
    return nullptr;
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

static void set_rect(HWND h, RECT r, bool repaint) {
  Win* w = win(h);
  if (!w) return;
  bool moved = r.left != w->rect.left || r.top != w->rect.top;
  bool sized = (r.right - r.left) != (w->rect.right - w->rect.left) ||
               (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
  w->rect = r;
  if (sized) size_changed(h);
  if (moved && win(h)) deliver(h, WM_MOVE, 0, MAKELPARAM(r.left, r.top));
  if (repaint && (sized || moved) && win(h)) InvalidateRect(h, nullptr, TRUE);
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (!win(window)) return FALSE;
  set_rect(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)}, repaint);
  return TRUE;
}

static void restack(Win* w, HWND after) {
  auto& list = siblings_of(w);
  list.erase(std::remove(list.begin(), list.end(), w->handle), list.end());
  if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
    list.insert(list.begin(), w->handle);
  } else if (after == HWND_BOTTOM) {
    list.push_back(w->handle);
  } else {
    auto it = std::find(list.begin(), list.end(), after);
    list.insert(it == list.end() ? list.begin() : it + 1, w->handle);
  }
}

BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Win* w = win(window);
  if (!w) return FALSE;
  if (!(flags & SWP_NOZORDER)) restack(w, after);
  RECT r = w->rect;
  if (!(flags & SWP_NOMOVE)) OffsetRect(&r, x - r.left, y - r.top);
  if (!(flags & SWP_NOSIZE)) {
    r.right = r.left + std::max(cx, 0);
    r.bottom = r.top + std::max(cy, 0);
  }
  if (flags & SWP_FRAMECHANGED) size_changed(window);
  set_rect(window, r, !(flags & SWP_NOREDRAW));
  if (flags & SWP_SHOWWINDOW) ShowWindow(window, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(window, SW_HIDE);
  return TRUE;
}

/* Hiding a window that holds the focus moves the focus to its parent (none for a top-level
 * window). Showing invalidates it whole. */
BOOL ShowWindow(HWND window, int command) {
  Win* w = win(window);
  if (!w) return FALSE;
  BOOL was = (w->style & WS_VISIBLE) != 0;
  bool show = command != SW_HIDE;
  if (bool(was) == show) return was;
  deliver(window, WM_SHOWWINDOW, show, 0);
  if (!(w = win(window))) return was;
  if (show) {
    w->style |= WS_VISIBLE;
    InvalidateRect(window, nullptr, TRUE);
    if (command == SW_SHOW || command == SW_SHOWNORMAL) {
      if (!(w->style & WS_CHILD)) wm().active = window;
    }
  } else {
    w->style &= ~WS_VISIBLE;
    region_set(w->update, RECT{0, 0, 0, 0});
    WM& m = wm();
    if (m.focus && within(m.focus, window)) SetFocus((w->style & WS_CHILD) ? w->parent : nullptr);
  }
  return was;
}

BOOL IsWindowVisible(HWND window) {
  for (Win* w = win(window); w; w = (w->style & WS_CHILD) ? win(w->parent) : nullptr)
    if (!(w->style & WS_VISIBLE) || !w->redraw) return FALSE;
  return win(window) != nullptr;
}

/* Disabling the window that holds the focus takes the focus away. */
BOOL EnableWindow(HWND window, BOOL enable) {
  Win* w = win(window);
  if (!w) return FALSE;
  BOOL wasDisabled = (w->style & WS_DISABLED) != 0;
  if (bool(enable) == !wasDisabled) return wasDisabled;
  if (enable) w->style &= ~WS_DISABLED;
  else w->style |= WS_DISABLED;
  WM& m = wm();
  if (!enable && m.focus && within(m.focus, window)) SetFocus(nullptr);
  deliver(window, WM_ENABLE, enable != FALSE, 0);
  return wasDisabled;
}

BOOL IsWindowEnabled(HWND window) {
  Win* w = win(window);
  return w && !(w->style & WS_DISABLED);
}

BOOL SetWindowTextW(HWND window, LPCWSTR text) {
  return win(window) ? BOOL(deliver(window, WM_SETTEXT, 0, LPARAM(text))) : FALSE;
}

int GetWindowTextW(HWND window, LPWSTR buf, int max) {
  if (!buf || max < 1) return 0;
  buf[0] = 0;
  return win(window) ? int(deliver(window, WM_GETTEXT, WPARAM(max), LPARAM(buf))) : 0;
}

int GetWindowTextLengthW(HWND window) {
  return win(window) ? int(deliver(window, WM_GETTEXTLENGTH, 0, 0)) : 0;
}

/* ---- Focus, activation, capture ------------------------------------------------------ */

/* WM_KILLFOCUS goes to the old window with the new one in wParam, then WM_SETFOCUS to the
 * new one with the old one, unless the first handler moved the focus elsewhere. */
HWND SetFocus(HWND window) {
  WM& m = wm();
  if (window && !win(window)) return nullptr;
  HWND old = m.focus;
  if (old == window) return old;
  m.focus = window;
  if (window) m.active = top_level_of(window);
  if (old && win(old)) deliver(old, WM_KILLFOCUS, WPARAM(window), 0);
  if (window && m.focus == window && win(window)) deliver(window, WM_SETFOCUS, WPARAM(old), 0);
  return old;
}

HWND GetFocus(void) {
  return wm().focus;
}

HWND GetActiveWindow(void) {
  return wm().active;
}

HWND SetActiveWindow(HWND window) {
  WM& m = wm();
  HWND old = m.active;
  if (window && !win(window)) return nullptr;
  m.active = window ? top_level_of(window) : nullptr;
  if (old != m.active) {
    if (old) deliver(old, WM_ACTIVATE, 0, LPARAM(m.active));
    if (m.active) deliver(m.active, WM_ACTIVATE, 1, LPARAM(old));
  }
  return old;
}

HWND SetCapture(HWND window) {
  WM& m = wm();
  if (!win(window)) return nullptr;
  HWND old = m.capture;
  m.capture = window;
  if (old && old != window) deliver(old, WM_CAPTURECHANGED, 0, LPARAM(window));
  return old;
}

BOOL ReleaseCapture(void) {
  WM& m = wm();
  HWND old = m.capture;
  m.capture = nullptr;
  if (old) deliver(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND GetCapture(void) {
  return wm().capture;
}

/* ---- Invalidation and painting ------------------------------------------------------- */

static void invalidate(HWND h, const RECT* rect, BOOL erase) {
  Win* w = win(h);
  if (!w || !IsWindowVisible(h)) return;
  SIZE s = client_size(w);
  RECT client{0, 0, s.cx, s.cy}, r = client;
  if (rect) IntersectRect(&r, rect, &client);
  if (rect_empty(r)) return;
  region_add(w->update, r);
  if (erase) w->erase = true;
  if (w->logging) w->invalid.push_back(r);
  if (w->style & WS_CLIPCHILDREN) return;
  for (HWND k : w->children) {
    Win* kw = win(k);
    Insets in = insets_of(kw);
    RECT inner = r;
    OffsetRect(&inner, -(kw->rect.left + in.left), -(kw->rect.top + in.top));
    invalidate(k, &inner, erase);
  }
}

/* Ignored for a hidden window and while redrawing is off (WM_SETREDRAW FALSE); a NULL
 * window invalidates every window. */
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase) {
  if (!window) {
    for (HWND h : std::vector<HWND>(wm().topLevel)) invalidate(h, nullptr, erase);
    return TRUE;
  }
  if (!win(window)) return FALSE;
  invalidate(window, rect, erase);
  return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect) {
  Win* w = win(window);
  if (!w) return FALSE;
  if (rect) region_subtract(w->update, *rect);
  else w->update.rects.clear();
  if (w->update.rects.empty()) w->erase = false;
  return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL) {
  Win* w = win(window);
  if (!w) return FALSE;
  RECT box = region_box(w->update);
  if (rect) *rect = box;
  return !rect_empty(box);
}

/* Clips the device context to the update region, erases (WM_ERASEBKGND) when asked, and
 * validates the window. fErase tells whether the erase is still to be done. */
HDC BeginPaint(HWND window, PAINTSTRUCT* ps) {
  Win* w = win(window);
  if (!w || !ps) return nullptr;
  Region clip = w->update;
  bool erase = w->erase;
  w->update.rects.clear();
  w->erase = false;
  w->begin_paints++;
  *ps = PAINTSTRUCT{};
  ps->rcPaint = region_box(clip);
  HDC dc = gdi_window_dc(window, &clip);
  ps->hdc = dc;
  if (erase) ps->fErase = deliver(window, WM_ERASEBKGND, WPARAM(dc), 0) == 0;
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* ps) {
  if (!ps || !ps->hdc) return FALSE;
  (void)window;
  gdi_release_window_dc(ps->hdc);
  return TRUE;
}

LRESULT deliver_paint(HWND h, WPARAM wp, LPARAM lp) {
  Win* w = win(h);
  unsigned begun = w ? w->begin_paints : 0;
  LRESULT r = deliver(h, WM_PAINT, wp, lp);
  if ((w = win(h)) && w->begin_paints == begun) ValidateRect(h, nullptr);
  return r;
}

/* Sends WM_PAINT when the window has something to paint. */
void paint_now(HWND h) {
  Win* w = win(h);
  if (!w || w->update.rects.empty() || !IsWindowVisible(h)) return;
  deliver_paint(h, 0, 0);
}

BOOL UpdateWindow(HWND window) {
  if (!win(window)) return FALSE;
  paint_now(window);
  Win* w = win(window);
  if (!w) return TRUE;
  for (HWND k : std::vector<HWND>(w->children)) UpdateWindow(k);
  return TRUE;
}

/* ---- Logs ---------------------------------------------------------------------------- */

void qx_window_log(HWND window, BOOL on) {
  if (Win* w = win(window)) w->logging = on != FALSE;
}

int qx_window_sent_count(HWND window, UINT msg) {
  Win* w = win(window);
  if (!w) return 0;
  int n = 0;
  for (const MSG& m : w->sent) n += (msg == 0 || m.message == msg);
  return n;
}

BOOL qx_window_sent(HWND window, int index, MSG* out) {
  Win* w = win(window);
  if (!w || index < 0 || size_t(index) >= w->sent.size() || !out) return FALSE;
  *out = w->sent[size_t(index)];
  return TRUE;
}

int qx_window_invalid_count(HWND window) {
  Win* w = win(window);
  return w ? int(w->invalid.size()) : 0;
}

BOOL qx_window_invalid(HWND window, int index, RECT* out) {
  Win* w = win(window);
  if (!w || index < 0 || size_t(index) >= w->invalid.size() || !out) return FALSE;
  *out = w->invalid[size_t(index)];
  return TRUE;
}

void qx_window_log_clear(HWND window) {
  if (Win* w = win(window)) {
    w->sent.clear();
    w->invalid.clear();
  }
}

/* ---- Hooks for GDI ------------------------------------------------------------------- */

cairo_surface_t* wm_client_surface(HWND window, int* width, int* height) {
  Win* w = win(window);
  if (!w) return nullptr;
  SIZE s = client_size(w);
  if (!w->surface) w->surface = new_surface(s.cx, s.cy);   /* NULL: too large to have one */
  if (width) *width = s.cx;
  if (height) *height = s.cy;
  return w->surface;
}

bool wm_keeps_calls(HWND window) {
  Win* w = win(window);
  return w && w->logging;
}

/* Kept only while the window's log is on, so a long-running window does not grow. */
void wm_keep_calls(HWND window, std::vector<std::u16string>& calls) {
  Win* w = win(window);
  if (!w || !w->logging) return;
  for (auto& c : calls) w->calls.push_back(std::move(c));
  calls.clear();
}

HBRUSH wm_class_brush(HWND window) {
  Win* w = win(window);
  return w ? w->cls->info.hbrBackground : nullptr;
}

int qx_window_call_count(HWND window) {
  Win* w = win(window);
  return w ? int(w->calls.size()) : 0;
}

LPCWSTR qx_window_call(HWND window, int index) {
  Win* w = win(window);
  if (!w || index < 0 || size_t(index) >= w->calls.size()) return nullptr;
  return w->calls[size_t(index)].c_str();
}

void qx_window_calls_clear(HWND window) {
  if (Win* w = win(window)) w->calls.clear();
}
