/* test_storage.cpp - the storage container: goldens of its byte form made by hand, read and
 * written byte for byte; containers cut at every offset or with another banner refused; the
 * storage and stream operations (re-created streams, piecewise reads, CopyTo, Stat); file
 * roots that commit through a new file. */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "store/store.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

/* ---- Golden bytes spelled out field by field ---------------------------------------------- */

const char16_t kBanner[] = u"Gridform QRP storage container";
const uint32_t kEnd = 0xE100F17E;

void u32(Bytes* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back((uint8_t)(v >> (8 * i)));
}
void name(Bytes* out, std::u16string_view text) {
  u32(out, (uint32_t)(text.size() + 1) * 2);
  for (char16_t c : text) out->insert(out->end(), {(uint8_t)c, (uint8_t)(c >> 8)});
  out->insert(out->end(), {0, 0});
}
void banner(Bytes* out) {
  std::u16string_view text = kBanner;
  u32(out, (uint32_t)text.size() * 2);
  for (char16_t c : text) out->insert(out->end(), {(uint8_t)c, (uint8_t)(c >> 8)});
}
void storage(Bytes* out, uint32_t kind, std::u16string_view text, uint32_t children) {
  u32(out, kind);
  name(out, text);
  u32(out, children);
}
void stream(Bytes* out, std::u16string_view text, std::string_view data) {
  u32(out, 2);
  name(out, text);
  u32(out, (uint32_t)data.size());
  out->insert(out->end(), data.begin(), data.end());
}

/* A tree's helpers over the interface. */
IStream* create_stream(IStorage* s, const char16_t* n, std::string_view data) {
  IStream* out = nullptr;
  EXPECT_EQ(s->lpVtbl->CreateStream(s, n, 0x1012, 0, 0, &out), S_OK);
  if (out && !data.empty()) {
    ULONG written = 0;
    EXPECT_EQ(out->lpVtbl->Write(out, data.data(), (ULONG)data.size(), &written), S_OK);
    EXPECT_EQ(written, data.size());
  }
  return out;
}
void put_stream(IStorage* s, const char16_t* n, std::string_view data) {
  IStream* out = create_stream(s, n, data);
  if (out) out->lpVtbl->Release(out);
}
IStorage* create_storage(IStorage* s, const char16_t* n) {
  IStorage* out = nullptr;
  EXPECT_EQ(s->lpVtbl->CreateStorage(s, n, 0x1012, 0, 0, &out), S_OK);
  return out;
}
Bytes save(IStorage* root) {
  VM_HEAP heap = vm_heap_create(0);
  uint32_t size = 0;
  auto* block = (uint8_t*)SXStgSaveToBlob(root, heap, 0, &size);
  Bytes out = block ? Bytes(block, block + size) : Bytes{};
  vm_heap_destroy(heap);
  return out;
}
std::string read_all(IStream* s) {
  std::string out;
  char piece[3];
  ULONG n = 0;
  while (s->lpVtbl->Read(s, piece, sizeof piece, &n) == S_OK && n) out.append(piece, n);
  return out;
}
std::string stream_text(IStorage* s, const char16_t* n) {
  IStream* in = nullptr;
  if (s->lpVtbl->OpenStream(s, n, nullptr, 0x10, 0, &in) != S_OK) return "<none>";
  std::string out = read_all(in);
  in->lpVtbl->Release(in);
  return out;
}

/* The goldens: a root alone; streams with an empty one; an empty child before a sibling
 * with streams and a nested child. */
Bytes golden_root_alone() {
  Bytes b;
  banner(&b);
  storage(&b, 3, u"Temp", 0);
  u32(&b, kEnd);
  return b;
}
Bytes golden_tree() {
  Bytes b;
  banner(&b);
  storage(&b, 3, u"Temp", 2);
  stream(&b, u"source", "abc");
  stream(&b, u"empty", "");
  storage(&b, 1, u"olestg", 0);                  /* empty child first */
  storage(&b, 1, u"gfstg", 1);
  stream(&b, u"gflookup", "xy");
  storage(&b, 1, u"deeper", 0);
  stream(&b, u"last", "z");
  u32(&b, kEnd);
  return b;
}
IStorage* build_tree() {
  IStorage* root = nullptr;
  EXPECT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK);
  put_stream(root, u"source", "abc");
  put_stream(root, u"empty", "");
  IStorage* ole = create_storage(root, u"olestg");
  IStorage* gf = create_storage(root, u"gfstg");
  put_stream(gf, u"gflookup", "xy");
  IStorage* deeper = create_storage(gf, u"deeper");
  put_stream(deeper, u"last", "z");
  for (IStorage* s : {ole, gf, deeper}) s->lpVtbl->Release(s);
  return root;
}

