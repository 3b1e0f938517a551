/* test_image_roundtrip.cpp - every example and fixture through its compiled image: compiled,
 * written, loaded back from the image's bytes, and the loaded control writes the same syntax
 * text as the compiled one; written twice, the same bytes; the tables the writer and the
 * loader walk are sound. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "api/host_support.h"
#include "expr/expr.h"
#include "store/image_io.h"
#include "model/model.h"
#include "model/objects.h"
#include "store/store.h"
#include "support/syntax_text.h"
#include "support/text.h"

namespace {

using Bytes = std::vector<uint8_t>;

std::vector<std::string> definitions() {
  std::vector<std::string> out;
  for (const char* dir : {QX_EXAMPLES, QX_FIXTURES, QX_FIXTURES "/syngen"})
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().extension() == ".gfs") out.push_back(entry.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

std::u16string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return widen(s.str());
}

/* The control's image, written through a storage stream and read back whole. */
Bytes image_of(GFControl* control, std::string* reason) {
  IStorage* root = nullptr;
  if (SXStgCreateMemory(nullptr, 0, 0, &root) != S_OK) return {};
  IStream* stream = nullptr;
  root->lpVtbl->CreateStream(root, u"object", 0x1012, 0, 0, &stream);
  Bytes out;
  {
    GFImageWriter writer(control->heap, u"test");
    writer.output = stream;
    if (gfSerializeRoot(&writer, control) && gfWriteObjectStream(&writer)) {
      STATSTG description;
      stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME);
      out.resize(description.cbSize.LowPart);
      LARGE_INTEGER zero{};
      stream->lpVtbl->Seek(stream, zero, 0, nullptr);
      ULONG read = 0;
      stream->lpVtbl->Read(stream, out.data(), (ULONG)out.size(), &read);
    }
    *reason = writer.reason;
  }
  stream->lpVtbl->Release(stream);
  root->lpVtbl->Release(root);
  return out;
}

TEST(ImageTables, MembersSitOnTheirFields) {
  const char* first = nullptr;
  EXPECT_EQ(gfImageSchemaFaults(&first), 0) << first;
}

/* Back-references resolve to the blocks the forward references name: each band's and each
 * object's neighbours point back at it, and each object names the band that holds it. */
void expect_links_agree(GFControl* control) {
  GFBand* first = control->header_band;
  while (first && first->prev) first = first->prev;
  std::vector<GFBand*> bands;
  for (GFBand* b = first; b; b = b->next) {
    if (b->next) {
      EXPECT_EQ(b->next->prev, b);
    }
    bands.push_back(b);
  }
  for (GFBand* b : {control->detail_band, control->footer_band, control->summary_band,
                    control->background_band, control->foreground_band})
    if (b) bands.push_back(b);
  for (GFGroup* g = control->groups; g; g = g->next) {
    if (g->next) {
      EXPECT_EQ(g->next->prev, g);
    }
    bands.push_back(&g->header);
    bands.push_back(&g->trailer);
  }
  for (GFBand* b : bands) {
    GFObject* last = nullptr;
    for (GFObject* o = b->first; o; o = o->next) {
      EXPECT_EQ(o->band, b);
      EXPECT_EQ(o->prev, last);
      last = o;
    }
    EXPECT_EQ(b->last, last);
  }
}

/* The control saved into a storage whose "source" does not compile, loaded back: only the
 * image can give the control. */
GFControl* through_storage(GFControl* control) {
  IStorage* root = nullptr;
  if (SXStgCreateMemory(nullptr, 0, 0, &root) != S_OK) return nullptr;
  GFControl* loaded = gfSaveStorage(root, u"not a definition", control) == 1 ? gfLoadStorage(root, nullptr) : nullptr;
  root->lpVtbl->Release(root);
  return loaded;
}

/* The image bytes as the "object" stream of a storage whose "source" does not compile, loaded
 * back twice (each load reads the stream from its start); the stream's bytes stay as they
 * were. NULL when a load fails or the two differ. */
