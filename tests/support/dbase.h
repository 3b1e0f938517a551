/* dbase.h - a dBASE III file made by hand for the import tests: the header, one descriptor
 * per field, the records as given (each starting with its deletion mark) and the
 * end-of-file mark. */
#ifndef QX_TESTS_SUPPORT_DBASE_H
#define QX_TESTS_SUPPORT_DBASE_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct DbaseField {
  const char* name;
  char type;                              /* C, N, L or D */
  uint8_t length, decimals;
};

inline std::string dbase_table(const std::vector<DbaseField>& fields, const std::vector<std::string>& records) {
  int record_length = 1;                  /* the deletion mark */
  for (const DbaseField& f : fields) record_length += f.length;
  int header_length = 32 + 32 * (int)fields.size() + 1;
  std::string out(32, '\0');
  out[0] = 3;
  out[4] = (char)records.size();
  out[8] = (char)(header_length & 0xff);
  out[9] = (char)(header_length >> 8);
  out[10] = (char)(record_length & 0xff);
  out[11] = (char)(record_length >> 8);
  for (const DbaseField& f : fields) {
    std::string d(32, '\0');
    std::memcpy(d.data(), f.name, std::strlen(f.name));
    d[11] = f.type;
    d[16] = (char)f.length;
    d[17] = (char)f.decimals;
    out += d;
  }
  out += '\x0D';
  for (const std::string& r : records) out += r;
  out += '\x1A';
  return out;
}

#endif
