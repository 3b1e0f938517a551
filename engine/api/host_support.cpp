/* host_support.cpp - the entries of host_support.h: a command-line host's way into the
 * engine beyond its exports. Each entry reaches the layers below through their own headers
 * and keeps the control record out of the host's sight. */
#include "api/host_support.h"
#include "html/html.h"

#include <cstring>

#include "api/binding.h"
#include "api/blobtext.h"
#include "data/data.h"
#include "data/reports.h"
#include "data/update.h"
#include "edit/dialogs.h"
#include "edit/edit.h"
#include "edit/editor.h"
#include "html/tabletarget.h"
#include "model/events.h"
#include "props/modify.h"
#include "props/props.h"
#include "store/store.h"
#include "syntax/syntax.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/view.h"

/* ---- Controls -------------------------------------------------------------------------- */

GFControl* gfHostCompile(const WCHAR* text, int32_t length, WCHAR* error,
                         const VmAppContext* app) {
  return gfCompileText(text, length, error, app);
}

GFControl* gfHostCompileUtf8(const char* text, int32_t length, WCHAR* error,
                             const VmAppContext* app) {
  return gfCompileUtf8(text, length, error, app);
}

void gfHostSetNestedLoader(GFHostNestedLoader loader) { gfSetNestedLoader(loader); }

void gfHostAttach(GFControl* control) { gfAttachControl(control, nullptr); }

void gfHostClose(GFControl* control) {
  // A null control is accepted and does nothing. Otherwise the control is detached first and freed
  // last, because detaching still needs the record that the free takes away.
  if (!control) return;
  gfDetachControl(control);
  gfFreeControl(control);
}

bool gfHostHasTable(GFControl* control) { return control->table != nullptr; }

int32_t gfHostDefinitionRows(GFControl* control) {
  // Definition rows are copied only into an empty primary buffer, so a second call, or a call
  // after a retrieve that brought rows, answers 0 and duplicates nothing. A control without a
  // table also answers 0.
  return control->table && control->table->buffers[GF_PRIMARY].count == 0 ? gfCopyDefinitionRows(control) : 0;
}

/* ---- Events ---------------------------------------------------------------------------- */

/* The engine's hook, handing the host's receiver the argument words. */
static intptr_t deliver_event(GFControl* control, int code, const GFEventArgs* args,
                              void* data) {
  // data is the pointer gfHostSetEvents handed to the hook, read again at each event. The host's
  // record is not copied, so it has to stay in place for as long as the hook is set.
  auto* events = (const GFHostEvents*)data;
  return events->receive(control, code, args->words, events->data);
}

void gfHostSetEvents(GFControl* control, const GFHostEvents* events) {
  gfSetNotifyHook(control, events ? deliver_event : nullptr, (void*)events);
}

const char* gfHostEventName(int code) { return gfEventName(code); }

/* ---- Retrieve -------------------------------------------------------------------------- */

bool gfHostSetConnection(GFControl* control, const GFHostConnection& connection,
                         const std::u16string& password) {
  // The table is used without a test, so the caller must know that the control has one;
  // gfHostHasTable answers that.
  GFTransInfo* c = &control->table->connection;
  // Each entry pairs a connection field with a reference to its text. The caller's strings outlive
  // the loop, and the temporaries behind the two empty texts live as long as the braced array they
  // initialise.
  struct {
    WCHAR** field;
    const std::u16string& text;
  } texts[] = {{&c->dbms, connection.dbms},       {&c->database, connection.database},
               {&c->server_name, connection.server}, {&c->log_id, connection.user},
               {&c->log_pass, password},           {&c->db_parm, connection.dbparm},
               {&c->user_id, u""},                 {&c->db_pass, u""}};
  bool stored = true;
  for (auto& t : texts) {
    *t.field = vm_mem_strdup(control->heap, t.text.c_str(), 0);
    // A failed copy leaves its field null and the loop goes on, so a false answer means that at
    // least one field is missing while the others may be set.
    if (!*t.field) stored = false;
  }
  return stored;
}

// Gives the control a connected transaction, made on the first call and kept in *lent so that
// further controls passed the same *lent share one connection. False comes back only when creating
// or connecting reported an error, and *error then holds its text.
bool gfHostLendTransaction(GFControl* control, VmTransaction** lent, std::u16string* error) {
  GFTransInfo* c = control->table ? &control->table->connection : nullptr;
  // Nothing is lent when there is no table, when the control already has a transaction, or when no
  // dbms is named. These cases count as success, so true does not prove that a transaction is in
  // place.
  if (!c || c->transaction || !c->dbms) return true;
  if (!*lent) {
    VmTransaction* t = nullptr;
    vm_trans_create(nullptr, c->dbms, c->server_name, c->log_id, c->log_pass, c->db_parm, 0, &t);
    if (!t) return true;
    // The status is tested after the creation, then the connect's own answer, then the status
    // again, since a connect may answer 0 and still leave an error in the transaction. The order
    // also keeps a badly created transaction from being connected.
    if (t->status != 0 || vm_trans_connect(t, c->database, c->user_id, c->db_pass, 0) != 0 ||
        t->status) {
      *error = t->error_text;
      // The error text was copied out just before, because it belongs to the transaction freed
      // here. *lent stays null, so a later call tries to connect again.
      vm_trans_free(t);
      return false;
    }
    *lent = t;
  }
  // From here the control and *lent hold the same pointer, so whoever frees the transaction must
  // first be sure that no control still uses it.
  c->transaction = *lent;
  return true;
}

/* One value of a retrieval argument from its text, by type, in a new block of the control's
 * heap; false when it does not read or memory runs out (*out NULL then). */