GFControl* stored(const Bytes& image) {
  IStorage* root = nullptr;
  if (SXStgCreateMemory(nullptr, 0, 0, &root) != S_OK) return nullptr;
  GFControl* loaded = nullptr;
  IStream* source = nullptr;
  IStream* object = nullptr;
  ULONG written = 0;
  if (root->lpVtbl->CreateStream(root, u"source", 0x1012, 0, 0, &source) == S_OK &&
      source->lpVtbl->Write(source, u"nothing", 14, &written) == S_OK &&
      root->lpVtbl->CreateStream(root, u"object", 0x1012, 0, 0, &object) == S_OK &&
      object->lpVtbl->Write(object, image.data(), (ULONG)image.size(), &written) == S_OK) {
    GFControl* first = gfLoadStorage(root, nullptr);
    GFControl* second = gfLoadStorage(root, nullptr);
    ULONG read = 0;
    Bytes after(image.size());
    IStream* again = nullptr;
    bool same = first && second && syntax_of(first) == syntax_of(second) &&
                root->lpVtbl->OpenStream(root, u"object", nullptr, 0x10, 0, &again) == S_OK &&
                again->lpVtbl->Read(again, after.data(), (ULONG)after.size(), &read) == S_OK &&
                read == image.size() && after == image;
    if (again) again->lpVtbl->Release(again);
    gfFreeControl(second);
    if (same) loaded = first;
    else gfFreeControl(first);
  }
  if (object) object->lpVtbl->Release(object);
  if (source) source->lpVtbl->Release(source);
  root->lpVtbl->Release(root);
  return loaded;
}

/* The control saved as the entry "name.gfo" of a library file, loaded back by its name. */
GFControl* through_library(GFControl* control, const std::string& library) {
  std::u16string file = widen(library);
  if (gfSaveLibrary(control, file.c_str(), u"name.gfo") != 1) return nullptr;
  const WCHAR* names[] = {file.c_str()};
  return gfLoadLibrary(names, 1, u"name", nullptr);
}

TEST(ImageRoundTrip, EveryDefinitionLoadsToTheSameSyntax) {
  char pattern[] = "/tmp/qx_roundtrip.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::string library = std::string(pattern) + "/app.lib";
  for (const std::string& path : definitions()) {
    SCOPED_TRACE(path);
    std::u16string text = read_text(path);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {};
    GFControl* control = gfCompile((const WCHAR*)text.c_str(), error, nullptr);
    if (!control) continue;                        /* fixtures of compile errors */
    std::string reason;
    Bytes image = image_of(control, &reason);
    ASSERT_FALSE(image.empty()) << reason;
    EXPECT_EQ(image_of(control, &reason), image) << "a second write differs";
    /* Conformance: every record reached from record 1 by its kind, every field written as 0
     * is 0; the same image in the other byte order loads to the same syntax. */
    Bytes other = image;
    GFImageWalk walk;
    EXPECT_EQ(gfImageWalkRun(other.data(), other.size(), GF_WALK_TO_OTHER, &walk), 1) << walk.error;
    EXPECT_EQ(walk.reached, walk.count);
    EXPECT_EQ(walk.nonzero_written_zero, 0u);
    gfImageWalkFree(&walk);
    EXPECT_NE(other, image);
    /* A load reads the caller's bytes and leaves them as they were, in either order. */
    const Bytes other_before = other, image_before = image;
    GFControl* swapped = gfLoadMemorySized(other.data(), other.size());
    EXPECT_NE(swapped, nullptr);
    if (swapped) {
      EXPECT_EQ(syntax_of(swapped), syntax_of(control));
    }
    gfFreeControl(swapped);
    GFControl* loaded = gfLoadMemorySized(image.data(), image.size());
    EXPECT_NE(loaded, nullptr);
    EXPECT_EQ(other, other_before);
    EXPECT_EQ(image, image_before);
    std::string expected = syntax_of(control);
    if (loaded) {
      EXPECT_EQ(syntax_of(loaded), expected);
      expect_links_agree(loaded);
    }
    gfFreeControl(loaded);
    for (GFControl* again : {through_storage(control), through_library(control, library), stored(image),
                             stored(other)}) {
      EXPECT_NE(again, nullptr);
      if (again) {
        EXPECT_EQ(syntax_of(again), expected);
      }
      gfFreeControl(again);
    }
    gfFreeControl(control);
  }
  std::filesystem::remove_all(pattern);
}

/* Every dependency list of a control, each node as "object:column:flags" (the object by its
 * place among the control's objects), list by list. */
std::string dependents_of(GFControl* control) {
  std::vector<GFObject*> objects;
  gfForEachObject(control, &objects, [](GFControl*, GFObject* o, void* out) {
    static_cast<std::vector<GFObject*>*>(out)->push_back(o);
    return 0;
  }, 0);
  std::string out;
  auto list = [&](const char* name, const GFDependNode* n) {
    out += name;
    for (; n; n = n->next) {
      size_t at = std::find(objects.begin(), objects.end(), n->object) - objects.begin();
      out += " " + std::to_string(at) + ":" + std::to_string(n->column) + ":" + std::to_string(n->flags);
    }
    out += "\n";
  };
  list("page", control->page_dependents);
  list("timer", control->timer_dependents);
  list("current", control->current_row_dependents);
  if (GFTable* table = control->table) {
    list("rows", table->row_dependents);
    for (int c = 1; c < table->column_count; c++) list(("column " + std::to_string(c)).c_str(), table->columns[c].dependents);
  }
  return out;
}

