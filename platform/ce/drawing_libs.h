/* drawing_libs.h - the drawing and image libraries (cairo with fontconfig and freetype
 * under it, libpng, TurboJPEG, giflib), loaded when first used: a run that never draws,
 * measures text or decodes an image maps none of them. Each library is opened by its
 * soname and every function this library calls is looked up once into a table; a library
 * that is missing or lacks a function stops the process with a message that names it.
 *
 * Every call site names the functions as usual: after the library headers, each name is
 * defined to go through its table. Include this header after any of those headers. */
#ifndef QX_DRAWING_LIBS_H
#define QX_DRAWING_LIBS_H

#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include "lazy_lib.h"

/* Each list is applied to a macro X, once to build the table and once in drawing_libs.cpp to load
   it. To call another cairo function, add it here and add its define at the end of this header;
   with only the first, call sites would bypass the table and need cairo at link time. The whole
   list is looked up together, so a cairo without the PDF or PNG functions stops even a run that
   only draws on screen. drawing_libs.cpp applies the lists with those defines in force, so its X
   must use the name only with # or ##, which keep it unexpanded. */
#define QX_CAIRO_FUNCTIONS(X) \
  X(cairo_arc) \
  X(cairo_clip) \
  X(cairo_close_path) \
  X(cairo_create) \
  X(cairo_debug_reset_static_data) \
  X(cairo_destroy) \
  X(cairo_fill) \
  X(cairo_fill_preserve) \
  X(cairo_font_face_destroy) \
  X(cairo_font_options_create) \
  X(cairo_font_options_set_antialias) \
  X(cairo_font_options_set_hint_metrics) \
  X(cairo_font_options_set_hint_style) \
  X(cairo_get_scaled_font) \
  X(cairo_get_source) \
  X(cairo_get_user_data) \
  X(cairo_glyph_free) \
  X(cairo_image_surface_create) \
  X(cairo_image_surface_get_data) \
  X(cairo_image_surface_get_format) \
  X(cairo_image_surface_get_height) \
  X(cairo_image_surface_get_stride) \
  X(cairo_image_surface_get_width) \
  X(cairo_line_to) \
  X(cairo_matrix_init_identity) \
  X(cairo_matrix_init_scale) \
  X(cairo_matrix_init_translate) \
  X(cairo_move_to) \
  X(cairo_new_path) \
  X(cairo_new_sub_path) \
  X(cairo_paint) \
  X(cairo_pattern_create_for_surface) \
  X(cairo_pattern_destroy) \
  X(cairo_pattern_set_extend) \
  X(cairo_pattern_set_filter) \
  X(cairo_pattern_set_matrix) \
  X(cairo_pdf_surface_create_for_stream) \
  X(cairo_pdf_surface_set_metadata) \
  X(cairo_rectangle) \
  X(cairo_restore) \
  X(cairo_rotate) \
  X(cairo_save) \
  X(cairo_scale) \
  X(cairo_scaled_font_create) \
  X(cairo_scaled_font_destroy) \
  X(cairo_scaled_font_extents) \
  X(cairo_scaled_font_glyph_extents) \
  X(cairo_scaled_font_reference) \
  X(cairo_scaled_font_text_to_glyphs) \
  X(cairo_set_antialias) \
  X(cairo_set_dash) \
  X(cairo_set_fill_rule) \
  X(cairo_set_font_options) \
  X(cairo_set_line_cap) \
  X(cairo_set_line_join) \
  X(cairo_set_line_width) \
  X(cairo_set_operator) \
  X(cairo_set_scaled_font) \
  X(cairo_set_source) \
  X(cairo_set_source_rgb) \
  X(cairo_set_source_surface) \
  X(cairo_set_user_data) \
  X(cairo_show_glyphs) \
  X(cairo_status) \
  X(cairo_stroke) \
  X(cairo_surface_copy_page) \
  X(cairo_surface_destroy) \
  X(cairo_surface_finish) \
  X(cairo_surface_flush) \
  X(cairo_surface_mark_dirty) \
  X(cairo_surface_set_device_offset) \
  X(cairo_surface_reference) \
  X(cairo_surface_show_page) \
  X(cairo_surface_status) \
  X(cairo_surface_write_to_png) \
  X(cairo_surface_write_to_png_stream) \
  X(cairo_toy_font_face_create) \
  X(cairo_translate)

