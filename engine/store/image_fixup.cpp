/* image_fixup.cpp - an image back into records, in one walk (image_walker.h) that checks the
 * image and, as it names each record, makes the block of our form for it (records embedded
 * in others get their place inside them), and as it visits the record fills its members from
 * the same run over the layout's steps (record numbers become addresses). An image of the
 * other byte order is swapped first. Then the checks that need the whole image (chains,
 * cycles, columns), and what a compile derives and the image does not hold. No recursion:
 * the walk keeps a work list, every later step is a pass over a list. */
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "data/records.h"
#include "expr/expr.h"
#include "model/events.h"
#include "model/htmlattrs.h"
#include "model/objects.h"
#include "store/image_io.h"
#include "store/image_walker.h"

namespace {

uint16_t get16(const uint8_t* p) { return gfImageLoad16(p); }
uint32_t get32(const uint8_t* p) { return gfImageLoad32(p); }

/* Who holds a record, as the loader marks it in the record's `holds`. */
enum : uint8_t {
  GF_HOLD_OWNER = 1,                              /* a member names it, a plain text or aggregate
                                                     list: it has one owner, who frees it (and
                                                     grows the list in place of the old block) */
  GF_HOLD_NODE = 2,                               /* a reference names it, a node below a root or
                                                     an argument list: one only */
  GF_HOLD_ROOT = 4,                               /* it is an attribute root (may be shared) */
  GF_HOLD_ROOT_ONCE = 8,                          /* a member names it, a root ... */
  GF_HOLD_ROOT_TWICE = 16                         /* ... and another: it must be marked shared,
                                                     else the first holder to replace or free it
                                                     leaves the other's dangling */
};

/* A reference member naming a record whose place is not known while it is filled (a band
 * that a group may embed): written once every record has its block. */
struct Patch {
  uint8_t* to;
  uint32_t number;
};

struct Fixer {
  static constexpr bool loads = true;
  GFImageReader* reader = nullptr;
  GFImageWalk walk{};
  std::vector<Patch> patches;
  std::vector<uint32_t> node_edges;               /* (holder, node) pairs between nodes */
  std::vector<uint32_t> of_kind[GF_IK_COUNT];     /* bands, objects, groups, templates: chains */
  /* Their links by record number, read while their bytes are at hand: set for the records
   * of these kinds only (and read for them only), so never filled beforehand. */
  std::unique_ptr<uint32_t[]> chain_next, chain_previous;
  std::vector<uint32_t> to_finish;                /* records with run-time words to set */
  std::vector<uint32_t> rect_lists;               /* (object, text) of each stored rectangle list */
  std::vector<uint32_t> shared_roots;             /* attribute roots two members name */
  /* (root, holder) of the members that name each attribute root: the first and second, and
   * every one of a root that reads anything; holder 0: a member whose record is not at
   * hand. Once every object is in place, the roots that read anything tell the dependency
   * lists which objects to walk. */
  std::vector<uint32_t> holders;
  GFControl* control = nullptr;
  bool other_order = false;                       /* the image came in the other byte order */

  const uint8_t* bytes(uint32_t number) const { return reader->image + walk.records[number - 1].offset; }
  uint32_t length(uint32_t number) const { return walk.records[number - 1].length; }
  int kind(uint32_t number) const { return walk.records[number - 1].kind; }

  /* A record's block, zeroed: packed, in one run, since the records of one load are many,
   * small and made together; each is still freed or resized on its own (a Modify replacing
   * a text). */
  VmPackedRun packed{};
  void* alloc(size_t size) { return vm_mem_packed_run_alloc(&packed, size ? size : 1); }
  /* The run's blocks counted in the heap and its room handed back (once its records are
   * made; again on the way out, which does nothing then). */
  void end_run() { vm_mem_packed_run_end(&packed); }
  ~Fixer() { end_run(); }

  /* The address of record `number` as a record of kind; NULL for 0. Sets *ok false for a
   * record that has no block (an image that names a record we cannot hold). */
  void* address(uint32_t number, int want, bool* ok) {
    if (number == 0) return nullptr;
    if (number > walk.count || kind(number) != want || !walk.records[number - 1].block) {
      *ok = false;
      return nullptr;
    }
    return walk.records[number - 1].block;
  }

