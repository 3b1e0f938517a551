/* test_disk_store.cpp - DATA.STORAGE=disk against memory storage on a SQLite file:
 * retrieve, change and update give the same values; the file restarts after the rows go;
 * sort by column and expression keys orders the rows alike in both modes; switching modes
 * moves values and old values; a value file that fails a write or a read fails the
 * operation instead of losing or nulling the value. */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/api.h"
#include "data/data.h"
#include "data/diskstore.h"
#include "data/update.h"
#include "expr/expr.h"
#include "syntax/syntax.h"
#include "sql_script.h"
#include "support/controls.h"
#include "support/text.h"

namespace {

std::u16string definition(const char16_t* storage) {
  return std::u16string(u"release 9;\ndetail(height=20)\n"
                        u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
                        u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
                        u" column=(type=date name=hired dbname=\"hired\")\n"
                        u" column=(type=decimal(2) name=salary dbname=\"salary\")\n"
                        u" retrieve=\"select id, name, hired, salary from emp order by id\"\n"
                        u" update=\"emp\" data.storage=") + storage + u")\n";
}

struct DiskFixture : testing::Test, SqliteFile {
  GFControl* control = nullptr;
  std::vector<std::string> errors;

  DiskFixture() : SqliteFile("emp.db") {}
  void SetUp() override {
    execute({u"create table emp (id INTEGER, name VARCHAR(20), hired DATE, salary DECIMAL(10,2))",
                u"insert into emp values (1, 'Ann', '2020-01-15', 1234.50)",
                u"insert into emp values (2, '', NULL, 99.99)",
                u"insert into emp values (3, NULL, '2019-12-31', NULL)",
                u"insert into emp values (4, 'O''Brien', '2021-06-01', -10)"});
    qx_message_box_reset();
  }
  void TearDown() override { free_attached(control); }
  void compile(const char16_t* storage) {
    free_attached(control);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(definition(storage).c_str(), error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    gfAttachControl(control, nullptr);
    gfSetNotifyHook(control, [](GFControl*, int code, const GFEventArgs* args, void* data) -> intptr_t {
      if (code == GFN_DBERROR) ((DiskFixture*)data)->errors.push_back(narrow((const WCHAR*)args->words[1]));
      return 0;
    }, this);
    set_connection(control, {u"SQLite", file.c_str()});
  }
  /* Every value of the primary rows (and old values) as text. */
  std::string dump() {
    GFTable* t = control->table;
    std::string out;
    for (int32_t r = 0; r < t->buffers[GF_PRIMARY].count; r++) {
      GFRow* row = t->buffers[GF_PRIMARY].rows[r];
      for (int old = 0; old < 2; old++) {
        if (old && !row->header.old_values) continue;
        GFItemSlot* slots = old ? row->header.old_values : row->slots;
        out += old ? "(old " : "";
        for (int c = 1; c < t->column_count; c++) {
          if (slots[c].kind() == GF_SLOT_UNCHANGED) { out += "= "; continue; }
          void* v = gfItemGet(control->heap, t, c, &slots[c]);
          if (!v) out += "null";
          else if (c == 1) out += std::to_string(*(int32_t*)v);
          else if (c == 2) out += "'" + narrow((const WCHAR*)v) + "'";
          else if (c == 3) {
            const VmDateTime* d = (const VmDateTime*)v;
            out += std::to_string(d->year + 1900) + "-" + std::to_string(d->month + 1) + "-" + std::to_string(d->day);
          } else {
            WCHAR text[64];
            vm_decimal_to_string(text, 64, (const VmDecimal*)v);
            out += narrow(text);
          }
          gfItemRelease(control->heap, t, c, &slots[c], v);
          out += " ";
        }
        out += old ? ") " : "";
      }
      out += "| ";
    }
    return out;
  }

  std::vector<int32_t> ids() {
    GFTable* t = control->table;
    std::vector<int32_t> out;
    for (int32_t r = 0; r < t->buffers[GF_PRIMARY].count; r++) {
      GFItemSlot* slot = &t->buffers[GF_PRIMARY].rows[r]->slots[1];
      void* v = gfItemGet(control->heap, t, 1, slot);
      out.push_back(v ? *(int32_t*)v : -1);
      gfItemRelease(control->heap, t, 1, slot, v);
    }
    return out;
  }
};

TEST_F(DiskFixture, DiskStorageGivesWhatMemoryStorageGives) {
  std::string expected[3];
  for (const char16_t* storage : {u"memory", u"disk"}) {
    compile(storage);
    ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 4);
    expected[0] = dump();
    EXPECT_NE(expected[0].find("| 2 '' null 99.99 |"), std::string::npos) << expected[0];   /* empty, not null */
    bool disk = storage[0] == u'd';
    EXPECT_EQ(control->table->disk_store != nullptr, disk);
    if (disk) {
      EXPECT_EQ(control->table->buffers[GF_PRIMARY].rows[0]->slots[2].kind(), GF_SLOT_OFFSET);
    }
    ASSERT_EQ(gfRowChangeValue(control, 1, 2, vm_mem_strdup(control->heap, u"Bea", 0)), 0);
    ASSERT_EQ(gfUpdateRows(control, 0, 1), 0) << (errors.empty() ? "" : errors.back());
    ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 4);
    expected[disk ? 2 : 1] = dump();
    if (disk) {
      /* the file restarted after the magic: the records of this retrieve alone */
      EXPECT_EQ(control->table->disk_store->end, GF_DISK_MAGIC_SIZE + (4 + 6 + 12 + 16) + (4 + 6 + 16) +
                                                     12 + (4 + 14 + 12 + 16));
    }
    execute({u"update emp set name = '' where id = 2"});
  }
  EXPECT_EQ(expected[1], expected[2]);
  EXPECT_EQ(expected[1], "1 'Ann' 2020-1-15 1234.5 | 2 'Bea' null 99.99 | 3 null 2019-12-31 null | "
                         "4 'O'Brien' 2021-6-1 -10 | ");
}