/* The dependency lists a load makes are the compile's, node for node and in order, whether
 * the roots that read something are each held by one object, shared among objects, or held
 * by a font, a column or a group (the load walks only the objects that hold such roots when
 * it can tell which they are). */
TEST(ImageRoundTrip, LoadsMakeTheCompilesDependencyLists) {
  const std::string head =
      "release 9;\ngridform(units=0 processing=0)\nheader(height=40)\ndetail(height=60)\nsummary(height=40)\n"
      "table(column=(type=char(10) name=a dbname=\"a\") column=(type=long name=b dbname=\"b\")\n"
      "      column=(type=long name=c dbname=\"c\")\n"
      "      retrieve=\"SELECT a, b, c FROM t\")\n";
  const char* const bodies[] = {
      /* constants only */
      "column(band=detail id=1 x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=a)\n"
      "text(band=header text=\"A\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=t)\n",
      /* one expression in one object, column objects in the header and the detail */
      "column(band=header id=2 x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=b)\n"
      "compute(band=detail expression=\"b + c\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=s)\n"
      "column(band=detail id=1 x=\"1\tif(b > 0, 1, 2)\" y=\"2\" height=\"10\" width=\"20\" name=a)\n",
      /* one expression text in three objects: a root they share */
      "compute(band=detail expression=\"a + 'x'\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=s1)\n"
      "text(band=detail text=\"T\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=t)\n"
      "compute(band=detail expression=\"a + 'x'\" x=\"3\" y=\"2\" height=\"10\" width=\"20\" name=s2)\n"
      "compute(band=summary expression=\"a + 'x'\" x=\"5\" y=\"2\" height=\"10\" width=\"20\" name=s3)\n"
      "compute(band=summary expression=\"sum(b for all)\" x=\"5\" y=\"2\" height=\"10\" width=\"20\" name=s4)\n",
      /* expressions in a font, a colour shared by two objects, the clock, the current row */
      "text(band=detail text=\"A\" font.height=\"-10\tif(b > 1, -10, -12)\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=t1)\n"
      "text(band=detail text=\"B\" color=\"0\tif(c > 1, 255, 0)\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=t2)\n"
      "column(band=detail id=3 color=\"0\tif(c > 1, 255, 0)\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=c)\n"
      "compute(band=header expression=\"today()\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=d)\n"
      "compute(band=header expression=\"currentrow()\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=r)\n",
      /* a group whose header holds an expression of its own */
      "group(level=1 header.height=20 header.color=\"0\tif(b > 1, 255, 0)\" trailer.height=20 by=(\"a\"))\n"
      "column(band=header.1 id=1 x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=a)\n"
      "compute(band=trailer.1 expression=\"sum(b for group 1)\" x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=g)\n",
  };
  std::vector<std::u16string> sources;
  for (const char* body : bodies) sources.push_back(widen(head + body));
  /* a column's validation rule: read by the column's objects */
  std::string validated = head;
  validated.replace(validated.find("name=c dbname=\"c\""), 17, "name=c dbname=\"c\" validation=\"c > b\"");
  sources.push_back(widen(validated + bodies[0] + "column(band=detail id=3 x=\"1\" y=\"2\" height=\"10\" width=\"20\" name=c)\n"));
  const size_t made = sources.size();
  for (const std::string& path : definitions()) sources.push_back(read_text(path));
  for (size_t i = 0; i < sources.size(); i++) {
    const std::u16string& text = sources[i];
    SCOPED_TRACE(narrow(text.c_str()).substr(0, 400));
    WCHAR error[GF_ERROR_TEXT_SIZE] = {};
    GFControl* control = gfCompile((const WCHAR*)text.c_str(), error, nullptr);
    if (i < made) {
      ASSERT_NE(control, nullptr) << narrow(error);
    }
    if (!control) continue;                        /* fixtures of compile errors */
    std::string reason;
    Bytes image = image_of(control, &reason);
    ASSERT_FALSE(image.empty()) << reason;
    GFControl* loaded = gfLoadMemorySized(image.data(), image.size());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(dependents_of(loaded), dependents_of(control));
    gfFreeControl(loaded);
    gfFreeControl(control);
  }
}

/* The attribute roots of every object's place, size, visibility, tag and pointer, in
 * order: slot k of the answer is the first slot that holds the same root (roots a compile
 * shares among objects stay one root through an image, each object holding that one). */
