/* syngen_table.cpp - the data part of a generated definition: the table statement from a
 * described SELECT (types, keys, updatability, names, validation rules and code tables of
 * the catalog), the arguments, and the attribute texts of column, heading and total objects. */
#include <string.h>

#include <string>

#include "props/syngen.h"
#include "syntax/attr_tables.h"

// Writes the data part and the attribute texts of a generated definition into the output buffer of
// the context. gfSyngenTable has the SELECT described through the transaction, takes the column
// descriptors from it, decides whether the result can be updated, and then writes one entry per
// column followed by the SQL, the update table, the arguments and the sort. The context carries
// the shared state: table_count and column_count are set there first, because the naming of
// objects reads them, and used_names collects the names already given. Edit styles, code tables
// and column widths also depend on c->query, which swaps some edit styles for ones that suit
// entering criteria. The remaining functions write the font, colour and edit attributes of single
// objects.
std::vector<VmColumnDescriptor*> gfSyngenColumns(GFSyngenContext* c) {
  std::vector<VmColumnDescriptor*> out;
  if (!c->trans || !c->trans->descriptors) return out;
  for (VmListNode* n = c->trans->descriptors->head; n; n = n->next) out.push_back((VmColumnDescriptor*)n->item);
  return out;
}

// Decides both the real() conversion in validation rules and the "0" initial value, so a type
// added here changes both.
bool gfSyngenNumericType(int t) {
  return (t >= 3 && t <= 6) || t == 11 || t == 16 || t == 17 || (t >= 19 && t <= 22);
}
// A column that fails this test gets neither update=yes nor a place in the where clause, and as a
// key column it makes the whole table read-only.
bool gfSyngenComparable(int t) { return t != VM_DBT_CHAR_NOWHERE; }
static bool character_type(int t) { return t == 1 || t == 2 || t == 14; }

/* The type word of a table column, false for a type the definition cannot hold. */
static bool column_type(GFSyngenContext* c, const VmColumnDescriptor* d) {
  switch (d->db_type) {
    // The described length counts one more than the characters written, so a length of 11 becomes
    // char(10).
    case 1: case 2: case 14: gfSyngenFormat(c, u"char(%ld)", d->length - 1); return true;
    case 3: case 16: gfSyngenAppend(c, u"number"); return true;
    case 4: case 17: gfSyngenFormat(c, u"decimal(%d)", d->decimals); return true;
    case 5: case 6: case 11: case 22: gfSyngenAppend(c, u"long"); return true;
    case 7: gfSyngenAppend(c, u"date"); return true;
    case 8: gfSyngenAppend(c, u"time"); return true;
    case 9: gfSyngenAppend(c, u"datetime"); return true;
    case 18: gfSyngenAppend(c, u"timestamp"); return true;
    case 19: case 20: gfSyngenAppend(c, u"ulong"); return true;
    case 21: gfSyngenAppend(c, u"real"); return true;
    // Types such as 10, 12 and 13 end here, and gfSyngenTable then stops with an error that names
    // the column.
    default: return false;
  }
}

/* ---- Names --------------------------------------------------------------------------- */

static const WCHAR* name_key(const void* entry) { return (const WCHAR*)entry; }

// Writes the name attribute of an object and records the name so that later objects do not repeat
// it. When the name is taken, always decides: zero leaves the object without a name attribute,
// nonzero asks for a variant. In the crosstab style a taken name is left out in either case.
void gfSyngenObjectName(GFSyngenContext* c, const VmColumnDescriptor* column, int suffix, int index, int position,
                        int always) {
  // With qualify_names set, the name generator is told of at least two tables even when the SELECT
  // reads one.
  int tables = c->qualify_names && c->table_count < 2 ? 2 : c->table_count;
  WCHAR* name = gfGenTableName(c->heap, c->group, suffix, index, c->rows_per_detail, column, tables,
                               c->style == GF_SG_CROSSTAB, position);
  if (!name) return;
  // The hash is made on first use and sized from column_count, three slots per column, so
  // column_count should be set before the first name is written. It stores the string pointers
  // themselves, which is why names come from the same group as the hash.
  if (!c->used_names) {
    c->used_names = vm_hash_create((uint32_t)gfHashSize(3 * (c->column_count > 0 ? c->column_count : 1)), name_key, 1, 0,
                              c->heap, c->group);
    c->name_counter = 1;
  }
  if (c->used_names && vm_hash_find(c->used_names, name)) {
    if (!always || c->style == GF_SG_CROSSTAB) return;
    WCHAR* variant = gfUniqueName(c->heap, c->used_names, c->group, name, 0);
    if (variant) {
      vm_hash_insert(c->used_names, variant);
      name = variant;
    } else {
      // Fallback when no variant could be made: the running counter is appended, so "id" becomes
      // "id_1" the first time and the next fallback, whatever its name, gets _2.
      WCHAR counted[300];
      qx_snprintfW(counted, 300, u"%s_%d", name, (int)c->name_counter++);
      name = vm_mem_strdup(c->heap, counted, c->group);
      if (!name) return;
    }
  } else if (c->used_names) {
    vm_hash_insert(c->used_names, name);
  }
  gfSyngenFormat(c, u" name=%s ", name);
}

/* ---- Validation --------------------------------------------------------------------- */

/* The value placeholder of a validation text for a column type; NULL: no validation. */
static const WCHAR* placeholder(int db_type, bool message) {
  // A message only shows what the user typed, so it takes the plain text for any column type,
  // while a rule needs the value converted to the type of the column.
  if (message || character_type(db_type)) return u" gettext() ";
  if (gfSyngenNumericType(db_type)) return u" real(gettext()) ";
  if (db_type == 7) return u" date(gettext()) ";
  if (db_type == 8) return u" time(gettext()) ";
  if (db_type == 9) return u" datetime(gettext()) ";
  // Types without a conversion, such as the timestamp type 18, return NULL here, and
  // write_validation then drops the rule and the message together.
  return nullptr;
}

