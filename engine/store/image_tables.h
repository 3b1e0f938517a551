/* image_tables.h - the builders of the image's schema tables, shared by the file that lists
 * the Part's fields (image_schema.cpp) and the file that places our records' members on
 * them (image_members.cpp). Internal to the image code. */
#ifndef GF_STORE_IMAGE_TABLES_H
#define GF_STORE_IMAGE_TABLES_H

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "qxvm25.h"
#include "store/image.h"

/* Builds one layout's field list. Offsets given to the helpers are from the record's start
 * (objects: add the type part's 40 by hand through `base`). */
struct Fields {
  std::vector<GFImageField> list;
  uint16_t base = 0;
  Fields& ref(uint16_t at, GFImageKind kind) { return add(at, GF_IO_REF, (int8_t)kind); }
  Fields& refs(uint16_t from, uint16_t to, GFImageKind kind) {   /* every word from..to */
    for (uint32_t at = from; at <= to; at += 4) ref((uint16_t)at, kind);
    return *this;
  }
  Fields& exprs(std::initializer_list<uint16_t> at) {
    for (uint16_t a : at) ref(a, GF_IK_EXPR);
    return *this;
  }
  Fields& texts(std::initializer_list<uint16_t> at) {
    for (uint16_t a : at) ref(a, GF_IK_TEXT);
    return *this;
  }
  Fields& zero(std::initializer_list<uint16_t> at) { return each(at, GF_IO_ZERO, 0); }
  Fields& s16(std::initializer_list<uint16_t> at) { return each(at, GF_IO_SWAP16, 0); }
  Fields& s16_run(uint16_t from, int n) {
    for (int i = 0; i < n; i++) add((uint16_t)(from + 2 * i), GF_IO_SWAP16, 0);
    return *this;
  }
  Fields& s32(std::initializer_list<uint16_t> at) { return each(at, GF_IO_SWAP32, 0); }
  Fields& s64(std::initializer_list<uint16_t> at) { return each(at, GF_IO_SWAP64, 0); }
  Fields& reset32(std::initializer_list<uint16_t> at) { return each(at, GF_IO_RESET32, 0); }
  Fields& reset32_run(uint16_t from, uint16_t to) {
    for (uint32_t at = from; at <= to; at += 4) add((uint16_t)at, GF_IO_RESET32, 0);
    return *this;
  }
  Fields& reset16(uint16_t at, int8_t value) { return add(at, GF_IO_RESET16, value); }
  Fields& each(std::initializer_list<uint16_t> at, GFImageOp op, int8_t arg) {
    for (uint16_t a : at) add(a, op, arg);
    return *this;
  }
  Fields& add(uint16_t at, GFImageOp op, int8_t arg) {
    list.push_back(GFImageField{(uint16_t)(base + at), (uint8_t)op, arg});
    return *this;
  }
};

/* The members of our record that a layout stands for, and where they sit in the image. */
struct Members {
  std::vector<GFImageMember> fixed, entry;
  uint32_t size = 0;                              /* our record's bytes before inline entries */
  int32_t entries_pointer = -1;
  uint32_t entry_size = 0;
  bool present = false;
};

/* The fields of a list a walk in this machine's order looks at (references and words
 * written as 0). */
inline std::vector<GFImageField> checked_fields(const std::vector<GFImageField>& all) {
  std::vector<GFImageField> out;
  for (const GFImageField& f : all)
    if (f.op == GF_IO_REF || f.op == GF_IO_ZERO) out.push_back(f);
  return out;
}

/* Bytes a member takes in the image. */
inline int member_image_width(const GFImageMember& m) {
  return m.op == GF_MO_INT || m.op == GF_MO_COPY ? m.width : m.op == GF_MO_F64 ? 8 : m.op == GF_MO_DATETIME ? 12 : 4;
}

/* Whether a reference member naming kind only takes the record's address: not a node, an
 * argument list, a text or aggregate list (each has one owner), nor a record our records
 * embed (band, procedure). */
inline bool link_kind(int kind) {
  switch (kind) {
    case GF_IK_EXPR: case GF_IK_ARG_LIST: case GF_IK_TEXT: case GF_IK_EXPR_LIST: case GF_IK_BAND:
    case GF_IK_PROC:
      return false;
  }
  return true;
}

