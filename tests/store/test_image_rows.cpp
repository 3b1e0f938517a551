/* test_image_rows.cpp - the attribute rows against the image schema: every member an
 * attribute row of the gridform statement or of an object type reads into (its groups' and
 * the graph parts' included) is a member the image saves and loads, so that no attribute is
 * lost between compiling a definition and loading its image. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/image.h"
#include "support/text.h"
#include "syntax/attr_tables.h"

namespace {

/* The offset of a row's member in its record, from the slot function. */
size_t offset_of(GFAttrSlot slot) {
  alignas(16) static unsigned char record[4096];  /* larger than any record: only addressed */
  return (size_t)((unsigned char*)slot(record) - record);
}

const GFImageMap* map_of(int kind, int variant) {
  const GFImageLayout* layout = gfImageLayout(kind, variant);
  return layout ? layout->map : nullptr;
}

const GFImageMember* member_at(const GFImageMap* map, size_t offset) {
  for (uint16_t i = 0; map && i < map->field_count; i++)
    if (map->fields[i].member == offset) return &map->fields[i];
  return nullptr;
}

/* The edit style whose settings record a group of the column's rows reads. */
int settings_style(const GFAttrDesc* rows) {
  return rows == gfEditSettingsRows.rows       ? GF_EDIT_EDIT
         : rows == gfDdgfSettingsRows.rows     ? GF_EDIT_DDGF
         : rows == gfEditMaskSettingsRows.rows ? GF_EDIT_MASK
                                               : 0;
}

struct Walk {
  const GFImageMap* richtext = map_of(GF_IK_RICHTEXT, 0);
  std::vector<std::string> missing;

  /* The rows of one record (map) whose members begin at base; the members of a record a
   * group points to are looked up in the map of the kind the pointer names. */
  void rows(const GFAttrDesc* list, int16_t count, const GFImageMap* map, size_t base,
            const std::string& where) {
    for (int16_t i = 0; i < count; i++) {
      const GFAttrDesc* row = &list[i];
      std::string name = where + (row->name ? narrow(row->name) : std::string("?"));
      const GFImageMap* in = row->record == GF_AR_RICHTEXT ? richtext : map;
      if (!row->slot) {
        if (row->rows) rows(row->rows, row->row_count, map, base, where);  /* option rows */
        continue;
      }
      size_t at = base + offset_of(row->slot);
      if (row->store == GF_AS_INLINE) {
        rows(row->rows, row->row_count, in, at, name + ".");
        continue;
      }
      const GFImageMember* member = member_at(in, at);
      if (!member) {
        missing.push_back(name + " at " + std::to_string(at));
        continue;
      }
      if (row->store == GF_AS_RECORD)
        rows(row->rows, row->row_count, map_of(member->kind, settings_style(row->rows)), 0,
             name + ".");
    }
  }

  void table(const GFAttrTable& t, const GFImageMap* map, size_t base, const std::string& where) {
    rows(t.rows, t.count, map, base, where);
  }
};

TEST(ImageRows, EveryAttributeRowLiesOnAnImageMember) {
  Walk w;
  const GFImageMap* control = map_of(GF_IK_CONTROL, 0);
  ASSERT_NE(control, nullptr);
  ASSERT_NE(w.richtext, nullptr);
  w.table(gfGridformRows, control, 0, "gridform: ");
  for (const GFObjectTypeDesc& type : gfObjectTypes) {
    const GFImageMap* object = map_of(GF_IK_OBJECT, type.type);
    ASSERT_NE(object, nullptr) << narrow(type.keyword);
    w.table(*type.rows, object, 0, narrow(type.keyword) + ": ");
  }
  const GFImageMap* graph = map_of(GF_IK_OBJECT, GF_OBJ_GRAPH);
  for (const GFGraphPart& part : gfGraphTextParts)
    w.table(gfGraphTextRows, graph, offset_of(part.member), "graph: " + narrow(part.prefix));
  for (const GFGraphPart& part : gfGraphAxes)
    w.table(gfGraphAxisRows, graph, offset_of(part.member), "graph: " + narrow(part.prefix));
  std::string list;
  for (const std::string& m : w.missing) list += m + "\n";
  EXPECT_TRUE(w.missing.empty()) << "members no image member holds:\n" << list;
}

/* The walk finds a member the image does not hold (the control's run-time layout). */
TEST(ImageRows, AMemberOffTheImageIsFound) {
  GFAttrDesc stray{};
  stray.name = u"stray";
  stray.store = GF_AS_PTR;
  stray.slot = GF_SLOT(GFControl, layout);
  Walk w;
  w.rows(&stray, 1, map_of(GF_IK_CONTROL, 0), 0, "");
  EXPECT_EQ(w.missing.size(), 1u);
}

}  // namespace
