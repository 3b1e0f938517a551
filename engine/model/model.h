/* model.h - the object model of a Gridform (control record, bands, groups, the common
 * header of drawing objects) and what the object-model subsystem offers the others:
 * the object walks, unique names, numbered messages, the growable text buffer, unit
 * conversions and small utilities. The syntax compiler is in syntax/syntax.h. */
#ifndef GF_MODEL_MODEL_H
#define GF_MODEL_MODEL_H

#include "model/codes.h"
#include "model/keywords.h"
#include "model/public.h"
#include "model/status.h"
#include "qxvm25.h"

struct GFTable;        /* data model (data/data.h) */
struct GFAttrValue;    /* attribute root (expr/expr.h) */
struct GFExprSymbols;  /* column symbol table (expr/expr.h) */
struct GFSortKeys;     /* compiled sort keys (expr/expr.h) */
struct GFBand;
struct GFGroup;
struct GFObject;

/* ---- Control record ------------------------------------------------------------- */

#define GF_SIGNATURE "pgf"                /* first four bytes of every control record */

#define GF_COLOR_NOT_SET 0x40000000       /* a colour field that was never set */

/* Units of a control's coordinates. */
enum GFUnits { GF_UNITS_GRIDFORM = 0, GF_UNITS_PIXELS = 1, GF_UNITS_INCH1000 = 2, GF_UNITS_CM1000 = 3 };

/* Settings of a rich-text Gridform (processing 7), made zero-filled on first need. */
struct GFRichTextSettings {
  WCHAR* detail_text;                     /* band texts from the band statements */
  WCHAR* header_text;
  WCHAR* footer_text;
  WCHAR* initial_file;                    /* RICHTEXT.INITIALFILE */
  VmList* computes;                       /* compute objects; new ones go to the front */
  VmList* input_fields;                   /* column objects used as input fields, in order */
  int32_t background_color;               /* default GF_COLOR_NOT_SET */
  int32_t input_field_background_color;   /* default GF_COLOR_NOT_SET */
  int16_t units_per_inch;                 /* 1000 for units 2, else 2540 */
  uint32_t options;                       /* RICHTEXT.* option bits */
  HMODULE library;                        /* the rich-text library, loaded for this record's
                                             window and freed with the record; NULL */
};

/* An input field of a rich-text Gridform by name (letter case counts): its column fields
 * first, then its computed fields; NULL when none has the name (richtext.cpp). */
GFObject* gfRteFindObject(GFControl* control, const WCHAR* name);

/* Presentation styles: the PROCESSING value of the gridform statement (GFControl.processing). */
enum GFPresentationStyle : int16_t {
  GF_STYLE_FORM = 0,                      /* free form (the default) */
  GF_STYLE_GRID = 1,                      /* grid; with crosstab the grid styles */
  GF_STYLE_LABEL = 2,                     /* labels */
  GF_STYLE_GRAPH = 3,
  GF_STYLE_CROSSTAB = 4,
  GF_STYLE_COMPOSITE = 5,                 /* report objects of other Gridforms */
  GF_STYLE_OLE = 6,
  GF_STYLE_RICHTEXT = 7                   /* rich text: bands are texts, objects input fields */
};

/* One XML export template of the export.xml statement; other programs reach it through
 * its dispatch table (IGF_ExportDataXMLTemplate, qxgfe25.h), which comes first. */
struct GFXmlTemplate {
  IGF_ExportDataXMLTemplate face;         /* the C interface's dispatch */
  WCHAR* name;
  WCHAR* xml;
  GFXmlTemplate* next;                    /* in the statement's order */
  GFXmlTemplate* previous;
  VM_HEAP heap;                           /* of the block and its texts */
  int32_t own_heap;                       /* 1: made by the factory, the heap is its own */
};

/* The export.xml statement as read: the template to use and the templates, kept for the
 * syntax writer (nothing applies them to data). Records in the control's heap; other
 * programs reach the list through its dispatch table (IGF_DataTemplateList), which comes
 * first. */
struct GFXmlTemplateList {
  IGF_DataTemplateList face;              /* the C interface's dispatch */
  int32_t id;                             /* 0 for every list the engine makes */
  WCHAR* use_template;                    /* USETEMPLATE as written back; NULL none */
  WCHAR* use_text;                        /* its text up to the first TAB */
  WCHAR* use_tail;                        /* what follows that TAB; NULL no TAB */
  GFXmlTemplateList* next;                /* the chain of lists the control holds */
  GFXmlTemplateList* head;                /* the list the control holds */
  GFXmlTemplate* first;
  VM_HEAP heap;                           /* of the block and its texts */
};