static bool make_value(VM_HEAP heap, int type, const std::u16string& text, void** out) {
  *out = nullptr;
  // Each case allocates only after its text has been read successfully, so a text that does not
  // read leaves no block behind.
  switch (type) {
    case GF_ARG_STRING:
      *out = vm_mem_strdup(heap, text.c_str(), 0);
      return *out != nullptr;
    case GF_ARG_NUMBER: {
      const WCHAR* end = nullptr;
      double value = qx_wcstod(text.c_str(), &end);
      // The whole text must be a number: for "12x" the end pointer stops at the x and the value is
      // refused. An empty text is tested separately, because its end pointer also stands on the
      // final zero.
      if (text.empty() || !end || *end) return false;
      auto* v = (double*)vm_mem_alloc(heap, sizeof(double), 0);
      if (!v) return false;
      *v = value;
      *out = v;
      return true;
    }
    default: {
      // The table is indexed by the argument type itself, which requires the date types to sit at
      // positions 3 to 5 in this order. The range test below runs before the index, so no other
      // type reaches the table.
      static const int kinds[] = {0, 0, 0, VM_DT_DATETIME, VM_DT_DATE, VM_DT_TIME};
      VmDateTime d;
      if (type < GF_ARG_DATETIME || type > GF_ARG_TIME ||
          vm_datetime_parse(&d, text.c_str(), kinds[type]) != 0)
        return false;
      auto* v = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
      if (!v) return false;
      *v = d;
      *out = v;
      return true;
    }
  }
}

/* The elements of a list argument: comma-separated, a backslash keeps the comma (or the
 * backslash) after it as a character. */
static std::vector<std::u16string> split_list(const std::u16string& text) {
  // The list starts with one empty item, so an empty text gives one empty element and not an empty
  // list. In the same way "a," gives two elements, the second one empty.
  std::vector<std::u16string> items(1);
  for (size_t i = 0; i < text.size(); i++) {
    // The text a\,b,c\\d splits into "a,b" and "c\d". A backslash before any other character, or
    // at the very end, stays as an ordinary character.
    if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u',' || text[i + 1] == u'\\'))
      items.back() += text[++i];
    else if (text[i] == u',')
      items.emplace_back();
    else
      items.back() += text[i];
  }
  return items;
}

/* A retrieval argument from its text, by the declared type (a list declaration reads a
 * comma-separated list); false when it does not read. An argument beyond the declared ones
 * is passed as a string, so that the engine reports the count. */
static bool make_arg(GFControl* control, const GFArgDecl* decl, const std::u16string& text,
                     GFArgValue* out) {
  VM_HEAP heap = control->heap;
  int type = decl ? decl->type : (int)GF_ARG_STRING;
  out->type = (uint8_t)type;
  // An element count of -1 marks a single value. It is set before anything can fail, so the caller
  // can release the record whatever happens next.
  out->elements = -1;
  out->single = nullptr;
  if (!decl || !decl->list) return make_value(heap, type, text, &out->single);
  std::vector<std::u16string> items = split_list(text);
  // The element count is kept in 16 bits, so a longer list is refused here before the cast below
  // could cut it.
  if (items.size() > INT16_MAX) return false;
  out->list = (void**)vm_mem_alloc(heap, items.size() * sizeof(void*), 0);
  if (!out->list) return false;
  // The count replaces -1 only once the array exists; if the allocation fails, the record still
  // looks like a single null value.
  out->elements = (int16_t)items.size();
  // All the pointers are cleared before the first value is made. If element 3 of 5 does not read,
  // the release in gfHostRetrieve then meets nulls for the rest and not stray addresses.
  for (size_t i = 0; i < items.size(); i++) out->list[i] = nullptr;
  for (size_t i = 0; i < items.size(); i++)
    if (!make_value(heap, type, items[i], &out->list[i])) return false;
  return true;
}

// Reads the argument texts into a value list in the control's heap, runs the retrieve and releases
// the list. The answer speaks only of the arguments and memory; the retrieve's own result goes to
// *rows, which stays -1 when it was not run. *bad is set only with GF_HOST_BAD_ARGUMENT. The
// control must have a table.
int gfHostRetrieve(GFControl* control, const std::vector<std::u16string>& arguments,
                   int32_t* rows, size_t* bad) {
  *rows = -1;
  GFTable* table = control->table;
  int16_t declared = table->arg_decls ? table->arg_decls->count : 0;
  // The list's count has 16 bits, so arguments past 32767 are dropped before the block is sized.
  size_t n = arguments.size() < (size_t)INT16_MAX ? arguments.size() : (size_t)INT16_MAX;
  auto* list = (GFArgValueList*)vm_mem_alloc(control->heap,
                                             sizeof(GFArgValueList) + n * sizeof(GFArgValue), 0);
  if (!list) return GF_HOST_NO_MEMORY;
  list->count = 0;
  int answer = GF_HOST_RETRIEVED;
  for (size_t i = 0; i < n && answer == GF_HOST_RETRIEVED; i++) {
    // The index is tested against declared first, which is 0 when there are no declarations, so
    // arg_decls is not touched then. A null declaration makes make_arg read a plain string.
    const GFArgDecl* decl = (int16_t)i < declared ? &table->arg_decls->items[i] : nullptr;
    // The count includes the item before it is built, so that an argument which fails half way,
    // such as a list with some elements made, is still released with the others.
    list->count = (int16_t)(i + 1);
    if (!make_arg(control, decl, arguments[i], &list->items[i])) {
      *bad = i;
      answer = GF_HOST_BAD_ARGUMENT;
    }
  }
  GFWindowState* state = gfWindowState(control);
  HWND window = state ? state->window : nullptr;
  // With a window the retrieve goes through its window procedure, as it would for any sender of
  // the message; a control without one is retrieved directly. Code that runs during the retrieve
  // may close the control, hence the test before the list is released.
  if (answer == GF_HOST_RETRIEVED)
    *rows = window ? (int32_t)SendMessageW(window, GFM_RETRIEVE, 1, (LPARAM)list) : gfRetrieveRows(control, 1, list);
  if (gfControlAlive(control)) gfFreeArgValues(control, list);   /* else gone with its heap */
  return answer;
}

bool gfHostFetchingAsNeeded(GFControl* control) {
  return control->table && (control->table->flags & GF_TF_CURSOR_OPEN) != 0;
}

bool gfHostFetchMore(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  // A control in a window and one without take different fetch routines; both are reduced here to
  // whether more rows came, which is what the loop in gfHostScrollToRow depends on.
  return state && state->window ? gfFetchMoreRows(control, 0) != 0 : gfRetrieveMore(control, 0) != 0;
}

