/* attrdesc.cpp - the walking helpers of the attribute rows that are not inline: finding a row
 * by keyword id and setting a member by its store (attrdesc.h has the readers). */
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


void gfAttrSetPtr(const GFAttrDesc* row, void* record, void* value) {
  void* at = gfAttrRecordOf(row, record);
  if (!at || !row->slot || row->store != GF_AS_PTR) return;
  *(void**)row->slot(at) = value;
}


