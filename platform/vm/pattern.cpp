/* pattern.cpp - the match patterns of the expression language's MATCH function: a small
 * regular-expression language (anchors, any character, classes, escapes and the
 * quantifiers * + ? on single atoms) compiled into 16-bit codes and matched as a set of
 * states in one pass over the text. See docs/patterns.md. */
#include <algorithm>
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

/* One step of the pattern: an atom and how often it may come. A '+' is read as the atom
 * once and then the atom '*'. */
struct Step {
  const WCHAR* atom;
  bool repeats;                           /* '*': the atom again, or on to the next step */
  bool optional;                          /* '*' or '?': the step may be passed over */
};

/* The steps of the codes from c and whether they end in '$'; false for bad codes. */
bool read_steps(const WCHAR* c, std::vector<Step>* steps, bool* at_end) {
  *at_end = false;
  for (;;) {
    if (*c == P_END) return true;
    if (*c == P_EOL) return *at_end = true;
    WCHAR repeat = 0;
    if (*c == P_STAR || *c == P_PLUS || *c == P_OPT) repeat = *c++;
    const WCHAR* next = atom_end(c);
    if (!next) return false;
    if (repeat == P_PLUS) steps->push_back({c, false, false});
    steps->push_back({c, repeat == P_STAR || repeat == P_PLUS, repeat != 0});
    c = next;
  }
}

/* Adds state i and the states reached from it by passing over optional steps. */
void add_state(const std::vector<Step>& steps, std::vector<char>* set, size_t i) {
  for (; i <= steps.size() && !(*set)[i]; i++) {
    (*set)[i] = 1;
    if (i == steps.size() || !steps[i].optional) break;
  }
}

/*
** Whether the codes match the text: 1 yes, 0 no, -1 bad codes. The steps are followed as a
** set of states (state i: the steps before i are matched), all at once over the text, so
** the time is linear in the text times the pattern; the language has no back-references,
** so nothing needs a way back. Unless anchored, a new start is tried at every character.
*/
int match(const WCHAR* compiled, const WCHAR* text) {
  bool anchored = *compiled == P_BOL;
  std::vector<Step> steps;
  bool at_end = false;
  if (!read_steps(compiled + (anchored ? 1 : 0), &steps, &at_end)) return -1;
  size_t done = steps.size();
  std::vector<char> now(done + 1, 0), next(done + 1, 0);
  add_state(steps, &now, 0);
  for (const WCHAR* t = text;; t++) {
    if (now[done] && (!at_end || !*t)) return 1;
    if (!*t) return 0;
    std::fill(next.begin(), next.end(), 0);
    for (size_t i = 0; i < done; i++) {
      if (!now[i] || !atom_accepts(steps[i].atom, *t)) continue;
      add_state(steps, &next, steps[i].repeats ? i : i + 1);
      if (steps[i].repeats) add_state(steps, &next, i + 1);
    }
    if (!anchored) add_state(steps, &next, 0);
    now.swap(next);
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
  return match(compiled, text);
}