/* ---- Rows and columns ------------------------------------------------------------------ */

int gfHostColumnCount(GFControl* control) {
  // The count takes in index 0, which the column walks here skip: a count of 4 means columns 1 to
  // 3. Loops therefore run from 1 while below the count.
  return control->table ? control->table->column_count : 0;
}

const WCHAR* gfHostColumnName(GFControl* control, int column) {
  // Neither the table nor the column number is checked, so the caller must keep to 1 up to the
  // count less one. The name can be null, as gfHostFindColumn allows for.
  return control->table->columns[column].name;
}

/* Matches an object against the word a column-object walk looks for. */
static int is_word(GFControl*, GFObject* object, void* word) { return (void*)object == word; }

const WCHAR* gfHostColumnObjectName(GFControl* control, intptr_t word) {
  if (!word) return nullptr;
  // is_word only compares addresses, so the word is not followed as a pointer before it has
  // matched an object of the control.
  GFObject* object = gfForEachObject(control, (void*)word, is_word, GF_OBJ_COLUMN);
  return object ? object->name : nullptr;
}

// Finds a column by number or by name, answering 0 for none. A name made only of digits is taken
// as a number, so a column whose name is all digits cannot be reached by that name.
int gfHostFindColumn(GFControl* control, const std::u16string& name) {
  GFTable* table = control->table;
  if (!name.empty() && name.find_first_not_of(u"0123456789") == std::u16string::npos) {
    long j = 0;
    for (WCHAR c : name) {
      j = j * 10 + (c - u'0');
      // Stopping as soon as the number reaches the count also keeps a long run of digits from
      // overflowing. With a count of 4, "12" becomes 1, then 12, and answers 0.
      if (j >= table->column_count) return 0;
    }
    return j >= 1 ? (int)j : 0;
  }
  for (int j = 1; j < table->column_count; j++)
    if (table->columns[j].name && lstrcmpiW(table->columns[j].name, name.c_str()) == 0) return j;
  return 0;
}

int32_t gfHostRowCount(GFControl* control) { return gfRowCount(control); }

int32_t gfHostImportSkipped(GFControl* control) { return control->table ? control->table->import_skipped : 0; }

int32_t gfHostCutValues(GFControl* control, int* first_column) {
  GFTable* table = control->table;
  *first_column = table ? table->first_cut_column : 0;
  return table ? table->cut_count : 0;
}

/* A compiled display format (kept for the run). */
static std::u16string compiled(int (*compile)(WCHAR*, const WCHAR*, int), const WCHAR* text) {
  WCHAR out[128];
  // A format that does not compile gives an empty string, and the callers keep that result for the
  // whole run without trying again.
  return compile(out, text, 128) == VM_FORMAT_OK ? std::u16string(out) : std::u16string();
}

// Writes no terminating zero for a zero value and answers the place after the last character. The
// test also catches negative zero, which compares equal to 0, so no "-0" appears. There is no
// check of the room: write_item and write_row make sure of it beforehand.
char* gfHostWriteGeneralNumber(char* at, double value) {
  if (value == 0) {                       /* zero is unsigned */
    *at++ = '0';
    return at;
  }
  return vm_text_number(at, value);
}

/* Room an item other than a text may need: a formatter's whole output. */
constexpr size_t kItemRoom = 256;
/* Room a number, a whole number or a date written without a formatter may need. */
constexpr ptrdiff_t kPlainRoom = 32;

/* Writes a text as UTF-8 at at: ASCII as it comes (four units a step while there is room
 * for them), the rest converted. The end, or NULL when it does not fit before end (the rest
 * needs three bytes a unit). */
static char* put_text(char* at, char* end, const WCHAR* p) {
  // Two loops handle ASCII and a converter takes over at the first other unit. The fast loop needs
  // no end test for each unit, because four free bytes are known before each step.
  char* to = at;
  while (end - to >= 4) {
    unsigned c = p[0];
    // The unsigned subtraction folds two tests into one: 1 to 127 become 0 to 126 and pass, 128
    // becomes 127 and stops, and 0 wraps to the largest value and stops. Each unit is read only
    // after the one before it passed, so nothing past the terminating zero is read.
    if (c - 1u >= 0x7Fu) goto rest;       /* the zero, or a unit above ASCII */
    to[0] = (char)c;
    // Both pointers move past the units already written in this step, so that the code at rest
    // goes on exactly where the copy stopped.
    if ((c = p[1]) - 1u >= 0x7Fu) { to += 1, p += 1; goto rest; }
    to[1] = (char)c;
    if ((c = p[2]) - 1u >= 0x7Fu) { to += 2, p += 2; goto rest; }
    to[2] = (char)c;
    if ((c = p[3]) - 1u >= 0x7Fu) { to += 3, p += 3; goto rest; }
    to[3] = (char)c;
    to += 4, p += 4;
  }
  // This finishes the text when fewer than four bytes are left. A text that ends exactly at end
  // still succeeds, since the loop stops on its zero before the room is tested.
  for (; *p - 1u < 0x7Fu; p++) {
    if (to == end) return nullptr;
    *to++ = (char)*p;
  }
rest:
  if (*p) {                               /* the rest converted */
    size_t units = (size_t)lstrlenW(p);
    // Three bytes a unit is the worst case, as a surrogate pair takes four bytes for two units,
    // and one more is needed for the converter's zero. Ten units left therefore need 31 free
    // bytes, even if they would turn out shorter.
    if ((size_t)(end - to) <= units * 3) return nullptr;
    int n = qx_utf16_to_utf8(p, to, (int)(units * 3 + 1));
    to += n < 0 ? 0 : n;
  }
  return to;
}

/* Writes the item of a primary row and column as UTF-8 at at (see gfHostAppendItem);
 * answers the end, or NULL when it does not fit before end (a text needs three bytes a
 * unit, anything else kItemRoom bytes). */
