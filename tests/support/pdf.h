/* pdf.h - reading printed PDF files back with the poppler tools: a command's output, and
 * one field of pdfinfo's answer. */
#ifndef SUPPORT_PDF_H
#define SUPPORT_PDF_H

#include <cstdio>
#include <string>

/* Runs a command and answers its standard output; empty when it cannot run. */
inline std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[512];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

/* The value of a field ("Title", "Pages") in pdfinfo's output, without the padding. */
inline std::string pdf_field(const std::string& info, const std::string& field) {
  size_t at = info.find(field + ":");
  if (at == std::string::npos) return "(none)";
  at = info.find_first_not_of(' ', at + field.size() + 1);
  return info.substr(at, info.find('\n', at) - at);
}

#endif
