/* metrics.cpp - system metrics of the stand-in screen: fixed values, so layouts are the
 * same on every machine (a 240 x 320 portrait screen with the device's frame widths). */
#include "qxce.h"

struct Metric {
  int index;
  int value;
};

static const Metric metrics[] = {
    {SM_CXSCREEN, 240},  {SM_CYSCREEN, 320},   /* portrait handheld screen */
    {SM_CXVSCROLL, 13},  {SM_CYHSCROLL, 13},   /* scroll bar thickness */
    {SM_CXBORDER, 1},    {SM_CYBORDER, 1},     /* thin window border */
    {SM_CXDLGFRAME, 3},  {SM_CYDLGFRAME, 3},   /* dialog frame, also the resize border */
    {SM_CYCAPTION, 20},                        /* caption bar of a window with WS_CAPTION */
    {SM_CXEDGE, 2},      {SM_CYEDGE, 2},       /* 3-D edge (WS_EX_CLIENTEDGE) */
    {SM_CXSIZE, 18},     {SM_CYSIZE, 18},      /* caption buttons, also sizing corner zones */
    {SM_CXSMICON, 16},   {SM_CYSMICON, 16},    /* small icons (ExtractIconExW) */
};

int GetSystemMetrics(int index) {
  for (const Metric& m : metrics)
    if (m.index == index) return m.value;
  return 0;
}