static char* write_item(char* at, char* end, GFControl* control, int32_t row, int column) {
  // The formats are compiled on the first call and shared by every control afterwards.
  static const std::u16string real = compiled(vm_format_compile_number, u"[general]");
  static const std::u16string date = compiled(vm_format_compile_datetime, u"yyyy-mm-dd");
  static const std::u16string time = compiled(vm_format_compile_datetime, u"hh:mm:ss");
  static const std::u16string datetime =
      compiled(vm_format_compile_datetime, u"yyyy-mm-dd hh:mm:ss");
  GFTable* table = control->table;
  GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[column];
  // The value may be held for the caller until it is released, so each way out below, the one for
  // lack of room included, releases it first. A null item has nothing to release and writes
  // nothing.
  void* v = gfItemGet(control->heap, table, column, slot);
  if (!v) return at;
  int type = table->columns[column].type;
  if (type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP) {   /* whole, however long */
    char* to = put_text(at, end, (const WCHAR*)v);
    gfItemRelease(control->heap, table, column, slot, v);
    return to;
  }
  // One test covers all the types other than texts: both the direct writers and the copy from out
  // stay within this room, so the code below need not check again.
  if ((size_t)(end - at) < kItemRoom) {
    gfItemRelease(control->heap, table, column, slot, v);
    return nullptr;
  }
  WCHAR out[kItemRoom];
  out[0] = 0;
  char* done = nullptr;                   /* the end of what was written straight at at */
  switch (type) {
    case GF_TYPE_NUMBER: done = gfHostWriteGeneralNumber(at, *(double*)v); break;
    case GF_TYPE_REAL: vm_format_real(out, (int)kItemRoom, real.c_str(), *(float*)v, 0); break;
    case GF_TYPE_LONG: {
      int32_t n = *(int32_t*)v;
      if (n < 0) *at++ = '-';
      // The magnitude is worked out in 64 bits because the lowest 32-bit value has no positive
      // counterpart: -2147483648 gives 2147483648, written after the sign.
      done = vm_text_digits(at, n < 0 ? 0u - (uint64_t)(int64_t)n : (uint64_t)n, 1);
      break;
    }
    case GF_TYPE_ULONG: done = vm_text_digits(at, *(uint32_t*)v, 1); break;
    case GF_TYPE_DECIMAL: vm_decimal_to_string(out, (int)kItemRoom, (const VmDecimal*)v); break;
    case GF_TYPE_DATE:
      // A null answer means the quick writer did not take this date; the formatter then fills out,
      // and the loop at the end copies it.
      if (!(done = vm_text_date(at, (VmDateTime*)v)))
        vm_format_datetime(out, (int)kItemRoom, date.c_str(), (VmDateTime*)v, 0);
      break;
    case GF_TYPE_TIME: vm_format_datetime(out, (int)kItemRoom, time.c_str(), (VmDateTime*)v, 0); break;
    case GF_TYPE_DATETIME:
      vm_format_datetime(out, (int)kItemRoom, datetime.c_str(), (VmDateTime*)v, 0);
      break;
    default: lstrcpyW(out, u"(blob)"); break;
  }
  gfItemRelease(control->heap, table, column, slot, v);
  if (done) return done;
  // out holds at most 255 units and its zero, so the copy fits the kItemRoom bytes tested above.
  for (const WCHAR* c = out; *c; c++) *at++ = (char)*c;   /* what a formatter wrote: ASCII */
  return at;
}

void gfHostAppendItem(std::string* line, GFControl* control, int32_t row, int column) {
  size_t at = line->size();
  // The room doubles until the item fits: 200 units that all need converting ask for more than 600
  // bytes, so 256 and 512 fail and 1024 succeeds. Each try starts again at the old end of the
  // line, overwriting what a failed one left.
  for (size_t room = kItemRoom;; room *= 2) {
    line->resize(at + room);
    // The addresses are taken afresh in each round, because the resize may have moved the string's
    // storage.
    char* end = write_item(line->data() + at, line->data() + at + room, control, row, column);
    if (end) {
      // The line is cut back to what was written, so the spare room does not show as zero bytes in
      // the text.
      line->resize((size_t)(end - line->data()));
      return;
    }
  }
}

/* Writes the items of a primary row as gfHostWriteRow does. Values read in place (a
 * value of the slot or of a block) of texts, numbers, whole numbers and dates are written
 * here without a formatter; every other item goes through write_item. */
static char* write_row(char* at, char* end, GFControl* control, int32_t index) {
  GFTable* table = control->table;
  const GFRow* row = table->buffers[GF_PRIMARY].rows[index];
  int columns = table->column_count;
  for (int j = 1; j < columns; j++) {
    // The tab is written before the slot is looked at, so null items keep their place: three
    // columns with the middle one null give a, two tabs, c.
    if (j > 1) {
      if (at == end) return nullptr;
      *at++ = '\t';
    }
    const GFItemSlot* slot = &row->slots[j];
    const void* v = nullptr;
    switch (slot->kind()) {
      case GF_SLOT_NULL: continue;
      case GF_SLOT_VALUE: case GF_SLOT_EMBEDDED: v = slot->value(); break;
      // A held value lies in the slot's own bits, so its address is inside the slot and nothing
      // needs to be released.
      case GF_SLOT_HELD: v = &slot->bits; break;
      // v stays null for the remaining kinds, which sends the item to write_item and its paired
      // get and release.
      default: break;                     /* read through the item store */
    }
    int type = table->columns[j].type;
    char* done = nullptr;
    if (v && (type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP)) {
      done = put_text(at, end, (const WCHAR*)v);
      if (!done) return nullptr;
    } else if (v && end - at >= kPlainRoom) {
      switch (type) {
        case GF_TYPE_NUMBER: done = gfHostWriteGeneralNumber(at, *(const double*)v); break;
        case GF_TYPE_LONG: {
          int32_t n = *(const int32_t*)v;
          if (n < 0) *at++ = '-';
          done = vm_text_digits(at, n < 0 ? 0u - (uint64_t)(int64_t)n : (uint64_t)n, 1);
          break;
        }
        case GF_TYPE_ULONG: done = vm_text_digits(at, *(const uint32_t*)v, 1); break;
        case GF_TYPE_DATE: done = vm_text_date(at, (const VmDateTime*)v); break;
        default: break;
      }
    }
    // done is null when the value could not be read in place, when its type needs a formatter,
    // when the date writer declined, or when fewer than kPlainRoom bytes were left. write_item
    // then decides, with its own larger demand for room.
    at = done ? done : write_item(at, end, control, index, j);
    if (!at) return nullptr;
  }
  // The line end needs its byte too. A null answer can leave part of the row in the buffer, so a
  // caller must go on from the place it had before the call.
  if (at == end) return nullptr;
  *at++ = '\n';
  return at;
}