/* Converts a catalog rule text: "@name" outside quotes becomes the typed value of the
 * edited text; quotes and tildes get the tildes the object syntax needs. */
static void convert_rule(GFSyngenContext* c, const WCHAR* text, const WCHAR* value) {
  // Holds the quote character of the string being copied, 0 outside strings. As an example, @qty >
  // "a" for a numeric column becomes real(gettext()) > ~"a~", with the blanks of the placeholder
  // around the call.
  WCHAR quote = 0;
  for (const WCHAR* p = text; *p; p++) {
    WCHAR ch = *p;
    // The letter after "@" is required, so a lone "@" or one followed by a digit is copied as it
    // stands, as is any "@" inside quotes.
    if (!quote && ch == u'@' && ((p[1] >= u'a' && p[1] <= u'z') || (p[1] >= u'A' && p[1] <= u'Z'))) {
      p++;
      // The scan looks one character ahead and stops on the last character of the name, because
      // the loop's own p++ steps past it. Testing p[1] first also matters: qx_strchrW would find
      // the terminator in its set and run past the end of the text.
      while (p[1] && (qx_strchrW(u"_$", p[1]) || (p[1] >= u'0' && p[1] <= u'9') || (p[1] >= u'a' && p[1] <= u'z') ||
                      (p[1] >= u'A' && p[1] <= u'Z')))
        p++;
      gfSyngenAppend(c, value);
    } else if (!quote && ch == u'~' && (p[1] == u'"' || p[1] == u'\'')) {
      // A quote already escaped in the rule needs both characters escaped again: ~" turns into
      // ~~~". The quote is consumed here, so it does not open a string.
      gfSyngenAppend(c, u"~~~");
      gfTextAppendChar(c->heap, c->out_group, &c->text, &c->capacity, &c->length, *++p);
    } else if (ch == u'"' || ch == u'\'' || (quote && ch == u'~')) {
      gfTextAppendChar(c->heap, c->out_group, &c->text, &c->capacity, &c->length, u'~');
      gfTextAppendChar(c->heap, c->out_group, &c->text, &c->capacity, &c->length, ch);
      // Only the character that opened a string closes it. In "it's" the apostrophe is escaped but
      // the state stays at the double quote, so an "@" after it is still plain text.
      if (!quote && ch != u'~') quote = ch;
      else if (quote == ch) quote = 0;
    } else if (ch == u'\r' || ch == u'\n') {
      // A raw line break would split the quoted attribute, so it is written as its tilde escape.
      gfSyngenAppend(c, ch == u'\r' ? u"~r" : u"~n");
    } else {
      gfTextAppendChar(c->heap, c->out_group, &c->text, &c->capacity, &c->length, ch);
    }
  }
}

// The caller has checked that d->catalog and its validation are set. A failed catalog lookup just
// leaves the column without validation and does not stop the generation.
static void write_validation(GFSyngenContext* c, const VmColumnDescriptor* d) {
  WCHAR *expression = nullptr, *message = nullptr;
  if (vm_catalog_validation(c->trans, d->catalog->validation, &expression, &message) != 0) return;
  const WCHAR* value = placeholder(d->db_type, false);
  if (value && expression) {
    gfSyngenAppend(c, u" validation=\"");
    convert_rule(c, expression, value);
    gfSyngenAppend(c, u"\"");
  }
  if (value && message) {
    gfSyngenAppend(c, u" validationmsg=\"");
    convert_rule(c, message, placeholder(d->db_type, true));
    gfSyngenAppend(c, u"\"");
  }
  // Both texts were allocated by the catalog call on the transaction's heap, so they go back to
  // that heap and not to c->heap.
  vm_mem_free(c->trans->heap, expression);
  vm_mem_free(c->trans->heap, message);
}

/* ---- Edit styles of the catalog --------------------------------------------------- */

const GFEditStyleDesc* gfSyngenStyleOf(uint32_t flags) {
  // The order is the precedence when flags hold more than one style bit: an edit bit wins over a
  // drop-down bit, and so on down to the mask.
  static const uint32_t order[] = {GF_EDIT_EDIT, GF_EDIT_DDLB, GF_EDIT_CHECKBOX, GF_EDIT_DDGF, GF_EDIT_RADIO,
                                   GF_EDIT_MASK};
  for (uint32_t code : order)
    if (flags & code) return gfEditStyleOf(code);
  return nullptr;
}

// Writes the yes/no options of one style from its flag bits. Each id in the list must belong to
// the options of the style passed, since the row found is used without a test; flags must be in
// the bit layout of that same style.
void gfSyngenOptions(GFSyngenContext* c, const GFEditStyleDesc* style, uint32_t flags, const GFSyngenOption* list,
                     size_t n) {
  for (size_t i = 0; i < n; i++) {
    const GFSyngenOption& o = list[i];
    // Options marked q have no place in a query and are left out entirely, neither yes nor no.
    if (o.q && c->query) continue;
    const GFAttrDesc* row = gfAttrFind(style->options, o.id);
    bool on = (flags & row->bit) || (o.query_on && c->query);
    // An option that is off is normally omitted; only those marked no are spelled out as "no".
    if (on || o.no) gfSyngenFormat(c, on ? u"%s=yes " : u"%s=no ", row->name);
  }
}

void gfSyngenCase(GFSyngenContext* c, const GFEditStyleDesc* style, uint32_t flags) {
  // Upper wins if both case bits are set, and with neither bit the case is "any".
  const WCHAR* value = flags & style->case_upper ? u"upper" : flags & style->case_lower ? u"lower" : u"any";
  gfSyngenFormat(c, u"%scase=%s ", style->prefix, value);
}

