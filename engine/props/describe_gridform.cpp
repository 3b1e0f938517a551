/* describe_gridform.cpp - Describe of the Gridform itself (items gridform.*): its settings,
 * read through the gridform statement's descriptor rows where it has them, its bands, its
 * data model (SQL, update methods, arguments, sort), its state, and the generated lists
 * and texts (objects, bands, columns, the rows as text and as a data list, its syntax). */
#include <string>

#include "data/query.h"
#include "edit/edit.h"
#include "model/htmlattrs.h"
#include "props/describe_internal.h"
#include "syntax/attr_tables.h"
#include "syntax/syntax.h"
#include "view/grid.h"
#include "view/view.h"

/* ---- Generated names -------------------------------------------------------------------- */

WCHAR* gfDescribeNameObject(GFDescribeContext* d, GFObject* object, int column) {
  // Naming is a real change to the control: the name stays with the object or column after the
  // answer is given. A null result means no name could be made, and list_band and list_columns
  // then leave the item out.
  GFControl* c = d->control;
  // A seed of 0 means none has been set. The tick count is taken once per context, and later names
  // made with the same context count on from it.
  if (!d->name_seed) d->name_seed = GetTickCount();
  // With an object given, the column argument is not looked at; the object's name is drawn from
  // the same running seed.
  if (object) return gfAssignObjectName(c, object, &d->name_seed);
  /* an unnamed column: a name no object or column has, entered among the column names */
  GFColumn* col = &c->table->columns[column];
  // The control's own symbols are preferred, the column symbol table being the fallback. Either
  // way the pointer may be null, which the code below allows for.
  GFExprSymbols* symbols = c->symbols ? c->symbols : gfColumnSymbolTable(c);
  // The search is bounded: after 1000 taken names in a row it gives up and returns null, leaving
  // the column unnamed.
  for (int tries = 0; tries < 1000; tries++) {
    WCHAR name[32];
    qx_snprintfW(name, 32, u"obj_%lu", (unsigned long)d->name_seed++);
    // A table that does not exist counts as no clash. The seed has already moved on in the print
    // above, so a taken obj_500 is followed by a try with obj_501.
    bool taken = (c->object_index && vm_hash_find(c->object_index, name)) ||
                 (symbols && symbols->columns && vm_hash_find(symbols->columns, name));
    if (taken) continue;
    // The column's copy lives in the control's heap, since it has to outlast this Describe.
    col->name = vm_mem_strdup(c->heap, name, 0);
    if (!col->name) return nullptr;
    if (symbols) {
      GFSymbolColumn* entry = gfSymbolsColumn(symbols, column);
      // The symbol entry keeps a second copy in the symbols' own heap and group. It enters the
      // hash after its name is set, because the hash is searched by that name; an entry that
      // already has a name is left as it is.
      if (entry && !entry->name) {
        entry->name = vm_mem_strdup(symbols->heap, name, symbols->group);
        if (entry->name) vm_hash_insert(symbols->columns, entry);
      }
    }
    return col->name;
  }
  return nullptr;
}

/* ---- A scratch text ------------------------------------------------------------------------ */

struct Scratch {
  // The context supplies the heap and group in which the text grows, and receives the answer.
  // There is no destructor, so a user has to finish with answer() or take charge of text itself,
  // as update_args_text does.
  GFDescribeContext* d;
  WCHAR* text = nullptr;
  // The capacity doubles as the failure mark: gfTextFailed() tests it, and code that fails to get
  // a piece of text sets it to GF_TEXT_FAILED.
  int32_t capacity = 0, length = 0;
  void put(const WCHAR* s) {
    // A null string adds nothing, so callers can pass optional names and texts without a test of
    // their own.
    gfTextAppend(d->out_heap, d->out_group, &text, &capacity, &length, s ? s : u"");
  }
  void put_char(WCHAR ch) { gfTextAppendChar(d->out_heap, d->out_group, &text, &capacity, &length, ch); }
  void drop_last() {
    // Removes the separator left behind the last item: "a", TAB, "b", TAB becomes "a", TAB, "b".
    // With length 0 nothing is touched, which matters because text may still be null then.
    if (length > 0) text[--length] = 0;
  }
  /* answers the text as a plain answer and frees it */
  void answer() {
    // A text that could not be built whole is not answered in part; the failure is handed on to
    // the context instead.
    if (gfTextFailed(capacity)) d->capacity = GF_TEXT_FAILED;
    else gfAnswerText(d, text);
    vm_mem_free(d->out_heap, text);
    // Length and capacity keep their old values, so a Scratch is not to be filled again after it
    // has answered.
    text = nullptr;
  }
};

/* ---- Lists ------------------------------------------------------------------------------------ */

static void describe_bands(GFDescribeContext* d) {
  const GFControl* c = d->control;
  Scratch s{d};
  WCHAR name[32];
  // Pieces in front of "detail" carry their TAB behind them and pieces after it carry theirs in
  // front. That way no separator is left over at either end, whichever optional bands exist.
  if (c->background_band) s.put(u"background\t");
  GFBand* first = gfFirstHeaderBand(c);
  // The numbered form is used from two header bands on. A single header band, or none, is listed
  // as plain "header".
  if (first && first->next) {
    for (GFBand* b = first; b; b = b->next) {
      // Levels count from 0 and the names from 1, so the band of level 0 is listed as header[1].
      // header_of_level reverses this when the name is read back.
      qx_snprintfW(name, 32, u"header[%d]\t", b->level + 1);
      s.put(name);
    }
  } else {
    s.put(u"header\t");
  }
  s.put(u"detail\tsummary\tfooter");
  // Groups are numbered from 1 in chain order; the first one adds header.1 and trailer.1.
  // gfDescribeGridform walks the same chain to resolve such a number.
  int n = 1;
  for (GFGroup* g = c->groups; g; g = g->next, n++) {
    qx_snprintfW(name, 32, u"\theader.%d\ttrailer.%d", n, n);
    s.put(name);
  }
  if (c->foreground_band) s.put(u"\tforeground");
  s.answer();
}

/* Appends each object's name and a TAB (unnamed objects are named first). */
static void list_band(GFDescribeContext* d, Scratch* s, GFBand* band, bool skip_generated,
                      bool skip_crosstab) {
  // A band the control does not have adds nothing, so describe_objects passes the optional bands
  // unchecked.
  if (!band) return;
  for (GFObject* o = band->first; o; o = o->next) {
    if (skip_generated && (o->flags & GF_OF_GENERATED)) continue;
    if (skip_crosstab && o->type == GF_OBJ_CROSSTAB) continue;
    if (!o->name) gfDescribeNameObject(d, o, 0);
    // Still unnamed after the attempt: the object is passed over, so that no empty field appears
    // between two TABs.
    if (!o->name) continue;
    s->put(o->name);
    s->put_char(u'\t');
  }
}

/* The data-model columns 1 .. n-1 that are bound, named first when unnamed. */
static void list_columns(GFDescribeContext* d, Scratch* s, bool skip_shown) {
  GFTable* t = d->control->table;
  if (!t) return;
  for (int j = 1; j < t->column_count; j++) {
    GFColumn* col = &t->columns[j];
    if (col->flags & GF_COL_UNBOUND) continue;
    if (!col->name) gfDescribeNameObject(d, nullptr, j);
    if (!col->name) continue;
    // With skip_shown, a column is dropped when its object carries the same name, case ignored.
    // Otherwise the name would come twice, once for the column and once for the object in its
    // band. A column shown by an object of another name stays in the list.
    if (skip_shown && col->object && col->object->name && !lstrcmpiW(col->object->name, col->name))
      continue;
    s->put(col->name);
    s->put_char(u'\t');
  }
}

