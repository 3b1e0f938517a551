/* reports.h - nested report instances: the child Gridform that a report object shows once
 * per parent row, the instance that keeps the child's rows for each parent row, binding
 * that swaps an instance's rows into the child and out again, creation (definition load,
 * recursion guard, retrieve with nest arguments) and freeing with the parent rows. Where
 * a child appears on screen and how it is painted belongs to the view. */
#ifndef GF_DATA_REPORTS_H
#define GF_DATA_REPORTS_H

#include "data/records.h"
#include "model/objects.h"
#include "model/output.h"

/* Band codes of an instance: which band of the parent holds its report object. */
enum GFNestedBand {
  GF_NB_NONE = 0, GF_NB_DETAIL = 1, GF_NB_HEADER = 2, GF_NB_FOOTER = 3, GF_NB_SUMMARY = 4,
  GF_NB_GROUP_HEADER = 5, GF_NB_GROUP_TRAILER = 6, GF_NB_BACKGROUND = 7, GF_NB_FOREGROUND = 8
};

/* One report object in one parent row: the child's rows and layout results for that row.
 * A record of the parent's heap; the rows, arrays and argument values it holds live in
 * the child's heap. */
struct GFNestedInstance {
  GFControl* child;                       /* shared by every instance of the report object */
  GFRowBuffer primary;                    /* the child's primary buffer for this row */
  void* page_table;                       /* the child's layout pages (child heap); NULL */
  int32_t last_page;
  int32_t parent_row;                     /* 0-based parent row */
  int32_t nested_row_count;               /* with the filter buffer: the filter state */
  GFRowBuffer filter;
  GFRowBuffer deleted;                    /* the child's delete buffer */
  GFReportObject* report;
  int32_t height;                         /* pixels */
  int32_t x;                              /* left edge inside the parent */
  int32_t print_y;                        /* top edge scaled for printing and preview */
  int32_t y;                              /* top edge inside the parent row */
  int32_t page_count;
  int32_t top_state;                      /* layout word of the top control: on paper the
                                             page phase the height was measured for */
  GFArgValueList* arg_values;             /* the child's last retrieve's arguments */
  int16_t band_code;                      /* GFNestedBand */
  uint16_t flags;                         /* GF_NI_* */
  HWND share_link;                        /* the primary's window when this row of the child
                                             shows another Gridform's rows: its buffers are
                                             then the primary's descriptors, never owned */
  int16_t sharer_index;                   /* the child's index among the primary's sharers */
};

/* The instances of one band kind in one row: entry k - 1 belongs to report id k. */
struct GFNestedList {
  int32_t count;
  GFNestedInstance* items[1];
};

/* Slots of GFNestedRowSlots, one list per band kind. */
enum GFNestedSlot {
  GF_NS_DETAIL = 0, GF_NS_HEADER = 1, GF_NS_FOOTER = 2, GF_NS_GROUP_HEADER = 3,
  GF_NS_GROUP_TRAILER = 4, GF_NS_FOREGROUND = 5, GF_NS_BACKGROUND = 6, GF_NS_UNUSED = 7,
  GF_NS_SUMMARY = 8, GF_NS_COUNT = 9
};
struct GFNestedRowSlots {
  GFNestedList* lists[GF_NS_COUNT];       /* by GFNestedSlot; NULL empty */
};

/* The nesting words of a control, made zero-filled on first need. */
struct GFNestedContext {
  int32_t x_offset;                       /* left edge inside the parent */
  int32_t print_y_offset;
  int32_t y_offset;
  int32_t bound_row;                      /* parent row of the bound instance; -1 none */
  int32_t layout_words[2];
  GFControl* top;                         /* the outermost Gridform that is not nested */
  GFControl* parent;                      /* NULL for a top control */
  int32_t height;                         /* laid-out height of the bound instance */
  GFReportObject* report;                 /* the report object this child serves */
  GFNestedInstance* bound;                /* the instance whose rows the child holds; NULL */
  HDC layout_dc;
  GFRect clip;                            /* clip rectangle of the last paint */
  int16_t bind_count;
  int16_t band_code;
  uint16_t flags;                         /* GF_NC_* */
  int32_t instances;                      /* a top's: instances with a child at every level */
  GFOutput device_output;                 /* a child's: the target and resolution its parent
                                             lays it out for; GFControl.output points here
                                             unless that is the screen */
  GFNestedInstance* sharing;              /* a child's: the instance that shares another
                                             Gridform's rows (it lends the share link to the
                                             child while bound); NULL none */
  GFDiskStoreFile* own_disk_store;        /* a child's own value file while its table reads
                                             the primary's (bound to its sharing instance) */
  int16_t disk_store_lent;                /* 1 while the primary's value file is lent */
};

