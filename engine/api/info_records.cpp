/* info_records.cpp - the design-tool records of the Gridform as a whole (settings, labels,
 * grid, HTML generation, rich text with its input fields) and of its table (sort,
 * retrieval arguments, retrieve text, initial rows as a "data(" text, update methods). */
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "api/info.h"
#include "model/htmlattrs.h"
#include "props/describe_internal.h"
#include "syntax/attr_tables.h"

/* ---- The Gridform record -------------------------------------------------------------------- */

/* The value of a gridform-statement row (its flag, yes/no or integer) for the control. */
static int32_t setting(const GFControl* c, const WCHAR* keyword) {
  // The row lookup fills this in with the address of the value. A keyword without a row, or a row
  // without an address for this control, reads as 0, so a caller can't tell a missing setting from
  // one that is off.
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(&gfGridformRows, c, keyword, &at);
  return row && at ? gfAttrGetInt(row, at) : 0;
}

/* The rich-text settings, made with their defaults when the Gridform has none yet. */
static GFRichTextSettings* rich_settings(GFControl* c) {
  // Only the first call for a control allocates; the block comes from the control's own heap and
  // group and is stored in it. Filling a record can therefore change the control it describes.
  if (c->richtext) return c->richtext;
  auto* s = (GFRichTextSettings*)vm_mem_alloc(c->heap, sizeof(GFRichTextSettings), c->group);
  if (!s) return nullptr;
  memset(s, 0, sizeof *s);
  s->options = 0x80000000u | 0x20000000u;   /* headerfooter and popmenu */
  s->background_color = 0xFFFFFF;
  s->input_field_background_color = 0x20000000;
  s->units_per_inch = 1000;
  c->richtext = s;
  return s;
}

/* The flag word of an input field. */
static int16_t field_flags(GFControl* c, GFObject* o, bool line_remove, bool multiline,
                           GFAttrValue* alignment) {
  // 0x20 is set for every field and the others are added to it. A multiline field of fixed width
  // with no alignment gives 0x20 + 0x80 + 0x100 = 0x1A0.
  int16_t flags = 0x20;
  if (line_remove) flags |= 0x40;
  if (!(o->flags & GF_OF_WIDTH_AUTOSIZE)) flags |= 0x80;
  if (multiline) flags |= 0x100;
  // Alignment may be an expression, so it is evaluated at the control's cursor; only a result of
  // exactly 1 sets the low bit.
  GFEvalContext at = gfEvalCursor(c);
  if (alignment && gfEvalIntAttr(&at, alignment) == 1) flags |= 0x1;
  return flags;
}

// The width is evaluated at the cursor as well, and is then cut to the 16 bits the record has for
// it.
static int16_t field_width(GFControl* c, GFObject* o) {
  GFEvalContext at = gfEvalCursor(c);
  return (int16_t)gfEvalIntAttr(&at, o->width);
}

/* The objects of a list in the definition's order, the chain's order made of it: the first
 * field, then the others from the last backwards. */
static std::vector<GFObject*> chain_order(VmList* list, bool newest_first) {
  std::vector<GFObject*> objects;
  for (VmListNode* n = list ? list->head : nullptr; n; n = n->next)
    if (n->item) objects.push_back((GFObject*)n->item);
  // With items A, B, C, D and newest_first false, this step is skipped and the next one gives A,
  // D, C, B. With newest_first true the list becomes D, C, B, A here and ends as D, A, B, C.
  if (newest_first) std::reverse(objects.begin(), objects.end());
  // The first element keeps its place. With two or fewer there is nothing after it to reorder.
  if (objects.size() > 2) std::reverse(objects.begin() + 1, objects.end());
  return objects;
}

