/* test_trans.h - helpers of the transaction tests: a connected handle that cleans up
 * after itself, result buffers made the way the engine makes them, and rows read back
 * as texts. */
#ifndef QX_TEST_TRANS_H
#define QX_TEST_TRANS_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qxvm25.h"
#include "support/text.h"

/* A transaction record on a heap of its own; disconnected and freed at the end. */
struct TestTrans {
  /* The heap is made before the constructor body runs, because vm_trans_create puts the record on
     it; the destructor takes the two down in the opposite order. */
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;
  /* connect_status stays 0 when the create failed and the connect was skipped, so a 0 here means a
     live connection only together with create_status 0. */
  int create_status = 0, connect_status = 0;

  TestTrans(const char16_t* dbms, const char16_t* server, const char16_t* log_id, const char16_t* log_pass,
            const char16_t* dbparm, const char16_t* database) {
    create_status = vm_trans_create(heap, (const WCHAR*)dbms, (const WCHAR*)server, (const WCHAR*)log_id,
                                    (const WCHAR*)log_pass, (const WCHAR*)dbparm, 0, &t);
    /* Failures are kept in the two statuses rather than asserted: a gtest ASSERT cannot stand in a
       constructor, and some tests open a handle that is meant to fail. */
    if (t && create_status == 0) connect_status = vm_trans_connect(t, (const WCHAR*)database, (const WCHAR*)u"", (const WCHAR*)u"", 0);
  }
  /* There is no copy handling, so a copied TestTrans would disconnect the same record and destroy
     the same heap twice. Hand it on by reference, or return it as a temporary that is built in
     place. */
  ~TestTrans() {
    /* The record lives on heap, so it has to be disconnected before the heap under it goes. */
    if (t) vm_trans_disconnect(t);
    vm_heap_destroy(heap);
  }
  std::string error() const { return t ? narrow(t->error_text) : "no record"; }
  /* Asks through the record itself: the request word goes in, the answer is read back from the
     same record. It overwrites t->request, so set a request for dispatch after this call, and it
     needs a non-null t. */
  int info(int request) {
    t->request = request;
    vm_trans_get_info(t);
    return (int)t->answer;
  }
  /* Appends a procedure parameter to params: its type, whether it is an output, and a copy of
   * the size bytes at value as its value (none for NULL). */
  VmProcParam* add_param(VmList* params, int db_type, bool output, const void* value = nullptr,
                         size_t size = 0) {
    /* The record and its value are two separate blocks on the transaction's heap. The indicator is
       not set here; a test that passes a null output sets it through the returned pointer, which
       also serves to read the output after the call. */
    auto* p = vm_mem_new<VmProcParam>(t->heap, 0);
    p->db_type = db_type;
    p->output = output ? 1 : 0;
    if (value) {
      p->value = vm_mem_alloc(t->heap, size, 0);
      std::memcpy(p->value, value, size);
    }
    vm_list_append(params, p);
    return p;
  }
  /* Frees the parameters of params, their values and the list. */
  void free_params(VmList* params) {
    /* The values go first, while the list still leads to them. Each has to be a block of t's heap,
       whether add_param copied it there or the procedure call stored it as an output. */
    for (VmListNode* n = params->head; n; n = n->next) vm_mem_free(t->heap, ((VmProcParam*)n->item)->value);
    vm_list_destroy_all(params);
  }
  /* Prepares and executes a statement without results; the status. */
  int exec(const char16_t* sql) {
    /* A nonzero result means failure and leaves its text for error(). Nothing is committed here:
       callers whose work must be seen by another connection call vm_trans_commit themselves. */
    if (vm_sql_prepare(t, (const WCHAR*)sql, 1) != 0) return t->status;
    if (vm_sql_execute(t, 0, (const WCHAR*)sql) != 0) return t->status;  /* error text kept */
    /* The close is part of the outcome, so a statement that ran but could not be closed fails as
       well. */
    return vm_sql_close(t);
  }
};