static void describe_objects(GFDescribeContext* d, bool visual_only) {
  GFControl* c = d->control;
  Scratch s{d};
  // In the rich text style the input fields and computes come from two lists of their own, read
  // ahead of the bands. A missing list counts as empty, and an item without a name is left out
  // here rather than given one.
  if (c->processing == GF_STYLE_RICHTEXT && c->richtext) {
    VmList* lists[] = {c->richtext->input_fields, c->richtext->computes};
    for (VmList* list : lists)
      for (VmListNode* n = list ? list->head : nullptr; n; n = n->next) {
        GFObject* o = (GFObject*)n->item;
        if (o && o->name) s.put(o->name), s.put_char(u'\t');
      }
  }
  // The visual list does without these: they are data-model columns that have no object of their
  // own name.
  if (!visual_only) list_columns(d, &s, true);
  // Generated objects are held back in the background, detail and foreground bands, and listed in
  // the header, footer, summary and group bands.
  list_band(d, &s, c->background_band, true, false);
  for (GFBand* b = gfFirstHeaderBand(c); b; b = b->next) list_band(d, &s, b, false, false);
  list_band(d, &s, c->detail_band, true, false);
  list_band(d, &s, c->footer_band, false, false);
  list_band(d, &s, c->summary_band, false, false);
  for (GFGroup* g = c->groups; g; g = g->next) {
    list_band(d, &s, &g->header, false, false);
    list_band(d, &s, &g->trailer, false, false);
  }
  // The foreground also holds back a crosstab object, whether or not it is flagged as generated.
  list_band(d, &s, c->foreground_band, true, true);
  // Each name was written with a TAB behind it, so one is left at the end. If nothing was listed,
  // this does nothing.
  s.drop_last();
  s.answer();
}

static void describe_table_columns(GFDescribeContext* d) {
  Scratch s{d};
  // Here a column is listed whether or not an object shows it, unlike in describe_objects.
  list_columns(d, &s, false);
  s.drop_last();
  s.answer();
}

static void describe_table_args(GFDescribeContext* d) {
  const GFTable* t = d->control->table;
  // No table, no declarations and an empty declaration list are treated alike and answer "?".
  if (!t || !t->arg_decls || t->arg_decls->count < 1) {
    gfAnswerText(d, u"?");
    return;
  }
  // Indexed by the argument type, so the words have to stay in the order of the constants from
  // GF_ARG_STRING to GF_ARG_TIME. The empty first word fills the place below them.
  static const WCHAR* words[] = {u"", u"string", u"number", u"datetime", u"date", u"time"};
  Scratch s{d};
  for (int16_t i = 0; i < t->arg_decls->count; i++) {
    const GFArgDecl* a = &t->arg_decls->items[i];
    // The line break goes in front of every argument but the first, so the text does not end with
    // one.
    if (i) s.put_char(u'\n');
    s.put(a->name);
    s.put_char(u'\t');
    // The range test guards the index into words. A type outside it leaves the name and its TAB
    // with nothing behind. A list argument named ids of type number gives ids, TAB, "numberlist".
    if (a->type >= GF_ARG_STRING && a->type <= GF_ARG_TIME) {
      s.put(words[a->type]);
      if (a->list) s.put(u"list");
    }
  }
  s.answer();
}

/* The rows of the primary buffer as text: TAB between columns, CR LF between rows. Items
 * are written as the expression engine writes a column's value (default formats); in
 * query mode the criteria rows give their texts as typed. */
static void describe_data_text(GFDescribeContext* d) {
  GFControl* c = d->control;
  GFTable* t = c->table;
  Scratch s{d};
  // Values are evaluated as expressions, which needs column symbols. Without a table or symbols
  // the loop below does not run and the text has no rows.
  GFExprSymbols* symbols = t ? (c->symbols ? c->symbols : gfColumnSymbolTable(c)) : nullptr;
  int32_t rows = t ? t->buffers[GF_PRIMARY].count : 0;
  for (int32_t r = 0; r < rows && symbols; r++) {
    if (r) s.put(u"\r\n");
    // The evaluation context is bound to one row, so it is made anew for each.
    GFEvalContext ctx = gfEvalRow(c, r);
    // The column number cannot tell whether a TAB is due, because skipped columns leave gaps. If
    // column 1 is a blob, column 2 is the first one written and must not get a TAB in front.
    bool first = true;
    for (int j = 1; j < t->column_count; j++) {
      const GFColumn* col = &t->columns[j];
      // Computed data-model columns stay in, whereas describe_syntax_data leaves them out.
      if (col->type == GF_TYPE_BLOB || (col->flags & GF_COL_UNBOUND)) continue;
      if (!first) s.put_char(u'\t');
      first = false;
      if (c->flags_a & GF_FA_QUERYMODE) {   /* criteria rows: the texts typed */
        s.put(gfQueryRowText(c, r, j));
        continue;
      }
      symbols->text = u"";
      // A reference to the one column is built as an expression, evaluated for this row and freed
      // again. If it cannot be built or evaluated the field is empty, but its TAB has been
      // written, so the fields behind it keep their places.
      GFAttrValue* root = gfColumnRefAttr(symbols, j);
      WCHAR* text = root ? gfEvalAttrText(&ctx, root) : nullptr;
      s.put(text);
      vm_mem_free(c->heap, text);
      if (root) gfExprFree(c, root);
    }
  }
  s.answer();
}

/* The rows as the data statement: data( values... ) with null, quoted texts and plain
 * numbers, dates and times. */
