/* richtext.cpp - the rich-text library stand-in: each window keeps the creation block it was
 * made with, its input fields and a count of every message; it shows its detail text once
 * for each row, every field written in double quotes replaced by the row's value, which it
 * asks the engine for through the callbacks of the block, and counts the pages that text
 * fills. What a user does in a window (typing into a field, rows added and removed, an
 * event, printing) reaches the engine through the same callbacks. Loaded by name by the
 * engine, never linked to it. */
#include <map>
#include <string>
#include <vector>

#include "qxrtc25.h"

namespace {

/* A field the window shows: a column field (column from 1) or a computed field (column 0). */
struct Field {
  std::u16string name;
  void* object;
  int column;
  std::u16string format;                  /* the compiled display format; empty: none */
  bool has_format;
};

struct RichTextWindow {
  QxRichTextCreateBlock block;
  std::u16string detail;                  /* the block's texts are the engine's: copied */
  std::vector<std::u16string> fields;
  std::map<UINT, int> received;
  QxRichTextInstance instance;            /* the property "RTC" points at cell, cell at it */
  QxRichTextInstance* cell;
  std::vector<Field> shown;               /* the fields as the engine described them */
  std::u16string row_text;                /* RTC_RowText's answer */
};

std::map<HWND, RichTextWindow>& windows() {
  static std::map<HWND, RichTextWindow> all;
  return all;
}

/* The pages the detail text fills: its height as the window wraps it over the client
 * height, rounded up; at least 1. */
int page_count(HWND window, const RichTextWindow& rt) {
  RECT client;
  GetClientRect(window, &client);
  int height = client.bottom - client.top;
  if (rt.detail.empty() || height <= 0) return 1;
  HDC dc = GetDC(window);
  if (!dc) return 1;
  RECT text = client;
  DrawTextW(dc, rt.detail.c_str(), -1, &text, DT_CALCRECT | (rt.block.word_wrap ? DT_WORDBREAK : 0));
  ReleaseDC(window, dc);
  int pages = (text.bottom - text.top + height - 1) / height;
  return pages > 0 ? pages : 1;
}

/* The column and computed fields, described once by the engine. */
void describe_fields(HWND window, RichTextWindow& rt) {
  const QxRichTextCallbacks* cb = rt.block.callbacks;
  rt.shown.clear();
  if (!cb) return;
  void* first = const_cast<void*>(rt.block.column_fields);
  for (void* object = first; object; object = cb->next_column(object)) {
    QxRichTextColumn record{};
    cb->column(window, object, &record);
    if (!record.name) continue;
    int column = 0;
    for (int k = 1; k <= 1000 && !column; k++) {
      const WCHAR* name = cb->column_name(first, k);
      if (name && std::u16string(name) == record.name) column = k;
    }
    rt.shown.push_back({record.name, object, column, record.format ? record.format : u"", record.format != nullptr});
  }
  for (void* object = const_cast<void*>(rt.block.compute_fields); object; object = cb->next_compute(object)) {
    QxRichTextCompute record{};
    cb->compute(window, object, &record);
    if (record.name)
      rt.shown.push_back({record.name, object, 0, record.format ? record.format : u"", record.format != nullptr});
  }
}

const Field* field_named(const RichTextWindow& rt, const std::u16string& name) {
  for (const Field& f : rt.shown)
    if (f.name == name) return &f;
  return nullptr;
}

/* The value of a field in a row; false when the row has none (past the last). */
bool field_value(HWND window, const RichTextWindow& rt, const Field& f, int32_t row, std::u16string* out) {
  const QxRichTextCallbacks* cb = rt.block.callbacks;
  const WCHAR* text;
  if (f.column > 0) {
    uint32_t colour = 0;
    text = cb->format_column(window, f.has_format ? f.format.c_str() : nullptr, f.column, row, &colour);
  } else {
    text = cb->expr_compute(window, f.object, row);
  }
  if (!text) return false;
  *out = text;
  return true;
}

/* The detail text of a row with its fields' values; false when the row does not exist. */
bool compose_row(HWND window, const RichTextWindow& rt, int32_t row, std::u16string* out) {
  out->clear();
  const std::u16string& d = rt.detail;
  bool any_column = false, row_exists = true;
  for (const Field& f : rt.shown) any_column = any_column || f.column > 0;
  if (any_column) {
    std::u16string probe;
    for (const Field& f : rt.shown)
      if (f.column > 0) {
        row_exists = field_value(window, rt, f, row, &probe);
        break;
      }
    if (!row_exists) return false;
  }
  for (size_t i = 0; i < d.size();) {
    size_t close = d[i] == u'"' ? d.find(u'"', i + 1) : std::u16string::npos;
    const Field* f = close != std::u16string::npos ? field_named(rt, d.substr(i + 1, close - i - 1)) : nullptr;
    std::u16string value;
    if (f && rt.block.callbacks && field_value(window, rt, *f, row, &value)) {
      *out += value;
      i = close + 1;
    } else {
      *out += d[i++];
    }
  }
  return true;
}

/* Runs a user's action between the engine's error guard: RTC_ERROR_ENDED when an engine
 * error ended a callback of it. */
template <class Work>
long guarded(HWND window, const QxRichTextCallbacks* cb, Work work) {
  alignas(8) unsigned char area[QX_RTC_SAVE_AREA] = {0};
  if (cb->terminate_check(window, area)) {
    cb->terminate_save(window, area);
    return RTC_ERROR_ENDED;
  }
  long result = work();
  bool ended = cb->terminate_check(window, area) != 0;
  cb->terminate_save(window, area);
  return ended ? RTC_ERROR_ENDED : result;
}

RichTextWindow* window_of(HWND window) {
  auto found = windows().find(window);
  return found == windows().end() || !found->second.block.callbacks ? nullptr : &found->second;
}

void paint(HWND window, RichTextWindow& rt) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  uint32_t color = rt.block.background;
  HBRUSH brush = CreateSolidBrush((color & 0xFF000000u) ? GetSysColor(COLOR_WINDOW) : color);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  if (!rt.detail.empty()) {
    SetBkMode(dc, TRANSPARENT);
    UINT flags = rt.block.word_wrap ? DT_WORDBREAK : 0;
    if (!rt.block.callbacks) {
      DrawTextW(dc, rt.detail.c_str(), -1, &client, flags);
    } else {
      /* each row's text below the one before, while rows exist and room is left */
      RECT box = client;
      std::u16string text;
      for (int32_t row = 1; box.top < client.bottom && row <= 1000; row++) {
        if (guarded(window, rt.block.callbacks, [&] { return compose_row(window, rt, row, &text) ? 1L : 0L; }) != 1) break;
        RECT measure = box;
        DrawTextW(dc, text.c_str(), -1, &measure, flags | DT_CALCRECT);
        DrawTextW(dc, text.c_str(), -1, &box, flags);
        box.top += (measure.bottom - measure.top) + 4;
        bool columns = false;
        for (const Field& f : rt.shown) columns = columns || f.column > 0;
        if (!columns) break;              /* computed fields only: one text */
      }
    }
  }
  EndPaint(window, &ps);
}

}  // namespace