/* Buffers for the descriptors of a described statement, as the engine gives them. */
struct TestBuffers {
  /* Descriptors point into the inner vectors. Growing the outer vector moves those vectors but not
     their storage, so earlier pointers stay good; they end with this object, which must therefore
     outlive the last fetch. */
  std::vector<std::vector<char>> blocks;
  explicit TestBuffers(VmList* descriptors) {
    for (VmListNode* n = descriptors ? descriptors->head : nullptr; n; n = n->next) {
      auto* d = (VmColumnDescriptor*)n->item;
      /* Eight bytes for the indicator, then two bytes a character and two for a terminator, with
         at least 64 for the fixed-size types. A length of 21 needs 44 and gets 64, so 72 in all; a
         length of 32768 gets 65538 + 8 = 65546. */
      blocks.emplace_back(8 + std::max(2 * d->length + 2, 64));
      d->buffer = blocks.back().data();
      /* The indicator takes four bytes, but the value starts at eight so that a double or a
         structure there is aligned. */
      d->value = blocks.back().data() + 8;
      d->indicator_size = 4;
    }
  }
};

/* The value a descriptor holds after a fetch, as text ("NULL" for null). */
inline std::string descriptor_text(const VmColumnDescriptor* d) {
  /* A negative indicator marks null and is looked at before the value, which need not mean
     anything then. The descriptor must still have its buffer: after fetch_all it is null again. */
  if (*(const int32_t*)d->buffer < 0) return "NULL";
  char buf[80];
  switch (d->db_type) {
    /* "%g" keeps six significant digits, so 1234567 reads "1.23457e+06". Tests of exact numbers
       compare the doubles in the buffers instead of this text. */
    case VM_DBT_DOUBLE: std::snprintf(buf, sizeof buf, "%g", *(const double*)d->value); return buf;
    case VM_DBT_REAL: std::snprintf(buf, sizeof buf, "%g", *(const float*)d->value); return buf;
    case VM_DBT_LONG: std::snprintf(buf, sizeof buf, "%d", *(const int32_t*)d->value); return buf;
    case VM_DBT_ULONG: std::snprintf(buf, sizeof buf, "%u", *(const uint32_t*)d->value); return buf;
    case VM_DBT_DECIMAL: {
      WCHAR w[64];
      vm_decimal_to_string(w, 64, (const VmDecimal*)d->value);
      return narrow(w);
    }
    case VM_DBT_DATE: case VM_DBT_TIME: case VM_DBT_DATETIME: {
      /* The three types share one structure, and the half a value lacks is marked by VM_NO_DATE or
         VM_NO_TIME. The marks decide what is printed, not db_type. */
      const auto* v = (const VmDateTime*)d->value;
      std::string out;
      if (v->year != VM_NO_DATE) {
        /* Years are held from 1900 and months from 0: 124, 1, 29 prints as 2024-02-29. */
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v->year + 1900, v->month + 1, v->day);
        out = buf;
      }
      if (v->hour != VM_NO_TIME) {
        /* The space is put in only after a date, so a time alone reads "23:59:58". */
        std::snprintf(buf, sizeof buf, "%s%02d:%02d:%02d", out.empty() ? "" : " ", v->hour, v->minute, v->second);
        out += buf;
      }
      return out;
    }
    /* Other types are read as zero-terminated wide text. */
    default: return narrow((const WCHAR*)d->value);
  }
}

/* Describes (unless the test set descriptors), executes and fetches every row, each
 * row's values joined by "|". */
inline std::vector<std::string> fetch_all(VmTransaction* t, bool describe = true) {
  /* Errors come back as rows with the step's name in front, since a function that returns a value
     cannot use ASSERT. A comparison with the expected rows then shows the server's text. */
  std::vector<std::string> rows;
  int error = 0;
  if (describe && vm_sql_describe(t, 1, &error) != 0) return {"describe: " + narrow(t->error_text)};
  /* Sized from the descriptors, so it has to follow the describe, and it must precede the execute
     and the fetches that fill it. */
  TestBuffers buffers(t->descriptors);
  if (vm_sql_execute(t, 1, nullptr) != 0) return {"execute: " + narrow(t->error_text)};
  /* An answer of 0 is a row; any other ends the loop, and t->status tells the end from an error
     below. */
  while (vm_sql_fetch(t, t->descriptors) == 0) {
    std::string row;
    for (VmListNode* n = t->descriptors->head; n; n = n->next)
      row += (n == t->descriptors->head ? "" : "|") + descriptor_text((VmColumnDescriptor*)n->item);
    rows.push_back(row);
  }
  /* Status 1 is the plain end of the rows. Anything else adds one last element after the rows
     already read, so two good rows and an error give three. */
  if (t->status != 1) rows.push_back("fetch: " + narrow(t->error_text));
  /* The buffers die with this function while the descriptors stay on the transaction, where tests
     go on to read types and lengths; the pointers are cleared so that none is left hanging. */
  for (VmListNode* n = t->descriptors ? t->descriptors->head : nullptr; n; n = n->next)
    ((VmColumnDescriptor*)n->item)->buffer = ((VmColumnDescriptor*)n->item)->value = nullptr;
  return rows;
}

