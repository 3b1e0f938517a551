/* device_lib.h - libqxdevice (the device's own services: the Today screen host, the Pocket
 * Outlook store, the simulated SIM card, SMS, call log and telephony), loaded when a command
 * first uses it: only qxgf ext and qxgf today do, so every other command neither maps nor
 * relocates it. A library that is missing or lacks a function stops the command with a
 * message that names it.
 *
 * Call sites name the functions as usual: after the library's headers, each name is defined
 * to go through the table. Include this header after qxdevice.h and qxtoday_host.h. */
#ifndef QXGF_DEVICE_LIB_H
#define QXGF_DEVICE_LIB_H

#include "qxdevice.h"
#include "qxtoday_host.h"

#define QX_DEVICE_FUNCTIONS(X) \
  X(qx_calllog_append) \
  X(qx_calllog_sim_install) \
  X(qx_line_peer_caller_info) \
  X(qx_line_peer_connect) \
  X(qx_line_peer_disconnect) \
  X(qx_line_peer_idle) \
  X(qx_line_peer_offer) \
  X(qx_line_sim_install) \
  X(qx_line_sim_log) \
  X(qx_line_sim_log_clear) \
  X(qx_poom_also_answer) \
  X(qx_poom_fail) \
  X(qx_poom_log) \
  X(qx_poom_log_clear) \
  X(qx_poom_log_enable) \
  X(qx_poom_peer_close) \
  X(qx_poom_peer_open) \
  X(qx_poom_store_close) \
  X(qx_poom_store_open) \
  X(qx_sim_close) \
  X(qx_sim_install) \
  X(qx_sim_open) \
  X(qx_sim_put) \
  X(qx_sim_set_book) \
  X(qx_sms_deliver) \
  X(qx_sms_sim_install) \
  X(qx_today_add_item) \
  X(qx_today_close) \
  X(qx_today_color_queries) \
  X(qx_today_item) \
  X(qx_today_open) \
  X(qx_today_refresh) \
  X(qx_today_watermarks) \
  X(qx_today_window)

#define QX_DEVICE_MEMBER(name) decltype(&::name) fn_##name;
struct QxDeviceLib {
  QX_DEVICE_FUNCTIONS(QX_DEVICE_MEMBER)
};
/* The table, the library opened at the first call: a library that cannot be opened or lacks
 * a function stops the process with a message naming it. */
const QxDeviceLib& qx_device();

/* The names at the call sites, through the table. */
#define qx_calllog_append (qx_device().fn_qx_calllog_append)
#define qx_calllog_sim_install (qx_device().fn_qx_calllog_sim_install)
#define qx_line_peer_caller_info (qx_device().fn_qx_line_peer_caller_info)
#define qx_line_peer_connect (qx_device().fn_qx_line_peer_connect)
#define qx_line_peer_disconnect (qx_device().fn_qx_line_peer_disconnect)
#define qx_line_peer_idle (qx_device().fn_qx_line_peer_idle)
#define qx_line_peer_offer (qx_device().fn_qx_line_peer_offer)
#define qx_line_sim_install (qx_device().fn_qx_line_sim_install)
#define qx_line_sim_log (qx_device().fn_qx_line_sim_log)
#define qx_line_sim_log_clear (qx_device().fn_qx_line_sim_log_clear)
#define qx_poom_also_answer (qx_device().fn_qx_poom_also_answer)
#define qx_poom_fail (qx_device().fn_qx_poom_fail)
#define qx_poom_log (qx_device().fn_qx_poom_log)
#define qx_poom_log_clear (qx_device().fn_qx_poom_log_clear)
#define qx_poom_log_enable (qx_device().fn_qx_poom_log_enable)
#define qx_poom_peer_close (qx_device().fn_qx_poom_peer_close)
#define qx_poom_peer_open (qx_device().fn_qx_poom_peer_open)
#define qx_poom_store_close (qx_device().fn_qx_poom_store_close)
#define qx_poom_store_open (qx_device().fn_qx_poom_store_open)
#define qx_sim_close (qx_device().fn_qx_sim_close)
#define qx_sim_install (qx_device().fn_qx_sim_install)
#define qx_sim_open (qx_device().fn_qx_sim_open)
#define qx_sim_put (qx_device().fn_qx_sim_put)
#define qx_sim_set_book (qx_device().fn_qx_sim_set_book)
#define qx_sms_deliver (qx_device().fn_qx_sms_deliver)
#define qx_sms_sim_install (qx_device().fn_qx_sms_sim_install)
#define qx_today_add_item (qx_device().fn_qx_today_add_item)
#define qx_today_close (qx_device().fn_qx_today_close)
#define qx_today_color_queries (qx_device().fn_qx_today_color_queries)
#define qx_today_item (qx_device().fn_qx_today_item)
#define qx_today_open (qx_device().fn_qx_today_open)
#define qx_today_refresh (qx_device().fn_qx_today_refresh)
#define qx_today_watermarks (qx_device().fn_qx_today_watermarks)
#define qx_today_window (qx_device().fn_qx_today_window)

#endif