// Builds two linked lists, computes and input fields, and then copies the flags and colours.
// Without a settings block the rich-text part of the record stays zero as fill_gridform cleared
// it.
static void fill_rich_text(GFInfoContext* context, GFControl* c, GFInfoGridform* r) {
  GFRichTextSettings* s = rich_settings(c);
  if (!s) return;
  // Holds the address of the link to be written next: first the list head in the record, then the
  // next member of the latest entry. Entries are so appended in order without walking the list.
  GFInfoRichCompute** next_compute = &r->rich_computes;
  for (GFObject* o : chain_order(s->computes, true)) {
    auto* f = (GFInfoRichCompute*)gfInfoAlloc(context, sizeof(GFInfoRichCompute));
    // Out of memory ends this list only: the entries already linked stay, and the input fields and
    // settings below are still tried.
    if (!f) break;
    auto* compute = (GFComputeObject*)o;
    f->name = o->name;
    f->expression = gfInfoRootText(compute->expression);
    f->format = gfInfoRootText(compute->format);
    f->flags = field_flags(c, o, compute->line_remove, compute->multiline, compute->alignment);
    f->width = field_width(c, o);
    f->result_type = gfInfoResultType(compute->expression);
    *next_compute = f;
    next_compute = &f->next;
  }
  GFInfoRichColumn** next_column = &r->rich_columns;
  for (GFObject* o : chain_order(s->input_fields, false)) {
    auto* f = (GFInfoRichColumn*)gfInfoAlloc(context, sizeof(GFInfoRichColumn));
    if (!f) break;
    auto* column = (GFColumnObject*)o;
    f->name = o->name;
    f->format = gfInfoRootText(column->format);
    f->flags = field_flags(c, o, column->column_flags & GF_CF_LINEREMOVE,
                          column->column_flags & GF_CF_MULTILINE, column->alignment);
    f->width = field_width(c, o);
    *next_column = f;
    // Nothing here writes the next member of the last entry, so the end of the list depends on
    // gfInfoAlloc handing out zeroed memory.
    next_column = &f->next;
  }
  r->headerfooter = setting(c, u"richtext.headerfooter");
  r->wordwrap = setting(c, u"richtext.wordwrap");
  r->returnsvisible = setting(c, u"richtext.returnsvisible");
  r->spacesvisible = setting(c, u"richtext.spacesvisible");
  r->tabsvisible = setting(c, u"richtext.tabsvisible");
  r->inputfieldsvisible = setting(c, u"richtext.inputfieldsvisible");
  r->pictureframe = setting(c, u"richtext.pictureframe");
  r->inputfieldnamesvisible = setting(c, u"richtext.inputfieldnamesvisible");
  r->popmenu = setting(c, u"richtext.popmenu");
  r->toolbar = setting(c, u"richtext.toolbar");
  r->tabbar = setting(c, u"richtext.tabbar");
  r->rulerbar = setting(c, u"richtext.rulerbar");
  r->readonly = setting(c, u"richtext.displayonly");    /* readonly is read into it too */
  r->unit_scale = s->units_per_inch;
  r->inputfieldbackcolor = s->input_field_background_color;
  r->backcolor = s->background_color;
  r->initialfile = s->initial_file;
}