  /* A text just named: its block, a copy of its bytes (most are short: copied in line). */
  [[gnu::always_inline]] bool named_text(uint32_t n) {
    GFImageRecord& r = walk.records[n - 1];
    r.block = (uint8_t*)alloc(r.length);
    if (!r.block) return false;
    if (r.length <= 255) GFImageWalker<Fixer>::copy(r.block, bytes(n), (uint8_t)r.length);
    else memcpy(r.block, bytes(n), r.length);
    return true;
  }

  /* A member naming text r: it is the text's one owner, who frees it. */
  [[gnu::always_inline]] static bool own_text(GFImageRecord& r, uint8_t* to) {
    if (r.holds & GF_HOLD_OWNER) return false;    /* a second owner would free it again */
    r.holds |= GF_HOLD_OWNER;
    memcpy(to, &r.block, sizeof r.block);
    return true;
  }

  /* The kinds a record of ours embeds (bands of a group, procedures of a set): their place is
   * known once their holder is visited. */
  static constexpr bool embeddable(int k) { return k == GF_IK_BAND || k == GF_IK_PROC; }

  /* ---- What the walk tells ---------------------------------------------------------------- */

  /* A record just named: its block of our form (texts and lists by hand; a record embedded
   * in another gets its place when its holder is visited). */
  bool named(uint32_t n) {
    GFImageRecord& r = walk.records[n - 1];
    const uint8_t* b = bytes(n);
    switch (r.kind) {
      case GF_IK_TEXT:
        return named_text(n);
      case GF_IK_REF_TEXT: {
        uint32_t units = (r.length - 4) / 2;        /* the walk found the NUL among them */
        auto* token = (VmToken*)alloc(offsetof(VmToken, text) + 2 * (size_t)units);
        if (!token) return false;
        token->refs = (int32_t)get32(b);
        token->kind = VM_TOK_STRING;
        memcpy(token->text, b + 4, 2 * (size_t)units);
        token->length = lstrlenW(token->text);
        r.block = (uint8_t*)token;
        return true;
      }
      case GF_IK_SHORT_LIST: {
        auto* values = (int16_t*)alloc(2 * (size_t)(r.count > 0 ? r.count : 1));
        if (!values) return false;
        for (int32_t i = 0; i < r.count; i++) values[i] = (int16_t)get16(b + 2 + 2 * i);
        r.block = (uint8_t*)values;
        return true;
      }
      case GF_IK_EXPR:
        if (shape_of(r.variant) == GF_SHAPE_ROOT) r.holds = GF_HOLD_ROOT;
        break;
      case GF_IK_OBJECT:                            /* in a chain; columns, blobs and OLE objects with more to check or set */
        if (r.variant == GF_OBJ_COLUMN || r.variant == GF_OBJ_TABLEBLOB || r.variant == GF_OBJ_OLE) to_finish.push_back(n);
        if (uint32_t rects = get32(b + 36)) {
          rect_lists.push_back(n);
          rect_lists.push_back(rects);
        }
        [[fallthrough]];
      case GF_IK_BAND: case GF_IK_GROUP:
        of_kind[r.kind].push_back(n);
        chain_next[n] = get32(b);
        chain_previous[n] = get32(b + 4);
        break;
      case GF_IK_TEMPLATE:
        of_kind[r.kind].push_back(n);
        chain_next[n] = get32(b + 8);
        break;
      case GF_IK_TABLE: case GF_IK_EXPR_LIST: case GF_IK_PARAM_LIST: case GF_IK_HTMLGEN: case GF_IK_RICHTEXT:
        to_finish.push_back(n);
        break;
    }
    if (embeddable(r.kind) || !r.layout || !r.layout->map) return true;   /* none of ours: a member naming it fails */
    return make_block(n);
  }