std::vector<size_t> root_sharing(GFControl* control, size_t* most_held) {
  std::vector<GFAttrValue*> roots;
  gfForEachObject(control, &roots, [](GFControl*, GFObject* o, void* out) {
    for (GFAttrValue* r : {o->visible, o->tag, o->pointer, o->x, o->y, o->width, o->height})
      static_cast<std::vector<GFAttrValue*>*>(out)->push_back(r);
    return 0;
  }, 0);
  std::vector<size_t> first(roots.size());
  *most_held = 0;
  for (size_t k = 0; k < roots.size(); k++) {
    size_t held = 0;
    first[k] = k;
    for (size_t j = 0; j < roots.size(); j++)
      if (roots[k] && roots[j] == roots[k]) {
        if (j < first[k]) first[k] = j;
        held++;
      }
    if (held > *most_held) *most_held = held;
  }
  return first;
}

TEST(ImageRoundTrip, ObjectsHoldTheRootsTheirCompileShares) {
  size_t most = 0;                                 /* a root held three times and more: met */
  for (const std::string& path : definitions()) {
    SCOPED_TRACE(path);
    std::u16string text = read_text(path);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {};
    GFControl* control = gfCompile((const WCHAR*)text.c_str(), error, nullptr);
    if (!control) continue;
    std::string reason;
    Bytes image = image_of(control, &reason);
    GFControl* loaded = gfLoadMemorySized(image.data(), image.size());
    ASSERT_NE(loaded, nullptr);
    size_t compiled_most = 0, loaded_most = 0;
    EXPECT_EQ(root_sharing(loaded, &loaded_most), root_sharing(control, &compiled_most));
    most = std::max(most, loaded_most);
    gfFreeControl(loaded);
    gfFreeControl(control);
  }
  EXPECT_GE(most, 3u);
}

/* The cell field of crosstab functions and cell references sits on its field of the image
 * (the second word of a function, the word after the text of a cell reference) and loads
 * back, in either byte order. */
TEST(ImageRoundTrip, CrosstabCellsLoadBack) {
  const char16_t* text =
      u"release 9;\ntable(column=(type=number name=a dbname=\"a\"))\n"
      u"compute(band=detail name=c expression=\"crosstabsum(7) + crosstabavg(2, 3, 'sum(a for crosstab)')\" "
      u"x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n";
  GFControl* control = gfCompile(text, nullptr, nullptr);
  ASSERT_NE(control, nullptr);
  auto cells = [](GFControl* c) {
    const GFExprNode* sum = ((GFComputeObject*)c->detail_band->first)->expression->expression;
    const auto* add = static_cast<const GFExprBinary*>(sum);
    const auto* one = static_cast<const GFExprCrosstab*>(add->left);
    const auto* cell = static_cast<const GFExprCrosstab*>(add->right);
    return std::to_string(one->first) + ":" + std::to_string(one->cell) + " " + std::to_string(cell->first) +
           "," + std::to_string(cell->second) + "," + narrow(cell->text) + ":" + std::to_string(cell->cell);
  };
  gfExprSetCellIndex(control, ((GFComputeObject*)control->detail_band->first)->expression, 4);
  ASSERT_EQ(cells(control), "7:4 2,3,sum(a for crosstab):4");
  std::string reason;
  Bytes image = image_of(control, &reason);
  ASSERT_FALSE(image.empty()) << reason;
  Bytes other = image;
  GFImageWalk walk;
  ASSERT_EQ(gfImageWalkRun(other.data(), other.size(), GF_WALK_TO_OTHER, &walk), 1) << walk.error;
  gfImageWalkFree(&walk);
  for (Bytes* bytes : {&image, &other}) {
    GFControl* loaded = gfLoadMemorySized(bytes->data(), bytes->size());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(cells(loaded), cells(control));
    gfFreeControl(loaded);
  }
  gfFreeControl(control);
}

/* The first record of kind (and variant, -1 any) in an image: its offset, 0 when none. */
uint32_t record_at(Bytes image, int kind, int variant = -1) {
  GFImageWalk walk;
  uint32_t at = 0;
  if (gfImageWalkRun(image.data(), image.size(), GF_WALK_CHECK, &walk))
    for (uint32_t i = 0; i < walk.count && !at; i++)
      if (walk.records[i].kind == kind && (variant < 0 || walk.records[i].variant == variant))
        at = walk.records[i].offset;
  gfImageWalkFree(&walk);
  return at;
}

void put32(Bytes* image, uint32_t at, uint32_t value) {
  for (int i = 0; i < 4; i++) (*image)[at + i] = (uint8_t)(value >> (8 * i));
}
uint32_t get32(const Bytes& image, uint32_t at) {
  return image[at] | image[at + 1] << 8 | image[at + 2] << 16 | (uint32_t)image[at + 3] << 24;
}

/* Images that pass the walk but would make a control no compile makes: each is refused,
 * nothing left behind (found by the loader fuzz targets). */