/* An empty template or list in heap with its dispatch table set (a list is its own head);
 * NULL when out of memory. */
GFXmlTemplate* gfXmlTemplateNew(VM_HEAP heap);
GFXmlTemplateList* gfXmlTemplateListNew(VM_HEAP heap);
/* Keeps a copy of the usetemplate value (NULL: none) and of its text and tail cut at the
 * first TAB. 1, or 0 when out of memory (the list as it was). */
int gfXmlTemplateListSetUseTemplate(GFXmlTemplateList* list, const WCHAR* text);
/* Gives a list and its templates read back from a compiled image (which keeps the value and
 * the next links) their dispatch tables, heap, head, previous links and usetemplate text
 * and tail. 1, or 0 when out of memory. */
int gfXmlTemplateListRebuild(GFXmlTemplateList* list, VM_HEAP heap);

/* Drop-down Gridform children made for outputs without a window (pages, forms, text
 * exports): one per column, made and retrieved on first use by the edit layer (ddgf.cpp),
 * freed with the Gridform they drop down from through gfSetDropDownFreeHook; a window made
 * later takes their rows. A child so made keeps a record too, naming its owner. */
struct GFDropDownChild {
  int32_t column_id;                      /* the owner's table column */
  struct GFControl* child;                /* NULL: its definition did not load */
  int32_t retrieved;                      /* its retrieve ran, whatever it answered */
};
struct GFDropDownChildren {
  struct GFControl* owner;                /* the Gridform this one drops down from; NULL */
  GFDropDownChild* entries;               /* a block of the control's heap; NULL none */
  int32_t count;
};

/* The help texts of a Gridform, in the order of GFControl.help_texts. */
enum GFHelpText {
  GF_HELP_FILE, GF_HELP_TYPEID, GF_HELP_IMPORTFILE, GF_HELP_RETRIEVE_ARGUMENT,
  GF_HELP_RETRIEVE_CRITERIA, GF_HELP_SAVEAS, GF_HELP_SETCROSSTAB, GF_HELP_SETFILTER,
  GF_HELP_SETSORT, GF_HELP_SETSORTEXPR, GF_HELP_TEXTS
};