/* Only the direct call of this library is listed. The font lookups that cairo makes go through
   cairo's own linkage and need no entry here. FcFini releases fontconfig's global data, so it must
   come after the last use of fonts, and after cairo has let go of the fonts it caches. As with any
   name in these tables, calling it loads the library if that has not happened yet, so a run that
   used no fonts should not call it merely to clean up. */
#define QX_FONTCONFIG_FUNCTIONS(X) X(FcFini)

/* These belong to libpng's simplified interface, which reports failure by its return value, so
   callers need no setjmp. The order matters: the first call reads the header and fills in the
   size, the caller then picks the pixel format and allocates the buffer, and the second call
   decodes into it. png_image_free is for giving up between the two, since finishing the read
   releases the internal state itself. The png_image structure is shared with the library, so the
   header compiled against must match the soname that is opened. */
#define QX_PNG_FUNCTIONS(X) X(png_image_begin_read_from_memory) X(png_image_finish_read) X(png_image_free)

/* One decode uses them in this order: make a handle, read the header for the width and height,
   allocate the pixels, decompress, destroy the handle. The handle must be destroyed on the failure
   paths too. Making it fails with NULL, while the header and decompress calls fail with a nonzero
   result. The library's error text function is not in the list, so a caller that wants the message
   has to add it here and among the defines below. */
#define QX_TURBOJPEG_FUNCTIONS(X) X(tjInitDecompress) X(tjDecompressHeader3) X(tjDecompress2) X(tjDestroy)

/* This set reads a GIF record by record instead of loading the whole file in one call. The record
   type decides what follows: an image descriptor and then its lines, or an extension whose further
   blocks are fetched until none is left. Each record must be consumed completely before the next
   type is asked for, because the input is one forward stream. DGifExtensionToGCB decodes the
   graphics control block, which holds the delay, disposal and transparent colour for the image
   after it. Reading a descriptor also adds to the file's saved images, which GifFreeSavedImages
   releases. */
#define QX_GIF_FUNCTIONS(X) \
  X(DGifOpen) X(DGifGetRecordType) X(DGifGetImageDesc) X(DGifGetLine) X(DGifGetExtension) \
  X(DGifGetExtensionNext) X(DGifExtensionToGCB) X(DGifCloseFile) X(GifFreeSavedImages)

/* The tables must come before the defines below. Here cairo_arc still means the function declared
   by cairo.h, so the table macro can use the real name and its type; after the defines it would
   stand for (qx_cairo().fn_cairo_arc), a member of the table being built. The defines take no
   parameters, so a name also works without a call, for example cairo_surface_destroy passed as a
   callback. The library headers are included at the top for the same reason: their include guards
   make a later include harmless, where a first include after the defines would have its
   declarations rewritten. */
QX_LIB_TABLE(QxCairoLib, QX_CAIRO_FUNCTIONS, qx_cairo)
QX_LIB_TABLE(QxFontconfigLib, QX_FONTCONFIG_FUNCTIONS, qx_fontconfig)
QX_LIB_TABLE(QxPngLib, QX_PNG_FUNCTIONS, qx_png)
QX_LIB_TABLE(QxTurboJpegLib, QX_TURBOJPEG_FUNCTIONS, qx_turbojpeg)
QX_LIB_TABLE(QxGifLib, QX_GIF_FUNCTIONS, qx_gif)


