/* poom_internal.h - what the Pocket Outlook store's files share: the stores (device and
 * infrared peer) over SQLite, the item record as it is kept, the property tables of each
 * item interface, slot-call recording and failure, and the restriction matcher. */
#ifndef QX_DEVICE_POOM_INTERNAL_H
#define QX_DEVICE_POOM_INTERNAL_H

#define QX_SQLITE_ACCESSOR qx_device_sqlite
#include "sqlite_lib.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qxdevice.h"

namespace poom {

/* Interfaces as the call record names them. */
enum Itf { kApp, kFolder, kItems, kAppt, kContact, kTask, kRecips, kRecip, kRecurr, kResolve, kItfCount };
const char* itf_name(int itf);

/* Records a slot call (when recording) and answers E_FAIL when a failure was asked for it. */
HRESULT enter(int itf, int position, const char* detail = nullptr);

/* Value kinds of properties. */
enum Type : uint8_t { kNone, kStr, kDate, kLong, kBool };

/* One property of an item interface: its key (the get position) and type. */
struct Prop {
  int key;
  Type type;
};
/* The property of an item kind (olAppointmentItem, olContactItem, olTaskItem, or 0 for the
 * recurrence pattern) with key (get position); NULL when none. */
const Prop* prop_of(int kind, int key);
/* Every property key of a kind, ascending. */
const std::vector<Prop>& props_of(int kind);
/* The key a put slot of kind writes; 0 when it writes none. */
int put_key(int kind, int position);

/* A stored value: text (UTF-16), a date (variant time) or a number (longs and booleans). */
struct Value {
  Type type = kNone;
  std::u16string text;
  double date = 0;
  int32_t number = 0;
};

struct Recipient {
  std::u16string name, address;
};

/* Notes: text written through Body, or bytes written through the property database. */
struct Notes {
  bool is_bytes = false;
  std::u16string text;
  std::string bytes;
};

/* An item as the store keeps it. */
struct ItemData {
  int64_t oid = 0;               /* 0 until first saved */
  int kind = 0;                  /* olAppointmentItem, olContactItem, olTaskItem */
  std::map<int, Value> props;
  std::optional<Notes> notes;
  std::optional<std::string> ink;
  std::vector<std::shared_ptr<Recipient>> recipients;
  bool has_pattern = false;
  std::map<int, Value> pattern;
};

int folder_of_kind(int kind);
int kind_of_folder(int folder);

struct Restriction;

class Store {
 public:
  static Store* open(const char* path);   /* NULL when it cannot be opened */
  ~Store();
  sqlite3* db() const { return db_; }
  /* Oids of a folder's items, ascending. */
  std::vector<int64_t> oids(int folder);
  /* The Oids of a folder's items as they are now, read only when first asked for
     (oids_of): a collection made over 10,000 items that is only searched by a restriction
     never reads them. Until they are read, `top` (the greatest Oid at the snapshot; every
     item made later has a greater one) bounds what the folder held then; an item removed
     before they are read has them read first, and so does closing the store. */
  struct Snapshot {
    int folder = 0;
    int64_t top = 0;
    bool taken = false;                   /* oids read */
    std::vector<int64_t> oids;
    Store* store = nullptr;               /* while not taken */
  };
  std::shared_ptr<Snapshot> snapshot(int folder);
  static const std::vector<int64_t>& oids_of(Snapshot& snapshot);
  bool load(int64_t oid, ItemData* out);  /* false when no such item */
  /* The items of folder with oids from first to last that match r, ascending, read by one
   * statement and each handed to visit until visit answers false. A text is converted only
   * when r compares it or the item matches. Reads the store as it is at the call. */
  template <class Visit>
  void find(int folder, int64_t first, int64_t last, const Restriction& r, Visit&& visit) {
    Scan s{folder, first, last, &r, &visit, [](void* v, ItemData& item) { return (*(Visit*)v)(item); }};
    scan_items(s);
  }
  /* Every item of folder with oids from first to last, ascending, read by one statement and
   * each handed to visit until visit answers false. Reads the store as it is at the call. */
  template <class Visit>
  void read_range(int folder, int64_t first, int64_t last, Visit&& visit) {
    Scan s{folder, first, last, nullptr, &visit, [](void* v, ItemData& item) { return (*(Visit*)v)(item); }};
    scan_items(s);
  }
  /* How many times the store was written through (any operation that may change it): what
   * was read while this stays the same is what a read now would give. */
  uint64_t writes() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return writes_;
  }
  bool save(ItemData* item);              /* inserts a new one (its oid set) */
  bool remove(int64_t oid);
  bool record_action(int64_t oid, const char* action);
  bool clear_pattern(int64_t oid);
  /* The notes as the property database reads and writes them. */
  bool put_notes_bytes(int64_t oid, const std::string& bytes);
  /* The infrared list. */
  bool ir_add(int64_t oid, int type);
  std::vector<int64_t> ir_list();
  bool ir_clear();
  /* A copy of a stored item as a new item here (for the infrared exchange). */
  bool import_item(const ItemData& item);

  /* The statement of sql text, prepared once and kept while the store is open (NULL when it
   * does not prepare; the message on standard error). */
  sqlite3_stmt* prepared(const char* sql);

 private:
  struct Scan {
    int folder;
    int64_t first, last;
    const Restriction* r;                 /* NULL: every item */
    void* visit;
    bool (*call)(void* visit, ItemData& item);
  };
  void scan_items(const Scan& s);
  bool load_extras(ItemData* out);   /* an appointment's recipients, an item's pattern */
  sqlite3* db_ = nullptr;
  std::map<const char*, sqlite3_stmt*> cache_;
  /* Held by every operation: the connection is opened without SQLite's own locking, which
   * would otherwise lock and unlock it for every column read. */
  std::recursive_mutex lock_;
  uint64_t writes_ = 0;                   /* under lock_ */
  std::vector<std::weak_ptr<Snapshot>> pending_;   /* snapshots not taken, under lock_ */
  void take(Snapshot& snapshot);          /* under lock_ */
  void take_pending();                    /* under lock_ */
  bool exec(const char* sql);
};

Store* device_store();                   /* the device's store; NULL when none is open */
Store* peer_store();

/* Restrictions (docs/poom-restrictions.md): parsed into a tree, matched in code. */
struct Restriction;
/* NULL when the text does not parse or names a property the kind does not have. */
std::shared_ptr<Restriction> parse_restriction(const std::u16string& text, int kind);
bool matches(const Restriction& r, const ItemData& item);
/* The oids a restriction can match lie in [*first, *last] (both left wide when it names no
 * bound on the Oid that every match must meet). */
void oid_bounds(const Restriction& r, int64_t* first, int64_t* last);
/* Whether r compares the property key. */
bool names_key(const Restriction& r, int key);

/* Application object (the class factory). */
HRESULT make_application(const IID* iid, void** out);
/* A new item object of kind over data, one reference. */
void* make_item(int kind, std::shared_ptr<ItemData> data);
std::shared_ptr<ItemData> item_data(void* item);   /* NULL when not an item of the store */

}  // namespace poom

#endif