TEST(StorageContainer, GoldensWrittenAndReadByteForByte) {
  IStorage* alone = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &alone), S_OK);
  EXPECT_EQ(save(alone), golden_root_alone());
  alone->lpVtbl->Release(alone);

  IStorage* tree = build_tree();
  EXPECT_EQ(save(tree), golden_tree());
  tree->lpVtbl->Release(tree);

  for (const Bytes& golden : {golden_root_alone(), golden_tree()}) {
    IStorage* read = nullptr;
    ASSERT_EQ(SXStgOpenFromBlob(golden.data(), (uint32_t)golden.size(), nullptr, 0, nullptr, 0, &read), S_OK);
    EXPECT_EQ(save(read), golden);               /* the same bytes again */
    read->lpVtbl->Release(read);
  }
  /* What the tree read back holds. */
  Bytes golden = golden_tree();
  IStorage* read = nullptr;
  ASSERT_EQ(SXStgOpenFromBlob(golden.data(), (uint32_t)golden.size(), nullptr, 0, nullptr, 0, &read), S_OK);
  EXPECT_EQ(stream_text(read, u"source"), "abc");
  EXPECT_EQ(stream_text(read, u"empty"), "");
  IStorage* gf = nullptr;
  ASSERT_EQ(read->lpVtbl->OpenStorage(read, u"gfstg", nullptr, 0x10, nullptr, 0, &gf), S_OK);
  EXPECT_EQ(stream_text(gf, u"gflookup"), "xy");
  IStorage* deeper = nullptr;
  ASSERT_EQ(gf->lpVtbl->OpenStorage(gf, u"deeper", nullptr, 0x10, nullptr, 0, &deeper), S_OK);
  EXPECT_EQ(stream_text(deeper, u"last"), "z");
  deeper->lpVtbl->Release(deeper);
  gf->lpVtbl->Release(gf);
  read->lpVtbl->Release(read);
}

/* Written through a writer, a container is the same bytes as its block, in the order
 * made; a writer that refuses a piece stops it, and a child or a file-backed root is
 * refused as for the block. */
TEST(StorageContainer, WrittenThroughAWriterAsItsBlock) {
  struct Taken {
    Bytes bytes;
    int pieces = 0, refuse_at = -1;
  };
  auto take = [](void* context, const void* data, uint32_t count) {
    auto* taken = static_cast<Taken*>(context);
    if (taken->pieces++ == taken->refuse_at) return false;
    taken->bytes.insert(taken->bytes.end(), (const uint8_t*)data, (const uint8_t*)data + count);
    return true;
  };
  IStorage* tree = build_tree();
  Taken whole;
  uint32_t size = 0;
  EXPECT_TRUE(SXStgSaveTo(tree, take, &whole, &size));
  EXPECT_EQ(whole.bytes, golden_tree());
  EXPECT_EQ(size, whole.bytes.size());
  Taken refused;
  refused.refuse_at = 3;
  EXPECT_FALSE(SXStgSaveTo(tree, take, &refused, &size));
  EXPECT_EQ(refused.pieces, 4);           /* nothing after the refused piece */
  IStorage* child = nullptr;
  ASSERT_EQ(tree->lpVtbl->OpenStorage(tree, u"gfstg", nullptr, 0x10, nullptr, 0, &child), S_OK);
  Taken none;
  EXPECT_FALSE(SXStgSaveTo(child, take, &none, &size));
  EXPECT_EQ(none.pieces, 0);
  child->lpVtbl->Release(child);
  tree->lpVtbl->Release(tree);
}

/* A stream made at the save: its producer writes text in pieces of piece bytes, making
 * `extra` bytes more or fewer than the text, or failing outright. */
struct Producer {
  std::string text;
  size_t piece = 1;
  int extra = 0;
  bool fail = false;
  int runs = 0, disposed = 0;

  static bool produce(void* context, IStream* into) {
    auto* p = static_cast<Producer*>(context);
    p->runs++;
    if (p->fail) return false;
    std::string bytes = p->text;
    if (p->extra > 0) bytes.append((size_t)p->extra, '+');
    if (p->extra < 0) bytes.resize(bytes.size() - (size_t)-p->extra);
    for (size_t at = 0; at < bytes.size(); at += p->piece) {
      ULONG n = (ULONG)std::min(p->piece, bytes.size() - at), written = 0;
      if (into->lpVtbl->Write(into, bytes.data() + at, n, &written) != S_OK || written != n) return false;
    }
    return true;
  }
  static void dispose(void* context) { static_cast<Producer*>(context)->disposed++; }
};

/* Leaves an empty stream named n of s to p. */
void defer_stream(IStorage* s, const char16_t* n, Producer* p) {
  IStream* out = create_stream(s, n, "");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(gfStreamDefers(out));
  EXPECT_TRUE(gfStreamDefer(out, (uint32_t)p->text.size(), Producer::produce, Producer::dispose, p));
  out->lpVtbl->Release(out);
}

/* Written through a writer, through a block, or read, the streams of a root that defers
 * are the bytes they would hold: a save through a writer makes each once without holding
 * it; a read makes it once into the stream, which holds it from then on. */
