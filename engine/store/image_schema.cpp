/* image_schema.cpp - the schema tables of the compiled object image: for every record kind
 * its size, its references and the kinds they name, the words written as 0 or reset at
 * load, the scalars swapped for an image of the other byte order, and its counted entries;
 * objects by type (type parts from offset 40), expression nodes by kind. The walk, the
 * reader's checks, the swap and the conformance checker all read these tables. */
#include <atomic>
#include <mutex>
#include <vector>

#include "store/image_tables.h"

namespace {

/* ---- Plain kinds ------------------------------------------------------------------------ */

void control_layout(Owned* o) {
  Fields& f = o->fixed;
  f.ref(28, GF_IK_TABLE).refs(32, 52, GF_IK_BAND).ref(56, GF_IK_GROUP);
  f.ref(308, GF_IK_EXPR_LIST).ref(312, GF_IK_COUNT_LIST).ref(316, GF_IK_EXPR_LIST).ref(320, GF_IK_COUNT_LIST);
  f.ref(328, GF_IK_OBJECT_LIST).ref(332, GF_IK_OBJECT_LIST).ref(748, GF_IK_OBJECT_LIST);
  f.texts({372, 400, 460, 464, 492, 572}).exprs({524});
  f.ref(744, GF_IK_RICHTEXT).ref(828, GF_IK_HTMLTABLE).ref(840, GF_IK_HTMLGEN).ref(844, GF_IK_TEMPLATES);
  f.zero({64, 68, 72, 388, 396, 468, 700, 780, 880});
  f.reset32({4, 8, 96, 260, 304, 376, 648, 664, 680, 712, 724}).reset32_run(232, 252).reset32_run(756, 776);
  f.reset16(268, -1).reset16(380, 0);
  f.s32({60, 164, 204, 336, 392, 416, 420, 424, 428, 432, 520, 852, 860, 868});
  f.s16({148, 270, 380, 384, 386}).s16_run(436, 10).s16_run(496, 11).s16({528, 554, 566, 632, 684});
  o->seal(924);
}

void table_layout(Owned* o) {
  Fields& f = o->fixed;
  f.ref(4, GF_IK_SORT_LIST).ref(8, GF_IK_NAMED_LIST).ref(12, GF_IK_NAMED_LIST).ref(16, GF_IK_SHORT_LIST);
  f.texts({20}).ref(24, GF_IK_PROC_SET).ref(52, GF_IK_OBJECT_LIST).exprs({88}).texts({144});
  f.ref(156, GF_IK_EXPR_LIST).ref(160, GF_IK_COUNT_LIST).texts({168, 172, 176}).ref(220, GF_IK_TEXT_LIST);
  /* 108 (a text when the byte at 262 is 2 or 3) and 204 (the row array) are the walk's. */
  f.zero({72, 148, 152});
  f.reset32({0, 56, 60, 68, 76, 80, 84, 92, 96, 100, 264, 268});
  f.reset16(104, 0).reset16(232, 0).reset16(224, 1);
  f.s32({56, 60, 64, 192, 200}).s16_run(224, 10).s16({246, 248});
  Fields& e = o->entry;                          /* one column entry */
  e.ref(0, GF_IK_OBJECT_LIST).ref(4, GF_IK_COLUMN_LINK).ref(8, GF_IK_OBJECT).texts({12, 16});
  e.exprs({20}).texts({24, 28}).exprs({36, 40}).s32({48, 52}).s16({56, 60});
  o->seal(272, 234, 272, 64);
}

void band_layout(Owned* o) {
  o->fixed.ref(0, GF_IK_BAND).ref(4, GF_IK_BAND).exprs({12}).ref(16, GF_IK_OBJECT)
      .ref(20, GF_IK_OBJECT).exprs({24}).s32({8}).s16({44, 46, 48, 50}).reset32({60});
  o->seal(64);
}

void group_layout(Owned* o) {
  o->fixed.ref(0, GF_IK_GROUP).ref(4, GF_IK_GROUP).ref(8, GF_IK_BAND).ref(12, GF_IK_BAND)
      .ref(16, GF_IK_SORT_LIST).ref(20, GF_IK_EXPR_LIST).s16({28, 30});
  o->entry.exprs({0});
  o->seal(40, 30, 40, 4);
}

void font_layout(Owned* o) {
  o->fixed.refs(0, 44, GF_IK_EXPR).s16({52, 54}).s32({56});
  o->seal(60);
}

void value_list_layout(Owned* o) {
  o->fixed.exprs({0, 4}).texts({8}).s16({12});
  o->entry.texts({0}).exprs({4});
  o->seal(16, 12, 16, 8);
}

/* Lists that begin with a signed 16-bit count: entries of entry_size from entries_at. */
void list_layout(Owned* o, uint16_t entries_at, uint16_t entry_size) {
  o->fixed.s16({0});
  o->seal(entries_at, 0, entries_at, entry_size);
}

void object_list_layout(Owned* o) {
  o->fixed.ref(0, GF_IK_OBJECT_LIST).ref(4, GF_IK_OBJECT_LIST).ref(8, GF_IK_OBJECT).s16({12});
  o->seal(16);
}

void proc_set_layout(Owned* o) {
  o->fixed.ref(0, GF_IK_PROC).ref(4, GF_IK_PROC).ref(8, GF_IK_PROC);
  o->seal(12);
}

void proc_layout(Owned* o) {
  o->fixed.s16({0}).texts({4}).ref(8, GF_IK_PARAM_LIST);
  o->seal(12);
}

void column_link_layout(Owned* o) {
  o->fixed.ref(0, GF_IK_COLUMN_LINK).s16({4, 6});
  o->seal(8);
}

void htmltable_layout(Owned* o) {
  o->fixed.refs(0, 16, GF_IK_EXPR).texts({20}).exprs({24});
  o->seal(28);
}

void htmlgen_layout(Owned* o) {
  o->fixed.refs(0, 28, GF_IK_EXPR).ref(32, GF_IK_VALUE_LIST).refs(36, 76, GF_IK_EXPR).zero({80});
  o->seal(92);
}

void richtext_layout(Owned* o) {
  o->fixed.texts({12, 16, 20}).ref(32, GF_IK_OBJECT).ref(36, GF_IK_OBJECT).reset32({56});
  o->seal(60);
}

/* ---- Objects: the common part and the type parts ---------------------------------------- */

void object_common(Fields* f) {
  f->ref(0, GF_IK_OBJECT).ref(4, GF_IK_OBJECT).texts({8}).exprs({12}).ref(16, GF_IK_BAND)
      .exprs({20, 24}).texts({36}).s16({32, 34});
}

void axis_block(Fields* f, uint16_t at) {
  uint16_t saved = f->base;
  f->base = (uint16_t)(saved + at);
  f->refs(0, 44, GF_IK_EXPR).refs(60, 80, GF_IK_EXPR);
  f->base = saved;
}

void series_block(Fields* f, uint16_t at) {
  uint16_t saved = f->base;
  f->base = (uint16_t)(saved + at);
  f->refs(0, 36, GF_IK_EXPR).refs(48, 88, GF_IK_EXPR).reset32({40, 44});
  f->base = saved;
  axis_block(f, (uint16_t)(at + 92));
  axis_block(f, (uint16_t)(at + 176));
}

/* The type part of each type, from the record's offset 40; answers the record's size.
 * The column's edit-style record (type part 84) and the ole's link record (type part 84)
 * are the walk's: their kind depends on other fields. */
uint32_t type_part(Fields* f, int type) {
  f->base = 40;
  switch (type) {
    case GF_OBJ_BITMAP: f->refs(0, 40, GF_IK_EXPR).ref(48, GF_IK_VALUE_LIST).exprs({52}).zero({44}); return 104;
    case GF_OBJ_COLUMN:
      f->ref(0, GF_IK_FONT).refs(4, 44, GF_IK_EXPR).ref(60, GF_IK_VALUE_LIST).exprs({64, 68}).texts({76});
      f->s16({52, 54}).s32({56}).s16({88, 90, 96});
      return 140;
    case GF_OBJ_COMPUTE: f->ref(0, GF_IK_FONT).refs(4, 44, GF_IK_EXPR).ref(48, GF_IK_VALUE_LIST).exprs({52, 56}).s16({64}); return 116;
    case GF_OBJ_ELLIPSE:
    case GF_OBJ_RECTANGLE: f->exprs({0, 4, 8, 20, 24, 36, 40, 44, 48, 52, 56}).s16({16}); return 104;
    case GF_OBJ_LINE: f->exprs({0, 4, 8, 12, 16, 28, 32, 36, 40}).s16({24}); return 88;
    case GF_OBJ_ROUNDRECTANGLE: f->exprs({0, 4, 8, 20, 24, 36, 40, 44, 48, 52, 56, 60, 64}).s16({16}); return 112;
    case GF_OBJ_TEXT: f->ref(0, GF_IK_FONT).refs(4, 40, GF_IK_EXPR).ref(44, GF_IK_VALUE_LIST).exprs({48, 52}); return 104;
    case GF_OBJ_TABLEBLOB: f->exprs({0, 4, 8, 12, 24, 28, 32, 36}).texts({16, 20}).s16({40}); return 84;
    case GF_OBJ_GRAPH:
      f->refs(0, 52, GF_IK_EXPR).exprs({224}).refs(1008, 1032, GF_IK_EXPR);
      axis_block(f, 56);
      axis_block(f, 140);
      axis_block(f, 1036);
      series_block(f, 228);
      series_block(f, 488);
      series_block(f, 748);
      f->s32({1120, 1124, 1128}).s16({1140, 1142});
      return 1184;
    case GF_OBJ_CROSSTAB: f->exprs({0, 4, 8}).texts({12}).s32({16, 20}); return 68;
    case GF_OBJ_REPORT: f->refs(0, 16, GF_IK_EXPR).texts({20, 24}).ref(36, GF_IK_EXPR_LIST).s32({28}).s16({40, 42}); return 84;
    case GF_OBJ_OLE:
      /* The link kind at 88 decides whether the link record is there: it is swapped too. */
      f->refs(0, 24, GF_IK_EXPR).texts({80}).zero({28, 68}).reset32({32, 36});
      f->s32({40, 44, 48, 52, 56}).s16({78, 88});
      return 132;
    case GF_OBJ_BUTTON: f->ref(0, GF_IK_FONT).refs(4, 52, GF_IK_EXPR).zero({68}); return 120;
    case GF_OBJ_GROUPBOX: f->ref(0, GF_IK_FONT).exprs({4, 8, 12, 20, 24, 28, 32, 36, 40}); return 84;
  }
  return 0;
}

/* ---- Expression nodes ----------------------------------------------------------------------
 * Each node kind's layout; the size is the least that holds its fields. Kinds not listed
 * are unknown and refused. */

struct KindRange {
  int16_t from, to;
};

void node_children(Owned* o, int n) {
  for (int i = 0; i < n; i++) o->fixed.ref((uint16_t)(4 + 4 * i), GF_IK_EXPR);
  o->seal((uint32_t)(4 + 4 * n));
}

/* Fills the layout of node kind `kind`; false when the kind is unknown. */
bool node_layout(Owned* o, int kind) {
  auto in = [kind](std::initializer_list<KindRange> ranges) {
    for (KindRange r : ranges)
      if (kind >= r.from && kind <= r.to) return true;
    return false;
  };
  Fields& f = o->fixed;
  f.s16({0});                                     /* the node kind */
  if (in({{46, 47}, {92, 93}, {97, 99}, {104, 114}, {116, 117}, {119, 122}, {124, 125}, {127, 128},
          {131, 133}, {136, 136}, {138, 138}, {142, 142}, {149, 156}, {160, 166}, {176, 176},
          {178, 178}, {181, 181}, {188, 189}, {245, 246}, {263, 268}, {273, 275}})) {
    node_children(o, 1);
  } else if (in({{0, 23}, {44, 45}, {48, 51}, {94, 96}, {103, 103}, {115, 115}, {118, 118},
                 {123, 123}, {126, 126}, {129, 129}, {135, 135}, {137, 137}, {139, 141},
                 {146, 146}, {159, 159}, {179, 180}, {249, 249}, {251, 253}, {262, 262},
                 {271, 271}})) {
    node_children(o, 2);
  } else if (in({{100, 101}, {143, 145}, {177, 177}, {202, 203}, {248, 248}, {254, 257},
                 {269, 269}, {272, 272}})) {
    node_children(o, 3);
  } else if (in({{102, 102}, {157, 158}})) {
    node_children(o, 4);
  } else if (in({{53, 59}, {71, 78}, {83, 90}, {171, 174}, {217, 218}})) {
    f.exprs({4}).ref(8, GF_IK_ARG_LIST).s16({12});
    o->seal(16);
  } else if (in({{209, 216}})) {
    f.exprs({4, 16, 20}).ref(8, GF_IK_ARG_LIST).s16({12});
    o->seal(24);
  } else if (in({{182, 187}})) {
    f.texts({4}).s16({8});
    if (kind >= 183) f.s16({10});
    o->entry.exprs({0});
    o->seal(12, 8, 12, 4);
  } else if (kind == 250) {
    f.s16({4, 6});
    o->entry.exprs({0});
    o->seal(8, 4, 8, 4, 1);
  } else if (in({{258, 261}})) {
    f.exprs({4, 8}).s16({12});
    o->entry.exprs({0, 4});
    o->seal(16, 12, 16, 8, 1);
  } else if (kind == 247) {
    f.texts({4});
    o->seal(8);
  } else if (in({{204, 207}})) {
    f.texts({4}).s16({8});
    o->seal(12);
  } else if (in({{228, 238}})) {
    f.texts({8}).s16({4, 6, 12});
    o->seal(16);
  } else if (kind == 30) {
    f.ref(4, GF_IK_REF_TEXT);
    o->seal(8);
  } else if (in({{34, 43}})) {                   /* attribute roots: source text, expression */
    f.texts({4}).exprs({8});
    uint32_t size = 12;
    switch (kind) {
      case 34: f.s16({12, 14, 16}); size = 20; break;
      case 35: f.s64({20, 28}); size = 36; break;
      case 36: f.s16({14}).s32({16, 20}).s16({24}); size = 28; break;
      case 37:
      case 38: f.texts({16, 20}).s16({14}); size = 24; break;
      case 39:
      case 40:
      case 41: f.s32({16}).s16({20}).s32({28}).s16({32}); size = 36; break;
      case 42: f.texts({12}); size = 16; break;
      case 43: f.texts({16, 20}).s16({14}).zero({24}); size = 28; break;
    }
    if (kind != 34 && kind != 42) f.reset16(12, 1);   /* needs evaluation once loaded */
    o->seal(size);
  } else if (in({{24, 28}})) {
    f.s16({4, 6, 8});
    o->seal(12);
  } else if (kind == 29) {
    f.s64({4});
    o->seal(12);
  } else if (in({{31, 33}})) {
    f.s32({4}).s16({8});
    o->seal(16);
  } else if (in({{91, 91}, {170, 170}, {191, 201}})) {
    f.s16({4, 6});
    o->seal(8);
  } else if (in({{239, 242}})) {
    f.s16({4});
    o->seal(8);
  } else if (in({{52, 52}, {60, 70}, {79, 82}, {130, 130}, {134, 134}, {147, 148}, {167, 169},
                 {175, 175}, {190, 190}, {208, 208}, {219, 227}, {243, 244}, {270, 270}})) {
    o->seal(4);
  } else {
    return false;
  }
  return true;
}

/* ---- The tables -------------------------------------------------------------------------- */

const int kNodeKinds = GF_EK_KIND_COUNT;
const int kObjectTypes = GF_OBJECT_TYPES;
const int kEditStyles = GF_IMAGE_EDIT_STYLES;
static_assert(sizeof gfImageEditStyles / sizeof gfImageEditStyles[0] == kEditStyles);

/* The index of a style in gfImageEditStyles; -1 for a style without a record. */
int edit_style_index(int style) {
  for (int i = 0; i < kEditStyles; i++)
    if ((int)gfImageEditStyles[i] == style) return i;
  return -1;
}

/* The layouts, each built the first time a walk or writer asks for it: a load meets a few
 * dozen of the hundreds of node kinds and object types, and building one is a few thousand
 * instructions. A slot once built is read through one pointer. */
enum : int {
  kKindSlots = 0,
  kObjectSlots = kKindSlots + GF_IK_COUNT,
  kNodeSlots = kObjectSlots + kObjectTypes,
  kEditStyleSlots = kNodeSlots + kNodeKinds,
  kValueSlots = kEditStyleSlots + kEditStyles,   /* double, date and time, decimal, 4 bytes */
  kEmptySlot = kValueSlots + 4,                  /* a record with no fields (texts, rows) */
  kSlots
};

/* Fills slot's layout on o; false for a node kind no image holds. */
bool build_layout(int slot, Owned* o) {
  if (slot >= kKindSlots && slot < kObjectSlots) {
    int kind = slot - kKindSlots;
    switch (kind) {
      case GF_IK_NONE: case GF_IK_OBJECT: case GF_IK_EXPR: case GF_IK_EDIT_STYLE:
        return false;                            /* none, or by variant (below) */
      case GF_IK_CONTROL: control_layout(o); break;
      case GF_IK_TABLE: table_layout(o); break;
      case GF_IK_BAND: band_layout(o); break;
      case GF_IK_GROUP: group_layout(o); break;
      case GF_IK_FONT: font_layout(o); break;
      case GF_IK_VALUE_LIST: value_list_layout(o); break;
      case GF_IK_EXPR_LIST: case GF_IK_NEST_ARGS:
        o->entry.exprs({0});
        list_layout(o, 4, 4);
        break;
      case GF_IK_COUNT_LIST:
        o->entry.zero({0});
        list_layout(o, 4, 4);
        break;
      case GF_IK_SORT_LIST: case GF_IK_ARG_LIST:
        o->entry.exprs({0});
        list_layout(o, 4, 8);
        break;
      case GF_IK_NAMED_LIST: case GF_IK_ARG_REFS:
        o->entry.texts({0}).s16({4, 6});
        list_layout(o, 4, 8);
        break;
      case GF_IK_SHORT_LIST:
        o->entry.s16({0});
        list_layout(o, 2, 2);
        break;
      case GF_IK_TEXT_LIST:
        o->entry.texts({0});
        list_layout(o, 4, 4);
        break;
      case GF_IK_PARAM_LIST:
        o->entry.s16({2, 4}).texts({8, 12}).exprs({16});
        list_layout(o, 4, 20);
        break;
      case GF_IK_OBJECT_LIST: object_list_layout(o); break;
      case GF_IK_PROC_SET: proc_set_layout(o); break;
      case GF_IK_PROC: proc_layout(o); break;
      case GF_IK_COLUMN_LINK: column_link_layout(o); break;
      case GF_IK_HTMLTABLE: htmltable_layout(o); break;
      case GF_IK_HTMLGEN: htmlgen_layout(o); break;
      case GF_IK_RICHTEXT: richtext_layout(o); break;
      case GF_IK_OLE_LINK:
        o->fixed.texts({0, 4, 8});
        o->seal(16);
        break;
      case GF_IK_REF_TEXT:
        o->fixed.s32({0});
        o->seal(8);
        break;
      /* Ours: the nest arguments are an expression list, the argument references a
       * named-entry list (above); the template list and its templates are records of their
       * own. */
      case GF_IK_TEMPLATES:
        o->fixed.texts({0}).ref(4, GF_IK_TEMPLATE);
        o->seal(8);
        break;
      case GF_IK_TEMPLATE:
        o->fixed.texts({0, 4}).ref(8, GF_IK_TEMPLATE);
        o->seal(12);
        break;
      default:
        break;                                   /* texts and rows read by the empty layout */
    }
    gfImageMembers(kind, 0, o);
  } else if (slot < kNodeSlots) {
    int type = slot - kObjectSlots;
    object_common(&o->fixed);
    o->seal(type_part(&o->fixed, type));
    gfImageMembers(GF_IK_OBJECT, type, o);
  } else if (slot < kEditStyleSlots) {
    int kind = slot - kNodeSlots;
    if (!node_layout(o, kind)) {
      if (!gfImageNodeOurs(kind)) return false;
      *o = Owned{};                              /* a node of ours the Part lacks */
      o->fixed.s16({0});
      o->seal(4);
    }
    gfImageMembers(GF_IK_EXPR, kind, o);
  } else if (slot < kValueSlots) {
    int style = (int)gfImageEditStyles[slot - kEditStyleSlots];
    switch (style) {
      case GF_EDIT_DDGF:
        o->fixed.texts({0, 4, 8}).s16({12, 14}).reset16(16, 0).reset16(18, 0);
        o->seal(20);
        break;
      case GF_EDIT_EDIT:
        o->fixed.exprs({0}).s16({4, 6});
        o->seal(12);
        break;
      case GF_EDIT_MASK:
        o->fixed.exprs({0}).texts({4}).s16({8, 10, 12});
        o->seal(16);
        break;
      case GF_EDIT_CHECKBOX:
        o->fixed.texts({0, 4, 8, 12});
        o->seal(16);
        break;
    }
    gfImageMembers(GF_IK_EDIT_STYLE, style, o);
  } else if (slot < kEmptySlot) {
    switch (slot - kValueSlots) {
      case 0: o->fixed.s64({0}); o->seal(8); break;
      case 1: o->fixed.s32({0}).s16({4}); o->seal(12); break;
      case 2: o->fixed.s16({0}).s32({4}).s64({8}); o->seal(16); break;   /* the decimal conversion */
      default: o->fixed.s32({0}); o->seal(4); break;
    }
  } else {
    o->seal(0);
  }
  o->finish();
  return true;
}

struct Slot {
  Owned owned;
  std::atomic<const GFImageLayout*> layout{nullptr};
  bool tried = false;                            /* built, or found to have no layout */
};

Slot slots[kSlots];
std::mutex building;                             /* one builder at a time */

[[gnu::noinline]] const GFImageLayout* build_slot(int slot) {
  std::lock_guard<std::mutex> hold(building);
  Slot& s = slots[slot];
  if (!s.tried) {
    s.tried = true;
    if (build_layout(slot, &s.owned)) s.layout.store(&s.owned.layout, std::memory_order_release);
  }
  return s.layout.load(std::memory_order_relaxed);
}

inline const GFImageLayout* layout_of(int slot) {
  const GFImageLayout* l = slots[slot].layout.load(std::memory_order_acquire);
  return l ? l : build_slot(slot);
}

}  // namespace