/* The "/"-separated values of a checkbox text (a leading "/" skipped, "//" a "/"), the
 * first tab-ended part being its text; at most three values. */
static void checkbox_parts(const WCHAR* values, std::u16string* text, std::u16string out[3], int* count) {
  *count = 0;
  // Traced on "Active", a tab, then "Y/N": the tab moves "Active" into the text, the "/" stores
  // "Y" as the first value, and the end of the string stores "N" as the second, giving a count of
  // 2.
  const WCHAR* p = values;
  if (*p == u'/') p++;
  std::u16string part;
  bool have_text = false;
  for (;; p++) {
    // This test has to come before the one for a single "/", otherwise a doubled slash would end
    // the value and start an empty one.
    if (*p == u'/' && p[1] == u'/') {
      part += u'/';
      p++;
    } else if (*p == u'\t') {
      // Only a tab before the first value yields the text. Any later tab just discards the
      // characters collected since the last separator.
      if (!have_text && *count == 0) *text = part, have_text = true;
      part.clear();
    } else if (*p == u'/' || !*p) {
      // The end of the string also stores a value, even an empty one, so the count is at least 1
      // on return. After the third value the rest of the input is ignored.
      if (*count < 3) out[(*count)++] = part;
      part.clear();
      if (!*p || *count == 3) break;
    } else {
      part += *p;
    }
  }
}

