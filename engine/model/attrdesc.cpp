/* attrdesc.cpp - the walking helpers of the attribute rows that are not inline: finding a row
 * by keyword id, setting a member by its store and reading a row's value list (attrdesc.h
 * has the readers). */
#include "model/attrdesc.h"

#include <unordered_map>
#include <vector>

/* The first row in table order (a group's rows at the group's place) whose id or alias id
 * is, found by walking the rows. */
static const GFAttrDesc* walk_rows(const GFAttrDesc* rows, int16_t count, int16_t id) {
  for (int16_t i = 0; i < count; i++) {
    const GFAttrDesc* row = &rows[i];
    if (row->id == id || row->alias == id) return row;
    if (row->rows)  /* a group's rows */
      if (const GFAttrDesc* inner = walk_rows(row->rows, row->row_count, id)) return inner;
  }
  return nullptr;
}

/* The same answers by keyword id, made once per table and thread: the compiler finds the
 * row of every attribute it reads. */
struct RowIndex {
  int16_t count = 0;                      /* of the table indexed */
  std::vector<const GFAttrDesc*> by_id;
};

static void index_rows(const GFAttrDesc* rows, int16_t count, std::vector<const GFAttrDesc*>& by_id) {
  auto note = [&by_id](int16_t id, const GFAttrDesc* row) {
    if (id < 0) return;
    if ((size_t)id >= by_id.size()) by_id.resize((size_t)id + 1, nullptr);
    if (!by_id[(size_t)id]) by_id[(size_t)id] = row;
  };
  for (int16_t i = 0; i < count; i++) {
    const GFAttrDesc* row = &rows[i];
    note(row->id, row);
    note(row->alias, row);
    if (row->rows) index_rows(row->rows, row->row_count, by_id);
  }
}

static const RowIndex& row_index(const GFAttrTable* table) {
  thread_local std::unordered_map<const GFAttrDesc*, RowIndex> indexes;
  thread_local const GFAttrDesc* last_rows = nullptr;
  thread_local const RowIndex* last = nullptr;
  if (table->rows == last_rows && last) return *last;
  auto [it, made] = indexes.try_emplace(table->rows);
  if (made) {
    it->second.count = table->count;
    index_rows(table->rows, table->count, it->second.by_id);
  }
  last_rows = table->rows;
  last = &it->second;
  return it->second;
}

const GFAttrDesc* gfAttrFind(const GFAttrTable* table, int16_t id) {
  if (id < 0 || !table || !table->rows) return nullptr;
  const RowIndex& index = row_index(table);
  if (index.count != table->count) return walk_rows(table->rows, table->count, id);  /* a part of a table */
  return (size_t)id < index.by_id.size() ? index.by_id[(size_t)id] : nullptr;
}

void gfAttrSetInt(const GFAttrDesc* row, void* record, int32_t value) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot) return;
  gfAttrStoreInt(row->store, row->bit, row->slot(at), value);
}

void gfAttrSetPtr(const GFAttrDesc* row, void* record, void* value) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot || row->store != GF_AS_PTR) return;
  *(void**)row->slot(at) = value;
}

bool gfAttrWordValue(const GFAttrDesc* row, const WCHAR* word, int32_t* value) {
  if (!word) return false;
  for (int16_t i = 0; i < row->word_count; i++)
    if (lstrcmpiW(word, row->words[i].word) == 0) {
      *value = row->words[i].value;
      return true;
    }
  return false;
}

const WCHAR* gfAttrWordOf(const GFAttrDesc* row, int32_t value) {
  const WCHAR* fallback = nullptr;
  for (int16_t i = 0; i < row->word_count; i++) {
    if (row->words[i].value == value) return row->words[i].word;
    if (!fallback && row->words[i].value == row->dflt) fallback = row->words[i].word;
  }
  return fallback;
}
