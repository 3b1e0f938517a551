/* modify_structure.cpp - the Modify statements that change the Gridform's structure rather
 * than one attribute: CREATE (a drawing object through the compiler's reader of its type, or
 * a table column), DESTROY (an object or a table column, whose slot stays for reuse) and
 * TABLE (a new table definition that keeps the column objects whose names it keeps). */
#include <string>
#include <vector>

#include "data/groups.h"
#include "data/query.h"
#include "props/modify.h"
#include "syntax/attr_tables.h"
#include "view/grid.h"
#include "view/paint.h"
#include "view/view.h"

namespace {

/* ---- Releasing an object's values ----------------------------------------------------- */

/* Whether a row's member holds a root (a compiled attribute) rather than a text. */
bool holds_root(const GFAttrDesc* row) {
  return row->write == GF_AW_ATTR || row->write == GF_AW_ATTR_ALWAYS ||
         row->answer == GF_AA_ATTR || row->answer == GF_AA_ATTR_ONE;
}

/* Whether the walks go into a group's record: an inline group, a font or a link record. The
 * edit-style record is one member read by three groups of different layouts (which one
 * holds depends on the style), so no walk goes there by the rows. */
bool walked_group(const GFAttrDesc* row) {
  return row->store == GF_AS_INLINE || row->hook == GF_AH_FONT || row->hook == GF_AH_LINK;
}

/* Whether a row's member holds a text of the record. */
bool holds_text(const GFAttrDesc* row) {
  return row->form == GF_AF_TEXT || row->write == GF_AW_TEXT || row->write == GF_AW_TEXT_ALWAYS ||
         row->write == GF_AW_RAW;
}

/* Releases the roots and texts the rows name in record (groups within it too); a record of
 * a group that other objects share (a font) is left alone. */
void release_rows(GFModifyContext* m, const GFAttrDesc* rows, int count, void* record) {
  for (int i = 0; i < count && record; i++) {
    const GFAttrDesc* row = &rows[i];
    if (!row->slot) continue;
    if (row->store == GF_AS_INLINE || row->store == GF_AS_RECORD) {
      if (!walked_group(row)) continue;
      void* group = gfAttrGroupOf(row, record);
      if (row->hook == GF_AH_FONT && group && ((GFFontRecord*)group)->shared) continue;
      release_rows(m, row->rows, row->row_count, group);
      continue;
    }
    if (row->store != GF_AS_PTR) continue;
    void** at = (void**)row->slot(record);
    if (holds_root(row)) gfModifyFreeAttr(m, (GFAttrValue*)*at);
    else if (holds_text(row)) vm_mem_free(m->heap, *at);
    else continue;
    *at = nullptr;
  }
}

/* Unlinks an object from its band's list. */
void unlink_object(GFObject* o) {
  GFBand* band = o->band;
  if (o->prev) o->prev->next = o->next;
  else if (band) band->first = o->next;
  if (o->next) o->next->prev = o->prev;
  else if (band) band->last = o->prev;
  o->next = o->prev = nullptr;
}

/* Forgets what the window remembers of an object: the last click and the pressed button. */
void forget_in_window(GFControl* c, GFObject* o) {
  GFWindowState* state = gfWindowState(c);
  if (!state) return;
  if (state->clicked_object == o) state->clicked_object = nullptr;
  if (state->pressed_button == o) state->pressed_button = nullptr;
  if (state->clicked_button == o) state->clicked_button = nullptr;
}

/* The object-name index without the object (the name kept by another stays). */
void unindex_object(GFControl* c, GFObject* o) {
  if (!o->name || !c->object_index) return;
  if (vm_hash_find(c->object_index, o->name) == o) vm_hash_remove_found(c->object_index);
  if (c->named_objects > 0) c->named_objects--;
}

/* The summary band holds an object: its layout changes when that flips. */
bool summary_filled(const GFControl* c) { return c->summary_band && c->summary_band->first; }

}  // namespace