  /* The block of a record of our form, its inline entries inside, others in a block of their
   * own that a member points at. */
  bool make_block(uint32_t n) {
    GFImageRecord& r = walk.records[n - 1];
    const GFImageMap* map = r.layout->map;
    size_t size = map->size;
    if (map->entries_pointer < 0 && r.layout->count_at >= 0)
      size += map->entry_size * (size_t)(r.count > 0 ? r.count : 1);
    uint8_t* block = (uint8_t*)alloc(size);
    if (!block) return false;
    r.block = block;
    if (map->entries_pointer >= 0 && r.count > 0) {
      void* entries = alloc(map->entry_size * (size_t)r.count);
      if (!entries) return false;
      memcpy(block + map->entries_pointer, &entries, sizeof entries);
    }
    return true;
  }

  uint8_t* block(uint32_t n) const { return walk.records[n - 1].block; }

  bool waits(uint32_t n) const { return embeddable(kind(n)) && !walk.records[n - 1].block; }

  bool settle(const std::vector<uint32_t>& waiting) {
    for (uint32_t n : waiting)
      if (!walk.records[n - 1].block && !make_block(n)) return false;
    return true;
  }

  /* An embedded record: its place inside its holder, which it may have only once. */
  bool place(const GFImageMember& m, uint32_t number, uint8_t* holder) {
    GFImageRecord& r = walk.records[number - 1];
    if (r.kind != m.kind || r.block) return false;
    r.block = holder + m.member;
    return true;
  }

  /* One reference member: the record number becomes the address of its block. */
  [[gnu::always_inline]] bool resolve(const GFImageMember& m, uint32_t number, uint8_t* to) {
    GFImageRecord& r = walk.records[number - 1];
    if (r.block) memcpy(to, &r.block, sizeof r.block);
    else if (embeddable(m.kind)) patches.push_back(Patch{to, number});
    else return false;                               /* no form of ours */
    switch (m.kind) {
      case GF_IK_TEXT: case GF_IK_EXPR_LIST:
        if (r.holds & GF_HOLD_OWNER) return false;   /* a second owner would free it again */
        r.holds |= GF_HOLD_OWNER;
        return true;
      case GF_IK_EXPR:
        if (!(r.holds & GF_HOLD_ROOT)) return m.mwidth != GF_REF_ROOT;   /* read as a root: must be one */
        root_held(r, number, 0);
        return true;
    }
    return true;
  }

  /* Every node below a root, and every argument list, is held by one reference only, as a
   * compile leaves them (only roots are shared): binding and freeing a tree changes its
   * nodes, which a second holder would still read. The references between nodes are kept
   * for the cycle check. */
  [[gnu::always_inline]] bool expression(uint32_t holder, uint32_t number, bool from_node) {
    GFImageRecord& r = walk.records[number - 1];
    if (!(r.holds & GF_HOLD_ROOT)) {
      if (r.holds & GF_HOLD_NODE) return false;
      r.holds |= GF_HOLD_NODE;
    }
    if (from_node) {
      node_edges.push_back(holder);
      node_edges.push_back(number);
    }
    return true;
  }

  /* One more member names the root (of record holder): at the second, it must be marked
   * shared. A root that reads nothing goes into the table of shared roots then (further
   * members take its address alone); one that reads anything has each holder noted. */
  void root_held(GFImageRecord& r, uint32_t number, uint32_t holder) {
    if (r.holds & GF_HOLD_ROOT_TWICE) {
      if (!shared_block[number]) note_holder(number, holder);
      return;
    }
    note_holder(number, holder);
    if (r.holds & GF_HOLD_ROOT_ONCE) {
      r.holds |= GF_HOLD_ROOT_TWICE;
      shared_roots.push_back(number);
      if (root_reads_nothing(r)) shared_block[number] = r.block;
    } else {
      r.holds |= GF_HOLD_ROOT_ONCE;
    }
  }
  void note_holder(uint32_t root, uint32_t holder) {
    holders.push_back(root);
    holders.push_back(holder);
  }
  /* Whether a root's record names no expression and is no statement list, by its bytes (the
   * root may not be filled yet): its expression step names 0. */
  bool root_reads_nothing(const GFImageRecord& r) const {
    if (r.variant == GF_EK_STATEMENT_LIST || !r.layout) return false;
    const GFImageProgram& p = r.layout->load;
    if (r.length < p.extent) return false;
    for (const GFImageMember* m = p.nodes; m < p.nodes + p.node_count; m++)
      if (m->member == expression_member()) return get32(bytes_of(r) + m->at) == 0;
    return false;
  }
  const uint8_t* bytes_of(const GFImageRecord& r) const { return reader->image + r.offset; }
  /* Where a root keeps its expression (found on one root: the type has a base). */
  static uint16_t expression_member() {
    static const uint16_t at = [] {
      static GFAttrValue probe{};
      return (uint16_t)((const char*)&probe.expression - (const char*)&probe);
    }();
    return at;
  }

