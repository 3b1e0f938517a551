/* poom_props.cpp - the properties of each item interface (key = the slot position that
 * reads it, type) and which slot writes each; the item objects build their slot tables from
 * these, the restriction matcher types its comparisons with them. */
#include "poom_internal.h"

namespace poom {

namespace {

/* {get position, put position (0: read only), type} */
struct Row {
  int get, put;
  Type type;
};

const Row appointment_rows[] = {
    {9, 0, kBool},    {10, 26, kStr},   {11, 27, kStr},   {12, 28, kStr},  {13, 29, kDate},
    {14, 0, kLong},   {15, 31, kDate},  {16, 32, kBool},  {17, 33, kLong}, {18, 34, kLong},
    {21, 0, kBool},   {22, 36, kBool},  {23, 37, kStr},   {24, 38, kLong}, {25, 39, kLong}};
const Row task_rows[] = {
    {9, 0, kBool},   {10, 24, kStr},  {11, 25, kStr},  {12, 26, kDate}, {13, 27, kDate},
    {14, 0, kDate},  {15, 28, kLong}, {16, 29, kBool}, {17, 30, kLong}, {18, 31, kBool},
    {20, 33, kBool}, {21, 34, kStr},  {22, 35, kDate}, {23, 36, kLong}};
const Row pattern_rows[] = {
    {7, 20, kLong},  {8, 21, kDate},  {9, 22, kDate},  {10, 23, kDate}, {11, 24, kDate},
    {12, 25, kBool}, {13, 26, kLong}, {14, 27, kLong}, {15, 28, kLong}, {16, 29, kLong},
    {17, 30, kLong}, {18, 31, kLong}, {19, 32, kLong}};

std::vector<Row> contact_rows() {
  std::vector<Row> rows = {{7, 57, kDate}, {8, 58, kDate}};
  for (int get = 9; get <= 52; get++) rows.push_back({get, get + 50, kStr});
  for (int get = 54; get <= 56; get++) rows.push_back({get, get + 50, kStr});
  return rows;
}

const std::vector<Row>& rows_of(int kind) {
  static const std::vector<Row> appt(std::begin(appointment_rows), std::end(appointment_rows));
  static const std::vector<Row> task(std::begin(task_rows), std::end(task_rows));
  static const std::vector<Row> contact = contact_rows();
  static const std::vector<Row> pattern(std::begin(pattern_rows), std::end(pattern_rows));
  static const std::vector<Row> none;
  switch (kind) {
    case olAppointmentItem: return appt;
    case olTaskItem: return task;
    case olContactItem: return contact;
    case 0: return pattern;
    default: return none;
  }
}

}  // namespace

const std::vector<Prop>& props_of(int kind) {
  static std::vector<Prop> tables[4];
  static const bool built = [] {
    for (int k = 0; k < 4; k++)
      for (const Row& r : rows_of(k)) tables[k].push_back({r.get, r.type});
    return true;
  }();
  (void)built;
  static const std::vector<Prop> none;
  return kind >= 0 && kind < 4 ? tables[kind] : none;
}

const Prop* prop_of(int kind, int key) {
  /* one index a kind: position to property, built once */
  static const std::vector<const Prop*>* index = [] {
    static std::vector<const Prop*> tables[4];
    for (int k = 0; k < 4; k++) {
      tables[k].assign(128, nullptr);
      for (const Prop& p : props_of(k)) tables[k][(size_t)p.key] = &p;
    }
    return tables;
  }();
  if (kind < 0 || kind > 3 || key < 0 || key >= 128) return nullptr;
  return index[kind][(size_t)key];
}

/* The key a put position writes; 0 when it writes none. */
int put_key(int kind, int position) {
  static const std::vector<int>* index = [] {   /* put position to key, a kind each */
    static std::vector<int> tables[4];
    for (int k = 0; k < 4; k++) {
      tables[k].assign(128, 0);
      for (const Row& r : rows_of(k))
        if (r.put) tables[k][(size_t)r.put] = r.get;
    }
    return tables;
  }();
  if (kind < 0 || kind > 3 || position < 0 || position >= 128) return 0;
  return index[kind][(size_t)position];
}

int folder_of_kind(int kind) {
  switch (kind) {
    case olAppointmentItem: return olFolderCalendar;
    case olContactItem: return olFolderContacts;
    case olTaskItem: return olFolderTasks;
    default: return 0;
  }
}

int kind_of_folder(int folder) {
  switch (folder) {
    case olFolderCalendar: return olAppointmentItem;
    case olFolderContacts: return olContactItem;
    case olFolderTasks: return olTaskItem;
    default: return 0;
  }
}

}  // namespace poom
