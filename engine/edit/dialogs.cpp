/* dialogs.cpp - the engine's dialog templates: kept in dialog units, registered with the
 * engine's module in pixels. */
#include <vector>

#include "edit/dialogs.h"

#define GF_DIALOG_BASE_X 6                /* pixels of 4 horizontal dialog units */
#define GF_DIALOG_BASE_Y 13               /* pixels of 8 vertical dialog units */

HINSTANCE gfDialogModule(void) { return qx_module_register(u"qxgfe25"); }

static int pixels_x(int units) { return units * GF_DIALOG_BASE_X / 4; }
static int pixels_y(int units) { return units * GF_DIALOG_BASE_Y / 8; }

void gfRegisterDialog(const GFDialogTemplate* dialog) {
  std::vector<QxDialogItem> items;
  for (int i = 0; i < dialog->count; i++) {
    const GFDialogItem& d = dialog->items[i];
    items.push_back(QxDialogItem{d.class_name, d.text, d.style, pixels_x(d.x), pixels_y(d.y),
                                 pixels_x(d.width), pixels_y(d.height), d.id});
  }
  QxDialogTemplate t{dialog->caption, DS_MODALFRAME, 0, 0, pixels_x(dialog->width),
                     pixels_y(dialog->height), items.data(), (int)items.size()};
  qx_module_add_dialog(gfDialogModule(), (UINT)dialog->id, &t);
}