  /* A reference member naming an expression node: expression() and resolve() at once. */
  [[gnu::always_inline]] bool node(const GFImageMember& m, uint32_t holder, uint32_t number, uint8_t* to,
                                   bool from_node) {
    GFImageRecord& r = walk.records[number - 1];
    if (!r.block) return false;                      /* no form of ours */
    memcpy(to, &r.block, sizeof r.block);
    if (!(r.holds & GF_HOLD_ROOT)) {
      if ((r.holds & GF_HOLD_NODE) || m.mwidth == GF_REF_ROOT) return false;   /* one holder; read as a root: must be one */
      r.holds |= GF_HOLD_NODE;
    } else {
      root_held(r, number, holder);
    }
    if (from_node) {
      node_edges.push_back(holder);
      node_edges.push_back(number);
    }
    return true;
  }

  /* The roots that two members name already, by record number: node() has nothing left to
   * check or mark for a third, which holds it as the others do (the root stays one node of
   * kind EXPR with its block: both were checked at the second). */
  uint8_t** shared_block = nullptr;               /* the walk's, framed() on */
  uint8_t* const* shared_blocks() const { return shared_block; }

  /* The shape of each node kind, looked up once per load. */
  std::array<uint8_t, GF_EK_KIND_COUNT> shapes{};
  GFExprShape shape_of(int node_kind) const {
    return node_kind >= 0 && node_kind < GF_EK_KIND_COUNT ? (GFExprShape)shapes[node_kind] : GF_SHAPE_NEVER;
  }

  void framed(uint32_t count, uint8_t** shared) {
    shared_block = shared;
    chain_next.reset(new uint32_t[count + 1]);
    chain_previous.reset(new uint32_t[count + 1]);
    /* Most records of a large definition are objects (each names its band, placed late) and
     * the texts and nodes they hold: room for the lists that grow with them, made once. */
    patches.reserve(count / 4);
    to_finish.reserve(count / 4);
    of_kind[GF_IK_OBJECT].reserve(count / 4);
  }

  /* The walk with this loader fed, then every reference to a record whose place came late;
   * false when the image is refused. */
  bool walk_and_fill() {
    memset(&walk, 0, sizeof walk);
    if (vm_mem_packed_run_begin(reader->heap, reader->group, &packed) != 0) return false;
    GFImageWalker<Fixer> walker(reader->image, reader->size, GF_WALK_CHECK, &walk, this);
    if (!walker.run()) return false;
    for (const Patch& p : patches) memcpy(p.to, &walk.records[p.number - 1].block, sizeof(void*));
    return true;
  }

  /* A chain of object-list records as a list of the objects they name. */
  bool object_list(uint32_t number, VmList** out) {
    *out = nullptr;
    if (!number) return true;
    bool ok = true;
    VmList* list = vm_list_create(reader->heap, reader->group);
    if (!list) return false;
    for (uint32_t n = number, steps = 0; n; n = get32(bytes(n)), steps++) {
      if (n > walk.count || kind(n) != GF_IK_OBJECT_LIST || steps > walk.count) return false;
      void* object = address(get32(bytes(n) + 8), GF_IK_OBJECT, &ok);
      if (!ok || (object && !vm_list_append(list, object))) return false;
    }
    *out = list;
    return true;
  }

