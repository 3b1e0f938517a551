/* image_walker.h - the walk over a compiled object image: the header and record framing
 * checked against the bytes present, then every record reached from record 1 named by its
 * kind and checked as it is first named, and visited once along the references the schema
 * lists, with a work list in place of recursion (chains and expressions of any length or
 * depth). A template over what the walk feeds: nothing (the checks, the swap and the
 * conformance counts, image_walk.cpp) or the loader (image_fixup.cpp), which makes each
 * record's block as it is named and fills it as it is visited, in the same pass. Internal to
 * the image code. */
#ifndef GF_STORE_IMAGE_WALKER_H
#define GF_STORE_IMAGE_WALKER_H

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "store/image.h"

inline uint16_t gfImageLoad16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }
inline uint32_t gfImageLoad32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

/* What the walk feeds when it only checks (and swaps, and counts). */
struct GFImageNoSink {
  static constexpr bool loads = false;
};

/* The walk. A sink that loads (Sink::loads) is told, in this machine's order only:
 *   framed(count, shared)    the record count, before any record is named, and the table
 *                            of shared_blocks() (count + 1 entries, all NULL) it keeps
 *   named(number)            a record just named and checked (kind, variant, count, layout
 *                            set): it makes the record's block; false when it cannot
 *   block(number)            the block a visit fills, NULL for none of ours
 *   waits(number)            the record is one a holder embeds and has no place yet: its
 *                            visit waits until the work list is empty
 *   settle(numbers)          gives the waiting records not placed by then blocks of their own
 *   resolve(step, n, to)     a reference member naming record n, of the step's kind: its
 *                            address into `to`
 *   named_text(n), own_text(record, to)  named() and resolve() of a text a member names
 *   place(step, n, holder)   an embedded record: record n lives in the holder's block
 *   expression(holder, n, from_node)  each reference to an expression node or argument
 *                            list; from_node: the holder is one too
 *   node(step, holder, n, to, from_node)  both of the last two for a reference member
 *                            naming an expression node
 *   shared_blocks()          by record number (0 and count included), the block of each
 *                            attribute root that node() has seen named twice already (and
 *                            that the sink puts there), else NULL (the table framed() gave):
 *                            a further reference to it from a record that is not a node
 *                            only takes its address (most references of a large definition
 *                            name the roots its objects share)
 * Each answers false for an image that loads to no control. */
template <class Sink>
struct GFImageWalker {
  uint8_t* image;
  size_t size;
  int mode;
  GFImageWalk* walk;
  Sink* sink = nullptr;
  GFImageRecord* records = nullptr;             /* walk->records and walk->count, once framed */
  uint32_t count = 0;
  std::vector<uint32_t> work;                   /* record numbers still to visit */
  std::vector<uint32_t> waiting;                /* visits that wait for their place */
  std::vector<uint32_t> swaps;                  /* (offset << 4) | width of each scalar to swap */
  struct TableFree {                            /* a table of vm_mem_table_alloc goes back */
    size_t bytes;
    void operator()(uint8_t** table) const { vm_mem_table_free(table, bytes); }
  };
  std::unique_ptr<uint8_t*[], TableFree> shared{nullptr, TableFree{0}};   /* a load's table of shared roots, by record number */
  const GFImageLayout* object_layouts[16] = {};  /* by object type, as met */
  const GFImageLayout* node_layouts[288] = {};   /* by node kind, as met */
  const GFImageLayout* kind_layouts[GF_IK_COUNT][16] = {};   /* other kinds, by variant, as met */
  uint32_t current = 0;                         /* the record being visited ... */
  bool in_node = false;                         /* ... an expression node or argument list */

  GFImageWalker(uint8_t* image_in, size_t size_in, int mode_in, GFImageWalk* walk_in, Sink* sink_in = nullptr)
      : image(image_in), size(size_in), mode(mode_in), walk(walk_in), sink(sink_in) {}

  /* The image is little endian as written; an other-order image is read swapped (never in
   * a load, which takes its image swapped already). */
  uint16_t get16(uint32_t at) const {
    uint16_t v = gfImageLoad16(image + at);
    if constexpr (Sink::loads) return v;
    return mode == GF_WALK_FROM_OTHER ? (uint16_t)(v >> 8 | v << 8) : v;
  }
  uint32_t get32(uint32_t at) const {
    uint32_t v = gfImageLoad32(image + at);
    if constexpr (Sink::loads) return v;
    return mode == GF_WALK_FROM_OTHER ? __builtin_bswap32(v) : v;
  }

