/* test_blobs.cpp - state moved between controls: B made from A's full state, edited,
 * inserted into and deleted from; B's change blob applied to A makes A's buffers, statuses
 * and originals equal B's. Refusals: an unsaved edit in A (-2, nothing applied), another
 * column type (-3, date and datetime alike), a full state of another layout (2); changes
 * into an empty control append rows; no change gives no blob; cut blobs are refused; the
 * exports refuse NULL out-pointers. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/diskstore.h"
#include "store/store.h"
#include "support/controls.h"
#include "support/text.h"
#include "syntax/syntax.h"

namespace {

std::u16string definition(const char16_t* day_type = u"date") {
  return std::u16string(u"release 9;\ntable(column=(type=long name=id dbname=\"id\" key=yes)\n"
                        u" column=(type=char(10) name=name dbname=\"name\" update=yes)\n"
                        u" column=(type=") + day_type +
         u" name=day dbname=\"day\" update=yes)\n retrieve=\"select id, name, day from t\" update=\"t\")\n";
}

GFControl* compile(const std::u16string& text = definition()) { return compile_checked(text.c_str()); }

/* A buffer as text: each row's status, name and the original name when one is kept. */
std::string buffer_text(GFControl* control, int kind) {
  std::string out;
  GFRowBuffer* b = &control->table->buffers[kind];
  for (int32_t r = 0; r < b->count; r++) {
    GFRowHeader* h = &b->rows[r]->header;
    auto* v = (const char16_t*)gfItemGet(control->heap, control->table, 2, &b->rows[r]->slots[2]);
    out += std::to_string(h->status) + ":" + (v ? narrow(v) : "-");
    if (h->old_values && h->old_values[2].kind() != GF_SLOT_UNCHANGED) {
      auto* o = (const char16_t*)gfItemGet(control->heap, control->table, 2, &h->old_values[2]);
      out += "(was " + (o ? narrow(o) : std::string("-")) + ")";
    }
    out += " ";
  }
  return out;
}

std::string state(GFControl* control) {
  return buffer_text(control, GF_PRIMARY) + "| " + buffer_text(control, GF_DELETE) + "| " +
         buffer_text(control, GF_FILTER);
}

void change(GFControl* control, int32_t row, const char16_t* name) {
  ASSERT_EQ(gfRowChangeValue(control, row, 2, gfItemCopyValue(control->heap, GF_TYPE_CHAR, name)), 0);
}

/* B from A's full state: the blob, a new control, its data. */
GFControl* copy_of(GFControl* a) {
  void* blob = nullptr;
  int32_t rows = 0;
  int32_t size = gfFullStateBlobOf(a, &blob, &rows);
  EXPECT_GT(size, 0);
  EXPECT_EQ(rows, a->table->buffers[GF_PRIMARY].count);
  IStorage* storage = nullptr;
  GFControl* b = nullptr;
  EXPECT_EQ(gfApplyFullStateOf(nullptr, blob, nullptr, (uint32_t)size, &storage, &b), 3);
  EXPECT_EQ(gfLoadDataStorageOf(storage, b, 1), 0);
  storage->lpVtbl->Release(storage);
  vm_mem_free(a->heap, blob);
  return b;
}

std::vector<uint8_t> changes_of(GFControl* control) {
  void* data = nullptr;
  int32_t count = 0;
  int32_t size = gfChangesBlobOf(control, &data, &count);
  EXPECT_GT(size, 0);
  std::vector<uint8_t> out((uint8_t*)data, (uint8_t*)data + (size > 0 ? size : 0));
  vm_mem_free(control->heap, data);
  return out;
}

TEST(ChangeBlob, BChangesAppliedToAMakeAEqualB) {
  GFControl* a = compile();
  fill_ids_and_names(a, 3);
  int32_t four = 4;                       /* a row whose name is null as retrieved */
  ASSERT_EQ(gfRowStoreCopy(a, 3, 1, &four), 0);
  GFControl* b = copy_of(a);
  EXPECT_EQ(state(b), state(a));
  change(b, 1, u"edited");
  change(b, 3, u"named");
  ASSERT_GE(gfInsertRowAt(b, 0), 1);
  change(b, 4, u"new");
  ASSERT_EQ(gfDeleteRowMsg(b, 1), 1);
  std::vector<uint8_t> blob = changes_of(b);
  ASSERT_EQ(gfApplyChangesOf(a, blob.data(), (uint32_t)blob.size()), 0);
  EXPECT_EQ(state(a), state(b));
  EXPECT_EQ(state(a), "16384:edited(was r2) 0:r3 16384:named(was -) 49152:new | 8192:r1 | ");
  gfFreeControl(a);
  gfFreeControl(b);
}