  /* The table's initial rows, stored as a compile stores its data statement's rows. */
  bool rows(GFTable* table, uint32_t number) {
    uint32_t count = get32(bytes(number) + 200);
    uint32_t array = get32(bytes(number) + 204);
    table->syntax_row_count = 0;
    table->syntax_rows = nullptr;
    if (count == 0 || array == 0) return true;
    int16_t mode = table->storage_mode;
    GFRowBuffer saved = table->buffers[GF_PRIMARY];
    table->storage_mode = GF_STORAGE_MEMORY;
    table->buffers[GF_PRIMARY] = GFRowBuffer{};
    bool ok = true;
    for (uint32_t r = 0; r < count && ok; r++) {
      uint32_t row = get32(bytes(array) + 4 * r);
      for (int c = 1; c < table->column_count && ok; c++) {
        const GFColumn* column = &table->columns[c];
        if (!gfIsDataColumn(column)) continue;
        uint32_t value = row ? get32(bytes(row) + 4 * c) : 0;
        void* copy = nullptr;
        if (value) {
          const uint8_t* v = bytes(value);
          copy = vm_mem_alloc(reader->heap, length(value), 0);
          if (!copy) ok = false;
          else memcpy(copy, v, length(value));
        }
        if (ok && gfRowStoreValue(control, (int32_t)r, c, copy) != 0) ok = false;
      }
    }
    GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
    if (ok && primary->count > 0) {
      table->syntax_row_count = primary->count;
      table->syntax_rows = primary->rows;
    } else {
      if (primary->rows) {
        gfFreeRowRange(control, primary->rows, 0, primary->count - 1);
        vm_mem_free(reader->heap, primary->rows);
      }
    }
    table->buffers[GF_PRIMARY] = saved;
    table->storage_mode = mode;
    return ok;
  }

  /* Whether a column object's edit-style word names one edit style, whose record (when it
   * has one) is the form the image read it as: the word's code chooses the record's form
   * wherever the record is used. */
  static bool column_object_holds(const GFColumnObject* o) {
    uint32_t code = gfEditCode(o->edit_style);
    switch (code) {
      case GF_EDIT_EDIT: case GF_EDIT_DDLB: case GF_EDIT_CHECKBOX: case GF_EDIT_RADIO:
      case GF_EDIT_DDGF: case GF_EDIT_MASK: case 0:
        break;
      default:
        return false;
    }
    if (!o->edit_settings) return true;
    return gfImageEditStyleRecord(o->edit_style) == code;
  }

  /* Whether every chain of bands, objects, groups and templates ends, along its next and
   * its previous references: walks over the control follow them to their ends.
   * Bands, objects and groups are linked both ways: what one names next names it back as
   * previous (walks backwards, the writer's for bands of one level, stop where they began
   * only then). Once that holds, no record is named next by two, so each chain either starts
   * at a record naming no previous or is a ring: every record is reached from the starts
   * exactly when there is no ring (in either direction, each being the other reversed).
   * Templates, linked one way, are walked with marks (the chain's start while it is walked). */
  bool chains_end() {
    const uint32_t records = walk.count;
    const uint32_t* next = chain_next.get();
    const uint32_t* previous = chain_previous.get();
    for (int k : {GF_IK_BAND, GF_IK_OBJECT, GF_IK_GROUP}) {
      const std::vector<uint32_t>& all = of_kind[k];
      for (uint32_t n : all) {
        uint32_t after = next[n], before = previous[n];
        if (after && (after > records || kind(after) != k || previous[after] != n)) return false;
        if (before && (before > records || kind(before) != k || next[before] != n)) return false;
      }
      size_t reached = 0;
      for (uint32_t n : all)
        if (!previous[n])
          for (uint32_t m = n; m && reached <= all.size(); m = next[m]) reached++;
      if (reached != all.size()) return false;      /* the rest lie on rings */
    }
    std::unique_ptr<uint32_t[]> mark(new uint32_t[records + 1]);
    const std::vector<uint32_t>& templates = of_kind[GF_IK_TEMPLATE];
    for (uint32_t start : templates) mark[start] = 0;
    for (uint32_t start : templates) {
      if (mark[start]) continue;
      uint32_t n = start;
      for (; n; n = next[n]) {
        if (n > records || kind(n) != GF_IK_TEMPLATE) return false;   /* a link leaves its kind */
        if (mark[n]) break;
        mark[n] = start;
      }
      if (n && mark[n] == start) return false;     /* back to a record of this walk: a cycle */
    }
    return true;
  }