TEST(StorageContainer, StreamsMadeAtTheSaveAreTheBytesTheyWouldHold) {
  IStorage* root = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK);
  SXStgDeferStreams(root);
  Producer source{"abc"}, lookup{"xy", 2};
  defer_stream(root, u"source", &source);
  put_stream(root, u"empty", "");
  IStorage* ole = create_storage(root, u"olestg");
  IStorage* gf = create_storage(root, u"gfstg");
  defer_stream(gf, u"gflookup", &lookup);
  IStorage* deeper = create_storage(gf, u"deeper");
  put_stream(deeper, u"last", "z");
  for (IStorage* s : {ole, gf, deeper}) s->lpVtbl->Release(s);

  IStream* held = nullptr;
  ASSERT_EQ(root->lpVtbl->OpenStream(root, u"source", nullptr, 0x10, 0, &held), S_OK);
  STATSTG d{};
  EXPECT_EQ(held->lpVtbl->Stat(held, &d, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(d.cbSize.LowPart, 3u);
  EXPECT_FALSE(gfStreamDefers(held)) << "a stream already left to a producer";
  Bytes written;
  uint32_t size = 0;
  bool unmade = true;
  auto take = [](void* context, const void* data, uint32_t count) {
    auto* out = static_cast<Bytes*>(context);
    out->insert(out->end(), (const uint8_t*)data, (const uint8_t*)data + count);
    return true;
  };
  EXPECT_TRUE(SXStgSaveTo(root, take, &written, &size, &unmade));
  EXPECT_FALSE(unmade);
  EXPECT_EQ(written, golden_tree());
  EXPECT_EQ(size, written.size());
  EXPECT_EQ(source.runs, 1);
  EXPECT_EQ(save(root), golden_tree());   /* counted, then written: made twice more */
  EXPECT_EQ(source.runs, 3);
  EXPECT_EQ(read_all(held), "abc");
  EXPECT_EQ(source.runs, 4);
  EXPECT_EQ(source.disposed, 1) << "held now: the producer is done with";
  EXPECT_EQ(save(root), golden_tree());
  EXPECT_EQ(source.runs, 4);
  held->lpVtbl->Release(held);
  EXPECT_EQ(lookup.disposed, 0);
  root->lpVtbl->Release(root);
  EXPECT_EQ(lookup.disposed, 1) << "the stream's end lets its producer go";
  EXPECT_EQ(lookup.runs, 5);

  /* streams that are not left to a producer: of a root that does not defer, holding bytes,
     of a child told to defer */
  IStorage* plain = build_tree();
  IStream* s = create_stream(plain, u"new", "");
  Producer refused{"no"};
  EXPECT_FALSE(gfStreamDefers(s));
  EXPECT_FALSE(gfStreamDefer(s, 2, Producer::produce, Producer::dispose, &refused));
  s->lpVtbl->Release(s);
  IStorage* child = nullptr;
  ASSERT_EQ(plain->lpVtbl->OpenStorage(plain, u"gfstg", nullptr, 0x10, nullptr, 0, &child), S_OK);
  SXStgDeferStreams(child);
  s = create_stream(child, u"new", "");
  EXPECT_FALSE(gfStreamDefer(s, 2, Producer::produce, Producer::dispose, &refused));
  s->lpVtbl->Release(s);
  child->lpVtbl->Release(child);
  plain->lpVtbl->Release(plain);
  IStorage* deferring = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &deferring), S_OK);
  SXStgDeferStreams(deferring);
  s = create_stream(deferring, u"full", "x");
  EXPECT_FALSE(gfStreamDefer(s, 2, Producer::produce, Producer::dispose, &refused));
  s->lpVtbl->Release(s);
  deferring->lpVtbl->Release(deferring);
  EXPECT_EQ(refused.runs + refused.disposed, 0);
}

/* A producer that fails or makes another count than its stream's size fails the save
 * (told apart from a writer that refused) and the read; none writes past its size. */
TEST(StorageContainer, AProducerThatMissesItsSizeFailsTheSave) {
  struct Case { const char* what; int extra; bool fail; bool refuse; bool unmade; };
  const Case cases[] = {
      {"made as sized, the writer refuses", 0, false, true, false},
      {"the producer fails", 0, true, false, true},
      {"one byte short", -1, false, false, true},
      {"one byte more", 1, false, false, true},
      {"many bytes more", 70000, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IStorage* root = nullptr;
    ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK);
    SXStgDeferStreams(root);
    Producer p{"abcdef", 4, c.extra, c.fail};
    defer_stream(root, u"made", &p);
    put_stream(root, u"after", "tail");
    struct Taken { size_t bytes = 0; bool refuse; } taken{0, c.refuse};
    auto take = [](void* context, const void*, uint32_t count) {
      auto* t = static_cast<Taken*>(context);
      t->bytes += count;
      return !t->refuse || t->bytes <= 110;   /* refused inside the stream's bytes */
    };
    uint32_t size = 1;
    bool unmade = !c.unmade;
    EXPECT_FALSE(SXStgSaveTo(root, take, &taken, &size, &unmade));
    EXPECT_EQ(unmade, c.unmade);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(save(root).empty(), c.unmade);
    IStream* s = nullptr;
    ASSERT_EQ(root->lpVtbl->OpenStream(root, u"made", nullptr, 0x10, 0, &s), S_OK);
    char piece[8];
    ULONG n = 0;
    for (int again = 0; again < 2; again++)
      EXPECT_EQ(s->lpVtbl->Read(s, piece, sizeof piece, &n), c.unmade ? E_FAIL : S_OK) << again;
    s->lpVtbl->Release(s);
    root->lpVtbl->Release(root);
    EXPECT_EQ(p.disposed, 1);
  }
}

