/* control_edit.cpp - the standard control "edit": single and multi-line text, selection,
 * limit, modify flag, undo, the clipboard, caret scrolling and painting. */
#include <algorithm>

#include "controls_internal.h"

/* ---- Edit ----------------------------------------------------------------------------- */

struct EditState : CtlData {
  // The anchor stays put while the caret moves, so it may lie on either side of it; sel_lo and
  // sel_hi give the ordered ends. Equal values mean that nothing is selected.
  size_t anchor = 0, caret = 0;     /* selection: from anchor to caret */
  size_t limit = 30000;             /* most units the text may hold */
  bool modified = false;
  HFONT font = nullptr;             /* WM_SETFONT; NULL: the system font */
  int marginLeft = 1, marginRight = 1;
  int scrollX = 0;                  /* pixels scrolled off on the left */
  int firstLine = 0;                /* first visible line */
  std::u16string undoText;          /* text before the last change */
  size_t undoCaret = 0;
  // Guards undoText and undoCaret, which keep stale values while this is false.
  bool canUndo = false;
  bool tracking = false;            /* the mouse extends the selection */
};

// A reference into the window itself, not a copy: it follows every edit, and h must be a live
// window.
static std::u16string& text_of(HWND h) {
  return win(h)->text;
}

static size_t sel_lo(const EditState* e) {
  return std::min(e->anchor, e->caret);
}

static size_t sel_hi(const EditState* e) {
  return std::max(e->anchor, e->caret);
}

/* Start indexes of the lines (multi-line: split at CR LF, CR or LF). */
static std::vector<size_t> line_starts(HWND h) {
  const std::u16string& t = text_of(h);
  std::vector<size_t> starts{0};
  if (!(win(h)->style & ES_MULTILINE)) return starts;
  for (size_t i = 0; i < t.size(); i++) {
    if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') i++;
    else if (t[i] != u'\n' && t[i] != u'\r') continue;
    starts.push_back(i + 1);
  }
  return starts;
}

static size_t line_of(HWND h, size_t index) {
  std::vector<size_t> s = line_starts(h);
  return size_t(std::upper_bound(s.begin(), s.end(), index) - s.begin()) - 1;
}

/* Length of a line without its break. */
static size_t line_length(HWND h, size_t line) {
  std::vector<size_t> s = line_starts(h);
  const std::u16string& t = text_of(h);
  // Begins at the next line's start and steps back over the break, stopping at the line's own
  // start so that an empty line yields 0. The line number must be in range.
  size_t end = line + 1 < s.size() ? s[line + 1] : t.size();
  while (end > s[line] && (t[end - 1] == u'\n' || t[end - 1] == u'\r')) end--;
  return end - s[line];
}

/* Replaces the selection with text, as far as the limit lets it; answers whether anything
 * changed. EN_MAXTEXT when text had to be cut. */
static bool replace_selection(HWND h, EditState* e, std::u16string text, bool notify) {
  Win* w = win(h);
  if (w->style & ES_UPPERCASE) CharUpperBuffW(text.data(), DWORD(text.size()));
  if (w->style & ES_LOWERCASE) CharLowerBuffW(text.data(), DWORD(text.size()));
  std::u16string& t = w->text;
  size_t lo = sel_lo(e), hi = sel_hi(e);
  // Room is what the limit leaves once the selection is gone: limit 10, 8 units of text and 3
  // selected leave 5. The comparison comes first because the unsigned subtraction would wrap when
  // the text already exceeds the limit.
  size_t room = e->limit > t.size() - (hi - lo) ? e->limit - (t.size() - (hi - lo)) : 0;
  bool cut = text.size() > room;
  if (cut) text.resize(room);
  if (cut && notify) notify_parent(h, EN_MAXTEXT);
  // The EN_MAXTEXT handler may have destroyed the window.
  if (!(w = win(h))) return false;
  // Nothing to insert and nothing to remove: the undo text, the modify flag and the parent are
  // left alone.
  if (text.empty() && lo == hi) return false;
  // There is one level of undo, holding the whole text, and it must be saved before the
  // replacement.
  e->undoText = t;
  e->undoCaret = e->caret;
  e->canUndo = true;
  t.replace(lo, hi - lo, text);
  e->anchor = e->caret = lo + text.size();
  e->modified = true;
  InvalidateRect(h, nullptr, TRUE);
  if (notify) {
    notify_parent(h, EN_UPDATE);
    notify_parent(h, EN_CHANGE);
  }
  return true;
}