  /* Whether no expression contains itself, so that every walk over a tree ends: the nodes
   * that references between nodes join (numbered from 1 in the order met) are taken away
   * from the leaves up; what is left over lies on a cycle. Node v's references lie in one
   * array from first[v] to first[v + 1]. */
  bool expressions_acyclic() {
    if (node_edges.empty()) return true;
    std::unique_ptr<uint32_t[]> id(new uint32_t[walk.count + 1]);   /* cleared for the nodes only */
    for (uint32_t n : node_edges) id[n] = 0;
    std::vector<uint32_t> nodes;
    for (uint32_t& n : node_edges) {
      if (!id[n]) {
        nodes.push_back(n);
        id[n] = (uint32_t)nodes.size();
      }
      n = id[n];
    }
    size_t count = nodes.size();
    std::vector<uint32_t> indegree(count + 1, 0), first(count + 2, 0);
    for (size_t e = 0; e < node_edges.size(); e += 2) {
      first[node_edges[e]]++;
      indegree[node_edges[e + 1]]++;
    }
    uint32_t total = 0;                            /* counts into starts */
    for (size_t v = 1; v <= count + 1; v++) {
      uint32_t c = first[v];
      first[v] = total;
      total += c;
    }
    std::vector<uint32_t> targets(total), fillat(first.begin(), first.end());
    for (size_t e = 0; e < node_edges.size(); e += 2) targets[fillat[node_edges[e]]++] = node_edges[e + 1];
    std::vector<uint32_t> ready;
    for (uint32_t v = 1; v <= count; v++)
      if (indegree[v] == 0) ready.push_back(v);
    size_t taken = 0;
    while (!ready.empty()) {
      uint32_t v = ready.back();
      ready.pop_back();
      taken++;
      for (uint32_t e = first[v]; e < first[v + 1]; e++)
        if (--indegree[targets[e]] == 0) ready.push_back(targets[e]);
    }
    return taken == count;
  }

  /* Whether the key column numbers the table holds name columns of the table, every
   * column's type is one the table knows and a char column's length one a compile makes:
   * readers index and size by them (the objects' column numbers: names_column). */
  bool columns_hold() {
    GFTable* table = control->table;
    int16_t columns = table ? table->column_count : 0;
    if (table) {
      if (columns < 1) return false;
      for (int c = 1; c < columns; c++) {
        const GFColumn& column = table->columns[c];
        if (!gfItemTypeInfo(column.type)) return false;
        if (column.type == GF_TYPE_CHAR && (column.length < 1 || column.length > GF_CHAR_LENGTH_MAX + 1))
          return false;                              /* char(n) holds n + 1, as a compile reads it */
      }
      for (int i = 0; i < table->key_count; i++)
        if (table->key_columns[i] < 1 || table->key_columns[i] >= columns) return false;
    }
    return true;
  }

  /* Whether a column object's or blob's column number names a column of the table (checked
   * as each is finished). */
  bool names_column(int16_t id) const {
    return id >= 1 && id < (control->table ? control->table->column_count : 0);
  }

  /* Whether every attribute root that two members name is marked shared, as a compile
   * leaves the roots it shares. */
  bool shared_roots_marked() const {
    for (uint32_t n : shared_roots)
      if (!((const GFAttrValue*)walk.records[n - 1].block)->shared) return false;
    return true;
  }

  /* The data of an OLE object from entry k (from 1) of the companion: the entries follow
   * each other, each 8 + 2n bytes where n is its leading 32-bit word; the data are the n bytes
   * after an entry's first 8. NULL when the companion ends before them (the object then has
   * no data, as without a companion). */
  GFOleData* companion_data(uint32_t k) {
    const uint8_t* c = reader->companion;
    size_t size = reader->companion_size, at = 0;
    for (uint32_t i = 1;; i++) {
      if (size - at < 8) return nullptr;
      uint32_t n = get32(c + at);
      if (other_order) n = __builtin_bswap32(n);
      if (i == k) {
        if (n > size - at - 8) return nullptr;
        auto* data = (GFOleData*)alloc(offsetof(GFOleData, bytes) + n);
        if (!data) return nullptr;
        data->size = n;
        memcpy(data->bytes, c + at + 8, n);
        return data;
      }
      uint64_t step = 8 + 2 * (uint64_t)n;
      if (step > size - at) return nullptr;
      at += (size_t)step;
    }
  }