  [[gnu::cold, gnu::noinline]] bool fail(const char* format, uint32_t a = 0, uint32_t b = 0) {
    std::snprintf(walk->error, sizeof walk->error, format, a, b);
    return false;
  }

  void swap_later(uint32_t at, int width) {
    if constexpr (!Sink::loads)
      if (mode != GF_WALK_CHECK) swaps.push_back(at << 4 | (uint32_t)width);
  }

  /* The variant a reference of kind asks for: -1, the record decides (nodes, objects). */
  static int variant_of(int kind) { return kind == GF_IK_EXPR || kind == GF_IK_OBJECT ? -1 : 0; }

  /* A reference to a record of kind (variant -1: the record decides, as for nodes and
   * objects): 0, or a record of the image that is of that kind alone. A record named for
   * the first time is checked and goes on the work list. */
  [[gnu::always_inline]] bool reference(uint32_t at, int kind, int variant) {
    uint32_t number = get32(at);
    swap_later(at, 4);
    return number == 0 || reference_to(number, kind, variant);
  }

  /* The same for the record number read already (not 0). */
  [[gnu::always_inline]] bool reference_to(uint32_t number, int kind, int variant) {
    if (!name(number, kind, variant)) return false;
    if constexpr (Sink::loads)
      if ((kind == GF_IK_EXPR || kind == GF_IK_ARG_LIST) && !sink->expression(current, number, in_node))
        return fail("expression record %u held twice", number);
    return true;
  }

  /* Record number (not 0) named as kind: checked and put on the work list the first time,
   * else held to the kind it was named as first. */
  [[gnu::always_inline]] bool name(uint32_t number, int kind, int variant) {
    if (number > count) return fail("reference %u past the %u records", number, count);
    GFImageRecord& r = records[number - 1];
    if (r.kind == 0) {
      r.kind = (uint8_t)kind;
      r.variant = (int16_t)variant;
      walk->reached++;
      return named(number);
    }
    if (r.kind != kind || (variant >= 0 && r.variant != variant))
      return fail("record %u is named as two kinds (%u)", number, (uint32_t)kind);
    return true;
  }

  /* A record just named: the checks its own bytes answer (length, count, texts, node kind
   * and object type), its layout; then it waits for its visit. Texts have nothing more. */
  bool named(uint32_t number) {
    GFImageRecord& r = records[number - 1];
    const GFImageLayout* l = nullptr;
    switch (r.kind) {
      case GF_IK_TEXT:
        if (!text(r, 0)) return false;
        break;
      case GF_IK_REF_TEXT:
        if (r.length < 4) return fail("reference-counted text of %u bytes", r.length);
        swap_later(r.offset, 4);
        if (!text(r, 4)) return false;
        break;
      case GF_IK_OBJECT: {
        if (r.length < 40) return fail("object record of %u bytes", r.length);
        int type = (int16_t)get16(r.offset + 32);
        if (!(l = by_variant(object_layouts, GF_IK_OBJECT, type))) return fail("unknown object type %u", (uint32_t)type);
        r.variant = (int16_t)type;
        break;
      }
      case GF_IK_EXPR: {
        if (r.length < 2) return fail("expression node of %u bytes", r.length);
        int kind = (int16_t)get16(r.offset);
        if (!(l = by_variant(node_layouts, GF_IK_EXPR, kind))) return fail("unknown node kind %u", (uint32_t)kind);
        r.variant = (int16_t)kind;
        break;
      }
      default:
        if (!(l = by_variant(kind_layouts[r.kind], r.kind, r.variant))) return fail("no layout for kind %u", r.kind);
        break;
    }
    if (l && !counted(l, r)) return false;
    if (r.kind == GF_IK_VALUE && r.variant == 10 &&   /* a decimal: its scale is one byte in either order */
        image[r.offset + offsetof(VmDecimal, scale)] > VM_DECIMAL_MAX_SCALE)
      return fail("decimal of scale %u", image[r.offset + offsetof(VmDecimal, scale)]);
    r.layout = l;
    if constexpr (Sink::loads)
      if (!sink->named(number)) return fail("record %u has no form of ours or no memory", number);
    if (l) work.push_back(number);
    return true;
  }

