/* resolve.cpp - the resolution pass that runs after the last statement: the texts that
 * had to wait for the table (pointer, band colours and pointers, computed columns,
 * validation, filter, update-method expressions) are compiled, deferred attributes are
 * compiled over their placeholders, and group and table sort texts are parsed. */
#include <float.h>
#include <string.h>

#include <initializer_list>
#include <vector>

#include "data/crosstab_source.h"
#include "data/data.h"
#include "expr/expr.h"
#include "model/model.h"
#include "model/objects.h"
#include "syntax/syntax.h"

/* The control's symbol table (built when missing), also set into the context. */
static GFExprSymbols* resolve_symbols(GFParseContext* context) {
  GFControl* control = context->control;
  if (!control->symbols) gfColumnSymbolTable(control);
  if (control->symbols) context->symbols = control->symbols;
  return control->symbols;
}

/*
** Compiles a kept text as an attribute of the kind; with form the text may be a constant,
** a tab and an expression. A text that does not compile becomes a deferred placeholder
** for the deferred pass. NULL for an empty text or on memory.
*/
static GFAttrValue* compile_text(GFParseContext* context, const WCHAR* text, int kind, int form) {
  GFExprSymbols* symbols = resolve_symbols(context);
  if (!symbols || !text) return nullptr;
  symbols->text = text;
  WCHAR message[GF_EXPR_ERROR_SIZE];
  GFAttrValue* root = gfCompileAttr(symbols, kind, form, message);
  if (root) {
    if (form && root->expression) context->control->flags_a |= GF_FA_HAS_EXPRESSIONS;
  } else if (gfIsOutOfMemoryText(message)) {
    if (!context->error[0]) lstrcpynW(context->error, message, GF_ERROR_TEXT_SIZE);
  } else if (message[0]) {
    root = gfDeferAttr(context, kind);
  }
  symbols->text = nullptr;
  return root;
}

/*
** Compiles a boolean condition (validation, filter), which has no constant part. The
** deferred pass would read a text without tab as a constant, so a condition that does
** not compile yet is left NULL for a second try after that pass. At the second try (last
** set) its compile error is the compilation's error: a condition kept as a text that
** never compiles would make a filter drop every row and a validation refuse every edit.
*/
static GFAttrValue* compile_condition(GFParseContext* context, const WCHAR* text, bool last) {
  GFExprSymbols* symbols = resolve_symbols(context);
  if (!symbols || !text) return nullptr;
  symbols->text = text;
  WCHAR message[GF_EXPR_ERROR_SIZE];
  message[0] = 0;
  GFAttrValue* root = gfCompileAttr(symbols, GF_ATTR_BOOL, 0, message);
  symbols->text = nullptr;
  if (!root && last && message[0] && !context->error[0])
    lstrcpynW(context->error, message, GF_ERROR_TEXT_SIZE);
  return root;
}

/* Compiles one kept band text into its root, shared when constant; the text goes. */
static void compile_band_text(GFParseContext* context, WCHAR** text, GFAttrValue** root,
                              int kind) {
  if (!*text) return;
  GFAttrValue* compiled = compile_text(context, *text, kind, 1);
  if (!compiled) return;  /* the text stays, so nothing is lost */
  *root = gfSyntaxShareAttr(context, compiled);
  vm_mem_free(context->heap, *text);
  *text = nullptr;
}

void gfCompileBandPending(GFParseContext* context, GFBand* band) {
  if (!band) return;
  compile_band_text(context, &band->color_text, &band->color, GF_ATTR_INT);
  compile_band_text(context, &band->pointer_text, &band->pointer, GF_ATTR_POINTER);
}

/* The column type code of the last compiled result (1 string, 2 number, 3 datetime, 5 time). */
static uint8_t result_type(const GFExprSymbols* symbols) {
  return symbols->data_kind ? symbols->data_kind : (uint8_t)GF_TYPE_CHAR;
}

