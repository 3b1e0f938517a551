/* attr_doc.cpp - renders the descriptor rows as the Markdown tables of the object-syntax
 * page: keyword, value form (with kind and unit), default, when the writer writes it, and
 * what Describe, Modify and the statement do with it beyond that. */
#include "attr_doc.h"

#include <limits.h>

#include <deque>
#include <map>
#include <vector>

#include "expr/expr.h"
#include "model/model.h"
#include "support/text.h"
#include "syntax/attr_tables.h"

namespace docs {
namespace {

/* A table to render: its rows and the keyword table their ids and aliases come from. */
struct Source {
  const GFAttrTable* table;
  const GFKeywordEntry* keywords;
  int16_t keyword_count;
  bool own_code = false;                  /* a group its row does not write: the column
                                             statement's edit-style code writes its rows */
};

std::string code(const std::string& text) { return "`" + text + "`"; }

std::string name_of(const GFAttrDesc& row) { return row.name ? narrow(row.name) : ""; }

/* The keyword of the keyword table with id that is not the row's own name. */
std::string alias_text(const GFAttrDesc& row, const Source& source) {
  if (row.alias < 0 || !source.keywords) return "";
  std::u16string own = row.name ? row.name : u"";
  for (int16_t i = 0; i < source.keyword_count; i++) {
    const GFKeywordEntry& entry = source.keywords[i];
    if (entry.id == row.alias && lstrcmpiW(entry.keyword, own.c_str()) != 0) {
      std::string word = narrow(entry.keyword);
      for (char& c : word) c = (char)tolower((unsigned char)c);
      return word;
    }
  }
  return "";
}

std::string range_text(const GFAttrDesc& row) {
  if (row.min == INT_MIN && row.max == INT_MAX) return "";
  if (row.max == INT_MAX) return " from " + std::to_string(row.min);
  return " " + std::to_string(row.min) + " to " + std::to_string(row.max);
}

/* What a quoted attribute of the kind holds. */
std::string kind_text(const GFAttrDesc& row) {
  std::string unit = row.unit == GF_UNIT_HORIZONTAL ? " (horizontal units)"
                     : row.unit == GF_UNIT_VERTICAL ? " (vertical units)"
                                                    : "";
  switch (row.kind) {
    case GF_ATTR_INT: return "\"integer\"" + unit;
    case GF_ATTR_STRING: return "\"text\"";
    case GF_ATTR_BOOL: return "\"boolean\"";
    case GF_ATTR_FORMAT: return "\"display format\"";
    case GF_ATTR_POINTER: return "\"pointer\"";
    case GF_ATTR_NUMBER: return "\"number expression\"";
    case GF_ATTR_DATETIME: return "\"datetime\"";
    case GF_ATTR_ANY: return "\"expression\"";
    case GF_EK_STATEMENT_LIST: return "\"expression, ...\"";
    default: return "\"kind " + std::to_string(row.kind) + "\"";
  }
}

bool is_group(const GFAttrDesc& row) { return row.rows != nullptr; }

/* The words of a value list, as "a, b or c"; a word that reads as an earlier word's value
 * is named as read only. */
std::string choice_text(const GFAttrDesc& row) {
  std::vector<std::string> written, read;
  for (int16_t i = 0; i < row.word_count; i++) {
    bool first = true;
    for (int16_t k = 0; k < i; k++) first = first && row.words[k].value != row.words[i].value;
    (first ? written : read).push_back(narrow(row.words[i].word));
  }
  std::string text;
  for (size_t i = 0; i < written.size(); i++)
    text += (i == 0 ? "" : i + 1 == written.size() ? " or " : ", ") + written[i];
  for (const std::string& word : read) text += " (" + word + " is read too)";
  return text;
}

std::string value_text(const GFAttrDesc& row) {
  switch (row.form) {
    case GF_AF_ATTR: return kind_text(row);
    case GF_AF_INT: return "integer" + range_text(row);
    case GF_AF_LIMIT: return "integer (above 32000 kept as 32000)";
    case GF_AF_BOOL: return "yes/no";
    case GF_AF_CASE: return "any, upper or lower";
    case GF_AF_NAME: return "name";
    case GF_AF_WORD: return "name (case kept)";
    case GF_AF_TEXT: return "quoted text";
    case GF_AF_CHOICE: return choice_text(row);
    case GF_AF_BAND: return "band name";
    case GF_AF_SLIDE: return "slide word";
    case GF_AF_NEST: return "nest-argument list";
    case GF_AF_HOOK: return "read by the statement (see the text)";
    case GF_AF_NONE: break;
  }
  if (row.store == GF_AS_PTR && row.write == GF_AW_ATTR) return "\"…\" (read with its group)";
  if (row.write == GF_AW_NEVER && row.answer == GF_AA_HOOK) return "— (Describe only)";
  return "— (set by other keywords)";
}

/* A flag read as an integer (any nonzero value sets it) shows its default as a number. */
bool is_yes_no(const GFAttrDesc& row) {
  if (row.form == GF_AF_INT) return false;
  return row.form == GF_AF_BOOL || row.store == GF_AS_FLAG16 || row.store == GF_AS_FLAG32;
}

std::string default_text(const GFAttrDesc& row) {
  if (row.form == GF_AF_ATTR || row.form == GF_AF_TEXT || row.form == GF_AF_NAME ||
      row.form == GF_AF_WORD || row.store == GF_AS_PTR)
    return "not set";
  if (is_yes_no(row)) return row.dflt == 0 ? "no" : row.dflt == 1 ? "yes" : "by style";
  if (row.store == GF_AS_NONE) return "";
  if (row.dflt == GF_COLOR_NOT_SET) return "not set";
  if (row.form == GF_AF_CHOICE)
    if (const WCHAR* word = gfAttrWordOf(&row, row.dflt)) return narrow(word);
  return std::to_string(row.dflt);
}

std::string gate_text(GFAttrGate gate) {
  switch (gate) {
    case GF_AG_ALWAYS: return "";
    case GF_AG_GRID: return ", grid and crosstab styles";
    case GF_AG_LABEL: return ", label style";
    case GF_AG_NOT_LABEL: return ", not the label style";
    case GF_AG_RICHTEXT: return ", rich-text style";
    case GF_AG_PRINT_COLUMNS: return ", when print.columns > 1";
    case GF_AG_ROWS_PER_DETAIL: return ", when rows_per_detail is not 1";
  }
  return "";
}

/* own_code: the row is written by the edit-style code of the column writer, whatever its
 * own rule says. */
std::string written_text(const GFAttrDesc& row, bool own_code) {
  std::string rule;
  switch (row.write) {
    case GF_AW_NEVER: return own_code ? "with its edit style" : "never";
    case GF_AW_ATTR: case GF_AW_TEXT: case GF_AW_RAW: rule = "when set"; break;
    case GF_AW_ATTR_ALWAYS: case GF_AW_TEXT_ALWAYS: case GF_AW_INT: case GF_AW_YESNO:
      rule = "always";
      break;
    case GF_AW_INT_CHANGED: rule = "when not the default"; break;
    case GF_AW_YES: rule = "as yes, when on"; break;
    case GF_AW_NO: rule = "as no, when off"; break;
    case GF_AW_ONE: rule = "as 1, when on"; break;
    case GF_AW_CHOICE: rule = "always, as its word"; break;
    case GF_AW_GROUP: rule = "as its rows"; break;
    case GF_AW_HOOK: rule = "by its own rule"; break;
  }
  return rule + gate_text(row.gate);
}

std::string notes_text(const GFAttrDesc& row, const Source& source) {
  std::vector<std::string> notes;
  std::string alias = alias_text(row, source);
  if (!alias.empty()) notes.push_back("also read as " + code(alias));
  bool rich = (row.effect & GF_AE_RICH_ONLY) || row.answer == GF_AA_RICH_FLAG ||
              row.answer == GF_AA_RICH_YESNO || row.answer == GF_AA_RICH_NUMBER ||
              row.record == GF_AR_RICHTEXT;
  if (rich) notes.push_back("rich-text Gridforms");
  std::string out;
  for (const std::string& n : notes) out += (out.empty() ? "" : "; ") + n;
  return out;
}

/* "|" inside a cell would end it. */
std::string cell(std::string text) {
  std::string out;
  for (char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
  return out;
}

std::string group_marker(const std::string& group) { return "group " + group; }
std::string group_title(const std::string& group) { return "The " + group + " group"; }

/* The anchor a Markdown renderer gives a heading: lower case, blanks as '-', other
 * punctuation dropped. */
std::string anchor(const std::string& title) {
  std::string out;
  for (char c : title) {
    if (isalnum((unsigned char)c) || c == '-' || c == '_') out += (char)tolower((unsigned char)c);
    else if (c == ' ') out += '-';
  }
  return out;
}

std::string render(const Source& source, const std::map<const GFAttrDesc*, std::string>& groups) {
  std::string out =
      "| keyword | value | default | written | notes |\n|---|---|---|---|---|\n";
  for (int16_t i = 0; i < source.table->count; i++) {
    const GFAttrDesc& row = source.table->rows[i];
    std::string line;
    if (is_group(row)) {
      std::string title = group_title(groups.at(row.rows));
      line = "| *" + groups.at(row.rows) + "* | the rows of [" + title + "](#" + anchor(title) +
             ") | | " + written_text(row, true) + " | |";
    } else {
      line = "| " + cell(code(name_of(row))) + " | " + cell(value_text(row)) + " | " +
             cell(default_text(row)) + " | " + cell(written_text(row, source.own_code)) + " | " +
             cell(notes_text(row, source)) + " |";
    }
    out += line + "\n";
  }
  return out;
}

/* The groups of a table's rows, in row order, depth first, each once. */
void collect_groups(const GFAttrTable& table, const Source& owner, std::deque<GFAttrTable>& storage,
                    std::vector<Source>& found, std::map<const GFAttrDesc*, std::string>& names) {
  for (int16_t i = 0; i < table.count; i++) {
    const GFAttrDesc& row = table.rows[i];
    if (!is_group(row) || names.count(row.rows)) continue;
    names[row.rows] = name_of(row);
    storage.push_back(GFAttrTable{row.rows, row.row_count});
    found.push_back(Source{&storage.back(), owner.keywords, owner.keyword_count,
                           row.write == GF_AW_NEVER});
    collect_groups(storage.back(), owner, storage, found, names);
  }
}

}  // namespace

std::vector<AttrTable> renderAttributeTables() {
  struct Named {
    std::string name, title;
    Source source;
  };
  std::vector<Named> tables;
  tables.push_back({"gridform", "The gridform statement",
                    {&gfGridformRows, gfKwGridform, gfKwGridformCount}});
  std::map<const GFAttrDesc*, size_t> by_rows;  /* types that share rows share a table */
  for (int t = 0; t < GF_OBJECT_TYPES; t++) {
    const GFObjectTypeDesc& type = gfObjectTypes[t];
    std::string word = narrow(type.keyword);
    auto known = by_rows.find(type.rows->rows);
    if (known != by_rows.end()) {
      Named& shared = tables[known->second];
      shared.title = shared.title.substr(0, shared.title.size() - std::string(" statement").size()) +
                     " and " + word + " statements";
      shared.name += ", " + word;
      continue;
    }
    by_rows[type.rows->rows] = tables.size();
    tables.push_back({word, "The " + word + " statement",
                      {type.rows, type.keywords, *type.keyword_count}});
  }
  tables.push_back({"graph text part", "A text part of a graph",
                    {&gfGraphTextRows, gfKwGraphText, gfKwGraphTextCount}});
  tables.push_back({"graph axis", "A graph axis", {&gfGraphAxisRows, nullptr, 0}});

  std::deque<GFAttrTable> group_tables;  /* a deque keeps the tables where they are */
  std::vector<Source> group_sources;
  std::map<const GFAttrDesc*, std::string> group_names;
  for (const Named& t : tables)
    collect_groups(*t.source.table, t.source, group_tables, group_sources, group_names);

  std::vector<AttrTable> out;
  for (const Named& t : tables) out.push_back({t.name, t.title, render(t.source, group_names)});
  for (const Source& g : group_sources) {
    const std::string& group = group_names.at(g.table->rows);
    out.push_back({group_marker(group), group_title(group), render(g, group_names)});
  }
  return out;
}

}  // namespace docs