// Clears the record before anything can fail, so a missing context or control, or an optional part
// the Gridform lacks, shows as zeros and null pointers.
static void fill_gridform(GFInfoContext* context, GFInfoGridform* r) {
  memset(r, 0, sizeof *r);
  GFControl* c = context ? context->control : nullptr;
  if (!c) return;
  r->timer_interval = c->timer_interval;
  r->color = c->background_color;
  // Labels report 1 here whatever the control holds; their layout across the page is given by the
  // label rows and columns below.
  r->rows_per_detail = c->processing == GF_STYLE_LABEL ? 1 : c->rows_per_detail;
  // An expression wins over the plain text, and its source is reported rather than its value.
  r->pointer = c->pointer ? c->pointer->source : c->pointer_text;
  r->units = c->units;
  r->processing = c->processing;
  // The limit of 32 counts the terminating zero, so at most 31 characters of the name arrive.
  if (c->print_document_name) lstrcpynW(r->document_name, c->print_document_name, 32);
  r->print_orientation = c->print_orientation;
  r->print_margin_left = c->print_margin_left;
  r->print_margin_right = c->print_margin_right;
  r->print_margin_top = c->print_margin_top;
  r->print_margin_bottom = c->print_margin_bottom;
  r->print_columns_width = c->print_column_width;
  r->print_columns = c->print_columns;
  r->print_paper_size = c->print_paper_size;
  r->print_paper_source = c->print_paper_source;
  r->print_prompt = setting(c, u"print.prompt");
  r->print_buttons = setting(c, u"print.buttons");
  r->print_preview_buttons = setting(c, u"print.preview.buttons");
  // For other styles the label members stay zero, even if the control has values in them.
  if (c->processing == GF_STYLE_LABEL) {
    r->label_name = c->label_name;
    r->label_width = c->label_width;
    r->label_height = c->label_height;
    r->label_rows = c->label_rows;
    r->label_rows_spacing = c->label_rows_spacing;
    r->label_columns = c->label_columns;
    r->label_columns_spacing = c->label_columns_spacing;
    r->label_topdown = c->label_topdown;
    r->label_sheet = c->label_sheet;
    // Any shape other than ellipse or rectangle, an unset one included, is reported as a rounded
    // rectangle.
    r->label_shape = c->label_shape == GF_OBJ_ELLIPSE || c->label_shape == GF_OBJ_RECTANGLE
                         ? c->label_shape : (int16_t)GF_OBJ_ROUNDRECTANGLE;
    r->label_ellipse_height = c->label_ellipse_height;
    r->label_ellipse_width = c->label_ellipse_width;
  }
  r->grid_lines = c->grid_lines;
  r->row_resize = c->row_resize;
  r->grid_columnmove = setting(c, u"grid.columnmove");
  r->selected_mouse = setting(c, u"selected.mouse");
  r->htmlgf = setting(c, u"htmlgf");
  if (auto* t = (const GFHtmlTableAttrs*)c->html_table) {
    r->generate_css = gfInfoRootText(t->generate_css);
    r->nowrap = gfInfoRootText(t->nowrap);
    r->table_border = gfInfoRootText(t->border);
    r->cell_spacing = gfInfoRootText(t->cell_spacing);
    r->cell_padding = gfInfoRootText(t->cell_padding);
    r->style_sheet = t->style_sheet;
    r->table_width = gfInfoRootText(t->width);
  }
  if (auto* g = (const GFHtmlGenAttrs*)c->html_gen) {
    r->generate_javascript = gfInfoRootText(g->generate_javascript);
    r->client_events = gfInfoRootText(g->client_events);
    r->client_validation = gfInfoRootText(g->client_validation);
    r->client_computed_fields = gfInfoRootText(g->client_computed_fields);
    r->client_formatting = gfInfoRootText(g->client_formatting);
    r->client_scriptable = gfInfoRootText(g->client_scriptable);
    r->first_on_page = gfInfoRootText(g->first_on_page);
    r->page_size = gfInfoRootText(g->page_size);
    // The link is a separate optional block inside the HTML generation settings, so it needs its
    // own null check.
    if (g->self_link) {
      r->self_link = gfInfoRootText(g->self_link->link);
      r->self_link_args = g->self_link->args_text;
    }
    r->object_name = gfInfoRootText(g->object_name);
    r->browser = gfInfoRootText(g->browser);
    r->html_version = gfInfoRootText(g->html_version);
    r->resource_base = gfInfoRootText(g->resource_base);
    r->common_js_file = gfInfoRootText(g->common_js_file);
    r->date_js_file = gfInfoRootText(g->date_js_file);
    r->number_js_file = gfInfoRootText(g->number_js_file);
    r->string_js_file = gfInfoRootText(g->string_js_file);
    r->user_js_file = gfInfoRootText(g->user_js_file);
    r->netscape_layers = gfInfoRootText(g->netscape_layers);
    r->tab_index_base = gfInfoRootText(g->tab_index_base);
  }
  // This comes last because it evaluates expressions for the fields: if one unwinds, the general,
  // print, label and HTML members are already filled.
  if (c->processing == GF_STYLE_RICHTEXT) fill_rich_text(context, c, r);
}

/* No exception leaves an entry: an unwind of an evaluation ends the work with what was
   filled. */
void gfInfoGridform(GFInfoContext* context, GFInfoGridform* r) {
  if (!r) return;
  try {
    fill_gridform(context, r);
  } catch (...) {
  }
}

/* ---- The table record ------------------------------------------------------------------------- */