/* The loader's steps of a part of a layout: its members, and its references no member
 * holds (GF_MO_NAME), sorted by image offset. A reference member the field list does not
 * list is named by a rule of the walk's own (width 0); one it lists, by its step (width 1).
 * With `join`, runs of members whose bytes in memory are their bytes in the image (integers
 * of one width, doubles, dates) lying next to each other in both are one copy. */
inline std::vector<GFImageMember> load_steps(const std::vector<GFImageField>& fields,
                                             std::vector<GFImageMember> members, bool join) {
  for (const GFImageField& f : fields) {
    if (f.op != GF_IO_REF) continue;
    bool held = false;
    for (GFImageMember& m : members)
      if ((m.op == GF_MO_REF || m.op == GF_MO_EMBED) && m.at == f.offset) held = true;
    if (!held) members.push_back(GFImageMember{f.offset, GF_MO_NAME, 4, (uint8_t)f.arg, 0, 0});
  }
  for (GFImageMember& m : members) {
    if (m.op != GF_MO_REF) continue;
    m.width = 0;
    for (const GFImageField& f : fields)
      if (f.op == GF_IO_REF && f.offset == m.at) m.width = 1;
    if (m.kind == GF_IK_OBJECT_LIST && m.width) m.op = GF_MO_NAME;   /* a chain its holder reads */
    if (m.kind == GF_IK_EXPR && m.width) m.op = GF_MO_NODE;
    if (m.kind == GF_IK_TEXT && m.width) m.op = GF_MO_TEXT;
    if (m.op == GF_MO_REF && m.width && link_kind(m.kind)) m.op = GF_MO_LINK;
  }
  std::stable_sort(members.begin(), members.end(),
                   [](const GFImageMember& a, const GFImageMember& b) { return a.at < b.at; });
  std::vector<GFImageMember> out;
  for (const GFImageMember& m : members) {
    bool same_bytes = (m.op == GF_MO_INT && m.width == m.mwidth) || m.op == GF_MO_F64 ||
                      (m.op == GF_MO_DATETIME && sizeof(VmDateTime) == 12);
    if (!join || !same_bytes) {
      out.push_back(m);
      continue;
    }
    int width = member_image_width(m);
    if (!out.empty()) {
      GFImageMember& last = out.back();
      if (last.op == GF_MO_COPY && last.at + last.width == m.at && last.member + last.width == m.member &&
          last.width + width <= 255) {
        last.width = (uint8_t)(last.width + width);
        continue;
      }
    }
    out.push_back(GFImageMember{m.at, GF_MO_COPY, (uint8_t)width, 0, 0, m.member});
  }
  /* A node step's width: the node steps in a row from it (at most 255), taken as one run. */
  for (size_t i = out.size(); i-- > 0;)
    if (out[i].op == GF_MO_NODE)
      out[i].width = i + 1 < out.size() && out[i + 1].op == GF_MO_NODE && out[i + 1].width < 255
                         ? (uint8_t)(out[i + 1].width + 1) : 1;
  return out;
}

/* A layout that owns its field lists, and our record's members placed on them. */
struct Owned {
  Fields fixed, entry;
  Members mem;
  std::vector<GFImageField> check, entry_check;
  std::vector<GFImageMember> steps, short_steps, entry_steps, copies, nodes, texts, links, rest;
  GFImageMap map{};
  GFImageLayout layout{};
  void seal(uint32_t size, int16_t count_at = -1, uint16_t entries_at = 0, uint16_t entry_size = 0,
            uint8_t count_unsigned = 0) {
    layout = GFImageLayout{fixed.list.data(), (uint16_t)fixed.list.size(), size, count_at,
                           count_unsigned, entries_at, entry_size, entry.list.data(),
                           (uint16_t)entry.list.size(), nullptr, size, nullptr, 0, nullptr, 0, {}};
  }
  /* The layout's lists and the loader's steps once members were placed (their rows added),
   * with our record's map: every layout is finished before use. */
  void finish() {
    layout.fields = fixed.list.data();
    layout.field_count = (uint16_t)fixed.list.size();
    layout.entry_fields = entry.list.data();
    layout.entry_field_count = (uint16_t)entry.list.size();
    point_checks();
    point_steps();
    if (!mem.present) return;
    map = GFImageMap{mem.fixed.data(), (uint16_t)mem.fixed.size(), mem.entry.data(),
                     (uint16_t)mem.entry.size(), mem.size, mem.entries_pointer, mem.entry_size};
    layout.map = &map;
  }

