/* sql_script.h - runs set-up statements on a database through the transaction interface,
 * for the data tests that build their own tables. */
#ifndef TESTS_DATA_SQL_SCRIPT_H
#define TESTS_DATA_SQL_SCRIPT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxvm25.h"
#include "support/text.h"

/* Runs statements through a transaction of its own and commits; a statement that fails
 * fails the test with the database's error text. */
inline void run_script(const char16_t* dbms, const std::u16string& server, const std::u16string& user,
                       const std::u16string& pass, const std::u16string& dbparm,
                       const std::u16string& database, const std::vector<std::u16string>& statements) {
  VmTransaction* t = nullptr;
  ASSERT_EQ(vm_trans_create(nullptr, dbms, server.c_str(), user.c_str(), pass.c_str(),
                            dbparm.c_str(), 0, &t), 0);
  ASSERT_EQ(vm_trans_connect(t, database.c_str(), u"", u"", 0), 0) << narrow(t->error_text);
  for (const std::u16string& sql : statements) {
    ASSERT_EQ(vm_sql_prepare(t, sql.c_str(), 1), 0) << narrow(t->error_text);
    ASSERT_EQ(vm_sql_execute(t, 0, sql.c_str()), 0) << narrow(t->error_text);
    vm_sql_close(t);
  }
  ASSERT_EQ(vm_trans_commit(t), 0);
  vm_trans_disconnect(t);
}

#endif