void gfModifyDestroyObject(GFModifyContext* m, GFObject* o) {
  GFControl* c = m->definition;
  std::erase(m->touched, o);              /* no editor is made for it after the statements */
  gfModifyInvalidateObject(m, o);
  gfDependUnregister(c, o);
  forget_in_window(c, o);
  unlink_object(o);
  if (o->type == GF_OBJ_COLUMN) {
    gfTabOrderChanged(c);
    GFColumnObject* col = (GFColumnObject*)o;
    GFTable* t = c->table;
    if (t && col->column_id > 0 && col->column_id < t->column_count &&
        t->columns[col->column_id].object == o)
      t->columns[col->column_id].object = nullptr;
  }
  if (o->type == GF_OBJ_REPORT) m->full_relayout = 1;
  if (const GFObjectTypeDesc* type = gfObjectType(o->type))
    release_rows(m, type->rows->rows, type->rows->count, o);
  vm_mem_free(m->heap, o);
}

namespace {

/* ---- CREATE ---------------------------------------------------------------------------- */

/* The statements CREATE takes; every other word fails the statement. */
bool creatable(int16_t id) {
  switch (id) {
    case GFKW_STMT_BITMAP: case GFKW_STMT_BUTTON: case GFKW_STMT_COLUMN: case GFKW_STMT_COMPUTE:
    case GFKW_STMT_ELLIPSE: case GFKW_STMT_GRAPH: case GFKW_STMT_GROUPBOX:
    case GFKW_STMT_LINE: case GFKW_STMT_RECTANGLE: case GFKW_STMT_REPORT:
    case GFKW_STMT_ROUNDRECTANGLE: case GFKW_STMT_TABLEBLOB: case GFKW_STMT_TEXT:
      return true;
    default: return false;
  }
}

/* The first unbound column entry, or 0 when every entry is bound. */
int free_column_slot(const GFTable* t) {
  for (int j = 1; j < t->column_count; j++)
    if (t->columns[j].flags & GF_COL_UNBOUND) return j;
  return 0;
}

/* Whether a running retrieve, update, print or import holds the rows and the table, so that
 * a statement that changes the columns would pull them from under it: refused, with a note. */
bool rows_in_use(GFControl* c, const WCHAR* statement) {
  if (!gfRowsHeld(c)) return false;
  WCHAR note[128];
  qx_snprintfW(note, 128, u"%s: the rows are in use by a running retrieve, update, print or "
                          u"import; nothing changed", statement);
  gfNote(c, note);
  return true;
}

bool table_has_rows(const GFTable* t) {
  for (const GFRowBuffer& b : t->buffers)
    if (b.count) return true;
  return t->syntax_row_count > 0;
}

/* The control's symbols built again (after the columns changed); the run and its parse
 * context follow them. */
bool rebuild_symbols(GFModifyContext* m) {
  GFExprSymbols* symbols = gfColumnSymbolTable(m->definition);
  if (!symbols) return false;
  m->symbols = m->parse.symbols = symbols;
  return true;
}

/*
** create tablecolumn((attributes)): the column descriptor goes to the first unbound entry;
** without one, the table grows by an entry and every row it holds by a null item. A name
** that a column has already fails; so does growing a Gridform that shows another's rows
** (they are its primary's, one entry narrower than the new table would be).
*/
int create_table_column(GFModifyContext* m) {
  GFControl* c = m->definition;
  GFTable* t = c->table;
  if (rows_in_use(c, u"create tablecolumn")) return 1;
  if (!t || (!m->symbols && !rebuild_symbols(m))) return 1;
  GFColumn* read = gfParseTableColumn(&m->parse);
  if (!read) return 1;
  bool taken = read->name && m->symbols->columns && vm_hash_find(m->symbols->columns, read->name);
  int slot = free_column_slot(t);
  bool borrowed = t->share_link && table_has_rows(t);
  if (!taken && !slot && !borrowed && t->column_count <= GF_MAX_COLUMNS) {
    GFTable* grown = gfNewTable(m->heap, t->column_count + 1);
    if (grown && gfTableWidenRows(m->heap, t, (int16_t)(t->column_count + 1))) {
      vm_mem_free(m->heap, grown);          /* still empty */
      grown = nullptr;
    }
    if (grown) {
      size_t head = offsetof(GFTable, columns) + sizeof(GFColumn) * (size_t)t->column_count;
      memcpy(grown, t, head);
      grown->column_count = (int16_t)(t->column_count + 1);
      vm_mem_free(m->heap, t);
      c->table = t = grown;
      slot = t->column_count - 1;
    }
  }
  if (taken || !slot) {
    gfFreeColumnTexts(m->heap, read);
    vm_mem_free(m->heap, read);
    return 1;
  }
  GFColumn* column = &t->columns[slot];
  GFDependNode* dependents = column->dependents;
  *column = *read;
  vm_mem_free(m->heap, read);
  column->dependents = dependents;
  column->id = slot;
  column->flags &= (uint16_t)~GF_COL_UNBOUND;
  if (column->compute) t->computed_count++;
  if (gfIsBlobColumn(column)) t->blob_count++;
  return rebuild_symbols(m) ? 0 : 1;
}

/* Places what a new object needs beyond its reader: its name in the index (an older object
 * of that name keeps it), its dependencies, and the flags of its type. */
void adopt_object(GFModifyContext* m, GFObject* o) {
  GFControl* c = m->definition;
  if (o->name) {
    CharLowerW(o->name);
    if (!c->object_index) gfRebuildObjectIndex(c);
    else if (!vm_hash_find(c->object_index, o->name)) vm_hash_insert(c->object_index, o);
  }
  gfDependRegister(c, o);
  switch (o->type) {
    case GF_OBJ_COLUMN: {
      GFColumnObject* col = (GFColumnObject*)o;
      GFTable* t = c->table;
      if (t && col->column_id > 0 && col->column_id < t->column_count && !t->columns[col->column_id].object)
        t->columns[col->column_id].object = o;
      break;
    }
    case GF_OBJ_COMPUTE: {
      GFComputeObject* compute = (GFComputeObject*)o;
      if (compute->expression && gfExprNeedsAllRows(compute->expression)) m->recalculate = 1;
      break;
    }
    case GF_OBJ_GRAPH: c->flags_a |= GF_FA_HAS_GRAPH; break;
    case GF_OBJ_REPORT:
      c->flags_b |= GF_FB_HAS_REPORT;
      m->full_relayout = 1;
      break;
    default: break;
  }
  if (o->type != GF_OBJ_REPORT) gfModifyInvalidateObject(m, o);
}

}  // namespace

