/* template.cpp - fresh numbers and the template engine: named sections of a template text
 * copied into an output, "$c" variables and "#if"/"#ifdef" options answered by a context
 * (docs/templates.md). */
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "qxvm25.h"

static std::atomic<uint32_t> last_id{0};

uint32_t vm_new_id_2735(void) {
  uint32_t id = ++last_id;
  while (id == 0) id = ++last_id;   /* wrapped: 0 is never a fresh number */
  return id;
}

namespace {

bool blank(WCHAR c) { return c == u' ' || c == u'\t'; }
bool name_char(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

/* Whether the directive word (e.g. "#ifdef") stands at p as a whole word. */
bool word_at(const WCHAR* p, const WCHAR* end, const char* word) {
  const WCHAR* q = p;
  for (; *word; word++, q++)
    if (q >= end || *q != (WCHAR)*word) return false;
  return q >= end || !name_char(*q);
}

const WCHAR* skip_line(const WCHAR* p, const WCHAR* end) {
  while (p < end && *p != u'\n') p++;
  return p < end ? p + 1 : p;
}

/* Writes [p, end) as a section body. */
class Expander {
 public:
  Expander(const VmTemplateSink* sink, const VmTemplateContext* context) : sink_(sink), context_(context) {}

  int Run(const WCHAR* p, const WCHAR* end) {
    const WCHAR* from = p;
    while (p < end) {
      WCHAR c = *p;
      if (c != u'$' && c != u'#') {
        p++;
        continue;
      }
      if (!Flush(from, p)) return 0;
      if (c == u'$') {
        if (p + 1 >= end) {
          if (!Put(p, 1)) return 0;
          p++;
        } else {
          WCHAR name = p[1];
          if (name == u'$' || name == u'#') {
            if (!Put(p + 1, 1)) return 0;
          } else if (Writing() && context_ && context_->variable) {
            const WCHAR* value = context_->variable(context_->data, name);
            int32_t n = 0;
            while (value && value[n]) n++;
            if (n && !Put(value, n)) return 0;
          }
          p += 2;
        }
      } else if (word_at(p, end, "#ifdef")) {
        p = Condition(p + 6, end);
        p = skip_line(p, end);
        blocks_.push_back(true);
      } else if (word_at(p, end, "#endif")) {
        PopBlock(true);
        p = skip_line(p + 6, end);
      } else if (word_at(p, end, "#if")) {
        p = Condition(p + 3, end);
        if (p < end && blank(*p)) p++;
        blocks_.push_back(false);
      } else if (word_at(p, end, "#eif")) {
        PopBlock(false);
        p += 4;
      } else {
        if (!Put(p, 1)) return 0;
        p++;
      }
      from = p;
    }
    return Flush(from, p);
  }

 private:
  bool Writing() const {
    for (bool keep : keeps_)
      if (!keep) return false;
    return true;
  }
  int Put(const WCHAR* text, int32_t n) { return Writing() ? sink_->append(sink_->output, text, n) : 1; }
  int Flush(const WCHAR* from, const WCHAR* to) { return to > from ? Put(from, (int32_t)(to - from)) : 1; }
  /* Reads the option name after a directive and pushes whether its text is kept. */
  const WCHAR* Condition(const WCHAR* p, const WCHAR* end) {
    while (p < end && blank(*p)) p++;
    const WCHAR* name = p;
    while (p < end && name_char(*p)) p++;
    int on = context_ && context_->option ? context_->option(context_->data, name, (int32_t)(p - name)) : 0;
    keeps_.push_back(on != 0);
    return p;
  }
  /* An end directive closes the innermost condition of its kind; one without a match is
   * ignored. */
  void PopBlock(bool lines) {
    for (size_t i = blocks_.size(); i-- > 0;)
      if (blocks_[i] == lines) {
        blocks_.erase(blocks_.begin() + (long)i);
        keeps_.erase(keeps_.begin() + (long)i);
        return;
      }
  }

  const VmTemplateSink* sink_;
  const VmTemplateContext* context_;
  std::vector<bool> keeps_;    /* per open condition: its text is kept */
  std::vector<bool> blocks_;   /* per open condition: true #ifdef (lines), false #if */
};

int32_t length_of(const WCHAR* text) {
  int32_t n = 0;
  while (text[n]) n++;
  return n;
}

/* An engine and the index of the template text it expands sections of: the bodies of the
 * sections by name (the first section of a name), made by one pass over the text the first
 * time a section of it is asked for. A text at another address makes a new index; a text
 * must stay as it is while an engine expands sections of it. */
struct Engine {
  VmTemplate base;
  const WCHAR* text = nullptr;
  std::unordered_map<std::u16string, std::pair<const WCHAR*, const WCHAR*>> sections;
};

void index_sections(Engine* e, const WCHAR* text) {
  e->sections.clear();
  e->text = text;
  const WCHAR* end = text + length_of(text);
  for (const WCHAR* p = text; p < end; p++) {
    /* "#s" at the start of a token, blanks, the name. */
    if (p[0] != u'#' || p + 1 >= end || p[1] != u's' || (p + 2 < end && !blank(p[2]))) continue;
    if (p > text && !blank(p[-1]) && p[-1] != u'\n' && p[-1] != u'\r') continue;
    const WCHAR* name = p + 2;
    while (name < end && blank(*name)) name++;
    const WCHAR* name_end = name;
    while (name_end < end && !blank(*name_end) && *name_end != u'\r' && *name_end != u'\n') name_end++;
    /* The body: the next line when only blanks follow the name, else the text after them. */
    const WCHAR* q = name_end;
    while (q < end && blank(*q)) q++;
    const WCHAR* body = q < end && (*q == u'\r' || *q == u'\n') ? skip_line(q, end) : q;
    const WCHAR* stop = body;
    while (stop < end && !(stop[0] == u'#' && stop + 2 < end && stop[1] == u'e' && stop[2] == u's' &&
                           (stop + 3 >= end || !name_char(stop[3]))))
      stop++;
    e->sections.emplace(std::u16string(name, (size_t)(name_end - name)), std::make_pair(body, stop));
  }
}

void release(VmTemplate* engine) { delete reinterpret_cast<Engine*>(engine); }

int expand_template(VmTemplate*, const WCHAR* text, const VmTemplateSink* sink, const VmTemplateContext* context) {
  if (!text) return 1;
  return Expander(sink, context).Run(text, text + length_of(text));
}

int expand_section(VmTemplate* engine, const WCHAR* text, const WCHAR* section, const VmTemplateSink* sink,
                   const VmTemplateContext* context) {
  if (!text || !section) return 2;
  Engine* e = reinterpret_cast<Engine*>(engine);
  try {
    if (e->text != text) index_sections(e, text);
    auto found = e->sections.find(std::u16string(section));
    if (found == e->sections.end()) return 2;
    return Expander(sink, context).Run(found->second.first, found->second.second);
  } catch (const std::bad_alloc&) {
    e->text = nullptr;
    e->sections.clear();
    return 0;
  }
}

const VmTemplateOps template_ops = {release, expand_template, expand_section};

}  // namespace

VmTemplate* vm_template_create(void) {
  Engine* engine = new (std::nothrow) Engine;
  if (!engine) return nullptr;
  engine->base.ops = &template_ops;
  return &engine->base;
}

void vm_template_free(VmTemplate* engine) {
  if (engine) engine->ops->release(engine);
}