/* The most instances with a child that one top control holds at all levels together (each
 * a record with the child's rows for its parent row; nested reports multiply them level by
 * level). The one that would pass it is refused with message 14108, and nesting stops
 * under that top. */
#define GF_NESTED_INSTANCES_MAX 131072

/* What a report object keeps while its control lives (GFReportObject.run_state): the one
 * child control that serves all its instances, and why no child can be made. */
struct GFReportRunState {
  GFControl* child;                       /* NULL until the first instance loads one */
  uint16_t refused;                       /* GF_NI_NEVER_AGAIN bits of the first load */
  uint16_t child_flags;                   /* GF_NI_DEFINITION_ROWS of the first load */
};

/* ---- Seams ---------------------------------------------------------------------------- */

/* Loads the definition a report names into a new control record (in a heap of its own):
 * installed by whoever knows where definitions are kept. NULL answer: load failed. */
typedef GFControl* (*GFNestedLoader)(GFControl* parent, const WCHAR* name);
void gfSetNestedLoader(GFNestedLoader loader);
GFNestedLoader gfGetNestedLoader(void);
/* Loads a compiled definition from libraries (gfLoadLibrary): installed by persistence. */
typedef GFControl* (*GFLibraryLoader)(const WCHAR* const* names, unsigned count, const WCHAR* object,
                                      const VmAppContext* app);
void gfSetLibraryLoader(GFLibraryLoader loader);
GFLibraryLoader gfGetLibraryLoader(void);
/* Loads a child definition from the storage its top control came from: installed by
 * persistence, tried first; NULL lets the other loaders try. */
void gfSetStorageDefinitionLoader(GFNestedLoader loader);
GFNestedLoader gfGetStorageDefinitionLoader(void);
/* The saved rows of children, installed by persistence. nested fills the bound child of a
 * new nested instance for a parent row (0-based) from the data saved with its top control:
 * 1 done, so the child does not retrieve; 0 when the top holds no saved data. dropdown
 * fills a drop-down Gridform child just made for a column object when its parent (or the
 * top above it) was loaded from a storage. forget lets a top control that retrieved its
 * rows afresh forget the rows saved for its children. */
struct GFSavedChildSeam {
  int (*nested)(GFControl* parent, GFControl* child, int32_t row, int band_code);
  void (*dropdown)(GFControl* control, GFControl* child, GFColumnObject* object);
  void (*forget)(GFControl* control);
};
void gfSetSavedChildSeam(const GFSavedChildSeam* seam);
const GFSavedChildSeam* gfGetSavedChildSeam(void);
/* Calls the seam's dropdown entry; nothing when none is installed. */
void gfSavedDropDownData(GFControl* control, GFControl* child, GFColumnObject* object);
/* Calls the seam's forget entry for a control that is not a nested child. */
void gfSavedChildForget(GFControl* control);
/* Loads a definition by name (nested reports and drop-down Gridform children share it): from
 * the parent's library list through the library loader when the parent has one, else through
 * the installed loader. NULL without a loader or when loading failed. */
GFControl* gfNestedLoadDefinition(GFControl* parent, const WCHAR* name);
/* The window side of a child, installed by the view: open gives a loaded child its hidden
 * window (0 done); close destroys a child with its window, or frees a child that never
 * got one. Without a view, children get no window and are freed by close_default. sync
 * keeps the parent in step after the bound child's rows changed (the parent's instance
 * takes the child's buffers, the top is laid out again and repainted): 0, or -5 when the
 * child, its parent or its top died. */
