/* rowplan.h - a boolean expression as a plan over the stored items of a table's rows, for
 * the scans that evaluate one expression over many rows (Filter(), gfFind). */
#ifndef GF_DATA_ROWPLAN_H
#define GF_DATA_ROWPLAN_H

#include <vector>

#include "data/data.h"

struct GFExprNode;

/* Its value for a row is the one gfEvalBool gives root in the context {control, the row's
 * index, table}, outside query mode (where the evaluator reads every item as null). */
struct GFRowPlan;

/* A plan of root over the rows of table; NULL when out of memory. Free it with
 * gfRowPlanFree (GFRowPlanHold does so however its scope ends). */
GFRowPlan* gfRowPlanMake(GFControl* control, GFTable* table, const GFExprNode* root);
void gfRowPlanFree(GFRowPlan* plan);
/* The value for primary row index, row being its row: 1 true, 0 false, other values a
 * third state. */
int16_t gfRowPlanRun(GFRowPlan* plan, int32_t index, GFRow* row);
/* Appends the columns whose items the plan reads itself, once a leaf, to columns, and
 * those among them read as texts to texts. */
void gfRowPlanLeafColumns(const GFRowPlan* plan, std::vector<int16_t>* columns,
                          std::vector<int16_t>* texts);

/* Frees a plan when its scope ends, however it ends (an evaluation may unwind). */
struct GFRowPlanHold {
  GFRowPlan* plan;
  explicit GFRowPlanHold(GFRowPlan* made) : plan(made) {}
  ~GFRowPlanHold() { gfRowPlanFree(plan); }
  GFRowPlanHold(const GFRowPlanHold&) = delete;
  GFRowPlanHold& operator=(const GFRowPlanHold&) = delete;
};

#endif