TEST(ChangeBlob, AnUnsavedEditInTheTargetRefusesTheBlob) {
  GFControl* a = compile();
  fill_ids_and_names(a, 2);
  GFControl* b = copy_of(a);
  change(b, 0, u"from b");
  std::vector<uint8_t> blob = changes_of(b);
  change(a, 1, u"local");
  std::string before = state(a);
  EXPECT_EQ(gfApplyChangesOf(a, blob.data(), (uint32_t)blob.size()), -2);
  EXPECT_EQ(state(a), before);
  gfFreeControl(a);
  gfFreeControl(b);
}

TEST(ChangeBlob, ColumnTypesMustMatchDateAndDatetimeAlike) {
  GFControl* a = compile();
  fill_ids_and_names(a, 2);
  change(a, 0, u"x");
  std::vector<uint8_t> blob = changes_of(a);
  struct Case {
    const char16_t* type;
    int answer;
  } cases[] = {{u"datetime", 0}, {u"number", -3}};
  for (const Case& c : cases) {
    GFControl* target = compile(definition(c.type));
    EXPECT_EQ(gfApplyChangesOf(target, blob.data(), (uint32_t)blob.size()), c.answer) << narrow(c.type);
    /* an empty control takes the changed row as a new row */
    EXPECT_EQ(target->table->buffers[GF_PRIMARY].count, c.answer == 0 ? 1 : 0);
    gfFreeControl(target);
  }
  gfFreeControl(a);
}

TEST(ChangeBlob, NoChangeNoBlobAndCutBlobsAreRefused) {
  GFControl* a = compile();
  fill_ids_and_names(a, 2);
  void* data = (void*)1;
  int32_t count = 5;
  EXPECT_EQ(gfChangesBlobOf(a, &data, &count), -1);
  EXPECT_EQ(data, nullptr);
  EXPECT_EQ(count, 0);
  change(a, 0, u"x");
  std::vector<uint8_t> blob = changes_of(a);
  for (size_t cut = 0; cut < blob.size(); cut++) {
    GFControl* target = compile();
    int answer = gfApplyChangesOf(target, blob.data(), (uint32_t)cut);
    EXPECT_TRUE(answer == -1) << cut << " answered " << answer;
    gfFreeControl(target);
  }
  gfFreeControl(a);
}

/* A blob cut anywhere, even inside a record after records that would move rows into the
 * delete buffer, changes no row: the blob is read whole before any row changes. */
TEST(ChangeBlob, ACutBlobLeavesEveryRowInOneBuffer) {
  auto rows = [] {
    GFControl* control = compile();
    control->identity_id = 0x5eed;        /* every copy is the same owner */
    fill_ids_and_names(control, 3);
    return control;
  };
  GFControl* a = rows();
  GFControl* b = copy_of(a);
  ASSERT_EQ(gfDeleteRowMsg(b, 1), 1);
  ASSERT_EQ(gfDeleteRowMsg(b, 1), 1);
  std::vector<uint8_t> blob = changes_of(b);
  GFControl* whole = rows();
  ASSERT_EQ(gfApplyChangesOf(whole, blob.data(), (uint32_t)blob.size()), 0);
  EXPECT_EQ(state(whole), "0:r3 | 8192:r1 8192:r2 | ");
  gfFreeControl(whole);
  for (size_t cut = 0; cut < blob.size(); cut++) {
    GFControl* target = rows();
    EXPECT_EQ(gfApplyChangesOf(target, blob.data(), (uint32_t)cut), -1) << cut;
    EXPECT_EQ(state(target), "0:r1 0:r2 0:r3 | | ") << cut;
    gfFreeControl(target);
  }
  gfFreeControl(a);
  gfFreeControl(b);
}

/* Applied to a control that keeps its values in the temporary value file, a change blob
 * whose values cannot be written there fails: a row half stored is never called done. */
