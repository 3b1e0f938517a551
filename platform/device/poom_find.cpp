/* poom_find.cpp - the restriction language of Find (docs/poom-restrictions.md): a text is
 * parsed into a tree of comparisons joined by AND, OR and NOT, typed against the item
 * kind's properties, and matched against each item in code. A restriction never becomes
 * SQL; one that does not parse finds nothing. */
#include "poom_internal.h"

namespace poom {

enum class Cmp { kEq, kNe, kLt, kLe, kGt, kGe };

// The kind decides which fields count: operands for AND, OR and NOT, the rest for a comparison.
// The parser hands out only finished nodes, so a NOT that reaches matches has its one operand.
struct Restriction {
  enum Kind { kCompare, kAnd, kOr, kNot } kind = kCompare;
  /* AND and OR: every operand of one chain (a chain of any length stays one level deep, so
   * matching and freeing never recurse once per operand); NOT: its one operand */
  std::vector<std::shared_ptr<Restriction>> operands;
  /* a comparison */
  int key = 0;                  /* property key; 0 the Oid */
  // Taken from the property, not from how the literal looks; value.type is set to the same, so
  // matches can switch on this alone.
  Type type = kNone;
  Cmp cmp = Cmp::kEq;
  Value value;
};

namespace {

constexpr int kMaxDepth = 64;   /* parentheses and NOT nested, counted together */

// A recursive descent parser with one method per precedence level, all moving the same position p
// forward. Nothing backs up: the first failure sets failed, each level then returns null, and the
// whole parse is given up.
struct Parser {
  const std::u16string& s;
  int kind;
  size_t p = 0;
  int depth = 0;
  bool failed = false;

  void blanks() {
    while (p < s.size() && (s[p] == u' ' || s[p] == u'\t' || s[p] == u'\r' || s[p] == u'\n')) p++;
  }
  /* A keyword (case ignored) followed by something that cannot continue a word. */
  bool keyword(const char* word) {
    blanks();
    // Only the input is folded to upper case, so word must be given in capitals. p moves only on a
    // full match, which lets a caller try something else at the same place.
    size_t i = 0;
    for (; word[i]; i++) {
      if (p + i >= s.size()) return false;
      char16_t c = s[p + i];
      if (c >= u'a' && c <= u'z') c = (char16_t)(c - 32);
      if (c != (char16_t)word[i]) return false;
    }
    // Without this check a longer word such as ORDER would be read as OR. A bracket or blank may
    // follow, so NOT( and OID] are accepted.
    if (p + i < s.size()) {
      char16_t c = s[p + i];
      if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_') return false;
    }
    p += i;
    return true;
  }
  bool punct(char16_t c) {
    blanks();
    if (p < s.size() && s[p] == c) {
      p++;
      return true;
    }
    return false;
  }
  std::shared_ptr<Restriction> fail() {
    failed = true;
    return nullptr;
  }

  // OR binds loosest, then AND, then NOT: a OR b AND c becomes an OR of a and the AND of b and c.
  std::shared_ptr<Restriction> disjunction() { return chain(Restriction::kOr, "OR", &Parser::conjunction); }
  /* operand { word operand }: one node of node_kind holding every operand, or the lone operand */
  std::shared_ptr<Restriction> chain(Restriction::Kind node_kind, const char* word,
                                     std::shared_ptr<Restriction> (Parser::*operand)()) {
    auto first = (this->*operand)();
    if (failed || !keyword(word)) return failed ? nullptr : first;
    auto node = std::make_shared<Restriction>();
    node->kind = node_kind;
    node->operands.push_back(first);
    // A failed operand is pushed as null, but the node is then dropped by the return below, so no
    // null operand gets out.
    do node->operands.push_back((this->*operand)());
    while (!failed && keyword(word));
    return failed ? nullptr : node;
  }
  std::shared_ptr<Restriction> conjunction() {
    return chain(Restriction::kAnd, "AND", &Parser::unary);
  }
  std::shared_ptr<Restriction> unary() {
    if (failed) return nullptr;
    if (keyword("NOT")) {
      // depth is put back only on success; after a failure the parse is over and the count no
      // longer matters.
      if (++depth > kMaxDepth) return fail();
      auto node = std::make_shared<Restriction>();
      node->kind = Restriction::kNot;
      node->operands.push_back(unary());
      depth--;
      return failed ? nullptr : node;
    }
    if (punct(u'(')) {
      if (++depth > kMaxDepth) return fail();
      auto inner = disjunction();
      if (failed || !punct(u')')) return fail();
      depth--;
      return inner;
    }
    return comparison();
  }

