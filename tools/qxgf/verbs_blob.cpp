/* verbs_blob.cpp - the verbs that carry a control's state in blob text ("SXBLOB" and two
 * hexadecimal digits a byte):
 *   qxgf blob FILE|STORAGE [CONNECTION [--arg V ...]] [update's edits] --full|--changes|--status
 *        print the rows' full-state, change or state-status blob as text
 *   qxgf apply FILE|STORAGE [CONNECTION [--arg V ...]] [update's edits]
 *              --full|--changes TEXT [--storage OUT]
 *        apply the blob text to the rows (TEXT "-": the text on standard input); print the
 *        engine's code and the rows it leaves, and with --storage write their whole state
 * The edits apply before the blob is made or applied. */
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host.h"

namespace {

/* The words of a blob verb: which blob, its text for apply, the storage to write, and the
 * other words left for parse_options. */
struct BlobWords {
  const char* kind = nullptr;             /* "--full", "--changes" or "--status" */
  const char* text = nullptr;             /* apply: the blob text, or "-" */
  const char* storage = nullptr;          /* apply: --storage OUT */
  std::vector<char*> rest;                /* argv without the words above */
};

/* Takes the blob words out of the command line; false when they do not fit the verb (one
 * kind, a text for apply and none for blob, --storage for apply only). */
bool take_blob_words(int argc, char** argv, bool apply, BlobWords* w) {
  w->rest.assign(argv, argv + 3);
  for (int i = 3; i < argc; i++) {
    const char* word = argv[i];
    bool kind = !std::strcmp(word, "--full") || !std::strcmp(word, "--changes") || (!apply && !std::strcmp(word, "--status"));
    if (kind) {
      if (w->kind) return false;
      w->kind = word;
      if (apply && !(w->text = flag_operand(argc, argv, &i))) return false;
    } else if (apply && !std::strcmp(word, "--storage")) {
      if (w->storage || !(w->storage = flag_operand(argc, argv, &i))) return false;
    } else {
      w->rest.push_back(argv[i]);
    }
  }
  if (!w->kind) {                         /* a word that does not belong is named first */
    Connection db;
    std::vector<std::string> args;
    std::vector<Edit> edits;
    parse_options((int)w->rest.size(), w->rest.data(), &db, &args, &edits);
  }
  return w->kind != nullptr;
}

/* The control of the command with its edits applied: retrieved with a connection, else the
 * definition or the container's saved rows. NULL with *status set when a step failed. */
GFControl* open_edited(BlobWords* w, Connection* db, HostEvents* host, int* status) {
  std::vector<std::string> args;
  std::vector<Edit> edits;
  if (!parse_options((int)w->rest.size(), w->rest.data(), db, &args, &edits) || (!db->given && !args.empty())) {
    *status = QXGF_USAGE;
    return nullptr;
  }
  install_nested_loader(w->rest[2]);      /* nested reports' definitions and rows */
  GFControl* control = open_control(w->rest[2], *db, args, host, status, false);
  for (const Edit& e : edits)
    if (control && *status == 0 && !apply_edit(control, e)) *status = 1;
  return control;
}

/* The blob text of TEXT, or of standard input for "-"; false after a message. */
bool read_blob_text(const char* text, std::u16string* out) {
  if (std::strcmp(text, "-") != 0) {
    *out = widen(text);
    return true;
  }
  std::string utf8;
  char chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;) {
    if (utf8.size() + n > QXGF_INPUT_LIMIT) {
      std::fprintf(stderr, "qxgf: the blob text on standard input is longer than " QXGF_INPUT_LIMIT_TEXT
                           ", the most read\n");
      return false;
    }
    utf8.append(chunk, n);
  }
  while (!utf8.empty() && (utf8.back() == '\n' || utf8.back() == '\r')) utf8.pop_back();
  if (std::ferror(stdin)) {
    std::fprintf(stderr, "qxgf: cannot read the blob text from standard input\n");
    return false;
  }
  *out = widen(utf8);
  return true;
}

/* Writes a piece of blob text to standard output; false when the write failed. */
bool write_piece(void*, const char* piece, size_t count) {
  return std::fwrite(piece, 1, count, stdout) == count;
}

/* What a code of the appliers means, for the message of a failed apply. */
const char* apply_failure(int code) {
  switch (code) {
    case -1: return "the blob does not read (the rows applied before the fault stay)";
    case -2: return "the rows hold changes of their own not yet carried away, or a third owner";
    case -3: return "the blob's columns differ from the rows'";
    case -5: return "the text is not blob text";
    case -6: return "out of memory";
    default: return "the blob was not applied";
  }
}

}  // namespace

int qxgf_blob(int argc, char** argv) {
  BlobWords w;
  if (argc < 4 || !take_blob_words(argc, argv, false, &w)) return QXGF_USAGE;
  Connection db;
  HostEvents host;
  int status = 0;
  GFControl* control = open_edited(&w, &db, &host, &status);
  if (!control) return status;
  if (status == 0) {
    GFHostBlob kind = w.kind[2] == 'f' ? GF_HOST_BLOB_FULL : w.kind[2] == 'c' ? GF_HOST_BLOB_CHANGES
                                                                              : GF_HOST_BLOB_STATUS;
    /* the text goes out as it is made: the blob is never held as text */
    int32_t size = gfHostBlobText(control, kind, write_piece, nullptr);
    if (size == -1 && kind == GF_HOST_BLOB_CHANGES) {
      std::fprintf(stderr, "qxgf: no row has changed: there is no change blob\n");
      status = 1;
    } else if (size < 0 && size != -9) {
      std::fprintf(stderr, "qxgf: the blob could not be made\n");
      status = 1;
    } else if (size == -9 || std::fputc('\n', stdout) == EOF || std::fflush(stdout)) {
      std::fprintf(stderr, "qxgf: the blob text could not be written: %s\n", std::strerror(errno));
      status = 1;
    }
  }
  release_control(control, db);
  return status;
}

int qxgf_apply(int argc, char** argv) {
  BlobWords w;
  if (argc < 5 || !take_blob_words(argc, argv, true, &w)) return QXGF_USAGE;
  Connection db;
  HostEvents host;
  int status = 0;
  std::u16string text;
  if (!read_blob_text(w.text, &text)) return 1;
  GFControl* control = open_edited(&w, &db, &host, &status);
  if (!control) return status;
  GFControl* result = control;
  GFControl* made = nullptr;
  if (status == 0) {
    int code = 0;
    bool applied = false;
    if (w.kind[2] == 'c') {
      code = gfHostApplyChanges(control, text);
      applied = code == 0;
    } else {
      int loaded = 0;
      code = gfHostApplyFullState(control, text, host_context(w.rest[2]), &made, &loaded);
      applied = made && loaded == 0;
      if (made && loaded != 0) std::fprintf(stderr, "qxgf: the rows of the state do not read\n");
      if (made) result = made;
    }
    std::printf("code %d\n", code);
    if (!applied && code <= 0) std::fprintf(stderr, "qxgf: %s\n", apply_failure(code));
    if (!applied || !print_rows(result)) status = 1;
  }
  if (status == 0 && w.storage && gfHostSaveState(result, widen(w.storage)) < 0) {
    std::fprintf(stderr, "qxgf: cannot write the storage container %s\n", w.storage);
    status = 1;
  }
  if (made) gfFreeControl(made);
  release_control(control, db);
  return status;
}