struct GFControl {
  char signature[4];                      /* "pgf" and a zero byte */
  VM_HEAP heap;                           /* every record of the control lives here */
  VM_GROUP group;                         /* long-lived records: 0 */
  GFTable* table;                         /* data model; NULL until a table statement */
  GFBand* header_band;                    /* first band of the header chain */
  GFBand* footer_band;
  GFBand* detail_band;
  GFBand* summary_band;
  GFBand* background_band;                /* on demand */
  GFBand* foreground_band;                /* on demand */
  GFGroup* groups;                        /* ascending level */
  int32_t group_header_height;            /* sum of the group header heights */
  int16_t char_width;                     /* average character width of the screen font */
  int16_t char_height;
  int16_t active_xres;                    /* pixels per inch used by unit conversions */
  int16_t screen_xres;
  int16_t active_yres;
  int16_t screen_yres;
  int16_t group_count;
  int32_t background_color;               /* GF_COLOR_NOT_SET until set */
  int32_t widest_extent;                  /* largest right edge of the placed objects */
  int16_t active_editor;                  /* cell editor slot in use; -1 none */
  int16_t units;                          /* GFUnits */
  const VmAppContext* app;                /* the virtual machine's application context */
  int32_t timer_interval;                 /* TIMER_INTERVAL */
  GFExprSymbols* symbols;                 /* column and object names for the expression compiler */
  VmHash* object_index;                   /* object-name index; NULL after compilation until rebuilt */
  int32_t named_objects;                  /* objects that carry a name */
  WCHAR* sparse_names;                    /* tab-separated column names */
  GFObject** sparse_objects;              /* the objects the sparse names stand for, in order
                                             (gfParseSuppressList); NULL none */
  int16_t sparse_count;                   /* entries of sparse_objects in use */
  int16_t sparse_capacity;                /* entries allocated */
  int16_t page_column;                    /* page column being drawn (1-based) while printing
                                             page columns; 0 otherwise */
  int16_t processing;                     /* presentation style: GFPresentationStyle */
  int32_t grid_color;                     /* GRID.COLOR, a whole colour; default -1 */
  WCHAR* print_document_name;
  WCHAR* print_file_name;
  WCHAR* print_page_range;
  int32_t print_margin_left, print_margin_right, print_margin_top, print_margin_bottom;
  int32_t print_column_width;
  int16_t print_orientation, print_paper_size, print_paper_source, print_copies, print_quality,
      print_color, print_duplex, print_scale, print_columns, print_page_range_include;
  WCHAR* label_name;
  int16_t label_width, label_height, label_rows, label_rows_spacing, label_columns,
      label_columns_spacing, label_topdown, label_sheet, label_shape, label_ellipse_height,
      label_ellipse_width;
  int32_t rows_per_detail;                /* ROWS_PER_DETAIL; 1 */
  WCHAR* pointer_text;                    /* POINTER as read; compiled by the resolution pass */
  GFAttrValue* pointer;
  int16_t compute_id;                     /* last compute id given; starts at 1000 */
  int16_t grid_lines;                     /* GRID.LINES */
  WCHAR* message_title;                   /* MESSAGE.TITLE */
  int16_t font_bias;                      /* FONT.BIAS */
  int16_t row_resize;                     /* ROW.RESIZE */
  GFRichTextSettings* richtext;           /* processing 7 only */
  void* html_table;                       /* htmltable settings */
  void* html_gen;                         /* htmlgen settings */
  struct GFXmlTemplateList* export_xml;   /* the export.xml statement; NULL none */
  uint32_t flags_a;
  uint32_t flags_b;
  uint32_t flags_c;
  uint32_t state;                         /* GF_ST_* run-time state bits */
  int16_t zoom;                           /* zoom percentage; 0 = none */
  int16_t preview_zoom;                   /* print preview zoom percentage; 0 = none */
  int16_t printer_xres;                   /* pixels per inch of the window's printer (the page the
                                             preview shows); a job's are its output's */
  int16_t printer_yres;
  VmDateTime* print_now;                  /* moment captured when the print job started; NULL none */
  struct GFPointerEntry* pointers;        /* mouse pointers loaded for pointer attributes */
  struct GFAggregateList* page_aggregates;   /* FOR PAGE aggregates in slot order; NULL none */
  struct GFAggregateList* object_aggregates; /* FOR GRAPH/CROSSTAB/OBJECT aggregates; NULL none */
  struct GFLayout* layout;                /* layout words of the view (view/layout.h); NULL
                                             until the first layout asks for them */
  struct GFAggregateResults* page_results;   /* results of page_aggregates; NULL until computed */
  struct GFAggregateResults* object_results; /* results of object_aggregates; NULL until computed */
  struct GFDependNode* page_dependents;      /* objects to redraw when the rows on display change */
  struct GFDependNode* timer_dependents;     /* objects that use TODAY or NOW */
  struct GFDependNode* current_row_dependents; /* objects that use CURRENTROW */
  int32_t row_walks;                      /* sort, filter, group or aggregate walks running:
                                             rows may not change nor the control go meanwhile */
  int32_t rows_held;                      /* retrieves, updates, prints or imports running
                                             (GFRowsHold): rows may not be freed or moved nor
                                             the table replaced meanwhile */
  struct GFNestedContext* nested;         /* nesting words (data/reports.h); NULL until needed */
  struct GFGridColumnTable* grid_columns; /* grid and crosstab styles (view/grid.h); NULL none */
  WCHAR* help_texts[GF_HELP_TEXTS];       /* HELP.FILE, HELP.TYPEID ... (GFHelpText); NULL none */
  int32_t help_command;                   /* HELP.COMMAND */
  WCHAR* criteria_text;                   /* the criteria dialog's last criteria rows (a data
                                             text: tabs between cells, CR LF between rows);
                                             NULL none */
  WCHAR* printer;                         /* PRINTER: the printer chosen by name; NULL default */
  WCHAR* printer_names[3];                /* driver, device and port of the last printer device
                                             context made (gfPrinterDC); NULL none */
  WCHAR** libraries;                      /* gfSetLibrary: lower-cased names and a NULL; NULL */
  int16_t library_count;
  WCHAR** library_search;                 /* libraries when a name ends in a library
                                             extension (.exe, .dll, .sxd), else NULL */
  void* web_load_callback;                /* gfSetWebLoadCallback: handed to image loading */
  WCHAR* object_name;                     /* the definition name a drop-down Gridform child was
                                             loaded by; NULL for any other control */
  struct GFDropDownChildren* dropdown_children; /* drop-down Gridform children made without a
                                             window, and the Gridform a child so made drops
                                             down from (edit/ddgf.cpp); NULL none */
  struct GFComputeObject** computed_slots; /* computed fields named through the C interface:
                                             slot n - 1001 holds field n; NULL empty */
  int16_t computed_slot_count;
  struct GFIdentityTable* identity;       /* owners of change data (data/records.h); NULL until
                                             a save, load or change blob needs it */
  uint32_t identity_id;                   /* this control's owner identity in change data: a
                                             random non-zero id, 0 until first asked */
  struct GFStoreState* store;             /* persistence words (store/store.h); NULL none */
  struct GFOutput* output;                /* the output laid out and drawn for now (a print
                                             job's, a nested child's parent's; model/output.h);
                                             NULL: the window's */
  uint32_t html_stamp;                    /* generation stamp of the last page that wrote a context (it marks
                                             the row changes a posted page carries); 0 none */
  uint32_t* html_stamps;                  /* every stamp this control issued, oldest first (a block
                                             of its heap): a page of its own posted again is
                                             recognised, however old; NULL none */
  int32_t html_stamp_count, html_stamp_capacity;
};

