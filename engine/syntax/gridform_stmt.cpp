/* gridform_stmt.cpp - the gridform statement (style, units, colours, printing, labels,
 * rich text, prompts) and the sparse statement. The gridform statement reads into working
 * values that start at their defaults and writes all of them only when the whole list was
 * read, so a second gridform statement resets what it does not repeat. */
#include "model/model.h"
#include "syntax/attr_tables.h"
#include "syntax/syntax.h"

/* The working values of one gridform statement, one of each by row of the gridform table:
 * an integer (yes/no, word) or a text. */
struct GridformValues {
  int32_t num[GF_GRIDFORM_ROWS_MAX];
  WCHAR* text[GF_GRIDFORM_ROWS_MAX];
};

static int16_t row_index(const GFAttrDesc* row) { return (int16_t)(row - gfGridformRows.rows); }

/* Every working value at its row's default; the quiet setting defaults to the application's. */
static void set_defaults(const GFParseContext* context, GridformValues* v) {
  const VmAppContext* app = context->control->app;
  for (int16_t i = 0; i < gfGridformRows.count; i++) {
    const GFAttrDesc* row = &gfGridformRows.rows[i];
    v->num[i] = row->hook == GF_AH_GF_QUIET ? (app && app->no_prompt) : row->dflt;
    v->text[i] = nullptr;
  }
}

static void free_texts(VM_HEAP heap, GridformValues* v) {
  for (int16_t i = 0; i < gfGridformRows.count; i++) vm_mem_free(heap, v->text[i]);
}

/* Keeps an OLE client text as its token until the resolution pass. */
static int read_ole_text(GFParseContext* context, VmToken** slot) {
  VmToken* token = gfSyntaxTakeString(context);
  if (!token) return 1;
  vm_token_release(context->heap, *slot);
  *slot = token;
  return 0;
}

/* The rows the statement reads by its own code: the OLE client texts and the crosstab
 * settings, which change the parse context at once. 0 or 1 (error). */
static int read_hook(GFParseContext* context, const GFAttrDesc* row) {
  int error = 0;
  switch (row->hook) {
    case GF_AH_GF_OLE_CLASS: return read_ole_text(context, &context->ole_client_class);
    case GF_AH_GF_OLE_NAME: return read_ole_text(context, &context->ole_client_name);
    case GF_AH_GF_CROSSTAB_DYNAMIC:
      if (gfSyntaxReadBool(context, &error)) context->crosstab_dynamic |= 0x80;
      else context->crosstab_dynamic &= ~0x80;
      return error;
    case GF_AH_GF_CROSSTAB_IGNORENEW:
      if (gfSyntaxReadBool(context, &error)) context->crosstab_dynamic &= ~0x80;
      else context->crosstab_dynamic |= 0x80;
      return error;
    default:
      return 1;
  }
}

/* Reads the value of one row by its form into the working values; 0 or 1 (error). */
static int read_row_value(GFParseContext* context, const GFAttrDesc* row, GridformValues* v) {
  int16_t i = row_index(row);
  int error = 0;
  int32_t value = 0;
  switch (row->form) {
    case GF_AF_INT:
      if (gfSyntaxReadInt(context, &value)) return 1;
      break;
    case GF_AF_BOOL:
      value = gfSyntaxReadBool(context, &error);
      break;
    case GF_AF_CHOICE: {
      VmToken* word = vm_scan_take(context->scanner, VM_TOK_IDENT);
      error = !word || !gfAttrWordValue(row, word->text, &value);
      vm_token_release(context->heap, word);
      break;
    }
    case GF_AF_TEXT: {
      WCHAR* text = gfSyntaxReadString(context);
      if (!text) return 1;
      vm_mem_free(context->heap, v->text[i]);  /* a later pair overwrites */
      v->text[i] = text;
      return 0;
    }
    case GF_AF_HOOK:
      return read_hook(context, row);
    default:
      return 1;
  }
  if (error || value < row->min || value > row->max) return 1;
  v->num[i] = value;
  return 0;
}

/* Reads one "name = value" pair of the gridform statement; 0, 1 (error) or -1 (end). */
static int read_gridform_pair(GFParseContext* context, GridformValues* v) {
  int id = gfSyntaxReadAttrName(context, gfKwGridform, gfKwGridformCount);
  if (id == -1) return -1;
  if (id < 0) return 1;
  const GFAttrDesc* row = gfAttrFind(&gfGridformRows, (int16_t)id);
  if (!row) return 1;  /* known to Describe and Modify only */
  return read_row_value(context, row, v);
}

/* Replaces a text, freeing the old one. */
static void replace_text(VM_HEAP heap, WCHAR** field, WCHAR* text) {
  if (*field != text) vm_mem_free(heap, *field);
  *field = text;
}

/* Writes every working value into its member: the control's rows, then (rich text only)
 * the rows of the rich-text settings. SELECTED.MOUSE not given follows the grid styles. */
static int apply_gridform(GFControl* c, GridformValues* v) {
  int32_t processing = v->num[row_index(gfAttrFind(&gfGridformRows, GFKW_GF_PROCESSING))];
  GFRichTextSettings* rt = nullptr;
  if (processing == GF_STYLE_RICHTEXT) {
    if (!(rt = gfRichTextSettings(c))) {
      free_texts(c->heap, v);
      return 1;
    }
    rt->options = 0;
  }
  for (int16_t i = 0; i < gfGridformRows.count; i++) {
    const GFAttrDesc* row = &gfGridformRows.rows[i];
    if (row->store == GF_AS_NONE) continue;
    if (row->record == GF_AR_RICHTEXT && !rt) {
      vm_mem_free(c->heap, v->text[i]);
      continue;
    }
    void* record = gfAttrRecordOf(row, c);
    if (row->store == GF_AS_PTR) {
      replace_text(c->heap, (WCHAR**)row->slot(record), v->text[i]);
      continue;
    }
    int32_t value = v->num[i];
    if (row->id == GFKW_GF_SELECTED_MOUSE && value < 0) value = processing == GF_STYLE_GRID || processing == GF_STYLE_CROSSTAB;
    gfAttrSetInt(row, c, value);
  }
  if (rt) rt->units_per_inch = c->units == GF_UNITS_INCH1000 ? 1000 : 2540;
  return 0;
}

/* gridform(...): 0, or 1 on an error, in which case nothing reaches the control. */
int gfParseGridform(GFParseContext* context) {
  GridformValues v;
  set_defaults(context, &v);
  int result;
  while ((result = read_gridform_pair(context, &v)) == 0) {
  }
  if (result > 0) {
    free_texts(context->heap, &v);
    return 1;
  }
  return apply_gridform(context->control, &v);
}

/* sparse(names="a<TAB>b"): replaces the control's sparse names. */
int gfParseSparse(GFParseContext* context) {
  int id = gfSyntaxReadAttrName(context, gfKwSparse, gfKwSparseCount);
  if (id != GFKW_SPARSE_NAMES) return 1;
  WCHAR* names = gfSyntaxReadString(context);
  if (!names) return 1;
  replace_text(context->heap, &context->control->sparse_names, names);
  return 0;
}
