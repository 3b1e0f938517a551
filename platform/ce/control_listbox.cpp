/* control_listbox.cpp - the standard control "listbox": a list of texts with item data, one
 * selected item, keyboard and mouse selection, and painting. */
#include <algorithm>

#include "controls_internal.h"

/* ---- List box ------------------------------------------------------------------------- */

struct ListItem {
  std::u16string text;
  // Opaque to the list, which stores it, hands it back and does not free it.
  LPARAM data = 0;
};

struct ListState : CtlData {
  std::vector<ListItem> items;
  // -1 means no selection. Inserting and deleting adjust the index so that it stays on the same
  // item.
  int current = -1;      /* selected item */
  int top = 0;           /* first visible item */
  int itemHeight = 0;    /* 0: the font's height */
  // Borrowed from the sender of WM_SETFONT and not deleted here.
  HFONT font = nullptr;
};

// A height set by LB_SETITEMHEIGHT wins. Otherwise the font is measured on each call, so a new
// font from WM_SETFONT counts at once with no cached height to refresh.
static int item_height(HWND h, ListState* l) {
  if (l->itemHeight) return l->itemHeight;
  HDC dc = GetDC(h);
  HGDIOBJ old = SelectObject(dc, l->font ? HGDIOBJ(l->font) : GetStockObject(SYSTEM_FONT));
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(h, dc);
  return tm.tmHeight;
}

/* First item from start + 1 (wrapping) whose text begins with (exact: equals) text. */
static int find_item(ListState* l, int start, LPCWSTR text, bool exact) {
  int n = int(l->items.size());
  int len = lstrlenW(text);
  for (int k = 1; k <= n; k++) {
    // Item start itself is tried last: with 5 items, start 3 visits 4, 0, 1, 2, 3, and start -1
    // visits 0 to 4.
    int i = ((start < 0 ? -1 : start) + k) % n;
    const std::u16string& t = l->items[size_t(i)].text;
    // The size test keeps an item shorter than the wanted text from counting as a prefix match.
    if (exact ? lstrcmpiW(t.c_str(), text) == 0 : qx_strncmpiW(t.c_str(), text, len) == 0 && int(t.size()) >= len) return i;
  }
  return LB_ERR;
}