static HFONT edit_font(EditState* e) {
  return e->font ? e->font : static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

/* The average character width of the edit's font: the step of a horizontal line scroll. */
static int ave_char_width(HWND h, EditState* e) {
  HDC dc = GetDC(h);
  // The font must be selected before measuring, since a fresh DC does not carry the edit's own;
  // the old one goes back before the DC is released.
  HGDIOBJ old = SelectObject(dc, edit_font(e));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  // At least 1, so that a horizontal scroll step always moves.
  return std::max<int>(int(tm.tmAveCharWidth), 1);
}

/* Pixel x of index within its line, and the line's top, in client coordinates. */
static POINT pos_of_char(HWND h, EditState* e, size_t index) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, edit_font(e));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  size_t line = line_of(h, index);
  // Only the part of the line before index is measured, so the start of a line yields a zero
  // width. Scrolling is already taken off the result, which may therefore be negative or lie
  // beyond the client area.
  size_t start = line_starts(h)[line];
  SIZE sz{0, 0};
  GetTextExtentPoint32W(dc, text_of(h).c_str() + start, int(index - start), &sz);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return POINT{e->marginLeft + sz.cx - e->scrollX, LONG(int(line) - e->firstLine) * tm.tmHeight};
}

/* The index nearest to client point pt. */
static size_t char_at(HWND h, EditState* e, POINT pt) {
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, edit_font(e));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  std::vector<size_t> starts = line_starts(h);
  // Points above the first line or below the last are taken to the nearest existing line, so a
  // drag outside the control still finds an index.
  int line = std::clamp(e->firstLine + int(pt.y / std::max<LONG>(tm.tmHeight, 1)), 0, int(starts.size()) - 1);
  size_t start = starts[size_t(line)], len = line_length(h, size_t(line));
  // Turns the client x into a distance from the start of the line, the reverse of the sum in
  // pos_of_char.
  int x = pt.x - e->marginLeft + e->scrollX;
  size_t best = start;
  int prev = 0;
  for (size_t i = 1; i <= len; i++) {
    SIZE sz;
    GetTextExtentPoint32W(dc, text_of(h).c_str() + start, int(i), &sz);
    // The boundary between two indexes is the middle of a character. With characters 6 pixels
    // wide, x 2 gives the line's start, x 4 the index after the first character, and x 9 the one
    // after the second.
    if (x >= (prev + sz.cx) / 2) best = start + i;
    prev = sz.cx;
  }
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return best;
}

/* Scrolls so that the caret shows. */
static void scroll_to_caret(HWND h, EditState* e) {
  RECT r;
  GetClientRect(h, &r);
  POINT p = pos_of_char(h, e, e->caret);
  int width = r.right - e->marginLeft - e->marginRight;
  // The position already includes the scroll, so the overshoot is the correction. With a client
  // width of 100 and margins of 1, a caret at x 120 lies 21 beyond the right edge at 99 and
  // scrolls by 21; one at x -9 scrolls back by 10.
  if (p.x < e->marginLeft) e->scrollX -= e->marginLeft - p.x;
  else if (p.x > e->marginLeft + width) e->scrollX += p.x - (e->marginLeft + width);
  e->scrollX = std::max(e->scrollX, 0);
  size_t line = line_of(h, e->caret);
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, edit_font(e));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  int visible = std::max<LONG>(1, r.bottom / std::max<LONG>(tm.tmHeight, 1));
  if (int(line) < e->firstLine) e->firstLine = int(line);
  else if (int(line) >= e->firstLine + visible) e->firstLine = int(line) - visible + 1;
}

/* After the edit's size or font changed: no more is scrolled off on the left than the
 * caret's line needs to show its end (a text that now fits shows whole), then the caret is
 * brought into view. */
static void settle_scroll(HWND h, EditState* e) {
  RECT r;
  GetClientRect(h, &r);
  int width = r.right - e->marginLeft - e->marginRight;
  size_t line = line_of(h, e->caret), start = line_starts(h)[line];
  POINT end = pos_of_char(h, e, start + line_length(h, line));
  // Taking the scroll and margin back out gives the full width of the line. A text of 120 pixels
  // in a width of 98 may be scrolled by 22 at most, so an older scroll of 60 drops to 22, and to 0
  // once the edit is wide enough.
  int text_width = end.x + e->scrollX - e->marginLeft;
  e->scrollX = std::min(e->scrollX, std::max(text_width - width, 0));
  scroll_to_caret(h, e);
}

