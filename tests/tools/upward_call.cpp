/* upward_call.cpp - a data-layer function that calls an export of the C interface above it:
 * linked with the data layer and the layers below, it must leave gfIsControlRecord undefined
 * and fail the link. Built only by the test that expects the failure. */
#include "data/data.h"

int gfUpwardCallProbe(const void* record);
int gfUpwardCallProbe(const void* record) { return gfIsControlRecord(record); }
