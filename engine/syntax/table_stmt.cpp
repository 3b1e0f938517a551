/* table_stmt.cpp - the table statement: column entries, retrieval arguments, update
 * methods and the table-level settings, read into working values and then built into the
 * table record; also the marking and binding of the retrieve text's :name references. */
#include <string.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "syntax/syntax.h"

/* ---- Small token helpers --------------------------------------------------------------- */

/* Takes an identifier and looks it up in a keyword table: its id, or -1. */
static int read_keyword(GFParseContext* context, const GFKeywordEntry* table, int16_t count) {
  VmToken* token = vm_scan_take(context->scanner, VM_TOK_IDENT);
  if (!token) return -1;
  int16_t id = gfKeywordLookup(token->text, table, count);
  vm_token_release(context->heap, token);
  return id;
}

/* Takes an identifier equal (case ignored) to one of words[0..count-1]: its index, or -1. */
static int read_word(GFParseContext* context, const WCHAR* const* words, int count) {
  VmToken* token = vm_scan_take(context->scanner, VM_TOK_IDENT);
  if (!token) return -1;
  int found = -1;
  for (int i = 0; i < count && found < 0; i++)
    if (lstrcmpiW(token->text, words[i]) == 0) found = i;
  vm_token_release(context->heap, token);
  return found;
}

/* Reads "(" integer ")"; 0, or 1 on an error. */
static int read_paren_int(GFParseContext* context, int32_t* out) {
  VmScanner* s = context->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN) || gfSyntaxReadInt(context, out)) return 1;
  return vm_scan_accept(s, VM_TOK_RPAREN) ? 0 : 1;
}

/* Replaces a kept text by a new one (a later pair overwrites an earlier one). */
static void replace_text(GFParseContext* context, WCHAR** slot, WCHAR* text) {
  vm_mem_free(context->heap, *slot);
  *slot = text;
}

/* Reads a string value into *slot, replacing what it held; 0, or 1 when no string follows. */
static int read_text(GFParseContext* context, WCHAR** slot) {
  WCHAR* text = gfSyntaxReadString(context);
  if (!text) return 1;
  replace_text(context, slot, text);
  return 0;
}

/* ---- Column entries -------------------------------------------------------------------- */

/* Reads a TYPE value: a type word and, where the type needs it, "(n)". 0 or 1 (error). */
static int read_column_type(GFParseContext* context, GFColumn* column) {
  const GFItemTypeInfo* info =
      gfItemTypeByKeyword(read_keyword(context, gfKwColumnTypes, gfKwColumnTypesCount));
  if (!info) return 1;
  int32_t n = 0;
  if (info->needs_length && read_paren_int(context, &n)) return 1;
  column->type = info->type;
  column->length = info->length;
  column->decimals = 0;
  if (info->type == GF_TYPE_CHAR) {
    if (n < 0 || n > GF_CHAR_LENGTH_MAX) return 1;  /* the length field holds n + 1 */
    column->length = n + 1;
  } else if (info->type == GF_TYPE_DECIMAL) {
    if (n < 0) return 1;
    column->decimals = (uint8_t)(n < GF_DECIMALS_MAX ? n : GF_DECIMALS_MAX);
  }
  return 0;
}

/* Sets or clears a column flag from a boolean value; 0 or 1 (error). */
static int read_column_flag(GFParseContext* context, GFColumn* column, uint16_t flag, bool on_yes) {
  int error = 0;
  int16_t value = gfSyntaxReadBool(context, &error);
  if (error) return 1;
  if ((value != 0) == on_yes)
    column->flags |= flag;
  else
    column->flags &= (uint16_t)~flag;
  return 0;
}

/* What a column entry has been given, for the checks at its end. */
struct ColumnSeen {
  bool type, dbname;
};