// The target is clipped to the end of the text. With extend the anchor stays and the selection
// grows or shrinks; without it the selection collapses to the caret.
static void move_caret(HWND h, EditState* e, size_t to, bool extend) {
  e->caret = std::min(to, text_of(h).size());
  if (!extend) e->anchor = e->caret;
  scroll_to_caret(h, e);
  InvalidateRect(h, nullptr, TRUE);
}

static void edit_key(HWND h, EditState* e, WPARAM vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0;
  const std::u16string& t = text_of(h);
  size_t line = line_of(h, e->caret), start = line_starts(h)[line];
  switch (vk) {
    case VK_LEFT:
      // Without Shift, an arrow key on a selection only collapses it to the end it points to,
      // without a further step.
      if (!shift && e->anchor != e->caret) return move_caret(h, e, sel_lo(e), false);
      // A CR LF pair is crossed as one character, so the caret never stops between its halves.
      if (e->caret > 0) move_caret(h, e, e->caret - ((e->caret >= 2 && t[e->caret - 1] == u'\n' && t[e->caret - 2] == u'\r') ? 2 : 1), shift);
      return;
    case VK_RIGHT:
      if (!shift && e->anchor != e->caret) return move_caret(h, e, sel_hi(e), false);
      if (e->caret < t.size()) move_caret(h, e, e->caret + ((t[e->caret] == u'\r' && e->caret + 1 < t.size() && t[e->caret + 1] == u'\n') ? 2 : 1), shift);
      return;
    case VK_HOME: return move_caret(h, e, start, shift);
    case VK_END: return move_caret(h, e, start + line_length(h, line), shift);
    case VK_UP:
    case VK_DOWN: {
      std::vector<size_t> s = line_starts(h);
      if ((vk == VK_UP && line == 0) || (vk == VK_DOWN && line + 1 >= s.size())) return;
      size_t to = vk == VK_UP ? line - 1 : line + 1;
      // The column is counted in characters, not pixels, and cut to the target line's length. It
      // is not remembered: from column 10 through a line of 4 units, the caret goes on from column
      // 4.
      return move_caret(h, e, s[to] + std::min(e->caret - start, line_length(h, to)), shift);
    }
    case VK_DELETE:
      if (win(h)->style & ES_READONLY) return MessageBeep(0);
      if (e->anchor == e->caret) {
        if (e->caret >= t.size()) return;
        // With nothing selected, the character after the caret is selected first, so that
        // replace_selection removes it.
        e->caret += (t[e->caret] == u'\r' && e->caret + 1 < t.size() && t[e->caret + 1] == u'\n') ? 2 : 1;
      }
      replace_selection(h, e, u"", true);
      return;
  }
}

static void edit_char(HWND h, EditState* e, WCHAR c) {
  Win* w = win(h);
  bool multi = (w->style & ES_MULTILINE) != 0;
  switch (c) {
    // The control codes come before the read-only test so that copying still works there; WM_CUT
    // and WM_PASTE test the style themselves.
    case 3: /* Ctrl+C */ SendMessageW(h, WM_COPY, 0, 0); return;
    case 22: /* Ctrl+V */ SendMessageW(h, WM_PASTE, 0, 0); return;
    case 24: /* Ctrl+X */ SendMessageW(h, WM_CUT, 0, 0); return;
    case 26: /* Ctrl+Z */ SendMessageW(h, WM_UNDO, 0, 0); return;
  }
  if (w->style & ES_READONLY) return MessageBeep(0);
  if (c == 8) {
    if (e->anchor == e->caret) {
      if (e->caret == 0) return;
      const std::u16string& t = text_of(h);
      // Backspace selects the character before the caret by moving the anchor, so the caret saved
      // for undo is the one the user had.
      e->anchor = e->caret - ((e->caret >= 2 && t[e->caret - 1] == u'\n' && t[e->caret - 2] == u'\r') ? 2 : 1);
    }
    replace_selection(h, e, u"", true);
  } else if (c == u'\r') {
    // Enter is stored as CR LF, two units against the limit. A single-line edit drops it, and a
    // tab as well.
    if (multi) replace_selection(h, e, u"\r\n", true);
  } else if (c == u'\t' && multi) {
    replace_selection(h, e, u"\t", true);
  } else if (c >= 0x20) {
    // Filters typed characters only; pasted text and EM_REPLACESEL do not pass here.
    if ((w->style & ES_NUMBER) && (c < u'0' || c > u'9')) return MessageBeep(0);
    replace_selection(h, e, std::u16string(1, c), true);
  }
  // The notifications may have destroyed the window, and e with it.
  if (win(h)) scroll_to_caret(h, e);
}

