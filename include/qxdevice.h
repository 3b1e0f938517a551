/* qxdevice.h - the device services of libqxdevice: COM (initialisation, class factories,
 * BSTRs, task memory, variant times) with live counters for leak checks, and the Pocket
 * Outlook store kept in SQLite (docs/poom-store.md): its application object, folders, item
 * collections, items, recipients and recurrence patterns, all reached through interface
 * slots by position; every slot call can be recorded and made to fail. The PIM property
 * databases read and write the same store. */
#ifndef QXDEVICE_H
#define QXDEVICE_H

#include <stddef.h>

#include "qxcom.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- COM ------------------------------------------------------------------------------ */
#define S_FALSE ((HRESULT)1)
#define E_POINTER ((HRESULT)0x80004003)
#define E_NOINTERFACE ((HRESULT)0x80004002)
#define E_UNEXPECTED ((HRESULT)0x8000FFFF)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define REGDB_E_CLASSNOTREG ((HRESULT)0x80040154)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define SUCCEEDED(hr) ((HRESULT)(hr) >= 0)
#define FAILED(hr) ((HRESULT)(hr) < 0)
#define CLSCTX_INPROC_SERVER 1

typedef WCHAR* BSTR;
typedef double DATE;
typedef int16_t VARIANT_BOOL;
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

/* Every interface of the stand-in is a table of slots; slot 0 QueryInterface, 1 AddRef,
 * 2 Release, 3 to 6 the dispatch slots (not implemented), 7 on the interface's own
 * members. Callers reach a slot by position: QX_SLOT(object, 57, QxPutDate)(object, d). */
typedef struct QxComObject {
  void* const* lpVtbl;
} QxComObject;
typedef QxComObject IUnknown, IDispatch, IPOutlookApp, IFolder, IPOutlookItemCollection, IContact,
    IAppointment, ITask, IRecipients, IRecipient, IRecurrencePattern, IPOlRecipient;
#define QX_SLOT(object, position, type) ((type)((object)->lpVtbl[position]))
typedef HRESULT (*QxQueryInterface)(void* self, const IID* iid, void** out);
typedef ULONG (*QxAddRef)(void* self);
typedef ULONG (*QxRelease)(void* self);
typedef HRESULT (*QxGetStr)(void* self, BSTR* out);
typedef HRESULT (*QxPutStr)(void* self, BSTR value);
typedef HRESULT (*QxGetDate)(void* self, DATE* out);
typedef HRESULT (*QxPutDate)(void* self, DATE value);
typedef HRESULT (*QxGetLong)(void* self, LONG* out);
typedef HRESULT (*QxPutLong)(void* self, LONG value);
typedef HRESULT (*QxGetBool)(void* self, VARIANT_BOOL* out);
typedef HRESULT (*QxPutBool)(void* self, VARIANT_BOOL value);
typedef HRESULT (*QxMethod)(void* self);
typedef HRESULT (*QxGetObject)(void* self, void** out);
typedef HRESULT (*QxLongToObject)(void* self, LONG n, void** out);
typedef HRESULT (*QxLongArg)(void* self, LONG n);
/* A byte block handed to and from a slot (the ink notes). */
typedef struct CEBLOB {
  DWORD dwCount;
  BYTE* lpb;
} CEBLOB;
typedef HRESULT (*QxGetBlob)(void* self, CEBLOB* out);
typedef HRESULT (*QxPutBlob)(void* self, CEBLOB* value);

/* Initialise and uninitialise COM on this thread (nested calls count); CoCreateInstance
 * needs it. */
QX_EXPORT HRESULT CoInitializeEx(void* reserved, DWORD flags);
QX_EXPORT void CoUninitialize(void);
/* A new object of a registered class asked for iid; REGDB_E_CLASSNOTREG when unknown,
 * CO_E_NOTINITIALIZED before CoInitializeEx. */
QX_EXPORT HRESULT CoCreateInstance(const CLSID* clsid, IUnknown* outer, DWORD context, const IID* iid, void** out);
typedef HRESULT (*QxClassFactory)(const IID* iid, void** out);
QX_EXPORT int qx_com_register_class(const CLSID* clsid, QxClassFactory factory);  /* 0, -1 table full */
QX_EXPORT void qx_com_unregister_class(const CLSID* clsid);
/* Length-prefixed strings: NULL text makes NULL; SysFreeString(NULL) does nothing. */
QX_EXPORT BSTR SysAllocString(const WCHAR* text);
QX_EXPORT BSTR SysAllocStringLen(const WCHAR* text, UINT length);   /* text NULL: zeroes */
QX_EXPORT void SysFreeString(BSTR text);
QX_EXPORT UINT SysStringLen(BSTR text);
QX_EXPORT void* CoTaskMemAlloc(size_t bytes);
QX_EXPORT void CoTaskMemFree(void* block);
/* Variant times: days since 30 December 1899 (0.0), the fraction the time of day (for a
 * negative day, counted forward from that day). Years 100 to 9999; milliseconds are not
 * kept; a time is rounded to the second. TRUE on success. */
