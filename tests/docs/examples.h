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

/* Draws every definition of the page as a user's first render does (its data statement's
 * rows, a window of 480 x 320): each text, column or computed field at least 10 pixels
 * tall, and no black area where text is drawn. Answers how many were drawn. */
int render_examples(const std::string& page);

}  // namespace docs

#endif