static GFInfoArguments* argument_array(GFInfoContext* context, const GFArgDeclList* decls) {
  // No declarations and an empty list both give NULL, so an array that exists has a count of at
  // least 1.
  if (!decls || decls->count <= 0) return nullptr;
  // One block holds the header and all the items: the size up to items plus one item for each
  // declaration.
  auto* a = (GFInfoArguments*)gfInfoAlloc(
      context, offsetof(GFInfoArguments, items) + sizeof(GFInfoArgument) * (size_t)decls->count);
  if (!a) return nullptr;
  a->count = a->count_again = decls->count;
  static const uint8_t types[] = {0, GF_INFO_ARG_STRING, GF_INFO_ARG_NUMBER, GF_INFO_ARG_DATETIME,
                                  GF_INFO_ARG_DATE, GF_INFO_ARG_TIME};   /* by GFArgType */
  for (int16_t i = 0; i < decls->count; i++) {
    const GFArgDecl& d = decls->items[i];
    // At most 40 characters and the terminating zero are copied.
    if (d.name) lstrcpynW(a->items[i].name, d.name, 41);
    // The range check protects the table index; a type outside it becomes 0.
    uint8_t type = d.type >= GF_ARG_STRING && d.type <= GF_ARG_TIME ? types[d.type] : 0;
    // A list argument takes the code right after that of its single type, so the string code plus
    // 1 means a list of strings. An unknown type stays 0 even for a list.
    a->items[i].type = (uint8_t)(type + (type && d.list ? 1 : 0));
  }
  return a;
}

// Gives NULL for a method with neither a name nor arguments; a name alone still makes a record,
// with a count of 0.
static GFInfoMethod* method_record(GFInfoContext* context, const GFUpdateMethod& m) {
  if (!m.name && !m.arguments) return nullptr;
  int32_t n = m.arguments ? m.arguments->count : 0;
  /* one more argument of zeros after the last */
  auto* r = (GFInfoMethod*)gfInfoAlloc(
      context, offsetof(GFInfoMethod, arguments) + sizeof(GFInfoMethodArgument) * (size_t)(n + 1));
  if (!r) return nullptr;
  r->name = m.name;
  // The count leaves out the extra zero argument: two arguments take room for three and report 2.
  r->count = (int16_t)n;
  for (int32_t i = 0; i < n; i++) {
    const GFUpdateArg& a = m.arguments->items[i];
    GFInfoMethodArgument& out = r->arguments[i];
    out.name = a.name;
    out.column = a.column_name;
    // As elsewhere in these records, the source of a compiled expression is preferred and the
    // stored text is the fallback.
    out.expression = a.expression ? a.expression->source : a.expression_text;
    out.direction = a.direction;
    out.original = a.version == GF_UARG_ORIG;
  }
  return r;
}

/* A text built in a block of the context's heap (the record keeps the block itself, no
 * copy): it grows by half again; a growth that fails marks it failed and stops it. */
struct HeapText {
  // There is no destructor, so the block belongs to whoever uses the struct: data_text either
  // hands it to the context or frees it.
  VM_HEAP heap;
  VM_GROUP group;
  WCHAR* text = nullptr;
  // Both count characters, not bytes, and length leaves out the terminating zero.
  size_t length = 0, capacity = 0;
  bool failed = false;
  bool grow(size_t more) {
    if (failed) return false;
    // The 1 keeps a place for the terminating zero, which data_text later writes without growing.
    // With capacity 20, length 19 and one more character, 21 are needed and the block grows to 30.
    if (length + more + 1 <= capacity) return true;
    size_t wanted = std::max(capacity + capacity / 2, length + more + 1);
    auto* bigger = (WCHAR*)vm_mem_realloc(heap, text, wanted * sizeof(WCHAR), group);
    // Sets the mark and returns false in one step. The text pointer keeps its old value so that
    // the block can still be freed, and later appends do nothing, so no text follows a gap.
    if (!bigger) return !(failed = true);
    text = bigger;
    capacity = wanted;
    return true;
  }
  void append(const char16_t* from, size_t n) {
    if (!grow(n)) return;
    memcpy(text + length, from, n * sizeof(WCHAR));
    length += n;
  }
  void append(const char16_t* from) { append(from, std::char_traits<char16_t>::length(from)); }
  HeapText& operator+=(char16_t c) {
    if (grow(1)) text[length++] = c;
    return *this;
  }
  HeapText& operator+=(const char16_t* from) {
    append(from);
    return *this;
  }
};

