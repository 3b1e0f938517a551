/* wiring.h - the seam list: every hook a higher layer of the engine installs into a lower one,
 * one row each, in layer order. The library's wiring (gfWireEngine, api.h) runs the
 * installers of these rows; tests/api/test_wiring.cpp checks each row filled once the list
 * has run and every hook the lower layers declare named by a row; the seam table of
 * docs/architecture.md is rendered from the rows (tests/docs). */
#ifndef GF_API_WIRING_H
#define GF_API_WIRING_H

/* One hook, or the part of a seam record one installer fills. A record filled by several
 * installers (GFWindowSeam) has one row per installer, all with the record's name. */
struct GFSeam {
  const char* name;          /* the hook as the lower layer names it: its setter, its variable
                              * or its seam record */
  const char* declared_in;   /* the header that declares it (engine/..., or include/ for the
                              * platform's) */
  const char* setter;        /* the function (or variable) the installer fills it through */
  const char* carries;       /* what a call through it does, in the map's words */
  const char* filled_by;     /* the layer and file of the functions installed */
  void (*install)(void);     /* the installer; null: a host fills it at run time, or nothing
                              * does (its entries are then in gfOptionalSeamEntries) */
  const void* (*get)(void);  /* the words installed now: the hook, the record or the table */
  int words;                 /* how many pointer-sized words get() answers */
};

extern const GFSeam gfSeams[];
extern const int gfSeamCount;

#endif
