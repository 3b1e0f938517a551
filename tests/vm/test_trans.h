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
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;
  int create_status = 0, connect_status = 0;

  TestTrans(const char16_t* dbms, const char16_t* server, const char16_t* log_id, const char16_t* log_pass,
            const char16_t* dbparm, const char16_t* database) {
    create_status = vm_trans_create(heap, (const WCHAR*)dbms, (const WCHAR*)server, (const WCHAR*)log_id,
                                    (const WCHAR*)log_pass, (const WCHAR*)dbparm, 0, &t);
    if (t && create_status == 0) connect_status = vm_trans_connect(t, (const WCHAR*)database, (const WCHAR*)u"", (const WCHAR*)u"", 0);
  }
  ~TestTrans() {
    if (t) vm_trans_disconnect(t);
    vm_heap_destroy(heap);
  }
  std::string error() const { return t ? narrow(t->error_text) : "no record"; }
  int info(int request) {
    t->request = request;
    vm_trans_get_info(t);
    return (int)t->answer;
  }
  /* Prepares and executes a statement without results; the status. */
  int exec(const char16_t* sql) {
    if (vm_sql_prepare(t, (const WCHAR*)sql, 1) != 0) return t->status;
    if (vm_sql_execute(t, 0, (const WCHAR*)sql) != 0) return t->status;  /* error text kept */
    return vm_sql_close(t);
  }
};

/* Buffers for the descriptors of a described statement, as the engine gives them. */
struct TestBuffers {
  std::vector<std::vector<char>> blocks;
  explicit TestBuffers(VmList* descriptors) {
    for (VmListNode* n = descriptors ? descriptors->head : nullptr; n; n = n->next) {
      auto* d = (VmColumnDescriptor*)n->item;
      blocks.emplace_back(8 + std::max(2 * d->length + 2, 64));
      d->buffer = blocks.back().data();
      d->value = blocks.back().data() + 8;
      d->indicator_size = 4;
    }
  }
};

/* The value a descriptor holds after a fetch, as text ("NULL" for null). */
inline std::string descriptor_text(const VmColumnDescriptor* d) {
  if (*(const int32_t*)d->buffer < 0) return "NULL";
  char buf[80];
  switch (d->db_type) {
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
      const auto* v = (const VmDateTime*)d->value;
      std::string out;
      if (v->year != VM_NO_DATE) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v->year + 1900, v->month + 1, v->day);
        out = buf;
      }
      if (v->hour != VM_NO_TIME) {
        std::snprintf(buf, sizeof buf, "%s%02d:%02d:%02d", out.empty() ? "" : " ", v->hour, v->minute, v->second);
        out += buf;
      }
      return out;
    }
    default: return narrow((const WCHAR*)d->value);
  }
}

/* Describes (unless the test set descriptors), executes and fetches every row, each
 * row's values joined by "|". */
inline std::vector<std::string> fetch_all(VmTransaction* t, bool describe = true) {
  std::vector<std::string> rows;
  int error = 0;
  if (describe && vm_sql_describe(t, 1, &error) != 0) return {"describe: " + narrow(t->error_text)};
  TestBuffers buffers(t->descriptors);
  if (vm_sql_execute(t, 1, nullptr) != 0) return {"execute: " + narrow(t->error_text)};
  while (vm_sql_fetch(t, t->descriptors) == 0) {
    std::string row;
    for (VmListNode* n = t->descriptors->head; n; n = n->next)
      row += (n == t->descriptors->head ? "" : "|") + descriptor_text((VmColumnDescriptor*)n->item);
    rows.push_back(row);
  }
  if (t->status != 1) rows.push_back("fetch: " + narrow(t->error_text));
  for (VmListNode* n = t->descriptors ? t->descriptors->head : nullptr; n; n = n->next)
    ((VmColumnDescriptor*)n->item)->buffer = ((VmColumnDescriptor*)n->item)->value = nullptr;
  return rows;
}

/* Bound parameter records in a list on the transaction's heap. */
struct TestParams {
  VmTransaction* t;
  VmList* list;
  explicit TestParams(VmTransaction* trans) : t(trans), list(vm_list_create(trans->heap, 0)) {}
  ~TestParams() {
    for (VmListNode* n = list->head; n; n = n->next) vm_mem_free(t->heap, ((VmBindParam*)n->item)->value);
    vm_list_destroy_all(list);
  }
  VmBindParam* add(int type, const char16_t* name, const void* data, size_t bytes, int length = 0) {
    auto* p = vm_mem_new<VmBindParam>(t->heap, 0);
    p->db_type = type;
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
    add(VM_DBT_TEXT, name, s, (n + 1) * 2, (int)n);
  }
  void number(const char16_t* name, double d) { add(VM_DBT_DOUBLE, name, &d, 8); }
  void date(const char16_t* name, int type, const char* iso) {
    VmDateTime v{};
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    v.year = VM_NO_DATE;
    v.hour = VM_NO_TIME;
    if (type != VM_DBT_TIME && std::sscanf(iso, "%d-%d-%d", &y, &mo, &d) == 3) {
      v.year = (int16_t)(y - 1900), v.month = (uint8_t)(mo - 1), v.day = (uint8_t)d;
      iso += 10;
    }
    if (type != VM_DBT_DATE && std::sscanf(iso, " %d:%d:%d", &h, &mi, &s) == 3)
      v.hour = (uint8_t)h, v.minute = (uint8_t)mi, v.second = (uint8_t)s;
    add(type, name, &v, sizeof v);
  }
  void null(const char16_t* name, int type) { add(type, name, nullptr, 0); }
};

#endif