LRESULT RTC_WndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    auto* create = (const CREATESTRUCTW*)lp;
    auto* block = create ? (const QxRichTextCreateBlock*)create->lpCreateParams : nullptr;
    if (!block) return -1;                /* a rich-text window needs its block */
    RichTextWindow& rt = windows()[window];
    rt.block = *block;
    rt.detail = block->detail_text ? block->detail_text : u"";
    rt.received[msg]++;
    rt.instance.proc = RTC_WndProc;
    rt.cell = &rt.instance;
    SetPropW(window, QX_RTC_PROPERTY, (HANDLE)&rt.cell);
    return 0;
  }
  auto found = windows().find(window);
  if (found == windows().end()) return DefWindowProcW(window, msg, wp, lp);
  RichTextWindow& rt = found->second;
  rt.received[msg]++;
  switch (msg) {
    case RTC_DEFINE_FIELD: {
      auto* field = (const QxRichTextField*)lp;
      if (!field || !field->name) return 0;
      rt.fields.emplace_back(field->name);
      return 1;
    }
    case RTC_REFRESH:
      InvalidateRect(window, nullptr, TRUE);
      return 1;
    case RTC_PAGECOUNT: return page_count(window, rt);
    case RTC_PAGE: return 1;              /* the view always shows the text from its top */
    case RTC_VALUES_MOVED: return 1;
    case RTC_FIELDS_DONE:                 /* the engine is bound: learn the fields, take its units */
      if (rt.block.callbacks) {
        describe_fields(window, rt);
        rt.block.callbacks->set_units(window, rt.block.units_per_inch);
      }
      return 1;
    case WM_PAINT: paint(window, rt); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY:
      RemovePropW(window, QX_RTC_PROPERTY);
      windows().erase(found);
      return DefWindowProcW(window, msg, wp, lp);
  }
  return DefWindowProcW(window, msg, wp, lp);
}

