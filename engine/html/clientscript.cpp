/* clientscript.cpp - the client script of the interactive form. */
#include "html/html.h"

void CGF_HtmlGenerator::WriteScriptValue(GFWideText*, GFTable*, int, const void*) {}
void CGF_HtmlGenerator::WriteRowCreation(GFWideText*, int32_t) {}
int32_t CGF_HtmlGenerator::RegionNumber(GFObject*) { return 4; }
void CGF_HtmlGenerator::DefineComputeGob(GFWideText*, int, GFComputeObject*) {}
void CGF_HtmlGenerator::DefineColumnGob(GFWideText*, int, GFColumnObject*) {}
void CGF_HtmlGenerator::WriteColumnCreation(GFWideText*, int) {}
void CGF_HtmlGenerator::WriteControlCreation() {}
void CGF_HtmlGenerator::WriteControlCompletion() {}
void CGF_HtmlGenerator::WriteLayerFormCtrl() {}
void CGF_HtmlGenerator::RequireSection(GFWideText*, const WCHAR*) {}
void CGF_HtmlGenerator::RequireSections(GFWideText*, const std::vector<std::u16string>&) {}
void CGF_HtmlGenerator::WriteExprFunction(GFWideText*, const WCHAR*, const char*, GFAttrValue*, int,
                                          std::u16string* name) {
  if (name) *name = u"null";
}
void CGF_HtmlGenerator::LoadTemplate() {}
