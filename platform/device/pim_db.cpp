/* pim_db.cpp - the PIM property databases over the device's Pocket Outlook store: one
 * database per item folder, one record per item (its id the Oid), the notes as a blob
 * property. A handle is valid from CeOpenDatabaseEx until CloseHandle. */
#include <stdlib.h>
#include <string.h>

#include <mutex>
#include <set>

#include "poom_internal.h"

using namespace poom;

namespace {

struct PimDb {
  int folder;
  CEOID current = 0;
};

std::mutex dbs_lock;
std::set<PimDb*> open_dbs;

/* CloseHandle's closer for the databases, added with the first database opened and taken
 * away with the last closed: only a handle this library has open is closed; any other is
 * left to the other closers. */
BOOL close_database(HANDLE database, void*) {
  std::lock_guard<std::mutex> hold(dbs_lock);
  auto it = open_dbs.find((PimDb*)database);
  if (it == open_dbs.end()) return FALSE;
  delete *it;
  open_dbs.erase(it);
  if (open_dbs.empty()) qx_handle_remove_closer(close_database, nullptr);
  return TRUE;
}

PimDb* live(HANDLE h) {
  std::lock_guard<std::mutex> hold(dbs_lock);
  auto it = open_dbs.find((PimDb*)h);
  return it == open_dbs.end() ? nullptr : *it;
}

}  // namespace

HANDLE CeOpenDatabaseEx(CEGUID* volume, CEOID* oid, LPWSTR name, CEPROPID, DWORD, void*) {
  if ((volume && (volume->Data1 || volume->Data2 || volume->Data3 || volume->Data4)) || !name || !device_store())
    return INVALID_HANDLE_VALUE;
  int folder = lstrcmpW(name, u"Contacts Database") == 0       ? olFolderContacts
               : lstrcmpW(name, u"Appointments Database") == 0 ? olFolderCalendar
               : lstrcmpW(name, u"Tasks Database") == 0        ? olFolderTasks
                                                                : 0;
  if (!folder) return INVALID_HANDLE_VALUE;
  PimDb* db = new PimDb{folder};
  std::lock_guard<std::mutex> hold(dbs_lock);
  if (open_dbs.empty()) qx_handle_add_closer(close_database, nullptr);
  open_dbs.insert(db);
  if (oid) *oid = (CEOID)folder;
  return db;
}

long qx_pim_open_databases(void) {
  std::lock_guard<std::mutex> hold(dbs_lock);
  return (long)open_dbs.size();
}

CEOID CeSeekDatabase(HANDLE database, DWORD seek_type, DWORD value, DWORD* index) {
  PimDb* db = live(database);
  Store* store = device_store();
  if (!db || !store || seek_type != CEDB_SEEK_CEOID) return 0;
  ItemData item;
  if (!store->load(value, &item) || folder_of_kind(item.kind) != db->folder) return 0;
  db->current = value;
  if (index) *index = 0;
  return value;
}

CEOID CeReadRecordProps(HANDLE database, DWORD flags, WORD* count, CEPROPID* ids, BYTE** buffer, DWORD* size) {
  PimDb* db = live(database);
  Store* store = device_store();
  ItemData item;
  if (!db || !store || !db->current || ids || !(flags & CEDB_ALLOWREALLOC) || !count || !buffer || !size ||
      !store->load(db->current, &item))
    return 0;
  /* the notes: marker FF FE and UTF-16 text, or the bytes a write left */
  std::string bytes;
  if (item.notes && item.notes->is_bytes) {
    bytes = item.notes->bytes;
  } else {
    bytes = "\xFF\xFE";
    if (item.notes) bytes.append((const char*)item.notes->text.data(), item.notes->text.size() * 2);
  }
  if (bytes.size() > CEDB_MAXPROPDATASIZE) return 0;
  DWORD need = (DWORD)(sizeof(CEPROPVAL) + bytes.size());
  BYTE* block = (BYTE*)LocalAlloc(0, need);
  if (!block) return 0;
  CEPROPVAL* v = (CEPROPVAL*)block;
  memset(v, 0, sizeof *v);
  v->propid = PIM_NOTES_PROPID;
  v->wLenData = (WORD)bytes.size();
  v->val.blob.dwCount = (DWORD)bytes.size();
  v->val.blob.lpb = block + sizeof(CEPROPVAL);
  memcpy(v->val.blob.lpb, bytes.data(), bytes.size());
  if (*buffer) LocalFree(*buffer);   /* the platform reallocates the caller's block */
  *buffer = block;
  *size = need;
  *count = 1;
  return db->current;
}

CEOID CeWriteRecordProps(HANDLE database, CEOID oid, WORD count, CEPROPVAL* values) {
  PimDb* db = live(database);
  Store* store = device_store();
  if (!db || !store || !oid || (count && !values)) return 0;
  ItemData item;
  if (!store->load(oid, &item) || folder_of_kind(item.kind) != db->folder) return 0;
  for (WORD i = 0; i < count; i++) {
    const CEPROPVAL& v = values[i];
    if (v.propid != PIM_NOTES_PROPID) return 0;   /* the notes are the only property kept */
    if (v.val.blob.dwCount && !v.val.blob.lpb) return 0;
    if (!store->put_notes_bytes(oid, std::string((const char*)v.val.blob.lpb, v.val.blob.dwCount))) return 0;
  }
  return oid;
}
