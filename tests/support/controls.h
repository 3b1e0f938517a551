/* controls.h - controls that tests build by hand: a definition compiled, with the
 * compiler's message as the failure when it does not compile, an attached control freed,
 * the connection texts a retrieve connects with, rows of ids and names stored straight into
 * a control, and dates as the rows hold them. */
#ifndef QX_TEST_SUPPORT_CONTROLS_H
#define QX_TEST_SUPPORT_CONTROLS_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "model/events.h"
#include "support/text.h"
#include "syntax/syntax.h"

/* The control of the definition; NULL, with a failure that carries the message, when it
 * does not compile. */
inline GFControl* compile_checked(const char16_t* text) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(text, error, nullptr);
  EXPECT_NE(control, nullptr) << narrow(error);
  return control;
}

/* Detaches and frees a control that the test attached (gfAttachControl) and forgets it;
 * nothing for NULL. */
inline void free_attached(GFControl*& control) {
  if (!control) return;
  gfDetachControl(control);
  gfFreeControl(control);
  control = nullptr;
}

/* The connection texts of a control's table, those a retrieve or an update connects with
 * when the control has no transaction of its own. */
struct ConnectionTexts {
  const char16_t* dbms;
  const char16_t* database;
  const char16_t* dbparm = u"";              /* NULL leaves DBParm null */
  const char16_t* server = u"";
  const char16_t* user = u"";                /* LogId */
  const char16_t* password = u"";            /* LogPass */
};

/* Replaces the control's connection texts with these; UserId and DBPass become empty. */
inline void set_connection(GFControl* control, const ConnectionTexts& texts) {
  GFTransInfo* c = &control->table->connection;
  auto set = [&](WCHAR** field, const char16_t* value) {
    vm_mem_free(control->heap, *field);
    *field = value ? vm_mem_strdup(control->heap, value, 0) : nullptr;
  };
  set(&c->dbms, texts.dbms);
  set(&c->database, texts.database);
  set(&c->db_parm, texts.dbparm);
  set(&c->server_name, texts.server);
  set(&c->log_id, texts.user);
  set(&c->log_pass, texts.password);
  set(&c->user_id, u"");
  set(&c->db_pass, u"");
}

/* Rows 1 .. n: column 1 (a long) holds the row's number and column 2 (a text) "r" and the
 * number; every row as retrieved (status 0). */
inline void fill_ids_and_names(GFControl* control, int n) {
  for (int32_t r = 0; r < n; r++) {
    int32_t id = r + 1;
    std::u16string name = u"r" + widen(std::to_string(id));
    ASSERT_EQ(gfRowStoreCopy(control, r, 1, &id), 0);
    ASSERT_EQ(gfRowStoreCopy(control, r, 2, name.c_str()), 0);
  }
}

/* The date year-month-day (month 1 to 12) with no time of day, as a row holds it. */
inline GFDateTime date_of(int year, int month, int day) {
  GFDateTime v{};
  v.year = (int16_t)(year - 1900);
  v.month = (uint8_t)(month - 1);
  v.day = (uint8_t)day;
  v.hour = GF_NO_TIME;
  return v;
}

#endif