// Writes the complete edit style called name. Returns 0 with nothing written when there is no
// transaction or the catalog has no such style, and 1 otherwise, even if the flags name no known
// style and only the name and accelerator were written.
int gfSyngenEditStyle(GFSyngenContext* c, const WCHAR* name) {
  VmCatalogEditStyle* s = nullptr;
  if (!c->trans || vm_catalog_edit_style(c->trans, c->heap, c->group, name, &s) != 0 || !s) return 0;
  gfSyngenAppend(c, u"edit.name=\"");
  gfSyngenEscape(c, name);
  gfSyngenAppend(c, u"\" ");
  // An accelerator that is itself a double quote is put in single quotes, since it would otherwise
  // end the attribute early.
  if (s->accelerator && s->accelerator != u' ')
    gfSyngenFormat(c, s->accelerator == u'"' ? u"accelerator='%c' " : u"accelerator=\"%c\" ", (int)s->accelerator);
  uint32_t f = s->flags;
  const GFEditStyleDesc* style = gfSyngenStyleOf(f);
  uint32_t code = style ? style->code : 0;
  const GFEditStyleDesc* ddlb = gfEditStyleOf(GF_EDIT_DDLB);
  const GFEditStyleDesc* edit = gfEditStyleOf(GF_EDIT_EDIT);
  // In a query an edit with values becomes a drop-down list. The flag bits differ between the two
  // styles, so the case bit is translated and the other flags are dropped. Masks and checkboxes
  // turn into a drop-down when they have values and into a plain edit when not, with all flags
  // cleared.
  if (c->query && code == GF_EDIT_EDIT && s->values)   /* a query picks from the values */
    style = ddlb, f = (f & edit->case_upper) ? ddlb->case_upper : (f & edit->case_lower) ? ddlb->case_lower : 0;
  else if (c->query && (code == GF_EDIT_MASK || code == GF_EDIT_CHECKBOX))
    style = s->values ? ddlb : edit, f = 0;
  // Switches on the style after the replacement above, not on code, which still holds the
  // catalog's own style.
  switch (style ? style->code : 0) {
    case GF_EDIT_EDIT: {
      // In a query the catalog limit is replaced by 0, here and for the drop-down list, whatever
      // length the column allows.
      gfSyngenFormat(c, u"edit.limit=%d ", c->query ? 0 : (int)s->limit);
      gfSyngenCase(c, style, f);
      if (s->format) {
        gfSyngenAppend(c, u"edit.format=\"");
        gfSyngenEscape(c, s->format);
        gfSyngenAppend(c, u"\" ");
      }
      if (!s->focus_rectangle) gfSyngenAppend(c, u"edit.focusrectangle=no ");
      gfSyngenAppend(c, s->input_panel ? u"edit.siponfocus=yes " : u"edit.siponfocus=no ");
      static const GFSyngenOption options[] = {
          {GFKW_COL_EDIT_AUTOSELECT, true, false, false},  {GFKW_COL_EDIT_PASSWORD, false, true, false},
          {GFKW_COL_EDIT_REQUIRED, false, true, false},    {GFKW_COL_EDIT_NILISNULL, false, false, false},
          {GFKW_COL_EDIT_AUTOHSCROLL, false, false, true}, {GFKW_COL_EDIT_AUTOVSCROLL, false, false, false},
          {GFKW_COL_EDIT_HSCROLLBAR, false, false, false}, {GFKW_COL_EDIT_VSCROLLBAR, false, false, false},
          {GFKW_COL_EDIT_DISPLAYONLY, false, true, false}, {GFKW_COL_EDIT_CODETABLE, false, true, false},
          {GFKW_COL_EDIT_VALIDATECODE, false, true, false}};
      gfSyngenOptions(c, style, f, options, sizeof options / sizeof options[0]);
      break;
    }
    case GF_EDIT_DDLB: {
      gfSyngenFormat(c, u"ddlb.limit=%d ", c->query ? 0 : (int)s->limit);
      static const GFSyngenOption head[] = {{GFKW_COL_DDLB_SORTED, false, false, false},
                                            {GFKW_COL_DDLB_ALLOWEDIT, true, false, true}};
      gfSyngenOptions(c, style, f, head, sizeof head / sizeof head[0]);
      gfSyngenCase(c, style, f);
      static const GFSyngenOption options[] = {
          {GFKW_COL_DDLB_REQUIRED, false, true, false},    {GFKW_COL_DDLB_NILISNULL, false, false, false},
          {GFKW_COL_DDLB_AUTOHSCROLL, false, false, true}, {GFKW_COL_DDLB_VSCROLLBAR, false, false, false},
          {GFKW_COL_DDLB_SHOWLIST, false, true, false},    {GFKW_COL_DDLB_USEASBORDER, false, true, false}};
      gfSyngenOptions(c, style, f, options, sizeof options / sizeof options[0]);
      break;
    }
    case GF_EDIT_CHECKBOX: {
      if (s->values) {
        std::u16string text, parts[3];
        int n = 0;
        checkbox_parts(s->values, &text, parts, &n);
        static const WCHAR* const keys[3] = {u"checkbox.on=\"", u"checkbox.off=\"", u"checkbox.other=\""};
        if (!text.empty() || n > 0) {
          gfSyngenAppend(c, u"checkbox.text=\"");
          gfSyngenEscape(c, (const WCHAR*)text.c_str());
          gfSyngenAppend(c, u"\" ");
        }
        // The position of a value decides its meaning: the first is on, the second off, the third
        // other. With two values no checkbox.other is written.
        for (int i = 0; i < n; i++) {
          gfSyngenAppend(c, keys[i]);
          gfSyngenEscape(c, (const WCHAR*)parts[i].c_str());
          gfSyngenAppend(c, u"\" ");
        }
      } else {
        // Without catalog values the text and both states are still written, each as a single
        // blank.
        gfSyngenAppend(c, u"checkbox.text=\" \" checkbox.on=\" \" checkbox.off=\" \" ");
      }
      static const GFSyngenOption options[] = {{GFKW_COL_CHECKBOX_LEFTTEXT, false, false, false},
                                               {GFKW_COL_CHECKBOX_SCALE, true, false, false},
                                               {GFKW_COL_CHECKBOX_3D, true, false, false}};
      gfSyngenOptions(c, style, f, options, sizeof options / sizeof options[0]);
      break;
    }
    case GF_EDIT_DDGF: {
      if (s->gridform) gfSyngenFormat(c, u"ddgf.name=%s ", s->gridform);
      if (s->display_column) gfSyngenFormat(c, u"ddgf.displaycolumn=%s ", s->display_column);
      if (s->data_column) gfSyngenFormat(c, u"ddgf.datacolumn=%s ", s->data_column);
      gfSyngenFormat(c, u"ddgf.percentwidth=%d ddgf.lines=%d ddgf.limit=%d ", (int)s->percent_width, (int)s->lines,
                     (int)s->limit);
      static const GFSyngenOption head[] = {{GFKW_COL_DDGF_ALLOWEDIT, true, false, true}};
      // The split into head and options keeps allowedit in front of the case attribute, as in the
      // drop-down list above.
      gfSyngenOptions(c, style, f, head, 1);
      gfSyngenCase(c, style, f);
      static const GFSyngenOption options[] = {
          {GFKW_COL_DDGF_REQUIRED, false, true, false},     {GFKW_COL_DDGF_NILISNULL, false, false, false},
          {GFKW_COL_DDGF_AUTOHSCROLL, false, false, false}, {GFKW_COL_DDGF_HSPLITSCROLL, false, false, false},
          {GFKW_COL_DDGF_HSCROLLBAR, false, false, false},  {GFKW_COL_DDGF_VSCROLLBAR, false, false, false},
          {GFKW_COL_DDGF_SHOWLIST, false, true, false},     {GFKW_COL_DDGF_USEASBORDER, true, true, false}};
      gfSyngenOptions(c, style, f, options, sizeof options / sizeof options[0]);
      break;
    }
    case GF_EDIT_RADIO: {
      // In a query radio buttons become an editable drop-down list with fixed settings; none of
      // the catalog flags are used.
      if (c->query) {
        gfSyngenAppend(c, u"ddlb.limit=0 ddlb.allowedit=yes ddlb.case=any ddlb.autohscroll=yes ddlb.useasborder=no ");
        break;
      }
      // The limit field of the catalog style serves as the number of columns for radio buttons,
      // and as the spin increment for an edit mask.
      gfSyngenFormat(c, u"radiobuttons.columns=%d ", (int)s->limit);
      static const GFSyngenOption options[] = {{GFKW_COL_RADIOBUTTONS_LEFTTEXT, false, false, false},
                                               {GFKW_COL_RADIOBUTTONS_3D, false, false, false},
                                               {GFKW_COL_RADIOBUTTONS_SCALE, true, false, false}};
      gfSyngenOptions(c, style, f, options, sizeof options / sizeof options[0]);
      break;
    }
    case GF_EDIT_MASK: {
      gfSyngenAppend(c, u"editmask.mask=\"");
      // A style without a mask text gets a blank as its mask, so the attribute is not empty.
      gfSyngenEscape(c, s->format ? s->format : u" ");
      gfSyngenAppend(c, u"\" ");
      if (!s->focus_rectangle) gfSyngenAppend(c, u"editmask.focusrectangle=no ");
      gfSyngenAppend(c, s->input_panel ? u"editmask.siponfocus=yes " : u"editmask.siponfocus=no ");
      static const GFSyngenOption options[] = {
          {GFKW_COL_EDITMASK_AUTOSKIP, false, false, false}, {GFKW_COL_EDITMASK_SPIN, false, false, false},
          {GFKW_COL_EDITMASK_READONLY, false, true, false},  {GFKW_COL_EDITMASK_CODETABLE, false, false, false},
          {GFKW_COL_EDITMASK_REQUIRED, false, true, false},  {GFKW_COL_EDITMASK_USEFORMAT, false, false, false}};
      gfSyngenOptions(c, style, f, options, sizeof options / sizeof options[0]);
      // For a mask, display_column carries the spin range; in the DDGF case the same field names a
      // column.
      if (s->display_column) {
        gfSyngenAppend(c, u"editmask.spinrange=\"");
        gfSyngenEscape(c, s->display_column);
        gfSyngenAppend(c, u"\" ");
      }
      if (s->limit) gfSyngenFormat(c, u"editmask.spinincr=%d ", (int)s->limit);
      break;
    }
    default: break;
  }
  return 1;
}