/* Counts one walk over the control's rows (GFControl.row_walks) for as long as it is in
 * scope, so that an unwind out of the walk does not leave the rows locked and the control
 * unfreeable. */
struct GFRowWalk {
  GFControl* control;
  explicit GFRowWalk(GFControl* walked) : control(walked) { control->row_walks++; }
  ~GFRowWalk() { control->row_walks--; }
  GFRowWalk(const GFRowWalk&) = delete;
  GFRowWalk& operator=(const GFRowWalk&) = delete;
};

/* ---- Bands, groups, objects -------------------------------------------------------- */

struct GFBand {
  GFBand* next;                           /* header chain only */
  GFBand* prev;
  int32_t height;                         /* control units */
  WCHAR* color_text;                      /* COLOR as read; compiled by the resolution pass */
  GFAttrValue* color;
  GFObject* first;                        /* the band's objects in syntax order */
  GFObject* last;
  WCHAR* pointer_text;                    /* POINTER as read */
  GFAttrValue* pointer;
  int16_t level;                          /* header chain: 0 main, n - 1 for header[n] */
  int16_t scrolls;                        /* 1: follows the vertical scroll position */
  int16_t shown;
  int16_t height_autosize;                /* HEIGHT.AUTOSIZE (detail) */
  int32_t left, top, right, bottom;       /* band rectangle in window pixels before scrolling,
                                             written by the band layout */
  struct QxRegion* regions[2];            /* clip regions of the left and the right pane */
  uint32_t slide_state;                   /* bit 31 prepared for a pass, bit 30 has sliding
                                             objects */
};

struct GFGroup {
  GFGroup* next;                          /* ascending by level */
  GFGroup* prev;
  GFBand header;                          /* HEADER.* */
  GFBand trailer;                         /* TRAILER.* */
  GFSortKeys* sort;                       /* SORT: one deferred key holding the text until the
                                             resolution pass parses it; NULL none */
  int16_t index;                          /* LEVEL while parsing, then the 0-based position */
  int16_t by_count;
  uint8_t newpage;
  uint8_t resetpagecount;
  struct GFAggregateList* aggregates;     /* FOR GROUP aggregates of the level; NULL none */
  int32_t running_start;                  /* break scan: first row of the level's current group */
  GFAttrValue* by[1];                     /* by_count roots: column references or expressions */
};


/* The header every drawing object begins with; the type-specific part follows. */
struct GFObject {
  GFObject* next;
  GFObject* prev;
  WCHAR* name;                            /* NAME; may be NULL */
  GFAttrValue* visible;
  GFBand* band;
  GFAttrValue* tag;
  GFAttrValue* pointer;
  int16_t type;                           /* GFObjectType */
  uint16_t flags;
  GFAttrValue* x;                         /* position and size */
  GFAttrValue* y;
  GFAttrValue* width;
  GFAttrValue* height;
  struct GFSlideCache* slide;             /* slid positions and measured sizes of one pass
                                             (view/layout.h); NULL until first needed */
  struct GFRectEntry* view_rects;         /* the stored rectangle list of a loaded image, one
                                             rectangle per view; NULL none */
};