struct GFNestedWindowSeam {
  int (*open)(GFControl* child);
  void (*close)(GFControl* child);
  int (*sync)(GFControl* child);
};
void gfSetNestedWindowSeam(const GFNestedWindowSeam* seam);
const GFNestedWindowSeam* gfGetNestedWindowSeam(void);
/* Applies a report's CRITERIA text to the child just loaded for it, before its first
 * retrieve: query mode on, the text's lines imported into the criteria rows (items cut at
 * TABs, each accepted as if typed), query mode off again, so that the retrieves merge the
 * criteria. 0 applied; nonzero when the child refused query mode. Installed by persistence
 * (it owns import); without it no criteria can be applied. */
typedef int (*GFNestedCriteriaFn)(GFControl* child, const WCHAR* criteria);
void gfSetNestedCriteriaHook(GFNestedCriteriaFn hook);
GFNestedCriteriaFn gfGetNestedCriteriaHook(void);
/* The seam's sync for a child whose rows changed; a child not bound now is bound for it
 * with the chain above it, as last bound. Without a view the bound instance only takes the
 * child's buffers. 0 or -5 as above (also when the chain cannot be bound). */
int gfNestedSync(GFControl* child);

/* ---- Records --------------------------------------------------------------------------- */

/* The nesting words of a control (made on first need); NULL when out of memory. */
GFNestedContext* gfNestedContextOf(GFControl* control);
/* The band code of a report object's band; GF_NB_NONE for a band the control lacks. */
int gfNestedBandCode(GFControl* control, const GFObject* report);
/* The list of a band code in a parent row: 1 with *list set (NULL when empty), 0 when the
 * control has no such row or the band code is unknown. With create, missing row slots are
 * made (0 when out of memory). */
int gfNestedRowSlots(GFControl* control, int band_code, int32_t row, GFNestedList** list,
                     int create);
/* The instance of report id (index + 1) in a row, or NULL. */
GFNestedInstance* gfNestedInstanceAt(GFControl* control, int index, int32_t row, int band_code);
/* The nesting words of the outermost control above control (control's own when it is not
 * nested); NULL when out of memory. */
GFNestedContext* gfNestedTopContext(GFControl* control);
/* The number of nested levels above control, added to start. */
int gfNestedDepth(GFControl* control, int start);
/* The Gridform that works for a nested child where the script sees it: the top control,
 * which pumps messages and takes cancels for the child's retrieve and receives the events
 * of the child's database work. NULL for a control that is not a nested child, or whose
 * top is no longer alive. */
GFControl* gfNestedOwner(GFControl* control);
/* Whether the control has nested context: a nested child, or a control holding report
 * objects. Such a control never keeps a retrieve-as-needed cursor open. */
int gfHasNestedContext(const GFControl* control);
/* The nested child under control, at any depth, whose retrieve is fetching rows now; NULL
 * when none is. */
GFControl* gfNestedFetchingChild(GFControl* control);

/* ---- Creation and binding -------------------------------------------------------------- */

/* Makes the instance of a report object for a parent row, loading the child on first need
 * and, with retrieve set, retrieving its rows with the nest arguments evaluated for the
 * row. 1 when the instance has a child afterwards, 0 otherwise (a message box tells why
 * unless the parent is quiet). */
int gfCreateNestedInstance(GFControl* parent, GFReportObject* report, int32_t row, int retrieve);
/* Swaps the instance's rows into its child: the child ready for that row, or NULL (no
 * instance, no child, or the child is bound to another row). Every bind is ended by one
 * gfUnbindNested. */
GFControl* gfBindNested(GFControl* parent, int index, int32_t row, int band_code);
/* Ends one bind; the last one hands the child's buffers back to the instance (they may
 * have been grown or replaced while bound) and leaves the child without rows. */
void gfUnbindNested(GFControl* child);
/* Gives a nested child's table its own value file back while it holds its primary's (bound
 * to the instance that shares the primary's rows); nothing otherwise. */
void gfNestedOwnDiskStoreBack(GFControl* child);
/* The bound instance takes what the child's table holds now (its buffers may have been
 * grown or replaced); the child stays bound. Nothing when the child is not bound. */
void gfNestedKeepBuffers(GFControl* child);
/* Binds a nested child and every nested control above it, each to the parent row it was
 * last bound for, from the outermost down (a deeper child's instance lives in rows its
 * parent holds only while bound). 0, or -5 when a level cannot be bound (nothing is left
 * bound then). Ended by gfNestedUnbindChain. */