char* gfHostWriteRow(GFControl* control, int32_t row, char* at, char* end) {
  return write_row(at, end, control, row);
}

char* gfHostWriteRows(GFControl* control, int32_t* row, int32_t last, char* at, char* end) {
  int32_t r = *row;
  for (; r < last; r++) {
    // at moves only after a whole row has been written, so the text up to the answer never ends
    // inside a row. *row comes back as the first row not written; if it has not moved although
    // rows remain, the buffer is too small for that row.
    char* next = write_row(at, end, control, r);
    if (!next) break;
    at = next;
  }
  *row = r;
  return at;
}

/* What reading an item's text by its column's type gave. */
enum ReadResult { READ_VALUE, READ_NOT_THE_TYPE, READ_NO_MEMORY };

/* A copy of size bytes in a new block of heap: READ_VALUE, or READ_NO_MEMORY (*out NULL). */
static ReadResult copy_value(VM_HEAP heap, const void* bytes, size_t size, void** out) {
  *out = vm_mem_alloc(heap, size, 0);
  if (!*out) return READ_NO_MEMORY;
  memcpy(*out, bytes, size);
  return READ_VALUE;
}

/* The text read by the column's type into a new block of the control's heap (*out; NULL
 * for no text, which is null). */
static ReadResult read_value(GFControl* control, int column, const std::u16string* given, void** out) {
  *out = nullptr;
  // No text at all means null and is a valid value for every column type, unlike an empty text,
  // which is read by the type.
  if (!given) return READ_VALUE;
  const std::u16string& text = *given;
  VM_HEAP heap = control->heap;
  const GFColumn* col = &control->table->columns[column];
  const WCHAR* end = nullptr;
  switch (col->type) {
    case GF_TYPE_CHAR:
      // The column's length counts the terminating zero: a length of 11 takes 10 characters and
      // refuses 11. The text is refused and not cut.
      if ((int32_t)text.size() >= col->length) break;   /* longer than the column */
      return copy_value(heap, text.c_str(), (text.size() + 1) * sizeof(WCHAR), out);
    case GF_TYPE_NUMBER: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: {
      double d = qx_wcstod(text.c_str(), &end);
      if (!end || *end) break;
      if (col->type == GF_TYPE_NUMBER) return copy_value(heap, &d, sizeof d, out);
      if (col->type == GF_TYPE_REAL) {
        float f = (float)d;
        return copy_value(heap, &f, sizeof f, out);
      }
      bool whole = d == (double)(int64_t)d;
      // A whole-number column takes "12.0" as 12 but refuses "12.5", and a value outside its
      // range, such as 2147483648 for a signed column, is refused and not wrapped.
      if (col->type == GF_TYPE_LONG && whole && d >= INT32_MIN && d <= INT32_MAX) {
        int32_t v = (int32_t)d;
        return copy_value(heap, &v, sizeof v, out);
      }
      if (col->type == GF_TYPE_ULONG && whole && d >= 0 && d <= UINT32_MAX) {
        uint32_t v = (uint32_t)d;
        return copy_value(heap, &v, sizeof v, out);
      }
      break;
    }
    case GF_TYPE_DECIMAL: {
      VmDecimal d;
      if (vm_decimal_parse(&d, text.c_str()) != 0) break;
      vm_decimal_round(&d, &d, col->decimals);   /* as SetItem and an import keep it */
      return copy_value(heap, &d, sizeof d, out);
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      int kind = col->type == GF_TYPE_DATETIME ? VM_DT_DATETIME
                 : col->type == GF_TYPE_DATE   ? VM_DT_DATE
                                               : VM_DT_TIME;
      VmDateTime d;
      (void)kind;
      /* typed as the column shows it: display format, edit format, then the neutral form */
      if (!gfReadTypedDate(control, col->type, (const GFColumnObject*)col->object, text.c_str(), &d)) break;
      return copy_value(heap, &d, sizeof d, out);
    }
    default: break;
  }
  return READ_NOT_THE_TYPE;
}

std::u16string gfHostNotTheTypeReason(GFControl* control, int column) {
  const GFColumn* col = &control->table->columns[column];
  switch (col->type) {
    case GF_TYPE_CHAR:
    {
      // The length includes the terminating zero, so one less is the number of characters the user
      // may type, matching the test in read_value.
      std::string digits = std::to_string(col->length - 1);
      return u"is longer than " + std::u16string(digits.begin(), digits.end()) + u" characters";
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      WCHAR* forms = gfTypedDateForms(control, col->type, (const GFColumnObject*)col->object);
      std::u16string reason = std::u16string(u"is not a ") +
                              (col->type == GF_TYPE_TIME ? u"time" : col->type == GF_TYPE_DATE ? u"date" : u"date and time") +
                              u" as the column reads it: type it as " + forms;
      // The forms are a block of the control's heap; they are freed only after the reason has
      // taken its own copy.
      vm_mem_free(control->heap, forms);
      return reason;
    }
    default:
      return u"does not read as the type of the column";
  }
}

// Answers 0 when the value is stored, 1 when the text does not read as the column's type, so that
// the host can ask gfHostNotTheTypeReason why, and GF_FAILED for lack of memory or a change that
// was refused.
int gfHostSetItem(GFControl* control, int32_t row, int column, const std::u16string* text) {
  void* value = nullptr;
  ReadResult read = read_value(control, column, text, &value);
  if (read == READ_NOT_THE_TYPE) return 1;
  if (read == READ_NO_MEMORY) return GF_FAILED;
  return gfRowChangeValue(control, row, column, value) == 0 ? 0 : GF_FAILED;
}

int32_t gfHostInsertRow(GFControl* control) { return gfRowInitialValues(control); }

