/* pg.h - the PostgreSQL server of the database tests. ./dev test starts a throwaway cluster
 * and exports QX_PG_HOST, QX_PG_PORT, QX_PG_USER, QX_PG_PASSWORD and QX_PG_DATABASE. Without
 * them a test that needs the server skips, saying so; where QX_REQUIRE_PG=1 (CI sets it) the
 * missing server is a failure instead, so that no run passes with those tests unrun. */
#ifndef QX_TEST_SUPPORT_PG_H
#define QX_TEST_SUPPORT_PG_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/text.h"

/* The variable's value in UTF-16, empty when it is not set. */
inline std::u16string pg_env16(const char* name) {
  const char* v = std::getenv(name);
  return v ? widen(v) : std::u16string();
}

/* Whether the run demands the server: QX_REQUIRE_PG set to 1. */
inline bool pg_required() {
  const char* v = std::getenv("QX_REQUIRE_PG");
  return v && std::strcmp(v, "1") == 0;
}

/* Returns from the test (or its SetUp) unless a server is given: skipped, or failed when
 * the run requires the server. */
#define QX_NEED_PG()                                                                            \
  do {                                                                                          \
    if (std::getenv("QX_PG_HOST")) break;                                                       \
    if (pg_required())                                                                          \
      FAIL() << "QX_REQUIRE_PG=1 but no PostgreSQL server is given: QX_PG_HOST is not set";     \
    GTEST_SKIP() << "no PostgreSQL server: set QX_PG_HOST, QX_PG_PORT, QX_PG_USER, "            \
                    "QX_PG_PASSWORD and QX_PG_DATABASE (./dev test starts a throwaway cluster " \
                    "and sets them)";                                                           \
  } while (0)

#endif