QX_EXPORT int SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* out);
QX_EXPORT int VariantTimeToSystemTime(DATE value, SYSTEMTIME* out);
/* Live counters for leak checks: COM objects alive, BSTRs and task blocks not freed, the
 * COM initialisation depth of this thread. Object classes report their births and deaths. */
QX_EXPORT long qx_com_live_objects(void);
QX_EXPORT long qx_com_live_strings(void);
QX_EXPORT long qx_com_live_task_blocks(void);
QX_EXPORT long qx_com_init_depth(void);
QX_EXPORT void qx_com_object_made(void);
QX_EXPORT void qx_com_object_freed(void);

/* ---- Pocket Outlook store ------------------------------------------------------------- */
QX_EXPORT extern const CLSID CLSID_Application;
QX_EXPORT extern const IID IID_IPOutlookApp;
QX_EXPORT extern const IID IID_IContact;
QX_EXPORT extern const IID IID_ITask;
QX_EXPORT extern const IID IID_IAppointment;
QX_EXPORT extern const IID IID_IPOlRecipient;
#define olFolderCalendar 9
#define olFolderContacts 10
#define olFolderTasks 13
#define olFolderInfrared 102
#define olAppointmentItem 1
#define olContactItem 2
#define olTaskItem 3

/* Slots of the interfaces whose members the store itself chooses (the item interfaces keep
 * the positions their callers are written against). */
enum {
  QX_APP_LOGON = 7,              /* (HWND) */
  QX_APP_LOGOFF = 8,             /* () */
  QX_APP_VERSION = 9,            /* (BSTR*) */
  QX_APP_GET_DEFAULT_FOLDER = 10,  /* (LONG, IFolder**) */
  QX_APP_CREATE_ITEM = 11,       /* (LONG, IDispatch**) */
  QX_APP_GET_ITEM_FROM_OID = 12, /* (LONG, IDispatch**) */
  QX_APP_RECEIVE_FROM_INFRARED = 13,  /* () */
  QX_APP_OUTLOOK_COMPATIBLE = 14,     /* (VARIANT_BOOL*) */
  QX_FOLDER_ITEMS = 7,           /* (IPOutlookItemCollection**) */
  QX_FOLDER_ADD_TO_INFRARED = 8, /* (LONG type, IDispatch*) */
  QX_FOLDER_SEND_TO_INFRARED = 9,  /* () */
  QX_ITEMS_COUNT = 7,            /* (LONG*) */
  QX_ITEMS_ITEM = 8,             /* (LONG 1-based, IDispatch**) */
  QX_ITEMS_FIND = 9,             /* (BSTR restriction, IDispatch**): S_OK and NULL when none */
  QX_ITEMS_FIND_NEXT = 10,       /* (IDispatch**) */
  QX_RECIPS_ADD = 7,             /* (BSTR name, IRecipient**) */
  QX_RECIPS_ITEM = 8,            /* (LONG 1-based, IRecipient**) */
  QX_RECIPS_REMOVE = 9,          /* (LONG 1-based) */
  QX_RECIPS_COUNT = 10,          /* (LONG*) */
  QX_RECIP_PUT_ADDRESS = 7, QX_RECIP_GET_ADDRESS = 8, QX_RECIP_GET_NAME = 9,
  QX_RESOLVE = 7                 /* (VARIANT_BOOL show, VARIANT_BOOL* resolved) */
};
typedef HRESULT (*QxLogon)(void* self, HWND window);
typedef HRESULT (*QxAddToInfrared)(void* self, LONG type, void* item);
typedef HRESULT (*QxFind)(void* self, BSTR restriction, void** out);
typedef HRESULT (*QxRecipsAdd)(void* self, BSTR name, void** out);
typedef HRESULT (*QxResolve)(void* self, VARIANT_BOOL show, VARIANT_BOOL* resolved);

/* The device's store: an SQLite file (created when missing) or, for NULL or ":memory:",
 * one in memory; it replaces the store open before. 0, or -1 when it cannot be opened
 * (the message on standard error). The application object needs an open store. */
