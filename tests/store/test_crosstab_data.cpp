/* test_crosstab_data.cpp - a crosstab Gridform's saved data: the source rows of its last
 * retrieve from SQLite saved to a storage and loaded without the database (rows, column
 * names, types, lengths and decimals, arguments), its own table left as defined; source
 * rows read back from the storage the virtual machine keeps them in; the refusals: nothing
 * retrieved to save, descriptors no column can take, a short stream, delete and originals
 * streams without a source table. */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../data/sql_script.h"
#include "data/crosstab_source.h"
#include "data/data.h"
#include "store/store.h"
#include "support/controls.h"
#include "support/rows.h"
#include "support/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

/* The control's own table has two columns; the SELECT has four, named by SOURCENAMES. */
const char16_t* const kCrosstab =
    u"release 9;\ngridform(processing=4)\n"
    u"table(column=(type=char(10) name=region dbname=\"region\")\n"
    u" column=(type=number name=total dbname=\"total\")\n"
    u" retrieve=\"select region, amount, qty, d from sales where region <> :skip order by qty\"\n"
    u" arguments=((\"skip\", string)))\n"
    u"crosstab(band=foreground columns=\"region\" rows=\"region\" values=\"count(region for crosstab)\"\n"
    u" sourcenames=\"Place, Total, how_many, Day\")\n";

struct CrosstabData : testing::Test, SqliteFile {
  VmTransaction* transaction = nullptr;
  IStorage* root = nullptr;

  CrosstabData() : SqliteFile("sales.db") {}
  void SetUp() override {
    execute({u"create table sales (region VARCHAR(10), amount DECIMAL(8,2), qty INTEGER, d DATE)",
             u"insert into sales values ('North', 10.50, 3, '2024-01-02')",
             u"insert into sales values ('South', NULL, 1, NULL)",
             u"insert into sales values ('East', 7, 9, '2023-12-31')",
             u"insert into sales values ('North', 2.25, 5, NULL)"});
    transaction = connect();
    ASSERT_NE(transaction, nullptr);
    ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK);
  }
  void TearDown() override {
    root->lpVtbl->Release(root);
    vm_trans_free(transaction);
  }

  static GFControl* compile() { return compile_checked(kCrosstab); }
  /* A crosstab retrieved with the argument "East" (the East row left out). */
  GFControl* retrieved() {
    GFControl* control = compile();
    control->table->connection.transaction = transaction;
    auto* args = (GFArgValueList*)vm_mem_alloc(control->heap, sizeof(GFArgValueList), 0);
    args->count = 1;
    args->items[0] = GFArgValue{GF_ARG_STRING, -1, {gfItemCopyValue(control->heap, GF_TYPE_CHAR, u"East")}};
    EXPECT_GE(gfRetrieveRows(control, 0, args), 0);
    gfFreeArgValues(control, args);
    control->table->connection.transaction = nullptr;
    return control;
  }
  /* A stream of the storage as bytes. */
  Bytes stream_bytes(const char16_t* name) {
    IStream* stream = nullptr;
    if (!gfOpenStream(root, name, &stream)) return {};
    STATSTG d;
    stream->lpVtbl->Stat(stream, &d, STATFLAG_NONAME);
    Bytes out(d.cbSize.LowPart);
    ULONG read = 0;
    stream->lpVtbl->Read(stream, out.data(), (ULONG)out.size(), &read);
    stream->lpVtbl->Release(stream);
    return out;
  }
  /* Reads bytes as a stream of the buffer kind into the control: the reader's answer. */
  int read_bytes(GFControl* control, const Bytes& bytes, int kind = GF_PRIMARY) {
    IStream* stream = nullptr;
    EXPECT_TRUE(gfStgCreateStream(root, u"in", &stream));
    ULONG written = 0;
    if (!bytes.empty()) stream->lpVtbl->Write(stream, bytes.data(), (ULONG)bytes.size(), &written);
    int answer = gfReadDataStream(stream, control, nullptr, nullptr, kind);
    stream->lpVtbl->Release(stream);
    return answer;
  }
};