TEST(StorageContainer, CutAnywhereOrBentBannerIsRefused) {
  Bytes golden = golden_tree();
  for (size_t cut = 0; cut < golden.size(); cut++) {
    IStorage* read = reinterpret_cast<IStorage*>(1);
    EXPECT_EQ(SXStgOpenFromBlob(golden.data(), (uint32_t)cut, nullptr, 0, nullptr, 0, &read), E_FAIL)
        << "cut at " << cut;
    EXPECT_EQ(read, nullptr);
  }
  struct Case { const char* what; size_t at; uint8_t value; };
  const Case cases[] = {
      {"banner count not twice its length", 0, 58},
      {"one banner character differs", 4 + 10, 'x'},
      {"odd name byte count", 4 + 60 + 4, 11},
      {"root name without its NUL", 4 + 60 + 4 + 4 + 8, 'x'},
      {"NUL inside a stream name", 4 + 60 + 4 + 4 + 10 + 4 + 4 + 4 + 2, 0},
      {"stream size past the end", 4 + 60 + 4 + 4 + 10 + 4 + 4 + 4 + 14 + 3, 0xFF},
  };
  for (const Case& c : cases) {
    Bytes bent = golden;
    bent[c.at] = c.value;
    IStorage* read = nullptr;
    EXPECT_EQ(SXStgOpenFromBlob(bent.data(), (uint32_t)bent.size(), nullptr, 0, nullptr, 0, &read), E_FAIL)
        << c.what;
  }
}

TEST(StorageContainer, NestingIsBounded) {
  for (int depth : {64, 65}) {
    Bytes b;
    banner(&b);
    storage(&b, 3, u"Temp", 1);
    for (int i = 0; i < depth; i++) storage(&b, 1, u"n", i + 1 < depth ? 1 : 0);
    stream(&b, u"leaf", "!");
    u32(&b, kEnd);
    IStorage* read = nullptr;
    HRESULT result = SXStgOpenFromBlob(b.data(), (uint32_t)b.size(), nullptr, 0, nullptr, 0, &read);
    EXPECT_EQ(result, depth <= 64 ? S_OK : E_FAIL) << depth;
    if (read) read->lpVtbl->Release(read);
  }
}

