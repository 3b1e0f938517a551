/* print.cpp - the virtual machine's printing services over the system library's PDF
 * printers: the set-up a host or test chooses, the print and set-up dialogs (answered, not
 * shown), the session's printer device context, the document and page calls with the abort
 * procedure and the copy count, the resolutions a job works in, and the drawing calls. */
#include "qxvm25_print.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

#include <unistd.h>

namespace {

const WCHAR defaultDevice[] = u"PDF";
const WCHAR driverName[] = u"pdf";
const WCHAR portName[] = u"PDF:";
const int stopPage = -2; /* vm_pdc_end_page: the abort procedure asked to stop */

VmPrintSetup default_setup() {
  VmPrintSetup s{};
  s.available = 1;
  std::copy(std::begin(defaultDevice), std::end(defaultDevice), s.devmode.dmDeviceName);
  return s;
}

/* The set-up outlives sessions; everything after it ends with the session. */
struct PrintState {
  VmPrintSetup setup = default_setup();
  std::string output;       /* setup.output points here */
  int dialogAnswer = 1;
  HDC dc = nullptr;         /* the session's printer, made by vm_pdc_get_dc */
  VM_ABORTPROC abortProc = nullptr;
  HDC abortDc = nullptr;    /* the device context abortProc was registered for */
  int abortMode = 0;
  int portrait = 1;
  int printerDpiX = 0, printerDpiY = 0, screenDpiX = 0, screenDpiY = 0;
};

PrintState& state() {
  static PrintState* s = new PrintState;
  return *s;
}

HDC session_or(HDC dc) { return dc ? dc : state().dc; }

/* The open script jobs by handle; they outlive print sessions. */
struct ScriptJobs {
  std::map<intptr_t, HDC> dcs;
  intptr_t next = 1;
};

ScriptJobs& script_jobs() {
  static ScriptJobs* jobs = new ScriptJobs;
  return *jobs;
}

}  // namespace

void vm_pdc_set_setup(const VmPrintSetup* setup) {
  PrintState& s = state();
  VmPrintSetup next = setup ? *setup : default_setup();
  next.devmode.dmDeviceName[CCHDEVICENAME - 1] = 0;
  s.output = next.output ? next.output : "";
  next.output = next.output ? s.output.c_str() : nullptr;
  s.setup = next;
}

int vm_print_available(void) { return state().setup.available ? 1 : 0; }

const DEVMODEW* vm_pdc_get_devmode(void) { return &state().setup.devmode; }

/* Writes one name at buffer + *used and points *out at it; false when it does not fit. */
static bool put_name(const WCHAR* name, WCHAR** out, WCHAR* buffer, int size, int* used) {
  int n = 0;
  while (name[n]) n++;
  if (*used + n + 1 > size) return false;
  std::copy(name, name + n + 1, buffer + *used);
  *out = buffer + *used;
  *used += n + 1;
  return true;
}

int vm_get_default_printer(WCHAR** driver, WCHAR** device, WCHAR** port, WCHAR* buffer, int size) {
  const PrintState& s = state();
  if (!s.setup.available || !driver || !device || !port || !buffer) return 0;
  int used = 0;
  const WCHAR* name = s.setup.devmode.dmDeviceName[0] ? s.setup.devmode.dmDeviceName : defaultDevice;
  return put_name(driverName, driver, buffer, size, &used) && put_name(name, device, buffer, size, &used) &&
                 put_name(portName, port, buffer, size, &used)
             ? 1
             : 0;
}

void vm_pdc_set_dialog_answer(int answer) { state().dialogAnswer = answer; }

/* Without a printer there is nothing to choose: the dialog answers Cancel. */
int vm_pdc_print_dialog(VmPrintDialog* record) {
  if (!record || !vm_print_available()) return 0;
  return state().dialogAnswer;
}

int vm_pdc_setup_dialog(HWND) { return vm_print_available() ? state().dialogAnswer : 0; }

HDC vm_pdc_get_dc(void) {
  PrintState& s = state();
  if (!s.dc && s.setup.available) {
    const WCHAR* device = s.setup.devmode.dmDeviceName[0] ? s.setup.devmode.dmDeviceName : defaultDevice;
    s.dc = CreateDCW(driverName, device, portName, &s.setup.devmode);
  }
  return s.dc;
}

BOOL vm_pdc_delete_dc(HDC dc) {
  PrintState& s = state();
  if (!dc) return FALSE;
  if (dc == s.dc) s.dc = nullptr;
  if (dc == s.abortDc) s.abortDc = nullptr, s.abortProc = nullptr;
  return DeleteDC(dc);
}

void vm_pdc_end_session(void) {
  PrintState& s = state();
  if (s.dc) vm_pdc_delete_dc(s.dc);
  VmPrintSetup setup = s.setup;
  std::string output = s.output;
  int answer = s.dialogAnswer;
  s = PrintState{};
  s.output = output;
  s.setup = setup;
  s.setup.output = setup.output ? s.output.c_str() : nullptr;
  s.dialogAnswer = answer;
}

int vm_pdc_get_device_caps(HDC dc, int index) { return GetDeviceCaps(dc, index); }

void vm_pdc_set_abort_proc(HDC dc, VM_ABORTPROC proc) {
  state().abortProc = proc;
  state().abortDc = dc;
}

