/* attrdesc.cpp - the walking helpers of the attribute rows: finding a row by keyword id,
 * reaching its record and member, and reading and setting the member by its store. */
#include "model/attrdesc.h"

const GFAttrDesc* gfAttrFind(const GFAttrTable* table, int16_t id) {
  if (id < 0) return nullptr;
  for (int16_t i = 0; i < table->count; i++) {
    const GFAttrDesc* row = &table->rows[i];
    if (row->id == id || row->alias == id) return row;
    if (row->rows) {  /* a group's rows */
      const GFAttrTable group = {row->rows, row->row_count};
      if (const GFAttrDesc* inner = gfAttrFind(&group, id)) return inner;
    }
  }
  return nullptr;
}

void* gfAttrRecordOf(const GFAttrDesc* row, const void* record) {
  if (!record) return nullptr;
  switch (row->record) {
    case GF_AR_SELF: return const_cast<void*>(record);
    case GF_AR_RICHTEXT: return ((const GFControl*)record)->richtext;
  }
  return nullptr;
}

int32_t gfAttrGetInt(const GFAttrDesc* row, const void* record) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot) return 0;
  void* p = row->slot(at);
  switch (row->store) {
    case GF_AS_U8: return *(const uint8_t*)p;
    case GF_AS_I16: return *(const int16_t*)p;
    case GF_AS_I32: return *(const int32_t*)p;
    case GF_AS_FLAG16: return (*(const uint16_t*)p & row->bit) != 0;
    case GF_AS_FLAG32: return (*(const uint32_t*)p & row->bit) != 0;
    default: return 0;
  }
}

void gfAttrSetInt(const GFAttrDesc* row, void* record, int32_t value) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot) return;
  void* p = row->slot(at);
  switch (row->store) {
    case GF_AS_U8: *(uint8_t*)p = (uint8_t)(value != 0); break;
    case GF_AS_I16: *(int16_t*)p = (int16_t)value; break;
    case GF_AS_I32: *(int32_t*)p = value; break;
    case GF_AS_FLAG16: {
      uint16_t* word = (uint16_t*)p;
      *word = value ? (uint16_t)(*word | row->bit) : (uint16_t)(*word & ~row->bit);
      break;
    }
    case GF_AS_FLAG32: {
      uint32_t* word = (uint32_t*)p;
      *word = value ? *word | row->bit : *word & ~row->bit;
      break;
    }
    default: break;
  }
}

void* gfAttrGetPtr(const GFAttrDesc* row, const void* record) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot || row->store != GF_AS_PTR) return nullptr;
  return *(void**)row->slot(at);
}

void gfAttrSetPtr(const GFAttrDesc* row, void* record, void* value) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot || row->store != GF_AS_PTR) return;
  *(void**)row->slot(at) = value;
}

void* gfAttrGroupOf(const GFAttrDesc* row, const void* record) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot) return nullptr;
  if (row->store == GF_AS_INLINE) return row->slot(at);
  if (row->store == GF_AS_RECORD) return *(void**)row->slot(at);
  return nullptr;
}

bool gfAttrGateOpen(GFAttrGate gate, const GFControl* c) {
  switch (gate) {
    case GF_AG_ALWAYS: return true;
    case GF_AG_GRID: return c->processing == GF_STYLE_GRID || c->processing == GF_STYLE_CROSSTAB;
    case GF_AG_LABEL: return c->processing == GF_STYLE_LABEL;
    case GF_AG_NOT_LABEL: return c->processing != GF_STYLE_LABEL;
    case GF_AG_RICHTEXT: return c->processing == GF_STYLE_RICHTEXT;
    case GF_AG_PRINT_COLUMNS: return c->print_columns > 1;
    case GF_AG_ROWS_PER_DETAIL: return c->rows_per_detail != 1;
  }
  return false;
}