/* A computed column's root: kind 175 has no constant part, so a number root holds none. */
static void set_compute_root(GFExprSymbols* symbols, GFColumn* column, GFAttrValue* root) {
  if (root->kind == GF_ATTR_NUMBER) root->number_constant = DBL_MAX;
  column->compute_root = root;
  /* texts name a computed column as a computed field; a placeholder root is skipped by
     the compiler until the deferred pass has compiled it in place */
  /* out of memory here has no way to fail the table statement: the compile goes on, and texts
     may then not name the computed column */
  if (column->name) (void)gfSymbolsAddCompute(symbols, column->name, root, 0);
}

/*
** Compiles the compute texts of the table's computed columns (kind 175, no constant
** part) that compile now: the column's type and length follow the result, and the column
** becomes known to later texts as a computed field of its name. Columns that name a
** computed column further on compile in a later round. Runs when the table statement ends,
** so that the statements after it (a group's BY list) can name computed columns, and
** again with the other kept texts.
*/
void gfCompileComputedColumns(GFParseContext* context) {
  GFTable* table = context->control->table;
  GFExprSymbols* symbols = table ? resolve_symbols(context) : nullptr;
  if (!symbols) return;
  bool progress = true;
  while (progress) {
    progress = false;
    for (int n = 1; n < table->column_count; n++) {
      GFColumn* column = &table->columns[n];
      if (!column->compute || column->compute_root) continue;
      symbols->text = column->compute;
      WCHAR message[GF_EXPR_ERROR_SIZE];
      GFAttrValue* root = gfCompileAttr(symbols, GF_ATTR_ANY, 0, message);
      symbols->text = nullptr;
      if (!root) continue;
      column->type = result_type(symbols);
      column->length = symbols->result_width;
      set_compute_root(symbols, column, root);
      progress = true;
    }
  }
}

/* Compiles the computed columns' texts; a text that does not compile yet (it names a
 * compute defined later) is left as a deferred placeholder, which the deferred pass
 * compiles in place once what it names is known. */
static void compile_computed_columns(GFParseContext* context, GFTable* table) {
  gfCompileComputedColumns(context);
  GFExprSymbols* symbols = resolve_symbols(context);
  for (int n = 1; symbols && n < table->column_count; n++) {
    GFColumn* column = &table->columns[n];
    if (!column->compute || column->compute_root) continue;
    if (GFAttrValue* root = compile_text(context, column->compute, GF_ATTR_ANY, 0))
      set_compute_root(symbols, column, root);
  }
}

/* A computed column whose text compiled only in the deferred pass takes its type from the
 * kind of its root and its length from the expression's display width. */
static void type_late_computed_columns(GFParseContext* context, GFTable* table) {
  GFExprSymbols* symbols = resolve_symbols(context);
  for (int n = 1; symbols && n < table->column_count; n++) {
    GFColumn* column = &table->columns[n];
    GFAttrValue* root = column->compute_root;
    if (!column->compute || column->type || !root || (root->flags & GF_ATTR_DEFERRED)) continue;
    switch (root->kind) {
      case GF_ATTR_NUMBER: column->type = GF_TYPE_NUMBER; break;
      case GF_ATTR_TIME: column->type = GF_TYPE_TIME; break;
      case GF_ATTR_DATE:
      case GF_ATTR_DATETIME: column->type = GF_TYPE_DATETIME; break;
      default: column->type = GF_TYPE_CHAR; break;
    }
    column->length = gfExprDisplayWidth(symbols, root->expression);
  }
}

/* Validation and validation message of each column, the filter and the EXPRESSION
 * arguments of the update methods; conditions that do not compile yet are tried again
 * when last is set. The texts stay: the writer writes them back. */
