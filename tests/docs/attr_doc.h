/* attr_doc.h - the attribute tables of the object-syntax page rendered as Markdown from the
 * descriptor rows: one table per statement, per object type and per group of rows, each
 * kept in the page between "<!-- attributes: NAME -->" and "<!-- end -->". */
#ifndef TESTS_DOCS_ATTR_DOC_H
#define TESTS_DOCS_ATTR_DOC_H

#include <string>
#include <vector>

namespace docs {

/* One rendered table: the marker name, a title for a table that has no marker in the page
 * yet, and its Markdown (a header line, a rule and one line per row, each ending in '\n'). */
struct AttrTable {
  std::string name;
  std::string title;
  std::string markdown;
};

/* Every table, walking the gridform rows, the rows of each object type (types that share
 * their rows share one table), the graph's text parts and axes, and every group of rows
 * reached from them, in that order. */
std::vector<AttrTable> renderAttributeTables();

}  // namespace docs

#endif