static void describe_syntax_data(GFDescribeContext* d) {
  GFControl* c = d->control;
  GFTable* t = c->table;
  // Works through its lifetime, which lasts to the end of the function. It therefore stands before
  // the row count is read and the rows are visited.
  GFQueryModeOut data_rows(c);            /* the data rows, not the criteria */
  Scratch s{d};
  // A row holding null, the number 5 and the text a gives: null  5,"a", with two spaces before the
  // 5, one from the null and one from the number.
  s.put(u"data(");
  int32_t rows = t ? t->buffers[GF_PRIMARY].count : 0;
  for (int32_t r = 0; r < rows; r++) {
    GFRow* row = t->buffers[GF_PRIMARY].rows[r];
    for (int j = 1; j < t->column_count; j++) {
      const GFColumn* col = &t->columns[j];
      // Columns without a value of their own to write back are passed over: computed and unbound
      // ones, and blobs, which have no text form here.
      if (gfIsBlobColumn(col) || col->compute || (col->flags & GF_COL_UNBOUND)) continue;
      // What gfItemGet hands out has to go back through gfItemRelease with the same column and
      // slot. The null path has nothing to give back.
      void* v = gfItemGet(c->heap, t, j, &row->slots[j]);
      if (!v) {
        // A null is closed by its space and gets no comma; the continue goes past the comma at the
        // end of the loop.
        s.put(u"null ");
        continue;
      }
      // Holds the short forms, whose length is bounded. Texts can be of any length, so they go
      // straight into the Scratch and use this just for their closing quote.
      WCHAR piece[96] = u"";
      switch (col->type) {
        case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP: {
          s.put_char(u'"');
          WCHAR* escaped = gfSyntaxEscape(d, (const WCHAR*)v);
          // A failed escape marks the whole text as failed, and answer() passes that on. Otherwise
          // the value would look like an empty text.
          if (!escaped) s.capacity = GF_TEXT_FAILED;
          s.put(escaped);
          vm_mem_free(d->scratch_heap, escaped);
          lstrcpyW(piece, u"\"");
          break;
        }
        case GF_TYPE_NUMBER: case GF_TYPE_DECIMAL: case GF_TYPE_REAL: case GF_TYPE_LONG:
        case GF_TYPE_ULONG: {
          /* the plain number form: the decimal text of the value */
          WCHAR number[64] = u"";
          VmDecimal value;
          // Numbers of every type are brought to a VmDecimal first, so that one routine writes
          // them. A decimal is copied as it is, the others go through a double, and a value that
          // does not convert becomes 0.
          if (col->type == GF_TYPE_DECIMAL) value = *(const VmDecimal*)v;
          else if (vm_decimal_from_double(&value, gfItemToNumber(v, col->type)) != 0)
            vm_decimal_zero(&value);
          vm_decimal_to_string(number, 64, &value);
          qx_snprintfW(piece, 96, u" %s", number);
          break;
        }
        case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
          // The stored year counts from 1900 and the month from 0: year 124, month 0, day 5 is
          // written as 2024-01-05. Microseconds follow a colon and are padded to six digits, so
          // 250 gives :000250.
          const GFDateTime* dt = (const GFDateTime*)v;
          if (col->type == GF_TYPE_DATETIME)
            qx_snprintfW(piece, 96, u"%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d:%6.6ld",
                         dt->year + 1900, dt->month + 1, dt->day, dt->hour, dt->minute, dt->second,
                         (int32_t)dt->microseconds);
          else if (col->type == GF_TYPE_DATE)
            qx_snprintfW(piece, 96, u"%4.4d-%2.2d-%2.2d", dt->year + 1900, dt->month + 1, dt->day);
          else
            qx_snprintfW(piece, 96, u"%2.2d:%2.2d:%2.2d:%6.6ld", dt->hour, dt->minute, dt->second,
                         (int32_t)dt->microseconds);
          break;
        }
        // A type without a form leaves the piece empty, so its place is marked by the comma alone.
        default: break;
      }
      // The value is released after it has been formatted, since v is read up to that point. The
      // piece is a copy and can still be written afterwards.
      gfItemRelease(c->heap, t, j, &row->slots[j], v);
      s.put(piece);
      s.put_char(u',');
    }
  }
  // The comma behind the last value is kept, unlike the last TAB in the name lists: a single value
  // 5 ends as data( 5,) with a space after the bracket.
  s.put(u") ");
  s.answer();
}

/* ---- Update methods ------------------------------------------------------------------------ */

/* The text of an update-method argument list, as the table statement reads it. */
static WCHAR* update_args_text(GFDescribeContext* d, const GFUpdateArgList* list) {
  static const WCHAR* directions[] = {u"", u"IN", u"OUT", u"INOUT"};
  Scratch s{d};
  // One argument id, bound to the original value of column id as input, comes out as ( ( "id",
  // COLUMN=("id", ORIG, IN)) ). Each argument is written with ", " behind it, and the last of
  // these is cut off after the loop.
  s.put(u"( ");
  // The escaped copy comes from the scratch heap and is freed as soon as it has been appended. A
  // failed escape marks the whole list as failed, which is tested at the end.
  auto escaped = [&](const WCHAR* text) {
    WCHAR* e = gfSyntaxEscape(d, text);
    if (!e) s.capacity = GF_TEXT_FAILED;
    s.put(e);
    vm_mem_free(d->scratch_heap, e);
  };
  for (int32_t i = 0; i < list->count; i++) {
    const GFUpdateArg* a = &list->items[i];
    s.put(u"( \"");
    escaped(a->name);
    s.put(u"\", ");
    switch (a->source) {
      case GF_UARG_COLUMN:
        s.put(u"COLUMN=(\"");
        escaped(a->column_name);
        s.put(u"\", ");
        // ORIG is the one version that is tested for; another value is written as NEW.
        s.put(a->version == GF_UARG_ORIG ? u"ORIG" : u"NEW");
        s.put(u", ");
        // A direction above INOUT falls back to the first entry, the empty word, instead of
        // reading past the table.
        s.put(directions[a->direction <= GF_UARG_INOUT ? a->direction : 0]);
        s.put(u")), ");
        break;
      case GF_UARG_COMPUTE:
        s.put(u"COMPUTE=(\"");
        escaped(a->column_name);
        s.put(u"\")), ");
        break;
      case GF_UARG_EXPRESSION: {
        s.put(u"EXPRESSION=(\"");
        // The source of the parsed expression is preferred, and the text kept beside it is the
        // fallback. With neither, the expression is written empty.
        const WCHAR* src = a->expression && a->expression->source ? a->expression->source
                                                                   : a->expression_text;
        // The source gets a further pair of quotes when it begins with a quote or contains a
        // question mark, an exclamation mark, a TAB or a line feed. Within that pair a tilde goes
        // in front of inner quotes, so "x" becomes "~"x~"".
        bool quote = src && (*src == u'"' || [&] {
          for (const WCHAR* p = src; *p; p++)
            if (*p == u'?' || *p == u'!' || *p == u'\t' || *p == u'\n') return true;
          return false;
        }());
        if (quote) s.put_char(u'"');
        for (const WCHAR* p = src; p && *p; p++) {
          if (quote && *p == u'"') s.put_char(u'~');
          s.put_char(*p);
        }
        if (quote) s.put_char(u'"');
        s.put(u"\")), ");
        break;
      }
      case GF_UARG_UNUSED: s.put(u"UNUSED), "); break;
      default: break;
    }
  }
  // Cuts the ", " behind the last argument. For an empty list the text is just the opening bracket
  // and a space, so no comma is found and the result is a pair of brackets with two spaces between
  // them.
  if (s.length >= 2 && s.text[s.length - 2] == u',') s.drop_last(), s.drop_last();
  s.put(u" )");
  // On failure the partial text is freed here and the context marked, so a null result needs no
  // further report. On success the text belongs to the caller, who frees it from the out heap.
  if (gfTextFailed(s.capacity)) {
    vm_mem_free(d->out_heap, s.text);
    d->capacity = GF_TEXT_FAILED;
    return nullptr;
  }
  return s.text;
}

static void describe_method(GFDescribeContext* d, int method, int part) {
  // The part picks what is answered: 0 the type, 1 the method's name, 2 its arguments. The method
  // is an index into the table's update methods.
  const GFTable* t = d->control->table;
  // Null when there is no table or it has no update methods. That reads as type SQL, and as "!"
  // for the name and the arguments.
  const GFUpdateMethod* m = t && t->update_methods ? &t->update_methods->methods[method] : nullptr;
  if (part == 0) {                        /* type */
    if (!m || m->type == GF_METHOD_SQL) gfAnswerText(d, u"SQL");
    else if (m->type == GF_METHOD_SP) gfAnswerText(d, u"SP");
    return;
  }
  if (part == 1) {                        /* method: in quotes, without the separator */
    if (!m || !m->name) {
      gfAnswerText(d, u"!");
      return;
    }
    WCHAR* e = gfSyntaxEscape(d, m->name);
    if (!e) {
      d->capacity = GF_TEXT_FAILED;
      return;
    }
    // Three raw pieces make up one answer, the name between its quotes. The name is escaped before
    // the first piece, so a failure leaves no lone quote behind.
    gfAnswerRaw(d, u"\"");
    gfAnswerRaw(d, e);
    gfAnswerRaw(d, u"\"");
    vm_mem_free(d->scratch_heap, e);
    return;
  }
  if (!m || !m->arguments) {
    gfAnswerText(d, u"!");
    return;
  }
  WCHAR* text = update_args_text(d, m->arguments);
  // A null text has already been reported through the context by update_args_text, so nothing is
  // answered.
  if (text) gfAnswerText(d, text);
  vm_mem_free(d->out_heap, text);
}