int gfModifyCreate(GFModifyContext* m) {
  GFControl* c = m->definition;
  WCHAR* word = gfModifyReadWord(m);
  if (!word) return 1;
  int16_t id = gfKeywordLookup(word, gfKwStatements, gfKwStatementsCount);
  if ((id != GFKW_STMT_TABLECOLUMN && !creatable(id)) || !vm_scan_accept(m->scanner, VM_TOK_LPAREN))
    return 1;
  if (id == GFKW_STMT_TABLECOLUMN)
    return create_table_column(m) || !vm_scan_accept(m->scanner, VM_TOK_RPAREN);
  bool crosstab = c->processing == GF_STYLE_CROSSTAB;
  if (crosstab && (id == GFKW_STMT_COLUMN || id == GFKW_STMT_REPORT || id == GFKW_STMT_TABLEBLOB))
    return 1;
  GFBand* background = c->background_band;
  GFBand* foreground = c->foreground_band;
  bool summary = summary_filled(c);
  const GFObjectTypeDesc* type = gfObjectTypeOfStatement(id);
  GFObject* object = nullptr;
  if (!type || type->read(&m->parse, type, &object) || !object) return 1;
  adopt_object(m, object);
  if (background != c->background_band || foreground != c->foreground_band) m->relayout_now = 1;
  if (summary != summary_filled(c)) m->relayout_now = 1;
  if (!vm_scan_accept(m->scanner, VM_TOK_RPAREN)) return 1;  /* the object stays made */
  if (c->grid_columns) m->grid_rebuild = 1;
  return 0;
}