QX_EXPORT int qx_poom_store_open(const char* path);
QX_EXPORT void qx_poom_store_close(void);
/* The infrared peer: a second store that SendToInfrared writes to and ReceiveFromInfrared
 * reads from. */
QX_EXPORT int qx_poom_peer_open(const char* path);
QX_EXPORT void qx_poom_peer_close(void);
/* The call record: with recording on, every slot call of every store object adds one line
 * "INTERFACE POSITION" (app calls with their arguments), "\n" after each. */
QX_EXPORT void qx_poom_log_enable(int on);
QX_EXPORT const char* qx_poom_log(void);
QX_EXPORT void qx_poom_log_clear(void);
/* Makes the nth call from now (1-based; 0: every call) of slot position of interface (its
 * name as the record writes it) answer E_FAIL without doing anything. 0, -1 bad argument. */
QX_EXPORT int qx_poom_fail(const char* interface_name, int position, int nth);
QX_EXPORT void qx_poom_fail_clear(void);
/* Makes the stored item oid also answer the item interface of item_type (olAppointmentItem,
 * olContactItem, olTaskItem; 0: only its own again) besides its own, as an item of a richer
 * store may. 0, or -1 for a bad argument. */
QX_EXPORT int qx_poom_also_answer(int32_t oid, int item_type);
/* The properties an item object of the store holds, each as its get slot reads it, in one
 * call and without a slot call each, for a caller that copies every property of an item:
 * positions[k] and values[k] for k below the answer, ascending by position, and *oid what
 * the Oid slot reads. A text gives text (NULL where the slot reads none; the item's own
 * characters, kept while the item is neither released nor changed) and its length, a date
 * date, a long or boolean number (a boolean VARIANT_TRUE or VARIANT_FALSE). A property not
 * given reads as its type's empty value: no text, the date 949998.0, 0. -1 with nothing
 * read when the slots must be called one by one: slot calls are recorded or made to fail,
 * item is not an item of the store answering iid as its own interface, or it holds more
 * than room properties. */
typedef struct QxPoomSlotValue {
  const WCHAR* text;
  uint32_t length;
  DATE date;
  LONG number;
} QxPoomSlotValue;
QX_EXPORT int qx_poom_item_values(void* item, const IID* iid, int* positions, QxPoomSlotValue* values, int room,
                                  LONG* oid);

/* ---- PIM property databases ------------------------------------------------------------
 * "Contacts Database", "Appointments Database" and "Tasks Database" over the device's store:
 * one record per item, its record id the item's Oid. Each record has the notes property
 * (id 0x0017 << 16 | CEVT_BLOB): two marker bytes FF FE and the notes as UTF-16 text; a
 * property written back is kept as the bytes given (docs/poom-store.md). */
typedef DWORD CEOID;
typedef DWORD CEPROPID;
typedef struct CEGUID {
  DWORD Data1, Data2, Data3, Data4;
} CEGUID;
#define CEVT_BLOB 65
#define CEDB_SEEK_CEOID 1
#define CEDB_ALLOWREALLOC 1
#define CEDB_MAXPROPDATASIZE 0xFFFF
#define PIM_NOTES_PROPID (((CEPROPID)0x17 << 16) | CEVT_BLOB)
typedef union CEVALUNION {
  int16_t iVal;
  uint16_t uiVal;
  LONG lVal;
  DWORD ulVal;
  LPWSTR lpwstr;
  CEBLOB blob;
  double dblVal;
} CEVALUNION;
typedef struct CEPROPVAL {
  CEPROPID propid;
  WORD wLenData;
  WORD wFlags;
  CEVALUNION val;
} CEPROPVAL;
#ifndef INVALID_HANDLE_VALUE
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#endif
/* Opens a database by name on the object store (volume NULL or zero); INVALID_HANDLE_VALUE
 * for an unknown name or no store. */
QX_EXPORT HANDLE CeOpenDatabaseEx(CEGUID* volume, CEOID* oid, LPWSTR name, CEPROPID sort, DWORD flags, void* notify);
/* Seeks the record whose id is value (CEDB_SEEK_CEOID only): its id, or 0. */
QX_EXPORT CEOID CeSeekDatabase(HANDLE database, DWORD seek_type, DWORD value, DWORD* index);
/* Reads every property of the current record (ids NULL) into a block the call allocates
 * with LocalAlloc (CEDB_ALLOWREALLOC): the CEPROPVAL array and the data they point to. */