/* ---- Bands by name --------------------------------------------------------------------------- */

/* The header band whose level + 1 is n. */
static GFBand* header_of_level(const GFControl* c, int32_t n) {
  // The level decides, not the place in the chain: n = 2 finds the band of level 1 wherever it
  // stands. A number no band has gives null, which makes the item fail in answer_band.
  for (GFBand* b = gfFirstHeaderBand(c); b; b = b->next)
    if (b->level + 1 == n) return b;
  return nullptr;
}

// Gives two results that must be read separately. The attribute is set when the keyword is a band
// item at all, while the returned band may still be null because the control lacks it. The caller
// chooses the header band, since the keyword does not say which of several is meant.
GFBand* gfBandOfKeyword(const GFControl* c, int16_t id, GFBand* header, const WCHAR** attribute) {
  struct Entry {
    int16_t id;
    int band;                             /* 0 header, 1 detail, 2 footer, 3 summary */
    const WCHAR* attribute;
  };
  static const Entry entries[] = {
      {GFKW_GF_HEADER_HEIGHT, 0, u"height"},
      {GFKW_GF_HEADER_COLOR, 0, u"color"},
      {GFKW_GF_HEADER_POINTER, 0, u"pointer"},
      {GFKW_GF_DETAIL_HEIGHT, 1, u"height"},
      {GFKW_GF_DETAIL_COLOR, 1, u"color"},
      {GFKW_GF_DETAIL_POINTER, 1, u"pointer"},
      {GFKW_GF_FOOTER_HEIGHT, 2, u"height"},
      {GFKW_GF_FOOTER_COLOR, 2, u"color"},
      {GFKW_GF_FOOTER_POINTER, 2, u"pointer"},
      {GFKW_GF_SUMMARY_HEIGHT, 3, u"height"},
      {GFKW_GF_SUMMARY_COLOR, 3, u"color"},
      {GFKW_GF_SUMMARY_POINTER, 3, u"pointer"},
  };
  for (const Entry& e : entries)
    if (e.id == id) {
      *attribute = e.attribute;
      // The band numbers in the table above are indexes into this array, so the two orders have to
      // agree.
      GFBand* const bands[] = {header, c->detail_band, c->footer_band, c->summary_band};
      return bands[e.band];
    }
  *attribute = nullptr;
  return nullptr;
}

/* height, color or pointer of a band; 1 for another attribute. */
static int answer_band(GFDescribeContext* d, const GFBand* b, const WCHAR* attribute) {
  // A band that is missing makes the item fail without an answer.
  if (!b) return 1;
  if (!lstrcmpiW(attribute, u"height")) {
    gfAnswerNumber(d, b->height);
  } else if (!lstrcmpiW(attribute, u"color") || !lstrcmpiW(attribute, u"pointer")) {
    bool color = !lstrcmpiW(attribute, u"color");
    // The parsed attribute is used when it has a source. Otherwise the text kept for it is wrapped
    // in a temporary attribute, so that both go out through gfAnswerAttr in the same form.
    const GFAttrValue* root = color ? b->color : b->pointer;
    const WCHAR* text = color ? b->color_text : b->pointer_text;
    GFAttrValue shown{};
    shown.source = const_cast<WCHAR*>(text);
    gfAnswerAttr(d, root && root->source ? root : text ? &shown : nullptr);
  } else {
    return 1;
  }
  return 0;
}

/* gridform.header[n].attribute after "header": false when the next token is not "[". */
static bool header_index(GFDescribeContext* d, int* result) {
  VmScanner* scanner = d->scanner;
  VmToken* open = vm_scan_take(scanner, VM_TOK_PUNCT);
  // False means that nothing was consumed, and the caller goes on with "header" as a plain
  // keyword. For that reason a punctuation token other than "[" is put back below.
  if (!open) return false;
  if (qx_strcmpW(open->text, u"[")) {
    vm_scan_unget(scanner, open, VM_TOK_PUNCT);
    return false;
  }
  vm_token_release(d->scratch_heap, open);
  *result = 1;
  // The "[" has been used up, so the function returns true whatever follows. The result stays 1
  // until answer_band gives its own, which makes an incomplete item such as header[2] without an
  // attribute fail.
  VmToken* n = vm_scan_take(scanner, VM_TOK_INT);
  if (!n) return true;
  // Numbers of more than six digits become -1 without being converted, so the conversion cannot
  // overflow; 999999 is the largest one that is read.
  int32_t level = n->length > 6 ? -1 : (int32_t)qx_wtol(n->text);
  vm_token_release(d->scratch_heap, n);
  VmToken* close = vm_scan_take(scanner, VM_TOK_PUNCT);
  // Worked out before the release below, because the text belongs to the token.
  bool closed = close && !qx_strcmpW(close->text, u"]");
  vm_token_release(d->scratch_heap, close);
  if (!closed || !vm_scan_accept(scanner, VM_TOK_DOT)) return true;
  VmToken* word = vm_scan_take(scanner, VM_TOK_IDENT);
  if (!word) return true;
  *result = answer_band(d, header_of_level(d->control, level), word->text);
  vm_token_release(d->scratch_heap, word);
  return true;
}

/* The htmlgen settings by keyword; -1 when the keyword is none of them. */
static int describe_htmlgen(GFDescribeContext* d, int16_t id) {
  // Null when the control has no htmlgen settings. The cases below pick the wanted setting or
  // null, and the two situations are told apart after the switch.
  const GFHtmlGenAttrs* h = (const GFHtmlGenAttrs*)d->control->html_gen;
  const GFAttrValue* root = nullptr;
  bool answered_without = false;          /* "?" and success when there are no settings */
  switch (id) {
    case GFKW_GF_HTMLGEN_BROWSER: root = h ? h->browser : nullptr; break;
    case GFKW_GF_HTMLGEN_CLIENTEVENTS: root = h ? h->client_events : nullptr; break;
    case GFKW_GF_HTMLGEN_CLIENTVALIDATION: root = h ? h->client_validation : nullptr; break;
    case GFKW_GF_HTMLGEN_CLIENTCOMPUTEDFIELDS: root = h ? h->client_computed_fields : nullptr; break;
    case GFKW_GF_HTMLGEN_CLIENTFORMATTING: root = h ? h->client_formatting : nullptr; break;
    case GFKW_GF_HTMLGEN_CLIENTSCRIPTABLE: root = h ? h->client_scriptable : nullptr; break;
    case GFKW_GF_HTMLGEN_FIRSTONPAGE: root = h ? h->first_on_page : nullptr; break;
    case GFKW_GF_HTMLGEN_GENERATEJAVASCRIPT: root = h ? h->generate_javascript : nullptr; break;
    case GFKW_GF_HTMLGEN_HTMLVERSION: root = h ? h->html_version : nullptr; break;
    case GFKW_GF_HTMLGEN_OBJECTNAME: root = h ? h->object_name : nullptr; break;
    case GFKW_GF_HTMLGEN_PAGESIZE: root = h ? h->page_size : nullptr; break;
    case GFKW_GF_HTMLGEN_TABINDEXBASE: root = h ? h->tab_index_base : nullptr; break;
    case GFKW_GF_HTMLGEN_COMMONJSFILE: root = h ? h->common_js_file : nullptr; answered_without = true; break;
    case GFKW_GF_HTMLGEN_DATEJSFILE: root = h ? h->date_js_file : nullptr; answered_without = true; break;
    case GFKW_GF_HTMLGEN_NETSCAPELAYERS: root = h ? h->netscape_layers : nullptr; answered_without = true; break;
    case GFKW_GF_HTMLGEN_NUMBERJSFILE: root = h ? h->number_js_file : nullptr; answered_without = true; break;
    case GFKW_GF_HTMLGEN_RESOURCEBASE: root = h ? h->resource_base : nullptr; answered_without = true; break;
    case GFKW_GF_HTMLGEN_STRINGJSFILE: root = h ? h->string_js_file : nullptr; answered_without = true; break;
    case GFKW_GF_HTMLGEN_USERJSFILE: root = h ? h->user_js_file : nullptr; answered_without = true; break;
    case GFKW_GF_HTMLGEN_SELFLINK:
      root = h && h->self_link ? h->self_link->link : nullptr;
      answered_without = true;
      break;
    case GFKW_GF_HTMLGEN_SELFLINKARGS: {
      // The arguments are kept as plain text, not as an attribute, so this case answers by itself.
      const WCHAR* args = h && h->self_link ? h->self_link->args_text : nullptr;
      gfAnswerText(d, args ? args : u"?");
      return 0;
    }
    case GFKW_GF_HTMLGEN_FOURGLWEB:
      /* the settings keep no such member: the web generator is never of that kind */
      gfAnswerYesNo(d, 0);
      return 0;
    // Negative, in contrast to 0 and 1, so that gfDescribeGridform knows to go on to the next
    // group of keywords.
    default: return GF_NOT_AN_ATTRIBUTE;
  }
  // Both kinds answer "?" when there are no settings, and differ in the result: the browser item
  // then returns 1 and fails, the resource base returns 0. With settings present, a single unset
  // one goes to gfAnswerAttr as null and the item succeeds.
  if (!h) {
    gfAnswerText(d, u"?");
    return answered_without ? 0 : 1;
  }
  gfAnswerAttr(d, root);
  return 0;
}