/* ---- DESTROY ------------------------------------------------------------------------------- */

namespace {

/* Empties a table column: its values in every row, its texts, its object; the entry stays,
 * unbound, so that the other columns keep their numbers. */
void destroy_column(GFModifyContext* m, int j) {
  GFControl* c = m->definition;
  GFTable* t = c->table;
  GFColumn* column = &t->columns[j];
  if (GFObject* o = column->object) {
    unindex_object(c, o);
    gfModifyDestroyObject(m, o);
  }
  for (GFRowBuffer& buffer : t->buffers)
    for (int32_t r = 0; r < buffer.count; r++) {
      GFRow* row = buffer.rows[r];
      gfItemFree(c->heap, t, j, &row->slots[j]);
      row->slots[j] = GFItemSlot{};
      if (row->header.old_values) {
        gfItemFree(c->heap, t, j, &row->header.old_values[j]);
        row->header.old_values[j] = GFItemSlot{};
      }
    }
  if (column->compute && t->computed_count > 0) t->computed_count--;
  if (gfIsBlobColumn(column) && t->blob_count > 0) t->blob_count--;
  gfFreeColumnTexts(c->heap, column);
  gfModifyFreeAttr(m, column->compute_root);
  gfModifyFreeAttr(m, column->validation);
  gfModifyFreeAttr(m, column->validation_msg);
  GFDependNode* dependents = column->dependents;
  *column = GFColumn{};
  column->dependents = dependents;
  column->id = j;
  column->flags = GF_COL_UNBOUND;
}

/* Whether a group breaks on column j: its break list then names a column that would no
 * longer be there, and the definition written afterwards would not compile. */
bool group_breaks_on(const GFControl* c, int j) {
  std::vector<const GFExprNode*> pending;
  for (const GFGroup* g = c->groups; g; g = g->next)
    for (int i = 0; i < g->by_count; i++)
      if (g->by[i]) pending.push_back(g->by[i]);
  while (!pending.empty()) {
    const GFExprNode* n = pending.back();
    pending.pop_back();
    if (gfExprKindShape(n->kind) == GF_SHAPE_COLUMN && static_cast<const GFExprColumn*>(n)->column == j)
      return true;
    for (int i = gfExprChildCount(n); i-- > 0;)
      if (const GFExprNode* child = gfExprChildAt(n, i)) pending.push_back(child);
  }
  return false;
}

/* destroy column name, destroy column #n: a column that is not there, or any column of a
 * crosstab, is let pass (with a note); one destroyed already fails when named, and so does
 * one a group breaks on. Like TABLE and create tablecolumn, refused while a running
 * operation holds the rows (rows_in_use). */
int destroy_column_statement(GFModifyContext* m) {
  GFControl* c = m->definition;
  GFTable* t = c->table;
  if (rows_in_use(c, u"destroy column")) return 1;
  WCHAR* name = gfModifyReadWord(m);
  int j = 0;
  if (name) {
    CharLowerW(name);
    if (t && (m->symbols || rebuild_symbols(m)) && m->symbols->columns)
      if (GFSymbolColumn* s = (GFSymbolColumn*)vm_hash_find(m->symbols->columns, name)) j = s->index;
  } else {
    VmToken* number = vm_scan_take(m->scanner, VM_TOK_COLNUM);
    if (!number) return 1;
    j = number->length > 6 ? 0 : (int)qx_wtol(number->text);
    vm_token_release(m->heap, number);
  }
  if (c->processing == GF_STYLE_CROSSTAB || !t || j < 1 || j >= t->column_count) {
    gfNote(c, u"destroy column: no such column; nothing changed");
    return 0;
  }
  if (t->columns[j].flags & GF_COL_UNBOUND) {
    if (name) return 1;
    gfNote(c, u"destroy column: the column was destroyed already; nothing changed");
    return 0;
  }
  if (group_breaks_on(c, j)) {
    gfNote(c, u"destroy column: a group breaks on the column; nothing changed");
    return 1;
  }
  destroy_column(m, j);
  return rebuild_symbols(m) ? 0 : 1;
}

}  // namespace

