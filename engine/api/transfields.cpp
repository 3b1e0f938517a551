/* transfields.cpp - a Gridform's database side through the C interface: the eight connection
 * texts of the table, the last database error, attaching and detaching a transaction,
 * starting a retrieve through the window, and the SQL-preview slot that the SQL-preview
 * event lends (the statement about to run, and the row an update statement writes). */
#include "api/frame.h"
#include "model/codes.h"

/* ---- Connection texts --------------------------------------------------------------------- */

/* The frame of the connection entries: a Gridform with a table whose data come from a SQL
 * select or a stored procedure (the sources that connect); else status -5. */
struct ConnectionFrame : GFApiFrame {
  explicit ConnectionFrame(HWND of) : GFApiFrame(of, GF_FRAME_TABLE | GF_FRAME_BIND) {
    if (!status && table->data_source != GF_SOURCE_RETRIEVE && table->data_source != GF_SOURCE_PROCEDURE)
      status = GF_BAD_ARGUMENT;
  }
};

typedef WCHAR* GFTransInfo::*ConnectionText;

static int read_connection(HWND window, ConnectionText field, WCHAR* buffer, int32_t max) {
  return gfApiGuard([&] {
    if (!buffer || max < 1) return GF_BAD_ARGUMENT;
    ConnectionFrame frame(window);
    if (frame.status) return frame.status;
    return gfApiCopyText(frame.table->connection.*field, buffer, max);
  });
}

static int connection_length(HWND window, ConnectionText field) {
  return gfApiGuard([&] {
    ConnectionFrame frame(window);
    if (frame.status) return frame.status;
    return (int)gfApiTextLength(frame.table->connection.*field);
  });
}

/* Keeps a copy of text in the control's heap in place of the old text (wiped and freed). A
 * connected transaction is not touched: the next own connection uses the texts. */
static int set_connection(HWND window, ConnectionText field, const WCHAR* text) {
  return gfApiGuard([&] {
    if (!text) return GF_BAD_ARGUMENT;
    ConnectionFrame frame(window);
    if (frame.status) return frame.status;
    GFControl* control = frame.control;
    WCHAR* copy = vm_mem_strdup(control->heap, text, control->group);
    if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    WCHAR*& slot = frame.table->connection.*field;
    gfWipeText(slot);                     /* a password leaves no copy in freed memory */
    vm_mem_free(control->heap, slot);
    slot = copy;
    return 0;
  });
}

/* The three entries of each connection text: reader, length and setter. */
#define GF_CONNECTION_ENTRIES(Name, member)                                                  \
  int gfGetDB##Name(HWND window, WCHAR* buffer, int32_t max) {                              \
    return read_connection(window, &GFTransInfo::member, buffer, max);                      \
  }                                                                                          \
  int gfGetDB##Name##Length(HWND window) { return connection_length(window, &GFTransInfo::member); } \
  int gfSetDB##Name(HWND window, const WCHAR* text) {                                        \
    return set_connection(window, &GFTransInfo::member, text);                               \
  }
GF_CONNECTION_ENTRIES(vendor, dbms)
GF_CONNECTION_ENTRIES(logid, log_id)
GF_CONNECTION_ENTRIES(logpass, log_pass)
GF_CONNECTION_ENTRIES(server, server_name)
GF_CONNECTION_ENTRIES(database, database)
GF_CONNECTION_ENTRIES(userid, user_id)
GF_CONNECTION_ENTRIES(databasepass, db_pass)
GF_CONNECTION_ENTRIES(parm, db_parm)
#undef GF_CONNECTION_ENTRIES

/* ---- Database error and transaction ------------------------------------------------------ */

int gfGetDBError(HWND window, WCHAR* buffer, int32_t max) {
  return gfApiGuard([&] {
    if (!buffer || max < 1) return GF_BAD_ARGUMENT;
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    gfApiCopyText(frame.table->connection.error_text, buffer, max);
    return (int)frame.table->connection.error_code;
  });
}

int gfGetDBErrorLength(HWND window) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    return (int)gfApiTextLength(frame.table->connection.error_text);
  });
}

int gfSetTrans(HWND window, VmTransaction* transaction) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    frame.table->connection.transaction = transaction;   /* used by the next retrieve or update */
    return 0;
  });
}

int gfResetTrans(HWND window) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    if (frame.table->flags & (GF_TF_FETCHING | GF_TF_CURSOR_OPEN)) gfDBCancel(window);
    frame.table->connection.transaction = nullptr;
    return 0;
  });
}

int gfRetrieve(HWND window, GFArgValueList* args, int event_script) {
  return gfApiGuard([&] {
    if (!gfControlFromWindow(window)) return GF_BAD_ROW;
    return (int)gfSendMessage(window, GFM_RETRIEVE, (WPARAM)event_script, (LPARAM)args);
  });
}

/* ---- The SQL-preview slot ------------------------------------------------------------------ */

/* The state of a control whose statement is lent (SQL preview or database error), or NULL:
 * a bad window or a nested child that cannot be bound. */
static GFControlState* lending_state(const GFApiFrame& frame) {
  if (frame.status) return nullptr;
  GFControlState* state = gfControlState(frame.control);
  return state->sql_loan ? state : nullptr;
}

WCHAR* gfSQLGetSyntax(HWND window) {
  WCHAR* text = nullptr;
  gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_BIND);
    if (GFControlState* state = lending_state(frame)) text = state->sql_loan;
    return 0;
  });
  return text;
}

/*
** Replaces the previewed statement: a text shorter than the slot's capacity is copied into
** the slot; a longer one gets a block of its own (capacity length + 1) and the slot's old
** block is freed unless it is the lender's own (the lender frees that one). -5 outside a
** preview (a database error's statement is only read).
*/
int gfSQLSetSyntax(HWND window, const WCHAR* text) {
  return gfApiGuard([&] {
    if (!text) return GF_BAD_ARGUMENT;
    GFApiFrame frame(window, GF_FRAME_BIND);
    GFControlState* state = lending_state(frame);
    if (!state || !state->sql_loan_own || (frame.control->flags_b & GF_FB_NESTED_CHILD)) return GF_BAD_ARGUMENT;
    int32_t length = lstrlenW(text);
    if (length < state->sql_loan_length) {
      memcpy(state->sql_loan, text, sizeof(WCHAR) * (size_t)(length + 1));
      return 0;
    }
    WCHAR* copy = vm_mem_strdup(frame.control->heap, text, 0);
    if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    if (state->sql_loan != state->sql_loan_own) vm_mem_free(frame.control->heap, state->sql_loan);
    state->sql_loan = copy;
    state->sql_loan_length = length + 1;
    return 0;
  });
}

/* The row and buffer of the update statement being previewed; -5 outside one. */
static int preview_row_word(HWND window, bool buffer) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_BIND);
    GFControlState* state = lending_state(frame);
    if (!state || state->sql_preview_row <= 0 || (frame.control->flags_b & GF_FB_NESTED_CHILD)) return GF_BAD_ARGUMENT;
    return buffer ? (int)state->sql_preview_buffer : (int)state->sql_preview_row;
  });
}

int gfUpdateSQLGetQ(HWND window) { return preview_row_word(window, true); }
int gfUpdateSQLGetRow(HWND window) { return preview_row_word(window, false); }