static void edit_paint(HWND h, EditState* e) {
  Win* w = win(h);
  bool readOnly = (w->style & ES_READONLY) != 0;
  ControlPaint paint(h, readOnly ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, edit_font(e));
  HDC dc = paint.dc;
  const RECT& r = paint.client;
  SetBkMode(dc, TRANSPARENT);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  std::u16string shown = text_of(h);
  // One star for each unit, so line starts and selection indexes still fit the masked copy.
  if (w->style & ES_PASSWORD) std::fill(shown.begin(), shown.end(), u'*');
  std::vector<size_t> starts = line_starts(h);
  bool showSel = GetFocus() == h || (w->style & ES_NOHIDESEL);
  for (size_t line = size_t(e->firstLine); line < starts.size(); line++) {
    int y = int(line - size_t(e->firstLine)) * tm.tmHeight;
    if (y >= r.bottom) break;
    size_t start = starts[line], len = line_length(h, line);
    int x = e->marginLeft - e->scrollX;
    SIZE whole;
    GetTextExtentPoint32W(dc, shown.c_str() + start, int(len), &whole);
    int room = r.right - e->marginLeft - e->marginRight;
    // Alignment applies only while the line fits. With room 98 and a left margin of 1, a line of
    // 40 is centred at x 30; a longer one keeps the left start and its scroll.
    if ((w->style & ES_CENTER) && whole.cx < room) x = e->marginLeft + (room - whole.cx) / 2;
    if ((w->style & ES_RIGHT) && whole.cx < room) x = r.right - e->marginRight - whole.cx;
    ExtTextOutW(dc, x, y, 0, nullptr, shown.c_str() + start, UINT(len), nullptr);
    // Clips the selection to this line, without its break. A line outside the selection gets lo at
    // or above hi and draws no highlight.
    size_t lo = std::max(sel_lo(e), start), hi = std::min(sel_hi(e), start + len);
    if (showSel && lo < hi) {
      SIZE a{0, 0}, b{0, 0};
      GetTextExtentPoint32W(dc, shown.c_str() + start, int(lo - start), &a);
      GetTextExtentPoint32W(dc, shown.c_str() + start, int(hi - start), &b);
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
      // The selected part is drawn a second time over the plain text, and the opaque background is
      // what paints the highlight bar beneath it.
      SetBkMode(dc, OPAQUE);
      ExtTextOutW(dc, x + a.cx, y, 0, nullptr, shown.c_str() + lo, UINT(hi - lo), nullptr);
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    }
  }
}

