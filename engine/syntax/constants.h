/* constants.h - the index of the constant attributes a compile shares by their source texts,
 * and the look-up of an object statement's attribute value in it, inlined where the
 * statements read their values. Private to engine/syntax. */
#ifndef GF_SYNTAX_CONSTANTS_H
#define GF_SYNTAX_CONSTANTS_H

#include <string.h>

#include "syntax/syntax.h"

/*
** The constant attributes of a compile by their source texts, for sharing: an open-addressed
** table of the records, each slot with the hash of its record's text. Records are only
** added, so the slots of one text lie in one run in the order they were added (growing keeps
** each run's order); a look-up walks the run of its text and reads the fields of the records
** whose text it is, as they stand.
*/
struct GFConstantSlot {
  GFAttrValue* attribute;                 /* NULL: free */
  uint64_t head;                          /* the first four units of its source text */
  uint32_t code;                          /* hash of its kind and source text */
  uint32_t length;                        /* units of its source text */
};

struct GFConstantIndex {
  VM_HEAP heap;
  VM_GROUP group;
  GFConstantSlot* slots;
  uint32_t mask;                          /* slot count - 1 (a power of two) */
  uint32_t count;
};

/* A text as the index looks it up: its units, with its key (GFTextKey). */
struct GFConstantKey {
  const WCHAR* text;
  GFTextKey key;
};

/* The key of a kind and a text of length units. The first four units, packed into the
 * head, are compared without reading the record's text: most attribute values are that
 * short ("8", "512", "-10"). The code hashes the kind with the text, four units a step,
 * each step mixed by a multiply, then the whole mixed again so that every bit reaches the
 * low bits that pick the slot (texts of digits differ in few bits). Every look-up is for
 * one kind, so the records of one text under other kinds lie in other runs. */
[[gnu::always_inline]] inline GFConstantKey gfConstantKeyOf(const WCHAR* text, size_t length,
                                                          int kind) {
  const uint64_t m = 0xFF51AFD7ED558CCDull;
  uint64_t head;
  if (length >= 4) {
    memcpy(&head, text, sizeof head);
  } else {
    head = length ? text[0] : 0;
    if (length > 1) head |= (uint64_t)text[1] << 16;
    if (length > 2) head |= (uint64_t)text[2] << 32;
  }
  uint64_t h = (head ^ (0x9E3779B97F4A7C15ull * (uint64_t)(uint16_t)kind) ^ length) * m;
  h ^= h >> 32;
  size_t i = 4;
  for (; i + 4 <= length; i += 4) {
    uint64_t word;
    memcpy(&word, text + i, sizeof word);
    h = (h ^ word) * m;
    h ^= h >> 32;
  }
  if (i < length) {
    uint64_t word = text[i];
    if (i + 1 < length) word |= (uint64_t)text[i + 1] << 16;
    if (i + 2 < length) word |= (uint64_t)text[i + 2] << 32;
    h = (h ^ word) * m;
    h ^= h >> 32;
  }
  h ^= h >> 29;
  h *= 0xC4CEB9FE1A85EC53ull;
  return {text, {head, (uint32_t)(h ^ (h >> 32)), (uint32_t)length, (int16_t)kind}};
}

/* The source text of a record in a slot of the key's head and length equals the key's text
 * (the head is compared already). */
inline bool gfConstantSourceIs(const GFAttrValue* attribute, const WCHAR* text, uint32_t length) {
  const WCHAR* source = attribute->source;
  for (uint32_t i = 4; i < length; i++)
    if (source[i] != text[i]) return false;
  return true;
}

/* Calls match on each record of the key's kind and text, in the order they were added,
 * until it answers true; that record, or NULL. */
template <class Match>
[[gnu::always_inline]] inline GFAttrValue* gfConstantFindIn(const GFConstantIndex* index, const GFConstantKey& key, Match match) {
  const GFConstantSlot* slots = index->slots;
  const uint32_t mask = index->mask, code = key.key.code, length = key.key.length;
  const uint64_t head = key.key.head;
  const int16_t kind = key.key.kind;
  for (uint32_t i = code & mask; GFAttrValue* a = slots[i].attribute; i = (i + 1) & mask)
    if (slots[i].code == code && slots[i].head == head && slots[i].length == length &&
        a->kind == kind && (length <= 4 || gfConstantSourceIs(a, key.text, length)) && match(a))
      return a;
  return nullptr;
}

/*
** The constant attribute already made from the text as the kind (an integer also in the
** unit), or NULL. Only records without an expression part qualify: a text without one
** compiles to the same record whatever the symbols hold, so sharing it before compiling
** gives what compiling and then sharing would. The kinds are those can_share accepts. A
** display format is typed by its statement after it is read: the first format of the text
** of any type is answered, and gfTypeFormat finds or makes the one of the type.
*/
[[gnu::always_inline]] inline GFAttrValue* gfConstantFind(const GFParseContext* context,
                                                                const GFConstantKey& key,
                                                                int kind, int unit) {
  return gfConstantFindIn(context->constants, key, [kind, unit](const GFAttrValue* found) {
    if (found->expression || (found->flags & GF_ATTR_DEFERRED)) return false;
    if (kind == GF_ATTR_INT) return found->unit == unit;
    return kind == GF_ATTR_FORMAT || found->text_constant != nullptr;
  });
}

/* Whether the kind is one whose constants the index keeps. */
inline bool gfConstantIndexedKind(int kind) {
  return kind == GF_ATTR_INT || kind == GF_ATTR_STRING || kind == GF_ATTR_POINTER ||
         kind == GF_ATTR_FORMAT;
}

/* What an object statement makes of an attribute text that no shared record answered (key:
 * the key it was looked up by; kind -1: none): the text compiled, with the unit of an
 * integer, no constant kept for a number of any kind (nor for the numbers of a statement
 * list), and shared (a display format is shared once its statement types it). NULL for an
 * empty text, and with *error set on a failure. */
GFAttrValue* gfSyntaxCompileObjectAttr(GFParseContext* context, int* error, int kind, int unit,
                                       const WCHAR* text, GFTextKey key);

/* An attribute value of an object statement: its text of length units (a string value holds
 * no zero unit) as a record of the kind and unit. A constant text read before answers the
 * record made then, shared; any other text is gfSyntaxCompileObjectAttr's. Inline: most
 * values are answered by the look-up alone. */
[[gnu::always_inline]] inline GFAttrValue* gfSyntaxObjectAttrOf(GFParseContext* context,
                                                                int* error, int kind, int unit,
                                                                const WCHAR* text,
                                                                int32_t length) {
  GFTextKey key;
  key.kind = -1;
  if (context->constants && gfConstantIndexedKind(kind)) {
    GFConstantKey k = gfConstantKeyOf(text, (size_t)length, kind);
    if (GFAttrValue* attribute = gfConstantFind(context, k, kind, unit)) {
      if (kind != GF_ATTR_FORMAT) attribute->shared = 1;  /* a format is shared once typed */
      return attribute;
    }
    key = k.key;
  }
  return gfSyntaxCompileObjectAttr(context, error, kind, unit, text, key);
}

#endif
