/* template.cpp - fresh numbers and the template engine: a template's body or one of its
 * named sections copied into an output, "$c" placeholders answered by a context
 * (docs/templates.md). */
#include <atomic>
#include <cstdlib>

#include "qxvm25.h"

static std::atomic<uint32_t> last_id{0};

uint32_t vm_new_id_2735(void) {
  uint32_t id = ++last_id;
  while (id == 0) id = ++last_id;   /* wrapped: 0 is never a fresh number */
  return id;
}

namespace {

/* A line of the template: [begin, end) without its line break; next is where the following
 * line begins. */
struct Line {
  const WCHAR* begin;
  const WCHAR* end;
  const WCHAR* next;
};

Line line_at(const WCHAR* p) {
  Line line{p, p, p};
  while (*line.end && *line.end != u'\n' && *line.end != u'\r') line.end++;
  line.next = line.end;
  if (*line.next == u'\r') line.next++;
  if (*line.next == u'\n') line.next++;
  return line;
}

bool starts(const WCHAR* p, const WCHAR* end, const char* word) {
  for (; *word; word++, p++)
    if (p >= end || *p != (WCHAR)*word) return false;
  return true;
}

/* A "$section NAME" line: the name's range, else false. "$end" lines end a section too. */
bool section_line(const Line& line, const WCHAR** name, const WCHAR** name_end) {
  if (!starts(line.begin, line.end, "$section ")) return false;
  const WCHAR* p = line.begin + 9;
  while (p < line.end && *p == u' ') p++;
  const WCHAR* e = line.end;
  while (e > p && e[-1] == u' ') e--;
  *name = p;
  *name_end = e;
  return true;
}

bool end_line(const Line& line) {
  return starts(line.begin, line.end, "$section ") || (line.end - line.begin == 4 && starts(line.begin, line.end, "$end"));
}

/* Copies [p, end) into sink with its placeholders answered. */
int expand_run(const WCHAR* p, const WCHAR* end, const VmTemplateSink* sink, const VmTemplateContext* context) {
  const WCHAR* from = p;
  while (p < end) {
    if (*p != u'$' || p + 1 >= end) {
      p++;
      continue;
    }
    if (!sink->append(sink->output, from, (int32_t)(p - from))) return 0;
    WCHAR name = p[1];
    if (name == u'$') {
      if (!sink->append(sink->output, p, 1)) return 0;
    } else if (!context || !context->lookup || !context->lookup(context->data, name, sink)) {
      if (!sink->append(sink->output, p, 2)) return 0;
    }
    p += 2;
    from = p;
  }
  return sink->append(sink->output, from, (int32_t)(end - from));
}

void release(VmTemplate* engine) { std::free(engine); }

int expand_template(VmTemplate*, const WCHAR* text, const VmTemplateSink* sink, const VmTemplateContext* context) {
  if (!text) return 1;
  const WCHAR* p = text;
  while (*p) {
    Line line = line_at(p);
    if (end_line(line)) break;
    p = line.next;
  }
  return expand_run(text, p, sink, context);
}

int expand_section(VmTemplate*, const WCHAR* text, const WCHAR* section, const VmTemplateSink* sink,
                   const VmTemplateContext* context) {
  if (!text || !section) return 2;
  for (const WCHAR* p = text; *p;) {
    Line line = line_at(p);
    p = line.next;
    const WCHAR *name, *name_end;
    if (!section_line(line, &name, &name_end)) continue;
    const WCHAR* s = section;
    const WCHAR* n = name;
    while (n < name_end && *s && *n == *s) n++, s++;
    if (n != name_end || *s) continue;
    const WCHAR* body = p;
    while (*p) {
      Line inner = line_at(p);
      if (end_line(inner)) break;
      p = inner.next;
    }
    return expand_run(body, p, sink, context);
  }
  return 2;
}

const VmTemplateOps template_ops = {release, expand_template, expand_section};

}  // namespace

VmTemplate* vm_template_create(void) {
  VmTemplate* engine = (VmTemplate*)std::malloc(sizeof(VmTemplate));
  if (engine) engine->ops = &template_ops;
  return engine;
}

void vm_template_free(VmTemplate* engine) {
  if (engine) engine->ops->release(engine);
}
