/* image_io.h - moving compiled object images in and out: the writer's registry of blocks and
 * its outputs (a storage stream, a library entry), the reader's sources (a storage stream,
 * memory, the application's libraries with the companion entry), and the library list that
 * a control loaded from a library keeps. */
#ifndef GF_STORE_IMAGE_IO_H
#define GF_STORE_IMAGE_IO_H

#include <unordered_map>
#include <utility>

#include "qxcom.h"
#include "qxvm25_file.h"
#include "model/model.h"
#include "store/image.h"

#define GF_IMAGE_NAME_MAX 260             /* units of an entry name with its NUL */

/* One registered block: its record number and the copy that becomes the record. */
struct GFImageNode {
  GFImageNode* next;                      /* in the order of numbering */
  uint32_t number;
  uint32_t length;
  uint8_t* copy() { return reinterpret_cast<uint8_t*>(this + 1); }
};

/* The writer of one image: blocks are keyed by their address; each is one record, numbered
 * from 1 in the order registered. Copies and nodes live in a memory group of the control's
 * heap, freed with the writer. */
/* Blocks are keyed by address and kind: a record embedded at the start of another (a
 * procedure in its set) is a record of its own. */
struct GFBlockKeyHash {
  size_t operator()(const std::pair<const void*, int>& key) const {
    return std::hash<const void*>()(key.first) ^ (size_t)key.second * 0x9E3779B97F4A7C15ull;
  }
};

struct GFImageWriter {
  VM_HEAP heap;
  VM_GROUP group = 0;
  std::unordered_map<std::pair<const void*, int>, GFImageNode*, GFBlockKeyHash> blocks;
  uint32_t next_number = 1;
  GFImageNode* first = nullptr;
  GFImageNode* last = nullptr;
  IStream* output = nullptr;              /* for gfWriteObjectStream */
  bool failed = false;                    /* memory ran out, or a record the image cannot hold */
  char reason[96] = {};                   /* why, for the host */
  GFImageWriter(VM_HEAP heap, const WCHAR* group_name);
  ~GFImageWriter();
  GFImageWriter(const GFImageWriter&) = delete;
  GFImageWriter& operator=(const GFImageWriter&) = delete;
};

/* What registering a block answers. */
struct GFSerialOut {
  uint32_t number;                        /* 0 for a null block */
  uint8_t* copy;                          /* the record's bytes (length, zeroed when new) */
  int registered;                         /* 1: known before (or null): nothing to fill */
};

/* Registers one block of length bytes: a block met before answers its number and copy with
 * registered set; a new one gets the next number and a zeroed copy that the caller fills. */
void gfSerialRecord(GFImageWriter* writer, GFSerialOut* out, const void* block, uint32_t length,
                    int kind = 0);
/* Registers the control as record 1 and writes every record reachable from it: 1, or 0 when
 * memory ran out or a record has no form in the image (writer->reason says which). The
 * control is not changed. */
int gfSerializeRoot(GFImageWriter* writer, const GFControl* control);
/* The image (header and records in the order numbered) to writer->output through the
 * 64000-byte block: 1 when the flush succeeded, 0 on a failed allocation or short write. */
int gfWriteObjectStream(GFImageWriter* writer);
/* The image as the entry of a library (made when missing): 1 when all was written and the
 * library saved; a library whose entry could not be written whole is left as it was. */
int gfWriteLibraryEntry(GFImageWriter* writer, const WCHAR* library_name, const WCHAR* entry_name);

/* The reader of one image: where its bytes come from and where they go. */
struct GFImageReader {
  VM_HEAP heap;                           /* the heap of the control being loaded */
  VM_GROUP group;                         /* 0 */
  const VmAppContext* app;                /* searches the application's libraries; may be NULL */
  uint8_t* image;                         /* the image's bytes (heap), once read */
  uint32_t size;
  uint8_t* companion;                     /* the companion entry's bytes, or NULL */
  uint32_t companion_size;
};

/* The whole stream (its size from Stat) through the 64000-byte block: 1 or 0. */
int gfImageReadStream(GFImageReader* reader, IStream* stream);
/* size bytes from memory: 1 or 0. */
int gfImageReadBytes(GFImageReader* reader, const uint8_t* bytes, size_t size);
/* The bytes an image at bytes spans by its own count and lengths (for a caller that hands
 * over an image by address alone); 0 when it does not start with the signature. */
size_t gfImageExtent(const uint8_t* bytes);
/* The entry of object (".gfo" appended when the name has no ".") from the first library
 * that holds it: through the application context's own library list when there is a
 * context and more than one name, else each name in order (an application library by bare name with a
 * context, a library file without). The companion entry (extension replaced by ".bin") is
 * read too when the library has it. 1 or 0. */
int gfImageReadLibrary(GFImageReader* reader, const WCHAR* const* names, int count,
                       const WCHAR* object);

/* Turns the image the reader holds into a control record in the reader's heap: the image is
 * checked whole (and swapped when of the other byte order), every record becomes a record of
 * ours, references become addresses, and what a compile derives is rebuilt. number must be
 * 1. The control, or NULL (the caller destroys the heap). */
GFControl* gfImageFixupRoot(GFImageReader* reader, int number);
/* Compiles the syntax text of the storage's stream "source" (id -1) or "source_<id>" into a
 * new control with a heap of its own; heap and group are where the text is read into. NULL
 * when the stream is missing or does not compile. */
GFControl* gfCompileSourceStream(IStorage* storage, const VmAppContext* app, VM_HEAP heap,
                                 VM_GROUP group, int id);

/* The library list of a control loaded from libraries: count + 1 words in heap and group,
 * each name copied and lower-cased, a null word at the end, in *children; *pictures the same
 * list when a name contains ".exe", ".dll" or ".sxd", else NULL. 1, or 0 out of memory. */
int gfCopyLibraryList(VM_HEAP heap, VM_GROUP group, const WCHAR* const* names, int count,
                      WCHAR*** children, WCHAR*** pictures);

#endif