static void compile_table_texts(GFParseContext* context, GFTable* table, bool last) {
  for (int n = 1; n < table->column_count; n++) {
    GFColumn* column = &table->columns[n];
    if (column->validation_text && !column->validation)
      column->validation = compile_condition(context, column->validation_text, last);
    if (column->validation_msg_text && !column->validation_msg)
      column->validation_msg =
          compile_text(context, column->validation_msg_text, GF_ATTR_STRING, 1);
  }
  if (table->filter_text && !table->filter)
    table->filter = compile_condition(context, table->filter_text, last);
  if (GFUpdateMethods* methods = table->update_methods) {
    for (GFUpdateMethod& method : methods->methods) {
      if (!method.arguments) continue;
      for (int32_t i = 0; i < method.arguments->count; i++) {
        GFUpdateArg* arg = &method.arguments->items[i];
        if (arg->source == GF_UARG_EXPRESSION && arg->expression_text && !arg->expression)
          arg->expression = compile_text(context, arg->expression_text, GF_ATTR_ANY, 0);
      }
    }
  }
}

/*
** Compiles the texts that waited for the table's column names: the gridform POINTER, the
** colours and pointers of the header chain, footer, detail and summary, and the table's
** computed columns, validations, filter and update-method expressions. Runs once: the
** first call clears the context's pending flag.
*/
/* Compiles every kept text that is still a text; what was compiled before is left alone,
 * so running it again only picks up texts read since (a band statement after the first
 * column statement). */
static void compile_kept_texts(GFParseContext* context) {
  GFControl* control = context->control;
  if (control->pointer_text) {
    GFAttrValue* root = compile_text(context, control->pointer_text, GF_ATTR_POINTER, 1);
    if (root) {
      control->pointer = gfSyntaxShareAttr(context, root);
      vm_mem_free(context->heap, control->pointer_text);
      control->pointer_text = nullptr;
    }
  }
  for (GFBand* band = gfFirstHeaderBand(control); band; band = band->next)
    gfCompileBandPending(context, band);
  gfCompileBandPending(context, control->footer_band);
  gfCompileBandPending(context, control->detail_band);
  gfCompileBandPending(context, control->summary_band);
  if (GFTable* table = control->table) {
    compile_computed_columns(context, table);
    compile_table_texts(context, table, false);
  }
}

void gfCompilePendingAttrs(GFParseContext* context) {
  if (!context->columns_pending) return;
  context->columns_pending = 0;
  compile_kept_texts(context);
}

/* Parses a sort text into keys; NULL when it does not parse. */
static GFSortKeys* parse_sort(GFParseContext* context, const WCHAR* text) {
  GFExprSymbols* symbols = resolve_symbols(context);
  if (!symbols || !text) return nullptr;
  symbols->text = text;
  GFSortKeys* keys = gfCompileSortSpec(symbols, 1);
  symbols->text = nullptr;
  return keys;
}

/* A group's sort list that still holds its unparsed text becomes the parsed keys; a text
 * that does not parse stays as it is. */
static void parse_group_sort(GFParseContext* context, GFGroup* group) {
  GFSortKeys* sort = group->sort;
  if (!sort || sort->count != 1) return;
  GFAttrValue* placeholder = gfSortKeyItems(sort)[0].root;
  if (!placeholder || !(placeholder->flags & GF_ATTR_DEFERRED)) return;
  GFSortKeys* keys = parse_sort(context, placeholder->source);
  if (!keys) return;
  gfSortKeysFree(context->heap, sort);
  group->sort = keys;
}

/* The OLE client texts of the gridform statement go into the table record. */
static void take_ole_client(GFParseContext* context) {
  GFTable* table = context->control->table;
  VmToken** tokens[] = {&context->ole_client_class, &context->ole_client_name};
  WCHAR** slots[] = {table ? &table->ole_client_class : nullptr,
                     table ? &table->ole_client_name : nullptr};
  for (int i = 0; i < 2; i++) {
    if (!*tokens[i]) continue;
    if (slots[i]) {
      vm_mem_free(context->heap, *slots[i]);
      *slots[i] = vm_mem_strdup(context->heap, (*tokens[i])->text, 0);
      if (!*slots[i] && !context->error[0])  /* out of memory: the compile fails with it */
        gfLoadString(GF_MSG_OUT_OF_MEMORY, context->error, GF_ERROR_TEXT_SIZE);
    }
    vm_token_release(context->heap, *tokens[i]);
    *tokens[i] = nullptr;
  }
}