int RTC_MessageCount(HWND window, UINT msg) {
  auto found = windows().find(window);
  if (found == windows().end()) return -1;
  auto count = found->second.received.find(msg);
  return count == found->second.received.end() ? 0 : count->second;
}

const WCHAR* RTC_FieldName(HWND window, int index) {
  auto found = windows().find(window);
  if (found == windows().end() || index < 0 || index >= (int)found->second.fields.size()) return nullptr;
  return found->second.fields[(size_t)index].c_str();
}

BOOL RTC_CreationBlock(HWND window, QxRichTextCreateBlock* out) {
  auto found = windows().find(window);
  if (found == windows().end() || !out) return FALSE;
  *out = found->second.block;
  return TRUE;
}

/* ---- What a user does --------------------------------------------------------------------- */

int RTC_EditField(HWND window, int32_t row, const WCHAR* name, const WCHAR* text, int fire, int reset) {
  RichTextWindow* rt = window_of(window);
  const Field* f = rt && name ? field_named(*rt, name) : nullptr;
  if (!f) return -1;
  const QxRichTextCallbacks* cb = rt->block.callbacks;
  void* first = const_cast<void*>(rt->block.column_fields);
  int column = f->column;
  void* object = f->object;
  long answer = guarded(window, cb, [&]() -> long {
    if (column <= 0 || !cb->check_gobcol_update(object) || !cb->column_updateable(first, column) ||
        cb->check_tblcol_compute(window, column))
      return -1;
    const WCHAR* typed = text;
    if (!typed) typed = cb->get_initial_value(window, column);
    return cb->update_inputfield(window, row, column, typed ? typed : u"", first, fire, reset);
  });
  if (IsWindow(window)) InvalidateRect(window, nullptr, TRUE);
  return (int)answer;
}

int32_t RTC_InsertRow(HWND window, int32_t row) {
  RichTextWindow* rt = window_of(window);
  if (!rt) return -1;
  const QxRichTextCallbacks* cb = rt->block.callbacks;
  return (int32_t)guarded(window, cb, [&] { return (long)cb->insert_row(window, row); });
}

int RTC_DeleteRow(HWND window, int32_t row) {
  RichTextWindow* rt = window_of(window);
  if (!rt) return -1;
  const QxRichTextCallbacks* cb = rt->block.callbacks;
  return (int)guarded(window, cb, [&] { return (long)cb->delete_row(window, row); });
}

intptr_t RTC_Notify(HWND window, int code, intptr_t value, const WCHAR* field) {
  RichTextWindow* rt = window_of(window);
  if (!rt) return -1;
  const QxRichTextCallbacks* cb = rt->block.callbacks;
  const Field* f = field ? field_named(*rt, field) : nullptr;
  int column = f ? f->column : 0;
  void* first = const_cast<void*>(rt->block.column_fields);
  return (intptr_t)guarded(window, cb, [&] {
    cb->set_notifyarg(window, 0, value);
    if (column > 0) cb->set_notifyarg_gfo(window, 1, first, column);
    return (long)cb->notify(window, code);
  });
}

int RTC_MoreRows(HWND window) {
  RichTextWindow* rt = window_of(window);
  if (!rt) return -1;
  const QxRichTextCallbacks* cb = rt->block.callbacks;
  return (int)guarded(window, cb, [&] { return cb->retrieve_as_required(window) ? (long)cb->retrieve_pending(window) : 0L; });
}

int32_t RTC_Print(HWND window, QxRichTextPrintInfo* seen, int16_t orientation, const QxRichTextMargins* margins) {
  RichTextWindow* rt = window_of(window);
  if (!rt || !seen) return -1;
  const QxRichTextCallbacks* cb = rt->block.callbacks;
  return (int32_t)guarded(window, cb, [&] {
    long result = cb->print_info(window, seen);
    QxRichTextPrintInfo settings = *seen;
    settings.orientation = orientation;
    cb->print_info_set(window, &settings);
    if (margins) cb->print_info_set_margins(window, margins);
    cb->print_preview_set(window, 1);
    cb->print_preview_set(window, 0);
    cb->printingmore_off(window);
    cb->print_cleanup(window);
    return result;
  });
}

const WCHAR* RTC_RowText(HWND window, int32_t row) {
  RichTextWindow* rt = window_of(window);
  if (!rt) return nullptr;
  std::u16string text;
  if (guarded(window, rt->block.callbacks, [&] { return compose_row(window, *rt, row, &text) ? 1L : 0L; }) != 1)
    return nullptr;
  rt->row_text = text;
  return rt->row_text.c_str();
}
