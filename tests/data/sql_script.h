/* sql_script.h - runs set-up statements on a database through the transaction interface,
 * for the tests that build their own tables; a SQLite file of a test's own. */
#ifndef TESTS_DATA_SQL_SCRIPT_H
#define TESTS_DATA_SQL_SCRIPT_H

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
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

/* A SQLite file in a directory of its own under /tmp; the directory goes, with everything in
 * it, when this goes. Fixtures take it as a base, so that dir and file are theirs. */
struct SqliteFile {
  std::filesystem::path dir;
  std::u16string file;                          /* the file's path, as a connection names it */

  explicit SqliteFile(const char* name) {
    char pattern[] = "/tmp/qx_test_XXXXXX";
    if (mkdtemp(pattern)) dir = pattern;
    EXPECT_FALSE(dir.empty()) << "no directory for " << name;
    file = widen((dir / name).string());
  }
  ~SqliteFile() {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  SqliteFile(const SqliteFile&) = delete;
  SqliteFile& operator=(const SqliteFile&) = delete;

  /* Runs statements on the file (made when missing) and commits, as run_script does. */
  void execute(const std::vector<std::u16string>& statements) const {
    run_script(u"SQLite", u"", u"", u"", u"Create=yes", file, statements);
  }
  /* A transaction of the heap (NULL: none) connected to the file, for the caller to free;
   * NULL when none is made. A connect that fails is a failure of the test. */
  VmTransaction* connect(VM_HEAP heap = nullptr) const {
    VmTransaction* t = nullptr;
    if (vm_trans_create(heap, u"SQLite", u"", u"", u"", u"", 0, &t) != 0) {
      ADD_FAILURE() << "no SQLite transaction";
      return nullptr;
    }
    EXPECT_EQ(vm_trans_connect(t, file.c_str(), u"", u"", 0), 0) << narrow(t->error_text);
    return t;
  }
};

#endif