/* The code table of a table column, from its catalog edit style. */
static void write_values(GFSyngenContext* c, const WCHAR* name) {
  VmCatalogEditStyle* s = nullptr;
  if (vm_catalog_edit_style(c->trans, c->heap, c->group, name, &s) != 0 || !s) return;
  const GFEditStyleDesc* style = gfSyngenStyleOf(s->flags);
  uint32_t code = style ? style->code : 0;
  // In a query gfSyngenEditStyle shows a checkbox with values as a drop-down list, so its values
  // are needed as a code table. The text before the tab is dropped and a "/" follows each value:
  // "Active", a tab and "Y/N" give values="Y/N/".
  if (code == GF_EDIT_CHECKBOX && c->query) {
    gfSyngenAppend(c, u" values=\"");
    if (s->values) {
      std::u16string text, parts[3];
      int n = 0;
      checkbox_parts(s->values, &text, parts, &n);
      for (int i = 0; i < n; i++) {
        gfSyngenEscape(c, (const WCHAR*)parts[i].c_str());
        gfSyngenAppend(c, u"/");
      }
    }
    gfSyngenAppend(c, u"\" ");
  } else if (s->values && style && code != GF_EDIT_CHECKBOX && code != GF_EDIT_DDGF) {
    // Checkboxes outside a query have already put their values into the edit style attributes, and
    // the DDGF style uses its named columns, so neither gets a code table here.
    gfSyngenAppend(c, u" values=\"");
    gfSyngenEscape(c, s->values);
    gfSyngenAppend(c, u"\" ");
  }
}

/* ---- The table statement ------------------------------------------------------------ */

/* 14058 with the transaction's error text and the SQL text. */
static int database_error(GFSyngenContext* c, const WCHAR* sql) {
  // Returns 0 so that callers can hand the result straight back as their own failure. The copy
  // into c->error is cut to GF_SYNGEN_ERROR_MAX.
  WCHAR* text = gfLoadMessage(c->heap, c->group, GF_MSG_TWO_TEXTS, c->trans->error_text, sql ? sql : u"");
  if (text) lstrcpynW(c->error, text, GF_SYNGEN_ERROR_MAX);
  return 0;
}

// Compares without regard to case and does not check for a word end, so a caller that needs one
// includes the blank in the word, as "exec " does.
static bool starts_with(const WCHAR* text, const WCHAR* word) { return qx_strncmpiW(text, word, lstrlenW(word)) == 0; }

/* Prepares and describes the SQL text; false with the message set. */
static bool describe_select(GFSyngenContext* c, bool* procedure, WCHAR** working) {
  VmTransaction* t = c->trans;
  WCHAR* copy = nullptr;
  // An SXSELECT is first turned into SQL; any other text is only copied. c->sql itself stays
  // unchanged because gfSyngenTable writes it into the definition later.
  if (starts_with(c->sql, u"SXSELECT")) {
    if (vm_sql_from_sxselect(c->sql, c->heap, c->group, t, &copy) != 0) return database_error(c, c->sql);
  } else {
    copy = vm_mem_strdup(c->heap, c->sql, c->group);
  }
  /* Line breaks stay: a "--" comment would otherwise swallow the rest of the text. */
  int16_t unused = 0;
  // The text that is prepared comes from gfDefaultArgs, so the SELECT can be described before real
  // argument values exist. No result means the arguments do not fit the text.
  WCHAR* text = gfDefaultArgs(c->heap, copy, t, c->args, &unused);
  if (!text) {
    gfSyngenError(c, GF_MSG_BAD_ARGUMENTS, nullptr);
    return false;
  }
  *working = vm_mem_strdup(c->heap, text, c->group);
  *procedure = starts_with(text, u"execute") || starts_with(text, u"exec ") || (text[0] >= u'0' && text[0] <= u'9');
  // A text that starts with execute, "exec " or a digit counts as a procedure call and is prepared
  // as one. The caller also uses this flag to rule out updates.
  int rc = *procedure ? vm_sql_prepare_procedure(t, text, 1) : vm_sql_prepare(t, text, 1);
  gfDefaultArgsFree(c->heap, text);
  int error = 0;
  if (rc != 0 || t->status != 0) return database_error(c, *working);
  if (vm_sql_describe(t, 1, &error) != 0 || t->status != 0) return database_error(c, *working);
  // The extended description is optional. When it fails, the status and error text are cleared so
  // that the transaction does not look failed afterwards, and generation goes on with the plain
  // description.
  if (!*procedure && vm_sql_describe_extended(t) != 0) {
    t->status = 0;
    t->error_text[0] = 0;
  }
  return true;
}