/* Appends a text between double quotes, a tilde before each double quote, tilde and
 * backslash. */
static void put_quoted(HeapText& out, const WCHAR* text) {
  out += u'"';
  const WCHAR* run = text;                /* characters copied as they stand, in one append */
  for (const WCHAR* p = text; *p; p++) {
    // For a"b the loop stops at the quote, appends a, then a tilde, and restarts the run at the
    // quote itself. The last append adds the quote and b, which gives "a~"b".
    if (*p != u'"' && *p != u'~' && *p != u'\\') continue;
    out.append((const char16_t*)run, (size_t)(p - run));
    out += u'~';
    run = p;
  }
  out.append((const char16_t*)run);
  out += u'"';
}

/* A number in the general format. The formatter writes the neutral form (a point, no
 * grouping) whatever the regional settings, so the text is not normalised again: with a
 * regional grouping character "." that would drop the point (1.5 would read 15). */
static void put_number(HeapText& out, double value) {
  WCHAR formatted[64];
  vm_format_number(formatted, 64, u"[general]", value, 0);
  out += (const char16_t*)formatted;
}

/* A date, a time or both as "yyyy-mm-dd hh:mm:ss:ffffff" (the full year, months from 1). */
static void put_datetime(HeapText& out, const VmDateTime* d, bool date, bool time) {
  char text[48];
  int n = 0;
  // The stored year counts from 1900 and the month from 0, so year 124, month 0, day 5 is written
  // as 2024-01-05.
  if (date) n += snprintf(text + n, sizeof text - (size_t)n, "%4.4d-%2.2d-%2.2d", d->year + 1900,
                          d->month + 1, d->day);
  if (date && time) text[n++] = ' ';
  if (time) n += snprintf(text + n, sizeof text - (size_t)n, "%2.2d:%2.2d:%2.2d:%6.6ld", d->hour,
                          d->minute, d->second, (long)d->microseconds);
  char16_t wide[48];
  // The text holds only ASCII digits and punctuation, so widening each char gives the right UTF-16
  // unit.
  for (int i = 0; i < n; i++) wide[i] = (char16_t)text[i];
  out.append(wide, (size_t)n);
}

/* One value of an initial row and its ", ", or "null ". */
static void put_value(HeapText& out, int type, const void* v) {
  if (!v) {
    // A null has a space and no comma after it, so the values 5, null and "x" read: 5, null "x",
    // with a comma after the last one too.
    out += u"null ";
    return;
  }
  switch (type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP: put_quoted(out, (const WCHAR*)v); break;
    case GF_TYPE_NUMBER: put_number(out, *(const double*)v); break;
    // A double holds every 32-bit integer exactly, signed or unsigned, so the conversion loses no
    // digits.
    case GF_TYPE_LONG: put_number(out, *(const int32_t*)v); break;
    case GF_TYPE_ULONG: put_number(out, *(const uint32_t*)v); break;
    case GF_TYPE_REAL: {
      WCHAR text[64];
      vm_format_real(text, 64, u"[general]", *(const float*)v, 0);
      out += (const char16_t*)text;
      break;
    }
    case GF_TYPE_DECIMAL: {
      WCHAR text[72];
      // If the conversion fails no digits are written, but the separator below still is.
      if (vm_decimal_to_string(text, 72, (const VmDecimal*)v) >= 0) out += (const char16_t*)text;
      break;
    }
    case GF_TYPE_DATETIME: put_datetime(out, (const VmDateTime*)v, true, true); break;
    case GF_TYPE_DATE: put_datetime(out, (const VmDateTime*)v, true, false); break;
    case GF_TYPE_TIME: put_datetime(out, (const VmDateTime*)v, false, true); break;
  }
  out += u", ";
}

