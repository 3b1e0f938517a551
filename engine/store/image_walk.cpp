/* image_walk.cpp - the walk over a compiled object image: the header and record framing
 * checked against the bytes present, then every record reached from record 1 visited once
 * along the references the schema lists, with a work list in place of recursion (chains and
 * expressions of any length or depth). The same walk checks an image from outside, swaps an
 * image of the other byte order in place, makes one for tests, and counts what the
 * conformance checker asks about. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/image.h"

namespace {

uint16_t load16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
uint32_t load32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

void reverse(uint8_t* p, int width) {
  for (int i = 0; i < width / 2; i++) {
    uint8_t t = p[i];
    p[i] = p[width - 1 - i];
    p[width - 1 - i] = t;
  }
}

struct Walker {
  uint8_t* image;
  size_t size;
  int mode;
  GFImageWalk* walk;
  std::vector<uint32_t> work;                   /* record numbers still to visit */
  std::vector<uint32_t> swaps;                  /* (offset << 4) | width of each scalar to swap */
  std::vector<uint32_t>* edges = nullptr;       /* (holder, node) of each expression reference */
  uint32_t current = 0;                         /* the record being visited */

  /* The image is little endian as written; an other-order image is read swapped. */
  uint16_t get16(uint32_t at) const {
    uint16_t v = load16(image + at);
    return mode == GF_WALK_FROM_OTHER ? (uint16_t)(v >> 8 | v << 8) : v;
  }
  uint32_t get32(uint32_t at) const {
    uint32_t v = load32(image + at);
    return mode == GF_WALK_FROM_OTHER ? __builtin_bswap32(v) : v;
  }

  [[gnu::cold, gnu::noinline]] bool fail(const char* format, uint32_t a = 0, uint32_t b = 0) {
    std::snprintf(walk->error, sizeof walk->error, format, a, b);
    return false;
  }

  void swap_later(uint32_t at, int width) {
    if (mode != GF_WALK_CHECK) swaps.push_back(at << 4 | (uint32_t)width);
  }

  /* A reference to a record of kind (variant -1: the record decides, as for nodes and
   * objects): 0, or a record of the image that is of that kind alone. */
  [[gnu::always_inline]] bool reference(uint32_t at, int kind, int variant) {
    uint32_t number = get32(at);
    swap_later(at, 4);
    if (number == 0) return true;
    if (number > walk->count) return fail("reference %u past the %u records", number, walk->count);
    if (edges && (kind == GF_IK_EXPR || kind == GF_IK_ARG_LIST)) {
      edges->push_back(current);
      edges->push_back(number);
    }
    GFImageRecord& r = walk->records[number - 1];
    if (r.kind == 0) {
      r.kind = (uint8_t)kind;
      r.variant = (int16_t)variant;
      walk->reached++;
      work.push_back(number);
      return true;
    }
    if (r.kind != kind || (variant >= 0 && r.variant != variant))
      return fail("record %u is named as two kinds (%u)", number, (uint32_t)kind);
    return true;
  }

  /* The fields of one layout at base; the record holds length bytes. */
  /* The fields of one layout at base, up to end: a field past a record's end (our own fields
   * after the format's size, in a record that has only the format's) is left alone. */
  bool fields(const GFImageField* list, uint16_t n, uint32_t base, uint32_t end) {
    if (mode == GF_WALK_CHECK) return checked(list, n, base, end);
    for (uint16_t i = 0; i < n; i++) {
      const GFImageField& f = list[i];
      uint32_t at = base + f.offset;
      int width = f.op == GF_IO_SWAP16 || f.op == GF_IO_RESET16 ? 2 : f.op == GF_IO_SWAP64 ? 8 : 4;
      if (at + (uint32_t)width > end) continue;
      switch (f.op) {
        case GF_IO_REF:
          if (load32(image + at) == 0) break;       /* 0 in either order: nothing to follow or swap */
          if (!reference(at, f.arg, f.arg == GF_IK_EXPR || f.arg == GF_IK_OBJECT ? -1 : 0)) return false;
          break;
        case GF_IO_ZERO:
          if (load32(image + at) != 0) walk->nonzero_written_zero++;
          break;
        case GF_IO_SWAP16: swap_later(at, 2); break;
        case GF_IO_SWAP32: swap_later(at, 4); break;
        case GF_IO_SWAP64: swap_later(at, 8); break;
        default: break;                           /* resets are the fix-up's */
      }
    }
    return true;
  }

  /* The same for a list of references and words written as 0 alone (a walk in this
   * machine's order): each field 4 bytes, nothing to swap. */
  bool checked(const GFImageField* list, uint16_t n, uint32_t base, uint32_t end) {
    for (const GFImageField* f = list; f < list + n; f++) {
      uint32_t at = base + f->offset;
      if (at + 4 > end) continue;
      if (load32(image + at) == 0) continue;
      if (f->op == GF_IO_ZERO) walk->nonzero_written_zero++;
      else if (!reference(at, f->arg, f->arg == GF_IK_EXPR || f->arg == GF_IK_OBJECT ? -1 : 0)) return false;
    }
    return true;
  }

  /* A layout with its counted entries; the record must hold them all. */
  bool layout(const GFImageLayout* l, const GFImageRecord& r, uint32_t base_size) {
    uint32_t count = 0;
    if (l->count_at >= 0) {
      if (r.length < (uint32_t)l->count_at + 2) return fail("record of %u bytes too short for its count", r.length);
      uint16_t raw = get16(r.offset + (uint32_t)l->count_at);
      int32_t value = l->count_unsigned ? raw : (int16_t)raw;
      if (value < 0) return fail("negative count %u", (uint32_t)value);
      count = (uint32_t)value;
    }
    uint64_t need = l->count_at >= 0 ? l->entries_at + (uint64_t)count * l->entry_size : base_size;
    if (need < base_size) need = base_size;
    if (r.length < need) return fail("record of %u bytes, its kind needs %u", r.length, (uint32_t)need | (uint32_t)r.kind << 16);
    /* In this machine's order only references and words written as 0 need a look. */
    bool check = mode == GF_WALK_CHECK;
    if (!fields(check ? l->check_fields : l->fields, check ? l->check_count : l->field_count, r.offset,
                r.offset + r.length))
      return false;
    const GFImageField* entry = check ? l->entry_check_fields : l->entry_fields;
    uint16_t entry_count = check ? l->entry_check_count : l->entry_field_count;
    if (entry_count == 0) return true;
    for (uint32_t i = 0; i < count; i++)
      if (!fields(entry, entry_count, r.offset + l->entries_at + i * l->entry_size, r.offset + r.length))
        return false;
    return true;
  }

  bool text(const GFImageRecord& r, uint32_t start) {
    if (r.length < start + 2 || (r.length - start) % 2) return fail("text record of %u bytes", r.length);
    if (load16(image + r.offset + r.length - 2) == 0) return true;   /* as written: the NUL last */
    for (uint32_t at = start; at + 1 < r.length; at += 2)
      if (load16(image + r.offset + at) == 0) return true;
    return fail("text without its NUL (%u bytes)", r.length);
  }

  /* The column edit-style record, chosen by the bits at type part 56 in this order. */
  bool edit_style(const GFImageRecord& r) {
    uint32_t bits = get32(r.offset + 40 + 56);
    int variant = bits & 0x10 ? 0x10 : bits & 1 ? 1 : bits & 0x20 ? 0x20 : bits & 4 ? 4 : 0;
    if (variant == 0) {
      swap_later(r.offset + 40 + 84, 4);
      return get32(r.offset + 40 + 84) == 0 || fail("edit-style record without an edit style");
    }
    return reference(r.offset + 40 + 84, GF_IK_EDIT_STYLE, variant);
  }

  bool object(GFImageRecord& r) {
    if (r.length < 40) return fail("object record of %u bytes", r.length);
    int type = (int16_t)get16(r.offset + 32);
    const GFImageLayout* l = gfImageLayout(GF_IK_OBJECT, type);
    if (!l) return fail("unknown object type %u", (uint32_t)type);
    r.variant = (int16_t)type;
    if (!layout(l, r, l->size)) return false;
    if (type == 1) return edit_style(r);
    if (type == 12 && (int16_t)get16(r.offset + 40 + 88) == 1)   /* the link record */
      return reference(r.offset + 40 + 84, GF_IK_OLE_LINK, 0);
    return true;
  }

  /* The table's conditional text and its initial rows: row array, row records, typed values
   * by the column types of the table's entries. */
  bool table_rows(const GFImageRecord& r) {
    uint8_t kind = image[r.offset + 262];
    if (kind == 2 || kind == 3)
      if (!reference(r.offset + 108, GF_IK_TEXT, 0)) return false;
    uint32_t rows = get32(r.offset + 200);
    uint32_t array = get32(r.offset + 204);
    swap_later(r.offset + 204, 4);
    if (rows == 0 || array == 0) return true;    /* both become 0 at load */
    if (array > walk->count) return fail("row array %u past the %u records", array, walk->count);
    GFImageRecord& a = walk->records[array - 1];
    if (a.kind != 0) return fail("row array %u named twice", array);
    a.kind = GF_IK_ROW_ARRAY;
    walk->reached++;
    if (a.length / 4 < rows) return fail("row array of %u bytes for %u rows", a.length, rows);
    int32_t columns = (int16_t)get16(r.offset + 234);
    for (uint32_t i = 0; i < rows; i++) {
      uint32_t row = get32(a.offset + 4 * i);
      swap_later(a.offset + 4 * i, 4);
      if (row == 0) continue;
      if (row > walk->count) return fail("row %u past the %u records", row, walk->count);
      GFImageRecord& w = walk->records[row - 1];
      if (w.kind != 0) return fail("row record %u named twice", row);
      w.kind = GF_IK_ROW;
      walk->reached++;
      if (w.length / 4 < (uint32_t)columns) return fail("row of %u bytes for %u columns", w.length, (uint32_t)columns);
      for (int32_t c = 1; c < columns; c++) {
        uint32_t entry = r.offset + 272 + 64 * (uint32_t)c;
        if (get32(entry + 20) != 0) continue;       /* computed: the slot becomes 0 */
        int type = image[entry + 58];
        uint32_t slot = w.offset + 4 * (uint32_t)c;
        bool ok = type == 1 || type == 6 ? reference(slot, GF_IK_TEXT, 0)
                  : gfImageLayout(GF_IK_VALUE, type) ? reference(slot, GF_IK_VALUE, type)
                  : true;                           /* other types: the slot becomes 0 */
        if (!ok) return false;
      }
    }
    return true;
  }

  bool visit(uint32_t number) {
    GFImageRecord& r = walk->records[number - 1];
    switch (r.kind) {
      case GF_IK_TEXT: return text(r, 0);
      case GF_IK_REF_TEXT:
        if (r.length < 4) return fail("reference-counted text of %u bytes", r.length);
        swap_later(r.offset, 4);
        return text(r, 4);
      case GF_IK_OBJECT: return object(r);
      case GF_IK_EXPR: {
        if (r.length < 2) return fail("expression node of %u bytes", r.length);
        int kind = (int16_t)get16(r.offset);
        const GFImageLayout* l = gfImageLayout(GF_IK_EXPR, kind);
        if (!l) return fail("unknown node kind %u", (uint32_t)kind);
        r.variant = (int16_t)kind;
        return layout(l, r, l->size);
      }
      default: break;
    }
    const GFImageLayout* l = gfImageLayout(r.kind, r.variant);
    if (!l || !layout(l, r, l->size)) return l ? false : fail("no layout for kind %u", r.kind);
    if (r.kind == GF_IK_TABLE) return table_rows(r);
    return true;
  }

  bool frame() {
    if (size < GF_IMAGE_HEADER || memcmp(image, GF_IMAGE_SIGNATURE, 7) != 0) return fail("not an image");
    if (mode == GF_WALK_CHECK && image[7] != 0) mode = GF_WALK_FROM_OTHER;
    uint32_t count = get32(8);
    swap_later(8, 4);
    /* Every record takes its 4-byte length at least: the count is held to the bytes. */
    if (count == 0 || count > (size - GF_IMAGE_HEADER) / 4) return fail("record count %u for %u bytes", count, (uint32_t)size);
    walk->records = static_cast<GFImageRecord*>(calloc(count, sizeof(GFImageRecord)));
    if (!walk->records) return fail("out of memory");
    walk->count = count;
    size_t at = GF_IMAGE_HEADER;
    for (uint32_t i = 0; i < count; i++) {
      if (size - at < 4) return fail("record %u past the end", i + 1);
      uint32_t length = get32((uint32_t)at);
      swap_later((uint32_t)at, 4);
      at += 4;
      if (length > size - at) return fail("record %u of %u bytes past the end", i + 1, length);
      walk->records[i].offset = (uint32_t)at;
      walk->records[i].length = length;
      at += length;
    }
    return true;
  }

  bool run() {
    if (size > 0xFFFFFFF0u) return fail("image too large");
    if (!frame()) return false;
    work.reserve(64);
    if (edges) edges->reserve(4 * (size_t)walk->count);
    walk->records[0].kind = GF_IK_CONTROL;
    walk->reached = 1;
    work.push_back(1);
    while (!work.empty()) {
      uint32_t number = work.back();
      work.pop_back();
      current = number;
      if (!visit(number)) return false;
    }
    if (mode != GF_WALK_CHECK) {
      /* Each scalar once, whatever named it twice. */
      std::vector<uint8_t> done(size, 0);
      for (uint32_t s : swaps) {
        uint32_t at = s >> 4;
        if (done[at]) continue;
        done[at] = 1;
        reverse(image + at, (int)(s & 0xF));
      }
      image[7] = mode == GF_WALK_TO_OTHER ? 1 : 0;
    }
    return true;
  }
};

int walk_image(uint8_t* image, size_t size, int mode, GFImageWalk* walk, std::vector<uint32_t>* edges) {
  memset(walk, 0, sizeof *walk);
  if (!image) {
    std::snprintf(walk->error, sizeof walk->error, "no image");
    return 0;
  }
  Walker walker{image, size, mode, walk, {}, {}};
  walker.edges = edges;
  return walker.run() ? 1 : 0;
}

}  // namespace

int gfImageWalkRun(uint8_t* image, size_t size, int mode, GFImageWalk* walk) {
  return walk_image(image, size, mode, walk, nullptr);
}

int gfImageWalkCollect(uint8_t* image, size_t size, GFImageWalk* walk, std::vector<uint32_t>* expression_edges) {
  expression_edges->clear();
  return walk_image(image, size, GF_WALK_CHECK, walk, expression_edges);
}

void gfImageWalkFree(GFImageWalk* walk) {
  free(walk->records);
  walk->records = nullptr;
  walk->count = 0;
}