/* Whether the table stays updatable; marks the key columns in keys (by position). */
static void find_update_table(GFSyngenContext* c, const WCHAR* text, std::vector<VmColumnDescriptor*>& cols,
                              std::vector<bool>& keys, WCHAR** table) {
  VmList* tables = nullptr;
  // Trouble in finding the tables or keys is not an error here; it only makes the definition
  // read-only.
  if (vm_sql_tables(c->trans, text, &tables, 0) != 0) {
    c->updatable = false;
    return;
  }
  int32_t n = tables ? vm_list_count(tables) : 0;
  // Keeps at least 1 even if no table was found, since table_count is passed on to the name
  // generator.
  c->table_count = (int16_t)(n > 0 ? n : 1);
  // Updates need exactly one table and a style other than group. The name is duplicated because
  // the list is freed just below.
  if (n == 1 && c->style != GF_SG_GROUP) *table = vm_mem_strdup(c->heap, (const WCHAR*)vm_list_first(tables), c->group);
  else c->updatable = false;
  vm_sql_free_tables(c->trans, tables);
  if (!c->updatable) return;
  WCHAR* names = nullptr;
  if (vm_sql_key_columns(c->trans, *table, &names) != 0 || !names || !names[0]) c->updatable = false;
  // One computed column is enough to make the whole table read-only.
  for (VmColumnDescriptor* d : cols)
    if (d->computed) c->updatable = false;
  // The key names lie one after another, each ended by a zero, with an empty name closing the
  // list: "id", "line", "" gives two rounds. The loop ends early once a key rules out updates.
  for (const WCHAR* k = names; c->updatable && k && *k; k += lstrlenW(k) + 1) {
    int found = -1;
    for (size_t i = 0; i < cols.size() && found < 0; i++) {
      const WCHAR* dot = nullptr;
      // Compares only the part after the last dot, so a result column "dbo.orders.id" matches the
      // key "id". The first matching column is taken.
      for (const WCHAR* p = cols[i]->name; *p; p++)
        if (*p == u'.') dot = p;
      if (lstrcmpiW(dot ? dot + 1 : cols[i]->name, k) == 0) found = (int)i;
    }
    // Every key column has to be in the result and be comparable, otherwise a row could not be
    // found again. A timestamp (type 18) is refused as a key as well. Marks already set in keys do
    // no harm then, because they are read only while c->updatable holds.
    if (found < 0 || cols[found]->db_type == 18 || !gfSyngenComparable(cols[found]->db_type)) c->updatable = false;
    else keys[found] = true;
  }
  if (names) vm_mem_free(c->trans->heap, names);
}

/* The initial value written for rich text without a catalog value. */
static const WCHAR* richtext_initial(int t) {
  if (gfSyngenNumericType(t)) return u"0";
  if (t >= 7 && t <= 9) return u"01/01/01";
  if (t == 10 || t == 12 || t == 13) return u"";
  return u"   ";
}

// Writes the whole table statement; returns 1 on success and 0 on failure. On a failure in the
// column loop the part written so far stays in the output, so the caller must check the result
// before using the text.
int gfSyngenTable(GFSyngenContext* c) {
  c->table_count = 1;
  bool procedure = false;
  WCHAR* working = nullptr;
  if (!c->trans) {
    lstrcpynW(c->error, u"No transaction is given.", GF_SYNGEN_ERROR_MAX);
    return 0;
  }
  // Without SQL the columns are taken from whatever descriptors the transaction already holds.
  if (c->sql && !describe_select(c, &procedure, &working)) return 0;
  std::vector<VmColumnDescriptor*> cols = gfSyngenColumns(c);
  // Checked before the count is narrowed to int16_t in column_count.
  if (cols.size() > GF_SYNGEN_MAX_COLUMNS) {
    gfSyngenError(c, GF_MSG_TOO_MANY_COLUMNS, u"1000");
    return 0;
  }
  c->column_count = (int16_t)cols.size();
  gfSyngenAppend(c, u"\r\ntable(");
  // A starting value only: reports and definitions without SQL are read-only from the outset, and
  // find_update_table may still withdraw it but never sets it.
  c->updatable = !c->report && c->sql;
  WCHAR* update_table = nullptr;
  std::vector<bool> keys(cols.size(), false);
  if (procedure) c->updatable = false;
  else if (c->sql) find_update_table(c, working, cols, keys, &update_table);
  for (size_t i = 0; i < cols.size(); i++) {
    VmColumnDescriptor* d = cols[i];
    const VmColumnCatalog* cat = d->catalog;
    gfSyngenAppend(c, u"\r\n\tcolumn=(type=");
    if (!column_type(c, d)) {
      gfSyngenError(c, GF_MSG_EMBEDDED_SQL_TYPE, d->name);
      return 0;
    }
    if (cat && cat->validation) write_validation(c, d);
    /* a column without equality (bytes, json, ...) is held as a text that does not stand
       for its value: it is neither written nor compared */
    bool comparable = gfSyngenComparable(d->db_type);
    if (c->updatable && comparable) gfSyngenAppend(c, keys[i] ? u" update=yes key=yes" : u" update=yes");
    if (cat && cat->identity) gfSyngenAppend(c, u" identity=yes");
    gfSyngenAppend(c, comparable ? u" updatewhereclause = yes" : u" updatewhereclause = no");
    // With processing 7 every column gets an initial value; otherwise only those whose catalog
    // entry has one.
    if ((cat && cat->initial) || c->processing == 7) {
      gfSyngenAppend(c, u" initial=\"");
      gfSyngenEscape(c, cat && cat->initial ? cat->initial : richtext_initial(d->db_type));
      gfSyngenAppend(c, u"\" ");
    }
    if (cat && cat->edit_style) write_values(c, cat->edit_style);
    // The nonzero last argument asks for a variant name if two result columns would share one.
    // Positions are passed counting from 1.
    gfSyngenObjectName(c, d, 0, -1, (int)i + 1, 1);
    gfSyngenAppend(c, u" dbname=\"");
    // The database name is built in three ways. A computed column in position 3 gives
    // compute_0003, an unnamed one column_0003, and a column "dbo.orders.id" with catalog table
    // "orders" gives orders.id, as its own prefix is cut at the last dot.
    if (d->computed) {
      gfSyngenFormat(c, u"compute_%4.4d", (int)i + 1);
    } else if (!d->name[0]) {
      gfSyngenFormat(c, u"column_%4.4d", (int)i + 1);
    } else {
      const WCHAR* base = d->name;
      for (const WCHAR* p = d->name; *p; p++)
        if (*p == u'.') base = p + 1;
      if (cat && cat->table) {
        gfSyngenEscape(c, cat->table->name);
        gfSyngenAppend(c, u".");
      }
      gfSyngenEscape(c, base);
    }
    gfSyngenAppend(c, u"\")");
  }
  if (c->sql) {
    gfSyngenAppend(c, procedure ? u"\r\n\tprocedure=\"" : u"\r\n\tretrieve=\"");
    // The caller's own SQL is written, not the working copy with default arguments, so the
    // definition keeps its argument references.
    gfSyngenEscape(c, c->sql);
    gfSyngenAppend(c, u"\"");
  } else {
    gfSyngenAppend(c, u"\r\n\tretrieve=\"\"");
  }
  if (c->updatable) {
    gfSyngenAppend(c, u"\r\n\tupdate=\"");
    // While c->updatable still holds, find_update_table has set update_table to the single table
    // of the SELECT.
    gfSyngenEscape(c, update_table);
    gfSyngenAppend(c, u"\" updatewhere=1");
  }
  if (c->args) gfSyngenArguments(c);
  if (c->style == GF_SG_GROUP) {
    gfSyngenAppend(c, u" sort=\"");
    for (int16_t g = 0; g < c->group_count; g++) {
      int position = c->group_columns[g];
      // Group columns are positions counting from 1; those outside the result are skipped. A valid
      // one adds its name and " a ", so two groups give "region a city a ".
      if (position < 1 || position > (int)cols.size()) continue;
      WCHAR* name = gfGenTableName(c->heap, c->group, 0, -1, 1, cols[position - 1], c->table_count, 0, position);
      if (name) gfSyngenFormat(c, u"%s a ", name);
    }
    gfSyngenAppend(c, u"\"");
  }
  gfSyngenAppend(c, u")");
  return 1;
}