int gfModifyDestroy(GFModifyContext* m) {
  GFControl* c = m->definition;
  WCHAR* word = gfModifyReadWord(m);
  if (!word) return 1;
  CharLowerW(word);
  bool summary = summary_filled(c);
  int result;
  GFObject* current = nullptr;
  if (!qx_strcmpW(word, u"column")) {
    current = gfModifyCurrentItem(c);     /* a text typed into the column goes with it */
    result = destroy_column_statement(m);
  } else {
    if (!c->object_index) gfRebuildObjectIndex(c);
    GFObject* o = c->object_index ? (GFObject*)vm_hash_find(c->object_index, word) : nullptr;
    if (!o) return 1;
    if (gfModifyAcceptTyped(m, o)) return 1;   /* its column stays: the text is taken there */
    current = gfModifyCurrentItem(c);
    unindex_object(c, o);
    gfModifyDestroyObject(m, o);
    result = 0;
  }
  gfModifyFollowCurrentCell(m, current);
  gfParseSuppressList(c);                 /* it may have named the object */
  if (!result && c->grid_columns) m->grid_rebuild = 1;
  if (summary != summary_filled(c)) m->relayout_now = 1;
  m->full_relayout = 1;
  return result;
}

/* ---- TABLE -------------------------------------------------------------------------------- */

