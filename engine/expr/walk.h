/* walk.h - inside the expression engine: a stack whose first entries live in the walker's
 * own frame, for the walks over trees (free, copy, binding, comparison) and the parser's list
 * of the nodes it made. An attribute compiles to a tree of a few nodes, so most walks and
 * compiles end without asking the allocator for anything; a deeper tree moves the stack to
 * the allocator and goes on. Also the child slots of a node, fed to any such stack. */
#ifndef GF_EXPR_WALK_H
#define GF_EXPR_WALK_H

#include <stddef.h>

#include <algorithm>
#include <memory>

#include "expr/expr.h"

template <class T, size_t N>
class GFLocalStack {
 public:
  GFLocalStack() = default;
  GFLocalStack(const GFLocalStack&) = delete;             /* data_ may point into itself */
  GFLocalStack& operator=(const GFLocalStack&) = delete;

  void push_back(const T& v) {
    if (size_ == capacity_) grow();
    data_[size_++] = v;
  }
  /* the top entry, taken off */
  T pop() { return data_[--size_]; }
  void pop_back() { size_--; }
  T& back() { return data_[size_ - 1]; }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }
  void clear() { size_ = 0; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  T& operator[](size_t i) { return data_[i]; }

 private:
  /* Twice the room, from the allocator (std::bad_alloc as a vector would throw). */
  void grow() {
    size_t capacity = capacity_ * 2;
    std::unique_ptr<T[]> more(new T[capacity]);
    std::copy(data_, data_ + size_, more.get());
    heap_ = std::move(more);
    data_ = heap_.get();
    capacity_ = capacity;
  }

  T local_[N];
  std::unique_ptr<T[]> heap_;
  T* data_ = local_;
  size_t size_ = 0;
  size_t capacity_ = N;
};

/* The stacks the walks use: room for the trees attributes are made of. */
typedef GFLocalStack<GFExprNode*, 32> GFNodeStack;
typedef GFLocalStack<GFExprNode**, 32> GFSlotStack;

/* Whether nodes of the shape have child slots: the shapes gfExprPushChildSlots pushes
 * slots for (a walk passes over the others without asking). */
constexpr bool gfExprShapeHasChildren(GFExprShape shape) {
  switch (shape) {
    case GF_SHAPE_BINARY: case GF_SHAPE_UNARY: case GF_SHAPE_TERNARY: case GF_SHAPE_ROOT:
    case GF_SHAPE_AGGREGATE: case GF_SHAPE_CALL: case GF_SHAPE_EXTERNAL: case GF_SHAPE_VALUE_LIST:
    case GF_SHAPE_CASE:
      return true;
    default: return false;
  }
}

/* Appends the address of every child slot of node (in field order) to slots (anything with
 * push_back); nothing for a shape without children. */
template <class Slots>
void gfExprPushChildSlots(GFExprNode* node, Slots& slots) {
  switch (gfExprKindShape(node->kind)) {
    case GF_SHAPE_BINARY: {
      GFExprBinary* b = static_cast<GFExprBinary*>(node);
      slots.push_back(&b->left);
      slots.push_back(&b->right);
      break;
    }
    case GF_SHAPE_UNARY: slots.push_back(&static_cast<GFExprUnary*>(node)->operand); break;
    case GF_SHAPE_TERNARY: {
      GFExprTernary* t = static_cast<GFExprTernary*>(node);
      slots.push_back(&t->first);
      slots.push_back(&t->second);
      slots.push_back(&t->third);
      break;
    }
    case GF_SHAPE_ROOT: {
      GFAttrValue* root = static_cast<GFAttrValue*>(node);
      slots.push_back(&root->expression);
      if (root->kind == GF_EK_STATEMENT_LIST && root->items)
        for (int i = 0; i < root->item_count; i++)
          slots.push_back(reinterpret_cast<GFExprNode**>(&root->items[i]));
      break;
    }
    case GF_SHAPE_AGGREGATE: {
      GFExprAggregate* a = static_cast<GFExprAggregate*>(node);
      slots.push_back(&a->argument);
      if (a->distinct) {
        GFDistinctItem* items = gfDistinctItems(a->distinct);
        for (int i = 0; i < a->distinct->count; i++) slots.push_back(&items[i].expression);
      }
      slots.push_back(&a->sort);
      slots.push_back(&a->rank);
      break;
    }
    case GF_SHAPE_CALL: {
      GFExprCall* c = static_cast<GFExprCall*>(node);
      for (int i = 0; i < c->count && i < GF_CALL_ARGS; i++) slots.push_back(&c->args[i]);
      break;
    }
    case GF_SHAPE_EXTERNAL: {
      GFExprExternal* e = static_cast<GFExprExternal*>(node);
      for (int i = 0; i < e->count; i++) slots.push_back(&gfExprExternalArgs(e)[i]);
      break;
    }
    case GF_SHAPE_VALUE_LIST: {
      GFExprValueList* l = static_cast<GFExprValueList*>(node);
      for (int i = 0; i < l->count; i++) slots.push_back(&gfExprItems(l)[i]);
      break;
    }
    case GF_SHAPE_CASE: {
      GFExprCase* c = static_cast<GFExprCase*>(node);
      slots.push_back(&c->tested);
      slots.push_back(&c->otherwise);
      for (int i = 0; i < c->count; i++) {
        slots.push_back(&gfExprBranches(c)[i].values);
        slots.push_back(&gfExprBranches(c)[i].result);
      }
      break;
    }
    default: break;
  }
}

#endif