/* Bound parameter records in a list on the transaction's heap. */
struct TestParams {
  /* Borrowed: declare a TestParams after its TestTrans, so that it is destroyed while the heap
     still exists. */
  VmTransaction* t;
  VmList* list;
  explicit TestParams(VmTransaction* trans) : t(trans), list(vm_list_create(trans->heap, 0)) {}
  ~TestParams() {
    for (VmListNode* n = list->head; n; n = n->next) vm_mem_free(t->heap, ((VmBindParam*)n->item)->value);
    vm_list_destroy_all(list);
  }
  /* bytes is what gets copied, terminator included; length is what the driver is told. The data is
     copied, so the caller's may be a local. Numbers and dates leave length at 0, which as an
     indicator still means not null. */
  VmBindParam* add(int type, const char16_t* name, const void* data, size_t bytes, int length = 0) {
    auto* p = vm_mem_new<VmBindParam>(t->heap, 0);
    p->db_type = type;
    /* The name keeps its colon, as in ":n", and is cut to 47 characters and a terminator. */
    lstrcpynW(p->name, (const WCHAR*)name, 48);
    if (data) {
      p->value = vm_mem_alloc(t->heap, bytes, 0);
      std::memcpy(p->value, data, bytes);
      p->indicator = length;
      p->length = length;
    } else {
      p->indicator = -1;
    }
    vm_list_append(list, p);
    return p;
  }
  void text(const char16_t* name, const char16_t* s) {
    size_t n = std::char_traits<char16_t>::length(s);
    /* "Smith" is copied as 12 bytes with its terminator and given the length 5. */
    add(VM_DBT_TEXT, name, s, (n + 1) * 2, (int)n);
  }
  void number(const char16_t* name, double d) { add(VM_DBT_DOUBLE, name, &d, 8); }
  void date(const char16_t* name, int type, const char* iso) {
    VmDateTime v{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    /* Both halves start as absent, because a zeroed structure would read as the year 1900 and the
       hour 0. */
    v.year = VM_NO_DATE;
    v.hour = VM_NO_TIME;
    if (type != VM_DBT_TIME && std::sscanf(iso, "%d-%d-%d", &y, &mo, &d) == 3) {
      v.year = (int16_t)(y - 1900), v.month = (uint8_t)(mo - 1), v.day = (uint8_t)d;
      /* Steps over exactly "YYYY-MM-DD", so months and days must be written with two digits. */
      iso += 10;
    }
    /* The leading space in the pattern matches no space too, so this reads both what follows a
       date and a time alone. For VM_DBT_TIME the text must begin with the time, as no date is
       skipped. */
    if (type != VM_DBT_DATE && std::sscanf(iso, " %d:%d:%d", &h, &mi, &s) == 3)
      v.hour = (uint8_t)h, v.minute = (uint8_t)mi, v.second = (uint8_t)s;
    add(type, name, &v, sizeof v);
  }
  /* The type is given for a null as well; add then sets the indicator to -1 and copies nothing. */
  void null(const char16_t* name, int type) { add(type, name, nullptr, 0); }
};

/* Tables, keys and the extended-attribute catalog that the same SQL makes on every
 * driver; then the answers of vm_sql_key_columns, vm_sql_describe_extended and the
 * catalog look-ups, which must be the same whatever the database. */
inline void check_catalog(TestTrans& db) {
  /* Rows are put in for dept.name and the heading font of dept alone, so that the other columns
     show what a missing row gives. The inserts name no columns: their values follow the order of
     the create statements. */
  const char16_t* setup[] = {
      u"create table dept (id integer primary key, name varchar(20) not null, budget numeric(10,2))",
      u"create table item (code char(4) not null, part integer not null, note varchar(30), unique (code, part))",
      u"create table loose (a integer)",
      u"create table qx_catalog_columns (tbl varchar(64), col varchar(64), label varchar(254), "
      u"label_alignment varchar(10), heading varchar(254), heading_alignment varchar(10), alignment varchar(10), "
      u"format varchar(254), case_code varchar(10), display_height integer, display_width integer, "
      u"validation varchar(64), initial_value varchar(254), bitmap integer, edit_style varchar(64), tag varchar(254))",
      u"insert into qx_catalog_columns values ('dept', 'name', 'Dept:', 'right', 'Department', 'center', 'left', "
      u"'@@@', 'upper', 0, 0, 'named', null, 0, 'pick', 'a tag')",
      u"create table qx_catalog_validation (name varchar(64), expression varchar(254), message varchar(254))",
      u"insert into qx_catalog_validation values ('named', '@name <> ''''', 'Give a name')",
      u"create table qx_catalog_edit_styles (name varchar(64), flags varchar(20), code_values varchar(254), "
      u"gridform varchar(64), display_column varchar(64), data_column varchar(64), format varchar(254), "
      u"focus_rectangle integer, input_panel integer, percent_width integer, limit_value integer, "
      u"accelerator varchar(1), lines integer)",
      u"insert into qx_catalog_edit_styles values ('pick', '0x2', 'One/Two/', null, null, null, null, "
      u"1, 0, 0, 5, 'p', 0)",
      u"create table qx_catalog_fonts (tbl varchar(64), block varchar(10), font_height integer, font_weight integer, "
      u"font_italic integer, font_underline integer, font_strikeout integer, font_charset integer, "
      u"font_pitch_family integer, font_face varchar(32))",
      u"insert into qx_catalog_fonts values ('dept', 'heading', -10, 700, 1, 0, 0, 0, 34, 'Arial')",
  };
  /* ASSERT leaves this function but not the test that called it, so a caller's later lines still
     run. */
  for (const char16_t* sql : setup) ASSERT_EQ(db.exec(sql), 0) << narrow((const WCHAR*)sql) << ": " << db.error();
  ASSERT_EQ(vm_trans_commit(db.t), 0) << db.error();

  /* item has no primary key; its unique constraint over two not-null columns serves instead. loose
     has neither and answers an empty list. */
  struct KeyCase { const char16_t* table; const char* keys; } key_cases[] = {
      {u"dept", "id,"}, {u"item", "code,part,"}, {u"loose", ""}};
  for (const KeyCase& k : key_cases) {
    WCHAR* keys = nullptr;
    ASSERT_EQ(vm_sql_key_columns(db.t, (const WCHAR*)k.table, &keys), 0) << db.error();
    std::string got;
    /* The keys come as zero-terminated names one after another, closed by an empty one: "code",
       "part", "" gives "code,part,". The caller frees the block on the transaction's heap. */
    for (const WCHAR* p = keys; *p; p += lstrlenW(p) + 1) got += narrow(p) + ",";
    EXPECT_EQ(got, k.keys) << narrow((const WCHAR*)k.table);
    vm_mem_free(db.t->heap, keys);
  }

  /* This is described but not executed, so the join needs no condition. Its columns are one with a
     catalog row, one without in the same table, an expression, and one of a table the catalog does
     not know. */
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select d.name, d.budget, d.id + 1 as next_id, i.note "
                                                u"from dept d, item i", 1), 0) << db.error();
  int error = 0;
  ASSERT_EQ(vm_sql_describe(db.t, 1, &error), 0) << db.error();
  /* Adds the catalog records to the descriptors that vm_sql_describe has just made, so the order
     of the two matters. */
  ASSERT_EQ(vm_sql_describe_extended(db.t), 0) << db.error();
  std::vector<const VmColumnDescriptor*> d;
  for (VmListNode* n = db.t->descriptors->head; n; n = n->next) d.push_back((const VmColumnDescriptor*)n->item);
  ASSERT_EQ(d.size(), 4u);
  /* Even the expression has a record; the checks below follow these pointers. */
  for (const VmColumnDescriptor* c : d) ASSERT_NE(c->catalog, nullptr);
  EXPECT_EQ(narrow(d[0]->catalog->base_table), "dept");
  EXPECT_EQ(narrow(d[0]->catalog->base_column), "name");
  EXPECT_EQ(narrow(d[0]->table_name), "dept");
  EXPECT_EQ(narrow(d[0]->catalog->heading), "Department");
  EXPECT_EQ(narrow(d[0]->catalog->label), "Dept:");
  /* Words in the catalog arrive as codes: 'right' is 24 here, 'center' 25 and 'left' 23, and
     'upper' is 27. */
  EXPECT_EQ(d[0]->catalog->label_alignment, 24);
  EXPECT_EQ(d[0]->catalog->heading_alignment, 25);
  EXPECT_EQ(d[0]->catalog->alignment, 23);
  EXPECT_EQ(d[0]->catalog->case_code, 27);
  EXPECT_EQ(narrow(d[0]->catalog->format), "@@@");
  EXPECT_EQ(narrow(d[0]->catalog->edit_style), "pick");
  EXPECT_EQ(narrow(d[0]->catalog->tag), "a tag");
  EXPECT_EQ(d[0]->catalog->initial, nullptr);
  ASSERT_NE(d[0]->catalog->table, nullptr);
  /* The 'heading' row fills fonts[1]; fonts[0] has no row and keeps a height of 0. */
  EXPECT_EQ(d[0]->catalog->table->fonts[1].height, -10);
  EXPECT_EQ(d[0]->catalog->table->fonts[1].weight, 700);
  EXPECT_EQ(narrow(d[0]->catalog->table->fonts[1].face), "Arial");
  EXPECT_EQ(d[0]->catalog->table->fonts[0].height, 0);
  EXPECT_EQ(d[1]->catalog->heading, nullptr);          /* no catalog row */
  /* The same pointer, not merely equal contents: columns of one table share its record. */
  EXPECT_EQ(d[1]->catalog->table, d[0]->catalog->table);
  EXPECT_EQ(narrow(d[2]->catalog->base_table), "");    /* an expression */
  EXPECT_EQ(d[2]->computed, 1);
  EXPECT_EQ(narrow(d[3]->catalog->base_table), "item");
  EXPECT_EQ(d[3]->catalog->table, nullptr);

  WCHAR *expression = nullptr, *message = nullptr;
  ASSERT_EQ(vm_catalog_validation(db.t, (const WCHAR*)u"named", &expression, &message), 0) << db.error();
  EXPECT_EQ(narrow(expression), "@name <> ''");
  EXPECT_EQ(narrow(message), "Give a name");
  vm_mem_free(db.t->heap, expression);
  vm_mem_free(db.t->heap, message);
  /* An unknown name is no error: the answer is 0 and expression is set to null, replacing the
     pointer freed above. */
  ASSERT_EQ(vm_catalog_validation(db.t, (const WCHAR*)u"absent", &expression, &message), 0);
  EXPECT_EQ(expression, nullptr);

  /* The style is made in this group and goes with it in one call, so style must not be read after
     vm_memgroup_free. */
  VM_GROUP group = vm_memgroup_new(db.heap);
  VmCatalogEditStyle* style = nullptr;
  ASSERT_EQ(vm_catalog_edit_style(db.t, db.heap, group, (const WCHAR*)u"pick", &style), 0) << db.error();
  ASSERT_NE(style, nullptr);
  /* Stored as the text '0x2' and read as a hexadecimal number. */
  EXPECT_EQ(style->flags, 2u);
  EXPECT_EQ(narrow(style->values), "One/Two/");
  EXPECT_EQ(style->limit, 5);
  EXPECT_EQ(style->accelerator, u'p');
  EXPECT_EQ(style->gridform, nullptr);
  vm_memgroup_free(db.heap, group);
  vm_sql_close(db.t);
}

/* Without catalog tables every column answers an empty catalog record. */
inline void check_empty_catalog(TestTrans& db) {
  /* Holds only while the qx_catalog tables do not exist, so on one database this runs before
     check_catalog. */
  ASSERT_EQ(db.exec(u"create table bare (k integer primary key, v varchar(5))"), 0) << db.error();
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select k, v from bare", 1), 0) << db.error();
  int error = 0;
  ASSERT_EQ(vm_sql_describe(db.t, 1, &error), 0) << db.error();
  ASSERT_EQ(vm_sql_describe_extended(db.t), 0) << db.error();
  auto* v = (const VmColumnDescriptor*)db.t->descriptors->head->next->item;
  ASSERT_NE(v->catalog, nullptr);
  EXPECT_EQ(narrow(v->catalog->base_column), "v");
  EXPECT_EQ(v->catalog->heading, nullptr);
  EXPECT_EQ(v->catalog->table, nullptr);
  vm_sql_close(db.t);
}

#endif