LRESULT CALLBACK_listbox(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ListState* l = state_of<ListState>(h);
  if (!l) return 0;
  Win* w = win(h);
  int n = int(l->items.size());
  // The index is narrowed to int first, so a -1 sent as WPARAM is refused as negative. An empty
  // list refuses every index.
  auto valid = [&](WPARAM i) { return int(i) >= 0 && int(i) < n; };
  switch (msg) {
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
      ListItem item{lp ? reinterpret_cast<LPCWSTR>(lp) : u"", 0};
      int at = msg == LB_INSERTSTRING ? (int(wp) == -1 ? n : int(wp)) : n;
      if (msg == LB_ADDSTRING && (w->style & LBS_SORT)) {
        // Stops at the first greater text, so equal texts keep their order of arrival: adding "b"
        // to a, b, c gives position 2. LB_INSERTSTRING skips this and can break the sorting.
        at = 0;
        while (at < n && lstrcmpiW(l->items[size_t(at)].text.c_str(), item.text.c_str()) <= 0) at++;
      }
      if (at < 0 || at > n) return LB_ERR;
      l->items.insert(l->items.begin() + at, item);
      // With item 2 selected, an insertion at 1 or 2 moves the selection to 3, while one at 3
      // leaves it. No selection (-1) stays below every valid position.
      if (l->current >= at) l->current++;
      InvalidateRect(h, nullptr, TRUE);
      return at;
    }
    case LB_DELETESTRING:
      if (!valid(wp)) return LB_ERR;
      l->items.erase(l->items.begin() + int(wp));
      if (l->current == int(wp)) l->current = -1;
      else if (l->current > int(wp)) l->current--;
      InvalidateRect(h, nullptr, TRUE);
      // n was counted before the erase, so this is the number of items left.
      return n - 1;
    case LB_RESETCONTENT:
      l->items.clear();
      l->current = -1;
      l->top = 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_GETCOUNT: return n;
    case LB_SETCURSEL:
      l->current = valid(wp) ? int(wp) : -1;
      InvalidateRect(h, nullptr, TRUE);
      // An index out of range also clears the selection, but is answered as an error.
      return valid(wp) || int(wp) == -1 ? l->current : LB_ERR;
    case LB_GETCURSEL: return l->current;
    case LB_GETTEXT:
      if (!valid(wp) || !lp) return LB_ERR;
      // No buffer size comes with the message: the caller must have room for LB_GETTEXTLEN units
      // plus the zero.
      lstrcpyW(reinterpret_cast<LPWSTR>(lp), l->items[wp].text.c_str());
      return LRESULT(l->items[wp].text.size());
    case LB_GETTEXTLEN: return valid(wp) ? LRESULT(l->items[wp].text.size()) : LB_ERR;
    case LB_GETITEMDATA: return valid(wp) ? l->items[wp].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!valid(wp)) return LB_ERR;
      l->items[wp].data = lp;
      return 0;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return n && lp ? find_item(l, int(wp), reinterpret_cast<LPCWSTR>(lp), msg == LB_FINDSTRINGEXACT) : LB_ERR;
    case LB_GETTOPINDEX: return l->top;
    case LB_SETTOPINDEX:
      if (!valid(wp) && !(n == 0 && wp == 0)) return LB_ERR;
      l->top = int(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case LB_SETITEMHEIGHT: l->itemHeight = int(LOWORD(lp)); return 0;
    case LB_GETITEMHEIGHT: return item_height(h, l);
    case LB_GETITEMRECT: {
      auto* r = reinterpret_cast<RECT*>(lp);
      if (!valid(wp) || !r) return LB_ERR;
      int ih = item_height(h, l);
      GetClientRect(h, r);
      // With top 3 and height 16, item 5 spans 32 to 48. Items above the top one get negative
      // positions.
      r->top = (int(wp) - l->top) * ih;
      r->bottom = r->top + ih;
      return 1;
    }
    case LB_ITEMFROMPOINT: {
      int ih = std::max(item_height(h, l), 1);
      int i = l->top + GET_Y_LPARAM(lp) / ih;
      // Past the last item the answer is the last index with 1 in the high word: 3 items of height
      // 16 and y 100 give i = 6, so MAKELONG(2, 1).
      return i >= 0 && i < n ? i : MAKELONG(std::max(n - 1, 0), 1);
    }
    case WM_SETFONT: l->font = reinterpret_cast<HFONT>(wp); return 0;
    case WM_GETFONT: return LRESULT(l->font);
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(h);
      // The focus change can run other code that destroys the window or alters the list, so the
      // state is fetched again and the items are counted afresh instead of using n.
      if (!(l = state_of<ListState>(h))) return 0;
      int i = l->top + GET_Y_LPARAM(lp) / std::max(item_height(h, l), 1);
      if (i < 0 || i >= int(l->items.size())) return 0;
      bool changed = i != l->current;
      l->current = i;
      InvalidateRect(h, nullptr, TRUE);
      if ((w->style & LBS_NOTIFY) && changed) notify_parent(h, LBN_SELCHANGE);
      // The parent may have destroyed the window during LBN_SELCHANGE, so it is looked up again.
      if ((w = win(h)) && (w->style & LBS_NOTIFY) && msg == WM_LBUTTONDBLCLK) notify_parent(h, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      int to = l->current;
      // Without a selection (-1), both Down and Up lead to item 0.
      if (wp == VK_DOWN) to = std::min(l->current + 1, n - 1);
      if (wp == VK_UP) to = std::max(l->current - 1, 0);
      if (wp == VK_HOME) to = 0;
      if (wp == VK_END) to = n - 1;
      // The test of n stops Up and Home from selecting item 0 of an empty list.
      if (to != l->current && n) {
        l->current = to;
        InvalidateRect(h, nullptr, TRUE);
        if (w->style & LBS_NOTIFY) notify_parent(h, LBN_SELCHANGE);
      }
      return 0;
    }
    // WM_PAINT fills the whole client area itself, so erasing first would be wasted work.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      ControlPaint paint(h, WM_CTLCOLORLISTBOX, l->font);
      HDC dc = paint.dc;
      const RECT& r = paint.client;
      int ih = item_height(h, l);
      // Ends at the first row that starts below the client area, so a partly visible last row is
      // still drawn: height 16 in 40 pixels draws rows at 0, 16 and 32.
      for (int i = l->top; i < n && (i - l->top) * ih < r.bottom; i++) {
        RECT row{0, (i - l->top) * ih, r.right, (i - l->top + 1) * ih};
        bool sel = i == l->current;
        if (sel) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        // Set for each row, because the row after the selected one must return to the normal
        // colour.
        SetTextColor(dc, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        SetBkMode(dc, TRANSPARENT);
        RECT text = row;
        text.left += 2;
        DrawTextW(dc, l->items[size_t(i)].text.c_str(), -1, &text, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
      }
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}