TEST(ImageLoad, RefusesWhatNoCompileMakes) {
  std::u16string text = read_text(QX_FIXTURES "/corpus_columns.gfs");
  WCHAR error[GF_ERROR_TEXT_SIZE] = {};
  GFControl* control = gfCompile((const WCHAR*)text.c_str(), error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  std::string reason;
  const Bytes image = image_of(control, &reason);
  gfFreeControl(control);
  ASSERT_FALSE(image.empty()) << reason;
  uint32_t column = record_at(image, GF_IK_OBJECT, 1);
  uint32_t font = record_at(image, GF_IK_FONT);
  uint32_t binary = record_at(image, GF_IK_EXPR, 1);      /* the kind "<=": not a root */
  ASSERT_TRUE(column && font);
  struct Case {
    const char* what;
    void (*change)(Bytes* image, uint32_t column, uint32_t font, uint32_t binary);
  };
  const Case cases[] = {
      {"an object chain that comes back to its start",
       [](Bytes* m, uint32_t c, uint32_t, uint32_t) {
         uint32_t self = 0;                       /* the object's own number: its next names it */
         GFImageWalk walk;
         Bytes copy = *m;
         gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk);
         for (uint32_t i = 0; i < walk.count; i++)
           if (walk.records[i].offset == c) self = i + 1;
         gfImageWalkFree(&walk);
         put32(m, c, self);
       }},
      {"an edit-style word whose code is not the record's form",
       [](Bytes* m, uint32_t c, uint32_t, uint32_t) {
         uint32_t word = get32(*m, c + 40 + 56);
         if (get32(*m, c + 40 + 84)) put32(m, c + 40 + 56, (word & ~0xFFu) | ((word & 0xFF) == 4 ? 0x24 : 0x14));
         else put32(m, c + 40 + 56, (word & ~0xFFu) | 0x40);
       }},
      {"an expression that contains itself",
       [](Bytes* m, uint32_t, uint32_t, uint32_t) {
         GFImageWalk walk;
         Bytes copy = *m;
         gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk);
         for (uint32_t i = 0; i < walk.count; i++) {
           const GFImageRecord& r = walk.records[i];
           if (r.kind == GF_IK_EXPR && r.variant >= 34 && r.variant <= 43 && get32(*m, r.offset + 8)) {
             put32(m, r.offset + 8, i + 1);       /* the root's expression is the root */
             break;
           }
         }
         gfImageWalkFree(&walk);
       }},
      {"a text that two members name, each of which would free it",
       [](Bytes* m, uint32_t, uint32_t, uint32_t) {
         GFImageWalk walk;
         Bytes copy = *m;
         gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk);
         uint32_t first = 0;                      /* the source text of the first root */
         for (uint32_t i = 0; i < walk.count; i++) {
           const GFImageRecord& r = walk.records[i];
           if (r.kind != GF_IK_EXPR || r.variant < 34 || r.variant > 43 || !get32(*m, r.offset + 4)) continue;
           if (!first) {
             first = get32(*m, r.offset + 4);
           } else if (get32(*m, r.offset + 4) != first) {
             put32(m, r.offset + 4, first);
             break;
           }
         }
         gfImageWalkFree(&walk);
       }},
      {"an object name that is a record of another kind (the font)",
       [](Bytes* m, uint32_t c, uint32_t f, uint32_t) {
         GFImageWalk walk;
         Bytes copy = *m;
         gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk);
         for (uint32_t i = 0; i < walk.count; i++)
           if (walk.records[i].offset == f) put32(m, c + 8, i + 1);
         gfImageWalkFree(&walk);
       }},
      {"a chain of objects closed into a ring, each still naming its neighbours back",
       [](Bytes* m, uint32_t c, uint32_t, uint32_t) {
         GFImageWalk walk;
         Bytes copy = *m;
         gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk);
         auto offset = [&](uint32_t n) { return walk.records[n - 1].offset; };
         uint32_t self = 0;
         for (uint32_t i = 0; i < walk.count; i++)
           if (walk.records[i].offset == c) self = i + 1;
         uint32_t first = self, last = self;    /* the ends of the column object's chain */
         while (get32(*m, offset(first) + 4)) first = get32(*m, offset(first) + 4);
         while (get32(*m, offset(last))) last = get32(*m, offset(last));
         put32(m, offset(first) + 4, last);
         put32(m, offset(last), first);
         gfImageWalkFree(&walk);
       }},
      {"an object whose neighbour does not name it back",
       [](Bytes* m, uint32_t c, uint32_t, uint32_t) { put32(m, get32(*m, c + 4) ? c + 4 : c, 0); }},
      {"an attribute root two members name that is not marked shared",
       [](Bytes* m, uint32_t, uint32_t, uint32_t) {
         GFImageWalk walk;
         Bytes copy = *m;
         gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk);
         auto root = [&](uint32_t n) {
           return n && n <= walk.count && walk.records[n - 1].kind == GF_IK_EXPR &&
                  walk.records[n - 1].variant >= 34 && walk.records[n - 1].variant <= 43;
         };
         uint32_t alone = 0, other_at = 0;   /* an unshared integer root; a place naming another */
         for (uint32_t i = 0; i < walk.count && !(alone && other_at); i++) {
           const GFImageRecord& r = walk.records[i];
           if (r.kind == GF_IK_TEXT || r.kind == GF_IK_REF_TEXT) continue;
           const GFImageLayout* layout = gfImageLayout(r.kind, r.variant);
           for (uint16_t f = 0; layout && f < layout->field_count; f++) {
             const GFImageField& field = layout->fields[f];
             if (field.op != GF_IO_REF || field.arg != GF_IK_EXPR || field.offset + 4u > r.length) continue;
             uint32_t target = get32(*m, r.offset + field.offset);
             if (!root(target)) continue;
             const GFImageRecord& t = walk.records[target - 1];
             if (!alone && t.variant == 36 && get32(*m, t.offset + 12) >> 16 == 0) alone = target;
             else if (alone && target != alone && !other_at) other_at = r.offset + field.offset;
           }
         }
         gfImageWalkFree(&walk);
         if (alone && other_at) put32(m, other_at, alone);
       }},
      {"a column object naming no column of the table",
       [](Bytes* m, uint32_t c, uint32_t, uint32_t) { (*m)[c + 40 + 52] = 0x70; (*m)[c + 40 + 53] = 0x7F; }},
      {"a char column of a length no compile makes (the syntax writer wrote it less one)",
       [](Bytes* m, uint32_t, uint32_t, uint32_t) {
         uint32_t table = record_at(*m, GF_IK_TABLE);
         for (uint32_t c = 1; c < (*m)[table + 234]; c++)
           if ((*m)[table + 272 + 64 * c + 58] == GF_TYPE_CHAR) put32(m, table + 272 + 64 * c + 52, 0x80000000u);
       }},
      {"a font slot naming an expression node where a root belongs",
       [](Bytes* m, uint32_t, uint32_t f, uint32_t b) {
         GFImageWalk walk;
         Bytes copy = *m;
         gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk);
         for (uint32_t i = 0; i < walk.count; i++)
           if (b && walk.records[i].offset == b) put32(m, f, i + 1);
         gfImageWalkFree(&walk);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what).find("font slot") != std::string::npos && !binary) continue;
    Bytes changed = image;
    c.change(&changed, column, font, binary);
    EXPECT_NE(changed, image);
    EXPECT_EQ(gfLoadMemorySized(changed.data(), changed.size()), nullptr);
  }
  EXPECT_EQ(gfLoadMemory(image.data() + 1), nullptr);     /* no signature */
  /* A storage: an empty "object" compiles "source"; without "object" nothing loads. */
  for (bool with_object : {true, false}) {
    IStorage* root = nullptr;
    ASSERT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(root->lpVtbl->CreateStream(root, u"source", 0x1012, 0, 0, &stream), S_OK);
    stream->lpVtbl->Write(stream, text.data(), (ULONG)(text.size() * 2), nullptr);
    stream->lpVtbl->Release(stream);
    if (with_object) {
      ASSERT_EQ(root->lpVtbl->CreateStream(root, u"object", 0x1012, 0, 0, &stream), S_OK);
      stream->lpVtbl->Release(stream);
    }
    GFControl* loaded = gfLoadStorage(root, nullptr);
    EXPECT_EQ(loaded != nullptr, with_object);
    gfFreeControl(loaded);
    root->lpVtbl->Release(root);
  }
  EXPECT_EQ(gfLoadFile(), nullptr);
  EXPECT_EQ(gfSaveFile(), 0);
}