QX_EXPORT CEOID CeReadRecordProps(HANDLE database, DWORD flags, WORD* count, CEPROPID* ids, BYTE** buffer, DWORD* size);
/* Writes the properties into record oid: its id, or 0. */
QX_EXPORT CEOID CeWriteRecordProps(HANDLE database, CEOID oid, WORD count, CEPROPVAL* values);
/* Database handles are closed with CloseHandle (libqxce), to which this library adds a
 * closer for the databases it has open. */
QX_EXPORT long qx_pim_open_databases(void);            /* handles not yet closed */

/* ---- The simulated SMS service (sms.cpp) ------------------------------------------------
 * "sms.dll" in the module registry: SmsOpen, SmsClose, SmsSendMessage, SmsReadMessage,
 * SmsSetSMSC, SmsGetSMSC and SmsGetMessageStatus. Each send gets the next message id and is
 * recorded; the status words of an id are scripted. The service can be missing, lack a
 * function or have one fail. Functions answer 0 on success, E_FAIL on failure. */
#define QX_SMS_ADDRESS_CHARS 256
typedef struct QxSmsAddress {
  int32_t type;                           /* 0 unknown, 1 to 6 as the caller maps them */
  WCHAR address[QX_SMS_ADDRESS_CHARS];    /* with its terminating zero */
} QxSmsAddress;
typedef struct QxSmsStatusInfo {
  uint32_t first;                         /* one bit set: the message's state */
  uint32_t second;
} QxSmsStatusInfo;
typedef struct QxSmsSent {
  WCHAR protocol[64];                     /* of the handle's SmsOpen */
  uint32_t mode;                          /* SmsOpen's send mode */
  QxSmsAddress destination;
  int has_smsc;                           /* a service-centre address was given */
  uint8_t text[512];                      /* the bytes given (at most 512 kept) */
  uint32_t bytes;                         /* the byte count given */
  uint8_t provider[16];                   /* the text-provider data (at most 16 kept) */
  uint32_t provider_bytes;
  int32_t encoding;
  uint32_t options;
  int32_t id;                             /* the message id handed back */
} QxSmsSent;
#define QX_SMS_FN_OPEN 0x01
#define QX_SMS_FN_CLOSE 0x02
#define QX_SMS_FN_SEND 0x04
#define QX_SMS_FN_READ 0x08
#define QX_SMS_FN_SET_SMSC 0x10
#define QX_SMS_FN_GET_SMSC 0x20
#define QX_SMS_FN_STATUS 0x40
#define QX_SMS_FN_ALL 0x7F
/* Installs "sms.dll" with the functions whose bits are given (0: the library is missing)
 * and forgets the open handles, the recorded sends, the scripted status words and the
 * failures. */
QX_EXPORT void qx_sms_sim_install(unsigned functions);
/* Makes the functions whose bits are given fail (0: none fails). A failing SmsOpen hands
 * back no handle; a failing send still hands back a message id. */
QX_EXPORT void qx_sms_sim_fail(unsigned functions);
/* The status words SmsGetMessageStatus answers for message id; an id never scripted fails. */
QX_EXPORT void qx_sms_sim_set_status(int32_t id, uint32_t first, uint32_t second);
QX_EXPORT int qx_sms_sim_sent_count(void);
QX_EXPORT int qx_sms_sim_sent(int index, QxSmsSent* out);   /* 0, or -1 for no such send */
QX_EXPORT int qx_sms_sim_open_handles(void);                /* SmsOpen handles not closed */

/* The application's own sender: hands a received message to the message sink (the top-level
 * window of class "QXSMSMessageSink") as the 548-byte WM_COPYDATA record. The sender marker
 * is a format check the two share, not authentication: any code of the process can send it.
 * Answers the sink's answer, or -1 when there is no sink window. The sink answers the
 * script's 16-bit return code, 0 when it fired nothing, and QX_SMS_SINK_NO_MEMORY (outside
 * any 16-bit code) when a well-formed message could not be made for the script. */
#define QX_SMS_SINK_RECORD_SIZE 548
#define QX_SMS_SENDER_MARKER 0x534D5351u
#define QX_SMS_SINK_NO_MEMORY 0x10000
QX_EXPORT intptr_t qx_sms_deliver(const WCHAR* address, int32_t type, int32_t id, const WCHAR* text);
/* The same with a record of the caller's own (for records that are not well formed). */
QX_EXPORT intptr_t qx_sms_deliver_bytes(const void* record, uint32_t bytes);

