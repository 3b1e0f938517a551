/* c_templates.c - a C program on the public headers only that reaches the XML export
 * templates of a definition through their dispatch tables: the list and its templates as
 * read, the usetemplate value cut at its TAB, a template from the factory linked in and
 * found by name, the links kept by insert and remove, the syntax written back with the new
 * template, and no heap left by the factory's templates. Exits 1 at the first check that
 * fails, naming it. */
#include <stdio.h>
#include <string.h>

#include "qxgfe25.h"

static int failures;
#define CHECK(condition)                                              \
  do {                                                                \
    if (!(condition)) {                                               \
      fprintf(stderr, "c_templates:%d: %s\n", __LINE__, #condition);  \
      failures++;                                                     \
    }                                                                 \
  } while (0)

/* Whether a UTF-16 text equals an ASCII one (NULL equals only NULL). */
static int same(const WCHAR* text, const char* ascii) {
  if (!text || !ascii) return !text && !ascii;
  for (; *ascii; text++, ascii++)
    if (*text != (WCHAR)*ascii) return 0;
  return *text == 0;
}

/* Whether an ASCII text occurs in a UTF-16 one. */
static int holds(const WCHAR* text, const char* ascii) {
  size_t n = strlen(ascii);
  for (; text && *text; text++) {
    size_t i = 0;
    while (i < n && text[i] == (WCHAR)ascii[i]) i++;
    if (i == n) return 1;
  }
  return 0;
}

static const WCHAR definition[] =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\"))\n"
    u"column(band=detail id=1 x=\"1\" y=\"1\" width=\"50\" height=\"16\")\n"
    u"export.xml(USETEMPLATE=\"orders\tsummary\" Template=(name=\"Orders\" xml=\"<o/>\")"
    u" template=(name=\"lines\" xml=\"<l/>\"))\n";

int main(void) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(definition, error, NULL);
  if (!control) {
    fprintf(stderr, "c_templates: the definition does not compile\n");
    return 1;
  }
  size_t heaps = vm_live_heaps();
  IGF_DataTemplateList* list = gfDataTemplateList(control);
  CHECK(list != NULL);
  if (!list) return 1;
  const IGF_DataTemplateListVtbl* l = list->lpVtbl;
  CHECK(l->GetId(list) == 0);
  CHECK(l->FindList(list, 0) == list);
  CHECK(l->FindList(list, 7) == NULL);
  CHECK(l->GetHeadList(list) == list);
  CHECK(l->GetNextList(list) == NULL);
  CHECK(same(l->GetUseTemplate(list), "orders"));
  CHECK(same(l->GetUseTemplateTail(list), "summary"));

  IGF_ExportDataXMLTemplate* first = l->GetFirstTemplate(list);
  CHECK(first != NULL);
  if (!first) return 1;
  const IGF_ExportDataXMLTemplateVtbl* t = first->lpVtbl;
  IGF_ExportDataXMLTemplate* second = t->GetNext(first);
  CHECK(same(t->GetName(first), "Orders") && same(t->GetXml(first), "<o/>"));
  CHECK(second && same(t->GetName(second), "lines") && t->GetPrevious(second) == first);
  CHECK(t->GetPrevious(first) == NULL && t->GetNext(second) == NULL);
  CHECK(t->FindTemplate(first, u"LINES") == second);
  CHECK(t->FindTemplate(second, u"orders") == NULL);   /* only along next */

  /* A template from the factory between the two: both neighbours point at it. */
  IGF_ExportDataXMLTemplate* made = CGF_ExportDataXMLTemplate_Factory_CreateTemplate();
  CHECK(made != NULL);
  if (!made) return 1;
  CHECK(made->lpVtbl->GetName(made) == NULL && made->lpVtbl->GetNext(made) == NULL);
  CHECK(made->lpVtbl->SetName(made, u"Made") && made->lpVtbl->SetXml(made, u"<m a=\"1\"/>"));
  t->InsertAfter(first, made);
  CHECK(t->GetNext(first) == made && t->GetPrevious(second) == made);
  CHECK(t->GetPrevious(made) == first && t->GetNext(made) == second);
  CHECK(t->FindTemplate(first, u"made") == made);

  /* Written back by the syntax writer with the new template, the value as read. */
  HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", 0, 0, 0, 200, 100, NULL, NULL, NULL, control);
  CHECK(window != NULL);
  WCHAR* syntax = window ? gfDescribe(window, u"gridform.syntax") : NULL;
  CHECK(holds(syntax, "useTemplate=\"orders\tsummary\""));
  CHECK(holds(syntax, "template=(name=\"Orders\" xml=\"<o/>\") template=(name=\"Made\" xml=\"<m a=~\"1~\"/>\")"));

  /* Remove unlinks and destroys; a second factory template goes before the first. */
  made->lpVtbl->Remove(made);
  CHECK(t->GetNext(first) == second && t->GetPrevious(second) == first);
  IGF_ExportDataXMLTemplate* front = CGF_ExportDataXMLTemplate_Factory_CreateTemplate();
  CHECK(front != NULL);
  if (!front) return 1;
  t->InsertBefore(first, front);
  CHECK(t->GetPrevious(first) == front && t->GetNext(front) == first);
  l->SetFirstTemplate(list, front);
  CHECK(l->GetFirstTemplate(list) == front);
  l->SetFirstTemplate(list, first);
  front->lpVtbl->Remove(front);
  CHECK(t->GetPrevious(first) == NULL);
  CHECK(vm_live_heaps() == heaps);

  CHECK(l->SetUseTemplate(list, u"lines") && l->SetUseTemplateTail(list, NULL));
  CHECK(same(l->GetUseTemplate(list), "lines") && l->GetUseTemplateTail(list) == NULL);

  if (window) DestroyWindow(window);
  else gfFree(control);
  if (failures) return 1;
  printf("ok\n");
  return 0;
}