/* Reads the value of one column attribute; 0 or 1 (error). */
static int read_column_value(GFParseContext* context, int id, GFColumn* column, ColumnSeen* seen) {
  int error = 0;
  int32_t ignored;
  switch (id) {
    case GFKW_TCOL_TYPE: seen->type = true; return read_column_type(context, column);
    case GFKW_TCOL_NAME: {
      WCHAR* name = gfSyntaxReadName(context, &error);
      if (error) return 1;
      replace_text(context, &column->name, name);
      return 0;
    }
    case GFKW_TCOL_DBNAME: seen->dbname = true; return read_text(context, &column->dbname);
    case GFKW_TCOL_COMPUTE: return read_text(context, &column->compute);
    case GFKW_TCOL_INITIAL: return read_text(context, &column->initial);
    case GFKW_TCOL_VALUES: return read_text(context, &column->values);
    case GFKW_TCOL_VALIDATION: return read_text(context, &column->validation_text);
    case GFKW_TCOL_VALIDATIONMSG: return read_text(context, &column->validation_msg_text);
    case GFKW_TCOL_ID: return gfSyntaxReadInt(context, &ignored);  /* the position is the id */
    case GFKW_TCOL_KEY: return read_column_flag(context, column, GF_COL_KEY, true);
    case GFKW_TCOL_IDENTITY: return read_column_flag(context, column, GF_COL_IDENTITY, true);
    case GFKW_TCOL_UPDATE: return read_column_flag(context, column, GF_COL_UPDATE, true);
    case GFKW_TCOL_UPDATEWHERECLAUSE:
      return read_column_flag(context, column, GF_COL_NO_WHERE, false);
    case GFKW_TCOL_CRITERIA_DIALOG:
      return read_column_flag(context, column, GF_COL_CRITERIA_DIALOG, true);
  }
  return 1;
}

static void free_column(VM_HEAP heap, GFColumn* column) {
  if (!column) return;
  WCHAR* texts[] = {column->name, column->dbname, column->compute, column->initial,
                    column->values, column->validation_text, column->validation_msg_text};
  for (WCHAR* text : texts) vm_mem_free(heap, text);
  vm_mem_free(heap, column);
}

/*
** Reads "(" column attribute pairs ")". A column needs TYPE or COMPUTE, and DBNAME or
** COMPUTE. Answers a new column record in group 0 whose texts the caller owns, or NULL
** (nothing left behind) on an error.
*/
GFColumn* gfParseTableColumn(GFParseContext* context) {
  if (!vm_scan_accept(context->scanner, VM_TOK_LPAREN)) return nullptr;
  GFColumn* column = vm_mem_new<GFColumn>(context->heap, 0);
  if (!column) return nullptr;
  ColumnSeen seen = {false, false};
  int failed = 0;
  for (;;) {
    int id = gfSyntaxReadAttrName(context, gfKwTableColumn, gfKwTableColumnCount);
    if (id == -1) break;
    if (id < 0 || read_column_value(context, id, column, &seen)) {
      failed = 1;
      break;
    }
  }
  if (!failed) failed = !vm_scan_accept(context->scanner, VM_TOK_RPAREN);
  if (!failed && !column->compute && (!seen.type || !seen.dbname)) failed = 1;
  if (failed) {
    free_column(context->heap, column);
    return nullptr;
  }
  return column;
}

/* ---- Retrieval arguments ---------------------------------------------------------------- */

/* Argument type words: their type and list flag. */
static const struct {
  int16_t keyword;
  int16_t type;
  int16_t list;
} arg_types[] = {
    {GFKW_ARG_STRING, GF_ARG_STRING, 0},     {GFKW_ARG_STRINGLIST, GF_ARG_STRING, 1},
    {GFKW_ARG_NUMBER, GF_ARG_NUMBER, 0},     {GFKW_ARG_NUMBERLIST, GF_ARG_NUMBER, 1},
    {GFKW_ARG_DATETIME, GF_ARG_DATETIME, 0}, {GFKW_ARG_DATETIMELIST, GF_ARG_DATETIME, 1},
    {GFKW_ARG_DATE, GF_ARG_DATE, 0},         {GFKW_ARG_DATELIST, GF_ARG_DATE, 1},
    {GFKW_ARG_TIME, GF_ARG_TIME, 0},         {GFKW_ARG_TIMELIST, GF_ARG_TIME, 1},
};

static void free_arg_decls(VM_HEAP heap, GFArgDeclList* list) {
  if (!list) return;
  for (int i = 0; i < list->count; i++) vm_mem_free(heap, list->items[i].name);
  vm_mem_free(heap, list);
}