/* ---- The simulated SIM card (sim.cpp) ------------------------------------------------------
 * The SIM functions of "cellcore.dll": SimInitialize, SimDeinitialize, SimGetPhonebookStatus,
 * SimReadPhonebookEntry and SimWritePhonebookEntry over the phone books of one card, kept in
 * a text file (docs/phone-calllog-dialdir.md gives its form): per book (location) its number
 * of positions, and the entries at positions from 1. Every write goes to the file at once.
 * Functions answer S_OK, E_FAIL, or E_INVALIDARG for a bad location, index or record. */
#define QX_SIM_BOOK_EMERGENCY 1      /* phone-book locations: emergency numbers */
#define QX_SIM_BOOK_FIXED 2          /* fixed dialing */
#define QX_SIM_BOOK_LAST_DIALED 4
#define QX_SIM_BOOK_OWN 8            /* own numbers */
#define QX_SIM_BOOK_SIM 16           /* the card's phone book */
#define QX_SIM_BOOK_EMERGENCY_LAST 5 /* the emergency and last-dialed bits together: a book of its own */
#define QX_SIM_TEXT_CHARS 256        /* each text field with its terminating zero */
#define QX_SIM_MAX_POSITIONS 1000    /* positions a book may have */
#define QX_SIM_PARAM_ADDRESS 0x1     /* parameter mask: which fields a record carries */
#define QX_SIM_PARAM_ADDRESS_TYPE 0x2
#define QX_SIM_PARAM_PLAN 0x4
#define QX_SIM_PARAM_TEXT 0x8
#define QX_SIM_PARAM_ALL 0xF
typedef struct SIMPHONEBOOKENTRY {
  DWORD size;                          /* sizeof(SIMPHONEBOOKENTRY): 1040 */
  DWORD params;                        /* QX_SIM_PARAM_*: a write stores only these fields */
  WCHAR address[QX_SIM_TEXT_CHARS];    /* the number */
  DWORD address_type;                  /* 0 unknown, 1 international, 2 national, ... */
  DWORD plan;                          /* numbering plan: 0 unknown, 1 telephone, ... */
  WCHAR text[QX_SIM_TEXT_CHARS];       /* the name */
} SIMPHONEBOOKENTRY;
/* (flags, callback, notification flags, out handle); E_FAIL when there is no card. */
typedef HRESULT (*QxSimInitialize)(DWORD flags, void* callback, DWORD notify, HANDLE* out);
typedef HRESULT (*QxSimDeinitialize)(HANDLE sim);
/* Used (positions holding an entry) and total positions of a book; 0 and 0 for a location the
 * card has no book at. */
typedef HRESULT (*QxSimGetPhonebookStatus)(HANDLE sim, DWORD location, DWORD* used, DWORD* total);
/* The entry at index (from 1); E_FAIL for an empty position or one past the book. */
typedef HRESULT (*QxSimReadPhonebookEntry)(HANDLE sim, DWORD location, DWORD index, SIMPHONEBOOKENTRY* entry);
/* Stores the fields the mask names at index (from 1 to the book's total); an entry left with
 * an empty address and text empties the position. E_FAIL when the file cannot be written
 * (the card then keeps what it had). */
typedef HRESULT (*QxSimWritePhonebookEntry)(HANDLE sim, DWORD location, DWORD index, const SIMPHONEBOOKENTRY* entry);
#define QX_SIM_FN_INITIALIZE 0x01
#define QX_SIM_FN_DEINITIALIZE 0x02
#define QX_SIM_FN_STATUS 0x04
#define QX_SIM_FN_READ 0x08
#define QX_SIM_FN_WRITE 0x10
#define QX_SIM_FN_ALL 0x1F
/* Inserts the card kept in the file at path (created at the first write when missing; NULL:
 * a card in memory only) in place of the one before. The file is outside input: -1 with
 * "PATH: line N: why" on standard error when it is no regular file, is larger than 1 MiB, a line is longer than
 * 4096 bytes, or a line is not of the form, names another location, a position outside its
 * book, a second book or entry of the same place, a text longer than 255 characters, holding a zero byte or not in UTF-8. */
QX_EXPORT int qx_sim_open(const char* path);
QX_EXPORT void qx_sim_close(void);              /* no card: SimInitialize fails */
/* Gives a location a book of total positions (1 to QX_SIM_MAX_POSITIONS; entries past a
 * smaller total are dropped) and an entry at a position; written to the file. 0, or -1 for
 * no card, a bad location, position or text, or a file that cannot be written. */
