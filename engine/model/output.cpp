/* output.cpp - the output target table: one row for each device a Gridform is laid out and
 * drawn for (the screen, paper, the print preview, an HTML page, the rows saved as text). A new
 * target is one more row here and its kind in output.h. */
#include "model/output.h"

const GFOutputTarget gfOutputTargets[GF_TARGET_COUNT] = {
    /* name       device sheet paged fills focus select borders clips text pictures black dotted graphs inset buttons  pages */
    {"screen",    0,     0,    0,    1,    1,    1,     1,      1,    0,   0,       0,    0,     0,     2,    0,
     GF_PAGES_BY_LAYOUT},
    {"paper",     1,     0,    1,    0,    0,    0,     0,      0,    1,   1,       1,    1,     1,     5,    GF_FC_PRINT_BUTTONS,
     GF_PAGES_BY_LAYOUT},
    {"preview",   0,     1,    1,    0,    0,    0,     1,      1,    0,   0,       0,    0,     0,     1,    GF_FC_PREVIEW_BUTTONS,
     GF_PAGES_BY_LAYOUT},
    /* A generated HTML page: lengths laid out at the output's own resolution (the positioned
     * page: 1000 per inch), nothing drawn. */
    {"html",      1,     0,    0,    0,    0,    0,     0,      0,    0,   0,       0,    0,     0,     0,    0,
     GF_PAGES_BY_HTML_SIZE},
    /* HTML written without positions (a page or form of the rows, a posted form applied):
     * laid out as the screen, the rows in pages of the HTML page size. */
    {"html flow", 0,     0,    0,    1,    1,    1,     1,      1,    0,   0,       0,    0,     0,     2,    0,
     GF_PAGES_BY_HTML_SIZE},
    /* The rows saved as text: laid out as the screen, all on one page. */
    {"text",      0,     0,    0,    1,    1,    1,     1,      1,    0,   0,       0,    0,     0,     2,    0,
     GF_PAGES_ONE},
};