GFTable* source_of(GFControl* control) {
  GFCrosstabObject* crosstab = gfFindCrosstabObject(control);
  return crosstab ? crosstab->source_table : nullptr;
}

/* Each column as name:type:length:decimals. */
std::string columns(const GFTable* table) {
  std::string out;
  for (int c = 1; c < table->column_count; c++) {
    const GFColumn& k = table->columns[c];
    out += (k.name ? narrow(k.name) : "-") + ":" + std::to_string(k.type) + ":" + std::to_string(k.length) +
           ":" + std::to_string(k.decimals) + ((k.flags & GF_COL_UPDATE) ? "u " : " ");
  }
  return out;
}

TEST_F(CrosstabData, SourceRowsComeBackWithoutTheDatabase) {
  GFControl* saved = retrieved();
  GFTable* source = source_of(saved);
  ASSERT_NE(source, nullptr);
  const std::string shape = columns(source);
  const std::string values = rows_text(saved, source);
  EXPECT_EQ(values, "South null 1 null | North 10.5 3 2024-1-2 | North 2.25 5 null | ");
  ASSERT_EQ(gfWriteDataStreamsOf(root, saved, 0), 0);

  /* "data" holds the source table's four columns, not the control's two */
  Bytes data = stream_bytes(u"data");
  ASSERT_GE(data.size(), 12u);
  EXPECT_EQ(data[8], 5);
  EXPECT_EQ(data[7], 1);                  /* the retrieve's argument follows the rows */

  /* a control compiled afresh, no database: the rows land where a retrieve puts them */
  GFControl* loaded = compile();
  GFTable* own = loaded->table;
  ASSERT_EQ(gfLoadDataStorageOf(root, loaded, 0), 0);
  EXPECT_EQ(loaded->table, own);
  EXPECT_EQ(own->column_count, 3);
  EXPECT_EQ(own->buffers[GF_PRIMARY].count, 0);
  GFTable* back = source_of(loaded);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(columns(back), shape);
  EXPECT_EQ(columns(back), "Place:1:10:0 Total:10:43:2 how_many:12:43:0 Day:4:43:0 ");
  EXPECT_EQ(rows_text(loaded, back), values);
  EXPECT_EQ(narrow(back->retrieve), narrow(own->retrieve));
  EXPECT_EQ(back->connection.transaction, nullptr);
  ASSERT_NE(own->arg_values, nullptr);
  EXPECT_EQ(narrow((const WCHAR*)own->arg_values->items[0].single), "East");

  /* saved again, the loaded rows write the same bytes */
  IStorage* again = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &again), S_OK);
  std::swap(again, root);
  ASSERT_EQ(gfWriteDataStreamsOf(root, loaded, 0), 0);
  EXPECT_EQ(stream_bytes(u"data"), data);
  std::swap(again, root);
  again->lpVtbl->Release(again);

  /* the full state: the definition and the source rows with their row headers */
  IStorage* full = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &full), S_OK);
  EXPECT_EQ(gfWriteFullStateOf(saved, full, 1), 3);
  GFControl* whole = gfLoadFromStorage(nullptr, nullptr, 0, full);
  ASSERT_NE(whole, nullptr);
  ASSERT_EQ(gfLoadDataStorageOf(full, whole, 1), 0);
  ASSERT_NE(source_of(whole), nullptr);
  EXPECT_EQ(columns(source_of(whole)), shape);
  EXPECT_EQ(rows_text(whole, source_of(whole)), values);
  full->lpVtbl->Release(full);
  /* written as made, the source rows are those of the blob held whole */
  void* blob = nullptr;
  int32_t rows = 0;
  int32_t size = gfFullStateBlobOf(saved, &blob, &rows);
  ASSERT_GT(size, 0);
  Bytes made;
  auto take = [](void* context, const void* bytes, uint32_t count) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), (const uint8_t*)bytes,
                                         (const uint8_t*)bytes + count);
    return true;
  };
  EXPECT_EQ(gfFullStateBlobTo(saved, take, &made, &rows), size);
  EXPECT_TRUE(made == Bytes((uint8_t*)blob, (uint8_t*)blob + size));
  vm_mem_free(saved->heap, blob);
  gfFreeControl(whole);
  gfFreeControl(saved);
  gfFreeControl(loaded);
}

