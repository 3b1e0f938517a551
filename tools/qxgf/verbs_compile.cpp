/* verbs_compile.cpp - the verbs that compile a definition:
 *   qxgf compile FILE   compile the definition; print "ok" or the error text
 *   qxgf syntax FILE    compile it and print the syntax the engine writes back
 *   qxgf save FILE ...  write its syntax and compiled image into a storage container, or its
 *                       image into a library entry */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"

int qxgf_compile(int argc, char** argv) {
  if (argc != 3) {
    if (argc > 3) unknown_word(argv[3]);
    return QXGF_USAGE;
  }
  int status = 0;
  GFControl* control = compile_file(argv[2], &status);
  if (!control) return status;
  /* The process ends with this verb, and its memory goes back to the system at once as it
     exits: a release build does not hand the control's blocks and regions back one by one
     first. A test build frees it, so that its leak checks see all of it come back. */
#ifdef QX_TEST_BUILD
  gfFreeControl(control);
#endif
  std::printf("ok\n");
  return 0;
}

int qxgf_syntax(int argc, char** argv) {
  if (argc != 3) {
    if (argc > 3) unknown_word(argv[3]);
    return QXGF_USAGE;
  }
  int status = 0;
  GFControl* control = compile_file(argv[2], &status);
  if (!control) return status;
  VM_HEAP out = vm_heap_create(0);
  arm_allocation_failure();               /* the n-th allocation of the writing */
  WCHAR* text = nullptr;
  if (!out || gfHostSyntax(control, out, &text) != 0) {
    std::u16string message = gfHostMessageText(GF_MSG_OUT_OF_MEMORY);
    if (message.empty()) message = u"Out of Memory!";
    std::fprintf(stderr, "qxgf: %s\n", to_utf8(message.c_str()).c_str());
    status = 1;
  } else {
    std::string utf8 = to_utf8(text ? text : u"");
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
  }
  vm_heap_destroy(out);
  gfFreeControl(control);
  return status;
}

/* qxgf save FILE CONNECTION [--arg V ...] [edits] --storage OUT: retrieves, applies the edits
 * and writes the whole state (definition, child definitions, rows of every buffer with
 * their status and originals) into a new storage container; its rows count on stderr. */
static int save_state(int argc, char** argv) {
  Connection db;
  std::vector<std::string> args;
  std::vector<Edit> edits;
  if (!parse_options(argc - 2, argv, &db, &args, &edits) || !db.given) return QXGF_USAGE;
  HostEvents host;
  int32_t rows = -1;
  install_nested_loader(argv[2]);         /* nested reports' rows are saved with the rows */
  GFControl* control = open_and_retrieve(argv[2], db, args, &host, &rows);
  int status = rows >= 0 ? 0 : 1;
  for (const Edit& e : edits)
    if (status == 0 && !apply_edit(control, e)) status = 1;
  if (status == 0) {
    int32_t saved = gfHostSaveState(control, widen(argv[argc - 1]));
    if (saved < 0) {
      std::fprintf(stderr, "qxgf: cannot write the storage container %s\n", argv[argc - 1]);
      status = 1;
    } else {
      std::fprintf(stderr, "saved %ld rows\n", (long)saved);
    }
  }
  close_control(control);
  return status;
}

/* qxgf save FILE --storage OUT: a new storage container holding the definition's syntax
 * text (stream "source") and its compiled image (stream "object").
 * qxgf save FILE --library LIB --entry NAME: the compiled image as the entry NAME (".gfo"
 * added when it has no ".") of the library file LIB, made when missing. */
int qxgf_save(int argc, char** argv) {
  const char* storage = nullptr;
  const char* library = nullptr;
  const char* entry = nullptr;
  if (argc > 5 && std::strcmp(argv[argc - 2], "--storage") == 0) return save_state(argc, argv);
  if (argc == 5 && std::strcmp(argv[3], "--storage") == 0) {
    storage = argv[4];
  } else if (argc == 7 && std::strcmp(argv[3], "--library") == 0 && std::strcmp(argv[5], "--entry") == 0) {
    library = argv[4];
    entry = argv[6];
  } else {
    return QXGF_USAGE;
  }
  int status = 0;
  GFControl* control = compile_file(argv[2], &status);
  if (!control) return status;
  int answer = 0;
  if (storage) {
    VM_HEAP heap = vm_heap_create(0);
    WCHAR* text = nullptr;
    IStorage* root = nullptr;
    if (heap && gfHostSyntax(control, heap, &text) == 0 && text &&
        SXStgCreateDocfile(widen(storage).c_str(), 0x1012, 0, &root) == S_OK) {
      answer = gfSaveStorage(root, text, control);
      if (answer == 1 && root->lpVtbl->Commit(root, 0) < 0) answer = 0;   /* the file is written here */
      root->lpVtbl->Release(root);
    }
    if (heap) vm_heap_destroy(heap);
    if (answer != 1) std::fprintf(stderr, "qxgf: cannot write the storage container %s\n", storage);
  } else {
    std::string name = entry;
    if (name.find('.') == std::string::npos) name += ".gfo";
    answer = gfSaveLibrary(control, widen(library).c_str(), widen(name).c_str());
    if (answer != 1) std::fprintf(stderr, "qxgf: cannot write the entry %s of %s\n", name.c_str(), library);
  }
  gfFreeControl(control);
  return answer == 1 ? 0 : 1;
}