  // Reads at most count_max digits and leaves the rest, so the caller's next check refuses a
  // longer run: [P1234] reads 123 and then misses its bracket. With at most four digits asked for,
  // v cannot overflow.
  bool digits(int count_min, int count_max, int* out) {
    int n = 0, v = 0;
    while (p < s.size() && s[p] >= u'0' && s[p] <= u'9' && n < count_max) v = v * 10 + (s[p++] - u'0'), n++;
    *out = v;
    return n >= count_min;
  }

  std::shared_ptr<Restriction> comparison() {
    auto node = std::make_shared<Restriction>();
    if (!punct(u'[')) return fail();
    if (keyword("OID")) {
      node->key = 0;
      node->type = kLong;
    } else {
      blanks();
      if (p >= s.size() || (s[p] != u'P' && s[p] != u'p')) return fail();
      p++;
      int key;
      if (!digits(1, 3, &key)) return fail();
      // The property's type chooses the literal accepted below, so a text property compared with a
      // bare number fails to parse.
      const Prop* prop = prop_of(kind, key);
      if (!prop) return fail();
      node->key = key;
      node->type = prop->type;
    }
    if (!punct(u']')) return fail();
    blanks();
    if (punct(u'=')) node->cmp = Cmp::kEq;
    else if (punct(u'<')) node->cmp = punct(u'>') ? Cmp::kNe : punct(u'=') ? Cmp::kLe : Cmp::kLt;
    else if (punct(u'>')) node->cmp = punct(u'=') ? Cmp::kGe : Cmp::kGt;
    else return fail();
    blanks();
    // text, number and date look at s[p] straight away and rely on this check that a character is
    // left.
    if (p >= s.size()) return fail();
    node->value.type = node->type;
    switch (node->type) {
      case kStr: if (!text(&node->value.text)) return fail(); break;
      case kDate: if (!date(&node->value.date)) return fail(); break;
      case kLong: case kBool: if (!number(&node->value.number)) return fail(); break;
      case kNone: return fail();
    }
    return node;
  }

  /* "text", a quote written twice */
  bool text(std::u16string* out) {
    if (s[p] != u'"') return false;
    for (p++; p < s.size(); p++) {
      if (s[p] == u'"') {
        if (p + 1 < s.size() && s[p + 1] == u'"') {
          out->push_back(u'"');
          p++;
          continue;
        }
        p++;
        return true;
      }
      out->push_back(s[p]);
    }
    return false;   /* no closing quote */
  }
  /* [-]digits, no fraction: the properties compared with numbers hold whole numbers */
  bool number(int32_t* out) {
    bool negative = s[p] == u'-';
    if (negative) p++;
    int64_t v = 0;
    size_t start = p;
    while (p < s.size() && s[p] >= u'0' && s[p] <= u'9') {
      v = v * 10 + (s[p++] - u'0');
      // Checked at every digit, so v cannot overflow however long the run. 2147483648 itself
      // passes here because a minus sign makes it the least int32_t; without the sign the later
      // check refuses it.
      if (v > 2147483648LL) return false;
    }
    // A number running straight into a point or a letter is refused whole: 12.5 and 12AND both
    // fail instead of stopping at 12.
    if (p == start || (p < s.size() && (s[p] == u'.' || (s[p] >= u'A' && s[p] <= u'z')))) return false;
    if (negative) v = -v;
    if (v > 2147483647LL) return false;
    *out = (int32_t)v;
    return true;
  }
  /* #YYYY-MM-DD[ HH:MM[:SS]]# */
  bool date(double* out) {
    if (s[p] != u'#') return false;
    p++;
    int y, mo, d, h = 0, mi = 0, se = 0;
    // Widths are fixed and no blanks are skipped between the parts, so 2004-1-05 is refused.
    if (!digits(4, 4, &y) || !punct_raw(u'-') || !digits(2, 2, &mo) || !punct_raw(u'-') || !digits(2, 2, &d))
      return false;
    if (p < s.size() && s[p] == u' ') {
      p++;
      if (!digits(2, 2, &h) || !punct_raw(u':') || !digits(2, 2, &mi)) return false;
      if (p < s.size() && s[p] == u':' && (p++, !digits(2, 2, &se))) return false;
    }
    if (!punct_raw(u'#')) return false;
    SYSTEMTIME t{};
    t.wYear = (WORD)y, t.wMonth = (WORD)mo, t.wDay = (WORD)d, t.wHour = (WORD)h, t.wMinute = (WORD)mi,
    t.wSecond = (WORD)se;
    // The conversion also judges the fields; when it returns zero the literal fails to parse.
    return SystemTimeToVariantTime(&t, out) != 0;
  }
  bool punct_raw(char16_t c) {
    if (p < s.size() && s[p] == c) {
      p++;
      return true;
    }
    return false;
  }
};

template <class T>
bool compare(Cmp cmp, T a, T b) {
  switch (cmp) {
    case Cmp::kEq: return a == b;
    case Cmp::kNe: return a != b;
    case Cmp::kLt: return a < b;
    case Cmp::kLe: return a <= b;
    case Cmp::kGt: return a > b;
    case Cmp::kGe: return a >= b;
  }
  return false;
}

}  // namespace

std::shared_ptr<Restriction> parse_restriction(const std::u16string& text, int kind) {
  // For kind 0 prop_of would look in the recurrence pattern's properties, which are not an item's.
  if (!kind) return nullptr;
  Parser parser{text, kind};
  auto tree = parser.disjunction();
  parser.blanks();
  // Text left over after a complete expression fails the whole restriction.
  if (parser.failed || !tree || parser.p != text.size()) return nullptr;
  return tree;
}

// Recursion follows the tree, whose depth the parser limits through kMaxDepth.
bool matches(const Restriction& r, const ItemData& item) {
  switch (r.kind) {
    case Restriction::kAnd:
      for (const auto& operand : r.operands)
        if (!matches(*operand, item)) return false;
      return true;
    case Restriction::kOr:
      for (const auto& operand : r.operands)
        if (matches(*operand, item)) return true;
      return false;
    case Restriction::kNot: return !matches(*r.operands[0], item);
    case Restriction::kCompare: break;
  }
  if (r.key == 0) return compare<int64_t>(r.cmp, item.oid, r.value.number);
  auto it = item.props.find(r.key);
  switch (r.type) {
    case kStr: {
      // A missing text compares as empty, so a comparison with "" also finds items that lack the
      // property. The sign of the caseless comparison is then tested against 0.
      const WCHAR* have = it == item.props.end() ? u"" : it->second.text.c_str();
      return compare(r.cmp, lstrcmpiW(have, r.value.text.c_str()), 0);
    }
    case kDate:
      // This holds for <> too, yet a NOT around the comparison turns the false into a match.
      if (it == item.props.end()) return false;   /* an item without the date matches no date */
      return compare(r.cmp, it->second.date, r.value.date);
    case kLong: return compare<int32_t>(r.cmp, it == item.props.end() ? 0 : it->second.number, r.value.number);
    case kBool:
      // Both sides are reduced to 0 or 1, so a literal of -1 or 5 means true just as 1 does.
      return compare<int32_t>(r.cmp, it != item.props.end() && it->second.number ? 1 : 0, r.value.number ? 1 : 0);
    case kNone: break;
  }
  return false;
}

}  // namespace poom