TEST(StorageContainer, StreamsRecreatedReadInPiecesAndAppended) {
  IStorage* root = nullptr;
  ASSERT_EQ(SXStgCreateMemory(u"mine", 0, 0, &root), S_OK);
  put_stream(root, u"a", "first");
  put_stream(root, u"b", "second");
  put_stream(root, u"a", "again");               /* moves to the end with the new content */
  Bytes expected;
  banner(&expected);
  storage(&expected, 3, u"mine", 0);
  stream(&expected, u"b", "second");
  stream(&expected, u"a", "again");
  u32(&expected, kEnd);
  EXPECT_EQ(save(root), expected);

  IStream* s = nullptr;
  ASSERT_EQ(root->lpVtbl->OpenStream(root, u"b", nullptr, 0x10, 0, &s), S_OK);
  char piece[4] = {};
  ULONG n = 0;
  EXPECT_EQ(s->lpVtbl->Read(s, piece, 4, &n), S_OK);
  EXPECT_EQ(std::string(piece, n), "seco");
  EXPECT_EQ(s->lpVtbl->Write(s, "!", 1, &n), S_OK);   /* appends whatever the position */
  EXPECT_EQ(read_all(s), "nd!");
  EXPECT_EQ(s->lpVtbl->Read(s, piece, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);                                   /* at the end: nothing */
  EXPECT_EQ(s->lpVtbl->Read(s, nullptr, 4, &n), STG_E_INVALIDPOINTER);
  STATSTG d{};
  EXPECT_EQ(s->lpVtbl->Stat(s, &d, 0), S_OK);
  EXPECT_EQ(d.type, (DWORD)STGTY_STREAM);
  EXPECT_EQ(d.cbSize.LowPart, 7u);
  EXPECT_EQ(narrow(d.pwcsName), "b");
  EXPECT_EQ(s->lpVtbl->Stat(s, &d, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(d.pwcsName, nullptr);
  EXPECT_EQ(s->lpVtbl->Seek(s, LARGE_INTEGER{0, 0}, 0, nullptr), E_NOTIMPL);
  EXPECT_EQ(s->lpVtbl->LockRegion(s, {}, {}, 0), STG_E_INVALIDFUNCTION);
  s->lpVtbl->Release(s);
  EXPECT_EQ(stream_text(root, u"b"), "second!") << "opened again: read from the start";

  /* A stream re-created while its caller still holds it lives on outside the tree. */
  IStream* held = create_stream(root, u"held", "old");
  put_stream(root, u"held", "new");
  EXPECT_EQ(read_all(held), "old");
  EXPECT_EQ(stream_text(root, u"held"), "new");
  held->lpVtbl->Release(held);

  STATSTG rd{};
  EXPECT_EQ(root->lpVtbl->Stat(root, &rd, 0), S_OK);
  EXPECT_EQ(rd.type, (DWORD)STGTY_LOCKBYTES);        /* 3: a memory root */
  EXPECT_EQ(narrow(rd.pwcsName), "mine");
  root->lpVtbl->Release(root);
  IStorage* temp = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &temp), S_OK);
  EXPECT_EQ(temp->lpVtbl->Stat(temp, &rd, 0), S_OK);
  EXPECT_EQ(narrow(rd.pwcsName), "Temp");
  temp->lpVtbl->Release(temp);
}

TEST(StorageContainer, OperationAnswers) {
  IStorage* root = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK);
  IStream* s = nullptr;
  IStorage* c = nullptr;
  void* object = nullptr;
  struct Case { const char* what; HRESULT got, expected; };
  const Case cases[] = {
      {"CreateStream NULL name", root->lpVtbl->CreateStream(root, nullptr, 0, 0, 0, &s), STG_E_INVALIDPARAMETER},
      {"CreateStream reserved", root->lpVtbl->CreateStream(root, u"x", 0, 1, 0, &s), STG_E_INVALIDPARAMETER},
      {"OpenStream missing", root->lpVtbl->OpenStream(root, u"x", nullptr, 0, 0, &s), STG_E_FILENOTFOUND},
      {"OpenStream NULL name", root->lpVtbl->OpenStream(root, nullptr, nullptr, 0, 0, &s), STG_E_INVALIDPARAMETER},
      {"CreateStorage NULL name", root->lpVtbl->CreateStorage(root, nullptr, 0, 0, 0, &c), STG_E_INVALIDNAME},
      {"OpenStorage missing", root->lpVtbl->OpenStorage(root, u"x", nullptr, 0, nullptr, 0, &c), STG_E_FILENOTFOUND},
      {"OpenStorage priority", root->lpVtbl->OpenStorage(root, u"x", root, 0, nullptr, 0, &c), STG_E_INVALIDPARAMETER},
      {"CopyTo itself", root->lpVtbl->CopyTo(root, 0, nullptr, nullptr, root), E_FAIL},
      {"Commit of a memory root", root->lpVtbl->Commit(root, 0), E_NOTIMPL},
      {"MoveElementTo", root->lpVtbl->MoveElementTo(root, u"x", root, u"y", 0), E_NOTIMPL},
      {"DestroyElement of no element", root->lpVtbl->DestroyElement(root, u"x"), STG_E_FILENOTFOUND},
      {"SetStateBits", root->lpVtbl->SetStateBits(root, 1, 1), S_OK},
      {"QueryInterface IStream", root->lpVtbl->QueryInterface(root, &IID_IStream, &object), E_NOTIMPL},
  };
  for (const Case& k : cases) EXPECT_EQ(k.got, k.expected) << k.what;
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(root->lpVtbl->QueryInterface(root, &IID_IStorage, &object), S_OK);
  EXPECT_EQ(object, root);
  root->lpVtbl->Release(root);                        /* the reference QueryInterface gave */
  IStorage* child = create_storage(root, u"child");
  EXPECT_EQ(child->lpVtbl->Commit(child, 0), E_FAIL);  /* below a root */
  EXPECT_EQ(child->lpVtbl->CopyTo(child, 0, nullptr, nullptr, root), S_OK);
  EXPECT_EQ(root->lpVtbl->CopyTo(root, 0, nullptr, nullptr, child), E_FAIL);  /* into itself */
  uint32_t size = 1;
  VM_HEAP heap = vm_heap_create(0);
  EXPECT_EQ(SXStgSaveToBlob(child, heap, 0, &size), nullptr);
  EXPECT_EQ(size, 0u);
  vm_heap_destroy(heap);
  const CLSID id = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(child->lpVtbl->SetClass(child, &id), S_OK);
  STATSTG d{};
  EXPECT_EQ(child->lpVtbl->Stat(child, &d, 0), S_OK);
  EXPECT_TRUE(IsEqualGUID(&d.clsid, &id));
  EXPECT_EQ(d.type, (DWORD)STGTY_STORAGE);
  child->lpVtbl->Release(child);
  root->lpVtbl->Release(root);
}

TEST(StorageContainer, CopyToReproducesTheTree) {
  IStorage* from = build_tree();
  IStorage* to = nullptr;
  ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &to), S_OK);
  EXPECT_EQ(from->lpVtbl->CopyTo(from, 0, nullptr, nullptr, to), S_OK);
  EXPECT_EQ(save(to), golden_tree());
  LPWSTR exclude[] = {nullptr};
  EXPECT_EQ(from->lpVtbl->CopyTo(from, 0, nullptr, exclude, to), STG_E_INVALIDPARAMETER);
  /* A stream's CopyTo takes from the start, whatever the read position. */
  IStream* source = nullptr;
  ASSERT_EQ(from->lpVtbl->OpenStream(from, u"source", nullptr, 0x10, 0, &source), S_OK);
  char one;
  ULONG n;
  source->lpVtbl->Read(source, &one, 1, &n);
  IStream* copy = create_stream(to, u"copy", "");
  ULARGE_INTEGER read{}, written{};
  EXPECT_EQ(source->lpVtbl->CopyTo(source, copy, ULARGE_INTEGER{2, 0}, &read, &written), S_OK);
  EXPECT_EQ(read.LowPart, 2u);
  EXPECT_EQ(written.LowPart, 2u);
  EXPECT_EQ(read_all(copy), "ab");
  copy->lpVtbl->Release(copy);
  source->lpVtbl->Release(source);
  from->lpVtbl->Release(from);
  to->lpVtbl->Release(to);
}

/* ---- File roots ------------------------------------------------------------------------------- */

/* A container file with streams on both sides of the size kept in the file until read (small
 * ones read with the records, large ones when first needed), one of them in a child, and
 * the large stream's bytes all different from their neighbours'. */
