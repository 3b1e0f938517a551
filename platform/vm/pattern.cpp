/* pattern.cpp - the match patterns of the expression language's MATCH function: a small
 * regular-expression language (anchors, any character, classes, escapes and the
 * quantifiers * + ? on single atoms) compiled into 16-bit codes and matched by
 * backtracking. See docs/patterns.md. */
#include <vector>

#include "qxvm25.h"

namespace {

/* Compiled codes; a quantifier code comes before the atom it repeats. */
enum : WCHAR {
  P_END = 0,     /* end of the pattern */
  P_BOL = 1,     /* '^' at the start: the match must begin at the start of the text */
  P_EOL = 2,     /* '$' at the end: the match must end at the end of the text */
  P_ANY = 3,     /* '.': any character */
  P_CHAR = 4,    /* followed by the character */
  P_CLASS = 5,   /* followed by 1 (set) or 2 (negated set), range count + 1, then low, high per range */
  P_STAR = 6,    /* next atom 0 or more times */
  P_PLUS = 7,    /* next atom 1 or more times */
  P_OPT = 8      /* next atom 0 or 1 time */
};

typedef std::vector<WCHAR> Code;

/* Reads a class after its '['; p ends after the ']'. False when unterminated or a range
 * runs backwards. */
bool compile_class(const WCHAR*& p, Code& code) {
  bool negated = *p == '^';
  if (negated) p++;
  std::vector<WCHAR> ranges;
  bool first = true;
  while (*p && (*p != ']' || first)) {
    first = false;
    WCHAR low = *p++;
    if (low == '\\') {
      if (!*p) return false;
      low = *p++;
    }
    WCHAR high = low;
    if (*p == '-' && p[1] && p[1] != ']') {
      p++;
      high = *p++;
      if (high == '\\') {
        if (!*p) return false;
        high = *p++;
      }
      if (high < low) return false;
    }
    ranges.push_back(low);
    ranges.push_back(high);
  }
  if (*p != ']' || ranges.empty() || ranges.size() / 2 + 1 > 0xFFFF) return false;
  p++;
  code.push_back(P_CLASS);
  code.push_back(negated ? 2 : 1);
  code.push_back((WCHAR)(ranges.size() / 2 + 1));
  code.insert(code.end(), ranges.begin(), ranges.end());
  return true;
}

/* Compiles the whole pattern; false when invalid. */
bool compile(const WCHAR* p, Code& code) {
  if (*p == '^') code.push_back(P_BOL), p++;
  while (*p) {
    if (*p == '$' && p[1] == 0) {
      code.push_back(P_EOL);
      break;
    }
    if (*p == '*' || *p == '+' || *p == '?') return false;   /* nothing to repeat */
    Code atom;
    WCHAR c = *p++;
    if (c == '.') {
      atom.push_back(P_ANY);
    } else if (c == '[') {
      if (!compile_class(p, atom)) return false;
    } else {
      if (c == '\\') {
        if (!*p) return false;
        c = *p++;
      }
      atom.push_back(P_CHAR);
      atom.push_back(c);
    }
    if (*p == '*' || *p == '+' || *p == '?') {
      code.push_back(*p == '*' ? P_STAR : *p == '+' ? P_PLUS : P_OPT);
      p++;
      if (*p == '*' || *p == '+' || *p == '?') return false;   /* a repeated quantifier */
    }
    code.insert(code.end(), atom.begin(), atom.end());
  }
  code.push_back(P_END);
  return true;
}

/* Whether the atom at c accepts character t (t not the end). */
bool atom_accepts(const WCHAR* c, WCHAR t) {
  switch (c[0]) {
    case P_ANY: return true;
    case P_CHAR: return c[1] == t;
    case P_CLASS: {
      bool in = false;
      for (int i = 0; i < c[2] - 1; i++)
        if (t >= c[3 + 2 * i] && t <= c[4 + 2 * i]) in = true;
      return in != (c[1] == 2);
    }
    default: return false;
  }
}

/* The code after the atom at c, or NULL when c is not an atom. */
const WCHAR* atom_end(const WCHAR* c) {
  switch (c[0]) {
    case P_ANY: return c + 1;
    case P_CHAR: return c[1] ? c + 2 : nullptr;
    case P_CLASS: return c[1] && c[2] ? c + 3 + 2 * (c[2] - 1) : nullptr;
    default: return nullptr;
  }
}

/* Whether the codes from c match the text from t on: 1 yes, 0 no, -1 bad codes. */
int match_here(const WCHAR* c, const WCHAR* t) {
  for (;;) {
    if (*c == P_END) return 1;
    if (*c == P_EOL) return *t == 0;
    WCHAR repeat = 0;
    if (*c == P_STAR || *c == P_PLUS || *c == P_OPT) repeat = *c++;
    const WCHAR* next = atom_end(c);
    if (!next) return -1;
    if (!repeat) {
      if (!*t || !atom_accepts(c, *t)) return 0;
      t++;
      c = next;
      continue;
    }
    int most = 0;                                    /* greedy: as many as accepted */
    while (t[most] && atom_accepts(c, t[most]) && !(repeat == P_OPT && most == 1)) most++;
    for (int k = most; k >= (repeat == P_PLUS ? 1 : 0); k--) {
      int r = match_here(next, t + k);
      if (r) return r;
    }
    return 0;
  }
}

}  // namespace

int vm_pattern_compile(WCHAR* out, const WCHAR* pattern, int maximum) {
  if (!out || !pattern) return VM_FORMAT_INVALID;
  Code code;
  if (!compile(pattern, code)) return VM_FORMAT_INVALID;
  if ((int)code.size() > maximum) return VM_FORMAT_SMALL;
  for (size_t i = 0; i < code.size(); i++) out[i] = code[i];
  return VM_FORMAT_OK;
}

int vm_pattern_match(const WCHAR* text, const WCHAR* compiled) {
  if (!text || !compiled) return 0;
  if (*compiled == P_BOL) return match_here(compiled + 1, text);
  for (const WCHAR* t = text;; t++) {
    int r = match_here(compiled, t);
    if (r) return r;
    if (!*t) return 0;
  }
}
