/* qxcom.h - what the system library offers for structured storage: status codes, class and
 * interface ids, the element description, the slot orders of the storage and stream
 * interfaces that storage objects present, interlocked counters and temporary file names.
 * The storage objects themselves are made by the Gridform engine (qxgfe25.h). */
#ifndef QXCOM_H
#define QXCOM_H

#include "qxce.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t HRESULT;
typedef DWORD ULONG;
#define S_OK ((HRESULT)0)
#define E_NOTIMPL ((HRESULT)0x80004001)
#define E_FAIL ((HRESULT)0x80004005)
#define STG_E_INVALIDFUNCTION ((HRESULT)0x80030001)
#define STG_E_FILENOTFOUND ((HRESULT)0x80030002)
#define STG_E_INVALIDPOINTER ((HRESULT)0x80030009)
#define STG_E_INVALIDPARAMETER ((HRESULT)0x80030057)
#define STG_E_INVALIDNAME ((HRESULT)0x800300FC)

typedef struct GUID {
  uint32_t Data1;
  uint16_t Data2, Data3;
  uint8_t Data4[8];
} GUID;
typedef GUID IID;
typedef GUID CLSID;
QX_EXPORT extern const IID IID_IUnknown;
QX_EXPORT extern const IID IID_IStorage;
QX_EXPORT extern const IID IID_IStream;
QX_EXPORT BOOL IsEqualGUID(const GUID* a, const GUID* b);

typedef struct FILETIME { DWORD dwLowDateTime, dwHighDateTime; } FILETIME;
/* File times count 100-nanosecond ticks from 1 January 1601 (filetime.cpp). FALSE for a time
 * past the year 30827 or at bit 63, and for a SYSTEMTIME whose fields do not make a date and
 * time from 1601 to 30827 (its day of the week is not read; it is written). */
QX_EXPORT BOOL FileTimeToSystemTime(const FILETIME* in, SYSTEMTIME* out);
QX_EXPORT BOOL SystemTimeToFileTime(const SYSTEMTIME* in, FILETIME* out);
typedef struct ULARGE_INTEGER { DWORD LowPart, HighPart; } ULARGE_INTEGER;
typedef struct LARGE_INTEGER { DWORD LowPart; LONG HighPart; } LARGE_INTEGER;

/* Element types of a description. */
#define STGTY_STORAGE 1
#define STGTY_STREAM 2
#define STGTY_LOCKBYTES 3
#define STATFLAG_NONAME 1                 /* Stat leaves the name null */

/* The description of a storage element (Stat). */
typedef struct STATSTG {
  LPWSTR pwcsName;
  DWORD type;                             /* STGTY_* */
  ULARGE_INTEGER cbSize;
  FILETIME mtime, ctime, atime;
  DWORD grfMode;
  DWORD grfLocksSupported;
  CLSID clsid;
  DWORD grfStateBits;
  DWORD reserved;
} STATSTG;

typedef struct IStream IStream;
typedef struct IStorage IStorage;

/* The 14 stream operations in their slot order. */
typedef struct IStreamVtbl {
  HRESULT (*QueryInterface)(IStream* self, const IID* iid, void** object);
  ULONG (*AddRef)(IStream* self);
  ULONG (*Release)(IStream* self);
  HRESULT (*Read)(IStream* self, void* buffer, ULONG count, ULONG* read);
  HRESULT (*Write)(IStream* self, const void* data, ULONG count, ULONG* written);
  HRESULT (*Seek)(IStream* self, LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position);
  HRESULT (*SetSize)(IStream* self, ULARGE_INTEGER size);
  HRESULT (*CopyTo)(IStream* self, IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read,
                    ULARGE_INTEGER* written);
  HRESULT (*Commit)(IStream* self, DWORD flags);
  HRESULT (*Revert)(IStream* self);
  HRESULT (*LockRegion)(IStream* self, ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type);
  HRESULT (*UnlockRegion)(IStream* self, ULARGE_INTEGER offset, ULARGE_INTEGER count, DWORD type);
  HRESULT (*Stat)(IStream* self, STATSTG* description, DWORD flags);
  HRESULT (*Clone)(IStream* self, IStream** copy);
} IStreamVtbl;
struct IStream {
  const IStreamVtbl* lpVtbl;
};

/* The 18 storage operations in their slot order. */
typedef struct IStorageVtbl {
  HRESULT (*QueryInterface)(IStorage* self, const IID* iid, void** object);
  ULONG (*AddRef)(IStorage* self);
  ULONG (*Release)(IStorage* self);
  HRESULT (*CreateStream)(IStorage* self, LPCWSTR name, DWORD mode, DWORD reserved1,
                          DWORD reserved2, IStream** stream);
  HRESULT (*OpenStream)(IStorage* self, LPCWSTR name, void* reserved1, DWORD mode,
                        DWORD reserved2, IStream** stream);
  HRESULT (*CreateStorage)(IStorage* self, LPCWSTR name, DWORD mode, DWORD reserved1,
                           DWORD reserved2, IStorage** storage);
  HRESULT (*OpenStorage)(IStorage* self, LPCWSTR name, IStorage* priority, DWORD mode,
                         LPWSTR* exclude, DWORD reserved, IStorage** storage);
  HRESULT (*CopyTo)(IStorage* self, DWORD count, const IID* iids, LPWSTR* exclude,
                    IStorage* target);
  HRESULT (*MoveElementTo)(IStorage* self, LPCWSTR name, IStorage* target, LPCWSTR new_name,
                           DWORD flags);
  HRESULT (*Commit)(IStorage* self, DWORD flags);
  HRESULT (*Revert)(IStorage* self);
  HRESULT (*EnumElements)(IStorage* self, DWORD reserved1, void* reserved2, DWORD reserved3,
                          void** enumerator);
  HRESULT (*DestroyElement)(IStorage* self, LPCWSTR name);
  HRESULT (*RenameElement)(IStorage* self, LPCWSTR old_name, LPCWSTR new_name);
  HRESULT (*SetElementTimes)(IStorage* self, LPCWSTR name, const FILETIME* created,
                             const FILETIME* accessed, const FILETIME* modified);
  HRESULT (*SetClass)(IStorage* self, const CLSID* clsid);
  HRESULT (*SetStateBits)(IStorage* self, DWORD bits, DWORD mask);
  HRESULT (*Stat)(IStorage* self, STATSTG* description, DWORD flags);
} IStorageVtbl;
struct IStorage {
  const IStorageVtbl* lpVtbl;
};

/* Interlocked counters: answer the new value. */
QX_EXPORT LONG InterlockedIncrement(LONG volatile* value);
QX_EXPORT LONG InterlockedDecrement(LONG volatile* value);

/* Temporary files. GetTempPathW writes the folder for temporary files ($TMPDIR, else /tmp)
 * with a trailing '/' into buffer (size units) and answers its length, 0 when it does not
 * fit. GetTempFileNameW forms folder + the first three units of prefix + four hex digits +
 * ".tmp" into name (MAX_PATH units): with unique 0 it tries numbers until it has created a
 * new empty file of that name exclusively (a file that exists is never taken), and answers
 * the number used; with a nonzero unique it only forms the name with that number. 0 when
 * no name could be had. */
#define MAX_PATH 260
QX_EXPORT DWORD GetTempPathW(DWORD size, LPWSTR buffer);
QX_EXPORT UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR name);

#ifdef __cplusplus
}
#endif
#endif
