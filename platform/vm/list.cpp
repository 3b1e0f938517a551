/* list.cpp - doubly linked lists of item pointers with one cursor. The record and its
 * nodes live in the heap and group given at creation; engine code may walk the nodes
 * directly from head through next. */
#include "qxvm25.h"

/* A new empty list in heap and group, or NULL (no memory, bad group). */
VmList* vm_list_create(VM_HEAP heap, VM_GROUP group) {
  VmList* list = (VmList*)vm_mem_alloc(heap, sizeof(VmList), group);
  if (!list) return nullptr;
  list->head = list->tail = list->cursor = nullptr;
  list->heap = heap;
  list->group = group;
  list->count = 0;
  list->before_head = 1;
  return list;
}

/* Adds item at the tail, without copying it. Answers 1, or 0 when out of memory. The
 * cursor does not move. */
int vm_list_append(VmList* list, void* item) {
  if (!list) return 0;
  VmListNode* node = (VmListNode*)vm_mem_alloc(list->heap, sizeof(VmListNode), list->group);
  if (!node) return 0;
  node->item = item;
  node->next = nullptr;
  node->prev = list->tail;
  if (list->tail) list->tail->next = node;
  else list->head = node;
  list->tail = node;
  list->count++;
  return 1;
}

int32_t vm_list_count(const VmList* list) { return list ? list->count : 0; }

/* Puts the cursor on the head; answers its item, NULL for an empty list. */
void* vm_list_first(VmList* list) {
  if (!list) return nullptr;
  list->cursor = list->head;
  list->before_head = 0;
  return list->cursor ? list->cursor->item : nullptr;
}

/* Moves the cursor one node on and answers its item. Past the tail the cursor is empty
 * and the answer NULL, until vm_list_first starts again. Before the head (a fresh list,
 * or after the head was removed) the next node is the head. */
void* vm_list_next(VmList* list) {
  if (!list) return nullptr;
  if (list->before_head) list->cursor = list->head;
  else if (list->cursor) list->cursor = list->cursor->next;
  list->before_head = 0;
  return list->cursor ? list->cursor->item : nullptr;
}

/* Unlinks the cursor's node, frees it and answers its item (NULL when there is no
 * cursor node). The cursor moves to the previous node, so that vm_list_next goes on with
 * the node that followed the removed one. */
void* vm_list_remove_current(VmList* list) {
  if (!list || !list->cursor) return nullptr;
  VmListNode* node = list->cursor;
  if (node->prev) node->prev->next = node->next;
  else list->head = node->next;
  if (node->next) node->next->prev = node->prev;
  else list->tail = node->prev;
  list->cursor = node->prev;
  list->before_head = node->prev == nullptr;
  list->count--;
  void* item = node->item;
  vm_mem_free(list->heap, node);
  return item;
}

/* Frees the nodes and, when free_items, each item with vm_mem_free on the list's heap;
 * then the list record. */
static void destroy(VmList* list, bool free_items) {
  if (!list) return;
  VmListNode* node = list->head;
  while (node) {
    VmListNode* next = node->next;
    if (free_items) vm_mem_free(list->heap, node->item);
    vm_mem_free(list->heap, node);
    node = next;
  }
  vm_mem_free(list->heap, list);
}

void vm_list_destroy(VmList* list) { destroy(list, false); }

void vm_list_destroy_all(VmList* list) { destroy(list, true); }