void gfSyngenArguments(GFSyngenContext* c) {
  // Indexed by the argument kind, 1 to 10; a kind outside that range is written without a type
  // word.
  static const WCHAR* const types[] = {u"", u"number", u"numberlist", u"string", u"stringlist", u"datetime",
                                       u"datetimelist", u"date", u"datelist", u"time", u"timelist"};
  gfSyngenAppend(c, u"\r\narguments=(");
  for (int16_t i = 0; i < c->args->count; i++) {
    const GFArgDescriptor& a = c->args->items[i];
    // One character longer than the descriptor's name field, so that a name filling the whole
    // field still gets its terminator.
    WCHAR name[GF_ARG_DESCRIPTOR_NAME + 1];
    lstrcpynW(name, a.name, GF_ARG_DESCRIPTOR_NAME + 1);
    gfSyngenAppend(c, u"(\"");
    gfSyngenEscape(c, name);
    gfSyngenFormat(c, u"\", %s", a.kind >= 1 && a.kind <= 10 ? types[a.kind] : u"");
    // The last argument also closes the list: two arguments give arguments=(("a", number), ("b",
    // string)).
    gfSyngenAppend(c, i + 1 < c->args->count ? u"), " : u"))");
  }
}

/* ---- Sizes and attribute texts ------------------------------------------------------ */

int32_t gfSyngenColumnWidth(GFSyngenContext* c, const VmColumnDescriptor* d) {
  // A width from the catalog is scaled by the screen character width over 32 and returned as it
  // is, without the limits below. A display_width of 320 with 8-pixel characters gives 80 pixels
  // before conversion to units.
  if (d->catalog && d->catalog->display_width)
    return gfSyngenPixelsToUnitsX(c, d->catalog->display_width * c->screen_char_width / 32);
  int t = d->db_type;
  // Numbers and dates are given 12 characters, times 10 and datetimes 22. Other types use the
  // described length, or 8 if that is zero.
  int32_t chars = (t >= 3 && t <= 7) || t == 11 || t == 16 || t == 17 || (t >= 19 && t <= 22) ? 12
                : t == 8 ? 10 : t == 9 ? 22 : (d->length ? d->length : 8);
  int32_t w = gfSyngenPixelsToUnitsX(c, chars * c->column.char_width);
  if (w > c->max_column_width) w = c->max_column_width;
  // Applied after the maximum, so in a query the minimum of dpi_x pixels wins even if
  // max_column_width is smaller.
  if (c->query && w < gfSyngenPixelsToUnitsX(c, c->dpi_x)) w = gfSyngenPixelsToUnitsX(c, c->dpi_x);
  return w;
}