/*
** A crosstab whose crosstab object is not crosstab-only names its table's columns by the
** object's SOURCENAMES when there is one name for each column. The symbol table is built
** again with those names, so that the texts compiled from here on, and those the control
** compiles later, name the columns as the table does.
*/
static void apply_source_names(GFParseContext* context) {
  GFControl* control = context->control;
  GFCrosstabObject* crosstab = gfFindCrosstabObject(control);
  if (!crosstab || crosstab->crosstab_only || !control->table) return;
  GFTable* table = control->table;
  std::vector<const WCHAR*> before(table->column_count);
  for (int n = 1; n < table->column_count; n++) before[n] = table->columns[n].name;
  if (gfCrosstabApplySourceNames(control) && !context->error[0]) {   /* out of memory */
    gfLoadString(GF_MSG_OUT_OF_MEMORY, context->error, GF_ERROR_TEXT_SIZE);
    return;
  }
  bool renamed = false;
  for (int n = 1; n < table->column_count; n++) renamed = renamed || table->columns[n].name != before[n];
  if (!renamed) return;
  if (gfColumnSymbolTable(control)) context->symbols = control->symbols;
  else if (!context->error[0]) gfLoadString(GF_MSG_OUT_OF_MEMORY, context->error, GF_ERROR_TEXT_SIZE);
}

/* ---- Aggregate binding ------------------------------------------------------------------- */

/* Binds the aggregates of an attribute's expression, or of each item of an expression list;
 * a placeholder holds no expression and binds nothing. */
static void bind_attr(GFControl* control, GFAttrValue* attr) {
  if (!attr || (attr->flags & GF_ATTR_DEFERRED)) return;
  if (attr->kind == GF_EK_STATEMENT_LIST) {
    for (int16_t i = 0; i < attr->item_count; i++) bind_attr(control, attr->items[i]);
    return;
  }
  if (attr->expression) attr->expression = gfExprBindAggregates(control, attr->expression);
}

/* The count of the control's object-range aggregate list. */
static int32_t object_aggregate_count(const GFControl* control) {
  return control->object_aggregates ? control->object_aggregates->count : 0;
}

/* Binds the aggregates of the expressions an object computes with. Graph, crosstab and OLE
 * objects record which items of the control's object-range list are their own: object
 * ranges never share, so those items lie together. */
static int bind_object(GFControl* control, GFObject* object, void* context) {
  switch (object->type) {
    case GF_OBJ_COMPUTE: {
      GFAttrValue* attr = ((GFComputeObject*)object)->expression;
      /* a copy of an expression read before binds as the copies before it did */
      GFBindRecord* record = gfComputeBindRecord((GFParseContext*)context, attr);
      if (record && attr->expression && !(attr->flags & GF_ATTR_DEFERRED) &&
          attr->kind != GF_EK_STATEMENT_LIST)
        attr->expression = gfExprBindAggregatesRecorded(control, attr->expression, record);
      else
        bind_attr(control, attr);
      break;
    }
    case GF_OBJ_GRAPH: {
      GFGraphObject* graph = (GFGraphObject*)object;
      graph->depend_first = object_aggregate_count(control);
      for (GFAttrValue* attr : {graph->series, graph->category, graph->values})
        bind_attr(control, attr);
      graph->depend_last = object_aggregate_count(control);
      break;
    }
    case GF_OBJ_CROSSTAB: {
      GFCrosstabObject* crosstab = (GFCrosstabObject*)object;
      if (crosstab->crosstab_only) break;
      crosstab->depend_first = object_aggregate_count(control);
      for (GFAttrValue* attr : {crosstab->columns, crosstab->rows, crosstab->values})
        bind_attr(control, attr);
      crosstab->depend_last = object_aggregate_count(control);
      break;
    }
    case GF_OBJ_OLE: {
      GFOleObject* ole = (GFOleObject*)object;
      ole->depend_first = object_aggregate_count(control);
      bind_attr(control, ole->group_by);
      bind_attr(control, ole->target);
      ole->depend_last = object_aggregate_count(control);
      break;
    }
    default:
      break;
  }
  return 0;
}

