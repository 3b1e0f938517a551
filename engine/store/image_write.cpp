/* image_write.cpp - the image writer: every block reachable from a control becomes one record,
 * numbered in the order met, its members written where the schema places them (references
 * as record numbers, integers at their image width, little endian); texts, the key list,
 * object lists and initial rows by hand. A work list stands in for recursion, so chains and
 * deep expressions cost no stack; the live control is only read. */
#include <cstdio>
#include <cstring>
#include <vector>

#include "data/records.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "store/image_io.h"

namespace {

void put16(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

/* A signed integer of width bytes read from memory. */
int64_t load_int(const uint8_t* p, int width) {
  switch (width) {
    case 1: return (int8_t)*p;
    case 2: { int16_t v; memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; memcpy(&v, p, 4); return v; }
  }
  int64_t v;
  memcpy(&v, p, 8);
  return v;
}

template <class P>
P load_pointer(const uint8_t* p) {
  P v;
  memcpy(&v, p, sizeof v);
  return v;
}

/* The count of a counted layout as our record holds it: the member placed on the count. */
int32_t member_count(const GFImageLayout* layout, const uint8_t* block) {
  if (layout->count_at < 0) return 0;
  for (uint16_t i = 0; i < layout->map->field_count; i++) {
    const GFImageMember& m = layout->map->fields[i];
    if (m.at == (uint16_t)layout->count_at && m.op == GF_MO_INT) return (int32_t)load_int(block + m.member, m.mwidth);
  }
  return 0;
}

struct Pending {
  const GFImageLayout* layout;
  const uint8_t* block;
  uint8_t* copy;
  uint32_t length;
  int kind;
};

struct Serializer {
  GFImageWriter* w = nullptr;
  const GFTable* table = nullptr;                /* the control's: key list and rows */
  std::vector<Pending> work;

  uint32_t refuse(const char* format, int a = 0) {
    if (!w->failed) std::snprintf(w->reason, sizeof w->reason, format, a);
    w->failed = true;
    return 0;
  }

  uint32_t text(const WCHAR* text) {
    if (!text) return 0;
    uint32_t bytes = (uint32_t)(lstrlenW(text) + 1) * 2;
    GFSerialOut out;
    gfSerialRecord(w, &out, text, bytes, GF_IK_TEXT);
    if (out.copy && !out.registered) memcpy(out.copy, text, bytes);
    return out.number;
  }

  /* The string of a literal: its count, its text with the NUL, two spare bytes. */
  uint32_t ref_text(const VmToken* token) {
    if (!token) return 0;
    uint32_t units = (uint32_t)lstrlenW(token->text) + 1;
    GFSerialOut out;
    gfSerialRecord(w, &out, token, 4 + 2 * units + 2, GF_IK_REF_TEXT);
    if (out.copy && !out.registered) {
      put32(out.copy, (uint32_t)token->refs);
      memcpy(out.copy + 4, token->text, 2 * units);
    }
    return out.number;
  }

  /* The key columns: the count (the table's) and the column numbers. */
  uint32_t short_list(const int16_t* values) {
    if (!values || !table || table->key_count <= 0) return 0;
    int n = table->key_count;
    GFSerialOut out;
    gfSerialRecord(w, &out, values, (uint32_t)(2 + 2 * n), GF_IK_SHORT_LIST);
    if (out.copy && !out.registered) {
      put16(out.copy, (uint32_t)n);
      for (int i = 0; i < n; i++) put16(out.copy + 2 + 2 * i, (uint32_t)values[i]);
    }
    return out.number;
  }

  /* A list of objects as a chain of object-list records {next, 0, object, 0}; the keys are
   * blocks of the writer's own, one per entry. */
  uint32_t object_list(VmList* list) {
    if (!list || vm_list_count(list) == 0) return 0;
    std::vector<void*> items;
    for (void* item = vm_list_first(list); item; item = vm_list_next(list)) items.push_back(item);
    uint32_t next = 0;
    for (size_t i = items.size(); i-- > 0;) {
      void* key = vm_mem_alloc(w->heap, 1, w->group);
      if (!key) return refuse("out of memory");
      GFSerialOut out;
      gfSerialRecord(w, &out, key, 16, GF_IK_OBJECT_LIST);
      if (!out.copy) return refuse("out of memory");
      put32(out.copy, next);
      put32(out.copy + 8, reference(GF_IK_OBJECT, items[i], nullptr));
      next = out.number;
    }
    return next;
  }

  /* The layout that the block of kind stands in (variant from the block or its parent). */
  const GFImageLayout* layout_of(int kind, const void* block, const uint8_t* parent) {
    int variant = 0;
    if (kind == GF_IK_EXPR) variant = static_cast<const GFExprNode*>(block)->kind;
    else if (kind == GF_IK_OBJECT) variant = static_cast<const GFObject*>(block)->type;
    else if (kind == GF_IK_EDIT_STYLE)
      variant = (int)gfImageEditStyleRecord(reinterpret_cast<const GFColumnObject*>(parent)->edit_style);
    const GFImageLayout* layout = gfImageLayout(kind, variant);
    if (!layout || !layout->map) {
      refuse(kind == GF_IK_EXPR ? "no image form for expression node kind %d"
             : kind == GF_IK_OBJECT ? "no image form for object type %d" : "no image form for record kind %d",
             kind == GF_IK_EXPR || kind == GF_IK_OBJECT ? variant : kind);
      return nullptr;
    }
    return layout;
  }

  /* The record number of block as a record of kind, registering it (and queueing its
   * members) when it is new. */
  uint32_t reference(int kind, const void* block, const uint8_t* parent) {
    if (!block || w->failed) return 0;
    switch (kind) {
      case GF_IK_TEXT: return text(static_cast<const WCHAR*>(block));
      case GF_IK_REF_TEXT: return ref_text(static_cast<const VmToken*>(block));
      case GF_IK_SHORT_LIST: return short_list(static_cast<const int16_t*>(block));
      case GF_IK_OBJECT_LIST: return object_list(const_cast<VmList*>(static_cast<const VmList*>(block)));
    }
    const GFImageLayout* layout = layout_of(kind, block, parent);
    if (!layout) return 0;
    const auto* bytes = static_cast<const uint8_t*>(block);
    int32_t count = member_count(layout, bytes);
    if (count < 0) return refuse("negative count in a record of kind %d", kind);
    uint32_t length = layout->count_at >= 0 ? layout->entries_at + (uint32_t)count * layout->entry_size
                                            : layout->full_size;
    if (length < layout->size) length = layout->size;
    GFSerialOut out;
    gfSerialRecord(w, &out, block, length, kind);
    if (!out.copy) return refuse("out of memory");
    if (!out.registered) work.push_back(Pending{layout, bytes, out.copy, length, kind});
    return out.number;
  }

  /* Writes the members of one layout part: our record at block, the image at copy. */
  void members(const GFImageMember* list, uint16_t n, const uint8_t* block, uint8_t* copy) {
    for (uint16_t i = 0; i < n && !w->failed; i++) {
      const GFImageMember& m = list[i];
      const uint8_t* from = block + m.member;
      uint8_t* to = copy + m.at;
      switch (m.op) {
        case GF_MO_INT: {
          int64_t v = load_int(from, m.mwidth);
          for (int b = 0; b < m.width; b++) to[b] = (uint8_t)(v >> (8 * b));
          break;
        }
        case GF_MO_F64: memcpy(to, from, 8); break;
        case GF_MO_DATETIME: memcpy(to, from, sizeof(VmDateTime)); break;
        case GF_MO_REF: put32(to, reference(m.kind, load_pointer<const void*>(from), block)); break;
        case GF_MO_EMBED: put32(to, reference(m.kind, from, block)); break;
      }
    }
  }

  /* The initial rows: the row array, one row record per row, each value a record of its
   * column's type (texts as texts); null values, computed and other columns 0. */
  uint32_t rows(const GFTable* t) {
    if (!t->syntax_rows || t->syntax_row_count <= 0) return 0;
    GFSerialOut array;
    gfSerialRecord(w, &array, t->syntax_rows, 4 * (uint32_t)t->syntax_row_count, GF_IK_ROW_ARRAY);
    if (!array.copy) return refuse("out of memory");
    for (int32_t r = 0; r < t->syntax_row_count && !w->failed; r++) {
      GFRow* row = t->syntax_rows[r];
      if (!row) continue;
      GFSerialOut record;
      gfSerialRecord(w, &record, row, 4 * (uint32_t)t->column_count, GF_IK_ROW);
      if (!record.copy) return refuse("out of memory");
      put32(array.copy + 4 * r, record.number);
      for (int c = 1; c < t->column_count; c++) {
        const GFColumn* column = &t->columns[c];
        if (column->compute_root) continue;
        GFTable* mutable_table = const_cast<GFTable*>(t);
        void* value = gfItemGet(w->heap, mutable_table, c, &row->slots[c]);
        uint32_t number = 0;
        if (value) {
          int type = column->type;
          if (type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP) {
            number = text(static_cast<const WCHAR*>(value));
          } else if (const GFImageLayout* layout = gfImageLayout(GF_IK_VALUE, type)) {
            GFSerialOut out;
            gfSerialRecord(w, &out, &row->slots[c], layout->size, GF_IK_VALUE);
            if (out.copy && !out.registered) memcpy(out.copy, value, layout->size);
            number = out.number;
          }
        }
        gfItemRelease(w->heap, mutable_table, c, &row->slots[c], value);
        put32(record.copy + 4 * c, number);
      }
    }
    return array.number;
  }

  void fill(const Pending& p) {
    const GFImageLayout* layout = p.layout;
    const GFImageMap* map = layout->map;
    members(map->fields, map->field_count, p.block, p.copy);
    int32_t count = member_count(layout, p.block);
    const uint8_t* entries = map->entries_pointer >= 0 ? load_pointer<const uint8_t*>(p.block + map->entries_pointer)
                                                      : p.block + map->size;
    for (int32_t i = 0; entries && i < count && !w->failed; i++)
      members(map->entry_fields, map->entry_field_count, entries + (size_t)i * map->entry_size,
              p.copy + layout->entries_at + (size_t)i * layout->entry_size);
    if (p.kind == GF_IK_TABLE) {
      const auto* t = reinterpret_cast<const GFTable*>(p.block);
      /* The retrieve text is read only for a retrieve or procedure source. */
      if (t->data_source != GF_SOURCE_RETRIEVE && t->data_source != GF_SOURCE_PROCEDURE) put32(p.copy + 108, 0);
      put32(p.copy + 204, rows(t));
    }
  }

  int run(const GFControl* control) {
    table = control->table;
    if (reference(GF_IK_CONTROL, control, nullptr) != 1) return refuse("the control is not record 1"), 0;
    while (!work.empty() && !w->failed) {
      Pending p = work.back();
      work.pop_back();
      fill(p);
    }
    return w->failed ? 0 : 1;
  }
};

}  // namespace

int gfSerializeRoot(GFImageWriter* writer, const GFControl* control) {
  if (!writer || !control || writer->next_number != 1) return 0;
  Serializer serializer;
  serializer.w = writer;
  return serializer.run(control);
}