/* The font and look text of a look, built once per call; bold for totals. */
static const WCHAR* look_text(GFSyngenContext* c, GFSyngenLook* look, bool total) {
  // The text of a look is kept in look->attrs and shared by later calls, so callers must not free
  // it. The bold total variant is built anew each time and belongs to the caller.
  if (look->attrs && !total) return look->attrs;
  const LOGFONTW& f = look->font;
  // Splits the packed LOGFONT byte: the low bits give the pitch, the high four the family, with
  // families outside 1 to 5 written as 0. A value of 0x22 gives pitch 2 and family 2.
  int pitch = f.lfPitchAndFamily & 1 ? 1 : f.lfPitchAndFamily & 2 ? 2 : 0;
  int family = (f.lfPitchAndFamily >> 4) >= 1 && (f.lfPitchAndFamily >> 4) <= 5 ? f.lfPitchAndFamily >> 4 : 0;
  /* The face goes through the same escaping as every quoted text. */
  GFSyngenContext scratch = *c;
  // The copied context gets its own empty buffer, so the append and escape functions can be reused
  // without touching the real output. Without the reset they would write into the buffer of c.
  scratch.text = nullptr;
  scratch.capacity = scratch.length = 0;
  scratch.out_group = c->group;
  gfSyngenAppend(&scratch, u"font.face=\"");
  gfSyngenEscape(&scratch, f.lfFaceName);
  if (total)
    gfSyngenFormat(&scratch,
                   u"\" font.height=\"-%d\" font.weight=\"700\" font.charset=\"%d\" font.pitch=\"%d\" "
                   u"font.family=\"%d\" font.underline=\"%d\" font.italic=\"%d\" border=\"%d\" color=\"%ld\" "
                   u"background.mode=\"%d\" background.color=\"%ld\" ",
                   (int)look->point_size, (int)f.lfCharSet, pitch, family, f.lfUnderline ? 1 : 0, f.lfItalic ? 1 : 0,
                   (int)look->border, look->color, (int)look->background_mode, look->background_color);
  else
    gfSyngenFormat(&scratch,
                   u"\" font.height=\"-%d\" font.weight=\"%d\" font.charset=\"%d\" font.pitch=\"%d\" "
                   u"font.family=\"%d\" font.underline=\"%d\" font.italic=\"%d\" font.strikethrough=\"%d\" "
                   u"border=\"%d\" color=\"%ld\" background.mode=\"%d\" background.color=\"%ld\" ",
                   (int)look->point_size, (int)f.lfWeight, (int)f.lfCharSet, pitch, family, f.lfUnderline ? 1 : 0,
                   f.lfItalic ? 1 : 0, f.lfStrikeOut ? 1 : 0, (int)look->border, look->color,
                   (int)look->background_mode, look->background_color);
  if (!total) look->attrs = scratch.text;
  // If no text could be built, a constant empty string is returned, which must not be freed;
  // gfSyngenTotalAttrs tests for that.
  return scratch.text ? scratch.text : u"";
}

// A NULL text leaves the attribute out altogether, while an empty one is written as an empty
// value. The presentation functions rely on this to skip settings that are not given.
void gfSyngenQuoted(GFSyngenContext* c, const WCHAR* name, const WCHAR* text) {
  if (!text) return;
  gfSyngenAppend(c, name);
  gfSyngenAppend(c, u"=\"");
  gfSyngenEscape(c, text);
  gfSyngenAppend(c, u"\" ");
}

void gfSyngenDescFont(GFSyngenContext* c, const GFDescFont* f, int bold) {
  gfSyngenQuoted(c, u"font.face", f->face);
  gfSyngenQuoted(c, u"font.height", f->height);
  gfSyngenQuoted(c, u"font.weight", bold ? u"700" : f->weight);
  gfSyngenQuoted(c, u"font.charset", f->charset);
  gfSyngenQuoted(c, u"font.pitch", f->pitch);
  gfSyngenQuoted(c, u"font.family", f->family);
  // The value is a text, so it is tested by its first character: anything not starting with "0"
  // counts as on.
  if (f->underline && f->underline[0] != u'0') gfSyngenAppend(c, u"font.underline=\"1\"");
  if (f->italic && f->italic[0] != u'0') gfSyngenAppend(c, u"font.italic=\"1\"");
}

// background is a pair, mode first and colour second, and either may be NULL.
void gfSyngenDescBackground(GFSyngenContext* c, const WCHAR* const* background) {
  if (!background) return;
  gfSyngenAppend(c, u" ");
  gfSyngenQuoted(c, u"background.mode", background[0]);
  gfSyngenQuoted(c, u"background.color", background[1]);
}

/* The presentation's background, colour and border of columns (column 1) or texts. */
static void presentation_look(GFSyngenContext* c, int column) {
  const GFDescPresentation* p = c->look;
  if (!p) return;
  const WCHAR* const* background = column ? p->column_background : p->text_background;
  gfSyngenDescBackground(c, background);
  gfSyngenQuoted(c, u"color ", column ? p->column_color : p->text_color);
  gfSyngenQuoted(c, u"border ", column ? p->column_border : p->text_border);
}

// d may be NULL for an object without a column; it is then treated like a column without catalog
// data.
void gfSyngenColumnAttrs(GFSyngenContext* c, const VmColumnDescriptor* d) {
  const VmColumnCatalog* cat = d ? d->catalog : nullptr;
  if (cat && cat->tag) {
    gfSyngenAppend(c, u"tag=\"");
    gfSyngenEscape(c, cat->tag);
    gfSyngenAppend(c, u"\" ");
  }
  // A font of the presentation replaces the whole look text of the context, including its border
  // and colours, which presentation_look can then supply.
  if (c->look && c->look->column_font) gfSyngenDescFont(c, c->look->column_font, 0);
  else gfSyngenAppend(c, look_text(c, &c->column, false));
  // These defaults are written only when the catalog names no edit style, since such a style
  // brings its own edit attributes.
  if (!cat || !cat->edit_style)
    gfSyngenFormat(c, u" edit.autoselect=%s edit.autohscroll=%s edit.autovscroll=%s edit.focusrectangle=%s ",
                   c->auto_select ? u"yes" : u"no", c->auto_hscroll ? u"yes" : u"no", c->auto_vscroll ? u"yes" : u"no",
                   c->focus_rectangle ? u"yes" : u"no");
  presentation_look(c, 1);
}

void gfSyngenTextAttrs(GFSyngenContext* c) {
  if (c->look && c->look->text_font) gfSyngenDescFont(c, c->look->text_font, 0);
  else gfSyngenAppend(c, look_text(c, &c->heading, false));
  // The alignment comes from the heading look even when the presentation supplies the font.
  gfSyngenFormat(c, u"alignment=\"%d\" ", (int)c->heading.alignment);
  presentation_look(c, 0);
}

void gfSyngenTotalAttrs(GFSyngenContext* c) {
  const WCHAR* text = look_text(c, &c->column, true);
  gfSyngenAppend(c, text);
  // An empty text is the constant from look_text and not heap memory, so only a non-empty one is
  // freed.
  if (*text) vm_mem_free(c->heap, (void*)text);
}