/* One entry of an object's stored rectangle list: a view's id and the object's place in it
 * (pixels). */
struct GFRectEntry {
  int32_t id, x, y, width, height;
  GFRectEntry* next;
};

/* Walks the objects of one band (a class with a virtual table, as design tools see it). */
class CGF_BandObjectIterator {
 public:
  explicit CGF_BandObjectIterator(GFBand* band);
  virtual ~CGF_BandObjectIterator() = default;
  virtual bool First();
  virtual bool Last();
  virtual bool Next();
  virtual bool Prev();
  virtual bool IsEmpty();
  virtual bool NotAtFirst();
  virtual bool NotAtLast();

  int32_t restart;                        /* 1: the next step starts from the first object */
  int32_t at_end;
  GFBand* band;
  GFObject* current;
};

typedef int (*GFObjectCallback)(GFControl* control, GFObject* object, void* data);

GFObject* gfForEachObject(GFControl* control, void* data, GFObjectCallback callback, int type);
GFObject* gfForEachObjectReverse(GFControl* control, void* data, GFObjectCallback callback, int type);
int gfIterStart(CGF_BandObjectIterator* iterator);
int gfIterNext(CGF_BandObjectIterator* iterator);
int gfAlwaysTrue(GFControl* control, GFObject* object, void* data);
const WCHAR* gfObjectHashKey(const void* object);
WCHAR* gfUniqueName(VM_HEAP heap, VmHash* hash, VM_GROUP group, const WCHAR* base, int suffix_flag);
/* gfUniqueName with the per-base counters of *counters (made on first use in counter_group):
 * the same names in linear time, while every name answered is inserted in the hash and none
 * leaves it. */
WCHAR* gfUniqueNameCounted(VM_HEAP heap, VmHash* hash, VM_GROUP group, const WCHAR* base,
                           int suffix_flag, VmHash** counters, VM_GROUP counter_group);
/* Appends the object to the band's list (syntax order) and records the band. */
void gfBandAppendObject(GFBand* band, GFObject* object);

/* ---- Messages, text buffer, utilities ------------------------------------------------- */

#define GF_MESSAGE_MAX 100                 /* longest message text loaded */

/* Argument kinds of gfLoadMessage: "%d" takes an int (as 16 bits), "%ld" an int32_t, "%s"
 * a const WCHAR*. The arguments must be passed in those types. */
WCHAR* gfLoadMessage(VM_HEAP heap, VM_GROUP group, int number, ...);
/* Copies message number into buf (at most max - 1 units); answers the length, 0 when missing. */
int gfLoadString(int number, WCHAR* buf, int max);
/* Whether text is the out-of-memory message (14001), as error buffers carry it. */
bool gfIsOutOfMemoryText(const WCHAR* text);
/* Overwrites a text with zeros up to its end (a password before its block is freed);
 * nothing for NULL. */
void gfWipeText(WCHAR* text);
/* Receives the engine's notes: what a caller asked for that was let pass without effect
 * and without failing (a Modify sort text that does not read, a column destroyed that was
 * not there). NULL (the default): notes go nowhere. */
typedef void (*GFNoteHook)(GFControl* control, const WCHAR* text);
void gfSetNoteHook(GFNoteHook hook);
GFNoteHook gfGetNoteHook(void);
/* Hands a note to the hook. */
void gfNote(GFControl* control, const WCHAR* text);
/* Whether the control shows no message boxes (its own flag or the application's). */
int gfControlQuiet(const GFControl* control);
/* Shows a control's error text in a message box (exclamation icon, OK, no owner) under the
 * control's message title, else under message title_message; nothing when the control is
 * quiet. Answers whether the box was shown. */
bool gfShowControlError(const GFControl* control, const WCHAR* text,
                        int title_message = GF_MSG_ERROR_TITLE);
/* Where a control's error box is shown: the editing layer installs the engine's own message
 * box; without one (NULL) the platform's message box shows it. */
