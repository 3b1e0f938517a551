/* icu_libs.h - ICU's common and internationalisation libraries, loaded when first used:
 * case mapping of a unit beyond ASCII opens the common library, the root collation opens
 * both. A run that meets only ASCII and never collates maps neither. ICU's header renames
 * every function with its version, so the tables look the renamed names up. */
#ifndef QX_ICU_LIBS_H
#define QX_ICU_LIBS_H

#include <unicode/uchar.h>
#include <unicode/ucol.h>
#include <unicode/uvernum.h>

#include "lazy_lib.h"

#define QX_ICU_UC_FUNCTIONS(X) X(u_tolower) X(u_toupper)
#define QX_ICU_I18N_FUNCTIONS(X) \
  X(ucol_open) X(ucol_close) X(ucol_clone) X(ucol_strcoll) X(ucol_getSortKey)

QX_LIB_TABLE(QxIcuUcLib, QX_ICU_UC_FUNCTIONS, qx_icu_uc)
QX_LIB_TABLE(QxIcuI18nLib, QX_ICU_I18N_FUNCTIONS, qx_icu_i18n)

#endif
