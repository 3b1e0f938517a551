/* test_savedata.cpp - the storage layout of saved data and state: which elements a save
 * makes, the reset storage, a full state read back with status, ids, originals and the
 * delete buffer, a storage without "data", a stream named the older way, and copies. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "data/update.h"
#include "store/store.h"
#include "support/controls.h"
#include "support/text.h"
#include "syntax/syntax.h"

namespace {

const char16_t* const kDefinition =
    u"release 9;\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(10) name=name dbname=\"name\" update=yes)\n"
    u" retrieve=\"select id, name from t\" update=\"t\")\n";

/* The names of a storage's elements in order, sub-storages with a trailing "/". */
std::vector<std::string> elements(IStorage* storage) {
  std::vector<std::string> out;
  for (const char16_t* name : {u"FSInfo", u"source", u"object", u"RSM", u"olestg", u"gfstg", u"data",
                               u"neststg", u"data_deleted", u"nestdata_deleted", u"data_filtered",
                               u"nestdata_filtered", u"original_data", u"original_data_filtered",
                               u"original_data_deleted", u"row_status", u"row_status_deleted",
                               u"row_status_filtered"}) {
    IStream* s = nullptr;
    IStorage* g = nullptr;
    if (gfOpenStream(storage, name, &s)) out.push_back(narrow(name)), s->lpVtbl->Release(s);
    else if (gfOpenSubStorage(storage, name, &g)) out.push_back(narrow(name) + "/"), g->lpVtbl->Release(g);
  }
  return out;
}

std::string names(GFControl* control, int kind) {
  std::string out;
  GFRowBuffer* b = &control->table->buffers[kind];
  for (int32_t r = 0; r < b->count; r++) {
    GFItemSlot* slot = &b->rows[r]->slots[2];
    auto* v = (const char16_t*)gfItemGet(control->heap, control->table, 2, slot);
    out += (r ? "," : "") + (v ? narrow(v) : std::string("-"));
  }
  return out;
}

struct Memory {
  IStorage* root = nullptr;
  Memory() { EXPECT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK); }
  ~Memory() { root->lpVtbl->Release(root); }
};

TEST(SaveData, EmptyDeleteAndFilterBuffersMakeThreeElements) {
  GFControl* control = compile_checked(kDefinition);
  fill_ids_and_names(control, 2);
  Memory m;
  ASSERT_EQ(gfWriteDataStreamsOf(m.root, control, 0), 0);
  EXPECT_EQ(elements(m.root), (std::vector<std::string>{"data", "neststg/", "original_data", "row_status"}));
  gfFreeControl(control);
}

/* The status word of each row of the primary buffer, "," between rows. */
std::string statuses(GFControl* control, int kind) {
  std::string out;
  GFRowBuffer* b = &control->table->buffers[kind];
  for (int32_t r = 0; r < b->count; r++) out += (r ? "," : "") + std::to_string(b->rows[r]->header.status);
  return out;
}

/* Saved data keeps each row's status (an edit not yet sent stays modified, an inserted row
 * new, so an update after loading sends them); a save over the same storage after the
 * delete buffer emptied leaves no deleted row to come back; a storage written before the
 * status streams existed loads its rows as retrieved. */
