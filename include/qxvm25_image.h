/* qxvm25_image.h - the image kit of the script virtual machine QXVM25: pictures opened by
 * name for a Gridform (bitmap objects, button pictures, pictures named by column values),
 * their size and frames, drawing on the screen, into a window and on the printer, the
 * frame steps of an animated picture, and mouse pointers made from pictures. The pictures are read by the system library
 * (qx_image_*, qxce.h). */
#ifndef QXVM25_IMAGE_H
#define QXVM25_IMAGE_H

#include "qxvm25.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a picture is made from, filled by the caller. */
#define VM_IMAGE_FLAGS 0x4000000u         /* the flags word of every request */
#define VM_IMAGE_TRANSPARENT 0x80000000u  /* flag: color is the transparent colour */
typedef struct VmImageRequest {
  VM_HEAP heap;                   /* the picture's record is allocated here */
  VM_GROUP group;
  HDC dc;                         /* the device the picture is for (not needed by this kit) */
  const WCHAR* name;              /* the picture's file name, relative to the picture directory */
  uintptr_t image_context;        /* the caller's image context word, handed on unchanged */
  const WCHAR* kit;               /* name of the image kit ("imgman2") */
  uint32_t flags;                 /* VM_IMAGE_FLAGS, with VM_IMAGE_TRANSPARENT */
  COLORREF color;                 /* the transparent colour (RGB) with VM_IMAGE_TRANSPARENT;
                                     otherwise the background, which the picture's own
                                     transparency lets through anyway: not used */
  const VmAppContext* app;        /* says where the picture directory is */
  int32_t width, height;          /* pixels the picture is drawn in; 0 or less: its own size */
  int32_t page;                   /* 1-based frame shown as a still picture; 0: all frames */
  int32_t rotation;               /* degrees clockwise, taken to the nearest right angle */
  void* web_load_callback;        /* a remote fetch hook; never called: names are local */
} VmImageRequest;
typedef struct VmImage* VM_IMAGE;

/* The picture of request->name, or NULL when it cannot be had: no picture directory in the
 * application context, a name that is empty, absolute, holds a drive, a scheme ("http:") or
 * a ".." part, or whose real path (symbolic links followed) leaves the directory; a file
 * that is missing or not a readable picture; a page beyond its frames. A '\' separates parts
 * like '/'. The record lives in the request's heap and group until vm_image_destroy. */
QX_EXPORT VM_IMAGE vm_image_create(const VmImageRequest* request);
/* The mouse pointer of a pointer name that is not a system pointer: the picture of that name
 * in the application's picture directory (the same names vm_image_create refuses are
 * refused) as a cursor, which the caller destroys (DestroyCursor); NULL when there is no
 * such picture. heap, group, window and flags (0) are the caller's words, kept for the
 * kit; app says where the picture directory is. */
QX_EXPORT HCURSOR vm_load_pointer(VM_HEAP heap, VM_GROUP group, HWND window, const WCHAR* name, uint32_t flags,
                                  const VmAppContext* app);
/* Draws the current frame with its top-left corner at (x, y) in the request's size;
 * FALSE for no picture or no device context. */
QX_EXPORT BOOL vm_image_draw(VM_IMAGE image, HDC dc, int x, int y);
/* The same for a printer device context (the picture is never animated there). */
QX_EXPORT BOOL vm_image_draw_print(VM_IMAGE image, HDC dc, int x, int y);
/* The current frame drawn straight into the window's client area. */
QX_EXPORT BOOL vm_image_draw_window(VM_IMAGE image, HWND window, int x, int y);
QX_EXPORT int vm_image_is_animated(VM_IMAGE image);     /* 1: more than one frame shown in turn */
QX_EXPORT int vm_image_next_frame(VM_IMAGE image);      /* steps on (the last wraps to the first);
                                                           the frame now current, -1 no picture */
QX_EXPORT int vm_image_frame(VM_IMAGE image);           /* the current frame, from 0; -1 no picture */
QX_EXPORT int vm_image_frame_delay(VM_IMAGE image);     /* ms of the current frame; 0 still */
QX_EXPORT int vm_image_frame_count(VM_IMAGE image);     /* frames shown: 1 still, 0 no picture */
QX_EXPORT BOOL vm_image_size(VM_IMAGE image, int* width, int* height); /* the drawn size */
QX_EXPORT void vm_image_destroy(VM_IMAGE image);        /* NULL: nothing */

#ifdef __cplusplus
}
#endif
#endif
