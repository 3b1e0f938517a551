/* store.h - what persistence, import and export offer the other subsystems: the export
 * templates, imports and definition loaders arrive with that subsystem
 * (gfAddExportXmlTemplates, CGF_DataTemplateList, gfImportRows, gfLoadGF, gfLoadLibrary). */
#ifndef GF_STORE_STORE_H
#define GF_STORE_STORE_H

#include "model/model.h"

#endif