// One writer serves all controls. Until one is set, or after null is set, the HTML page items
// fail.
static GFHtmlPageWriter html_page_writer = nullptr;

void gfSetHtmlPageWriter(GFHtmlPageWriter writer) { html_page_writer = writer; }
GFHtmlPageWriter gfGetHtmlPageWriter(void) { return html_page_writer; }
// Stored and handed out here; describe_html_page works with the writer alone.
static GFHtmlPageStreamer html_page_streamer = nullptr;

void gfSetHtmlPageStreamer(GFHtmlPageStreamer streamer) { html_page_streamer = streamer; }
GFHtmlPageStreamer gfGetHtmlPageStreamer(void) { return html_page_streamer; }

/* DATA.HTML (the page), DATA.HTMLTABLE (the page without input controls) and
 * HTMLTABLE.STYLESHEET (the head part of the latter): written by the HTML layer in the
 * control's heap; the item fails without one or when the page could not be made. */
static int describe_html_page(GFDescribeContext* d, GFControl* c, int16_t id) {
  if (!html_page_writer) return 1;
  WCHAR* head = nullptr;
  WCHAR* body = nullptr;
  int32_t head_capacity = 0, head_length = 0, body_capacity = 0, body_length = 0;
  // The mode is 0 for the page and 1 for the other two items. Those two share a single run and
  // differ in the part that is answered, the head for the stylesheet and the body for the table.
  int answer = html_page_writer(c, id == GFKW_GF_DATA_HTML ? 0 : 1, 0, c->heap, 0, &head, &head_capacity,
                                &head_length, &body, &body_capacity, &body_length);
  // A zero result is not enough: either text may have run out of memory while growing, which shows
  // in its capacity.
  bool failed = answer != 0 || gfTextFailed(head_capacity) || gfTextFailed(body_capacity);
  if (!failed) {
    gfAnswerRaw(d, id == GFKW_GF_HTMLTABLE_STYLESHEET ? head : body);   /* no LF separator */
  }
  // Both texts are freed on success and on failure alike, because the writer may have filled one
  // before it failed.
  if (head) vm_mem_free(c->heap, head);
  if (body) vm_mem_free(c->heap, body);
  return failed ? 1 : 0;
}

static int describe_htmltable(GFDescribeContext* d, int16_t id) {
  const GFHtmlTableAttrs* h = (const GFHtmlTableAttrs*)d->control->html_table;
  const GFAttrValue* root;
  switch (id) {
    case GFKW_GF_HTMLTABLE_BORDER: root = h ? h->border : nullptr; break;
    case GFKW_GF_HTMLTABLE_CELLPADDING: root = h ? h->cell_padding : nullptr; break;
    case GFKW_GF_HTMLTABLE_CELLSPACING: root = h ? h->cell_spacing : nullptr; break;
    case GFKW_GF_HTMLTABLE_GENERATECSS: root = h ? h->generate_css : nullptr; break;
    case GFKW_GF_HTMLTABLE_NOWRAP: root = h ? h->nowrap : nullptr; break;
    case GFKW_GF_HTMLTABLE_WIDTH: root = h ? h->width : nullptr; break;
    default: return GF_NOT_AN_ATTRIBUTE;
  }
  // Without settings the item fails and answers nothing, unlike the htmlgen items, which answer
  // "?" as well.
  if (!h) return 1;
  gfAnswerAttr(d, root);
  return 0;
}

/* The crosstab object of the control (in any band), or NULL. */
static GFCrosstabObject* crosstab_object(GFControl* c) {
  // The first crosstab found in this order is taken. Header, footer and group bands are not
  // searched.
  GFBand* bands[] = {c->foreground_band, c->detail_band, c->summary_band, c->background_band};
  for (GFBand* b : bands)
    for (GFObject* o = b ? b->first : nullptr; o; o = o->next)
      if (o->type == GF_OBJ_CROSSTAB) return (GFCrosstabObject*)o;
  return nullptr;
}

/* The sort keys: each key's text with " D" or " A", ", " between them. */
static void describe_sort(GFDescribeContext* d) {
  const GFTable* t = d->control->table;
  GFSortKeys* keys = t ? t->sort_criteria : nullptr;
  // Parsed keys are preferred. Two keys, name ascending and id descending, answer "name A, id D".
  if (keys && keys->count > 0) {
    Scratch s{d};
    for (int16_t i = 0; i < keys->count; i++) {
      const GFSortKey* k = &gfSortKeyItems(keys)[i];
      if (i) s.put(u", ");
      s.put(k->root && k->root->source ? k->root->source : u"");
      s.put(k->descending ? u" D" : u" A");
    }
    s.answer();
    return;
  }
  /* not parsed yet: the keys as the table statement kept them */
  gfAnswerText(d, t && t->sort_text && *t->sort_text ? t->sort_text : u"?");
}

/* What the control's heap holds: storage its total, storagefull every figure. A figure past
 * the 32-bit range answers the largest one. Fails without a heap. */
static int describe_storage(GFDescribeContext* d, GFControl* c, int16_t id) {
  VmHeapStats stats{};
  if (vm_heap_stats(c->heap, &stats) != 0) return 1;
  // The heap counts in size_t and the answer is a 32-bit number, so a plain cast could turn a
  // large heap into a negative figure.
  auto figure = [](size_t n) { return (int32_t)(n > INT32_MAX ? INT32_MAX : n); };
  if (id == GFKW_GF_STORAGE) {
    gfAnswerNumber(d, figure(stats.total));
    return 0;
  }
  // Large enough for the longest case: 26 characters of labels and commas, four figures of at most
  // ten digits and the terminator make 67.
  WCHAR text[80];
  qx_snprintfW(text, 80, u"Total:%d,Count:%d,Alloc:%d,Free:%d", figure(stats.total),
               figure(stats.count), figure(stats.alloc), figure(stats.free));
  gfAnswerText(d, text);
  return 0;
}

