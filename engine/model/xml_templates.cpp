/* xml_templates.cpp - the XML export templates of a control as the objects other programs
 * reach through the C interfaces IGF_DataTemplateList and IGF_ExportDataXMLTemplate
 * (qxgfe25.h): their dispatch tables, the links between templates, the template to use with
 * its tail, and templates made empty by the factory, each on a heap of its own. */
#include "model/model.h"

/* ---- Templates ---------------------------------------------------------------------------- */

static GFXmlTemplate* of(IGF_ExportDataXMLTemplate* face) { return (GFXmlTemplate*)face; }
// Null maps to null both ways, so the end of a chain reaches the caller as a null interface. The
// cast in of() relies on face standing at the very start of the block.
static IGF_ExportDataXMLTemplate* face_of(GFXmlTemplate* t) { return t ? &t->face : nullptr; }

/* Replaces *slot by a copy of text in heap (NULL text: none); 0 when out of memory, the old
 * text kept then. */
static int replace_copy(VM_HEAP heap, WCHAR** slot, const WCHAR* text) {
  // The copy is made before the old text is freed, so text may even point into the string being
  // replaced.
  WCHAR* copy = nullptr;
  if (text && !(copy = vm_mem_strdup(heap, text, 0))) return 0;
  vm_mem_free(heap, *slot);
  *slot = copy;
  return 1;
}

// Searches from self onward and ignores case; templates before self are not seen. A null name
// matches nothing, nor does a template without a name.
static IGF_ExportDataXMLTemplate* find_template(IGF_ExportDataXMLTemplate* self, const WCHAR* name) {
  for (GFXmlTemplate* t = of(self); t; t = t->next)
    if (name && t->name && lstrcmpiW(t->name, name) == 0) return face_of(t);
  return nullptr;
}
static IGF_ExportDataXMLTemplate* get_next(IGF_ExportDataXMLTemplate* self) { return face_of(of(self)->next); }
static IGF_ExportDataXMLTemplate* get_previous(IGF_ExportDataXMLTemplate* self) {
  return face_of(of(self)->previous);
}
/* B after A: B's next is A's old next, whose previous becomes B. */
static void insert_after(IGF_ExportDataXMLTemplate* self, IGF_ExportDataXMLTemplate* other) {
  // A null B, or B being A itself, leaves the chain alone; linking A to itself would make a walk
  // along next endless.
  GFXmlTemplate *a = of(self), *b = of(other);
  if (!b || b == a) return;
  // A's old next is read twice before the last line overwrites it. With A-C, B first points to C
  // and back to A, then C points back to B, then A points to B: A-B-C. B is taken as standing in
  // no chain, since its former neighbours are not relinked.
  b->next = a->next;
  b->previous = a;
  if (a->next) a->next->previous = b;
  a->next = b;
}
/* B before A: B's previous is A's old previous, whose next becomes B. */
static void insert_before(IGF_ExportDataXMLTemplate* self, IGF_ExportDataXMLTemplate* other) {
  GFXmlTemplate *a = of(self), *b = of(other);
  if (!b || b == a) return;
  b->previous = a->previous;
  b->next = a;
  if (a->previous) a->previous->next = b;
  a->previous = b;
}
/* Frees a template's texts and block (and the heap the factory made for it). */
static void destroy(GFXmlTemplate* t) {
  // Both values are read out first because the block holding them is freed below, and an own heap
  // can go only after the last block in it.
  VM_HEAP heap = t->heap;
  bool own = t->own_heap;
  vm_mem_free(heap, t->name);
  vm_mem_free(heap, t->xml);
  vm_mem_free(heap, t);
  if (own) vm_heap_destroy(heap);
}
// Joins the neighbours to each other, then frees self, so the caller's pointer is dead afterwards.
// No list's first is updated here; a caller removing the first template moves it with set_first.
static void remove_template(IGF_ExportDataXMLTemplate* self) {
  GFXmlTemplate* a = of(self);
  if (a->previous) a->previous->next = a->next;
  if (a->next) a->next->previous = a->previous;
  destroy(a);
}
// Returns the stored string itself, valid until the next set_name or the template's removal.
static const WCHAR* get_name(IGF_ExportDataXMLTemplate* self) { return of(self)->name; }
static int set_name(IGF_ExportDataXMLTemplate* self, const WCHAR* text) {
  return replace_copy(of(self)->heap, &of(self)->name, text);
}
static const WCHAR* get_xml(IGF_ExportDataXMLTemplate* self) { return of(self)->xml; }
static int set_xml(IGF_ExportDataXMLTemplate* self, const WCHAR* text) {
  return replace_copy(of(self)->heap, &of(self)->xml, text);
}
// Sets this one link only; the other template's previous stays as it is, unlike in insert_after.
static void set_next(IGF_ExportDataXMLTemplate* self, IGF_ExportDataXMLTemplate* other) {
  of(self)->next = of(other);
}
static void set_previous(IGF_ExportDataXMLTemplate* self, IGF_ExportDataXMLTemplate* other) {
  of(self)->previous = of(other);
}

/* ORDER: the slots of IGF_ExportDataXMLTemplateVtbl. */
static const IGF_ExportDataXMLTemplateVtbl template_dispatch = {
    find_template, get_next, get_previous, insert_after, insert_before, remove_template,
    get_name,      set_name, get_xml,      set_xml,      set_next,      set_previous,
};

GFXmlTemplate* gfXmlTemplateNew(VM_HEAP heap) {
  GFXmlTemplate* t = vm_mem_new<GFXmlTemplate>(heap, 0);
  if (!t) return nullptr;
  t->face.lpVtbl = &template_dispatch;
  t->heap = heap;
  return t;
}