namespace {

/* Compiles a root again from its text against the control's symbols now (same kind and
 * unit); a root without an expression needs nothing. False when the text no longer
 * compiles (the old root then stays in *slot for the caller to decide). */
bool recompile(GFModifyContext* m, GFAttrValue** slot, int kind) {
  GFAttrValue* old = *slot;
  if (!old || !old->expression || !old->source || old->shared) return true;
  WCHAR message[GF_EXPR_ERROR_SIZE] = {0};
  std::u16string text = old->source;
  m->symbols->text = text.c_str();
  GFAttrValue* fresh = gfCompileAttr(m->symbols, kind, kind != GF_ATTR_ANY, message);
  m->symbols->text = nullptr;
  if (!fresh) return false;
  fresh->unit = old->unit;
  fresh->data_kind = old->data_kind;
  gfModifyFreeAttr(m, old);
  *slot = fresh;
  return true;
}

/* A root that no longer compiles keeps only its constant (the text before a tab), or none. */
void reduce_to_constant(GFModifyContext* m, GFAttrValue** slot, int kind) {
  GFAttrValue* old = *slot;
  std::u16string text = old->source;
  text = text.substr(0, text.find(u'\t'));
  WCHAR message[GF_EXPR_ERROR_SIZE] = {0};
  m->symbols->text = text.c_str();
  GFAttrValue* constant = kind == GF_ATTR_ANY ? nullptr : gfCompileAttr(m->symbols, kind, 0, message);
  m->symbols->text = nullptr;
  if (constant && constant->expression) {
    gfModifyFreeAttr(m, constant);
    constant = nullptr;
  }
  if (constant) constant->unit = old->unit;
  gfModifyFreeAttr(m, old);
  *slot = constant;
}

/* Every root of the rows in record compiled again; false when one did not compile (it is
 * then reduced to its constant). */
bool recompile_rows(GFModifyContext* m, const GFAttrDesc* rows, int count, void* record) {
  bool all = true;
  for (int i = 0; i < count && record; i++) {
    const GFAttrDesc* row = &rows[i];
    if (!row->slot) continue;
    if (row->store == GF_AS_INLINE || row->store == GF_AS_RECORD) {
      if (!walked_group(row)) continue;
      all = recompile_rows(m, row->rows, row->row_count, gfAttrGroupOf(row, record)) && all;
      continue;
    }
    if (row->store != GF_AS_PTR || !holds_root(row)) continue;
    GFAttrValue** slot = (GFAttrValue**)row->slot(record);
    /* the row names the kind it reads (an expression-only root compiles as such) */
    int kind = row->form == GF_AF_ATTR ? row->kind : *slot ? (*slot)->kind : 0;
    if (!recompile(m, slot, kind)) {
      reduce_to_constant(m, slot, kind);
      all = false;
    }
  }
  return all;
}

/* Gathers the objects of the control (all bands) so that the walk may destroy some. */
std::vector<GFObject*> all_objects_of(GFControl* c) {
  std::vector<GFObject*> objects;
  gfForEachObject(c, &objects, [](GFControl*, GFObject* o, void* data) {
    ((std::vector<GFObject*>*)data)->push_back(o);
    return 0;
  }, 0);                                  /* 0: every type */
  return objects;
}

/* The column objects follow their columns by name into the new table; those whose column
 * is gone are destroyed. Answers the new number of every old column, 0 for one that is gone. */
std::vector<int> carry_column_objects(GFModifyContext* m, GFTable* old_table, GFTable* fresh) {
  std::vector<int> renumber(old_table->column_count, 0);
  for (int j = 1; j < fresh->column_count; j++) {
    const WCHAR* name = fresh->columns[j].name;
    for (int k = 1; name && k < old_table->column_count; k++) {
      GFColumn* old = &old_table->columns[k];
      if (renumber[k] || !old->name || lstrcmpiW(old->name, name)) continue;
      renumber[k] = j;
      fresh->columns[j].object = old->object;
      old->object = nullptr;
      break;
    }
  }
  GFControl* c = m->definition;
  for (GFObject* o : all_objects_of(c)) {
    if (o->type != GF_OBJ_COLUMN) continue;
    GFColumnObject* col = (GFColumnObject*)o;
    int k = col->column_id;
    int j = k > 0 && k < old_table->column_count ? renumber[k] : 0;
    if (j) {
      col->column_id = (int16_t)j;
      continue;
    }
    unindex_object(c, o);
    if (k > 0 && k < old_table->column_count && old_table->columns[k].object == o)
      old_table->columns[k].object = nullptr;
    gfModifyDestroyObject(m, o);
  }
  return renumber;
}

/* What was typed in query mode follows the columns that stay: the new table gets a state of
 * its own with their cells, and criteria rows made from them; the old state goes with the
 * old table. Out of memory the criteria are dropped. */
void carry_criteria(GFModifyContext* m, GFTable* old_table, const std::vector<int>& renumber) {
  GFControl* c = m->definition;
  GFQueryState* old_state = old_table->query_state;
  if (!old_state) return;
  GFQueryState* state = gfQueryStateAlloc(c);
  if (!state) return;
  c->table->query_state = state;
  for (int k = 1; k < old_table->column_count; k++)
    if (renumber[k]) gfQueryMoveColumnCriteria(old_state, k, state, renumber[k]);
  if (gfQueryRowsFromCriteria(c)) gfQueryStateFree(c);
}

/* Whether every group's break expression compiles against the columns of table fresh: a
 * group that breaks on a column the new table does not have would be left breaking on
 * nothing, and the definition written afterwards would not compile. The control's table
 * and symbols are as before afterwards. */
bool groups_compile_for(GFModifyContext* m, GFTable* fresh) {
  GFControl* c = m->definition;
  if (!c->groups) return true;
  GFTable* old = c->table;
  c->table = fresh;
  bool all = rebuild_symbols(m);
  for (GFGroup* g = c->groups; all && g; g = g->next)
    for (int i = 0; all && i < g->by_count; i++) {
      const GFAttrValue* by = g->by[i];
      if (!by || !by->expression || !by->source) continue;
      std::u16string text = by->source;
      WCHAR message[GF_EXPR_ERROR_SIZE] = {0};
      m->symbols->text = text.c_str();
      GFAttrValue* probe = gfCompileAttr(m->symbols, GF_ATTR_ANY, 0, message);
      m->symbols->text = nullptr;
      all = probe != nullptr;
      gfModifyFreeAttr(m, probe);
    }
  c->table = old;
  return rebuild_symbols(m) && all;
}

/* The attributes of every object and the groups' break expressions compiled anew for the
 * new columns; a compute whose expression no longer compiles is destroyed. */
void recompile_objects(GFModifyContext* m) {
  GFControl* c = m->definition;
  for (GFGroup* g = c->groups; g; g = g->next)
    for (int i = 0; i < g->by_count; i++)
      if (!recompile(m, &g->by[i], GF_ATTR_ANY)) reduce_to_constant(m, &g->by[i], GF_ATTR_ANY);
  for (GFObject* o : all_objects_of(c)) {
    const GFObjectTypeDesc* type = gfObjectType(o->type);
    if (!type) continue;
    gfDependUnregister(c, o);
    bool all = recompile_rows(m, type->rows->rows, type->rows->count, o);
    if (o->type == GF_OBJ_COMPUTE) {
      GFComputeObject* compute = (GFComputeObject*)o;
      if (!all || !compute->expression) {
        unindex_object(c, o);
        gfModifyDestroyObject(m, o);
        continue;
      }
      if (gfExprNeedsAllRows(compute->expression))
        if (GFExprNode* bound = gfExprBindAggregates(c, compute->expression))
          compute->expression = (GFAttrValue*)bound;
      if (o->name) (void)gfSymbolsAddCompute(m->symbols, o->name, compute->expression, 0);   /* out of memory: not named */
    }
    gfDependRegister(c, o);
  }
}

}  // namespace

