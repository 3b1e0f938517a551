/* page.cpp - the HTML page of a Gridform: the one factory of the render targets, the page's
 * head (its title) and body (the walk through the chosen target, or the plain data table for
 * the styles without a layout of their own), and the wiring that hands the page to Describe
 * and Save As. */
#include <memory>
#include <new>

#include "html/targets.h"

#include "model/codes.h"
#include "model/events.h"
#include "model/model.h"
#include "model/output.h"
#include "props/props.h"

/* Whether the style has a layout the targets write: not a graph, nested reports, OLE or rich
 * text, and objects to lay out. */
static bool has_layout(const GFControl* control) {
  int style = control->processing;
  return control->named_objects > 0 && style != GF_STYLE_GRAPH && style != GF_STYLE_COMPOSITE &&
         style != GF_STYLE_OLE && style != GF_STYLE_RICHTEXT;
}

static void append(VM_HEAP heap, VM_GROUP group, WCHAR** text, int32_t* capacity, int32_t* length,
                   const GFWideText* part) {
  if (part->failed) *capacity = GF_TEXT_FAILED;
  else if (part->length > 0) gfTextAppendN(heap, group, text, capacity, length, part->text, part->length);
}

/* Where a page goes: its head whole to head(), its body into the part the walk finishes
 * into, and, with a drain, in pieces to it as the rows are written. */
struct PageOut {
  void (*head)(PageOut* out, const GFWideText* part);
  void (*drain)(void* context, const WCHAR* text, int32_t length);
  void* drainContext;
};

/* Makes the page of control into part (a text the caller made ready): 0 or GF_NOT_MADE. All or
 * nothing: a text or format that found no memory would read as null and leave the page
 * without it, so any allocation that failed during the walk fails the page. */
static int make_page(GFControl* control, int no_input_form, int no_form_mode, GFWideText* part, PageOut* out) {
  /* PAGE() counts the HTML pages; the writers made below install their own outputs inside
     this one and put it back before it ends */
  GFOutput html = gfOutputAs(control, GF_TARGET_HTML_FLOW);
  GFOutputScope generating(control, &html);
  GFHtmlSettingsOwner owner(new (std::nothrow) GFHtmlSettings);
  GFHtmlSettings* settings = owner.get();
  if (!settings) return GF_NOT_MADE;
  if (gfHtmlSettingsInit(settings, control) != 0) return GF_NOT_MADE;
  if (no_form_mode) settings->htmlFormMode = 0;
  if (no_input_form) settings->inputForm = 0;
  if (part->heap && settings->writer && !settings->writer->text.text) settings->writer->text.heap = part->heap;
  settings->drain = out->drain;
  settings->drainContext = out->drainContext;
  if (!settings->htmlFormMode) {
    gfWideBufAppendAscii(part, "<title>");
    gfHtmlEscape(part, control->message_title ? control->message_title : u"", -1, 0);
    gfWideBufAppendAscii(part, "</title>\r\n");
    out->head(out, part);
    part->length = 0;
  }
  int answer = 0;
  size_t failures = vm_failed_allocations();
  try {                                   /* a failure deep in the walk unwinds to here */
    if (has_layout(control)) {
      std::unique_ptr<CGF_HtmlGenerator> target(gfHtmlNewTarget(settings, -1, -1));
      if (target) {
        owner.release();                  /* the settings go with the target */
        GFExportWalk walk;
        gfExportWalkInit(&walk, target.get(), control);
        gfExportWalk(&walk, part, control);
        gfExportWalkDone(&walk);
      } else {
        answer = GF_NOT_MADE;
      }
    } else {
      settings->generateCSS = 0;
      CGF_HtmlTagWriter writer(settings->isExplorer, settings->isNetscape, settings->isGridStyle);
      if (!gfHtmlWriteDataTable(control, &writer, part)) answer = GF_NOT_MADE;
    }
  } catch (const GFUnwind& failure) {
    if (failure.code == GF_UNWIND_DESTROYED) {   /* the control is gone: nothing of it is touched */
      gfWideBufFree(part);
      throw;
    }
    answer = GF_NOT_MADE;
  } catch (const std::bad_alloc&) {
    answer = GF_NOT_MADE;
  }
  owner.reset();
  if (part->failed || vm_failed_allocations() != failures) answer = GF_NOT_MADE;
  return answer;
}

namespace {

struct TextPageOut : PageOut {
  VM_HEAP heap;
  VM_GROUP group;
  WCHAR** head_text;
  int32_t *head_capacity, *head_length;
};

void head_to_text(PageOut* out, const GFWideText* part) {
  TextPageOut* to = static_cast<TextPageOut*>(out);
  append(to->heap, to->group, to->head_text, to->head_capacity, to->head_length, part);
}

struct StreamPageOut : PageOut {
  void (*piece)(void* context, int part, const WCHAR* text, int32_t length);
  void* context;
};

void head_to_piece(PageOut* out, const GFWideText* part) {
  StreamPageOut* to = static_cast<StreamPageOut*>(out);
  if (part->length > 0 && !part->failed) to->piece(to->context, 0, part->text, part->length);
}

void body_to_piece(void* context, const WCHAR* text, int32_t length) {
  StreamPageOut* to = static_cast<StreamPageOut*>(context);
  to->piece(to->context, 1, text, length);
}

}  // namespace

int gfGenerateHtmlPage(GFControl* control, int no_input_form, int no_form_mode, VM_HEAP heap, VM_GROUP group,
                       WCHAR** head, int32_t* head_capacity, int32_t* head_length, WCHAR** body,
                       int32_t* body_capacity, int32_t* body_length) {
  /* The body is written in the caller's heap when it starts empty and without a group: the
   * writer's text becomes the part, and the part the body, without a copy of the page. */
  bool hand_over = group == 0 && heap && !*body && *body_length == 0 && !gfTextFailed(*body_capacity);
  GFWideText part;
  gfWideBufInit(&part, hand_over ? heap : nullptr);
  TextPageOut out;
  out.head = head_to_text;
  out.drain = nullptr;
  out.drainContext = nullptr;
  out.heap = heap;
  out.group = group;
  out.head_text = head;
  out.head_capacity = head_capacity;
  out.head_length = head_length;
  int answer = make_page(control, no_input_form, no_form_mode, &part, &out);
  if (answer == 0 && hand_over && part.heap == heap && part.length > 0 && !part.failed) {
    *body = part.text;
    *body_capacity = part.capacity;
    *body_length = part.length;
    gfWideBufInit(&part, nullptr);
  } else if (answer == 0) {
    append(heap, group, body, body_capacity, body_length, &part);
  }
  gfWideBufFree(&part);
  if (gfTextFailed(*head_capacity) || gfTextFailed(*body_capacity)) answer = GF_NOT_MADE;
  return answer;
}

int gfStreamHtmlPage(GFControl* control, int no_input_form, int no_form_mode,
                     void (*piece)(void* context, int part, const WCHAR* text, int32_t length), void* context) {
  GFWideText part;
  gfWideBufInit(&part, nullptr);
  StreamPageOut out;
  out.head = head_to_piece;
  out.drain = body_to_piece;
  out.drainContext = &out;
  out.piece = piece;
  out.context = context;
  int answer = make_page(control, no_input_form, no_form_mode, &part, &out);
  if (answer == 0 && part.length > 0) piece(context, 1, part.text, part.length);
  gfWideBufFree(&part);
  return answer;
}

void gfInstallHtmlPages(void) {
  gfSetHtmlPageWriter(gfGenerateHtmlPage);
  gfSetHtmlPageStreamer(gfStreamHtmlPage);
}