LRESULT CALLBACK_edit(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  EditState* e = state_of<EditState>(h);
  if (!e) return 0;
  Win* w = win(h);
  switch (msg) {
    case WM_CREATE: {
      std::u16string& t = w->text;
      // Breaks are removed and the parts joined: an initial "a\r\nb" becomes "ab".
      if (!(w->style & ES_MULTILINE)) t.erase(std::remove_if(t.begin(), t.end(), [](char16_t c) { return c == u'\r' || c == u'\n'; }), t.end());
      return 0;
    }
    case WM_SETTEXT: {
      std::u16string& t = w->text;
      t = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      // Cut without EN_MAXTEXT, unlike text that goes through replace_selection.
      if (t.size() > e->limit) t.resize(e->limit);
      e->anchor = e->caret = 0;
      e->scrollX = e->firstLine = 0;
      e->modified = false;
      e->canUndo = false;
      InvalidateRect(h, nullptr, TRUE);
      if (!(w->style & ES_MULTILINE)) notify_parent(h, EN_CHANGE);
      return TRUE;
    }
    case WM_GETDLGCODE:
      // A multi-line edit claims all keys so that a dialog leaves it Enter and Tab.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((w->style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_SETFONT:
      e->font = reinterpret_cast<HFONT>(wp);
      settle_scroll(h, e);
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_SIZE: settle_scroll(h, e); return 0;
    case WM_GETFONT: return LRESULT(e->font);
    case WM_SETFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      notify_parent(h, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(h, nullptr, TRUE);
      notify_parent(h, EN_KILLFOCUS);
      return 0;
    case WM_CHAR: edit_char(h, e, WCHAR(wp)); return 0;
    case WM_KEYDOWN: edit_key(h, e, wp); return 0;
    case WM_LBUTTONDOWN:
      SetFocus(h);
      // The focus change sends notifications to the parent, which may destroy the edit, so the
      // state is looked up again.
      if (!(e = state_of<EditState>(h))) return 0;
      move_caret(h, e, char_at(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}), (wp & MK_SHIFT) != 0);
      e->tracking = true;
      // The capture keeps mouse moves coming when the drag leaves the client area.
      SetCapture(h);
      return 0;
    case WM_MOUSEMOVE:
      if (e->tracking) move_caret(h, e, char_at(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}), true);
      return 0;
    case WM_LBUTTONUP:
      if (e->tracking) {
        e->tracking = false;
        if (GetCapture() == h) ReleaseCapture();
      }
      return 0;
    case WM_PAINT: edit_paint(h, e); return 0;
    case WM_ERASEBKGND: return 1;
    case EM_GETSEL:
      if (wp) *reinterpret_cast<DWORD*>(wp) = DWORD(sel_lo(e));
      if (lp) *reinterpret_cast<DWORD*>(lp) = DWORD(sel_hi(e));
      // Each half of the result holds 16 bits, so larger positions are reported as 0xFFFF; the
      // pointers receive the full values.
      return MAKELONG(std::min<size_t>(sel_lo(e), 0xFFFF), std::min<size_t>(sel_hi(e), 0xFFFF));
    case EM_SETSEL: {
      size_t n = w->text.size();
      intptr_t from = intptr_t(wp), to = intptr_t(lp);
      // Compared as int so that a -1 passed in 32 bits is recognised too. A start of -1 drops the
      // selection where the caret is, and an end of -1 means the end of the text, so 0 and -1
      // select everything. Other values are clipped to the text, and the view does not scroll.
      if (int(from) == -1) {
        e->anchor = e->caret;
      } else {
        e->anchor = std::min(size_t(std::max<intptr_t>(int(from), 0)), n);
        e->caret = int(to) == -1 ? n : std::min(size_t(std::max<intptr_t>(int(to), 0)), n);
      }
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    }
    case EM_REPLACESEL:
      replace_selection(h, e, lp ? reinterpret_cast<LPCWSTR>(lp) : u"", true);
      if ((e = state_of<EditState>(h))) {
        // A zero wParam says the replacement shall not be undoable.
        if (!wp) e->canUndo = false;
        scroll_to_caret(h, e);
      }
      return 0;
    // Zero asks for the largest limit. Text already longer than a new limit is kept; the limit
    // acts on later changes.
    case EM_LIMITTEXT: e->limit = wp ? size_t(wp) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return LRESULT(e->limit);
    case EM_GETMODIFY: return e->modified;
    case EM_SETMODIFY: e->modified = wp != 0; return 0;
    case EM_SETREADONLY:
      if (wp) w->style |= ES_READONLY;
      else w->style &= ~DWORD(ES_READONLY);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case EM_GETLINECOUNT: return LRESULT(line_starts(h).size());
    case EM_LINEINDEX: {
      std::vector<size_t> s = line_starts(h);
      size_t line = int(wp) == -1 ? line_of(h, e->caret) : size_t(wp);
      return line < s.size() ? LRESULT(s[line]) : -1;
    }
    case EM_LINEFROMCHAR: return LRESULT(line_of(h, int(wp) == -1 ? e->caret : std::min(size_t(wp), w->text.size())));
    case EM_LINELENGTH: {
      if (int(wp) == -1) {                /* the unselected units of the lines the selection touches */
        std::vector<size_t> s = line_starts(h);
        size_t first = line_of(h, sel_lo(e)), last = line_of(h, sel_hi(e));
        size_t end = s[last] + line_length(h, last);
        // For "ab\r\ncdef" with units 1 to 5 selected, 1 unit lies before the selection and 3
        // after it, giving 4. The comparison covers a selection ending inside a break, past the
        // line's counted end.
        return LRESULT((sel_lo(e) - s[first]) + (end > sel_hi(e) ? end - sel_hi(e) : 0));
      }
      // wParam is a character index here, not a line number.
      return LRESULT(line_length(h, line_of(h, std::min(size_t(wp), w->text.size()))));
    }
    case EM_GETLINE: {
      std::vector<size_t> s = line_starts(h);
      auto* buf = reinterpret_cast<LPWSTR>(lp);
      if (!buf || wp >= s.size()) return 0;
      // The caller puts the buffer's size into its first WORD, so it must be read before the copy
      // overwrites it. No terminating zero is written.
      size_t max = *reinterpret_cast<WORD*>(buf), len = std::min(line_length(h, wp), max);
      std::copy_n(w->text.c_str() + s[wp], len, buf);
      return LRESULT(len);
    }
    case EM_SCROLLCARET: scroll_to_caret(h, e); InvalidateRect(h, nullptr, TRUE); return TRUE;
    case EM_LINESCROLL: {                 /* lParam lines down (negative: up), wParam characters across */
      if (!(w->style & ES_MULTILINE)) return FALSE;
      int lines = int(line_starts(h).size());
      // The last line may be scrolled up to the top, but not beyond. The caret stays where it is,
      // even out of view.
      e->firstLine = std::clamp(e->firstLine + int(lp), 0, std::max(lines - 1, 0));
      e->scrollX = std::max(e->scrollX + int(wp) * ave_char_width(h, e), 0);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETFIRSTVISIBLELINE: return (w->style & ES_MULTILINE) ? e->firstLine : 0;
    case EM_SETMARGINS:
      if (wp & EC_LEFTMARGIN) e->marginLeft = LOWORD(lp);
      if (wp & EC_RIGHTMARGIN) e->marginRight = HIWORD(lp);
      return 0;
    case EM_GETMARGINS: return MAKELONG(e->marginLeft, e->marginRight);
    case EM_GETRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (r) {
        GetClientRect(h, r);
        r->left += e->marginLeft;
        r->right -= e->marginRight;
      }
      return 0;
    }
    case EM_POSFROMCHAR: {
      // An index equal to the length is accepted and gives the position after the last character.
      if (wp > w->text.size()) return -1;
      POINT p = pos_of_char(h, e, wp);
      return MAKELONG(p.x, p.y);
    }
    case EM_CHARFROMPOS: {
      size_t i = char_at(h, e, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return MAKELONG(i, line_of(h, i));
    }
    case EM_CANUNDO: return e->canUndo;
    case EM_EMPTYUNDOBUFFER: e->canUndo = false; return 0;
    case EM_UNDO:
    case WM_UNDO: {
      if (!e->canUndo) return FALSE;
      // Swapping rather than copying makes the undone text the next undo text, so a second undo
      // brings the change back.
      std::swap(w->text, e->undoText);
      std::swap(e->caret, e->undoCaret);
      e->caret = std::min(e->caret, w->text.size());
      e->anchor = e->caret;
      e->modified = true;
      InvalidateRect(h, nullptr, TRUE);
      notify_parent(h, EN_CHANGE);
      return TRUE;
    }
    case WM_COPY:
      // An empty selection leaves the clipboard as it was, and a password is not copied out.
      if (sel_lo(e) < sel_hi(e) && !(w->style & ES_PASSWORD)) clipboard_put(h, w->text.substr(sel_lo(e), sel_hi(e) - sel_lo(e)));
      return 0;
    case WM_CUT:
    case WM_CLEAR:
      if (w->style & ES_READONLY) return 0;
      if (msg == WM_CUT) SendMessageW(h, WM_COPY, 0, 0);
      if ((e = state_of<EditState>(h)) && sel_lo(e) < sel_hi(e)) replace_selection(h, e, u"", true);
      return 0;
    case WM_PASTE: {
      if (w->style & ES_READONLY) return 0;
      std::u16string text = clipboard_get(h);
      if (!(w->style & ES_MULTILINE)) {
        // A single-line edit takes the pasted text up to its first break only: "a\r\nb" inserts
        // "a".
        size_t end = text.find_first_of(u"\r\n");
        if (end != std::u16string::npos) text.resize(end);
      }
      if ((e = state_of<EditState>(h))) replace_selection(h, e, text, true);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}