/*
** table(attributes): reads the new table definition; the rows go (the Gridform is empty
** until the next retrieve), the column objects whose column names stay keep their place and
** attributes, the others are destroyed, the connection moves over and every attribute is
** compiled anew against the new columns. A table without what a group breaks on is
** refused, the old one kept (with a note); so is a table for a Gridform that shows another's
** rows: those rows are laid out by the other's columns, and freeing them would empty it.
*/
int gfModifyTable(GFModifyContext* m) {
  GFControl* c = m->definition;
  if (rows_in_use(c, u"table")) return 1;
  if (c->table && c->table->share_link) {
    gfNote(c, u"table: the Gridform shows the rows of another Gridform (ShareData); end the "
              u"sharing first; nothing changed");
    return 1;
  }
  if (!vm_scan_accept(m->scanner, VM_TOK_LPAREN)) return 1;
  GFTable* old_table = c->table;
  bool querying = (c->flags_a & GF_FA_QUERYMODE) != 0;
  c->table = nullptr;
  if (gfParseTable(&m->parse)) {
    c->table = old_table;
    if (old_table) old_table->current_column = -1;
    return 1;
  }
  GFTable* fresh = c->table;
  c->table = old_table;
  if (!vm_scan_accept(m->scanner, VM_TOK_RPAREN)) {
    gfFreeTable(m->heap, fresh);
    return 1;
  }
  if (!groups_compile_for(m, fresh)) {
    gfNote(c, u"table: a group breaks on what the new table does not have; nothing changed");
    gfFreeTable(m->heap, fresh);
    return 1;
  }
  if (old_table) {
    if (querying) gfToggleQueryMode(c, 0);   /* the criteria rows go aside with the state */
    gfFreeAllRows(c, 0);
    gfRetrieveClose(c);
  }
  gfGridColumnsDrop(c);
  c->table = fresh;
  if (old_table) {
    carry_criteria(m, old_table, carry_column_objects(m, old_table, fresh));
    fresh->connection = old_table->connection;  /* the texts and the transaction move over */
    old_table->connection = GFTransInfo{};
    gfFreeTable(m->heap, old_table);
  }
  if (!rebuild_symbols(m)) return 1;
  recompile_objects(m);
  gfRebuildObjectIndex(c);
  gfParseSuppressList(c);
  gfAggregatesChanged(c);
  if (querying) gfToggleQueryMode(c, 0);
  if (c->processing == GF_STYLE_GRID || c->processing == GF_STYLE_CROSSTAB) m->grid_rebuild = 1;
  m->relayout_now = 1;
  return 0;
}