/* Every key kind reads its values through the item store: texts, dates and decimals kept in
 * the value file sort exactly as they do in memory, a changed value by its new text. */
TEST_F(DiskFixture, DiskStorageSortsAsMemoryStorageSorts) {
  struct Case { const char16_t* criteria; std::vector<int32_t> order; };
  /* 1 'Bob' (changed from Ann) 2020-01-15 1234.50 | 2 '' null 99.99 | 3 null 2019-12-31 null
   * | 4 O'Brien 2021-06-01 -10 */
  const Case cases[] = {
      {u"name A", {3, 2, 1, 4}},                     /* null, then empty, then by collation */
      {u"name D", {3, 4, 1, 2}},
      {u"hired D", {2, 4, 1, 3}},                    /* null first in either direction */
      {u"salary A", {3, 4, 2, 1}},                   /* decimals, negative first */
      {u"salary D, id A", {3, 1, 2, 4}},
      {u"id D", {4, 3, 2, 1}},
      {u"upper(name) A", {3, 2, 1, 4}},              /* expression keys read the same items */
      {u"year(hired) D, id D", {2, 4, 1, 3}},
      {u"len(name) - id * 2 A", {3, 2, 4, 1}},
  };
  std::string dumped[2];
  for (const char16_t* storage : {u"memory", u"disk"}) {
    SCOPED_TRACE(narrow(storage));
    bool disk = storage[0] == u'd';
    compile(storage);
    ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 4);
    ASSERT_EQ(gfRowChangeValue(control, 0, 2, vm_mem_strdup(control->heap, u"Bob", 0)), 0);
    if (disk) {
      EXPECT_EQ(control->table->buffers[GF_PRIMARY].rows[0]->slots[2].kind(), GF_SLOT_OFFSET);
    }
    GFExprSymbols* symbols = control->symbols ? control->symbols : gfColumnSymbolTable(control);
    for (const Case& c : cases) {
      SCOPED_TRACE(narrow(c.criteria));
      ASSERT_EQ(gfParseSortCriteria(control, symbols, c.criteria, &control->table->sort_criteria, 1), 1);
      EXPECT_EQ(gfSortRows(control), 1);
      EXPECT_EQ(ids(), c.order);
    }
    ASSERT_EQ(gfParseSortCriteria(control, symbols, u"id A", &control->table->sort_criteria, 1), 1);
    EXPECT_EQ(gfSortRows(control), 1);
    dumped[disk] = dump();                           /* values and old values came through */
  }
  EXPECT_EQ(dumped[0], dumped[1]);
  EXPECT_NE(dumped[1].find("1 'Bob' 2020-1-15 1234.5 (old = 'Ann' = = ) |"), std::string::npos)
      << dumped[1];
}