  /* The layouts of object types and node kinds, looked up once per walk (most records are
   * objects and nodes). */
  template <size_t N>
  static const GFImageLayout* by_variant(const GFImageLayout* (&known)[N], int kind, int variant) {
    if (variant < 0 || variant >= (int)N) return gfImageLayout(kind, variant);
    if (!known[variant]) known[variant] = gfImageLayout(kind, variant);
    return known[variant];
  }

  /* The count of a counted kind, and the record's length against what its kind needs. */
  bool counted(const GFImageLayout* l, GFImageRecord& r) {
    uint32_t entries = 0;
    if (l->count_at >= 0) {
      if (r.length < (uint32_t)l->count_at + 2) return fail("record of %u bytes too short for its count", r.length);
      uint16_t raw = get16(r.offset + (uint32_t)l->count_at);
      int32_t value = l->count_unsigned ? raw : (int16_t)raw;
      if (value < 0) return fail("negative count %u", (uint32_t)value);
      entries = (uint32_t)value;
    }
    uint64_t need = l->count_at >= 0 ? l->entries_at + (uint64_t)entries * l->entry_size : l->size;
    if (need < l->size) need = l->size;
    if (r.length < need) return fail("record of %u bytes, its kind needs %u", r.length, (uint32_t)need | (uint32_t)r.kind << 16);
    r.count = (int32_t)entries;
    return true;
  }

  bool text(const GFImageRecord& r, uint32_t start) {
    if (r.length < start + 2 || (r.length - start) % 2) return fail("text record of %u bytes", r.length);
    if (gfImageLoad16(image + r.offset + r.length - 2) == 0) return true;   /* as written: the NUL last */
    for (uint32_t at = start; at + 1 < r.length; at += 2)
      if (gfImageLoad16(image + r.offset + at) == 0) return true;
    return fail("text without its NUL (%u bytes)", r.length);
  }

