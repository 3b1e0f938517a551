/* api.h - the script bindings and the C interface. Nothing in the engine includes this
 * header: the bindings reach the layers below through their own headers, and the events
 * they receive come through the seam of model/events.h. */
#ifndef GF_API_API_H
#define GF_API_API_H

#include "model/events.h"

/* Seams filled by the bindings and the C interface: the GF_ bindings, gfGetItemString and
 * the other C entries. */

/* The wiring (wiring.cpp): runs the installers of the seam list (wiring.h) once; the
 * library's entry runs it when the library loads. */
void gfWireEngine(void);
/* The seam entries a loaded library leaves empty, by name: "GFWindowSeam.print" for an entry
 * of a seam record, the setter or variable for a single hook ("gfSetNoteHook",
 * "gfExprDescribe"), "gfObjectPainters.TYPE" for the painter of a drawing-object type. */
extern const char* const gfOptionalSeamEntries[];
extern const int gfOptionalSeamEntryCount;

/* What the bindings install for themselves, from the wiring list: the retrieval-argument
 * dialog's template (arg_dialog.cpp). */
void gfRegisterSelectArgDialog(void);
/* The automation command file (automation.cpp): runs command (1 Describe, 2 Item, 3 Save,
 * any other an empty answer) from "tvqagfi.ini" in the profile directory and writes its
 * answer text to the file the profile's Output Filename names there; 0, or negative: -5 a
 * Describe or Item without its keys, -1 a missing or refused file name or a file error, the
 * item read's or the save's own failure. gfInstallAutomation puts it behind GFM_AUTOMATION. */
[[nodiscard]] int gfAutomationCommand(GFControl* control, int command);
void gfInstallAutomation(void);
/* The rich-text glue (richtext_glue.cpp): gfrte_WndProc becomes the procedure of the
 * rich-text class. */
void gfInstallRichTextGlue(void);

#endif