/* Aggregate lists no compile makes are refused: a list has one home, which grows it in
 * place of its old block (a second home would read the freed block), and holds aggregates
 * only (a result reference reads its entry as one). */
TEST(ImageLoad, RefusesAggregateListsNoCompileMakes) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {};
  GFControl* control = gfCompile(
      (const WCHAR*)u"release 9;\n"
      u"table(column=(type=number name=a dbname=\"a\"))\n"
      u"compute(band=summary name=total expression=\"sum(a for all)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n",
      error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  std::string reason;
  const Bytes image = image_of(control, &reason);
  gfFreeControl(control);
  ASSERT_FALSE(image.empty()) << reason;
  uint32_t root = record_at(image, GF_IK_CONTROL), table = record_at(image, GF_IK_TABLE);
  ASSERT_TRUE(root && table);
  uint32_t list = get32(image, table + 156);            /* the table's report list */
  ASSERT_NE(list, 0u);
  ASSERT_EQ(get32(image, root + 316), 0u);              /* no list of the object range */
  uint32_t attribute_root = 0;                         /* the number of a root record */
  GFImageWalk walk;
  Bytes copy = image;
  gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk);
  for (uint32_t i = 0; i < walk.count && !attribute_root; i++)
    if (walk.records[i].kind == GF_IK_EXPR && walk.records[i].variant >= 34 && walk.records[i].variant <= 43)
      attribute_root = i + 1;
  uint32_t list_at = walk.records[list - 1].offset;
  gfImageWalkFree(&walk);
  ASSERT_NE(attribute_root, 0u);
  Bytes two_homes = image, root_entry = image;
  put32(&two_homes, root + 316, list);
  put32(&root_entry, list_at + 4, attribute_root);     /* the first entry */
  for (const Bytes& changed : {two_homes, root_entry}) {
    GFControl* loaded = gfLoadMemorySized(changed.data(), changed.size());
    EXPECT_EQ(loaded, nullptr);
    gfFreeControl(loaded);
  }
  GFControl* loaded = gfLoadMemorySized(image.data(), image.size());
  EXPECT_NE(loaded, nullptr);
  gfFreeControl(loaded);
}

