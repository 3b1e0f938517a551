/* text_draw.cpp - the virtual machine's text drawing on the screen: DrawText's layout with
 * one addition, justified text (VM_DT_JUSTIFY), whose full lines are stretched to the
 * rectangle's width by widening the blanks between their words. */
#include <vector>

#include "qxvm25_window.h"

namespace {

bool is_break(WCHAR c) { return c == u'\r' || c == u'\n'; }

int text_width(HDC dc, const WCHAR* text, int count) {
  SIZE s{0, 0};
  if (count > 0) GetTextExtentPoint32W(dc, text, count, &s);
  return s.cx;
}

/* One line of a paragraph: [start, end) without the blanks after its last word; full when
 * more words of the same paragraph follow it. */
struct Line {
  int start, end;
  bool full;
};

/* Splits the paragraph [start, stop) of text into lines no wider than limit, as DrawText
 * wraps: words end at blanks, the blanks at a break are dropped, a word wider than the
 * limit stays whole on a line of its own. */
void wrap_paragraph(HDC dc, const WCHAR* text, int start, int stop, int limit, std::vector<Line>& lines) {
  if (start == stop) {
    lines.push_back(Line{start, start, false});
    return;
  }
  while (start < stop) {
    int at = start, fit = -1;
    while (at < stop) {
      int word_end = at;
      while (word_end < stop && text[word_end] != u' ') word_end++;
      if (fit >= 0 && text_width(dc, text + start, word_end - start) > limit) break;
      fit = word_end;
      at = word_end;
      while (at < stop && text[at] == u' ') at++;
    }
    lines.push_back(Line{start, fit, at < stop});
    start = at;
  }
}

/* Draws one line stretched to width: the space left over is shared out among the gaps
 * between words. Each word goes to the place its own measure from the line's start gives,
 * plus the shares of the gaps before it; the last word ends on the right edge. */
void draw_justified(HDC dc, const WCHAR* text, const Line& line, const RECT& rect, UINT format) {
  std::vector<int> words;                 /* the start of each word */
  for (int i = line.start; i < line.end; i++)
    if (text[i] != u' ' && (i == line.start || text[i - 1] == u' ')) words.push_back(i);
  const int gaps = int(words.size()) - 1;
  const int spare = rect.right - rect.left - text_width(dc, text + line.start, line.end - line.start);
  for (int w = 0; w <= gaps; w++) {
    int end = words[size_t(w)];
    while (end < line.end && text[end] != u' ') end++;
    int length = end - words[size_t(w)];
    int x = w == gaps ? rect.right - text_width(dc, text + words[size_t(w)], length)
                      : rect.left + text_width(dc, text + line.start, words[size_t(w)] - line.start) +
                            w * spare / gaps;
    RECT cell{x, rect.top, rect.right, rect.bottom};
    DrawTextW(dc, text + words[size_t(w)], length, &cell, format);
  }
}

/* The words of a line: runs of other characters than blanks. */
int word_count(const WCHAR* text, const Line& line) {
  int words = 0;
  for (int i = line.start; i < line.end; i++) words += text[i] != u' ' && (i == line.start || text[i - 1] == u' ');
  return words;
}

}  // namespace

int vm_draw_text(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format, HRGN clip) {
  if (!dc || !text || !rect) return 0;
  if (count < 0) count = lstrlenW(text);
  const UINT plain = format & ~(UINT)VM_DT_JUSTIFY;
  if (!(format & VM_DT_JUSTIFY) || (format & (DT_SINGLELINE | DT_CALCRECT)) || !(format & DT_WORDBREAK))
    return DrawTextW(dc, text, count, rect, plain);   /* the lines DrawText lays out */
  const int limit = rect->right - rect->left;
  std::vector<Line> lines;
  for (int start = 0, i = 0; i <= count; i++) {
    if (i < count && !is_break(text[i])) continue;
    wrap_paragraph(dc, text, start, i, limit, lines);
    if (i + 1 < count && text[i] == u'\r' && text[i + 1] == u'\n') i++;
    start = i + 1;
  }
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  /* each piece is one line of its own, aligned left in the box it is given */
  const UINT piece = (plain & ~(UINT)(DT_WORDBREAK | DT_RIGHT | DT_CENTER | DT_VCENTER | DT_BOTTOM)) | DT_SINGLELINE;
  int y = rect->top;
  for (const Line& line : lines) {
    RECT box{rect->left, y, rect->right, (plain & DT_NOCLIP) ? y + int(tm.tmHeight) : rect->bottom};
    RECT band{rect->left, y, rect->right, y + int(tm.tmHeight)};
    bool shown = !clip || RectInRegion(clip, &band);
    if (shown && line.end > line.start) {
      bool stretch = line.full && text_width(dc, text + line.start, line.end - line.start) <= limit;
      if (stretch && word_count(text, line) > 1) draw_justified(dc, text, line, box, piece);
      else DrawTextW(dc, text + line.start, line.end - line.start, &box, piece);
    }
    y += int(tm.tmHeight);
  }
  return y - rect->top;
}