TEST(SaveData, RowStatusSurvivesASaveAndStaleBuffersDoNot) {
  GFControl* source = compile_checked(kDefinition);
  fill_ids_and_names(source, 3);
  ASSERT_EQ(gfRowChangeValue(source, 1, 2, gfItemCopyValue(source->heap, GF_TYPE_CHAR, u"changed")), 0);
  ASSERT_EQ(gfRemovePrimaryRow(source, 2, 0), 0);           /* r3 to the delete buffer */
  ASSERT_GE(gfInsertRowAt(source, 0), 1);
  const std::string saved = statuses(source, GF_PRIMARY);
  ASSERT_EQ(saved, "0," + std::to_string(GF_ROW_MODIFIED) + "," + std::to_string(GF_ROW_NEW));
  Memory m;
  ASSERT_EQ(gfWriteDataStreamsOf(m.root, source, 0), 0);
  EXPECT_EQ(elements(m.root), (std::vector<std::string>{"data", "neststg/", "data_deleted", "nestdata_deleted/",
                                                        "original_data", "original_data_deleted", "row_status",
                                                        "row_status_deleted"}));
  GFControl* loaded = compile_checked(kDefinition);
  ASSERT_EQ(gfLoadDataStorageOf(m.root, loaded, 0), 0);
  EXPECT_EQ(names(loaded, GF_PRIMARY), "r1,changed,-");
  EXPECT_EQ(statuses(loaded, GF_PRIMARY), saved);
  EXPECT_EQ(names(loaded, GF_DELETE), "r3");

  /* saved again over the storage with nothing deleted: the deleted rows do not come back */
  gfClearOriginalValuesOf(source);
  ASSERT_EQ(source->table->buffers[GF_DELETE].count, 0);
  ASSERT_EQ(gfWriteDataStreamsOf(m.root, source, 0), 0);
  EXPECT_EQ(elements(m.root), (std::vector<std::string>{"data", "neststg/", "original_data", "row_status"}));
  ASSERT_EQ(gfLoadDataStorageOf(m.root, loaded, 0), 0);
  EXPECT_EQ(names(loaded, GF_DELETE), "");
  EXPECT_EQ(statuses(loaded, GF_PRIMARY), statuses(source, GF_PRIMARY));

  /* an older storage: no status streams, the rows load as retrieved */
  ASSERT_EQ(gfRowChangeValue(source, 0, 2, gfItemCopyValue(source->heap, GF_TYPE_CHAR, u"again")), 0);
  ASSERT_EQ(gfWriteDataStreamsOf(m.root, source, 0), 0);
  ASSERT_EQ(m.root->lpVtbl->DestroyElement(m.root, u"row_status"), S_OK);
  ASSERT_EQ(gfLoadDataStorageOf(m.root, loaded, 0), 0);
  EXPECT_EQ(names(loaded, GF_PRIMARY), "again,changed,-");
  EXPECT_EQ(statuses(loaded, GF_PRIMARY), "0,0,0");
  gfFreeControl(source);
  gfFreeControl(loaded);
}

TEST(SaveData, AResetStorageHoldsACountOfZero) {
  Memory m;
  ASSERT_EQ(gfResetStorageData(m.root, 1), 0);
  EXPECT_EQ(elements(m.root), (std::vector<std::string>{"olestg/", "data", "neststg/"}));
  IStream* data = nullptr;
  ASSERT_TRUE(gfOpenStream(m.root, u"data", &data));
  uint8_t bytes[8] = {1, 1, 1, 1, 1};
  ULONG read = 0;
  data->lpVtbl->Read(data, bytes, sizeof bytes, &read);
  EXPECT_EQ(read, 4u);
  EXPECT_EQ(bytes[0] | bytes[1] | bytes[2] | bytes[3], 0);
  data->lpVtbl->Release(data);
  /* loading it leaves no rows, and answers the reader's refusal of a bare count */
  GFControl* control = compile_checked(kDefinition);
  fill_ids_and_names(control, 2);
  EXPECT_EQ(gfLoadDataStorageOf(m.root, control, 0), -8);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 0);
  gfFreeControl(control);
}

TEST(SaveData, FullStateComesBackWithStatusOriginalsAndDeletedRows) {
  GFControl* source = compile_checked(kDefinition);
  fill_ids_and_names(source, 4);
  ASSERT_EQ(gfRowChangeValue(source, 1, 2, gfItemCopyValue(source->heap, GF_TYPE_CHAR, u"changed")), 0);
  ASSERT_EQ(gfRemovePrimaryRow(source, 2, 0), 0);           /* r3 to the delete buffer */
  ASSERT_GE(gfInsertRowAt(source, 0), 1);
  ASSERT_EQ(source->table->buffers[GF_DELETE].count, 1);
  Memory m;
  ASSERT_EQ(gfWriteFullStateOf(source, m.root, 1), 4);
  EXPECT_EQ(elements(m.root), (std::vector<std::string>{"FSInfo", "source", "object", "RSM", "olestg/",
                                                        "gfstg/", "data", "neststg/", "data_deleted",
                                                        "nestdata_deleted/", "original_data",
                                                        "original_data_deleted", "row_status",
                                                        "row_status_deleted"}));

  GFControl* loaded = gfLoadFromStorage(nullptr, nullptr, 0, m.root);
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(gfLoadDataStorageOf(m.root, loaded, 1), 0);
  EXPECT_EQ(names(loaded, GF_PRIMARY), "r1,changed,r4,-");
  EXPECT_EQ(names(loaded, GF_DELETE), "r3");
  GFRowBuffer* p = &loaded->table->buffers[GF_PRIMARY];
  for (int32_t r = 0; r < p->count; r++) {
    const GFRowHeader& want = source->table->buffers[GF_PRIMARY].rows[r]->header;
    const GFRowHeader& got = p->rows[r]->header;
    EXPECT_EQ(got.status, want.status) << r;
    EXPECT_EQ(got.row_id, want.row_id) << r;
    EXPECT_EQ(got.origin_row_id, want.row_id) << r;
    EXPECT_EQ(got.owner, 1) << r;
  }
  GFItemSlot* old = p->rows[1]->header.old_values;
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(narrow((const char16_t*)gfItemGet(loaded->heap, loaded->table, 2, &old[2])), "r2");
  /* the identity table names the saved control as the rows' owner, all counted saved */
  ASSERT_NE(loaded->identity, nullptr);
  ASSERT_EQ(loaded->identity->count, 2);
  EXPECT_EQ(loaded->identity->entries[1].owner, gfControlIdentity(source));
  for (int i = 0; i < 2; i++)
    EXPECT_EQ(loaded->identity->entries[i].counter, loaded->identity->entries[i].saved);
  gfFreeControl(source);
  gfFreeControl(loaded);
}