 private:
  void point_steps() {
    steps = load_steps(fixed.list, mem.fixed, true);
    short_steps = load_steps(fixed.list, mem.fixed, false);
    entry_steps = load_steps(entry.list, mem.entry, true);
    uint32_t extent = 0;
    for (const GFImageMember& m : short_steps) extent = std::max(extent, (uint32_t)(m.at + member_image_width(m)));
    for (GFImageMember m : steps) {
      if (m.op == GF_MO_NODE) m.width = 1;        /* one node a step in a list of nodes alone */
      if (m.op == GF_MO_COPY)                       /* the copy's size class (image.h) */
        m.kind = m.width == 1 ? 0 : m.width < 4 ? 1 : m.width < 8 ? 2 : m.width <= 16 ? 3 : 4;
      (m.op == GF_MO_COPY ? copies : m.op == GF_MO_NODE ? nodes : m.op == GF_MO_TEXT ? texts
       : m.op == GF_MO_LINK ? links : rest).push_back(m);
    }
    layout.load = GFImageProgram{steps.data(), (uint16_t)steps.size(), short_steps.data(),
                                 (uint16_t)short_steps.size(), entry_steps.data(),
                                 (uint16_t)entry_steps.size(), extent, copies.data(),
                                 (uint16_t)copies.size(), nodes.data(), (uint16_t)nodes.size(),
                                 texts.data(), (uint16_t)texts.size(), links.data(), (uint16_t)links.size(),
                                 rest.data(), (uint16_t)rest.size()};
  }
  void point_checks() {
    check = checked_fields(fixed.list);
    entry_check = checked_fields(entry.list);
    layout.check_fields = check.data();
    layout.check_count = (uint16_t)check.size();
    layout.entry_check_fields = entry_check.data();
    layout.entry_check_count = (uint16_t)entry_check.size();
  }
};

/* Records the first fault met while the tables are built. */
void gfImageSchemaFault(const std::string& text);

/* Places our members on a layout's fields. A member goes where the Part lists a field of
 * the same form at that offset, or on bytes the Part leaves unlisted (which are then listed
 * as ours, so that the walk follows and swaps them); anything else is a fault of the tables.
 * `grow`: a member past the record's size makes the record longer (expression nodes). */
struct MemberBinder {
  Owned* owned;
  bool entry = false;                             /* placing on an entry's fields */
  uint16_t base = 0;                              /* image offset added (object type parts) */
  uint16_t member_base = 0;                       /* member offset added (embedded records) */
  bool grow = false;
  bool by_hand = false;                           /* a field the walk follows by its own rule */
  const char* what = "";

