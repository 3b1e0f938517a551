/* automation.cpp - the automation command file: an outside tool writes a command into the
 * profile file "tvqagfi.ini" and sends the Gridform GFM_AUTOMATION with the command's number;
 * the answer text goes into a UTF-16 file that the same profile names. Both file names of
 * the profile (Save and Output) are taken only inside the profile directory. */
#include <climits>
#include <string>

#include "api/api.h"
#include "props/props.h"
#include "qxvm25_file.h"
#include "store/store.h"
#include "view/view.h"

#define GF_AUTOMATION_FILE u"tvqagfi.ini"
#define GF_AUTOMATION_TEXT 512            /* characters of a profile value read */

namespace {

enum { DESCRIBE = 1, ITEM = 2, SAVE = 3 };

std::u16string profile_text(const WCHAR* section, const WCHAR* key) {
  WCHAR buffer[GF_AUTOMATION_TEXT] = {0};
  vm_profile_get_string(section, key, u"", buffer, GF_AUTOMATION_TEXT, GF_AUTOMATION_FILE);
  return buffer;
}

int32_t profile_int(const WCHAR* section, const WCHAR* key) {
  return vm_profile_get_int(section, key, 0, GF_AUTOMATION_FILE);
}

/* The full path of a file name the profile gives, inside the profile directory: a relative
 * name without ".." whose real path stays there. Empty when refused. */
std::u16string inside_profile(const std::u16string& name) {
  if (name.empty() || name[0] == u'/' || name[0] == u'\\') return u"";
  WCHAR path[1024];
  return vm_profile_path(name.c_str(), path, 1024) > 0 ? std::u16string(path) : std::u16string();
}

/* Writes FF FE and the text into the output file: 0, or -1 for any file error (a file left
 * half written is removed). */
int write_output(GFControl* control, const std::u16string& path, const std::u16string& text) {
  VmFile file{};
  if (!vm_file_create(control->heap, 0, &file, path.c_str(), 0)) return GF_FAILED;
  uint32_t bytes = (uint32_t)(text.size() * sizeof(WCHAR));
  bool whole = vm_file_begin_unicode(&file) && vm_file_write(&file, text.data(), bytes) == bytes;
  if (!whole) {
    vm_file_close(&file, 0);
    return GF_FAILED;
  }
  return vm_file_close(&file, 1) ? 0 : GF_FAILED;
}

}  // namespace

int gfAutomationCommand(GFControl* control, int command) {
  if (!control) return GF_BAD_ARGUMENT;
  vm_profile_write_string(nullptr, nullptr, nullptr, GF_AUTOMATION_FILE);   /* read it anew */
  HWND window = gfWindowState(control) ? gfWindowState(control)->window : nullptr;
  std::u16string text;
  int code = 0;
  switch (command) {
    case DESCRIBE: {
      std::u16string request = profile_text(u"Describe", u"Command");
      if (request.empty()) return GF_BAD_ARGUMENT;
      if (WCHAR* answer = gfDescribeRun(control, request.c_str())) {
        text = answer;
        vm_mem_free(control->heap, answer);
      }
      break;
    }
    case ITEM: {
      int32_t row = profile_int(u"Item", u"Row"), column = profile_int(u"Item", u"Column");
      if (row == 0 || column <= 0 || column > INT16_MAX) return GF_BAD_ARGUMENT;   /* column numbers are 16 bits */
      WCHAR item[GF_AUTOMATION_TEXT + 1] = {0};
      code = gfGetItemString(window, row, (int16_t)column, item, GF_AUTOMATION_TEXT + 1, 0, 0);
      item[GF_AUTOMATION_TEXT] = 0;       /* a long item is cut there */
      if (code < 0) return code;
      text = item;
      break;
    }
    case SAVE: {
      std::u16string name = profile_text(u"Save", u"Filename");
      if (name.empty()) return GF_FAILED;
      std::u16string path = inside_profile(name);
      if (path.empty()) return GF_FAILED;
      int32_t given = profile_int(u"Save", u"Type");
      if (given == INT32_MAX) return GF_FAILED;   /* Type + 1 would not be an engine code */
      int32_t type = given + 1;            /* the file's own rule: Type + 1 */
      code = gfSaveAs(control, path.c_str(), profile_int(u"Save", u"Headings") ? -type : type);
      if (code < 0) return code;
      break;
    }
    default: break;                       /* an unknown command writes an empty answer */
  }
  std::u16string output = profile_text(u"Output", u"Filename");
  if (output.empty()) return GF_FAILED;
  std::u16string path = inside_profile(output);
  if (path.empty()) return GF_FAILED;
  return write_output(control, path, text);
}

static intptr_t automation(GFControl* control, int command) {
  try {
    return gfAutomationCommand(control, command);
  } catch (const GFUnwind&) {
    return GF_FAILED;
  }
}

void gfInstallAutomation(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.automation = automation;
  gfSetWindowSeam(&seam);
}