/* Reads one "(" string name "," type word ")" into decl; 0 or 1 (error, name freed). */
static int read_arg_decl(GFParseContext* context, GFArgDecl* decl) {
  VmScanner* s = context->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) return 1;
  decl->name = gfSyntaxReadString(context);
  if (!decl->name) return 1;
  int keyword = gfSyntaxAcceptPunct(context, u",")
                    ? read_keyword(context, gfKwArgTypes, gfKwArgTypesCount) : -1;
  for (const auto& t : arg_types)
    if (t.keyword == keyword) {
      decl->type = t.type;
      decl->list = t.list;
      if (vm_scan_accept(s, VM_TOK_RPAREN)) return 0;
      break;
    }
  vm_mem_free(context->heap, decl->name);
  decl->name = nullptr;
  return 1;
}

/* Grows a count-prefixed list to hold count entries of item_size bytes after the header. */
static void* grow_list(VM_HEAP heap, void* list, size_t header, size_t item_size, int32_t count) {
  return vm_mem_realloc(heap, list, header + item_size * (size_t)(count > 0 ? count : 1), 0);
}

GFArgDeclList* gfParseArguments(GFParseContext* context) {
  VmScanner* s = context->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) return nullptr;
  const size_t header = offsetof(GFArgDeclList, items);
  auto* list = (GFArgDeclList*)grow_list(context->heap, nullptr, header, sizeof(GFArgDecl), 1);
  if (!list) return nullptr;
  list->count = 0;
  for (;;) {
    if (vm_scan_accept(s, VM_TOK_RPAREN)) return list;
    if (list->count == INT16_MAX) break;  /* the count is 16 bits */
    auto* grown = (GFArgDeclList*)grow_list(context->heap, list, header, sizeof(GFArgDecl),
                                            list->count + 1);
    if (!grown) break;
    list = grown;
    GFArgDecl* decl = &list->items[list->count];
    memset(decl, 0, sizeof *decl);
    if (read_arg_decl(context, decl)) break;
    list->count++;
    gfSyntaxAcceptPunct(context, u",");  /* entries may be separated by commas */
  }
  free_arg_decls(context->heap, list);
  return nullptr;
}

/* ---- Update methods ------------------------------------------------------------------- */

static void free_update_args(VM_HEAP heap, GFUpdateArgList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; i++) {
    vm_mem_free(heap, list->items[i].column_name);
    vm_mem_free(heap, list->items[i].name);
    vm_mem_free(heap, list->items[i].expression_text);
  }
  vm_mem_free(heap, list);
}

/* Reads "=" "(" string ")" into *text; 0 or 1 (error). */
static int read_paren_string(GFParseContext* context, WCHAR** text) {
  VmScanner* s = context->scanner;
  if (gfSyntaxExpectEquals(context) || !vm_scan_accept(s, VM_TOK_LPAREN)) return 1;
  if (read_text(context, text)) return 1;
  return vm_scan_accept(s, VM_TOK_RPAREN) ? 0 : 1;
}

/* Reads COLUMN's "=(" string "," ORIG|NEW "," IN|OUT|INOUT ")"; 0 or 1 (error). */
static int read_column_source(GFParseContext* context, GFUpdateArg* arg) {
  VmScanner* s = context->scanner;
  if (gfSyntaxExpectEquals(context) || !vm_scan_accept(s, VM_TOK_LPAREN)) return 1;
  if (read_text(context, &arg->column_name) || !gfSyntaxAcceptPunct(context, u",")) return 1;
  int version = read_keyword(context, gfKwMethodArgs, gfKwMethodArgsCount);
  if (version == GFKW_METHOD_ORIG)
    arg->version = GF_UARG_ORIG;
  else if (version == GFKW_METHOD_NEW)
    arg->version = GF_UARG_NEW;
  else
    return 1;
  if (!gfSyntaxAcceptPunct(context, u",")) return 1;
  int direction = read_keyword(context, gfKwMethodArgs, gfKwMethodArgsCount);
  if (direction == GFKW_METHOD_IN)
    arg->direction = GF_UARG_IN;
  else if (direction == GFKW_METHOD_OUT)
    arg->direction = GF_UARG_OUT;
  else if (direction == GFKW_METHOD_INOUT)
    arg->direction = GF_UARG_INOUT;
  else
    return 1;
  return vm_scan_accept(s, VM_TOK_RPAREN) ? 0 : 1;
}