/* A scroll position, maximum or split of the layout, in control units. */
static int32_t scroll_state(GFControl* c, int16_t id) {
  const GFLayout* l = c->layout;
  // There is no scroll state before a layout exists, so the answer is 0.
  if (!l) return 0;
  switch (id) {
    // This position is returned as gfGetVScrollPosition gives it. The other values are kept in
    // pixels and converted here, with the vertical or horizontal scale.
    case GFKW_GF_VERTICALSCROLLPOSITION: return gfGetVScrollPosition(c);
    case GFKW_GF_VERTICALSCROLLMAXIMUM: return gfPixelsToUnitsY(c, gfWindowTarget(c), l->vertical_range);
    case GFKW_GF_HORIZONTALSCROLLPOSITION: return gfPixelsToUnitsX(c, gfWindowTarget(c), l->left_pane_position);
    case GFKW_GF_HORIZONTALSCROLLPOSITION2: return gfPixelsToUnitsX(c, gfWindowTarget(c), l->right_pane_position);
    case GFKW_GF_HORIZONTALSCROLLMAXIMUM: return gfPixelsToUnitsX(c, gfWindowTarget(c), l->left_pane_range);
    case GFKW_GF_HORIZONTALSCROLLMAXIMUM2: return gfPixelsToUnitsX(c, gfWindowTarget(c), l->right_pane_range);
    // The caller passes the scroll keywords alone, so the one left over for the default is the
    // split position.
    default: return gfPixelsToUnitsX(c, gfWindowTarget(c), l->split_position);
  }
}

/* ---- The reader ----------------------------------------------------------------------------- */

/* The grid columns in column order, TAB between them: a column object's column number, a
 * compute's compute id; "?" without a grid column table (built first for a grid style). */
static void describe_grid_columns(GFDescribeContext* d, GFControl* c) {
  // Has to come before the read of grid_columns, since the layout may build that table.
  gfSpreadSheetLayout(c);
  GFGridColumnTable* t = c->grid_columns;
  if (!t) {
    gfAnswerText(d, u"?");
    return;
  }
  std::u16string text;
  for (int i = 0; i < t->entry_count; i++) {
    GFObject* o = t->entries[i].object;
    // An entry that is not a column object is taken to be a compute, so entries may hold these two
    // types alone. Column 3 followed by compute 1 gives 3, TAB, 1; the answer does not show which
    // kind a number is.
    int id = o->type == GF_OBJ_COLUMN ? ((GFColumnObject*)o)->column_id : ((GFComputeObject*)o)->compute_id;
    WCHAR number[16];
    qx_snprintfW(number, 16, u"%d", id);
    if (i > 0) text += u'\t';
    text += number;
  }
  gfAnswerText(d, text.c_str());
}