std::string pattern(size_t n, int seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; i++) out[i] = (char)((i * 7 + seed + i / 251) & 0xFF);
  return out;
}
Bytes large_container(uint32_t root_kind, std::u16string_view root_name) {
  Bytes b;
  banner(&b);
  storage(&b, root_kind, root_name, 1);
  stream(&b, u"source", pattern(200000, 1));
  stream(&b, u"small", "abc");
  stream(&b, u"object", pattern(70000, 2));
  storage(&b, 1, u"gfstg", 0);
  stream(&b, u"inner", pattern(65537, 3));
  u32(&b, kEnd);
  return b;
}
void write_bytes(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
}
/* The file's time of change set an hour back, so that any write after it changes it. */
void age(const std::string& path) {
  struct timespec times[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}
/* What a file root holds, as the blob of a memory root it is copied into. */
Bytes copied(IStorage* root) {
  IStorage* memory = nullptr;
  EXPECT_EQ(SXStgCreateMemory(nullptr, 0, 0, &memory), S_OK);
  EXPECT_EQ(root->lpVtbl->CopyTo(root, 0, nullptr, nullptr, memory), S_OK);
  Bytes out = save(memory);
  memory->lpVtbl->Release(memory);
  return out;
}

class StorageFile : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  const std::string dir = scratch.path.string();
  Bytes bytes_of(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  size_t files() const {
    std::string listing = "ls -A '" + dir + "' | wc -l > '" + dir + ".count'";
    std::system(listing.c_str());
    std::ifstream in(dir + ".count");
    size_t n = 0;
    in >> n;
    std::remove((dir + ".count").c_str());
    return n;
  }
};

TEST_F(StorageFile, CommitWritesTheContainerThatOpenReadsBack) {
  std::u16string file = widen(dir + "/saved.gfq");
  IStorage* root = nullptr;
  ASSERT_EQ(SXStgCreateDocfile(file.c_str(), 0x1012, 0, &root), S_OK);
  EXPECT_TRUE(bytes_of(dir + "/saved.gfq").empty());   /* made at once, empty until Commit */
  put_stream(root, u"source", "abc");
  EXPECT_EQ(root->lpVtbl->Commit(root, 0), S_OK);
  root->lpVtbl->Release(root);
  Bytes expected;
  banner(&expected);
  storage(&expected, 1, std::u16string_view(file), 0);
  stream(&expected, u"source", "abc");
  u32(&expected, kEnd);                                /* one end marker */
  EXPECT_EQ(bytes_of(dir + "/saved.gfq"), expected);
  EXPECT_EQ(files(), 1u);                              /* no temporary file left */

  /* Opened, changed and committed again: the file is written anew. */
  ASSERT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0x12, nullptr, 0, &root), S_OK);
  EXPECT_EQ(stream_text(root, u"source"), "abc");
  put_stream(root, u"object", "PGF");
  EXPECT_EQ(root->lpVtbl->Commit(root, 0), S_OK);
  root->lpVtbl->Release(root);
  ASSERT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0x20, nullptr, 0, &root), S_OK);
  EXPECT_EQ(stream_text(root, u"object"), "PGF");
  root->lpVtbl->Release(root);

  /* Missing file; a file that is not a container. */
  std::u16string missing = widen(dir + "/none.gfq");
  root = reinterpret_cast<IStorage*>(1);
  EXPECT_EQ(SXStgOpenStorage(missing.c_str(), nullptr, 0, nullptr, 0, &root), STG_E_FILENOTFOUND);
  EXPECT_EQ(root, nullptr);
  std::ofstream(dir + "/text.gfs") << "release 9;";
  std::u16string text = widen(dir + "/text.gfs");
  EXPECT_EQ(SXStgOpenStorage(text.c_str(), nullptr, 0, nullptr, 0, &root), E_FAIL);
}

/* Large streams are read from the file when first needed: in pieces, in place, by a copy, a
 * write or a Commit (also to the file's own name, before any was read). */