/* Whether the control is a crosstab (processing 4) whose crosstab object is dynamic. */
static bool dynamic_crosstab(GFControl* control) {
  if (control->processing != GF_STYLE_CROSSTAB) return false;
  GFObject* object = gfForEachObject(control, nullptr, gfAlwaysTrue, GF_OBJ_CROSSTAB);
  return object && ((GFCrosstabObject*)object)->dynamic;
}

/* Binds the aggregates of the objects band by band (the walk order), then those of each
 * group's sort keys. A dynamic crosstab binds its objects when it builds its columns. */
static void bind_aggregates(GFParseContext* context) {
  GFControl* control = context->control;
  if (!dynamic_crosstab(control)) gfForEachObject(control, context, bind_object, 0);
  for (GFGroup* g = control->groups; g; g = g->next) {
    if (!g->sort) continue;
    for (int16_t i = 0; i < g->sort->count; i++)
      bind_attr(control, gfSortKeyItems(g->sort)[i].root);
  }
}

/*
** Runs once after the last statement:
**  - a crosstab's table columns take the crosstab object's source names;
**  - the groups are numbered 0, 1, 2 in list order and their header heights summed;
**  - the texts that waited for the table are compiled (gfCompilePendingAttrs);
**  - the column objects of computed table columns become compute objects, and computed
**    columns that end the table leave it (gfComputedColumnsToObjects);
**  - deferred attributes are compiled over their placeholders, the display formats of
**    computes typed from their expressions, then the conditions that waited for them;
**  - group sort texts are parsed into keys, the aggregates of the objects and of the
**    group sort keys are bound to their lists, and the table's SORT is parsed;
**  - the OLE client texts go into the table record.
**  - every object is registered in the dependency lists (a dynamic crosstab registers its
**    objects when it builds them).
** Last, the view lays out what it derives from the objects (the grid columns).
*/
int gfResolveParsed(GFParseContext* context) {
  GFControl* control = context->control;
  apply_source_names(context);
  int16_t position = 0;
  control->group_header_height = 0;
  for (GFGroup* g = control->groups; g; g = g->next) {
    g->index = position++;
    control->group_header_height += g->header.height;
  }
  gfCompilePendingAttrs(context);
  compile_kept_texts(context);
  gfComputedColumnsToObjects(context);
  gfResolveDeferredAttrs(context);
  gfResolveComputeFormats(context);
  if (control->table) {
    type_late_computed_columns(context, control->table);
    compile_table_texts(context, control->table, true);
    if (gfParseCodeTables(control) && !context->error[0])  /* the compile fails with it */
      gfLoadString(GF_MSG_OUT_OF_MEMORY, context->error, GF_ERROR_TEXT_SIZE);
  }
  for (GFGroup* g = control->groups; g; g = g->next) parse_group_sort(context, g);
  bind_aggregates(context);
  if (!dynamic_crosstab(control)) gfDependRegisterAll(control);
  if (GFTable* table = control->table; table && table->sort_text && !table->sort_criteria)
    table->sort_criteria = parse_sort(context, table->sort_text);
  take_ole_client(context);
  if (gfGetViewSeam()->objects_resolved(control) && !context->error[0])   /* out of memory */
    gfLoadString(GF_MSG_OUT_OF_MEMORY, context->error, GF_ERROR_TEXT_SIZE);
  return 0;
}
