/* expr.h - what the expression engine offers the other subsystems: the date and time
 * value, attribute roots, the column symbol table and the attribute compiler. The
 * records and compiler arrive with the expression engine; the value type is shared now. */
#ifndef GF_EXPR_EXPR_H
#define GF_EXPR_EXPR_H

#include "qxce.h"

/* A date, a time or both (12 bytes, also stored in rows and compiled images). */
struct GFDateTime {
  int32_t microseconds;                   /* 0..999999 */
  int16_t year;                           /* year - 1900; GF_NO_DATE: no date */
  uint8_t month;                          /* 0..11 */
  uint8_t day;                            /* 1..31 */
  uint8_t hour;                           /* 0..23; GF_NO_TIME: no time */
  uint8_t minute;
  uint8_t second;
  uint8_t reserved;                       /* carried along on copies */
};
static_assert(sizeof(GFDateTime) == 12, "GFDateTime is a 12-byte value");

#define GF_NO_DATE (-32767)               /* year marker 0x8001 */
#define GF_NO_TIME 255

int gfCompareDate(const GFDateTime* a, const GFDateTime* b);
int gfCompareDatetime(const GFDateTime* a, const GFDateTime* b);
int gfCompareTime(const GFDateTime* a, const GFDateTime* b);

/* Seams filled by the expression engine (declared here, defined there):
 *   GFAttrValue, GFExprSymbols, GFEvalContext, gfCompileAttr, gfCompileExpr,
 *   gfNewEmptyAttr, gfColumnSymbolTable, the typed readers (gfEvalIntAttr ...),
 *   gfExprBindAggregates, gfDependRegisterObject. */

#endif