QX_EXPORT int qx_sim_set_book(DWORD location, DWORD total);
QX_EXPORT int qx_sim_put(DWORD location, DWORD position, const WCHAR* address, const WCHAR* text,
                         DWORD address_type, DWORD plan);
/* Puts the functions whose bits are given into "cellcore.dll" and takes the others out
 * (other functions of the module stay). */
QX_EXPORT void qx_sim_install(unsigned functions);
QX_EXPORT void qx_sim_fail(unsigned functions);   /* these functions fail (0: none) */
QX_EXPORT int qx_sim_open_handles(void);          /* SimInitialize handles not deinitialised */

/* ---- The simulated call log (calllog.cpp) ------------------------------------------------
 * "phone.dll" in the module registry: PhoneOpenCallLog, PhoneCloseCallLog,
 * PhoneGetCallLogEntry and PhoneSeekCallLog over one log of the calls the process made or
 * received, oldest first (position 0). Simulated calls and tests add entries with
 * qx_calllog_append. Functions answer S_OK, or E_FAIL (E_INVALIDARG for a record whose size
 * field is not sizeof(CALLLOGENTRY)). */
#define QX_CALLLOG_MISSED 0          /* direction: a call not answered */
#define QX_CALLLOG_INCOMING 1
#define QX_CALLLOG_OUTGOING 2
#define QX_CALLLOG_FLAG_OUTGOING 0x1   /* flag bits */
#define QX_CALLLOG_FLAG_CONNECTED 0x2
#define QX_CALLLOG_FLAG_ENDED 0x4
#define QX_CALLLOG_FLAG_ROAMING 0x8
typedef struct CALLLOGENTRY {
  DWORD size;                  /* sizeof(CALLLOGENTRY), set by the reader before each read */
  FILETIME start, end;         /* when the call began and ended */
  int32_t direction;           /* QX_CALLLOG_MISSED, _INCOMING or _OUTGOING */
  DWORD flags;                 /* QX_CALLLOG_FLAG_* */
  int32_t caller_id;           /* caller-id type: 0 unavailable, 1 blocked, 2 available */
  WCHAR* number;               /* NULL when none; a read's texts stay valid until the next */
  WCHAR* name;                 /* read on the same handle or its close */
  WCHAR* name_type;            /* the kind of number the name was matched with ("w", "h", "m") */
  WCHAR* note;
} CALLLOGENTRY;
#define CALLLOGSEEK_BEGINNING 2      /* PhoneSeekCallLog: from the first entry forward */
#define CALLLOGSEEK_END 4            /* from the last entry backward */
typedef HRESULT (*QxPhoneOpenCallLog)(HANDLE* out);
typedef HRESULT (*QxPhoneCloseCallLog)(HANDLE log);
/* Reads the entry at the handle's position and moves it to the next; E_FAIL past the end. */
typedef HRESULT (*QxPhoneGetCallLogEntry)(HANDLE log, CALLLOGENTRY* entry);
/* Moves the handle to record (from the first forward, or back from the last, which offset
 * 0 is) and reports that position from the first in *position; E_FAIL when there is no
 * such entry (an empty log has no last entry). */
typedef HRESULT (*QxPhoneSeekCallLog)(HANDLE log, DWORD seek, DWORD record, DWORD* position);
#define QX_CALLLOG_FN_OPEN 0x1
#define QX_CALLLOG_FN_CLOSE 0x2
#define QX_CALLLOG_FN_GET 0x4
#define QX_CALLLOG_FN_SEEK 0x8
#define QX_CALLLOG_FN_ALL 0xF
/* Appends an entry to the log: its times, direction, flags and caller-id type as given, its
 * texts copied (NULL: none; each cut to 255 characters). Answers the entry's position (from
 * 0), or -1 for a NULL entry or no memory. Safe from any thread. */
QX_EXPORT int qx_calllog_append(const CALLLOGENTRY* entry);
QX_EXPORT int qx_calllog_count(void);
QX_EXPORT void qx_calllog_clear(void);
/* Puts the functions whose bits are given into "phone.dll" and takes the others out (other
 * functions of the module stay); the log stays as it is. The whole library is missing when
 * qx_module_fail names it. */
QX_EXPORT void qx_calllog_sim_install(unsigned functions);
/* Makes the functions whose bits are given fail (0: none fails). */
QX_EXPORT void qx_calllog_sim_fail(unsigned functions);
QX_EXPORT int qx_calllog_open_handles(void);    /* handles PhoneOpenCallLog gave, not closed */