  /* ---- Visits: the fields of a layout ---------------------------------------------------- */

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
          if (gfImageLoad32(image + at) == 0) break;  /* 0 in either order: nothing to follow or swap */
          if (!reference(at, f.arg, variant_of(f.arg))) return false;
          break;
        case GF_IO_ZERO:
          if (gfImageLoad32(image + at) != 0) walk->nonzero_written_zero++;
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
      if (gfImageLoad32(image + at) == 0) continue;
      if (f->op == GF_IO_ZERO) walk->nonzero_written_zero++;
      else if (!reference(at, f->arg, variant_of(f->arg))) return false;
    }
    return true;
  }

  /* A layout with its counted entries (the record holds them all: checked when named). */
  [[gnu::always_inline]] bool layout(const GFImageLayout* l, const GFImageRecord& r) {
    if constexpr (Sink::loads) return load(l, r);
    bool check = mode == GF_WALK_CHECK;
    if (!fields(check ? l->check_fields : l->fields, check ? l->check_count : l->field_count, r.offset,
                r.offset + r.length))
      return false;
    const GFImageField* entry = check ? l->entry_check_fields : l->entry_fields;
    uint16_t entry_count = check ? l->entry_check_count : l->entry_field_count;
    if (entry_count == 0) return true;
    for (uint32_t i = 0; i < (uint32_t)r.count; i++)
      if (!fields(entry, entry_count, r.offset + l->entries_at + i * l->entry_size, r.offset + r.length))
        return false;
    return true;
  }

  /* ---- Visits of a load: follow, check and fill in one run over the layout's steps -------- */

  /* A run of bytes as they stand, in words of 16 with the last word overlapping (a copy of
   * unknown length made in line by the compiler is a string instruction, slow to start for
   * runs this short); shorter runs in words of 8, 4, 2 and 1 alike. */
  static void copy(uint8_t* to, const uint8_t* from, uint8_t width) {
    if (width > 16) {
      for (unsigned at = 0; at + 16 < width; at += 16) memcpy(to + at, from + at, 16);
      memcpy(to + width - 16, from + width - 16, 16);
    } else if (width >= 8) {
      memcpy(to, from, 8);
      memcpy(to + width - 8, from + width - 8, 8);
    } else if (width >= 4) {
      memcpy(to, from, 4);
      memcpy(to + width - 4, from + width - 4, 4);
    } else if (width >= 2) {
      memcpy(to, from, 2);
      memcpy(to + width - 2, from + width - 2, 2);
    } else if (width) {
      *to = *from;
    }
  }

  /* The same for a copy of the split lists, by its size class: two words that may overlap. */
  static void copy_step(uint8_t* to, const uint8_t* from, const GFImageMember& m) {
    uint8_t width = m.width;
    switch (m.kind) {
      case 0: *to = *from; break;
      case 1: memcpy(to, from, 2); memcpy(to + width - 2, from + width - 2, 2); break;
      case 2: memcpy(to, from, 4); memcpy(to + width - 4, from + width - 4, 4); break;
      case 3: memcpy(to, from, 8); memcpy(to + width - 8, from + width - 8, 8); break;
      default: copy(to, from, width); break;
    }
  }

  static void store_int(uint8_t* to, int width, int64_t v) {
    switch (width) {
      case 1: { int8_t x = (int8_t)v; memcpy(to, &x, 1); break; }
      case 2: { int16_t x = (int16_t)v; memcpy(to, &x, 2); break; }
      case 4: { int32_t x = (int32_t)v; memcpy(to, &x, 4); break; }
      default: memcpy(to, &v, 8); break;
    }
  }

  static int64_t image_int(const uint8_t* p, int width) {
    switch (width) {
      case 1: return (int8_t)p[0];
      case 2: return (int16_t)gfImageLoad16(p);
    }
    return (int32_t)gfImageLoad32(p);
  }

  static uint32_t step_width(const GFImageMember& m) {
    return m.op == GF_MO_INT || m.op == GF_MO_COPY ? m.width : m.op == GF_MO_F64 ? 8 : m.op == GF_MO_DATETIME ? 12 : 4;
  }

  [[gnu::cold, gnu::noinline]] bool misplaced(uint32_t number, int kind) {
    return fail("record %u cannot stand where it is named (kind %u)", number, (uint32_t)kind);
  }

  /* One run of steps over the part of a record at base into block; with `bounded`, a step
   * past end is left alone. Only a record of our form has member steps, and it has a block
   * by its visit. */
  template <bool bounded>
  bool steps(const GFImageMember* list, uint16_t n, uint32_t base, uint32_t end, uint8_t* block) {
    const uint8_t* bytes = image + base;           /* held here: stores into blocks may alias */
    for (const GFImageMember* m = list; m < list + n; m++) {
      if (bounded && base + m->at + step_width(*m) > end) continue;
      const uint8_t* from = bytes + m->at;
      switch (m->op) {
        case GF_MO_COPY: copy(block + m->member, from, m->width); break;
        case GF_MO_INT: store_int(block + m->member, m->mwidth, image_int(from, m->width)); break;
        case GF_MO_F64: memcpy(block + m->member, from, 8); break;
        case GF_MO_DATETIME: memcpy(block + m->member, from, sizeof(VmDateTime)); break;
        case GF_MO_NAME: {
          uint32_t target = gfImageLoad32(from);
          if (target && !reference_to(target, m->kind, variant_of(m->kind))) return false;
          break;
        }
        case GF_MO_NODE:                           /* taken as a run: its width, the steps of the run */
          if constexpr (!bounded) {
            if (!node_steps(m, m->width, bytes, block)) return false;
            m += m->width - 1;
            break;
          }
          for (;;) {
            uint32_t target = gfImageLoad32(from);
            if (target != 0) {                     /* blocks start zeroed */
              if (!name(target, GF_IK_EXPR, -1)) return false;
              if (!sink->node(*m, current, target, block + m->member, in_node)) return misplaced(target, m->kind);
            }
            if (m + 1 == list + n || m[1].op != GF_MO_NODE) break;
            m++;
            if (bounded && base + m->at + 4 > end) break;
            from = bytes + m->at;
          }
          break;
        case GF_MO_TEXT:
          if (!text_step(*m, bytes, block)) return false;
          break;
        case GF_MO_LINK:
          if (!link_step(*m, bytes, block)) return false;
          break;
        case GF_MO_REF: {
          uint32_t target = gfImageLoad32(from);
          if (target == 0) break;
          if (m->width) {
            if (!reference_to(target, m->kind, variant_of(m->kind))) return false;
          } else if (target > count || records[target - 1].kind != m->kind) {
            return fail("record %u is not named as kind %u", target, m->kind);   /* by its own rule */
          }
          if (!sink->resolve(*m, target, block + m->member)) return misplaced(target, m->kind);
          break;
        }
        case GF_MO_EMBED: {
          uint32_t target = gfImageLoad32(from);
          if (target == 0) break;
          if (!reference_to(target, m->kind, variant_of(m->kind))) return false;
          if (!sink->place(*m, target, block)) return misplaced(target, m->kind);
          break;
        }
      }
    }
    return true;
  }

  /* The references to expression nodes of a whole record (most steps of a load). From a
   * holder that is not a node, a root known shared takes its address alone. The walk's
   * fields are held in locals: stores into the block may alias them. */
  [[gnu::always_inline]] bool node_steps(const GFImageMember* list, uint16_t n, const uint8_t* bytes, uint8_t* block) {
    uint8_t* const* const shared_roots = sink->shared_blocks();
    const uint32_t limit = in_node ? 0 : count + 1;
    for (const GFImageMember *m = list, *e = list + n; m < e; m++) {
      uint32_t target = gfImageLoad32(bytes + m->at);
      if (target == 0) continue;                   /* blocks start zeroed */
      if (target < limit)
        if (uint8_t* address = shared_roots[target]) {
          memcpy(block + m->member, &address, sizeof address);
          continue;
        }
      if (!node_step(*m, target, block)) return false;
    }
    return true;
  }

  /* A reference to a node that is not a shared root known already: out of the loop above,
   * so that the loop keeps its values in registers. */
  [[gnu::noinline]] bool node_step(const GFImageMember& m, uint32_t target, uint8_t* block) {
    if (!name(target, GF_IK_EXPR, -1)) return false;
    if (!sink->node(m, current, target, block + m.member, in_node)) return misplaced(target, m.kind);
    return true;
  }

  /* A member naming a text: name() and resolve() for it. */
  [[gnu::always_inline]] bool text_step(const GFImageMember& m, const uint8_t* bytes, uint8_t* block) {
    uint32_t target = gfImageLoad32(bytes + m.at);
    if (target == 0) return true;
    if (target > count) return fail("reference %u past the %u records", target, count);
    GFImageRecord& t = records[target - 1];
    if (t.kind == 0) {
      t.kind = GF_IK_TEXT;
      walk->reached++;
      if (!text(t, 0)) return false;
      if (!sink->named_text(target)) return fail("record %u has no form of ours or no memory", target);
    } else if (t.kind != GF_IK_TEXT) {
      return fail("record %u is named as two kinds (%u)", target, GF_IK_TEXT);
    }
    if (!sink->own_text(t, block + m.member)) return misplaced(target, m.kind);
    return true;
  }

  /* A member naming a record held by any number of members: name(), and its address alone. */
  [[gnu::always_inline]] bool link_step(const GFImageMember& m, const uint8_t* bytes, uint8_t* block) {
    uint32_t target = gfImageLoad32(bytes + m.at);
    if (target == 0) return true;
    if (!name(target, m.kind, variant_of(m.kind))) return false;
    uint8_t* address = records[target - 1].block;
    if (!address) return misplaced(target, m.kind);   /* no form of ours */
    memcpy(block + m.member, &address, sizeof address);
    return true;
  }

  [[gnu::always_inline]] bool load(const GFImageLayout* l, const GFImageRecord& r) {
    const GFImageProgram& p = l->load;
    uint8_t* block = sink->block(current);
    uint32_t end = r.offset + r.length;
    if (r.length >= p.extent) {
      const uint8_t* bytes = image + r.offset;
      if (block)                                   /* only a record of our form has copies */
        for (const GFImageMember *m = p.copies, *e = p.copies + p.copy_count; m < e; m++)
          copy_step(block + m->member, bytes + m->at, *m);
      if (!node_steps(p.nodes, p.node_count, bytes, block)) return false;
      for (const GFImageMember *m = p.texts, *e = p.texts + p.text_count; m < e; m++)
        if (!text_step(*m, bytes, block)) return false;
      for (const GFImageMember *m = p.links, *e = p.links + p.link_count; m < e; m++)
        if (!link_step(*m, bytes, block)) return false;
      if (p.rest_count && !steps<false>(p.rest, p.rest_count, r.offset, end, block)) return false;
    } else if (!steps<true>(p.short_steps, p.short_count, r.offset, end, block)) {
      return false;
    }
    if (p.entry_count == 0 || r.count == 0) return true;
    const GFImageMap* map = l->map;
    uint8_t* entries = nullptr;
    if (block && map) {
      entries = block + map->size;
      if (map->entries_pointer >= 0) memcpy(&entries, block + map->entries_pointer, sizeof entries);
    }
    for (int32_t i = 0; i < r.count; i++)
      if (!steps<false>(p.entry_steps, p.entry_count, r.offset + l->entries_at + (uint32_t)i * l->entry_size, end,
                        entries ? entries + (size_t)i * map->entry_size : nullptr))
        return false;
    return true;
  }

  /* ---- Rules of their own: edit styles, links, the table's rows ---------------------------- */

  /* The column edit-style record, chosen by the bits at type part 56 in this order. */
  bool edit_style(const GFImageRecord& r) {
    int variant = (int)gfImageEditStyleRecord(get32(r.offset + 40 + 56));
    if (variant == 0) {
      swap_later(r.offset + 40 + 84, 4);
      return get32(r.offset + 40 + 84) == 0 || fail("edit-style record without an edit style");
    }
    return reference(r.offset + 40 + 84, GF_IK_EDIT_STYLE, variant);
  }

  /* An object: its edit style or link record first (the steps of a load read them). */
  [[gnu::always_inline]] bool object(const GFImageRecord& r) {
    int type = r.variant;
    if (type == GF_OBJ_COLUMN && !edit_style(r)) return false;
    if (type == GF_OBJ_OLE && (int16_t)get16(r.offset + 40 + 88) == GF_IMAGE_OLE_LINKED)
      if (!reference(r.offset + 40 + 84, GF_IK_OLE_LINK, 0)) return false;
    return layout(r.layout, r);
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
    if (array > count) return fail("row array %u past the %u records", array, count);
    GFImageRecord& a = records[array - 1];
    if (a.kind != 0) return fail("row array %u named twice", array);
    a.kind = GF_IK_ROW_ARRAY;
    walk->reached++;
    if (a.length / 4 < rows) return fail("row array of %u bytes for %u rows", a.length, rows);
    int32_t columns = (int16_t)get16(r.offset + 234);
    for (uint32_t i = 0; i < rows; i++) {
      uint32_t row = get32(a.offset + 4 * i);
      swap_later(a.offset + 4 * i, 4);
      if (row == 0) continue;
      if (row > count) return fail("row %u past the %u records", row, count);
      GFImageRecord& w = records[row - 1];
      if (w.kind != 0) return fail("row record %u named twice", row);
      w.kind = GF_IK_ROW;
      walk->reached++;
      if (w.length / 4 < (uint32_t)columns) return fail("row of %u bytes for %u columns", w.length, (uint32_t)columns);
      for (int32_t c = 1; c < columns; c++) {
        uint32_t entry = r.offset + 272 + 64 * (uint32_t)c;
        if (get32(entry + 20) != 0) continue;       /* computed: the slot becomes 0 */
        int type = image[entry + 58];
        uint32_t slot = w.offset + 4 * (uint32_t)c;
        bool ok = type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP ? reference(slot, GF_IK_TEXT, 0)
                  : gfImageLayout(GF_IK_VALUE, type) ? reference(slot, GF_IK_VALUE, type)
                  : true;                           /* other types: the slot becomes 0 */
        if (!ok) return false;
      }
    }
    return true;
  }

  /* A record's visit, with its object rules, layout and load, in line in the walk's loop:
   * most records are small, and the calls cost as much as their steps. */
  [[gnu::always_inline]] bool visit(uint32_t number) {
    current = number;
    const GFImageRecord& r = records[number - 1];
    in_node = r.kind == GF_IK_EXPR || r.kind == GF_IK_ARG_LIST;
    switch (r.kind) {
      case GF_IK_OBJECT: return object(r);
      case GF_IK_TABLE: return table_rows(r) && layout(r.layout, r);
    }
    return layout(r.layout, r);
  }

  bool frame() {
    if (size < GF_IMAGE_HEADER || memcmp(image, GF_IMAGE_SIGNATURE, 7) != 0) return fail("not an image");
    if (mode == GF_WALK_CHECK && image[7] != 0) {
      if constexpr (Sink::loads) return fail("an image of the other order, not swapped");
      mode = GF_WALK_FROM_OTHER;
    }
    uint32_t n = get32(8);
    swap_later(8, 4);
    /* Every record takes its 4-byte length at least: the count is held to the bytes. */
    if (n == 0 || n > (size - GF_IMAGE_HEADER) / 4) return fail("record count %u for %u bytes", n, (uint32_t)size);
    walk->records = records = static_cast<GFImageRecord*>(vm_mem_table_alloc(n * sizeof(GFImageRecord)));
    if (!records) return fail("out of memory");
    walk->count = count = n;
    /* The walk's fields in locals: the stores into the records may alias them. Both tables
     * come zeroed: a record's fields after its place, and a load's shared roots, start so. */
    const size_t table_bytes = ((size_t)n + 1) * sizeof(uint8_t*);
    uint8_t** const table = Sink::loads ? static_cast<uint8_t**>(vm_mem_table_alloc(table_bytes)) : nullptr;
    if (Sink::loads && !table) return fail("out of memory");
    shared = std::unique_ptr<uint8_t*[], TableFree>(table, TableFree{table_bytes});
    const uint8_t* const bytes = image;
    const size_t total = size;
    GFImageRecord* const out = records;
    size_t at = GF_IMAGE_HEADER;
    for (uint32_t i = 0; i < n; i++) {
      /* Each length says where the next is: the bytes ahead are asked for early, so that
       * the chain of lengths does not wait on memory at every record. */
      __builtin_prefetch(bytes + at + 512);
      if (total - at < 4) return fail("record %u past the end", i + 1);
      uint32_t length = gfImageLoad32(bytes + at);
      if constexpr (!Sink::loads) {
        if (mode == GF_WALK_FROM_OTHER) length = __builtin_bswap32(length);
        swap_later((uint32_t)at, 4);
      }
      at += 4;
      if (length > total - at) return fail("record %u of %u bytes past the end", i + 1, length);
      GFImageRecord* o = out + i;
      o->offset = (uint32_t)at;
      o->length = length;
      at += length;
    }
    return true;
  }

  /* Visits everything on the work list; a load then settles the records that waited for
   * their holders, whose visits may name more. */
  bool visit_all() {
    for (;;) {
      while (!work.empty()) {
        uint32_t number = work.back();
        work.pop_back();
        if constexpr (Sink::loads)
          if (sink->waits(number)) {
            waiting.push_back(number);
            continue;
          }
        if (!visit(number)) return false;
      }
      if constexpr (!Sink::loads) {
        return true;
      } else {
        if (waiting.empty()) return true;
        if (!sink->settle(waiting)) return fail("out of memory");
        std::vector<uint32_t> settled;
        settled.swap(waiting);
        for (uint32_t number : settled)
          if (!visit(number)) return false;
      }
    }
  }

  bool run() {
    if (size > 0xFFFFFFF0u) return fail("image too large");
    if (!frame()) return false;
    if constexpr (Sink::loads) sink->framed(count, shared.get());
    work.reserve(64);
    records[0].kind = GF_IK_CONTROL;
    walk->reached = 1;
    if (!named(1) || !visit_all()) return false;
    if (mode != GF_WALK_CHECK) {
      /* Each scalar once, whatever named it twice. */
      std::vector<uint8_t> done(size, 0);
      for (uint32_t s : swaps) {
        uint32_t at = s >> 4;
        if (done[at]) continue;
        done[at] = 1;
        uint8_t* p = image + at;
        for (int i = 0, width = (int)(s & 0xF); i < width / 2; i++) std::swap(p[i], p[width - 1 - i]);
      }
      image[7] = mode == GF_WALK_TO_OTHER ? 1 : 0;
    }
    return true;
  }
};

#endif