namespace poom {

namespace {

/* The oid range a restriction's matches lie in; [INT64_MIN, INT64_MAX] when it bounds none. */
void bounds_of(const Restriction& r, int64_t* first, int64_t* last) {
  *first = INT64_MIN;
  *last = INT64_MAX;
  switch (r.kind) {
    // Intersects the operands' ranges. Contradictory bounds leave first above last, as Oid > 5 AND
    // Oid < 3 gives 6 and 2, and find_from then reads nothing.
    case Restriction::kAnd:
      for (const auto& operand : r.operands) {
        int64_t f, l;
        bounds_of(*operand, &f, &l);
        if (f > *first) *first = f;
        if (l < *last) *last = l;
      }
      return;
    // Starts from an inverted range so that the first operand sets both ends, then widens to cover
    // each: Oid = 3 OR Oid = 9 gives 3 to 9. The Oids between are candidates that matches still
    // turns down.
    case Restriction::kOr: {
      *first = INT64_MAX;
      *last = INT64_MIN;
      for (const auto& operand : r.operands) {
        int64_t f, l;
        bounds_of(*operand, &f, &l);
        if (f < *first) *first = f;
        if (l > *last) *last = l;
      }
      return;
    }
    // Left wide, since what a NOT lets through need not be one range; a range too wide costs
    // reads, one too narrow would lose matches.
    case Restriction::kNot: return;
    case Restriction::kCompare: break;
  }
  if (r.key != 0) return;
  // Widened to 64 bits so that the n - 1 and n + 1 below cannot overflow at the ends of int32_t.
  int64_t n = r.value.number;
  switch (r.cmp) {
    case Cmp::kEq: *first = *last = n; break;
    case Cmp::kNe: break;
    case Cmp::kLt: *last = n - 1; break;
    case Cmp::kLe: *last = n; break;
    case Cmp::kGt: *first = n + 1; break;
    case Cmp::kGe: *first = n; break;
  }
}

}  // namespace

void oid_bounds(const Restriction& r, int64_t* first, int64_t* last) { bounds_of(r, first, last); }

bool names_key(const Restriction& r, int key) {
  if (r.kind == Restriction::kCompare) return r.key == key;
  for (const auto& operand : r.operands)
    if (names_key(*operand, key)) return true;
  return false;
}

}  // namespace poom
