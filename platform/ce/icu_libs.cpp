/* icu_libs.cpp - opens ICU's libraries on their first use and fills their function tables
 * (see icu_libs.h). The sonames carry the major version the headers were built with. */
#include "icu_libs.h"

QX_LIB_LOADER(QxIcuUcLib, QX_ICU_UC_FUNCTIONS, QX_LIB_FIND_RENAMED, qx_icu_uc,
              "libicuuc.so." QX_LIB_STRING(U_ICU_VERSION_MAJOR_NUM), "Unicode (ICU common)")
QX_LIB_LOADER(QxIcuI18nLib, QX_ICU_I18N_FUNCTIONS, QX_LIB_FIND_RENAMED, qx_icu_i18n,
              "libicui18n.so." QX_LIB_STRING(U_ICU_VERSION_MAJOR_NUM), "collation (ICU i18n)")