/* The initial rows as a "data(" text, a block of the context; NULL without initial rows. */
static const WCHAR* data_text(GFInfoContext* context, GFTable* t) {
  if (t->syntax_row_count <= 0 || !t->syntax_rows) return nullptr;
  std::vector<int16_t> columns;
  // The bound columns are gathered once, since the same set is used for every row. Column 0 is
  // passed over here as in the other column loops.
  for (int16_t j = 1; j < t->column_count; j++)
    if (gfIsBoundColumn(&t->columns[j])) columns.push_back(j);
  HeapText out{context->heap, context->group};
  // A first guess of 12 characters a value, to save reallocations; longer values still grow the
  // block. Ten rows of three columns ask for 368.
  if (!out.grow((size_t)t->syntax_row_count * columns.size() * 12 + 8)) return nullptr;
  out += u"data(";
  // Rows follow each other with no mark between them: the rows 1, "a" and 2, null give data(1,
  // "a", 2, null ) and a final space. A reader needs the column count to split them.
  for (int32_t i = 0; i < t->syntax_row_count && !out.failed; i++) {
    GFRow* row = t->syntax_rows[i];
    if (!row) continue;
    for (int16_t j : columns) {
      void* v = gfItemGet(context->heap, t, j, &row->slots[j]);
      put_value(out, t->columns[j].type, v);
      // Each value fetched is given back with the same column and slot once its text is written,
      // before the next one is fetched.
      gfItemRelease(context->heap, t, j, &row->slots[j], v);
    }
  }
  out += u") ";
  if (!out.failed) out.text[out.length] = 0;
  // Once the list has the block, the context owns it and the record only points to it. If the text
  // is incomplete or can't be listed, it is freed and no partial text is returned.
  if (out.failed || !vm_list_append(context->blocks, out.text)) {
    vm_mem_free(context->heap, out.text);
    return nullptr;
  }
  return out.text;
}

static void fill_table(GFInfoContext* context, GFInfoTable* r) {
  if (!context) return;
  // Reset even when the control turns out to have no table, so no earlier column position stays in
  // the context.
  context->column = 0;
  GFTable* t = context->control ? context->control->table : nullptr;
  if (!t) return;
  r->sort = gfInfoSortRecord(context, t->sort_criteria);
  r->arguments = argument_array(context, t->arg_decls);
  r->update_table = t->update_table;
  r->filter = t->filter ? t->filter->source : t->filter_text;
  if (t->data_source != GF_SOURCE_NONE && t->retrieve) {
    WCHAR* text = gfRetrieveTextReferences(context->heap, t);
    // The text is put in the record only after the context's list has taken it; otherwise it is
    // freed here and retrieve stays NULL.
    if (text && vm_list_append(context->blocks, text)) r->retrieve = text;
    else vm_mem_free(context->heap, text);
  }
  r->language = t->language;
  r->data = data_text(context, t);
  // The table's count includes the unused entry 0, so a column_count of 4 is reported as 3.
  r->column_count = (int16_t)(t->column_count - 1);
  // A source outside the known range is reported as none.
  r->data_source = t->data_source >= GF_SOURCE_RETRIEVE && t->data_source <= GF_SOURCE_UNBOUND
                       ? t->data_source : (uint8_t)GF_SOURCE_NONE;
  r->update_where = t->update_where;
  r->update_key_in_place = (t->flags & GF_TF_UPDATEKEYINPLACE) != 0;
  bool columns = false;
  // Stops at the first column marked for update; one is enough, but the table also needs an update
  // table to count as updatable.
  for (int16_t j = 1; j < t->column_count && !columns; j++) columns = t->columns[j].flags & GF_COL_UPDATE;
  r->updatable = t->update_table && columns;
  r->retrieve_as_needed = (t->flags & GF_TF_ASNEEDED) != 0;
  r->in_memory = t->storage_mode != GF_STORAGE_DISK;
  r->crosstab_data = (const GFInfoTextList*)t->crosstab_data;
  if (t->update_methods) {
    r->insert_method = method_record(context, t->update_methods->methods[GF_METHOD_INSERT]);
    r->delete_method = method_record(context, t->update_methods->methods[GF_METHOD_DELETE]);
    r->update_method = method_record(context, t->update_methods->methods[GF_METHOD_UPDATE]);
  }
}

// The record is cleared outside the try, so after an unwind the members fill_table had not reached
// are zero rather than leftovers of the caller's memory.
void gfInfoTable(GFInfoContext* context, GFInfoTable* r) {
  if (!r) return;
  memset(r, 0, sizeof *r);
  try {
    fill_table(context, r);
  } catch (...) {                         /* no memory for the data text: it stays NULL */
  }
}