// Returns 0 when the item succeeds and 1 when it fails. An index or group number is first split
// off the keyword, which is then offered to the htmlgen items, the htmltable items, the band
// items, the descriptor rows and the switch, in that order. The first to know it settles the
// answer, so a switch case for a keyword taken earlier is not reached.
int gfDescribeGridform(GFDescribeContext* d, const WCHAR* attribute) {
  GFControl* c = d->control;
  GFTable* t = c->table;
  WCHAR keyword[GF_DESCRIBE_NAME_MAX + 1];
  // Works on a copy because the keyword is cut into pieces below. A longer attribute is truncated
  // to GF_DESCRIBE_NAME_MAX characters.
  lstrcpynW(keyword, attribute, GF_DESCRIBE_NAME_MAX + 1);
  if (!qx_strcmpW(keyword, u"header")) {
    int result = 1;
    // Handles header[2].height, where the index stands between the band and the attribute and is
    // still in the scanner. Without a "[" the plain keyword goes on to the lookup.
    if (header_index(d, &result)) return result;
  }
  /* "header.2.height": the part from the dot before a digit on; "header.color[2]": n */
  const WCHAR* part = nullptr;
  int32_t index = 0;
  bool indexed = false;
  // A dot before a digit splits the copy in place: header.2.height leaves "header" as the keyword
  // and "2.height" as the part. Dots before letters belong to the keyword.
  for (WCHAR* p = keyword; *p; p++)
    if (*p == u'.' && p[1] >= u'0' && p[1] <= u'9') {
      *p = 0;
      part = p + 1;
      break;
    }
  // For header.color[2] the index becomes 2 and the keyword is cut back to header.color, the form
  // the keyword table holds.
  if (!part && gfBandNameIndex(keyword, &index)) {
    indexed = true;
    for (WCHAR* p = keyword; *p; p++)
      if (*p == u'[') *p = 0;
  }
  int16_t id = gfKeywordLookup(keyword, gfKwGridform, gfKwGridformCount);
  if (id < 0) return 1;
  // A group number makes sense for group headers and trailers alone, so something like detail.2
  // fails here instead of being answered as if the number were not there.
  if (part && id != GFKW_GF_HEADER && id != GFKW_GF_TRAILER) return 1;
  if (indexed && id != GFKW_GF_HEADER_COLOR && id != GFKW_GF_HEADER_HEIGHT &&
      id != GFKW_GF_HEADER_POINTER)
    return 1;
  // Stays 0 when no number is given, so table.crosstabdata without brackets answers the first
  // entry.
  int32_t entry = 0;
  if (vm_scan_accept(d->scanner, VM_TOK_LPAREN) && id == GFKW_GF_TABLE_CROSSTABDATA) {
    VmToken* n = vm_scan_take(d->scanner, VM_TOK_INT);
    if (!n) return 1;
    // An overlong number becomes -1, which the range test at the answer turns into "?".
    entry = n->length > 6 ? -1 : (int32_t)qx_wtol(n->text);
    vm_token_release(d->scratch_heap, n);
    if (!vm_scan_accept(d->scanner, VM_TOK_RPAREN)) return 1;
  }
  int r = describe_htmlgen(d, id);
  if (r < 0) r = describe_htmltable(d, id);
  if (r >= 0) return r;
  // Without an index the first header band of the chain is meant.
  GFBand* header = indexed ? header_of_level(c, index) : gfFirstHeaderBand(c);
  const WCHAR* band_attribute = nullptr;
  GFBand* band = gfBandOfKeyword(c, id, header, &band_attribute);
  // The attribute is tested, not the band: a band item whose band is missing has to fail here and
  // not go on to the rows and the switch.
  if (band_attribute) return answer_band(d, band, band_attribute);
  /* the statement's settings, in the form of their rows */
  const GFAttrDesc* row = gfAttrFind(&gfGridformRows, id);
  // Rows marked GF_AA_NONE have no answer form of their own. They go on to the switch, which
  // answers some of them by hand and lets the rest fail.
  if (row && row->answer != GF_AA_NONE) return gfDescribeAnswerRow(d, row, c, nullptr);
  switch (id) {
    case GFKW_GF_ATTRIBUTES: gfDescribeAttrNames(d, gfKwGridform, gfKwGridformCount, 1); return 0;
    case GFKW_GF_BANDS: describe_bands(d); return 0;
    case GFKW_GF_OBJECTS: describe_objects(d, false); return 0;
    case GFKW_GF_VISUALOBJECTS: describe_objects(d, true); return 0;
    case GFKW_GF_TABLE_COLUMNS: describe_table_columns(d); return 0;
    case GFKW_GF_TABLE_ARGUMENTS: describe_table_args(d); return 0;
    case GFKW_GF_DATA: describe_data_text(d); return 0;
    case GFKW_GF_SYNTAX_DATA: describe_syntax_data(d); return 0;
    // A nonzero result of the generator is turned into 1, the failure value used here.
    case GFKW_GF_SYNTAX: return gfGenerateSyntax(d) != 0;
    // These succeed without adding an answer.
    case GFKW_GF_DATA_XML: case GFKW_GF_STORAGEPAGESIZE: return 0;
    case GFKW_GF_TYPE: case GFKW_GF_NAME: gfAnswerText(d, u"gridform"); return 0;
    /* settings this build keeps nowhere: the state they stand for is off */
    case GFKW_GF_PRINT_CLIPTEXT: gfAnswerYesNo(d, c->flags_c & GF_FC_PRINT_CLIPTEXT); return 0;
    case GFKW_GF_SYNTAX_MODIFIED: gfAnswerYesNo(d, c->state & GF_ST_SYNTAX_MODIFIED); return 0;
    case GFKW_GF_NESTED: gfAnswerYesNo(d, 0); return 0;
    case GFKW_GF_PRINT_OVERRIDEPRINTJOB: gfAnswerYesNo(d, c->flags_b & GF_FB_OVERRIDE_PRINTJOB); return 0;
    case GFKW_GF_PRINT_PREVIEW_RULERS: gfAnswerYesNo(d, c->state & GF_ST_PREVIEW_RULERS); return 0;
    case GFKW_GF_READONLY: gfAnswerYesNo(d, c->state & GF_ST_READ_ONLY); return 0;
    case GFKW_GF_SHOWDEFINITION: gfAnswerYesNo(d, c->state & GF_ST_NAME_DISPLAY); return 0;
    case GFKW_GF_HELP_COMMAND: gfAnswerNumber(d, c->help_command); return 0;
    // The text is found by the distance from GFKW_GF_HELP_FILE, the first index being 0. The
    // keywords therefore have to be consecutive as well as in order; one added in between needs
    // its text at the same place.
    case GFKW_GF_HELP_FILE: case GFKW_GF_HELP_TYPEID: case GFKW_GF_HELP_TYPEID_IMPORTFILE:
    case GFKW_GF_HELP_TYPEID_RETRIEVE_ARGUMENT: case GFKW_GF_HELP_TYPEID_RETRIEVE_CRITERIA:
    case GFKW_GF_HELP_TYPEID_SAVEAS: case GFKW_GF_HELP_TYPEID_SETCROSSTAB:
    case GFKW_GF_HELP_TYPEID_SETFILTER: case GFKW_GF_HELP_TYPEID_SETSORT:
    case GFKW_GF_HELP_TYPEID_SETSORTEXPR:
      /* the keywords are in the order of GFHelpText */
      gfAnswerText(d, c->help_texts[id - GFKW_GF_HELP_FILE]);
      return 0;
    case GFKW_GF_SPARSE: gfAnswerText(d, c->sparse_names ? c->sparse_names : u""); return 0;
    case GFKW_GF_QUERYMODE: gfAnswerYesNo(d, (c->flags_a & GF_FA_QUERYMODE) != 0); return 0;
    case GFKW_GF_QUERYSORT: gfAnswerYesNo(d, (c->flags_b & GF_FB_QUERYSORT) != 0); return 0;
    case GFKW_GF_RETRIEVE_ASNEEDED: gfAnswerYesNo(d, t && (t->flags & GF_TF_ASNEEDED)); return 0;
    case GFKW_GF_TABLE_UPDATEKEYINPLACE:
      gfAnswerYesNo(d, t && (t->flags & GF_TF_UPDATEKEYINPLACE));
      return 0;
    case GFKW_GF_TABLE_UPDATEWHERE: gfAnswerNumber(d, t ? t->update_where : 0); return 0;
    case GFKW_GF_DETAIL_HEIGHT_AUTOSIZE:
      gfAnswerYesNo(d, c->detail_band && c->detail_band->height_autosize);
      return 0;
    case GFKW_GF_COLUMN_COUNT: {
      // Counts by the rule list_columns uses: from column 1 on, without the unbound ones. With a
      // column_count of 4 and column 2 unbound the answer is 2.
      int32_t n = 0;
      for (int j = 1; t && j < t->column_count; j++)
        if (!(t->columns[j].flags & GF_COL_UNBOUND)) n++;
      gfAnswerNumber(d, n);
      return 0;
    }
    // A stored 0 stands for no zoom set and is answered as 100; the preview zoom below follows the
    // same rule.
    case GFKW_GF_ZOOM: gfAnswerNumber(d, c->zoom ? c->zoom : 100); return 0;
    case GFKW_GF_PRINT_PREVIEW_ZOOM: gfAnswerNumber(d, c->preview_zoom ? c->preview_zoom : 100); return 0;
    /* bands */
    case GFKW_GF_HEADER: case GFKW_GF_TRAILER: {
      // A bare header or trailer names no group and no attribute, so it fails.
      if (!part) return 1;
      const WCHAR* dot = part;
      while (*dot && *dot != u'.') dot++;
      // The number needs an attribute behind it: "2.height" goes on, while "2" alone fails.
      if (!*dot) return 1;
      int32_t n = (int32_t)qx_wtol(part);
      GFGroup* g = c->groups;
      // Takes n - 1 steps along the chain, so 2 ends at the second group. A number past the last
      // group runs off the chain and fails.
      for (int32_t k = 1; g && k < n; k++) g = g->next;
      if (!g) return 1;
      return answer_band(d, id == GFKW_GF_HEADER ? &g->header : &g->trailer, dot + 1);
    }
    case GFKW_GF_HEADER_TEXT: case GFKW_GF_DETAIL_TEXT: case GFKW_GF_FOOTER_TEXT: {
      // Outside the rich text style, or with an empty text, the item succeeds without an answer.
      const GFRichTextSettings* rt = c->processing == GF_STYLE_RICHTEXT ? c->richtext : nullptr;
      const WCHAR* text = !rt ? nullptr
                          : id == GFKW_GF_HEADER_TEXT ? rt->header_text
                          : id == GFKW_GF_DETAIL_TEXT ? rt->detail_text
                                                      : rt->footer_text;
      if (text && *text) gfAnswerEscaped(d, text);
      return 0;
    }
    case GFKW_GF_POINTER: {
      // Follows the same order as answer_band: the parsed pointer first, then the kept text in a
      // temporary attribute, then null.
      GFAttrValue shown{};
      shown.source = c->pointer_text;
      gfAnswerAttr(d, c->pointer && c->pointer->source ? c->pointer : c->pointer_text ? &shown : nullptr);
      return 0;
    }
    /* the data model */
    case GFKW_GF_TABLE_SELECT: case GFKW_GF_TABLE_SQLSELECT: case GFKW_GF_TABLE_PROCEDURE:
    case GFKW_GF_TABLE_SELECT_ATTRIBUTE: {
      // Each item fits one kind of data source. Asking for the select of a table fed by a
      // procedure, or the reverse, leaves the text null and answers "!".
      int wanted = id == GFKW_GF_TABLE_PROCEDURE ? GF_SOURCE_PROCEDURE : GF_SOURCE_RETRIEVE;
      if (id == GFKW_GF_TABLE_SELECT_ATTRIBUTE && t && t->data_source == GF_SOURCE_UNBOUND) {
        gfAnswerText(d, u"?");
        return 0;
      }
      /* the select as GetSQLSelect reads it (criteria merged, painter syntax as SQL where the
         attached database converts it); the others with the criteria merged as they are */
      bool select = id == GFKW_GF_TABLE_SELECT || id == GFKW_GF_TABLE_SQLSELECT;
      // Whichever call fills this, the text comes from the control's heap and is freed once it has
      // been answered.
      WCHAR* text = nullptr;
      if (t && t->data_source == wanted && select && gfGetSQLSelect(c, &text) != 0) text = nullptr;
      else if (t && t->data_source == wanted && !select) text = gfRetrieveTextWithArgs(d, 1);
      if (!text) gfAnswerText(d, u"!");
      else if (id == GFKW_GF_TABLE_SELECT_ATTRIBUTE) gfAnswerText(d, text);
      else gfAnswerEscaped(d, text);
      vm_mem_free(c->heap, text);
      return 0;
    }
    case GFKW_GF_TABLE_DELETE_TYPE: describe_method(d, GF_METHOD_DELETE, 0); return 0;
    case GFKW_GF_TABLE_INSERT_TYPE: describe_method(d, GF_METHOD_INSERT, 0); return 0;
    case GFKW_GF_TABLE_UPDATE_TYPE: describe_method(d, GF_METHOD_UPDATE, 0); return 0;
    case GFKW_GF_TABLE_DELETE_METHOD: describe_method(d, GF_METHOD_DELETE, 1); return 0;
    case GFKW_GF_TABLE_INSERT_METHOD: describe_method(d, GF_METHOD_INSERT, 1); return 0;
    case GFKW_GF_TABLE_UPDATE_METHOD: describe_method(d, GF_METHOD_UPDATE, 1); return 0;
    case GFKW_GF_TABLE_DELETE_ARGUMENTS: describe_method(d, GF_METHOD_DELETE, 2); return 0;
    case GFKW_GF_TABLE_INSERT_ARGUMENTS: describe_method(d, GF_METHOD_INSERT, 2); return 0;
    case GFKW_GF_TABLE_UPDATE_ARGUMENTS: describe_method(d, GF_METHOD_UPDATE, 2); return 0;
    case GFKW_GF_TABLE_SORT: describe_sort(d); return 0;
    case GFKW_GF_TABLE_FILTER: case GFKW_GF_TABLE_LANGUAGE: case GFKW_GF_TABLE_UPDATETABLE:
    case GFKW_GF_OLE_CLIENT_CLASS: case GFKW_GF_OLE_CLIENT_NAME: {
      // The five items share one rule: a text that exists is answered escaped, a missing one or a
      // missing table answers "?".
      const WCHAR* text = !t ? nullptr
                          : id == GFKW_GF_TABLE_FILTER ? t->filter_text
                          : id == GFKW_GF_TABLE_LANGUAGE ? t->language
                          : id == GFKW_GF_TABLE_UPDATETABLE ? t->update_table
                          : id == GFKW_GF_OLE_CLIENT_CLASS ? t->ole_client_class
                                                           : t->ole_client_name;
      if (text) gfAnswerEscaped(d, text);
      else gfAnswerText(d, u"?");
      return 0;
    }
    case GFKW_GF_TABLE_DATA_STORAGE:
      gfAnswerText(d, t && t->storage_mode == GF_STORAGE_DISK ? u"disk" : u"memory");
      return 0;
    case GFKW_GF_TABLE_CROSSTABDATA: {
      const GFTextList* list = t ? t->crosstab_data : nullptr;
      // Covers a missing list, an entry past its end and the -1 of an overlong number; they all
      // answer "?".
      const WCHAR* text = list && entry >= 0 && entry < list->count ? list->items[entry] : nullptr;
      gfAnswerText(d, text ? text : u"?");
      return 0;
    }
    case GFKW_GF_LABEL_SHAPE: {
      const GFAttrDesc* shape = gfAttrFind(&gfGridformRows, GFKW_GF_LABEL_SHAPE);
      gfAnswerText(d, gfAttrWordOf(shape, gfAttrGetInt(shape, c)));
      return 0;
    }
    case GFKW_GF_TABLE_GRIDCOLUMNS: describe_grid_columns(d, c); return 0;
    /* where the rows are: the layout's scroll state, in control units (0 before any) */
    case GFKW_GF_HORIZONTALSCROLLPOSITION: case GFKW_GF_HORIZONTALSCROLLPOSITION2:
    case GFKW_GF_HORIZONTALSCROLLSPLIT: case GFKW_GF_HORIZONTALSCROLLMAXIMUM:
    case GFKW_GF_HORIZONTALSCROLLMAXIMUM2: case GFKW_GF_VERTICALSCROLLMAXIMUM:
    case GFKW_GF_VERTICALSCROLLPOSITION:
      gfAnswerNumber(d, scroll_state(c, id));
      return 0;
    case GFKW_GF_FIRSTROWONPAGE: case GFKW_GF_LASTROWONPAGE: {
      int32_t count = t ? t->buffers[GF_PRIMARY].count : 0;
      int32_t edge_row = !t ? 0 : id == GFKW_GF_FIRSTROWONPAGE ? t->first_row_on_display
                                                                : t->last_row_on_display;
      // Display rows count from 0 and the answer from 1, held between 0 and the row count. With 5
      // rows, an edge row of 9 answers 5 and one of -1 answers 0; with no rows the answer is 0.
      int32_t n = edge_row + 1;
      if (n > count) n = count;
      if (n < 0) n = 0;
      gfAnswerNumber(d, n);
      return 0;
    }
    case GFKW_GF_CROSSTAB_COLUMNS: case GFKW_GF_CROSSTAB_ROWS: case GFKW_GF_CROSSTAB_VALUES:
    case GFKW_GF_CROSSTAB_SOURCENAMES: {
      GFCrosstabObject* x = crosstab_object(c);
      // Without a crosstab object in the searched bands the item fails.
      if (!x) return 1;
      if (id == GFKW_GF_CROSSTAB_SOURCENAMES) gfAnswerText(d, x->source_names);
      else gfAnswerAttr(d, id == GFKW_GF_CROSSTAB_COLUMNS ? x->columns
                           : id == GFKW_GF_CROSSTAB_ROWS  ? x->rows
                                                          : x->values);
      return 0;
    }
    case GFKW_GF_EXPORT_XML_USETEMPLATE: {  /* of the export.xml templates; none: "?", fails */
      const GFXmlTemplateList* list = c->export_xml;
      if (!list) {
        gfAnswerText(d, u"?");
        return 1;
      }
      GFAttrValue shown{};
      shown.source = list->use_template;
      // A template list with no template in use adds no answer but still succeeds; the failure
      // above is for a control with no list.
      if (list->use_template) gfAnswerAttr(d, &shown);
      return 0;
    }
    case GFKW_GF_PRINTER: gfAnswerText(d, c->printer ? c->printer : u"?"); return 0;
    case GFKW_GF_STORAGE: case GFKW_GF_STORAGEFULL: return describe_storage(d, c, id);
    case GFKW_GF_SELECTED: case GFKW_GF_SELECTED_DATA: {  /* the cell selection, its values */
      // Both texts are made for this call in the control's heap and freed after the answer.
      WCHAR* text = id == GFKW_GF_SELECTED ? gfSelectionText(c) : gfSelectedDataText(c);
      gfAnswerText(d, text);
      vm_mem_free(c->heap, text);
      return 0;
    }
    case GFKW_GF_DATA_HTML: case GFKW_GF_DATA_HTMLTABLE: case GFKW_GF_HTMLTABLE_STYLESHEET:
      return describe_html_page(d, c, id);
    /* answered by subsystems this build does not have: the item fails */
    case GFKW_GF_CROSSTAB_STATICMODE:
    /* refused by Describe (so are the rows that give no answer form) */
    case GFKW_GF_QUERYCLEAR:
    default:
      return 1;
  }
}
