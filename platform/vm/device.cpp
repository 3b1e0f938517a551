/* device.cpp - the virtual machine's device and application services: device
 * capabilities through the system library, and the application's numbered texts. */
#include "qxvm25.h"

constexpr int APP_TEXT_COUNT = 16; /* numbered texts of an application context */

/* The capability index of dc, as the system library answers it. */
int vm_get_device_caps(HDC dc, int index) { return GetDeviceCaps(dc, index); }

/* The application's text number (8: message title), NULL for no context, a number out of
 * 0..15 or a text that was never set. */
const WCHAR* vm_app_info_text(const VmAppContext* app, int number) {
  if (!app || number < 0 || number >= APP_TEXT_COUNT) return nullptr;
  return app->texts[number];
}