TEST(SaveData, AStorageWithoutDataKeepsTheRows) {
  Memory m;
  GFControl* control = compile_checked(kDefinition);
  fill_ids_and_names(control, 3);
  EXPECT_EQ(gfLoadDataStorageOf(m.root, control, 0), -8);
  EXPECT_EQ(names(control, GF_PRIMARY), "r1,r2,r3");
  gfFreeControl(control);
}

/* A load while an operation holds the rows (an event of a retrieve or an update that loads
 * saved data) is refused whole: the rows held stay, none of the saved rows join them. */
TEST(SaveData, ALoadWhileAnOperationHoldsTheRowsAnswersFailureAndKeepsThem) {
  GFControl* source = compile_checked(kDefinition);
  fill_ids_and_names(source, 2);
  Memory m;
  ASSERT_EQ(gfWriteDataStreamsOf(m.root, source, 0), 0);
  GFControl* control = compile_checked(kDefinition);
  fill_ids_and_names(control, 3);
  {
    GFRowsHold hold(control);
    EXPECT_EQ(gfLoadDataStorageOf(m.root, control, 0), GF_FAILED);
    EXPECT_EQ(names(control, GF_PRIMARY), "r1,r2,r3");
  }
  ASSERT_EQ(gfLoadDataStorageOf(m.root, control, 0), 0) << "loads once the operation is over";
  EXPECT_EQ(names(control, GF_PRIMARY), "r1,r2");
  gfFreeControl(source);
  gfFreeControl(control);
}

TEST(SaveData, CopiesCarryDataAndChildStoragesAndResetOnFailure) {
  GFControl* control = compile_checked(kDefinition);
  fill_ids_and_names(control, 2);
  Memory from, to;
  ASSERT_EQ(gfSaveDataStorageOf(from.root, nullptr), 0);    /* the reset makes "neststg" */
  ASSERT_EQ(gfSaveDataStorageOf(from.root, control), 0);
  IStorage* gfstg = nullptr;
  ASSERT_TRUE(gfStgCreateStorage(from.root, u"gfstg", &gfstg));
  gfstg->lpVtbl->Release(gfstg);
  VM_HEAP heap = vm_heap_create(0);
  ASSERT_EQ(gfSaveDataCopyStorage(to.root, from.root, heap, 0), 0);
  EXPECT_EQ(elements(to.root), (std::vector<std::string>{"gfstg/", "data", "neststg/"}));
  GFControl* target = compile_checked(kDefinition);
  ASSERT_EQ(gfLoadDataStorageOf(to.root, target, 0), 0);
  EXPECT_EQ(names(target, GF_PRIMARY), "r1,r2");
  /* a source without "data": the target is reset, not half copied */
  Memory empty, half;
  EXPECT_EQ(gfSaveDataCopyStorage(half.root, empty.root, heap, 0), -8);
  EXPECT_EQ(elements(half.root), (std::vector<std::string>{"data", "neststg/"}));
  vm_heap_destroy(heap);
  gfFreeControl(control);
  gfFreeControl(target);
}

}  // namespace