TEST_F(CrosstabData, RefusedStreamsKeepTheSourceTheyHad) {
  /* a crosstab that never retrieved has no source rows to save */
  GFControl* fresh = compile();
  IStream* stream = nullptr;
  ASSERT_TRUE(gfStgCreateStream(root, u"out", &stream));
  EXPECT_EQ(gfWriteDataStream(stream, nullptr, fresh, nullptr, 0, nullptr, GF_PRIMARY), -8);
  stream->lpVtbl->Release(stream);
  EXPECT_EQ(gfWriteDataStreamsOf(root, fresh, 0), -8);

  GFControl* saved = retrieved();
  ASSERT_EQ(gfWriteDataStreamsOf(root, saved, 0), 0);
  const Bytes data = stream_bytes(u"data");
  const std::string values = rows_text(saved, source_of(saved));

  /* delete and originals streams read into a source table: none yet */
  Bytes deleted(data.begin(), data.begin() + 12);
  deleted.insert(deleted.end(), {0, 0, 0, 0});
  EXPECT_EQ(read_bytes(fresh, deleted, GF_DELETE), -8);
  IStream* originals = nullptr;
  ASSERT_TRUE(gfStgCreateStream(root, u"orig", &originals));
  ULONG written = 0;
  originals->lpVtbl->Write(originals, deleted.data(), (ULONG)deleted.size(), &written);
  EXPECT_EQ(gfReadOriginalValues(originals, fresh, GF_PRIMARY), -8);
  originals->lpVtbl->Release(originals);
  EXPECT_EQ(source_of(fresh), nullptr);

  /* descriptors spoiled one way each: refused, the source table in place stays whole */
  const size_t descriptor = 12 + 536 * 2;          /* column 2, Total */
  struct Case {
    const char* what;
    size_t at;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"one column entry only", 8, {1, 0, 0, 0}},
      {"more columns than a table holds", 8, {0xE9, 0x03, 0, 0}},
      {"more columns than the stream holds", 8, {0x40, 0, 0, 0}},
      {"type 9", descriptor + 532, {9}},
      {"type 16 past column 0", descriptor + 532, {16}},
      {"19 decimals", descriptor + 533, {19}},
      {"length past 31 bits", descriptor + 528, {0, 0, 0, 0x80}},
      {"name not ended", descriptor, std::vector<uint8_t>(528, 'a')},
  };
  for (const Case& c : cases) {
    Bytes spoiled = data;
    std::copy(c.bytes.begin(), c.bytes.end(), spoiled.begin() + (long)c.at);
    GFTable* before = source_of(saved);
    EXPECT_EQ(read_bytes(saved, spoiled), -8) << c.what;
    EXPECT_EQ(source_of(saved), before) << c.what;
    EXPECT_EQ(rows_text(saved, source_of(saved)), values) << c.what;
  }

  /* a stream cut inside its last row: the new source table keeps the rows read before */
  Bytes cut(data.begin(), data.end() - 40);
  EXPECT_EQ(read_bytes(saved, cut), -8);
  ASSERT_NE(source_of(saved), nullptr);
  const std::string two = values.substr(0, values.rfind("North 2.25"));
  EXPECT_EQ(rows_text(saved, source_of(saved)), two);

  /* a delete stream of another column count than the source table's */
  deleted[8] = 3;
  EXPECT_EQ(read_bytes(saved, deleted, GF_DELETE), -8);
  gfFreeControl(fresh);
  gfFreeControl(saved);
}

