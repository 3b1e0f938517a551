/* examples.h - runs the examples of a docs page in page order: a ```gridform block is
 * compiled (its data statement's rows become its rows), and the ```expression, ```attribute
 * and ```typing blocks after it are checked against that Gridform, each line's value
 * against the one the page shows after "->". */
#ifndef TESTS_DOCS_EXAMPLES_H
#define TESTS_DOCS_EXAMPLES_H

#include <string>

namespace docs {

/* What a page's examples hold: how many blocks were compiled and how many lines checked. */
struct ExampleCount {
  int definitions = 0;
  int checks = 0;
};

/* Runs every example of the page; each fault is a test failure naming the page line. */
ExampleCount run_examples(const std::string& page);

}  // namespace docs

#endif