/* ---- The simulated telephony service (line.cpp) -------------------------------------------
 * The line functions of "coredll.dll", tapiRequestMakeCallW of "cellcore.dll" and
 * PhoneMakeCall of "phone.dll" in the module registry, over simulated line devices. An
 * application initialised with an event finds its messages in a queue that the peer fills
 * (qx_line_peer_*); the event stays set while the queue holds any. Records that grow (device
 * capabilities, call information, call status) take the caller's total size, report the size
 * needed and fill what fits. Every call is recorded. Functions answer 0 (the asynchronous
 * ones a positive request id) or a negative LINEERR code. */
typedef uintptr_t HLINEAPP;
typedef uintptr_t HLINE;
typedef uintptr_t HCALL;
#define LINEERR_BADDEVICEID ((LONG)0x80000002)
#define LINEERR_INCOMPATIBLEAPIVERSION ((LONG)0x8000000C)
#define LINEERR_INVALAPPHANDLE ((LONG)0x80000015)
#define LINEERR_INVALCALLHANDLE ((LONG)0x80000018)
#define LINEERR_INVALLINEHANDLE ((LONG)0x8000002B)
#define LINEERR_INVALPOINTER ((LONG)0x80000035)
#define LINEERR_OPERATIONFAILED ((LONG)0x80000048)
#define LINEERR_OPERATIONUNAVAIL ((LONG)0x80000049)
#define LINEERR_STRUCTURETOOSMALL ((LONG)0x8000004D)
#define LINEINITIALIZEEXOPTION_USEEVENT 2
typedef struct LINEINITIALIZEEXPARAMS {
  DWORD dwTotalSize, dwNeededSize, dwUsedSize;
  DWORD dwOptions;                 /* LINEINITIALIZEEXOPTION_USEEVENT */
  HANDLE hEvent;                   /* out: set while messages wait */
  DWORD dwCompletionKey;
} LINEINITIALIZEEXPARAMS;
typedef struct LINEEXTENSIONID {
  DWORD dwExtensionID0, dwExtensionID1, dwExtensionID2, dwExtensionID3;
} LINEEXTENSIONID;
#define LINEMEDIAMODE_INTERACTIVEVOICE 0x4
#define LINEMEDIAMODE_DATAMODEM 0x10
#define LINECALLPRIVILEGE_OWNER 0x4
#define LINEDEVSTATE_ALL 0x01FFFFFF
typedef struct LINEDEVCAPS {
  DWORD dwTotalSize, dwNeededSize, dwUsedSize;
  DWORD dwProviderInfoSize, dwProviderInfoOffset;
  DWORD dwSwitchInfoSize, dwSwitchInfoOffset;
  DWORD dwPermanentLineID;
  DWORD dwLineNameSize, dwLineNameOffset;  /* bytes from the record's start, UTF-16 with its zero */
  DWORD dwStringFormat;
  DWORD dwAddressModes, dwNumAddresses, dwBearerModes, dwMaxRate;
  DWORD dwMediaModes;                       /* LINEMEDIAMODE_* bits */
} LINEDEVCAPS;
typedef struct LINECALLINFO {
  DWORD dwTotalSize, dwNeededSize, dwUsedSize;
  HLINE hLine;
  DWORD dwLineDeviceID, dwAddressID, dwBearerMode, dwMediaMode, dwCallID;
  DWORD dwCallStates, dwOrigin, dwReason;
  DWORD dwCallerIDFlags;
  DWORD dwCallerIDSize, dwCallerIDOffset;       /* the number, UTF-16 with its zero */
  DWORD dwCallerIDNameSize, dwCallerIDNameOffset;
} LINECALLINFO;
typedef struct LINECALLSTATUS {
  DWORD dwTotalSize, dwNeededSize, dwUsedSize;
  DWORD dwCallState, dwCallStateMode, dwCallPrivilege, dwCallFeatures;
  DWORD dwDevSpecificSize, dwDevSpecificOffset, dwCallFeatures2;
  SYSTEMTIME tStateEntryTime;
} LINECALLSTATUS;
typedef struct LINEMESSAGE {
  uintptr_t hDevice;               /* the line or the call */
  DWORD dwMessageID;
  uintptr_t dwCallbackInstance, dwParam1, dwParam2, dwParam3;
} LINEMESSAGE;
#define LINE_CALLINFO 1              /* dwParam1: LINECALLINFOSTATE_* */
#define LINE_CALLSTATE 2             /* dwParam1: LINECALLSTATE_* */
#define LINE_APPNEWCALL 23           /* dwParam2: the new call */
#define LINECALLSTATE_IDLE 0x1
#define LINECALLSTATE_OFFERING 0x2
#define LINECALLSTATE_CONNECTED 0x100
#define LINECALLSTATE_DISCONNECTED 0x4000
#define LINECALLINFOSTATE_CALLID 0x40
#define LINECALLINFOSTATE_CALLERID 0x8000
/* The functions, one bit each (QX_LINE_FN_ALL: every one). */
#define QX_LINE_FN_INITIALIZE (1u << 0)
#define QX_LINE_FN_INITIALIZE_EX (1u << 1)
#define QX_LINE_FN_OPEN (1u << 2)
#define QX_LINE_FN_CLOSE (1u << 3)
#define QX_LINE_FN_HOLD (1u << 4)
#define QX_LINE_FN_UNHOLD (1u << 5)
#define QX_LINE_FN_DROP (1u << 6)
#define QX_LINE_FN_MAKE_CALL (1u << 7)
#define QX_LINE_FN_ANSWER (1u << 8)
#define QX_LINE_FN_SET_STATUS_MESSAGES (1u << 9)
#define QX_LINE_FN_SET_CALL_PRIVILEGE (1u << 10)
#define QX_LINE_FN_NEGOTIATE_API_VERSION (1u << 11)
#define QX_LINE_FN_GET_DEV_CAPS (1u << 12)
#define QX_LINE_FN_SHUTDOWN (1u << 13)
#define QX_LINE_FN_GET_MESSAGE (1u << 14)
#define QX_LINE_FN_GET_CALL_INFO (1u << 15)
#define QX_LINE_FN_GET_CALL_STATUS (1u << 16)
#define QX_LINE_FN_SET_MUTE_STATE (1u << 17)
#define QX_LINE_FN_PHONE_OPEN (1u << 18)
#define QX_LINE_FN_PHONE_CLOSE (1u << 19)
#define QX_LINE_FN_TRANSLATE_ADDRESS (1u << 20)
#define QX_LINE_FN_TRANSLATE_DIALOG (1u << 21)
#define QX_LINE_FN_EXIT_PROCESS (1u << 22)
#define QX_LINE_FN_REQUEST_MAKE_CALL (1u << 23)   /* tapiRequestMakeCallW, "cellcore.dll" */
#define QX_LINE_FN_PHONE_MAKE_CALL (1u << 24)     /* PhoneMakeCall, "phone.dll" */
#define QX_LINE_FN_ALL ((1u << 25) - 1)
/* Puts the functions whose bits are given into their libraries and takes the others out
 * (other functions of the same libraries stay), lifts failures, and starts over: no
 * application, line or call, two devices (0 data, 1 voice, each named), an empty log. */