  /* The run-time words of each record as a compile leaves them, and what our records keep
   * that the image holds elsewhere. */
  bool finish(uint32_t number) {
    const GFImageRecord& r = walk.records[number - 1];
    uint8_t* block = r.block;
    switch (r.kind) {
      case GF_IK_TABLE: {
        auto* table = (GFTable*)block;
        table->current_row = table->first_row_on_display = table->last_row_on_display = -1;
        table->current_column = -1;
        table->next_sharer_index = 1;
        uint32_t keys = get32(bytes(number) + 16);
        table->key_count = keys ? (int16_t)walk.records[keys - 1].count : 0;
        return true;                                 /* the rows wait for the control */
      }
      case GF_IK_OBJECT:
        if (r.variant == GF_OBJ_COLUMN &&
            (!column_object_holds((GFColumnObject*)block) || !names_column(((GFColumnObject*)block)->column_id)))
          return false;
        if (r.variant == GF_OBJ_TABLEBLOB && !names_column(((GFTableBlobObject*)block)->column_id)) return false;
        if (r.variant == GF_OBJ_OLE) {
          auto* ole = (GFOleObject*)block;
          ole->self = ole;
          ole->control = control;
          if (ole->binary_index > 0 && reader->companion) ole->data = companion_data((uint32_t)ole->binary_index);
        }
        return true;
      case GF_IK_EXPR_LIST: {
        /* every entry is an aggregate: a result reference reads its entry as one */
        auto* list = (GFAggregateList*)block;
        list->capacity = list->count;
        for (int32_t i = 0; i < list->count; i++) {
          const GFExprNode* item = gfAggregateItems(list)[i];
          if (item && gfExprKindShape(item->kind) != GF_SHAPE_AGGREGATE) return false;
        }
        return true;
      }
      case GF_IK_PARAM_LIST: {
        auto* list = (GFUpdateArgList*)block;
        for (int32_t i = 0; i < list->count; i++) {
          GFUpdateArg* arg = &list->items[i];
          if (arg->expression && arg->expression->source &&
              !(arg->expression_text = vm_mem_strdup(reader->heap, arg->expression->source, reader->group)))
            return false;
        }
        return true;
      }
      case GF_IK_HTMLGEN:
        ((GFHtmlGenAttrs*)block)->page = GF_HTML_PAGE_RESET;
        return true;
      case GF_IK_RICHTEXT: {
        auto* settings = (GFRichTextSettings*)block;
        return object_list(get32(bytes(number) + 40), &settings->computes) &&
               object_list(get32(bytes(number) + 44), &settings->input_fields);
      }
    }
    return true;
  }

  /* What a compile derives and the image does not hold: the texts that stay beside their
   * compiled roots, the symbol table with the named computes, the code tables, the sparse
   * list, the initial rows, the dependency lists and what the view lays out. */
  bool derive() {
    control->heap = reader->heap;
    control->group = reader->group;
    control->active_editor = -1;
    if (GFTable* table = control->table) {
      for (int c = 1; c < table->column_count; c++) {
        GFColumn* column = &table->columns[c];
        if (column->validation_msg && column->validation_msg->source && !column->validation_msg_text &&
            !(column->validation_msg_text = vm_mem_strdup(reader->heap, column->validation_msg->source, 0)))
          return false;
      }
      if (!rows(table, get32(bytes(1) + 28))) return false;
    }
    GFExprSymbols* symbols = gfColumnSymbolTable(control);
    if (!symbols) return false;
    if (GFTable* table = control->table)
      for (int c = 1; c < table->column_count; c++) {
        GFColumn* column = &table->columns[c];
        if (column->compute_root && column->name &&
            gfSymbolsAddCompute(symbols, column->name, column->compute_root, 0) != 0)
          return false;
      }
    if (gfForEachObject(control, symbols, declare_compute, GF_OBJ_COMPUTE)) return false;
    if (control->export_xml && !gfXmlTemplateListRebuild(control->export_xml, reader->heap)) return false;
    if (gfParseCodeTables(control)) return false;
    if (control->sparse_names) gfParseSuppressList(control);
    if (!dynamic_crosstab()) {
      std::vector<GFObject*> reading;
      if (objects_reading(&reading)) gfDependRegisterAllReading(control, reading.data(), reading.size());
      else gfDependRegisterAll(control);
    }
    return gfGetViewSeam()->objects_resolved(control) == 0;
  }

