/* wiring.cpp - the virtual machine library's entry: what it registers in the system library
 * when it loads, in one list. Nothing here may stay unregistered. */
#include "wiring.h"

namespace {
struct Attachment {
  Attachment() {
    vm_register_window_class();           /* extension libraries copy its class information */
    vm_typ_register_class();              /* before any dialog template places a typ list */
    vm_register_system_library();         /* the criteria page's help loads it by name */
  }
};
const Attachment attachment;
}  // namespace
