/* saveas_html.cpp - the HTML files of Save As: the page of the Gridform (its head and body parts)
 * written as UTF-16 after the byte-order mark FF FE, as a table file (the two parts alone) or
 * as a page file (inside HTML and BODY elements). The file is written beside its name and
 * takes its place only when whole. */
#include <sys/stat.h>

#include <string>

#include "data/records.h"
#include "html/targets.h"
#include "qxce.h"

/* Whether name may be written: absent, or a plain file (not a folder, device, pipe or link). */
static bool writable_name(const char* path) {
  struct stat st;
  if (lstat(path, &st) != 0) return true;
  return S_ISREG(st.st_mode);
}

/* The UTF-8 path of a file name; false when it has none. */
static bool path_of(const WCHAR* name, std::string* path) {
  if (!name || !*name) return false;
  int n = qx_utf16_to_utf8(name, nullptr, 0);
  if (n <= 0) return false;
  path->assign((size_t)n + 1, '\0');
  qx_utf16_to_utf8(name, path->data(), n + 1);
  path->resize((size_t)n);
  return true;
}

static bool put(QxOutput* file, const WCHAR* text, int32_t length) {
  return length <= 0 || qx_output_write(file, text, (size_t)length * sizeof(WCHAR));
}

int gfSaveAsHtml(GFControl* control, const WCHAR* name, int page) {
  std::string path;
  if (!control || !path_of(name, &path) || !writable_name(path.c_str())) return GF_FAILED;
  WCHAR* head = nullptr;
  WCHAR* body = nullptr;
  int32_t head_capacity = 0, head_length = 0, body_capacity = 0, body_length = 0;
  int made = gfGenerateHtmlPage(control, !page, !page, control->heap, 0, &head, &head_capacity, &head_length, &body,
                                &body_capacity, &body_length);
  int answer = -1;
  if (made == 0 && body && !gfTextFailed(head_capacity) && !gfTextFailed(body_capacity)) {
    if (QxOutput* file = qx_output_open(path.c_str(), nullptr)) {
      static const WCHAR kMark = 0xFEFF;   /* FF FE: a browser reads the table file as UTF-16 too */
      const std::u16string open = u"<HTML>\n<BODY>\n", close = u"\n</BODY>\n</HTML>\n";
      bool ok = put(file, &kMark, 1);
      if (page) ok = ok && put(file, open.data(), (int32_t)open.size());
      ok = ok && put(file, head, head_length) && put(file, body, body_length);
      if (page) ok = ok && put(file, close.data(), (int32_t)close.size());
      if (!ok) qx_output_discard(file);
      else if (qx_output_commit(file)) answer = control->table ? control->table->buffers[GF_PRIMARY].count : 0;
    }
  }
  if (head) vm_mem_free(control->heap, head);
  if (body) vm_mem_free(control->heap, body);
  return answer;
}
