/* ext_device.cpp - the steps of qxgf ext that set up the simulated device for the phone
 * classes (docs/ext-script.md): the SIM card's file and its phone books, and the calls in
 * the call log. */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host.h"
#include "device_lib.h"

namespace {

/* A whole number of at most 9 digits. */
bool number(const std::string& word, bool quoted, DWORD* out) {
  // A quoted word is text, so it is refused even when it is all digits. Nine digits reach at most
  // 999999999, which fits a DWORD; ten could pass 4294967295.
  if (quoted || word.empty() || word.size() > 9 || word.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *out = (DWORD)std::strtoul(word.c_str(), nullptr, 10);
  return true;
}

/* "YYYY-MM-DD HH:MM[:SS]" (UTC) as a file time. */
bool file_time(const std::string& text, FILETIME* out) {
  unsigned y, mo, d, h, mi, s = 0;
  int used = 0;
  // Each %n records how much was read: "2009-03-05 14:30" leaves used at 16, and ":15" after it
  // moves used to 19.
  int n = std::sscanf(text.c_str(), "%4u-%2u-%2u %2u:%2u%n:%2u%n", &y, &mo, &d, &h, &mi, &used, &s, &used);
  // The count is tested first, since with fewer than five fields some variables are unset. Text
  // left over fails: a bare ":" after the minutes keeps used at 16 of 17.
  if (n < 5 || (size_t)used != text.size()) return false;
  // The third member is the day of the week, which the conversion ignores; it does refuse a month
  // 13.
  SYSTEMTIME t{(WORD)y, (WORD)mo, 0, (WORD)d, (WORD)h, (WORD)mi, (WORD)s, 0};
  return SystemTimeToFileTime(&t, out);
}

/* logcall TYPE "NUMBER" "NAME" "START" "END" [roaming] */
bool log_call(const std::vector<std::string>& w, const std::vector<bool>& q, std::string* why) {
  static const struct {
    const char* word;
    int32_t direction;
    DWORD flags;
  } kTypes[] = {{"missed", QX_CALLLOG_MISSED, 0},
                {"incoming", QX_CALLLOG_INCOMING, QX_CALLLOG_FLAG_CONNECTED},
                {"outgoing", QX_CALLLOG_OUTGOING, QX_CALLLOG_FLAG_OUTGOING | QX_CALLLOG_FLAG_CONNECTED},
                {"unconnected", QX_CALLLOG_OUTGOING, QX_CALLLOG_FLAG_OUTGOING}};
  bool roaming = w.size() == 7 && w[6] == "roaming" && !q[6];
  if ((w.size() != 6 && !roaming) || !q[2] || !q[3]) return *why = "logcall TYPE \"NUMBER\" \"NAME\" \"START\" \"END\" [roaming]", false;
  CALLLOGENTRY e{};
  // Stays -1 when no type matches, a quoted type included.
  e.direction = -1;
  for (const auto& t : kTypes)
    if (!q[1] && w[1] == t.word) e.direction = t.direction, e.flags = t.flags | QX_CALLLOG_FLAG_ENDED;
  if (e.direction < 0) return *why = "no call type " + w[1] + " (missed, incoming, outgoing, unconnected)", false;
  if (!file_time(w[4], &e.start) || !file_time(w[5], &e.end))
    return *why = "a time is \"YYYY-MM-DD HH:MM[:SS]\"", false;
  if (roaming) e.flags |= QX_CALLLOG_FLAG_ROAMING;
  // The entry only points into these two strings, so they must outlive the append.
  std::u16string number = widen(w[2]), name = widen(w[3]);
  e.number = number.data();
  e.name = name.data();
  e.caller_id = 2;
  if (qx_calllog_append(&e) < 0) return *why = "the call log is full", false;
  return true;
}

}  // namespace

void ext_device_start() {
  // Goes through qx_device(), so a library that cannot be loaded aborts the process here at the
  // latest.
  qx_calllog_sim_install(QX_CALLLOG_FN_ALL);
  qx_sim_install(QX_SIM_FN_ALL);
}

// Returns 1 when the step was done, -1 with *why set when it failed, and 0 when it is not one of
// these steps. w must not be empty, and q runs parallel to it.
int ext_device_step(const std::vector<std::string>& w, const std::vector<bool>& q, std::string* why) {
  const std::string& verb = w[0];
  if (verb == "sim" && w.size() == 2) {
    // Only the bare word removes the card; a quoted "none" is passed on as a file's name.
    if (!q[1] && w[1] == "none") return qx_sim_close(), 1;
    if (qx_sim_open(w[1].c_str()) != 0) return *why = "cannot insert the SIM card of " + w[1], -1;
    return 1;
  }
  if (verb == "simbook" && w.size() == 3) {
    DWORD location, total;
    if (!number(w[1], q[1], &location) || !number(w[2], q[2], &total) || qx_sim_set_book(location, total) != 0)
      return *why = "cannot give location " + w[1] + " a book of " + w[2] + " (no card, a bad location or total, or the file)", -1;
    return 1;
  }
  if (verb == "simentry" && w.size() >= 5 && w.size() <= 7) {
    DWORD location, position, type = 0, plan = 0;
    // The size tests guard w[5] and w[6]; an omitted type or plan stays 0.
    if (!number(w[1], q[1], &location) || !number(w[2], q[2], &position) || !q[3] || !q[4] ||
        (w.size() > 5 && !number(w[5], q[5], &type)) || (w.size() > 6 && !number(w[6], q[6], &plan)))
      return *why = "simentry LOCATION POSITION \"ADDRESS\" \"TEXT\" [TYPE [PLAN]]", -1;
    if (qx_sim_put(location, position, widen(w[3]).c_str(), widen(w[4]).c_str(), type, plan) != 0)
      return *why = "cannot write position " + w[2] + " of location " + w[1], -1;
    return 1;
  }
  if (verb == "logcall") return log_call(w, q, why) ? 1 : -1;
  // Also reached by a sim, simbook or simentry with the wrong number of words, whereas logcall
  // reports that itself.
  return 0;
}