void vm_pdc_set_abort_mode(int mode) { state().abortMode = mode; }
int vm_pdc_get_abort_mode(void) { return state().abortMode; }
void vm_pdc_set_orientation(int portrait) { state().portrait = portrait ? 1 : 0; }
int vm_pdc_get_orientation(void) { return state().portrait; }
void vm_pdc_set_printer_dpi_x(int dpi) { state().printerDpiX = dpi; }
void vm_pdc_set_printer_dpi_y(int dpi) { state().printerDpiY = dpi; }
int vm_pdc_get_printer_dpi_x(void) { return state().printerDpiX; }
int vm_pdc_get_printer_dpi_y(void) { return state().printerDpiY; }
void vm_pdc_set_screen_dpi_x(int dpi) { state().screenDpiX = dpi; }
void vm_pdc_set_screen_dpi_y(int dpi) { state().screenDpiY = dpi; }
int vm_pdc_get_screen_dpi_x(void) { return state().screenDpiX; }
int vm_pdc_get_screen_dpi_y(void) { return state().screenDpiY; }

int vm_pdc_start_doc(HDC dc, const DOCINFOW* info) {
  const PrintState& s = state();
  dc = session_or(dc);
  DOCINFOW doc{};
  if (info) doc = *info;
  doc.cbSize = sizeof doc;
  /* the set-up's file is the host's own choice, relative to the working folder (a relative
     name given to the printer lies inside its print directory) */
  WCHAR output[1024];
  std::string file = s.setup.output ? s.setup.output : "";
  char here[4096];
  if (!file.empty() && file[0] != '/' && getcwd(here, sizeof here)) file = std::string(here) + "/" + file;
  if (!doc.lpszOutput && !file.empty() && qx_utf8_to_utf16(file.c_str(), output, 1024) > 0)
    doc.lpszOutput = output;
  return StartDocW(dc, &doc);
}

int vm_pdc_end_doc(HDC dc) { return EndDoc(session_or(dc)); }
int vm_pdc_abort_doc(HDC dc) { return AbortDoc(session_or(dc)); }
int vm_pdc_start_page(HDC dc) { return StartPage(session_or(dc)); }

/* Ends the page, then lets the abort procedure registered for this device context run
 * (it pumps the caller's messages); its 0 answers stopPage. */
int vm_pdc_end_page(HDC dc) {
  const PrintState& s = state();
  dc = session_or(dc);
  int r = EndPage(dc);
  if (r > 0 && s.abortProc && s.abortDc == dc && !s.abortProc(dc, 0)) return stopPage;
  return r;
}

BOOL vm_pdc_set_copies(HDC dc, int copies) {
  DEVMODEW mode{};
  mode.dmFields = DM_COPIES;
  mode.dmCopies = short(std::clamp(copies, 1, 999));
  return ResetDCW(session_or(dc), &mode) ? TRUE : FALSE;
}

intptr_t vm_pdc_job_open(void) {
  const PrintState& s = state();
  if (!s.setup.available) return 0;
  const WCHAR* device = s.setup.devmode.dmDeviceName[0] ? s.setup.devmode.dmDeviceName : defaultDevice;
  HDC dc = CreateDCW(driverName, device, portName, &s.setup.devmode);
  if (!dc) return 0;
  ScriptJobs& jobs = script_jobs();
  intptr_t job = jobs.next++;
  jobs.dcs[job] = dc;
  return job;
}

HDC vm_pdc_job_dc(intptr_t job) {
  const ScriptJobs& jobs = script_jobs();
  auto found = jobs.dcs.find(job);
  return found == jobs.dcs.end() ? nullptr : found->second;
}

void vm_pdc_job_close(intptr_t job) {
  ScriptJobs& jobs = script_jobs();
  auto found = jobs.dcs.find(job);
  if (found == jobs.dcs.end()) return;
  DeleteDC(found->second);
  jobs.dcs.erase(found);
}

HDC vm_pdc_create_compatible_dc(HDC dc) { return CreateCompatibleDC(dc); }
HGDIOBJ vm_pdc_select_object(HDC dc, HGDIOBJ object) { return SelectObject(dc, object); }
BOOL vm_pdc_polyline(HDC dc, const POINT* points, int count) { return Polyline(dc, points, count); }
BOOL vm_pdc_rectangle(HDC dc, int l, int t, int r, int b) { return Rectangle(dc, l, t, r, b); }
BOOL vm_pdc_ellipse(HDC dc, int l, int t, int r, int b) { return Ellipse(dc, l, t, r, b); }
BOOL vm_pdc_round_rect(HDC dc, int l, int t, int r, int b, int w, int h) { return RoundRect(dc, l, t, r, b, w, h); }
int vm_pdc_draw_text(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  return DrawTextW(dc, text, count, rect, format);
}
BOOL vm_pdc_get_text_extent_point(HDC dc, LPCWSTR text, int count, SIZE* size) {
  return GetTextExtentPoint32W(dc, text, count, size);
}
BOOL vm_pdc_get_text_metrics(HDC dc, TEXTMETRICW* metrics) { return GetTextMetricsW(dc, metrics); }
COLORREF vm_pdc_set_text_color(HDC dc, COLORREF colour) { return SetTextColor(dc, colour); }
COLORREF vm_pdc_set_bk_color(HDC dc, COLORREF colour) { return SetBkColor(dc, colour); }
int vm_pdc_set_bk_mode(HDC dc, int mode) { return SetBkMode(dc, mode); }
BOOL vm_pdc_bit_blt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  return BitBlt(dst, x, y, w, h, src, sx, sy, rop);
}
BOOL vm_pdc_stretch_blt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  return StretchBlt(dst, x, y, w, h, src, sx, sy, sw, sh, rop);
}