/* as a script's DeleteRow: the row leaves marked deleted, so that change data carries it */
int gfHostDeleteRow(GFControl* control, int32_t row) { return gfDeleteRowMsg(control, row + 1) == 1 ? 0 : GF_FAILED; }

int gfHostUpdate(GFControl* control) { return gfUpdateRows(control, 0, 0); }

/* ---- Syntax, Describe and Modify ------------------------------------------------------- */

int32_t gfHostSaveState(GFControl* control, const std::u16string& path) {
  IStorage* root = nullptr;
  if (SXStgCreateDocfile(path.c_str(), 0x1012, 0, &root) != S_OK || !root) return GF_STORAGE_FAILED;
  int32_t rows = gfWriteFullStateOf(control, root, 1);
  // The commit is tried only when the state was written, and a failed commit turns the row count
  // into an error so that the file is removed below.
  if (rows >= 0 && root->lpVtbl->Commit(root, 0) < 0) rows = GF_STORAGE_FAILED;
  // The storage is released before the removal, as the file cannot be relied on to go while the
  // container still has it open.
  root->lpVtbl->Release(root);
  if (rows < 0) vm_file_remove(path.c_str());   /* no half-written container is left */
  return rows;
}

GFControl* gfHostLoadState(IStorage* root, const VmAppContext* app, bool* with_data) {
  *with_data = false;
  GFControl* control = gfLoadFromStorage(nullptr, app, 0, root);
  IStream* data = nullptr;
  // The stream is opened only to learn whether the storage carries data. Without it the control,
  // which can be null here, goes back with *with_data false, and that is not an error.
  if (!control || !control->table || !gfOpenStream(root, u"data", &data)) return control;
  data->lpVtbl->Release(data);
  *with_data = true;
  /* the saved control goes on here; an identity table that does not read fails the load below */
  (void)gfContinueSavedIdentity(root, control);
  // *with_data is already true when the load fails, so a caller has to test the answer for null
  // before looking at the flag.
  if (gfLoadDataStorageOf(root, control, 1) != 0) {
    gfFreeControl(control);
    return nullptr;
  }
  return control;
}

/* ---- Blobs ----------------------------------------------------------------------------- */

/* Hands the bytes of a full-state blob on to the blob text writer. */
static bool put_blob_bytes(void* writer, const void* bytes, uint32_t count) {
  return gfBlobTextPut(static_cast<GFBlobTextWriter*>(writer), bytes, count);
}

int32_t gfHostBlobText(GFControl* control, GFHostBlob kind,
                       bool (*write)(void* context, const char* piece, size_t count), void* context) {
  // The full state is turned into text while it is produced, so the whole blob need not be held
  // first. The other kinds are made as one block and then written.
  if (kind == GF_HOST_BLOB_FULL) {        /* the text made as the state's bytes are */
    auto* writer = static_cast<GFBlobTextWriter*>(vm_mem_alloc(control->heap, sizeof(GFBlobTextWriter), 0));
    if (!writer) return GF_STORAGE_FAILED;
    gfBlobTextBegin(writer, write, context);
    int32_t rows = 0;
    int32_t size = gfFullStateBlobTo(control, put_blob_bytes, writer, &rows);
    // The writer is ended only after a complete state, because ending can still hand out text. If
    // the host refuses that last piece, the size is replaced by GF_WRITE_REFUSED.
    if (size >= 0 && !gfBlobTextEnd(writer)) size = GF_WRITE_REFUSED;
    vm_mem_free(control->heap, writer);
    return size;
  }
  void* data = nullptr;
  int32_t rows = 0;
  int32_t size = kind == GF_HOST_BLOB_CHANGES ? gfChangesBlobOf(control, &data, &rows)
                                              : gfStateStatusBlobOf(control, &data);
  // A negative size is passed on as the error it is; a size that is not negative but came without
  // data is reported as a storage failure.
  if (size < 0 || !data) return size < 0 ? size : GF_STORAGE_FAILED;
  bool written = gfBlobTextWriteTo(data, (uint32_t)size, write, context);
  vm_mem_free(control->heap, data);
  return written ? size : GF_WRITE_REFUSED;
}

int gfHostApplyChanges(GFControl* control, const std::u16string& text) {
  void* blob = nullptr;
  int read = gfBlobTextRead(control->heap, text.c_str(), &blob);
  if (read) return read;
  uint32_t size;
  // The block starts with a 4-byte count followed by that many bytes of changes, so the bytes are
  // passed from offset 4. The copy avoids reading the count through a cast pointer.
  memcpy(&size, blob, 4);
  int answer = gfApplyChangesOf(control, static_cast<uint8_t*>(blob) + 4, size);
  vm_mem_free(control->heap, blob);
  return answer;
}

int gfHostApplyFullState(GFControl* existing, const std::u16string& text, const VmAppContext* app,
                         GFControl** made, int* loaded) {
  *made = nullptr;
  *loaded = GF_STORAGE_FAILED;
  // The blob gets a heap of its own, since it must not depend on the existing control or on the
  // one being made. Destroying that heap at the end frees the blob on every path.
  VM_HEAP heap = vm_heap_create(0);
  if (!heap) return GF_BLOB_NO_MEMORY;
  void* blob = nullptr;
  int answer = gfBlobTextRead(heap, text.c_str(), &blob);
  IStorage* storage = nullptr;
  if (answer == 0) {
    uint32_t size;
    memcpy(&size, blob, 4);
    answer = gfApplyFullStateOf(existing, static_cast<uint8_t*>(blob) + 4, app, size, &storage, made);
  }
  // The data is loaded only when a control was made; otherwise *loaded keeps GF_STORAGE_FAILED.
  // The caller has two results to check: the answer for applying the state and *loaded for its
  // rows.
  if (*made) *loaded = gfLoadDataStorageOf(storage, *made, 1);
  // The storage came from the blob's bytes, so it is released before the heap that holds them is
  // destroyed.
  if (storage) storage->lpVtbl->Release(storage);
  vm_heap_destroy(heap);
  return answer;
}

