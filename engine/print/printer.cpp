/* printer.cpp - the printer device context other subsystems measure with: the printer a
 * control names, read from the profile's "devices" section as "driver, port", or the
 * virtual machine's default printer, with the print file as its port and the set-up's
 * settings when they are that printer's. */
#include "print/print.h"

#include "qxvm25_print.h"

static const int printerEntrySize = 300; /* characters of a "devices" entry and of the names */
static const int deviceNameChars = 31;   /* a settings record names its device in this many */

enum { NAME_DRIVER, NAME_DEVICE, NAME_PORT };

void gfPrinterNamesFree(GFControl* control) {
  for (WCHAR*& name : control->printer_names) {
    vm_mem_free(control->heap, name);
    name = nullptr;
  }
}

/* Copies count characters of text into the control's heap as one of the kept names. */
static bool keep_name(GFControl* control, int which, const WCHAR* text, int count) {
  auto* copy = (WCHAR*)vm_mem_alloc(control->heap, (size_t)(count + 1) * sizeof(WCHAR), control->group);
  if (!copy) return false;
  for (int i = 0; i < count; i++) copy[i] = text[i];
  copy[count] = 0;
  control->printer_names[which] = copy;
  return true;
}

/* The names of the printer the control names: "driver, port" from the profile; false when
 * the entry is missing or holds no comma. The port starts two characters after the comma. */
static bool named_printer(GFControl* control) {
  WCHAR entry[printerEntrySize];
  vm_get_profile_string(u"devices", control->printer, u"", entry, printerEntrySize);
  int comma = 0;
  while (entry[comma] && entry[comma] != u',') comma++;
  if (!entry[comma]) return false;
  int length = lstrlenW(entry);
  int port = comma + 2 <= length ? comma + 2 : length;
  return keep_name(control, NAME_DRIVER, entry, comma) &&
         keep_name(control, NAME_DEVICE, control->printer, lstrlenW(control->printer)) &&
         keep_name(control, NAME_PORT, entry + port, length - port);
}

static bool default_printer(GFControl* control) {
  WCHAR buffer[printerEntrySize];
  WCHAR *driver = nullptr, *device = nullptr, *port = nullptr;
  if (!vm_get_default_printer(&driver, &device, &port, buffer, printerEntrySize)) return false;
  return keep_name(control, NAME_DRIVER, driver, lstrlenW(driver)) &&
         keep_name(control, NAME_DEVICE, device, lstrlenW(device)) &&
         keep_name(control, NAME_PORT, port, lstrlenW(port));
}

/* Whether a settings record's device name is this device: the first 31 characters match. */
static bool same_device(const WCHAR* settings, const WCHAR* device) {
  for (int i = 0; i < deviceNameChars; i++) {
    if (settings[i] != device[i]) return false;
    if (!settings[i]) return true;
  }
  return true;
}

HDC gfPrinterDC(GFControl* control, int) {
  gfPrinterNamesFree(control);
  bool named = control->printer && control->printer[0];
  if (!(named ? named_printer(control) : default_printer(control))) {
    gfPrinterNamesFree(control);
    return nullptr;
  }
  WCHAR** names = control->printer_names;
  if (control->print_file_name && control->print_file_name[0]) {
    vm_mem_free(control->heap, names[NAME_PORT]);
    names[NAME_PORT] = nullptr;
    if (!keep_name(control, NAME_PORT, control->print_file_name, lstrlenW(control->print_file_name))) {
      gfPrinterNamesFree(control);
      return nullptr;
    }
  }
  const DEVMODEW* settings = vm_pdc_get_devmode();
  if (settings && !same_device(settings->dmDeviceName, names[NAME_DEVICE])) settings = nullptr;
  return CreateDCW(names[NAME_DRIVER], names[NAME_DEVICE], names[NAME_PORT], settings);
}