  /* The objects that hold a root reading anything (an expression or a statement list), when
   * each such root is held by members of objects' own records or of records whose roots no
   * object's registration reads (the control, a group, a band): then no font, column, list
   * or other record that objects use holds one, and the objects not listed read nothing.
   * False when that does not hold (every object is walked then). */
  bool objects_reading(std::vector<GFObject*>* out) const {
    for (size_t i = 0; i < holders.size(); i += 2) {
      const GFImageRecord& r = walk.records[holders[i] - 1];
      auto* root = (const GFAttrValue*)r.block;
      if (!root->expression && root->kind != GF_EK_STATEMENT_LIST) continue;
      uint32_t holder = holders[i + 1];
      if (holder == 0) return false;
      switch (kind(holder)) {
        case GF_IK_OBJECT: out->push_back((GFObject*)walk.records[holder - 1].block); break;
        case GF_IK_CONTROL: case GF_IK_GROUP: case GF_IK_BAND: break;   /* no object reads these */
        default: return false;
      }
    }
    return true;
  }

  static int declare_compute(GFControl*, GFObject* object, void* symbols) {
    auto* compute = (GFComputeObject*)object;
    if (!compute->name || !compute->expression) return 0;
    return gfSymbolsAddCompute((GFExprSymbols*)symbols, compute->name, compute->expression, 0) != 0;
  }

  bool dynamic_crosstab() {
    if (control->processing != GF_STYLE_CROSSTAB) return false;
    GFObject* object = gfForEachObject(control, nullptr, gfAlwaysTrue, GF_OBJ_CROSSTAB);
    return object && ((GFCrosstabObject*)object)->dynamic;
  }

  GFControl* run() {
    for (int k = 0; k < GF_EK_KIND_COUNT; k++) shapes[k] = (uint8_t)gfExprKindShape(k);
    other_order = reader->size > 7 && reader->image[7] != 0;
    if (other_order) {                              /* swapped to ours in place, then loaded */
      int swapped = gfImageWalkRun(reader->image, reader->size, GF_WALK_CHECK, &walk);
      gfImageWalkFree(&walk);
      if (!swapped) return nullptr;
    }
    if (!walk_and_fill() || !chains_end() || !expressions_acyclic()) return nullptr;
    control = (GFControl*)walk.records[0].block;
    if (!control) return nullptr;
    for (uint32_t n : to_finish)
      if (!finish(n)) return nullptr;
    end_run();
    for (size_t i = 0; i < rect_lists.size(); i += 2)   /* a text record: the walk saw its NUL */
      ((GFObject*)walk.records[rect_lists[i] - 1].block)->view_rects = gfParseRectList(
          reader->heap, reader->group, (const WCHAR*)walk.records[rect_lists[i + 1] - 1].block);
    if (memcmp(control->signature, GF_SIGNATURE, 4) != 0 || !columns_hold() || !shared_roots_marked())
      return nullptr;
    if (!derive()) return nullptr;
    return control;
  }
};

}  // namespace

GFControl* gfImageFixupRoot(GFImageReader* reader, int number) {
  if (!reader || !reader->image || number != 1) return nullptr;
  Fixer fixer;
  fixer.reader = reader;
  GFControl* control = fixer.run();
  gfImageWalkFree(&fixer.walk);
  return control;
}