int gfHostSyntax(GFControl* control, VM_HEAP heap, WCHAR** text) {
  GFDescribeContext d{};
  // Scratch and result share the caller's heap, so the text lives until the caller frees it or
  // destroys that heap, independently of the control.
  d.scratch_heap = d.out_heap = heap;
  d.control = control;
  int answer = gfGenerateSyntax(&d);
  *text = d.text;
  return answer;
}

std::u16string gfHostMessageText(int number) {
  WCHAR message[GF_MESSAGE_MAX + 1];
  return gfLoadString(number, message, GF_MESSAGE_MAX + 1) > 0 ? std::u16string(message)
                                                               : std::u16string();
}

WCHAR* gfHostDescribe(GFControl* control, const WCHAR* request) {
  return gfDescribeRun(control, request);
}

WCHAR* gfHostModify(GFControl* control, const WCHAR* text) { return gfModifyRun(control, text); }

// There is one receiver for the whole process, and it is not told which control a note came from.
static void (*note_receiver)(const WCHAR* text);

static void pass_note(GFControl*, const WCHAR* text) {
  if (note_receiver) note_receiver(text);
}

void gfHostSetNotes(void (*receive)(const WCHAR* text)) {
  // The receiver is stored before the hook is set, so the first note already finds it. When notes
  // are turned off it becomes null first, which pass_note allows for.
  note_receiver = receive;
  gfSetNoteHook(receive ? pass_note : nullptr);
}

// The text must come from this same control's heap, as the texts of Describe and Modify do, and
// has to be freed before the control is closed.
void gfHostFreeText(GFControl* control, WCHAR* text) { vm_mem_free(control->heap, text); }

/* ---- Window ---------------------------------------------------------------------------- */

void gfHostScrollToRow(GFControl* control, int32_t row) {
  if (control->state & GF_ST_PREVIEW) {
    gfMoveCursor(control, 11, row + 1);   /* the row's page */
    return;
  }
  /* rows fetched as needed: the rows below come first, or the range ends short of the row */
  do {
    // Each round scrolls to the row's top, then fetches more if the row is not yet first on
    // display. A row near the end may never get there because too little lies below it; the loop
    // then ends once no more rows come.
    gfVScroll(control, nullptr, gfRowTop(control, row, nullptr), GF_SCROLL_ABSOLUTE);
  } while (control->table && control->table->first_row_on_display != row && gfHostFetchMore(control));
}

int gfHostSplit(GFControl* control, int x) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !(state->style & GF_WS_SPLIT)) return 0;
  gfSetSplitPosition(control, x);
  // The position is read back from the layout and not taken from x, so the host learns what was
  // really set. 0 also stands for a control without a window or without the split style.
  return gfLayoutOf(control)->split_position;
}

int gfHostOpenDropDown(GFControl* control, int column) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !state->window || !control->table || gfRowCount(control) == 0) return GF_HOST_DROPDOWN_NO_ROW;
  HWND window = state->window;
  auto open = [&]() -> LRESULT {
    // The focus is left alone when the window or one of its children, such as an open editor,
    // already has it. Moving it can run handlers that end the control, so the binding is tested
    // before each further use.
    if (GetFocus() != window && !IsChild(window, GetFocus())) SetFocus(window);
    if (gfStillBound(control, window)) SendMessageW(window, GFM_FOCUSCOLUMN, (WPARAM)column, 0);
    if (!gfStillBound(control, window)) return GF_HOST_DROPDOWN_KEPT_CLOSED;
    GFColumnObject* cell = gfCurrentItemObject(control);
    // The request for the column can be refused or redirected, so the current cell is compared
    // with the column asked for and not assumed to be it.
    if (!cell || cell->column_id != column) return GF_HOST_DROPDOWN_NO_FOCUS;
    GFEditorSlot* slot = gfCurrentEditorSlot(control);
    if (!slot || !slot->list || !gfEditorKindOf(slot->edit_style)->drop_down) return GF_HOST_DROPDOWN_NONE;
    if (!IsWindowVisible(slot->list)) gfEditorDropDownKey(control, VK_F4);   /* F4 toggles */
    if (!gfStillBound(control, window)) return GF_HOST_DROPDOWN_KEPT_CLOSED;
    // The slot is fetched again because handling the key may have replaced or closed the editor
    // that the earlier pointer belonged to.
    slot = gfCurrentEditorSlot(control);
    return slot && slot->list && IsWindowVisible(slot->list) ? GF_HOST_DROPDOWN_OPEN : GF_HOST_DROPDOWN_KEPT_CLOSED;
  };
  return (int)gfEndUnwindHere(open);
}

int gfHostSaveAs(GFControl* control, const std::u16string& path, int type) {
  return gfSaveAs(control, path.c_str(), type);
}

void gfHostQuoteModifyValue(const std::u16string& text, std::u16string* out) {
  // The escaped text is added to what *out already holds, so a caller can build a longer Modify
  // text around it.
  for (char16_t c : text) {
    const WCHAR* escaped = gfSyntaxEscapeOf(c);
    if (escaped) *out += escaped;
    else *out += c;
  }
}

namespace {

struct HostPagePieces {
  void (*piece)(void* context, int part, const char16_t* text, size_t length);
  void* context;
};

void host_page_piece(void* context, int part, const WCHAR* text, int32_t length) {
  HostPagePieces* to = (HostPagePieces*)context;
  // Empty pieces are dropped here, so the host's receiver is called only with a length above zero.
  if (length > 0) to->piece(to->context, part, text, (size_t)length);
}

}  // namespace

int gfHostHtmlPage(GFControl* control, void (*piece)(void* context, int part, const char16_t* text, size_t length),
                   void* context) {
  GFHtmlPageStreamer streamer = gfGetHtmlPageStreamer();
  if (!streamer) return GF_NOT_MADE;
  HostPagePieces to{piece, context};
  int answer;
  try {
    // Exceptions end here and become GF_NOT_MADE, so none passes into the host. Pieces delivered
    // before a failure cannot be taken back, so the host must discard them when the answer is not
    // 0.
    answer = streamer(control, 0, 0, host_page_piece, &to);
  } catch (const GFUnwind&) {
    answer = GF_NOT_MADE;
  } catch (const std::bad_alloc&) {
    answer = GF_NOT_MADE;
  }
  return answer == 0 ? 0 : GF_NOT_MADE;
}

