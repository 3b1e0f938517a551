/* page.h - reading a Markdown page of docs/: its fenced code blocks with their info word and
 * line, and the regions between "<!-- attributes: NAME -->" and "<!-- end -->" that a
 * generator fills. */
#ifndef TESTS_DOCS_PAGE_H
#define TESTS_DOCS_PAGE_H

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace docs {

inline std::string docs_path(const std::string& page) { return std::string(QX_DOCS) + "/" + page; }

/* The whole file; empty when it cannot be read. */
inline std::string read_page(const std::string& page) {
  std::ifstream in(docs_path(page), std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool write_page(const std::string& page, const std::string& text) {
  std::ofstream out(docs_path(page), std::ios::binary | std::ios::trunc);
  out << text;
  return bool(out);
}

/* A fenced block: the word after the opening fence, its lines, and the page line of its
 * first line (from 1). */
struct Block {
  std::string info;
  std::vector<std::string> lines;
  int line;
};

/* The fenced blocks of the page in order (fences of three backticks at the start of a line). */
inline std::vector<Block> fenced_blocks(const std::string& page) {
  std::vector<Block> blocks;
  std::istringstream in(page);
  std::string line;
  Block* open = nullptr;
  for (int number = 1; std::getline(in, line); number++) {
    if (line.rfind("```", 0) == 0) {
      if (open) {
        open = nullptr;
      } else {
        blocks.push_back(Block{line.substr(3), {}, number + 1});
        open = &blocks.back();
      }
    } else if (open) {
      open->lines.push_back(line);
    }
  }
  return blocks;
}

inline std::string joined(const Block& block) {
  std::string text;
  for (const std::string& l : block.lines) text += l + "\n";
  return text;
}

inline std::string marker_open(const std::string& name) { return "<!-- attributes: " + name + " -->\n"; }
inline const char* marker_close() { return "<!-- end -->\n"; }

/* A generated region: where its text starts (after the opening marker's line) and ends (at
 * the closing marker); npos for a name the page has no marker for. */
struct Region {
  size_t begin = std::string::npos, end = std::string::npos;
};

inline Region find_region(const std::string& page, const std::string& name) {
  Region r;
  size_t open = page.find(marker_open(name));
  if (open == std::string::npos) return r;
  size_t begin = open + marker_open(name).size();
  size_t close = page.find(marker_close(), begin);
  if (close == std::string::npos) return r;
  r.begin = begin;
  r.end = close;
  return r;
}

/* The names of every opening marker of the page, in order. */
inline std::vector<std::string> marker_names(const std::string& page) {
  std::vector<std::string> names;
  const std::string head = "<!-- attributes: ";
  for (size_t at = page.find(head); at != std::string::npos; at = page.find(head, at + 1)) {
    size_t stop = page.find(" -->", at);
    if (stop == std::string::npos) break;
    names.push_back(page.substr(at + head.size(), stop - at - head.size()));
  }
  return names;
}

}  // namespace docs

#endif