/* The XML export templates of a loaded control answer through their dispatch tables as the
 * compiled ones do: the links both ways, the usetemplate value cut at its TAB. */
TEST(ImageRoundTrip, TemplatesAnswerAfterALoad) {
  const char16_t* text =
      u"release 9; table(column=(type=number name=id dbname=\"id\"))\n"
      u"export.xml(usetemplate=\"b\tmore\" template=(name=\"a\" xml=\"<a/>\") "
      u"template=(name=\"b\" xml=\"<b/>\") template=(name=\"c\" xml=\"<c/>\"))";
  WCHAR error[GF_ERROR_TEXT_SIZE] = {};
  GFControl* control = gfCompile((const WCHAR*)text, error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  std::string reason;
  Bytes image = image_of(control, &reason);
  ASSERT_FALSE(image.empty()) << reason;
  for (GFControl* c : {control, gfLoadMemorySized(image.data(), image.size())}) {
    ASSERT_NE(c, nullptr);
    IGF_DataTemplateList* list = gfDataTemplateList(c);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->lpVtbl->GetHeadList(list), list);
    EXPECT_EQ(narrow(list->lpVtbl->GetUseTemplate(list)), "b");
    EXPECT_EQ(narrow(list->lpVtbl->GetUseTemplateTail(list)), "more");
    IGF_ExportDataXMLTemplate* first = list->lpVtbl->GetFirstTemplate(list);
    ASSERT_NE(first, nullptr);
    IGF_ExportDataXMLTemplate* last = first->lpVtbl->FindTemplate(first, u"C");
    ASSERT_NE(last, nullptr);
    std::string back;
    for (IGF_ExportDataXMLTemplate* t = last; t; t = t->lpVtbl->GetPrevious(t))
      back += narrow(t->lpVtbl->GetName(t)) + narrow(t->lpVtbl->GetXml(t));
    EXPECT_EQ(back, "c<c/>b<b/>a<a/>");
    last->lpVtbl->Remove(last);           /* a template of the control's heap */
    EXPECT_EQ(first->lpVtbl->FindTemplate(first, u"c"), nullptr);
    gfFreeControl(c);
  }
}

}  // namespace

/* The image with every expression record cut to the format's size for its kind, as an
 * image whose nodes carry none of our own fields after it. */
static Bytes cut_nodes_to_format_size(const Bytes& image, int* cut) {
  GFImageWalk walk;
  Bytes copy = image, out(image.begin(), image.begin() + GF_IMAGE_HEADER);
  *cut = 0;
  if (gfImageWalkRun(copy.data(), copy.size(), GF_WALK_CHECK, &walk))
    for (uint32_t i = 0; i < walk.count; i++) {
      const GFImageRecord& r = walk.records[i];
      uint32_t length = r.length;
      const GFImageLayout* layout = r.kind == GF_IK_EXPR ? gfImageLayout(GF_IK_EXPR, r.variant) : nullptr;
      if (layout && layout->count_at < 0 && length > layout->size) {
        length = layout->size;
        ++*cut;
      }
      Bytes word(4);
      put32(&word, 0, length);
      out.insert(out.end(), word.begin(), word.end());
      out.insert(out.end(), image.begin() + r.offset, image.begin() + r.offset + length);
    }
  gfImageWalkFree(&walk);
  return out;
}

/* A record as long as the format's size for its kind (no fields of ours after it) loads,
 * the fields it holds filled and ours read as 0: the loader fills such a record member by
 * member, never past its end. */