int gfHostSaveAsText(GFControl* control, const std::u16string& path) {
  return gfSaveAsAsciiOf(control, path.c_str(), u"\t", u"\"", u"\r\n");
}

int gfHostHtmlForm(GFControl* control, const std::u16string& action, const std::u16string* browser,
                   int32_t first_row, int32_t last_row, int first_column, int last_column, std::u16string* page) {
  GFWideText text;
  gfWideBufInit(&text, nullptr);
  int answer;
  try {
    answer = gfHtmlGenerateForm(control, action.c_str(), first_row, last_row, first_column, last_column,
                                browser ? browser->c_str() : nullptr, &text);
  } catch (const GFUnwind&) {
    answer = GF_NOT_MADE;
  } catch (const std::bad_alloc&) {
    answer = GF_NOT_MADE;
  }
  // The page is replaced only on success and otherwise keeps its old content. The buffer is freed
  // after the copy, and also after a caught exception, because both handlers fall through to here.
  if (answer == 0) page->assign(gfWideBufText(&text), (size_t)text.length);
  gfWideBufFree(&text);
  return answer;
}

int gfHostImport(GFControl* control, const std::u16string& source, GFHostImportSource kind, bool comma,
                 int32_t first_row, int32_t last_row, int16_t first_column, int16_t last_column,
                 int32_t first_target) {
  // The comma choice applies to texts and to files chosen by name; a dBASE import ignores it and
  // is given its own reader in the last call.
  uint32_t flags = kind == GF_HOST_IMPORT_DBASE ? GF_IMPORT_FILE
                   : kind == GF_HOST_IMPORT_TEXT ? GF_IMPORT_STRING | (comma ? GF_IMPORT_COMMA : 0u)
                                                 : GF_IMPORT_FILE_BY_NAME | (comma ? GF_IMPORT_COMMA : 0u);
  /* a text is read up to its first zero character: one inside it would cut the rows after */
  if (kind == GF_HOST_IMPORT_TEXT && source.find(u'\0') != std::u16string::npos) return GF_HOST_IMPORT_ZERO_UNIT;
  GFImportRequest request{source.c_str(), flags, first_row, last_row, first_column, last_column, first_target};
  return gfImportRowsFrom(control, &request, kind == GF_HOST_IMPORT_DBASE ? &gfDbaseImport : nullptr);
}

int gfHostSortDialog(HWND window, std::u16string* text) {
  GFControl* control = gfWindowControl(window);
  if (!control) return GF_FAILED;
  GFSortDialogRecord record{};
  record.control = control;
  INT_PTR ended = gfRunSortDialog(&record);
  // The control may have been closed while the dialog ran. The record's blocks belong to its heap,
  // so they are not touched in that case.
  if (!gfStillBound(control, window)) return GF_FAILED;
  if (ended != TRUE) return ended < 0 ? GF_FAILED : 0;
  // The sort text is built from the record's expressions and flags, so it must be made before they
  // are freed. They are freed even when no text could be made.
  WCHAR* sort = gfSortDialogText(&record);
  for (int i = 0; i < record.count; i++) vm_mem_free(control->heap, record.expressions[i]);
  vm_mem_free(control->heap, record.expressions);
  vm_mem_free(control->heap, record.flags);
  if (!sort) return GF_FAILED;
  *text = sort;
  // The host gets its copy of the text before the control has accepted it, so *text is also filled
  // when the answer is GF_HOST_SORT_REFUSED. The rows are sorted only after the text was accepted.
  LRESULT set = SendMessageW(window, GFM_SETSORT, 0, (LPARAM)sort);
  vm_mem_free(control->heap, sort);
  if (set < 0) return GF_HOST_SORT_REFUSED;
  SendMessageW(window, GFM_SORT, 0, 0);
  return 1;
}

/* The SELECT the criteria page handed its callback while gfHostCriteriaPage runs. */
static std::u16string* criteria_page_answer;

static void take_criteria_page_answer(HWND, LPARAM, const void* answer) {
  // The answer is copied during the callback, so the SELECT does not depend on the page's own
  // memory after the sheet closes.
  if (criteria_page_answer) *criteria_page_answer = (const WCHAR*)answer;
}

int gfHostCriteriaPage(GFControl* control, std::u16string* select) {
  if (!control || !control->table || !select) return GF_FAILED;
  GFCriteriaPageData data{control, control->table->retrieve ? control->table->retrieve : u"", 0, nullptr, nullptr};
  VmPropertyPage page{gfDialogModule(), GF_CRITERIA_PAGE_TEMPLATE, GF_PSXcritDlgProc, (LPARAM)&data, 0,
                      take_criteria_page_answer};
  GFWindowState* state = gfWindowState(control);
  HWND owner = state && state->window ? gfTopLevelWindow(state->window, 0) : nullptr;
  select->clear();
  // The callback finds its target through this static pointer, set only while the sheet runs, so
  // two criteria pages cannot run at the same time. The string was cleared before, so it stays
  // empty if the page hands over nothing.
  criteria_page_answer = select;
  INT_PTR ended = vm_property_sheet(owner, u"Retrieve", &page, 1, VM_SHEET_LIVE);
  criteria_page_answer = nullptr;
  // The sheet runs a message loop in which the control may be closed, so it is tested again before
  // success is reported.
  if (!gfControlAlive(control)) return GF_FAILED;
  return ended == 1 ? 1 : ended < 0 ? GF_FAILED : 0;
}

const GFHostMethod* gfHostMethods(size_t* count) {
  // The table is built once, on the first call, and not changed afterwards, so the pointer handed
  // out stays valid for later calls and the host must not free it.
  static const std::vector<GFHostMethod> methods = [] {
    size_t n = 0;
    const GFBindingExport* exports = gfBindingExports(&n);
    std::vector<GFHostMethod> out;
    for (size_t i = 0; i < n; i++) out.push_back({exports[i].row->method, exports[i].fn, exports[i].row->args});
    return out;
  }();
  *count = methods.size();
  return methods.data();
}