QX_EXPORT void qx_line_sim_install(unsigned functions);
/* The devices from now on: media modes and names (NULL: "Line n") of count devices. */
QX_EXPORT void qx_line_sim_set_devices(int count, const DWORD* media_modes, const WCHAR* const* names);
/* Makes the functions whose bits are given answer LINEERR_OPERATIONFAILED (0: none). */
QX_EXPORT void qx_line_sim_fail(unsigned functions);
/* The calls recorded since install or the last clear, one line each ("lineAnswer call 3"),
 * valid until the next call of this; and how many calls of a function there were. */
QX_EXPORT const char* qx_line_sim_log(void);
QX_EXPORT void qx_line_sim_log_clear(void);
QX_EXPORT int qx_line_sim_count(const char* function);
QX_EXPORT int qx_line_sim_open_apps(void);     /* initialised, not shut down */
QX_EXPORT int qx_line_sim_open_lines(void);    /* opened, not closed */
/* The peer. offer: an incoming call on the open line (LINE_APPNEWCALL, then offering) from
 * number with name (NULL: none), which caller_info announces (LINE_CALLINFO, caller id);
 * connect, disconnect and idle move the peer's call (the last offered or made) to that
 * state. Each answers 0, or -1 when no line is open or there is no call. */
QX_EXPORT int qx_line_peer_offer(const WCHAR* number, const WCHAR* name);
QX_EXPORT int qx_line_peer_caller_info(void);
QX_EXPORT int qx_line_peer_connect(void);
QX_EXPORT int qx_line_peer_disconnect(void);
QX_EXPORT int qx_line_peer_idle(void);
/* Messages queued for the application and not yet read. */
QX_EXPORT int qx_line_sim_pending(void);

#ifdef __cplusplus
}
#endif
#endif
