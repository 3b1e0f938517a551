/* prototypes.cpp - the prototypes of the expression functions that an expression painter
 * offers, in alphabetical order; an aggregate's prototype holds "%s" where its range goes. */
#include "expr/expr.h"

/* ORDER: alphabetical, as the painters list them. */
static const WCHAR* const prototypes[] = {
    u"abs( x )", u"acos( x )", u"asc( s )", u"asin( s )", u"atan( s )", u"avg( #x for %s )",
    u"bitmap ( s )", u"ceiling( x )", u"case( x when a then b when c then d... else e)",
    u"char( x )", u"cos( x )", u"count( #x for %s )", u"crosstabavg( 1 )", u"crosstabcount( 1 )",
    u"crosstabmax( 1 )", u"crosstabmin( 1 )", u"crosstabsum( 1 )",
    u"cumulativePercent( #x for %s )", u"cumulativeSum( #x for %s )", u"currentRow()",
    u"date( s )", u"datetime( s )", u"day( d )", u"dayname( d )", u"daynumber( d )",
    u"daysafter( d, d )", u"describe( s )", u"exp( x )", u"fact( x )", u"fill( s, x )",
    u"first( #x for %s )", u"getrow()", u"gettext()", u"hour( t )", u"if( b, t, f )",
    u"int( x )", u"integer( s )", u"isDate( s )", u"isNull( x )", u"isNumber( s )",
    u"isRowModified()", u"isRowNew()", u"isSelected()", u"isTime( s )",
    u"large( #x, #x, n for %s )", u"last( #x for %s )", u"lastpos( s, s, x )", u"left( s, n )",
    u"leftTrim( s )", u"len( s )", u"log( x )", u"logten( x )", u"long( s )",
    u"lookupdisplay( #x )", u"lower( s )", u"match( s, s )", u"max( #x for %s )",
    u"median( #x for %s )", u"mid( s, start, len )", u"min( #x for %s )", u"minute( t )",
    u"mod( x, y )", u"mode( #x for %s )", u"month( d )", u"now()", u"number( s )", u"page()",
    u"pageCount()", u"pageAcross()", u"pageCountAcross()", u"percent( #x for %s)", u"pi( x )",
    u"pos( s, s, x )", u"profileint( s, s, s, x)", u"profilestring( s, s, s, s)", u"rand( x )",
    u"real( s )", u"relativedate( d, x )", u"relativetime( t, x )", u"replace( s, x, y, s )",
    u"rgb( r, g, b)", u"right( s, n )", u"rightTrim( s )", u"round( x, x )", u"rowcount()",
    u"rowheight()", u"second( t )", u"secondsafter( t, t )", u"sign( x )", u"sin( x )",
    u"small( #x, #x, n for %s )", u"space( x )", u"sqrt( x )", u"stdev( #x for %s )",
    u"stdevp( #x for %s )", u"string( x, s )", u"sum( #x for %s )", u"tan( x )", u"time( s )",
    u"today()", u"trim( s )", u"truncate( x, y )", u"upper( s )", u"var( #x for %s )",
    u"varp( #x for %s )", u"wordcap( s )", u"year( d )",
};
// Ties the table to the count that gfExprPrototype checks against: an entry added or removed
// without changing GF_EXPR_PROTOTYPE_COUNT stops the build instead of leaving the bounds check
// wrong.
static_assert(sizeof prototypes / sizeof prototypes[0] == GF_EXPR_PROTOTYPE_COUNT);

// The result is static text that must not be freed, with any "%s" still in it. An index outside
// the table, negative ones included, gives null.
const WCHAR* gfExprPrototype(int index) {
  return index >= 0 && index < GF_EXPR_PROTOTYPE_COUNT ? prototypes[index] : nullptr;
}

// Returns the units written, without the terminator. An unknown index, no buffer or a size below 1
// gives 0 and leaves out untouched. Index 5 with range 2 gives "avg( #x for group 2 )" and 21.
int gfExprPrototypeText(int index, int range, WCHAR* out, int size) {
  const WCHAR* prototype = gfExprPrototype(index);
  if (!prototype || !out || size < 1) return 0;
  // The longest text is "group " plus ten digits and the terminator, 17 units.
  WCHAR range_text[24];
  // Groups count from 1 here; 0, -1 and anything below -3 end up as "all".
  if (range >= 1) wsprintfW(range_text, u"group %d", range);
  else lstrcpyW(range_text, range == -3 ? u"crosstab" : range == -2 ? u"page" : u"all");
  int n = 0;
  // Stopping at size - 1 keeps a unit for the terminator, so a small buffer gets a cut but
  // terminated text.
  for (const WCHAR* p = prototype; *p && n < size - 1; p++) {
    if (p[0] == u'%' && p[1] == u's') {   /* the range goes where "%s" stands */
      for (const WCHAR* r = range_text; *r && n < size - 1; r++) out[n++] = *r;
      // Skips the "%"; the loop's own step then skips the "s".
      p++;
    } else {
      out[n++] = *p;
    }
  }
  out[n] = 0;
  return n;
}