/* Source rows that the virtual machine keeps in a saved storage while the source table holds
 * none are read back from there to be written: from "data", or from the stream a nested
 * crosstab names (it must name one). A storage or stream that is not there answers the
 * load's code. Afterwards the control has its aggregate lists and its loading mark as they
 * were. */
TEST_F(CrosstabData, SourceRowsKeptInASavedStorageAreReadBackToBeWritten) {
  GFControl* saved = retrieved();
  ASSERT_EQ(gfWriteDataStreamsOf(root, saved, 0), 0);
  const Bytes data = stream_bytes(u"data");
  const std::string values = rows_text(saved, source_of(saved));
  const std::u16string base = widen((dir / "base.stg").string());
  IStorage* keep = nullptr;
  ASSERT_EQ(SXStgCreateDocfile(base.c_str(), 0, 0, &keep), S_OK);
  ASSERT_EQ(gfWriteDataStreamsOf(keep, saved, 0), 0);
  IStream* own = nullptr;
  ASSERT_TRUE(gfStgCreateStream(keep, u"crossnest_1_1", &own));
  ASSERT_EQ(gfWriteDataStream(own, nullptr, saved, nullptr, 0, nullptr, GF_PRIMARY), 0);
  own->lpVtbl->Release(own);
  ASSERT_EQ(keep->lpVtbl->Commit(keep, 0), S_OK);
  keep->lpVtbl->Release(keep);

  const std::u16string gone = widen((dir / "gone.stg").string());
  struct Case {
    const char* what;
    bool retrieved;                       /* else never retrieved: no source table */
    const char16_t* storage;
    const char16_t* child_name;
    bool nested;
    int answer;
  } cases[] = {
      {"rows freed after a retrieve", true, base.c_str(), nullptr, false, 0},
      {"never retrieved", false, base.c_str(), nullptr, false, 0},
      {"a nested crosstab's own stream", false, base.c_str(), u"crossnest_1_1", true, 0},
      {"a nested crosstab naming no stream", false, base.c_str(), nullptr, true, -8},
      {"a stream the storage lacks", false, base.c_str(), u"crossnest_2_1", true, -8},
      {"a storage that is gone", false, gone.c_str(), nullptr, false, -8},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GFControl* control = c.retrieved ? retrieved() : compile();
    ASSERT_NE(control, nullptr);
    if (c.retrieved) {
      gfTableFreeRows(control->heap, source_of(control));
      gfFreeArgValues(control, control->table->arg_values);
      control->table->arg_values = nullptr;
    }
    if (c.nested) control->flags_b |= GF_FB_NESTED_CHILD;
    GFCrosstabObject* crosstab = gfFindCrosstabObject(control);
    crosstab->saved_storage = vm_mem_strdup(control->heap, c.storage, 0);
    GFAggregateList* objects = control->object_aggregates;
    ASSERT_NE(objects, nullptr);

    const std::u16string out = u"out" + widen(std::to_string(n++));
    IStream* stream = nullptr;
    ASSERT_TRUE(gfStgCreateStream(root, out.c_str(), &stream));
    EXPECT_EQ(gfWriteDataStream(stream, nullptr, control, nullptr, 0, c.child_name, GF_PRIMARY), c.answer);
    stream->lpVtbl->Release(stream);
    EXPECT_EQ(control->object_aggregates, objects);
    EXPECT_FALSE(gfStoreFlag(control, GF_SS_LOADING));
    if (c.answer == 0) {
      EXPECT_EQ(stream_bytes(out.c_str()), data);
      EXPECT_EQ(rows_text(control, source_of(control)), values);
    }
    control->flags_b &= ~GF_FB_NESTED_CHILD;
    gfFreeControl(control);
  }
  gfFreeControl(saved);
}

}  // namespace
