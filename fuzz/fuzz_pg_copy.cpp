/* fuzz_pg_copy.cpp - a libFuzzer target for the PostgreSQL driver's COPY line splitter: each
 * input is a stream of COPY lines (text format, each ended by a line break, the last perhaps
 * not) for a statement of three columns. Each line is split in a buffer of its own size
 * (plus the zero libpq puts after it), so that any read or write past it stops the run. A
 * line is accepted exactly when it holds three fields, and splits into the values a plain
 * byte-at-a-time reading gives; the fields of a line that splits, escaped again as the
 * server writes them, split again into the same fields. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pg_copy.h"

namespace {

constexpr size_t kColumns = 3;

using Fields = std::vector<std::optional<std::string>>;

[[noreturn]] void fault(const char* what, const std::string& line) {
  std::fprintf(stderr, "%s: %zu bytes:", what, line.size());
  for (unsigned char c : line) std::fprintf(stderr, " %02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

/* The line split in a heap buffer of exactly its bytes and the zero after them; nullopt when
 * the splitter refused it. Every field must lie inside the buffer and end with a zero. */
std::optional<Fields> split(const std::string& line) {
  std::unique_ptr<char[]> buffer(new char[line.size() + 1]);
  std::memcpy(buffer.get(), line.data(), line.size());
  buffer[line.size()] = 0;
  const char* field[kColumns];
  int length[kColumns];
  if (!vm_pg_split_copy_line(buffer.get(), (int)line.size(), kColumns, field, length)) return std::nullopt;
  Fields out;
  for (size_t k = 0; k < kColumns; k++) {
    if (!field[k]) {
      if (length[k] != 0) fault("a null with a length", line);
      out.emplace_back();
      continue;
    }
    if (field[k] < buffer.get() || length[k] < 0 || field[k] + length[k] > buffer.get() + line.size())
      fault("a field outside its line", line);
    if (field[k][length[k]] != 0) fault("a field not ended by a zero", line);
    out.emplace_back(std::string(field[k], (size_t)length[k]));
  }
  return out;
}

/* The fields of a line as read apart from the splitter, one byte at a time: tabs that no
 * backslash escapes part the fields (a backslash that is the line's last byte escapes
 * nothing and stands for itself), a field written "\N" is a null. */
Fields read_fields(const std::string& line) {
  size_t end = line.size();
  if (end > 0 && line[end - 1] == '\n') end--;
  Fields fields;
  std::string value;
  size_t start = 0;
  for (size_t i = 0;; i++) {
    if (i == end || line[i] == '\t') {
      if (line.compare(start, i - start, "\\N") == 0) fields.emplace_back();
      else fields.emplace_back(value);
      if (i == end) return fields;
      value.clear();
      start = i + 1;
    } else if (line[i] == '\\' && i + 1 < end) {
      char c = line[++i];
      const char* from = "bfnrtv";
      const char* to = "\b\f\n\r\t\v";
      const char* at = std::strchr(from, c);
      value += at && c ? to[at - from] : c;
    } else {
      value += line[i];
    }
  }
}

/* The line the server writes for fields: backslash, tab, line feed, carriage return and the
 * other escaped control characters written as escapes, a null as "\N". */
std::string escape(const Fields& fields) {
  std::string line;
  for (size_t k = 0; k < fields.size(); k++) {
    if (k) line += '\t';
    if (!fields[k]) {
      line += "\\N";
      continue;
    }
    for (char c : *fields[k]) {
      switch (c) {
        case '\\': line += "\\\\"; break;
        case '\t': line += "\\t"; break;
        case '\n': line += "\\n"; break;
        case '\r': line += "\\r"; break;
        case '\b': line += "\\b"; break;
        case '\f': line += "\\f"; break;
        case '\v': line += "\\v"; break;
        default: line += c;
      }
    }
  }
  return line + '\n';
}

void check(const std::string& line) {
  std::optional<Fields> fields = split(line);
  Fields expected = read_fields(line);
  if (fields.has_value() != (expected.size() == kColumns)) fault("a line accepted or refused wrongly", line);
  if (!fields) return;
  if (*fields != expected) fault("a line split into other values", line);
  std::string again = escape(*fields);
  std::optional<Fields> reread = split(again);
  if (!reread) fault("the escaped fields of a line do not split", line);
  if (*reread != *fields) fault("the escaped fields of a line split into other values", line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string stream(reinterpret_cast<const char*>(data), size);
  for (size_t from = 0; from < stream.size();) {
    size_t end = stream.find('\n', from);
    end = end == std::string::npos ? stream.size() : end + 1;
    check(stream.substr(from, end - from));
    from = end;
  }
  return 0;
}