typedef void (*GFMessageBoxHook)(const GFControl* control, const WCHAR* text, const WCHAR* title);
void gfSetMessageBoxHook(GFMessageBoxHook hook);
GFMessageBoxHook gfGetMessageBoxHook(void);
/* The growable text {text, capacity, length}: a growth that fails sets the capacity to
 * GF_TEXT_FAILED and keeps it there, so that every later append is refused and the text
 * is never taken for whole. The text keeps what it held (it may be NULL); the owner tests
 * gfTextFailed before using it and frees it either way. */
#define GF_TEXT_FAILED (-1)                /* capacity of a text whose growth failed */
inline bool gfTextFailed(int32_t capacity) { return capacity < 0; }
void gfTextAppend(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity, int32_t* length,
                  const WCHAR* string);
/* The same for the first n characters of string (n >= 0, none of them a zero). */
void gfTextAppendN(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity,
                   int32_t* length, const WCHAR* string, int32_t n);
void gfTextAppendAlt(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity,
                     int32_t* length, const WCHAR* string);
void gfTextAppendChar(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity,
                      int32_t* length, WCHAR character);
/* Bucket count of a name index for n names: the first of a list of primes above n. */
int32_t gfHashSize(int32_t n);
/* The first band of the control's header chain (header_band may stand further along it);
 * NULL when the control has no header band. */
GFBand* gfFirstHeaderBand(const GFControl* control);
/* The name a band of the control goes by in Describe, Modify and the pointer queries:
 * "detail", "header" (the only header), "header[n]", "header.n" and "trailer.n" (groups
 * counted from 1) ...; name (size characters) holds the numbered ones. NULL for a band the
 * control does not have. */
const WCHAR* gfBandName(const GFControl* control, const GFBand* band, WCHAR* name, int size);
/* n from a band name that ends in "[n]" (header[2] gives 2): 1 with n, or 0 with n = 0. */
int gfBandNameIndex(const WCHAR* name, int32_t* n);

/* ---- Units and rectangles ------------------------------------------------------------ */

struct GFRect {
  int32_t left, top, right, bottom;
};
struct GFOutputTarget;

/* Where one axis of a conversion is measured: the screen's resolution, which Gridform
 * units and pixel units are counted in, and the target's, whose pixels the conversion
 * answers (the screen's own on the screen, a printer's on paper). */
struct GFUnitResolution {
  int32_t screen;                         /* dots per inch */
  int32_t target;                         /* dots per inch */
  uint8_t down;                           /* 1: the vertical axis, 0: across */
};
/* The one conversion between units (GFUnits) and a target's pixels. Gridform units (a
 * 6144th of 14 average characters across, 768ths of 2 lines down) convert at the screen's
 * resolution, rounded half away from zero, and are then scaled to the target's; pixel
 * units are screen pixels scaled to the target's; thousandths of an inch or centimetre
 * convert at the target's resolution. Pixels to units takes the inverse steps, truncating
 * (Gridform units to the nearest). Total: a resolution of 0 gives 0; results are clamped
 * to 32 bits. */
int32_t gfUnitsToPixelsAt(int units, GFUnitResolution at, int64_t value);
int32_t gfPixelsToUnitsAt(int units, GFUnitResolution at, int64_t pixels);
/* The same for a control measuring for target, the output the caller draws or measures
 * for (a paint's target, a layout pass's, the window's for what acts for the window): the
 * control's units, the screen's resolution or, when the target counts the device's own
 * pixels, the resolution of the output installed on the control, then the control's zoom
 * and, when the target shows pages on a sheet, the preview's. */
int32_t gfUnitsToPixelsX(const GFControl* control, const GFOutputTarget* target, int32_t value);
int32_t gfUnitsToPixelsY(const GFControl* control, const GFOutputTarget* target, int32_t value);
int32_t gfPixelsToUnitsX(const GFControl* control, const GFOutputTarget* target, int32_t pixels);
int32_t gfPixelsToUnitsY(const GFControl* control, const GFOutputTarget* target, int32_t pixels);
/* Insets of a border style in pixels (0 outside 1..8), scaled for target as above. */
void gfBorderInsets(const GFControl* control, const GFOutputTarget* target, int border, GFRect* out);
void gfRectInsideBorder(const GFControl* control, const GFOutputTarget* target, int border, const GFRect* in,
                        GFRect* out);

#endif