TEST(ChangeBlob, AValueFileThatCannotBeWrittenFailsTheApply) {
  GFControl* a = compile();
  fill_ids_and_names(a, 2);
  GFControl* b = copy_of(a);
  change(b, 0, u"from b");
  ASSERT_GE(gfInsertRowAt(b, 0), 1);
  std::vector<uint8_t> blob = changes_of(b);
  for (bool writable : {true, false}) {
    SCOPED_TRACE(writable ? "a value file that takes the values" : "one that refuses every write");
    std::u16string disk_definition = definition();
    disk_definition.insert(disk_definition.rfind(u')'), u" data.storage=disk");
    GFControl* target = compile(disk_definition);
    ASSERT_EQ(gfDiskStoreOpen(target->heap, target->table), 0);
    GFDiskStoreFile* store = target->table->disk_store;
    ASSERT_NE(store, nullptr);
    if (!writable) {
      int read_only = open(("/proc/self/fd/" + std::to_string(store->fd)).c_str(), O_RDONLY);
      ASSERT_GE(read_only, 0);
      ASSERT_GE(dup2(read_only, store->fd), 0);
      close(read_only);
    }
    int answer = gfApplyChangesOf(target, blob.data(), (uint32_t)blob.size());
    if (writable) {
      EXPECT_EQ(answer, 0);
      EXPECT_EQ(target->table->buffers[GF_PRIMARY].count, 2);
    } else {
      EXPECT_EQ(answer, -1);
    }
    gfFreeControl(target);
  }
  gfFreeControl(a);
  gfFreeControl(b);
}

/* A decimal whose scale byte passes 28 is refused wherever a blob carries it: as a changed
 * value of a change blob and inside a full state's saved rows. */
TEST(ChangeBlob, ADecimalScalePast28IsRefusedInEitherBlob) {
  const char16_t* priced =
      u"release 9;\ntable(column=(type=long name=id dbname=\"id\" key=yes)\n"
      u" column=(type=decimal(2) name=price dbname=\"price\" update=yes)\n"
      u" retrieve=\"select id, price from t\" update=\"t\")\n";
  const uint64_t mark = 0x1122334455667788ull;  /* the low magnitude, found in the blob */
  for (int scale : {2, 29, 255}) {
    for (bool full : {false, true}) {
      SCOPED_TRACE(std::to_string(scale) + (full ? " full state" : " changes"));
      GFControl* a = compile(priced);
      int32_t id = 1;
      VmDecimal price{0, 2, 0, 0, 1};
      ASSERT_EQ(gfRowStoreCopy(a, 0, 1, &id), 0);
      ASSERT_EQ(gfRowStoreCopy(a, 0, 2, &price), 0);
      auto* changed = (VmDecimal*)vm_mem_alloc(a->heap, sizeof(VmDecimal), 0);
      *changed = VmDecimal{0, 2, 0, 0, mark};
      ASSERT_EQ(gfRowChangeValue(a, 0, 2, changed), 0);
      void* data = nullptr;
      int32_t count = 0;
      int32_t size = full ? gfFullStateBlobOf(a, &data, &count) : gfChangesBlobOf(a, &data, &count);
      ASSERT_GT(size, 0);
      std::vector<uint8_t> blob((uint8_t*)data, (uint8_t*)data + size);
      vm_mem_free(a->heap, data);
      size_t spoiled = 0;
      for (size_t at = 8; at + 8 <= blob.size(); at++) {
        uint64_t low;
        memcpy(&low, &blob[at], 8);
        if (low != mark) continue;
        blob[at - 6] = (uint8_t)scale;    /* the scale byte of the 16-byte decimal */
        spoiled++;
      }
      ASSERT_GE(spoiled, 1u);
      GFControl* target = compile(priced);
      if (full) {
        IStorage* storage = nullptr;
        GFControl* made = nullptr;
        ASSERT_EQ(gfApplyFullStateOf(target, blob.data(), nullptr, (uint32_t)blob.size(), &storage, &made), 1);
        EXPECT_EQ(gfLoadDataStorageOf(storage, target, 1) == 0, scale <= 28);
        storage->lpVtbl->Release(storage);
        gfFreeControl(made);
      } else {
        EXPECT_EQ(gfApplyChangesOf(target, blob.data(), (uint32_t)blob.size()), scale <= 28 ? 0 : -1);
      }
      GFRowBuffer* rows = &target->table->buffers[GF_PRIMARY];
      for (int32_t r = 0; r < rows->count; r++) {   /* what was taken formats within 64 units */
        void* v = gfItemGet(target->heap, target->table, 2, &rows->rows[r]->slots[2]);
        WCHAR text[64];
        if (v) {
          EXPECT_GE(vm_decimal_to_string(text, 64, (const VmDecimal*)v), 0);
          EXPECT_LE(((const VmDecimal*)v)->scale, 28);
        }
        gfItemRelease(target->heap, target->table, 2, &rows->rows[r]->slots[2], v);
      }
      gfFreeControl(target);
      gfFreeControl(a);
    }
  }
}