[[nodiscard]] int gfNestedBindChain(GFControl* child);
/* Releases one bind of the child and of each nested control above it that holds one. A
 * control that is no longer alive ends the walk: nothing of it is read. */
void gfNestedUnbindChain(GFControl* child);
/*
** A nested child's rows for one operation that changes them (a row message, a range
** operation): the child and every nested control above it bound to the parent rows they
** were last bound for, and let go on every way out. After the change, sync() lets the
** parent take the child's rows and lays the top out again. A control that is not a nested
** child passes through untouched (nothing is bound, sync answers 0).
*/
class GFNestedRows {
 public:
  explicit GFNestedRows(GFControl* control);
  ~GFNestedRows() { release(); }
  GFNestedRows(const GFNestedRows&) = delete;
  GFNestedRows& operator=(const GFNestedRows&) = delete;

  /* A nested child whose rows could not be bound: the operation is refused. */
  bool refused() const { return nested_ && !bound_; }
  bool nested() const { return nested_; }
  /* The parent shows the child's rows as they are now (gfNestedSync), then the binds are
   * let go. 0, or -5 when the child, its parent or its top died meanwhile. */
  int sync();
  /* The bound instances of the chain take what the child holds and are marked for a new
   * layout, and the binds are let go: a sync of the unbound child (gfNestedSync) lays them
   * out later. For two children whose binds would stand in each other's way. */
  void set_aside();

 private:
  void release();
  GFControl* control_;
  GFControl* parent_ = nullptr;           /* the chain is let go from here when the child died */
  bool nested_ = false;
  bool bound_ = false;
};

/* The instance the child is bound to now, its layout let go: the page table freed, page
 * count, last page and height cleared and the instance marked for a new layout. NULL when
 * the child is not bound. */
GFNestedInstance* gfNestedResetInstance(GFControl* child);
/*
** A nested child's own retrieve, for as long as it is in scope. The instance of the row the
** child is bound for gives up its layout (gfNestedResetInstance) and its buffer words: the
** child's table holds the rows the retrieve frees and fetches, and the instance takes them
** back when the bind ends or the parent syncs, so it never names a row array that was
** freed. The child's context carries GF_NC_RETRIEVING, and every control above it holds its
** rows (GFRowsHold): no event of the retrieve frees or moves the parent row whose instance
** the child fills. A control that is not a bound nested child passes through untouched.
*/
class GFNestedRetrieve {
 public:
  explicit GFNestedRetrieve(GFControl* child);
  ~GFNestedRetrieve();
  GFNestedRetrieve(const GFNestedRetrieve&) = delete;
  GFNestedRetrieve& operator=(const GFNestedRetrieve&) = delete;

 private:
  static const int max_levels = 64;       /* deeper ancestors are not held */
  GFControl* child_ = nullptr;
  GFControl* held_[max_levels];           /* the live controls above the child, held */
  int count_ = 0;
};

/* Arguments for the child's retrieve from the report's nest arguments, evaluated for the
 * parent's row (0-based), in the child's heap; NULL after message 14039. */
GFArgValueList* gfNestedArgValues(GFControl* parent, int32_t row, GFControl* child, GFReportObject* report);
/* Marks every instance of the control's rows for a new layout. */
void gfNestedMarkAllDirty(GFControl* control);
/* Resets what a report object has loaded, for a new definition name: the instances of every
 * row are freed (they load again when next shown) and the report's child is closed. */
void gfNestedResetObject(GFControl* control, GFReportObject* report);

/* ---- Freeing ----------------------------------------------------------------------------- */

/* Frees the instances a row extension holds (parent heap) with their rows (child heap). */
void gfNestedFreeRowSlots(VM_HEAP heap, GFRowExt* ext);
/* Frees the instances of every member's extension of a parent row (a row that leaves the
 * primary buffer for the delete buffer). */
void gfNestedFreeRow(GFControl* control, GFRow* row);
/* Before a control is freed: frees the instances of all its rows and closes the children
 * of its report objects. */
void gfNestedFreeControl(GFControl* control);

#endif
