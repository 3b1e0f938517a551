/* device_lib.cpp - the loader of libqxdevice's table (device_lib.h). The library is opened
 * by its soname through the host's run path, beside libqxce. */
#include "device_lib.h"

QX_LIB_LOADER(QxDeviceLib, QX_DEVICE_FUNCTIONS, QX_LIB_FIND, qx_device, QX_DEVICE_SONAME,
              "device services (libqxdevice)")