// The template has no tie to a control's heap; remove_template frees it together with its heap.
IGF_ExportDataXMLTemplate* CGF_ExportDataXMLTemplate_Factory_CreateTemplate(void) {
  VM_HEAP heap = vm_heap_create(0);
  if (!heap) return nullptr;
  GFXmlTemplate* t = gfXmlTemplateNew(heap);
  if (!t) {
    vm_heap_destroy(heap);
    return nullptr;
  }
  // Tells destroy to take the heap down too. Templates from gfXmlTemplateNew alone share their
  // caller's heap, which must outlive them.
  t->own_heap = 1;
  return face_of(t);
}

/* ---- Lists -------------------------------------------------------------------------------- */

static GFXmlTemplateList* of(IGF_DataTemplateList* face) { return (GFXmlTemplateList*)face; }
static IGF_DataTemplateList* face_of(GFXmlTemplateList* l) { return l ? &l->face : nullptr; }

static int32_t get_id(IGF_DataTemplateList* self) { return of(self)->id; }
// Walks forward from self, so lists before it are not found.
static IGF_DataTemplateList* find_list(IGF_DataTemplateList* self, int32_t id) {
  for (GFXmlTemplateList* l = of(self); l; l = l->next)
    if (l->id == id) return face_of(l);
  return nullptr;
}
static IGF_ExportDataXMLTemplate* get_first(IGF_DataTemplateList* self) { return face_of(of(self)->first); }
// Stores the pointer only: the former chain is neither freed nor relinked.
static void set_first(IGF_DataTemplateList* self, IGF_ExportDataXMLTemplate* t) { of(self)->first = of(t); }
static const WCHAR* get_use(IGF_DataTemplateList* self) { return of(self)->use_text; }
static const WCHAR* get_use_tail(IGF_DataTemplateList* self) { return of(self)->use_tail; }
// Changes use_text alone. A TAB in text is not split off, and use_template and use_tail keep their
// values.
static int set_use(IGF_DataTemplateList* self, const WCHAR* text) {
  return replace_copy(of(self)->heap, &of(self)->use_text, text);
}
static int set_use_tail(IGF_DataTemplateList* self, const WCHAR* text) {
  return replace_copy(of(self)->heap, &of(self)->use_tail, text);
}
static IGF_DataTemplateList* get_next_list(IGF_DataTemplateList* self) { return face_of(of(self)->next); }
static IGF_DataTemplateList* get_head_list(IGF_DataTemplateList* self) { return face_of(of(self)->head); }

/* ORDER: the slots of IGF_DataTemplateListVtbl. */
static const IGF_DataTemplateListVtbl list_dispatch = {
    get_id,   find_list,    get_first,     set_first,     get_use,
    get_use_tail, set_use,  set_use_tail,  get_next_list, get_head_list,
};

GFXmlTemplateList* gfXmlTemplateListNew(VM_HEAP heap) {
  GFXmlTemplateList* l = vm_mem_new<GFXmlTemplateList>(heap, 0);
  if (!l) return nullptr;
  l->face.lpVtbl = &list_dispatch;
  l->heap = heap;
  // A new list stands alone, so it is its own head.
  l->head = l;
  return l;
}

// Keeps the text three ways: "A\tB" gives use_template "A\tB", use_text "A" and use_tail "B".
// Without a TAB the tail is null; with a TAB at the end it is an empty string. A null text clears
// all three.
int gfXmlTemplateListSetUseTemplate(GFXmlTemplateList* list, const WCHAR* text) {
  VM_HEAP heap = list->heap;
  WCHAR* whole = text ? vm_mem_strdup(heap, text, 0) : nullptr;
  WCHAR* cut = text ? vm_mem_strdup(heap, text, 0) : nullptr;
  WCHAR* tail = nullptr;
  if (text && (!whole || !cut)) {
    vm_mem_free(heap, whole);
    vm_mem_free(heap, cut);
    return 0;
  }
  for (WCHAR* p = cut; p && *p; p++)
    if (*p == u'\t') {                    /* the tail follows the first TAB */
      *p = 0;
      if (!(tail = vm_mem_strdup(heap, p + 1, 0))) {
        vm_mem_free(heap, whole);
        vm_mem_free(heap, cut);
        return 0;
      }
      break;
    }
  // Nothing in the list changes until every copy exists, so a failure above leaves the old values
  // whole.
  vm_mem_free(heap, list->use_template);
  vm_mem_free(heap, list->use_text);
  vm_mem_free(heap, list->use_tail);
  list->use_template = whole;
  list->use_text = cut;
  list->use_tail = tail;
  return 1;
}

// Restores what can be derived from first, the next links and use_template: dispatch tables,
// heaps, back links and the split text. The heap must be the one the list's strings live in,
// because they are freed from it.
int gfXmlTemplateListRebuild(GFXmlTemplateList* list, VM_HEAP heap) {
  list->face.lpVtbl = &list_dispatch;
  list->heap = heap;
  list->head = list;
  GFXmlTemplate* previous = nullptr;
  for (GFXmlTemplate* t = list->first; t; previous = t, t = t->next) {
    t->face.lpVtbl = &template_dispatch;
    t->heap = heap;
    t->previous = previous;
  }
  // Detached so that the setter does not free it; it is freed here on success and put back on
  // failure.
  WCHAR* value = list->use_template;      /* taken again through the one setter */
  list->use_template = nullptr;
  int kept = gfXmlTemplateListSetUseTemplate(list, value);
  if (kept) vm_mem_free(heap, value);
  else list->use_template = value;
  return kept;
}

// Hands out the control's own list, not a copy; null when there is no control or it has no list.
IGF_DataTemplateList* gfDataTemplateList(GFControl* control) {
  return control ? face_of(control->export_xml) : nullptr;
}