TEST(ImageLoad, ShortRecordsKeepWhatTheyHold) {
  std::u16string text = read_text(QX_EXAMPLES "/employees.gfs");
  WCHAR error[GF_ERROR_TEXT_SIZE] = {};
  GFControl* control = gfCompile((const WCHAR*)text.c_str(), error, nullptr);
  ASSERT_NE(control, nullptr);
  std::string reason;
  Bytes image = image_of(control, &reason);
  ASSERT_FALSE(image.empty()) << reason;
  int cut = 0;
  Bytes short_image = cut_nodes_to_format_size(image, &cut);
  EXPECT_GT(cut, 10);
  GFControl* loaded = gfLoadMemorySized(short_image.data(), short_image.size());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(syntax_of(loaded), syntax_of(control));
  gfFreeControl(loaded);
  gfFreeControl(control);
}

/* An object's stored rectangle list (a text its record names at 36) is parsed at load; an
 * OLE object's data come from the entry of the definition's companion that its binary index
 * names, and a companion that ends first leaves it without data. */
TEST(ImageLoad, RectangleListsAndOleDataFromTheCompanion) {
  std::u16string text = read_text(QX_FIXTURES "/corpus_objects.gfs");   /* ole binaryindex=2 */
  WCHAR error[GF_ERROR_TEXT_SIZE] = {};
  GFControl* control = gfCompile((const WCHAR*)text.c_str(), error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  std::string reason;
  Bytes image = image_of(control, &reason);
  gfFreeControl(control);
  ASSERT_FALSE(image.empty()) << reason;
  /* A text record appended, named by the ole object's rectangle list word. */
  uint32_t ole = record_at(image, GF_IK_OBJECT, GF_OBJ_OLE);
  ASSERT_NE(ole, 0u);
  uint32_t number = get32(image, 8) + 1;
  put32(&image, 8, number);
  put32(&image, ole + 36, number);
  std::u16string rects = u"x 7 96 -12 30";                       /* height missing: 0 */
  Bytes word(4);
  put32(&word, 0, 2 * (uint32_t)(rects.size() + 1));
  image.insert(image.end(), word.begin(), word.end());
  for (char16_t c : rects + u'\0') image.insert(image.end(), {(uint8_t)c, (uint8_t)(c >> 8)});

  struct Case {
    const char* name;
    std::string companion;
    const char* data;                                            /* NULL: none */
  } cases[] = {
      {"entry 2 after an entry of 3", std::string("\3\0\0\0xxxx123456\4\0\0\0yyyyDATAdata", 30), "DATA"},
      {"the companion ends inside entry 2", std::string("\3\0\0\0xxxx123456\11\0\0\0yyyyDATA", 26), nullptr},
      {"the companion ends before entry 2", std::string("\3\0\0\0xxxx123", 11), nullptr},
  };
  char pattern[] = "/tmp/qx_companion.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  std::u16string file = widen(std::string(pattern) + "/app.lib");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VmLibrary* library = vm_lib_open(nullptr, file.c_str(), VM_LIB_WRITE, 0);
    ASSERT_NE(library, nullptr);
    for (auto [entry, bytes] : {std::pair{u"objs.gfo", std::string(image.begin(), image.end())},
                                std::pair{u"objs.bin", c.companion}}) {
      ASSERT_EQ(vm_lib_entry_open(library, entry, VM_LIB_WRITE, 0), 0);
      vm_lib_entry_write(library, bytes.data(), (uint32_t)bytes.size());
      vm_lib_entry_close(library);
    }
    ASSERT_EQ(vm_lib_close(library), 1);
    const WCHAR* names[] = {file.c_str()};
    GFControl* loaded = gfLoadLibrary(names, 1, u"objs", nullptr);
    ASSERT_NE(loaded, nullptr);
    auto* object = (GFOleObject*)gfForEachObject(loaded, nullptr, gfAlwaysTrue, GF_OBJ_OLE);
    ASSERT_NE(object, nullptr);
    if (c.data) {
      ASSERT_NE(object->data, nullptr);
      EXPECT_EQ(std::string((const char*)object->data->bytes, object->data->size), c.data);
    } else {
      EXPECT_EQ(object->data, nullptr);
    }
    const GFRectEntry* r = object->view_rects;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, 7);
    EXPECT_EQ(r->x, gfConvertUnits(96, 3));
    EXPECT_EQ(r->y, gfConvertUnits(-12, 4));
    EXPECT_EQ(r->width, gfConvertUnits(30, 3));
    EXPECT_EQ(r->height, 0);
    EXPECT_EQ(r->next, nullptr);
    gfFreeControl(loaded);
  }
  std::filesystem::remove_all(pattern);
}