TEST(FullStateBlob, AnotherLayoutAnswersTwo) {
  GFControl* a = compile();
  fill_ids_and_names(a, 1);
  void* blob = nullptr;
  int32_t rows = 0;
  int32_t size = gfFullStateBlobOf(a, &blob, &rows);
  ASSERT_GT(size, 0);
  GFControl* same = compile();
  GFControl* other = compile(definition(u"number"));
  for (auto [existing, want] : {std::pair{same, 1}, std::pair{other, 2}}) {
    IStorage* storage = nullptr;
    GFControl* made = nullptr;
    EXPECT_EQ(gfApplyFullStateOf(existing, blob, nullptr, (uint32_t)size, &storage, &made), want);
    storage->lpVtbl->Release(storage);
    gfFreeControl(made);
  }
  IStorage* storage = (IStorage*)1;
  GFControl* made = (GFControl*)1;
  EXPECT_EQ(gfApplyFullStateOf(same, blob, nullptr, 10, &storage, &made), -1);
  EXPECT_EQ(storage, nullptr);
  vm_mem_free(a->heap, blob);
  void* status = nullptr;
  EXPECT_GT(gfStateStatusBlobOf(a, &status), 0);
  vm_mem_free(a->heap, status);
  gfFreeControl(a);
  gfFreeControl(same);
  gfFreeControl(other);
}

/* Written to a writer as it is made (the rows and originals never held), a full state is
 * the bytes of the blob held whole: changed, inserted, deleted and filtered rows; a writer
 * that refuses a piece answers -9. */
TEST(FullStateBlob, WrittenAsMadeIsTheBlobHeldWhole) {
  GFControl* a = compile();
  fill_ids_and_names(a, 3000);            /* rows streams of several 64000-byte blocks */
  change(a, 1, u"edited");
  ASSERT_EQ(gfDeleteRowMsg(a, 3), 1);
  ASSERT_GE(gfInsertRowAt(a, 0), 1);
  ASSERT_EQ(gfSetFilterExpression(a, u"id <> 5"), 0);
  ASSERT_EQ(gfFilterApply(a, 0, 0), 2);     /* row 5 and the new row, whose id is null */
  for (int kind : {GF_PRIMARY, GF_DELETE, GF_FILTER}) ASSERT_GT(a->table->buffers[kind].count, 0) << kind;
  void* blob = nullptr;
  int32_t rows = 0;
  int32_t size = gfFullStateBlobOf(a, &blob, &rows);
  ASSERT_GT(size, 64000);
  std::vector<uint8_t> held((uint8_t*)blob, (uint8_t*)blob + size);
  vm_mem_free(a->heap, blob);
  struct Taken {
    std::vector<uint8_t> bytes;
    size_t refuse_past = SIZE_MAX;
  };
  auto take = [](void* context, const void* data, uint32_t count) {
    auto* t = static_cast<Taken*>(context);
    t->bytes.insert(t->bytes.end(), (const uint8_t*)data, (const uint8_t*)data + count);
    return t->bytes.size() <= t->refuse_past;
  };
  Taken made;
  int32_t made_rows = 0;
  EXPECT_EQ(gfFullStateBlobTo(a, take, &made, &made_rows), size);
  EXPECT_EQ(made_rows, rows);
  EXPECT_TRUE(made.bytes == held) << "the blob written as made differs from the one held";
  Taken refused;
  refused.refuse_past = held.size() / 2;  /* inside the rows */
  EXPECT_EQ(gfFullStateBlobTo(a, take, &refused, &made_rows), -9);
  gfFreeControl(a);
}

/* The exports answer -5 for a NULL out-pointer, as for a bad window, and hand nothing out. */
TEST(StateBlobExports, NullOutPointersAnswerMinusFive) {
  GFControl* a = compile();
  fill_ids_and_names(a, 2);
  change(a, 0, u"x");
  HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                               nullptr, a);
  ASSERT_NE(window, nullptr);
  void* data = nullptr;
  int32_t count = 0;
  EXPECT_EQ(gfChangesBlob(window, nullptr, 0, &count), -5);
  EXPECT_EQ(gfChangesBlob(window, &data, 0, nullptr), -5);
  EXPECT_EQ(gfFullStateBlob(window, nullptr, &count), -5);
  EXPECT_EQ(gfFullStateBlob(window, &data, nullptr), -5);
  EXPECT_EQ(gfStateStatusBlob(window, nullptr), -5);
  EXPECT_EQ(data, nullptr);
  int32_t size = gfFullStateBlob(window, &data, &count);
  ASSERT_GT(size, 0);
  IStorage* storage = nullptr;
  GFControl* made = nullptr;
  EXPECT_EQ(gfApplyFullState(window, data, nullptr, (uint32_t)size, nullptr, &made), -5);
  EXPECT_EQ(gfApplyFullState(window, data, nullptr, (uint32_t)size, &storage, nullptr), -5);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(storage, nullptr);
  EXPECT_EQ(gfFreeBlob(window, data), 0);
  DestroyWindow(window);
}

}  // namespace