/* The names at the call sites, through the tables. */
#define cairo_arc (qx_cairo().fn_cairo_arc)
#define cairo_clip (qx_cairo().fn_cairo_clip)
#define cairo_close_path (qx_cairo().fn_cairo_close_path)
#define cairo_create (qx_cairo().fn_cairo_create)
#define cairo_debug_reset_static_data (qx_cairo().fn_cairo_debug_reset_static_data)
#define cairo_destroy (qx_cairo().fn_cairo_destroy)
#define cairo_fill (qx_cairo().fn_cairo_fill)
#define cairo_fill_preserve (qx_cairo().fn_cairo_fill_preserve)
#define cairo_font_face_destroy (qx_cairo().fn_cairo_font_face_destroy)
#define cairo_font_options_create (qx_cairo().fn_cairo_font_options_create)
#define cairo_font_options_set_antialias (qx_cairo().fn_cairo_font_options_set_antialias)
#define cairo_font_options_set_hint_metrics (qx_cairo().fn_cairo_font_options_set_hint_metrics)
#define cairo_font_options_set_hint_style (qx_cairo().fn_cairo_font_options_set_hint_style)
#define cairo_get_scaled_font (qx_cairo().fn_cairo_get_scaled_font)
#define cairo_get_source (qx_cairo().fn_cairo_get_source)
#define cairo_get_user_data (qx_cairo().fn_cairo_get_user_data)
#define cairo_glyph_free (qx_cairo().fn_cairo_glyph_free)
#define cairo_image_surface_create (qx_cairo().fn_cairo_image_surface_create)
#define cairo_image_surface_get_data (qx_cairo().fn_cairo_image_surface_get_data)
#define cairo_image_surface_get_format (qx_cairo().fn_cairo_image_surface_get_format)
#define cairo_image_surface_get_height (qx_cairo().fn_cairo_image_surface_get_height)
#define cairo_image_surface_get_stride (qx_cairo().fn_cairo_image_surface_get_stride)
#define cairo_image_surface_get_width (qx_cairo().fn_cairo_image_surface_get_width)
#define cairo_line_to (qx_cairo().fn_cairo_line_to)
#define cairo_matrix_init_identity (qx_cairo().fn_cairo_matrix_init_identity)
#define cairo_matrix_init_scale (qx_cairo().fn_cairo_matrix_init_scale)
#define cairo_matrix_init_translate (qx_cairo().fn_cairo_matrix_init_translate)
#define cairo_move_to (qx_cairo().fn_cairo_move_to)
#define cairo_new_path (qx_cairo().fn_cairo_new_path)
#define cairo_new_sub_path (qx_cairo().fn_cairo_new_sub_path)
#define cairo_paint (qx_cairo().fn_cairo_paint)
#define cairo_pattern_create_for_surface (qx_cairo().fn_cairo_pattern_create_for_surface)
#define cairo_pattern_destroy (qx_cairo().fn_cairo_pattern_destroy)
#define cairo_pattern_set_extend (qx_cairo().fn_cairo_pattern_set_extend)
#define cairo_pattern_set_filter (qx_cairo().fn_cairo_pattern_set_filter)
#define cairo_pattern_set_matrix (qx_cairo().fn_cairo_pattern_set_matrix)
#define cairo_pdf_surface_create_for_stream (qx_cairo().fn_cairo_pdf_surface_create_for_stream)
#define cairo_pdf_surface_set_metadata (qx_cairo().fn_cairo_pdf_surface_set_metadata)
#define cairo_rectangle (qx_cairo().fn_cairo_rectangle)
#define cairo_restore (qx_cairo().fn_cairo_restore)
#define cairo_rotate (qx_cairo().fn_cairo_rotate)
#define cairo_save (qx_cairo().fn_cairo_save)
#define cairo_scale (qx_cairo().fn_cairo_scale)
#define cairo_scaled_font_create (qx_cairo().fn_cairo_scaled_font_create)
#define cairo_scaled_font_destroy (qx_cairo().fn_cairo_scaled_font_destroy)
#define cairo_scaled_font_extents (qx_cairo().fn_cairo_scaled_font_extents)
#define cairo_scaled_font_glyph_extents (qx_cairo().fn_cairo_scaled_font_glyph_extents)
#define cairo_scaled_font_reference (qx_cairo().fn_cairo_scaled_font_reference)
#define cairo_scaled_font_text_to_glyphs (qx_cairo().fn_cairo_scaled_font_text_to_glyphs)
#define cairo_set_antialias (qx_cairo().fn_cairo_set_antialias)
#define cairo_set_dash (qx_cairo().fn_cairo_set_dash)
#define cairo_set_fill_rule (qx_cairo().fn_cairo_set_fill_rule)
#define cairo_set_font_options (qx_cairo().fn_cairo_set_font_options)
#define cairo_set_line_cap (qx_cairo().fn_cairo_set_line_cap)
#define cairo_set_line_join (qx_cairo().fn_cairo_set_line_join)
#define cairo_set_line_width (qx_cairo().fn_cairo_set_line_width)
#define cairo_set_operator (qx_cairo().fn_cairo_set_operator)
#define cairo_set_scaled_font (qx_cairo().fn_cairo_set_scaled_font)
#define cairo_set_source (qx_cairo().fn_cairo_set_source)
#define cairo_set_source_rgb (qx_cairo().fn_cairo_set_source_rgb)
#define cairo_set_source_surface (qx_cairo().fn_cairo_set_source_surface)
#define cairo_set_user_data (qx_cairo().fn_cairo_set_user_data)
#define cairo_show_glyphs (qx_cairo().fn_cairo_show_glyphs)
#define cairo_status (qx_cairo().fn_cairo_status)
#define cairo_stroke (qx_cairo().fn_cairo_stroke)
#define cairo_surface_copy_page (qx_cairo().fn_cairo_surface_copy_page)
#define cairo_surface_destroy (qx_cairo().fn_cairo_surface_destroy)
#define cairo_surface_finish (qx_cairo().fn_cairo_surface_finish)
#define cairo_surface_flush (qx_cairo().fn_cairo_surface_flush)
#define cairo_surface_mark_dirty (qx_cairo().fn_cairo_surface_mark_dirty)
#define cairo_surface_set_device_offset (qx_cairo().fn_cairo_surface_set_device_offset)
#define cairo_surface_reference (qx_cairo().fn_cairo_surface_reference)
#define cairo_surface_show_page (qx_cairo().fn_cairo_surface_show_page)
#define cairo_surface_status (qx_cairo().fn_cairo_surface_status)
#define cairo_surface_write_to_png (qx_cairo().fn_cairo_surface_write_to_png)
#define cairo_surface_write_to_png_stream (qx_cairo().fn_cairo_surface_write_to_png_stream)
#define cairo_toy_font_face_create (qx_cairo().fn_cairo_toy_font_face_create)
#define cairo_translate (qx_cairo().fn_cairo_translate)
#define FcFini (qx_fontconfig().fn_FcFini)
#define png_image_begin_read_from_memory (qx_png().fn_png_image_begin_read_from_memory)
#define png_image_finish_read (qx_png().fn_png_image_finish_read)
#define png_image_free (qx_png().fn_png_image_free)
#define tjInitDecompress (qx_turbojpeg().fn_tjInitDecompress)
#define tjDecompressHeader3 (qx_turbojpeg().fn_tjDecompressHeader3)
#define tjDecompress2 (qx_turbojpeg().fn_tjDecompress2)
#define tjDestroy (qx_turbojpeg().fn_tjDestroy)
#define DGifOpen (qx_gif().fn_DGifOpen)
#define DGifGetRecordType (qx_gif().fn_DGifGetRecordType)
#define DGifGetImageDesc (qx_gif().fn_DGifGetImageDesc)
#define DGifGetLine (qx_gif().fn_DGifGetLine)
#define DGifGetExtension (qx_gif().fn_DGifGetExtension)
#define DGifGetExtensionNext (qx_gif().fn_DGifGetExtensionNext)
#define DGifExtensionToGCB (qx_gif().fn_DGifExtensionToGCB)
#define DGifCloseFile (qx_gif().fn_DGifCloseFile)
#define GifFreeSavedImages (qx_gif().fn_GifFreeSavedImages)

#endif