/*
** Reads one "(" string name "," source ")" into arg; 0 or 1 (error). An EXPRESSION source
** keeps its text: it may name columns, so the resolution pass compiles it.
*/
static int read_update_arg(GFParseContext* context, GFUpdateArg* arg) {
  VmScanner* s = context->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN) || read_text(context, &arg->name) ||
      !gfSyntaxAcceptPunct(context, u","))
    return 1;
  int failed = 1;
  switch (read_keyword(context, gfKwMethodArgs, gfKwMethodArgsCount)) {
    case GFKW_METHOD_COLUMN:
      arg->source = GF_UARG_COLUMN;
      failed = read_column_source(context, arg);
      break;
    case GFKW_METHOD_COMPUTE:
      arg->source = GF_UARG_COMPUTE;
      failed = read_paren_string(context, &arg->column_name);
      break;
    case GFKW_METHOD_EXPRESSION:
      arg->source = GF_UARG_EXPRESSION;
      failed = read_paren_string(context, &arg->expression_text);
      break;
    case GFKW_METHOD_UNUSED:
      arg->source = GF_UARG_UNUSED;
      failed = 0;
      break;
  }
  if (failed) return 1;
  return vm_scan_accept(s, VM_TOK_RPAREN) ? 0 : 1;
}

GFUpdateArgList* gfParseUpdateArgs(GFParseContext* context) {
  VmScanner* s = context->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) return nullptr;
  const size_t header = offsetof(GFUpdateArgList, items);
  auto* list = (GFUpdateArgList*)grow_list(context->heap, nullptr, header, sizeof(GFUpdateArg), 1);
  if (!list) return nullptr;
  list->count = 0;
  if (vm_scan_accept(s, VM_TOK_RPAREN)) return list;
  for (;;) {
    auto* grown = (GFUpdateArgList*)grow_list(context->heap, list, header, sizeof(GFUpdateArg),
                                              list->count + 1);
    if (!grown) break;
    list = grown;
    GFUpdateArg* arg = &list->items[list->count++];
    memset(arg, 0, sizeof *arg);
    if (read_update_arg(context, arg)) break;
    if (vm_scan_accept(s, VM_TOK_RPAREN)) return list;
    if (!gfSyntaxAcceptPunct(context, u",")) break;
  }
  free_update_args(context->heap, list);
  return nullptr;
}

int gfParseUpdateMethodType(GFParseContext* context) {
  static const WCHAR* const words[] = {u"SQL", u"SP"};  /* GF_METHOD_SQL, GF_METHOD_SP */
  return read_word(context, words, 2);
}

/* ---- Crosstab data ----------------------------------------------------------------------- */

GFTextList* gfParseCrosstabData(GFParseContext* context, int32_t index, GFTextList* list,
                                WCHAR* text) {
  if (index < 0 || index >= INT16_MAX) return nullptr;
  int16_t count = list ? list->count : 0;
  if (index >= count) {
    size_t header = offsetof(GFTextList, items);
    auto* grown = (GFTextList*)grow_list(context->heap, list, header, sizeof(WCHAR*), index + 1);
    if (!grown) return nullptr;
    for (int32_t i = count; i <= index; i++) grown->items[i] = nullptr;
    grown->count = (int16_t)(index + 1);
    list = grown;
  }
  replace_text(context, &list->items[index], text);
  return list;
}

/* ---- Retrieve text ------------------------------------------------------------------------ */

static bool is_letter(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x80;
}

