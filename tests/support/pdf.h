/* pdf.h - reading printed PDF files back with the poppler tools: a command's output, one
 * field of pdfinfo's answer, and a page's grey pixels. */
#ifndef SUPPORT_PDF_H
#define SUPPORT_PDF_H

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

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

/* One page, or an area of it, rendered in grey (0 black .. 255 white); empty when pdftoppm
 * cannot run. Pixels are addressed in the page's own pixels at the rendered resolution. */
struct GrayPage {
  int left = 0, top = 0;                  /* the area's corner on the page */
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;      /* rows from the top */
  unsigned char at(int x, int y) const {
    return pixels[size_t(y - top) * size_t(width) + size_t(x - left)];
  }
};

/* The area {left, top, width, height} (the whole page when width is 0) of page page of pdf
 * at dpi dots per inch, through pdftoppm's binary grey map (P5). */
inline GrayPage pdf_gray_page(const std::string& pdf, int dpi, int page, int left = 0, int top = 0, int width = 0,
                              int height = 0) {
  std::string area;
  if (width > 0)
    area = " -x " + std::to_string(left) + " -y " + std::to_string(top) + " -W " + std::to_string(width) + " -H " +
           std::to_string(height);
  std::string pgm = run("pdftoppm -r " + std::to_string(dpi) + " -gray -f " + std::to_string(page) + " -l " +
                        std::to_string(page) + area + " -singlefile '" + pdf + "' 2>/dev/null");
  GrayPage out;
  if (pgm.compare(0, 2, "P5") != 0) return out;
  size_t at = 2;
  int fields[3] = {0, 0, 0};
  for (int& f : fields) {                 /* width, height, maximum: numbers after white space */
    while (at < pgm.size() && isspace((unsigned char)pgm[at])) at++;
    while (at < pgm.size() && isdigit((unsigned char)pgm[at])) f = f * 10 + (pgm[at++] - '0');
  }
  at++;                                   /* the one white-space byte before the pixels */
  if (at > pgm.size() || (size_t)fields[0] * (size_t)fields[1] > pgm.size() - at) return out;
  out.left = width > 0 ? left : 0;
  out.top = width > 0 ? top : 0;
  out.width = fields[0];
  out.height = fields[1];
  out.pixels.assign(pgm.begin() + (long)at, pgm.begin() + (long)at + (long)fields[0] * fields[1]);
  return out;
}

#endif