  static int image_width(uint8_t op, uint8_t width) {
    switch (op) {
      case GF_MO_REF: case GF_MO_EMBED: return 4;
      case GF_MO_F64: return 8;
      case GF_MO_DATETIME: return 12;
    }
    return width;
  }
  /* The kind of the format's whose byte form a kind of ours has. */
  static int form_of(int kind) {
    return kind == GF_IK_NEST_ARGS ? GF_IK_EXPR_LIST : kind == GF_IK_ARG_REFS ? GF_IK_NAMED_LIST : kind;
  }
  /* Whether the Part's field f fits member m (placed at `at`). */
  static bool fits(const GFImageField& f, uint16_t at, const GFImageMember& m) {
    switch (m.op) {
      case GF_MO_REF: case GF_MO_EMBED:
        return f.offset == at && f.op == GF_IO_REF && f.arg == (int8_t)form_of(m.kind);
      case GF_MO_F64: return f.offset == at && f.op == GF_IO_SWAP64;
      case GF_MO_DATETIME:
        return (f.offset == at && f.op == GF_IO_SWAP32) || (f.offset == at + 4 && f.op == GF_IO_SWAP16);
      default:
        return f.offset == at && ((m.width == 2 && f.op == GF_IO_SWAP16) || (m.width == 4 && f.op == GF_IO_SWAP32));
    }
  }
  void add(GFImageMember m) {
    Fields& part = entry ? owned->entry : owned->fixed;
    std::vector<GFImageMember>& list = entry ? owned->mem.entry : owned->mem.fixed;
    m.at = (uint16_t)(m.at + base);
    m.member = (uint16_t)(m.member + member_base);
    int width = image_width(m.op, m.width);
    bool listed = false, fault = false;
    for (GFImageField& f : part.list) {
      int fw = f.op == GF_IO_SWAP16 || f.op == GF_IO_RESET16 ? 2 : f.op == GF_IO_SWAP64 ? 8 : 4;
      if (f.offset + fw <= m.at || f.offset >= m.at + width) continue;
      listed = true;
      if (!fits(f, m.at, m)) fault = true;
      else if (f.op == GF_IO_REF) f.arg = (int8_t)m.kind;   /* the walk names it as ours */
    }
    for (const GFImageMember& other : list) {
      int ow = image_width(other.op, other.width);
      if (!(other.at + ow <= m.at || other.at >= m.at + width)) fault = true;
    }
    if (m.op == GF_MO_REF && m.mwidth == GF_REF_ROOT && m.kind != GF_IK_EXPR) fault = true;   /* a root is a node */
    uint32_t limit = entry ? owned->layout.entry_size : owned->layout.full_size;
    if (m.at + (uint32_t)width > limit) {
      if (grow && !entry) owned->layout.full_size = m.at + (uint32_t)width;
      else fault = true;
    }
    if (fault) {
      gfImageSchemaFault(std::string(what) + ": member at " + std::to_string(m.at) + " does not fit");
      return;
    }
    list.push_back(m);
    if (listed || by_hand) return;
    uint16_t saved = part.base;
    part.base = 0;
    switch (m.op) {                               /* our own field: listed from now on */
      case GF_MO_REF: case GF_MO_EMBED: part.add(m.at, GF_IO_REF, (int8_t)m.kind); break;
      case GF_MO_F64: part.add(m.at, GF_IO_SWAP64, 0); break;
      case GF_MO_DATETIME: part.add(m.at, GF_IO_SWAP32, 0).add((uint16_t)(m.at + 4), GF_IO_SWAP16, 0); break;
      default:
        if (m.width == 2) part.add(m.at, GF_IO_SWAP16, 0);
        else if (m.width == 4) part.add(m.at, GF_IO_SWAP32, 0);
        break;
    }
    part.base = saved;
  }
};

/* Places the members of our record for the layout of kind (variant: object type, node kind,
 * edit-style bit) on o; nothing for a layout no record of ours stands for. */
void gfImageMembers(int kind, int variant, Owned* o);
/* Whether node kind is one our expression compiler makes. */
bool gfImageNodeOurs(int kind);

/* The offset of a member in its record, found on one value-initialised record of the type. */
template <class T>
T& member_probe() {
  static T probe{};
  return probe;
}
template <class T, class F>
uint16_t member_at(F path) {
  T& probe = member_probe<T>();
  return (uint16_t)((const char*)path(probe) - (const char*)&probe);
}

struct GFAttrValue;

/* The member form of a C++ type. A reference held as an attribute root must name a node of
 * the root's form (mwidth GF_REF_ROOT). */
template <class M>
GFImageMember member_of(uint16_t at, uint16_t member, int kind = 0, int width = 0) {
  GFImageMember m{at, GF_MO_INT, (uint8_t)sizeof(M), (uint8_t)kind, (uint8_t)sizeof(M), member};
  if constexpr (std::is_pointer_v<M>) {
    m.op = GF_MO_REF;
    m.mwidth = std::is_same_v<M, GFAttrValue*> ? GF_REF_ROOT : 0;
  }
  if constexpr (std::is_same_v<M, double>) m.op = GF_MO_F64;
  else if constexpr (std::is_same_v<M, VmDateTime>) m.op = GF_MO_DATETIME;
  else if constexpr (std::is_class_v<M>) m.op = GF_MO_EMBED;
  if (m.op == GF_MO_INT && width) m.width = (uint8_t)width;
  return m;
}

/* F(at, path [, kind [, image width]]): the member `path` of the record type T (in scope)
 * at image offset `at` through the binder `b` (in scope). */
#define GF_MEMBER(at, path, ...) \
  b.add(member_of<std::remove_cvref_t<decltype(std::declval<T&>().path)>>( \
      (uint16_t)(at), member_at<T>([](T& r) -> const void* { return &(r.path); }), ##__VA_ARGS__))

#endif