static bool continues_name(WCHAR c) {
  return is_letter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

static void free_arg_refs(VM_HEAP heap, GFArgRefList* list) {
  if (!list) return;
  for (int i = 0; i < list->count; i++) vm_mem_free(heap, list->items[i].name);
  vm_mem_free(heap, list);
}

/* Builds the reference list of the names found; NULL when none or out of memory (*failed). */
static GFArgRefList* make_ref_list(VM_HEAP heap, const std::vector<std::u16string>& names,
                                   bool* failed) {
  if (names.empty()) return nullptr;
  auto* list = (GFArgRefList*)grow_list(heap, nullptr, offsetof(GFArgRefList, items),
                                        sizeof(GFArgRef), (int32_t)names.size());
  if (!list) {
    *failed = true;
    return nullptr;
  }
  list->count = 0;
  for (const std::u16string& name : names) {
    GFArgRef* ref = &list->items[list->count];
    ref->index = -1;
    if (!(ref->name = vm_mem_strdup(heap, name.c_str(), 0))) {
      *failed = true;
      free_arg_refs(heap, list);
      return nullptr;
    }
    list->count++;
  }
  return list;
}

/*
** Copies text with three states: normal (":" and a letter start a reference, "'" enters
** quoted text), reference (letters, digits, "_" and "$" continue the name; the first other
** character or the end closes it and U+0100 is written in its place) and quoted ("''" stays
** quoted, a single "'" returns to normal). Quoted references are therefore not references,
** and neither are those inside a comment (two hyphens to the line's end, or a block
** comment to its closing mark), which is copied whole.
** The mark character outside quotes cannot be told from a reference: NULL (an error).
*/
WCHAR* gfMarkRetrieveArgs(GFParseContext* context, GFTable* table, const WCHAR* text) {
  enum { NORMAL, REFERENCE, QUOTED } state = NORMAL;
  std::u16string out, name;
  std::vector<std::u16string> names;
  const WCHAR* p = text ? text : u"";
  for (;; p++) {
    WCHAR c = *p;
    if (state == REFERENCE) {
      if (c && continues_name(c)) {
        name += c;
        if (name.size() > GF_ARG_REF_MAX) return nullptr;
        continue;
      }
      if (names.size() == INT16_MAX) return nullptr;  /* the reference count is 16 bits */
      names.push_back(name);
      out += (WCHAR)GF_ARG_MARK;
      state = NORMAL;
    }
    if (!c) break;
    if (state == QUOTED) {
      out += c;
      if (c == u'\'') {
        if (p[1] == u'\'') out += *++p;  /* a doubled quote stays inside */
        else state = NORMAL;
      }
    } else if (size_t comment = (c == u'-' || c == u'/') ? gfSqlPassOver(p, 0) : 0) {
      for (size_t k = 0; k < comment; k++)   /* a comment holds no reference */
        if (p[k] == (WCHAR)GF_ARG_MARK) return nullptr;
      out.append((const char16_t*)p, comment);
      p += comment - 1;
    } else if (c == u':' && is_letter(p[1])) {
      name.assign(1, c);
      state = REFERENCE;
    } else if (c == (WCHAR)GF_ARG_MARK) {
      return nullptr;  /* the mark character itself: it would read as a reference */
    } else {
      out += c;
      if (c == u'\'') state = QUOTED;
    }
  }
  bool failed = false;
  GFArgRefList* refs = make_ref_list(context->heap, names, &failed);
  if (failed) return nullptr;
  WCHAR* marked = vm_mem_strdup(context->heap, out.c_str(), 0);
  if (!marked) {
    free_arg_refs(context->heap, refs);
    return nullptr;
  }
  free_arg_refs(context->heap, table->arg_refs);
  table->arg_refs = refs;
  return marked;
}

int gfBindRetrieveArgs(GFParseContext* context, GFTable* table) {
  (void)context;
  GFArgRefList* refs = table->arg_refs;
  if (!refs) return 1;
  GFArgDeclList* decls = table->arg_decls;
  if (!decls) return 0;
  for (int i = 0; i < refs->count; i++) {
    GFArgRef* ref = &refs->items[i];
    ref->index = -1;
    for (int k = 0; k < decls->count && ref->index < 0; k++)
      if (lstrcmpiW(decls->items[k].name, ref->name + 1) == 0) ref->index = (int16_t)k;
    if (ref->index < 0) return 0;
  }
  return 1;
}

void gfBindUpdateArgColumns(GFTable* table, GFUpdateArgList* list) {
  if (!list) return;
  for (int32_t i = 0; i < list->count; i++) {
    GFUpdateArg* arg = &list->items[i];
    if (arg->source == GF_UARG_COMPUTE || arg->source == GF_UARG_EXPRESSION ||
        arg->source == GF_UARG_UNUSED || !arg->column_name)
      continue;
    for (int j = 1; j < table->column_count; j++) {
      const GFColumn* column = &table->columns[j];
      if ((column->dbname && qx_strcmpW(column->dbname, arg->column_name) == 0) ||
          (column->name && qx_strcmpW(column->name, arg->column_name) == 0))
        arg->column = (int16_t)j;
    }
  }
}

/* ---- The statement ------------------------------------------------------------------------ */

/* What the attribute list of one table statement said, before the table record exists. */
struct TableValues {
  std::vector<GFColumn*> columns;         /* in statement order */
  GFArgDeclList* arguments;
  GFTextList* crosstab;
  int32_t crosstab_index;                 /* index of the previous CROSSTABDATA */
  WCHAR* filter;
  WCHAR* procedure;
  WCHAR* retrieve;
  WCHAR* language;
  WCHAR* sort;
  WCHAR* sort_sequence;
  WCHAR* update;
  GFUpdateMethod methods[GF_METHOD_COUNT];
  int16_t storage;
  int16_t update_where;
  int16_t asneeded;
  int16_t keyinplace;
  bool unbound;
};

static void free_text_list(VM_HEAP heap, GFTextList* list) {
  if (!list) return;
  for (int i = 0; i < list->count; i++) vm_mem_free(heap, list->items[i]);
  vm_mem_free(heap, list);
}

/* Frees whatever the working values still own (what moved into the table is NULL here). */
static void free_values(VM_HEAP heap, TableValues* v) {
  for (GFColumn* column : v->columns) free_column(heap, column);
  v->columns.clear();
  free_arg_decls(heap, v->arguments);
  free_text_list(heap, v->crosstab);
  WCHAR* texts[] = {v->filter, v->procedure, v->retrieve, v->language, v->sort,
                    v->sort_sequence, v->update};
  for (WCHAR* text : texts) vm_mem_free(heap, text);
  for (GFUpdateMethod& method : v->methods) {
    vm_mem_free(heap, method.name);
    free_update_args(heap, method.arguments);
  }
}

/*
** Reads an attribute name of the table statement with its "=": the keyword id, -1 when the
** list ended (no identifier next), -2 on an error. Only CROSSTABDATA may carry "(n)"
** between name and "="; then *has_index is set and n stored in *index.
*/
static int read_table_attr_name(GFParseContext* context, int32_t* index, bool* has_index) {
  if (vm_scan_peek(context->scanner) != VM_TOK_IDENT) return -1;
  int id = read_keyword(context, gfKwTable, gfKwTableCount);
  if (id < 0) return -2;
  *has_index = false;
  if (vm_scan_peek(context->scanner) == VM_TOK_LPAREN) {
    if (id != GFKW_TABLE_CROSSTABDATA || read_paren_int(context, index)) return -2;
    *has_index = true;
  }
  return gfSyntaxExpectEquals(context) ? -2 : id;
}

/* The parts of the update methods: which method an attribute sets, and which part. */
enum MethodPart { PART_NAME, PART_TYPE, PART_ARGUMENTS };
static const struct {
  int16_t keyword;
  int16_t method;                         /* GFUpdateMethodId */
  int16_t part;                           /* MethodPart */
} method_attrs[] = {
    {GFKW_TABLE_DELETE_METHOD, GF_METHOD_DELETE, PART_NAME},
    {GFKW_TABLE_DELETE_METHOD_TYPE, GF_METHOD_DELETE, PART_TYPE},
    {GFKW_TABLE_DELETE_METHOD_ARGUMENTS, GF_METHOD_DELETE, PART_ARGUMENTS},
    {GFKW_TABLE_INSERT_METHOD, GF_METHOD_INSERT, PART_NAME},
    {GFKW_TABLE_INSERT_METHOD_TYPE, GF_METHOD_INSERT, PART_TYPE},
    {GFKW_TABLE_INSERT_METHOD_ARGUMENTS, GF_METHOD_INSERT, PART_ARGUMENTS},
    {GFKW_TABLE_UPDATE_METHOD, GF_METHOD_UPDATE, PART_NAME},
    {GFKW_TABLE_UPDATE_METHOD_TYPE, GF_METHOD_UPDATE, PART_TYPE},
    {GFKW_TABLE_UPDATE_METHOD_ARGUMENTS, GF_METHOD_UPDATE, PART_ARGUMENTS},
};

/* Reads the value of a *.METHOD* attribute; 0 or 1 (error). */
static int read_method_value(GFParseContext* context, int method, int part, TableValues* v) {
  GFUpdateMethod* m = &v->methods[method];
  if (part == PART_NAME) return read_text(context, &m->name);
  if (part == PART_TYPE) {
    int type = gfParseUpdateMethodType(context);
    if (type < 0) return 1;
    m->type = (int16_t)type;
    return 0;
  }
  GFUpdateArgList* args = gfParseUpdateArgs(context);
  if (!args) return 1;
  free_update_args(context->heap, m->arguments);
  m->arguments = args;
  return 0;
}

/* Reads a column entry and appends it; a 1001st column is an error. 0 or 1 (error). */
static int read_column_entry(GFParseContext* context, TableValues* v) {
  GFColumn* column = gfParseTableColumn(context);
  if (!column) return 1;
  if (v->columns.size() >= GF_MAX_COLUMNS) {
    free_column(context->heap, column);
    return 1;
  }
  v->columns.push_back(column);
  return 0;
}

/* Reads one CROSSTABDATA value into its entry; 0 or 1 (error). */
static int read_crosstab_value(GFParseContext* context, int32_t index, bool has_index,
                               TableValues* v) {
  WCHAR* text = gfSyntaxReadString(context);
  if (!text) return 1;
  if (has_index) v->crosstab_index = index;
  GFTextList* list = gfParseCrosstabData(context, v->crosstab_index, v->crosstab, text);
  if (!list) {
    vm_mem_free(context->heap, text);
    return 1;
  }
  v->crosstab = list;
  return 0;
}

/* Reads a string that is checked and then dropped; 0 or 1 (error). */
static int skip_string(GFParseContext* context) {
  WCHAR* text = gfSyntaxReadString(context);
  vm_mem_free(context->heap, text);
  return text ? 0 : 1;
}

/* Reads the value of one table attribute; 0 or 1 (error). */
static int read_table_value(GFParseContext* context, int id, int32_t index, bool has_index,
                            TableValues* v) {
  int error = 0;
  int32_t number = 0;
  for (const auto& m : method_attrs)
    if (m.keyword == id) return read_method_value(context, m.method, m.part, v);
  switch (id) {
    case GFKW_TABLE_COLUMN: return read_column_entry(context, v);
    case GFKW_TABLE_WORKCOLUMN:
      read_column_entry(context, v);
      return 1;  /* work columns are refused once read */
    case GFKW_TABLE_ARGUMENTS: {
      GFArgDeclList* list = gfParseArguments(context);
      if (!list) return 1;
      free_arg_decls(context->heap, v->arguments);
      v->arguments = list;
      return 0;
    }
    case GFKW_TABLE_CROSSTABDATA: return read_crosstab_value(context, index, has_index, v);
    case GFKW_TABLE_DATA: return skip_string(context);
    case GFKW_TABLE_UNBOUND:
      v->unbound = true;
      return skip_string(context);
    case GFKW_TABLE_DATA_STORAGE: {
      static const WCHAR* const words[] = {u"memory", u"disk"};  /* GFStorageMode */
      int mode = read_word(context, words, 2);
      if (mode < 0) return 1;
      v->storage = (int16_t)mode;
      return 0;
    }
    case GFKW_TABLE_FILTER: return read_text(context, &v->filter);
    case GFKW_TABLE_PROCEDURE: return read_text(context, &v->procedure);
    case GFKW_TABLE_RETRIEVE: return read_text(context, &v->retrieve);
    case GFKW_TABLE_LANGUAGE: return read_text(context, &v->language);
    case GFKW_TABLE_SORT: return read_text(context, &v->sort);
    case GFKW_TABLE_SORT_SEQUENCE: return read_text(context, &v->sort_sequence);
    case GFKW_TABLE_UPDATE: return read_text(context, &v->update);
    case GFKW_TABLE_RETRIEVE_ASNEEDED:
      v->asneeded = gfSyntaxReadBool(context, &error);
      return error;
    case GFKW_TABLE_UPDATEKEYINPLACE:
      v->keyinplace = gfSyntaxReadBool(context, &error);
      return error;
    case GFKW_TABLE_UPDATEWHERE:
      if (gfSyntaxReadInt(context, &number) || number < 0 || number > 2) return 1;
      v->update_where = (int16_t)number;
      return 0;
  }
  return 1;
}

/* Moves the columns into the table's entries 1 .. n and sums up what the table keeps about
 * them: criteria dialog on entry 0, computed and blob counts, the key columns. 0 or 1. */
static int take_columns(GFParseContext* context, GFTable* table, TableValues* v) {
  std::vector<int16_t> keys;
  for (size_t i = 0; i < v->columns.size(); i++) {
    GFColumn* column = &table->columns[i + 1];
    *column = *v->columns[i];
    vm_mem_free(context->heap, v->columns[i]);
    v->columns[i] = nullptr;
    column->id = (int32_t)(i + 1);
    if (column->flags & GF_COL_CRITERIA_DIALOG) table->columns[0].flags |= GF_COL_CRITERIA_DIALOG;
    if (column->compute) table->computed_count++;
    if (gfIsBlobColumn(column)) table->blob_count++;
    if ((column->flags & GF_COL_KEY) && !column->compute) keys.push_back((int16_t)(i + 1));
  }
  v->columns.clear();
  return gfTableSetKeyColumns(context->heap, table, keys.data(), (int32_t)keys.size());
}

/* Moves the update methods into the table when any was named, binding their columns. */
static int take_methods(GFParseContext* context, GFTable* table, TableValues* v) {
  bool any = false;
  for (const GFUpdateMethod& m : v->methods) any = any || m.name;
  if (!any) return 0;
  GFUpdateMethods* methods = vm_mem_new<GFUpdateMethods>(context->heap, 0);
  if (!methods) return 1;
  for (int i = 0; i < GF_METHOD_COUNT; i++) {
    methods->methods[i] = v->methods[i];
    v->methods[i] = GFUpdateMethod{};
    gfBindUpdateArgColumns(table, methods->methods[i].arguments);
  }
  table->update_methods = methods;
  return 0;
}

/* Marks the retrieve or procedure text and sets the data source kind; 0 or 1 (error). */
static int take_data_source(GFParseContext* context, GFTable* table, TableValues* v) {
  WCHAR* source = v->retrieve ? v->retrieve : v->procedure;
  if (source) {
    table->retrieve = gfMarkRetrieveArgs(context, table, source);
    if (!table->retrieve) return 1;
    table->data_source = v->retrieve ? GF_SOURCE_RETRIEVE : GF_SOURCE_PROCEDURE;
  } else {
    table->data_source = v->unbound ? GF_SOURCE_UNBOUND : GF_SOURCE_NONE;
  }
  return 0;
}

/*
** Builds the table record from the working values, moving what it keeps out of them. The
** compute, validation, filter, sort and update-argument expression texts stay texts in the
** record: they may name columns and computed fields defined later, so the resolution pass
** compiles them. NULL on an error (the table freed, the rest still in v).
*/
static GFTable* build_table(GFParseContext* context, TableValues* v) {
  VM_HEAP heap = context->heap;
  GFTable* table = gfNewTable(heap, (int32_t)v->columns.size() + 1);
  if (!table) return nullptr;
  int failed = take_columns(context, table, v) || take_methods(context, table, v);
  table->update_table = v->update;
  table->crosstab_data = v->crosstab;
  table->filter_text = v->filter;
  table->sort_text = v->sort;
  table->sort_sequence = v->sort_sequence;
  table->language = v->language;
  table->arg_decls = v->arguments;
  v->update = v->filter = v->sort = v->sort_sequence = v->language = nullptr;
  v->crosstab = nullptr;
  v->arguments = nullptr;
  if (v->keyinplace) table->flags |= GF_TF_UPDATEKEYINPLACE;
  if (v->asneeded) table->flags |= GF_TF_ASNEEDED;
  table->update_where = v->update_where;
  table->storage_mode = v->storage;
  if (!failed) failed = take_data_source(context, table, v);
  if (!failed) failed = !gfBindRetrieveArgs(context, table);
  if (failed) {
    gfFreeTable(heap, table);
    return nullptr;
  }
  return table;
}

/*
** Reads the table statement's attribute list (its "(" was taken; the statement loop takes
** the ")") and attaches the table record to the control, replacing one an earlier table
** statement made. 0, or 1 on an error, with nothing attached and nothing left behind.
*/
int gfParseTable(GFParseContext* context) {
  TableValues v = {};
  int failed = 0;
  for (;;) {
    int32_t index = 0;
    bool has_index = false;
    int id = read_table_attr_name(context, &index, &has_index);
    if (id == -1) break;
    if (id < 0 || read_table_value(context, id, index, has_index, &v)) {
      failed = 1;
      break;
    }
  }
  GFTable* table = failed ? nullptr : build_table(context, &v);
  free_values(context->heap, &v);
  if (!table) return 1;
  GFControl* control = context->control;
  gfFreeTable(context->heap, control->table);
  control->table = table;
  return 0;
}
