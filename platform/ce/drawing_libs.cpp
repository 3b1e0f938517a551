/* drawing_libs.cpp - opens the drawing and image libraries on their first use and fills
 * their function tables (see drawing_libs.h). */
#include "drawing_libs.h"

QX_LIB_LOADER(QxCairoLib, QX_CAIRO_FUNCTIONS, QX_LIB_FIND, qx_cairo, "libcairo.so.2", "drawing (cairo)")
QX_LIB_LOADER(QxFontconfigLib, QX_FONTCONFIG_FUNCTIONS, QX_LIB_FIND, qx_fontconfig, "libfontconfig.so.1", "font (fontconfig)")
QX_LIB_LOADER(QxPngLib, QX_PNG_FUNCTIONS, QX_LIB_FIND, qx_png, "libpng16.so.16", "PNG image (libpng)")
QX_LIB_LOADER(QxTurboJpegLib, QX_TURBOJPEG_FUNCTIONS, QX_LIB_FIND, qx_turbojpeg, "libturbojpeg.so.0", "JPEG image (TurboJPEG)")
QX_LIB_LOADER(QxGifLib, QX_GIF_FUNCTIONS, QX_LIB_FIND, qx_gif, "libgif.so.7", "GIF image (giflib)")