TEST_F(StorageFile, LargeStreamsComeFromTheFileWhenNeeded) {
  std::string path = dir + "/big.gfq";
  std::u16string file = widen(path);
  write_bytes(path, large_container(1, file));
  const Bytes as_memory = large_container(3, u"Temp");

  IStorage* root = nullptr;
  ASSERT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0x20, nullptr, 0, &root), S_OK);
  EXPECT_EQ(copied(root), as_memory);
  root->lpVtbl->Release(root);

  ASSERT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0x20, nullptr, 0, &root), S_OK);
  IStream* object = nullptr;
  ASSERT_EQ(root->lpVtbl->OpenStream(root, u"object", nullptr, 0x10, 0, &object), S_OK);
  uint32_t left = 0;
  const uint8_t* in_place = gfStreamReadInPlace(object, &left);
  ASSERT_NE(in_place, nullptr);
  EXPECT_EQ(std::string((const char*)in_place, left), pattern(70000, 2));
  object->lpVtbl->Release(object);
  EXPECT_EQ(stream_text(root, u"source"), pattern(200000, 1));   /* three bytes a read */
  EXPECT_EQ(stream_text(root, u"small"), "abc");
  IStorage* gf = nullptr;
  ASSERT_EQ(root->lpVtbl->OpenStorage(root, u"gfstg", nullptr, 0x10, nullptr, 0, &gf), S_OK);
  IStream* inner = nullptr;
  ASSERT_EQ(gf->lpVtbl->OpenStream(gf, u"inner", nullptr, 0x10, 0, &inner), S_OK);
  ULONG n = 0;
  EXPECT_EQ(inner->lpVtbl->Write(inner, "!", 1, &n), S_OK);     /* appends to the bytes read */
  EXPECT_EQ(read_all(inner), pattern(65537, 3) + "!");
  inner->lpVtbl->Release(inner);
  gf->lpVtbl->Release(gf);
  root->lpVtbl->Release(root);

  /* Opened and committed at once: the file's own bytes written anew; a stream replaced
     before it was read leaves it out. */
  ASSERT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0x12, nullptr, 0, &root), S_OK);
  EXPECT_EQ(root->lpVtbl->Commit(root, 0), S_OK);
  EXPECT_EQ(bytes_of(path), large_container(1, file));
  put_stream(root, u"source", "new");
  EXPECT_EQ(root->lpVtbl->Commit(root, 0), S_OK);
  root->lpVtbl->Release(root);
  ASSERT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0x20, nullptr, 0, &root), S_OK);
  EXPECT_EQ(stream_text(root, u"source"), "new");
  EXPECT_EQ(stream_text(root, u"object"), pattern(70000, 2));
  root->lpVtbl->Release(root);
  EXPECT_EQ(files(), 1u);

  /* Cut anywhere inside a large stream's bytes, or its size past the end: refused. */
  Bytes whole = large_container(1, file);
  for (size_t cut : {whole.size() - 1, whole.size() - 4, (size_t)200, whole.size() / 2}) {
    write_bytes(path, Bytes(whole.begin(), whole.begin() + (long)cut));
    root = reinterpret_cast<IStorage*>(1);
    EXPECT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0x20, nullptr, 0, &root), E_FAIL) << cut;
    EXPECT_EQ(root, nullptr);
  }
}

/* A stream still in its file reads only while the file holds what it held when opened: a
 * file cut, grown or written over no longer gives it (its reads, copies and Commit fail,
 * the process goes on); a file replaced by another under its name, or a container made
 * anew there, leaves the old bytes to the root that opened them. */
TEST_F(StorageFile, AStreamLeftInItsFileReadsOnlyWhatWasOpened) {
  std::string path = dir + "/big.gfq";
  std::u16string file = widen(path);
  const Bytes whole = large_container(1, file);
  struct Case {
    const char* what;
    void (*change)(const std::string& path, const Bytes& whole);
    bool reads;
  };
  const Case cases[] = {
      {"cut short", [](const std::string& p, const Bytes& w) { truncate(p.c_str(), (off_t)w.size() / 2); }, false},
      {"grown", [](const std::string& p, const Bytes&) { std::ofstream(p, std::ios::app) << "more"; }, false},
      {"written over at its size",
       [](const std::string& p, const Bytes& w) {
         Bytes other = w;
         other[other.size() - 100] ^= 0xFF;
         std::fstream out(p, std::ios::binary | std::ios::in | std::ios::out);
         out.write((const char*)other.data(), (std::streamsize)other.size());
       },
       false},
      {"replaced under its name",
       [](const std::string& p, const Bytes&) {
         write_bytes(p + ".new", Bytes(10, 'x'));
         std::rename((p + ".new").c_str(), p.c_str());
       },
       true},
      {"made anew as a container",
       [](const std::string& p, const Bytes&) {
         IStorage* made = nullptr;
         std::u16string name = widen(p);
         ASSERT_EQ(SXStgCreateDocfile(name.c_str(), 0x1012, 0, &made), S_OK);
         made->lpVtbl->Release(made);                  /* left empty */
       },
       true},
  };
  for (const Case& c : cases) {
    write_bytes(path, whole);
    age(path);
    IStorage* root = nullptr;
    ASSERT_EQ(SXStgOpenStorage(file.c_str(), nullptr, 0x12, nullptr, 0, &root), S_OK) << c.what;
    EXPECT_EQ(stream_text(root, u"small"), "abc") << c.what;   /* read with the records */
    c.change(path, whole);
    IStream* object = nullptr;
    ASSERT_EQ(root->lpVtbl->OpenStream(root, u"object", nullptr, 0x10, 0, &object), S_OK);
    char first[4] = {};
    ULONG n = 0;
    EXPECT_EQ(object->lpVtbl->Read(object, first, 4, &n), c.reads ? S_OK : E_FAIL) << c.what;
    EXPECT_EQ(object->lpVtbl->Read(object, first, 4, &n), c.reads ? S_OK : E_FAIL) << c.what << ", again";
    uint32_t left = 0;
    EXPECT_EQ(gfStreamReadInPlace(object, &left) != nullptr, c.reads) << c.what;
    object->lpVtbl->Release(object);
    if (c.reads) {
      EXPECT_EQ(copied(root), large_container(3, u"Temp")) << c.what;
    } else {
      IStorage* memory = nullptr;
      ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &memory), S_OK);
      EXPECT_EQ(root->lpVtbl->CopyTo(root, 0, nullptr, nullptr, memory), E_FAIL) << c.what;
      memory->lpVtbl->Release(memory);
      Bytes before = bytes_of(path);
      EXPECT_EQ(root->lpVtbl->Commit(root, 0), E_FAIL) << c.what;
      EXPECT_EQ(bytes_of(path), before) << c.what;        /* the file as it was */
      EXPECT_EQ(files(), 1u) << c.what;
    }
    root->lpVtbl->Release(root);
  }
}