TEST_F(DiskFixture, SwitchingModesKeepsValuesAndOldValues) {
  compile(u"memory");
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 4);
  ASSERT_EQ(gfRowChangeValue(control, 0, 2, vm_mem_strdup(control->heap, u"Anna", 0)), 0);
  std::string before = dump();
  EXPECT_NE(before.find("(old = 'Ann'"), std::string::npos) << before;
  ASSERT_EQ(gfDiskStoreSwitch(control->heap, control->table, GF_STORAGE_DISK), 0);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].rows[0]->header.old_values[2].kind(), GF_SLOT_OFFSET);
  EXPECT_EQ(dump(), before);
  ASSERT_EQ(gfDiskStoreSwitch(control->heap, control->table, GF_STORAGE_MEMORY), 0);
  EXPECT_EQ(control->table->disk_store, nullptr);
  EXPECT_EQ(dump(), before);
}

/* In memory mode a fetched row is one block: its texts, date and decimal lie in it, its
 * numbers in their slots; changed values and the row go without leaks or double frees. */
TEST_F(DiskFixture, AFetchedRowIsOneBlock) {
  compile(u"memory");
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 4);
  GFRow* first = control->table->buffers[GF_PRIMARY].rows[0];
  EXPECT_EQ(first->slots[1].kind(), GF_SLOT_HELD);
  for (int c = 2; c <= 4; c++) EXPECT_EQ(first->slots[c].kind(), GF_SLOT_EMBEDDED) << c;
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].rows[2]->slots[2].kind(), GF_SLOT_NULL);
  size_t with_four = vm_heap_live_blocks(control->heap);
  execute({u"insert into emp select id + 4, name, hired, salary from emp"});
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 8);
  EXPECT_EQ(vm_heap_live_blocks(control->heap), with_four + 4) << "one block per row";
  ASSERT_EQ(gfRowChangeValue(control, 0, 2, vm_mem_strdup(control->heap, u"Anna", 0)), 0);
  ASSERT_EQ(gfRowChangeValue(control, 0, 2, vm_mem_strdup(control->heap, u"Anne", 0)), 0);
  EXPECT_NE(dump().find("'Anne' 2020-1-15 1234.5 (old = 'Ann'"), std::string::npos) << dump();
  EXPECT_EQ(vm_heap_live_blocks(control->heap), with_four + 4 + 2) << "old values, new text";
  gfFreeAllRows(control, 0);
  EXPECT_EQ(vm_heap_live_blocks(control->heap), with_four - 4 - 1) << "the rows and their array";
}

TEST_F(DiskFixture, AFailingValueFileFailsTheOperation) {
  compile(u"disk");
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 4);
  GFDiskStoreFile* store = control->table->disk_store;
  ASSERT_NE(store, nullptr);
  /* the file has no name left: it is reached through the store's own descriptor */
  int read_only = open(("/proc/self/fd/" + std::to_string(store->fd)).c_str(), O_RDONLY);
  ASSERT_GE(read_only, 0);
  ASSERT_GE(dup2(read_only, store->fd), 0);   /* every further write fails */
  close(read_only);
  EXPECT_EQ(gfRowChangeValue(control, 0, 2, vm_mem_strdup(control->heap, u"Zed", 0)), 1);
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), -1);
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("temporary value file"), std::string::npos) << errors.back();
  EXPECT_EQ(qx_message_box_count(), 1);

  compile(u"disk");
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 4);
  store = control->table->disk_store;
  ASSERT_EQ(ftruncate(store->fd, 8), 0);      /* the values are gone behind the store's back */
  GFItemSlot* slot = &control->table->buffers[GF_PRIMARY].rows[0]->slots[2];
  EXPECT_THROW(gfItemGet(control->heap, control->table, 2, slot), GFUnwind);
  GFItemSlot magic;
  magic.set_offset(0);                           /* an offset into the magic is never a value */
  EXPECT_THROW(gfItemGet(control->heap, control->table, 2, &magic), GFUnwind);
}

}  // namespace

/* The value file leaves nothing behind: its name is gone as soon as it is made (so neither a
 * crash nor a control freed without its table leaves the retrieved values on disk), and
 * freeing the control closes its descriptor. */
TEST_F(DiskFixture, TheValueFileLeavesNothingBehind) {
  compile(u"disk");
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 4);
  GFDiskStoreFile* store = control->table->disk_store;
  ASSERT_NE(store, nullptr);
  EXPECT_NE(access(store->path, F_OK), 0) << store->path << " is still on disk";
  int fd = store->fd;
  ASSERT_NE(fcntl(fd, F_GETFD), -1);
  free_attached(control);                                     /* detached and freed, as a host does */
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "freeing the control closes the value file";
}
