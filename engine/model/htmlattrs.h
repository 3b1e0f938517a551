/* htmlattrs.h - the settings records of HTML generation that the htmlgen and htmltable
 * statements fill (hung from the control's html_gen and html_table slots). */
#ifndef GF_MODEL_HTMLATTRS_H
#define GF_MODEL_HTMLATTRS_H

#include "model/objects.h"

/* Paging state of a generated page, five words; every htmlgen statement resets words 0 and 1
 * to -1 and the rest to 0 (GF_HTML_PAGE_RESET). */
struct GFHtmlPageState {
  int32_t first_row;                      /* 0: first row shown (0-based); -1 until a page was made */
  int32_t page_size;                      /* 1: rows per page; -1 until known (HTMLGEN.PAGESIZE) */
  int32_t current_row;                    /* 2: current row posted by the client (0-based) */
  WCHAR* sort_text;                       /* 3: posted sort text (a C-heap copy); NULL none */
  int32_t four_gl_web;                    /* 4: the 4GLWEB option */
};
#define GF_HTML_PAGE_RESET (GFHtmlPageState{-1, -1, 0, nullptr, 0})

struct GFHtmlGenAttrs {
  GFAttrValue* generate_javascript;       /* kind 34 */
  GFAttrValue* client_events;             /* kind 34 */
  GFAttrValue* client_validation;         /* kind 34 */
  GFAttrValue* client_computed_fields;    /* kind 34 */
  GFAttrValue* client_formatting;         /* kind 34 */
  GFAttrValue* client_scriptable;         /* kind 34 */
  GFAttrValue* first_on_page;             /* kind 34 */
  GFAttrValue* page_size;                 /* kind 36 */
  GFHtmlLink* self_link;                  /* SELFLINK (link), SELFLINKARGS (args_text, args);
                                             NULL when neither was given */
  GFAttrValue* object_name;               /* kind 37 from here to user_js_file */
  GFAttrValue* browser;
  GFAttrValue* html_version;
  GFAttrValue* resource_base;
  GFAttrValue* common_js_file;
  GFAttrValue* date_js_file;
  GFAttrValue* number_js_file;
  GFAttrValue* string_js_file;
  GFAttrValue* user_js_file;
  GFAttrValue* netscape_layers;           /* kind 34 */
  GFAttrValue* tab_index_base;            /* kind 36 */
  GFHtmlPageState page;
};

struct GFHtmlTableAttrs {
  GFAttrValue* generate_css;              /* kind 34 */
  GFAttrValue* nowrap;                    /* kind 34 */
  GFAttrValue* border;                    /* kind 36 */
  GFAttrValue* cell_spacing;              /* kind 36 */
  GFAttrValue* cell_padding;              /* kind 36 */
  WCHAR* style_sheet;                     /* STYLESHEET text; NULL none */
  GFAttrValue* width;                     /* kind 36 */
};

#endif