const GFImageLayout* gfImageLayout(int kind, int variant) {
  switch (kind) {
    case GF_IK_OBJECT:
      return variant >= 0 && variant < kObjectTypes ? layout_of(kObjectSlots + variant) : nullptr;
    case GF_IK_EXPR:
      return variant >= 0 && variant < kNodeKinds ? layout_of(kNodeSlots + variant) : nullptr;
    case GF_IK_EDIT_STYLE: {
      int index = edit_style_index(variant);
      return index >= 0 ? layout_of(kEditStyleSlots + index) : nullptr;
    }
    case GF_IK_VALUE:
      switch (variant) {
        case GF_TYPE_NUMBER: return layout_of(kValueSlots + 0);
        case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: return layout_of(kValueSlots + 1);
        case GF_TYPE_DECIMAL: return layout_of(kValueSlots + 2);
        case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: return layout_of(kValueSlots + 3);
      }
      return nullptr;
    case GF_IK_TEXT:
    case GF_IK_ROW_ARRAY:
    case GF_IK_ROW:
      return layout_of(kEmptySlot);
  }
  if (kind <= GF_IK_NONE || kind >= GF_IK_COUNT) return nullptr;
  return layout_of(kKindSlots + kind);
}

/* ---- Faults of the tables ------------------------------------------------------------------ */

namespace {
int fault_count = 0;
std::string first_fault;
}  // namespace

void gfImageSchemaFault(const std::string& text) {
  if (fault_count++ < 40) first_fault += text + "\n";
}

int gfImageSchemaFaults(const char** first) {
  for (int slot = 0; slot < kSlots; slot++) layout_of(slot);
  if (first) *first = first_fault.c_str();
  return fault_count;
}
