/* registry_store.cpp - reading, writing and listing the registry file (docs/registry.md).
 * Little-endian throughout; names are UTF-16 code units with their count in front. */
#include "registry_store.h"

#include <cstdio>
#include <cstring>

namespace registry {

// Turns registry bytes into a tree of keys and back, and lists a tree as text. read checks the
// magic, then hands one Reader to each root key in turn; its cursor moves through the nested keys
// by recursion. write_key puts out the fields in the order Reader::key takes them, so the two must
// change together. Both directions work on maps keyed by fold, which is why output comes in
// folded-name order whatever the order of the input.
static const char kMagic[8] = {'Q', 'X', 'R', 'E', 'G', '0', '1', '\n'};
static const char* const kRootNames[kRootCount] = {"HKCR", "HKCU", "HKLM", "HKU"};

// Only A to Z change, so "Run" and "RUN" share a map key while É and é stay distinct.
std::u16string fold(const std::u16string& name) {
  std::u16string out = name;
  for (char16_t& c : out)
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  return out;
}

namespace {

/* A cursor over the file's bytes: every take checks the room left first. */
struct Reader {
  const uint8_t* p;
  size_t left;
  std::string& why;

  bool fail(const char* reason) {
    // The first reason is kept, so callers can pass a failure up without overwriting it.
    if (why.empty()) why = reason;
    return false;
  }
  bool u32(uint32_t& v) {
    if (left < 4) return fail("the file ends inside a number");
    // Widening before the shift keeps a top byte of 0x80 or more out of the sign bit of an int.
    v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    p += 4, left -= 4;
    return true;
  }
  bool name(std::u16string& out, size_t max, bool allowEmpty) {
    uint32_t n;
    if (!u32(n)) return false;
    if (n > max) return fail("a name is too long");
    if (n == 0 && !allowEmpty) return fail("a key has no name");
    // Dividing left avoids overflow in n * 2 and comes before the resize: with 5 bytes left, n = 3
    // fails because 5 / 2 is 2.
    if (left / 2 < n) return fail("the file ends inside a name");
    out.resize(n);
    for (uint32_t i = 0; i < n; i++) {
      out[i] = char16_t(p[0] | p[1] << 8);
      if (out[i] == 0) return fail("a name holds a zero character");
      // allowEmpty also marks a value name, which may hold backslashes; in a key name one would be
      // confused with the path separator.
      if (out[i] == u'\\' && !allowEmpty) return fail("a key name holds a backslash");
      p += 2, left -= 2;
    }
    return true;
  }
  bool key(Key& k, int depth) {
    // Roots are depth 0, so a key 64 levels down is accepted and one at 65 fails; this bounds the
    // recursion.
    if (depth > kMaxDepth) return fail("keys are nested too deep");
    uint32_t values;
    if (!u32(values)) return false;
    /* A value takes at least 12 bytes: name length, type, data length. */
    if (values > left / 12) return fail("more values than the file can hold");
    for (uint32_t i = 0; i < values; i++) {
      Value v;
      uint32_t size;
      if (!name(v.name, kMaxValueName, true) || !u32(v.type) || !u32(size)) return false;
      if (size > kMaxData) return fail("a value's data is too large");
      if (size > left) return fail("the file ends inside a value's data");
      v.data.assign(p, p + size);
      p += size, left -= size;
      // fold has made its own string before emplace moves v, so the map key is intact.
      if (!k.values.emplace(fold(v.name), std::move(v)).second) return fail("a value name is repeated");
    }
    uint32_t keys;
    if (!u32(keys)) return false;
    /* A key takes at least 12 bytes: name length, value count, key count. */
    if (keys > left / 12) return fail("more keys than the file can hold");
    for (uint32_t i = 0; i < keys; i++) {
      Key sub;
      if (!name(sub.name, kMaxKeyName, false) || !key(sub, depth + 1)) return false;
      // Folded before sub is moved away; a repeated name is noticed only after its whole subtree
      // has been read.
      std::u16string folded = fold(sub.name);
      if (k.keys.count(folded)) return fail("a key name is repeated");
      k.keys.emplace(std::move(folded), std::move(sub));
    }
    return true;
  }
};

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; i++) out.push_back(uint8_t(v >> (8 * i)));
}

void put_name(std::vector<uint8_t>& out, const std::u16string& s) {
  put32(out, uint32_t(s.size()));
  for (char16_t c : s) out.push_back(uint8_t(c)), out.push_back(uint8_t(c >> 8));
}

// A key's own name is written by its parent, so root keys carry none in the file.
void write_key(std::vector<uint8_t>& out, const Key& k) {
  put32(out, uint32_t(k.values.size()));
  for (auto& [folded, v] : k.values) {
    put_name(out, v.name);
    put32(out, v.type);
    put32(out, uint32_t(v.data.size()));
    out.insert(out.end(), v.data.begin(), v.data.end());
  }
  put32(out, uint32_t(k.keys.size()));
  for (auto& [folded, sub] : k.keys) {
    put_name(out, sub.name);
    write_key(out, sub);
  }
}

/* Names are listed with their non-ASCII and control units as \uXXXX. */
void put_text(std::string& out, const std::u16string& s) {
  for (char16_t c : s) {
    // Quotes and backslashes are escaped too, so a bare backslash in a listing separates keys or
    // starts an escape.
    if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'"') {
      out += char(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", unsigned(c));
      out += buf;
    }
  }
}

void dump_key(std::string& out, const Key& k, const std::string& path) {
  out += "[" + path + "]\n";
  for (auto& [folded, v] : k.values) {
    out += "\"";
    put_text(out, v.name);
    char buf[16];
    std::snprintf(buf, sizeof buf, "\"=%u:", unsigned(v.type));
    out += buf;
    for (uint8_t b : v.data) {
      std::snprintf(buf, sizeof buf, "%02x", b);
      out += buf;
    }
    out += "\n";
  }
  for (auto& [folded, sub] : k.keys) {
    std::string name;
    put_text(name, sub.name);
    // path is already escaped, so only the new name goes through put_text.
    dump_key(out, sub, path + "\\" + name);
  }
}

}  // namespace

bool read(const uint8_t* data, size_t size, Tree& tree, std::string& why) {
  // Needed because fail keeps any reason already there.
  why.clear();
  tree = Tree{};
  Reader r{data, size, why};
  if (size < sizeof kMagic || std::memcmp(data, kMagic, sizeof kMagic) != 0)
    return r.fail("not a registry file (no \"QXREG01\" at its start)");
  r.p += sizeof kMagic, r.left -= sizeof kMagic;
  for (uint32_t i = 0; i < kRootCount; i++)
    if (!r.key(tree.roots[i], 0)) return false;
  if (r.left != 0) return r.fail("bytes follow the last root key");
  return true;
}

std::vector<uint8_t> write(const Tree& tree) {
  std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
  for (const Key& root : tree.roots) write_key(out, root);
  return out;
}

std::string dump(const Tree& tree) {
  std::string out;
  for (uint32_t i = 0; i < kRootCount; i++) dump_key(out, tree.roots[i], kRootNames[i]);
  return out;
}

}  // namespace registry