/* A container opened from a descriptor reads as from its name, the root owning the
 * descriptor (closed with the root, once its large streams are read); a descriptor that is
 * not a container file open for reading is refused and closed. */
TEST_F(StorageFile, OpenedFromADescriptorAsFromItsName) {
  std::string path = dir + "/big.gfq";
  std::u16string file = widen(path);
  write_bytes(path, large_container(1, file));
  auto is_open = [](int fd) { return fcntl(fd, F_GETFD) != -1; };

  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  IStorage* root = nullptr;
  ASSERT_EQ(SXStgOpenStorageFile(fd, file.c_str(), &root), S_OK);
  EXPECT_TRUE(is_open(fd));                             /* large streams are still in it */
  EXPECT_EQ(copied(root), large_container(3, u"Temp"));
  EXPECT_FALSE(is_open(fd));                            /* all read: the file is closed */
  root->lpVtbl->Release(root);

  fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(SXStgOpenStorageFile(fd, file.c_str(), &root), S_OK);
  root->lpVtbl->Release(root);                          /* nothing read: closed with the root */
  EXPECT_FALSE(is_open(fd));

  std::ofstream(dir + "/text.gfs") << "release 9;";
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  close(pipe_ends[1]);
  struct Case {
    const char* what;
    int fd;
    HRESULT answer;
  };
  const Case cases[] = {
      {"written only", open(path.c_str(), O_WRONLY | O_CLOEXEC), STG_E_FILENOTFOUND},
      {"a pipe", pipe_ends[0], STG_E_FILENOTFOUND},
      {"a folder", open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), STG_E_FILENOTFOUND},
      {"not a container", open((dir + "/text.gfs").c_str(), O_RDONLY | O_CLOEXEC), E_FAIL},
      {"none", -1, STG_E_FILENOTFOUND},
  };
  for (const Case& c : cases) {
    root = reinterpret_cast<IStorage*>(1);
    EXPECT_EQ(SXStgOpenStorageFile(c.fd, file.c_str(), &root), c.answer) << c.what;
    EXPECT_EQ(root, nullptr) << c.what;
    if (c.fd >= 0) {
      EXPECT_FALSE(is_open(c.fd)) << c.what;
    }
  }
}

TEST_F(StorageFile, FailedCommitLeavesTheOldFile) {
  std::u16string saved = widen(dir + "/saved.gfq");
  IStorage* first_root = nullptr;
  ASSERT_EQ(SXStgCreateDocfile(saved.c_str(), 0, 0, &first_root), S_OK);
  put_stream(first_root, u"source", "abc");
  ASSERT_EQ(first_root->lpVtbl->Commit(first_root, 0), S_OK);
  Bytes before = bytes_of(dir + "/saved.gfq");
  /* The file system refuses files past 200 bytes: the write falls short. */
  put_stream(first_root, u"object", std::string(1000, 'x'));
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = {200, old_limit.rlim_max};
  setrlimit(RLIMIT_FSIZE, &small);
  HRESULT result = first_root->lpVtbl->Commit(first_root, 0);
  setrlimit(RLIMIT_FSIZE, &old_limit);
  EXPECT_EQ(result, E_FAIL);
  EXPECT_EQ(bytes_of(dir + "/saved.gfq"), before);
  EXPECT_EQ(files(), 1u);                              /* the new file is gone */
  first_root->lpVtbl->Release(first_root);

  std::system(("mkdir '" + dir + "/sub'").c_str());
  std::u16string file = widen(dir + "/sub/saved.gfq");
  IStorage* root = nullptr;
  ASSERT_EQ(SXStgCreateDocfile(file.c_str(), 0, 0, &root), S_OK);
  put_stream(root, u"source", "abc");
  std::system(("rm -rf '" + dir + "/sub'").c_str());  /* nowhere to write the new file */
  EXPECT_EQ(root->lpVtbl->Commit(root, 0), E_FAIL);
  root->lpVtbl->Release(root);

  /* A temporary container: a new file of its own in the temporary folder. */
  std::string old_tmp = getenv("TMPDIR") ? getenv("TMPDIR") : "";
  setenv("TMPDIR", dir.c_str(), 1);
  IStorage* first = nullptr;
  IStorage* second = nullptr;
  ASSERT_EQ(SXStgCreateDocfile(nullptr, 0, 0, &first), S_OK);
  ASSERT_EQ(SXStgCreateDocfile(nullptr, 0, 0, &second), S_OK);
  STATSTG a{}, b{};
  first->lpVtbl->Stat(first, &a, 0);
  second->lpVtbl->Stat(second, &b, 0);
  EXPECT_NE(narrow(a.pwcsName), narrow(b.pwcsName));
  EXPECT_EQ(narrow(a.pwcsName).rfind(dir + "/gfe", 0), 0u);
  EXPECT_EQ(files(), 3u);                              /* saved.gfq and the two */
  first->lpVtbl->Release(first);
  second->lpVtbl->Release(second);
  if (old_tmp.empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", old_tmp.c_str(), 1);
}

}  // namespace
