/* rowset_fixture.h - a compiled Gridform with a small table for the row-set operations
 * (sort, filter, row ranges, shared data): rows are added from short descriptions, and
 * buffers are read back as lists of ids. Controls can be given windows, so that the
 * operations that name windows (sharing, the exports) reach them. */
#ifndef QX_TESTS_DATA_ROWSET_FIXTURE_H
#define QX_TESTS_DATA_ROWSET_FIXTURE_H

#include <gtest/gtest.h>

#include <string.h>

#include <optional>
#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "support/controls.h"
#include "support/text.h"
#include "syntax/syntax.h"

/* Columns: 1 id long, 2 name char(20), 3 amount number, 4 day datetime, 5 code ulong. */
inline const char16_t* const rowset_definition =
    u"release 9;\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=datetime name=day dbname=\"day\")\n"
    u" column=(type=ulong name=code dbname=\"code\")\n"
    u" retrieve=\"select id, name, amount, day, code from t\" update=\"t\")\n";

/* One row to add: the id, then each column's value or none for null. */
struct RowSpec {
  int32_t id;
  const char16_t* name;
  std::optional<double> amount;
  std::optional<GFDateTime> day = std::nullopt;
  std::optional<uint32_t> code = std::nullopt;
};

inline GFDateTime time_of(int hour, int minute) {
  GFDateTime v{};
  v.year = GF_NO_DATE;
  v.hour = (uint8_t)hour;
  v.minute = (uint8_t)minute;
  return v;
}

/* One Gridform of the fixture: the control, its window (when given one) and helpers. */
struct Form {
  GFControl* control = nullptr;
  HWND window = nullptr;

  void compile(const char16_t* text) {
    control = compile_checked(text);
    ASSERT_NE(control, nullptr);
    ASSERT_NE(control->table, nullptr);
    control->units = GF_UNITS_PIXELS;
    if (control->detail_band) control->detail_band->height = 20;
    control->flags_b |= GF_FB_QUIET;
  }
  /* Gives the control a window of its own and registers it as live. */
  void attach() {
    window = CreateWindowW(u"STATIC", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    gfAttachControl(control, window);
  }
  void destroy() {
    if (!control) return;
    gfDetachControl(control);
    gfFreeControl(control);
    control = nullptr;
    if (window) DestroyWindow(window);
    window = nullptr;
  }
  GFTable* table() const { return control->table; }
  GFRowBuffer& buffer(int b = GF_PRIMARY) const { return control->table->buffers[b]; }

  template <class T>
  T* block(const T& v) {
    T* p = (T*)vm_mem_alloc(control->heap, sizeof(T), 0);
    memcpy(p, &v, sizeof(T));
    return p;
  }
  WCHAR* text(const char16_t* s) { return s ? vm_mem_strdup(control->heap, s, 0) : nullptr; }

  /* Appends a retrieved row. */
  void add(const RowSpec& r) {
    int32_t row = buffer().count;
    ASSERT_EQ(gfRowStoreValue(control, row, 1, block(r.id)), 0);
    ASSERT_EQ(gfRowStoreValue(control, row, 2, text(r.name)), 0);
    ASSERT_EQ(gfRowStoreValue(control, row, 3, r.amount ? block(*r.amount) : nullptr), 0);
    ASSERT_EQ(gfRowStoreValue(control, row, 4, r.day ? block(*r.day) : nullptr), 0);
    ASSERT_EQ(gfRowStoreValue(control, row, 5, r.code ? block(*r.code) : nullptr), 0);
  }
  void add_all(const std::vector<RowSpec>& rows) {
    for (const RowSpec& r : rows) add(r);
  }

  /* The ids of a buffer in order (0 for a row whose id is null). */
  std::vector<int32_t> ids(int b = GF_PRIMARY) const {
    std::vector<int32_t> out;
    const GFRowBuffer& rows = buffer(b);
    for (int32_t i = 0; i < rows.count; i++) {
      GFItemSlot* slot = &rows.rows[i]->slots[1];
      void* v = gfItemGet(control->heap, control->table, 1, slot);
      out.push_back(v ? *(int32_t*)v : 0);
      gfItemRelease(control->heap, control->table, 1, slot, v);
    }
    return out;
  }
  std::string name_of(GFRow* row) const {
    GFItemSlot* slot = &row->slots[2];
    void* v = gfItemGet(control->heap, control->table, 2, slot);
    std::string out = v ? narrow((const WCHAR*)v) : "null";
    gfItemRelease(control->heap, control->table, 2, slot, v);
    return out;
  }
  size_t blocks() const { return vm_heap_live_blocks(control->heap); }
};

/* Records every call of the row-set hook while a test runs, passing each on to the hook it
 * found (the group upkeep), which it puts back when it goes: a later test of the program
 * must find the hook as the engine set it. */
struct HookLog {
  static std::vector<std::pair<GFControl*, int>>& calls() {
    static std::vector<std::pair<GFControl*, int>> log;
    return log;
  }
  static GFRowsChangedFn& before() {
    static GFRowsChangedFn hook;
    return hook;
  }
  static void record(GFControl* control, int what) {
    calls().push_back({control, what});
    if (before()) before()(control, what);
  }
  HookLog() {
    calls().clear();
    before() = gfRowsChangedHook;
    gfRowsChangedHook = record;
  }
  ~HookLog() { gfRowsChangedHook = before(); }
  bool saw(GFControl* control, int what) const {
    for (auto& c : calls())
      if (c.first == control && c.second == what) return true;
    return false;
  }
};

/* Six rows over every kind of key: nulls, accents, ties, a ulong above 2^31. */
inline const std::vector<RowSpec>& sample_rows() {
  static const std::vector<RowSpec> rows = {
      {1, u"Zoe", 30.0, date_of(2020, 5, 1), 5u},
      {2, u"\u00C9mile", std::nullopt, time_of(9, 30), 2147483648u},
      {3, u"eve", 10.0, date_of(2019, 1, 1), 7u},
      {4, nullptr, 20.0, std::nullopt, std::nullopt},
      {5, u"Eve", 10.0, date_of(2021, 3, 3), 1u},
      {6, u"adam", 40.0, time_of(8, 0), 4294967295u},
  };
  return rows;
}

#endif
