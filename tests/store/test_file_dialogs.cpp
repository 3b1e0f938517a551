/* test_file_dialogs.cpp - the file dialogs of Save As and import, reached through the
 * window's messages (0x519 and 0x530) with no file: the entry preselected for a type and
 * the type and headings of the entry chosen, cancel, a quiet control that may not ask, an
 * import of the chosen file, a missing file that is not taken, and the hook's brush,
 * property and help. */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "qxgfe25.h"
#include "qxvm25_export.h"
#include "qxvm25_window.h"
#include "store/store.h"
#include "support/temp.h"
#include "view/window_fixture.h"

namespace {

struct FileDialogs : WindowTest {
  std::vector<std::string> calls;
  std::string dir = test_own_dir();

  static void record(const char* line, void* data) { ((FileDialogs*)data)->calls.push_back(line); }
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_NE(create(), nullptr);
    insert_rows(1);
    vm_export_set_recorder(record, this);
  }
  void TearDown() override {
    vm_export_set_recorder(nullptr, nullptr);
    vm_file_dialog_answer(nullptr);
    vm_file_dialog_entry(0);
    WindowTest::TearDown();
  }
  /* The next file dialog answers name (empty: it is cancelled) with entry (0: the one the
   * dialog preselected). */
  static void answer(const std::string& name, DWORD entry = 0) {
    std::u16string text = widen(name);
    vm_file_dialog_answer(name.empty() ? nullptr : text.c_str());
    vm_file_dialog_entry(entry);
  }
  static int dialogs_shown() { return vm_file_dialog_shown(nullptr, 0); }
};

TEST_F(FileDialogs, SaveAsAsksForTheFileAndTheType) {
  struct Case {
    const char* what;
    int type;                             /* wParam */
    DWORD entry;                          /* chosen in the dialog; 0 the preselected one */
    const char* extension;
    const char* open;                     /* the writer's first call */
  };
  const Case cases[] = {
      {"CSV preselects CSV", 3, 0, "csv", "open csv rows 1 columns 2 flags 0"},
      {"CSV with headings preselects its entry", -3, 0, "csv", "open csv rows 1 columns 2 flags 1"},
      {"type 0 is text with headings", 0, 0, "txt", "open txt rows 1 columns 2 flags 1"},
      {"text preselects text", 2, 0, "txt", "open txt rows 1 columns 2 flags 0"},
      {"Excel5 with headings preselects its entry", -15, 0, "xls", "open xls5 rows 1 columns 2 flags 5"},
      {"DIF with headings has one entry", -7, 0, "dif", "open dif rows 1 columns 2 flags 0"},
      {"an unknown type preselects text with headings", 99, 0, "txt", "open txt rows 1 columns 2 flags 1"},
      {"Excel5 with headings chosen", 3, 7, "xls", "open xls5 rows 1 columns 2 flags 5"},
      {"Excel chosen", 3, 4, "xls", "open xls rows 1 columns 2 flags 0"},
      {"SQL chosen", -1, 9, "sql", "open sql rows 1 columns 2 flags 0"},
      {"an entry past the list is text with headings", 3, 12, "txt", "open txt rows 1 columns 2 flags 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    std::string file = dir + "chosen." + c.extension;
    std::remove(file.c_str());
    answer(file, c.entry);
    EXPECT_EQ(send(GFM_SAVEAS, (WPARAM)c.type, 0), 1);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), c.open);
    EXPECT_TRUE(std::ifstream(file).good());
  }
  WCHAR title[8] = {1};
  EXPECT_EQ(vm_file_dialog_shown(title, 8), dialogs_shown());
  EXPECT_EQ(title[0], 0) << "the save dialog keeps the platform's own title";
}

/* Cancel writes nothing and answers -2; a quiet control answers -2 without a dialog; the
 * clipboard never asks. */
TEST_F(FileDialogs, SaveAsWithoutAFile) {
  int shown = dialogs_shown();
  answer("");
  EXPECT_EQ(send(GFM_SAVEAS, 3, 0), -2);
  EXPECT_EQ(dialogs_shown(), shown + 1);
  EXPECT_TRUE(calls.empty());

  control->flags_b |= GF_FB_QUIET;
  answer(dir + "quiet.csv");
  EXPECT_EQ(send(GFM_SAVEAS, 3, 0), -2);
  EXPECT_EQ(dialogs_shown(), shown + 1) << "a quiet control shows no dialog";
  EXPECT_TRUE(calls.empty());
  vm_file_dialog_answer(nullptr);

  control->flags_b &= ~GF_FB_QUIET;
  EXPECT_EQ(send(GFM_SAVEAS, (WPARAM)-11, 0), 1);
  EXPECT_EQ(dialogs_shown(), shown + 1) << "the clipboard needs no name";
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "open clip rows 1 columns 2 flags 1");
}

TEST_F(FileDialogs, ImportAsksForAFileThatExists) {
  std::string path = dir + "rows.txt";
  {
    std::ofstream out(path, std::ios::binary);
    const char16_t text[] = u"\xFEFF" u"7\tseven\r\n8\teight\r\n";
    out.write((const char*)text, sizeof text - 2);
  }
  int shown = dialogs_shown();
  answer(path);
  EXPECT_EQ(send(GFM_IMPORT, 0, 0), 2);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 3);
  WCHAR title[32];
  EXPECT_EQ(vm_file_dialog_shown(title, 32), shown + 1);
  EXPECT_EQ(narrow(title), "Select Import File");

  answer(dir + "missing.txt");            /* the dialog does not take it: nothing imported */
  EXPECT_EQ(send(GFM_IMPORT, 0, 0), 0);
  answer("");
  EXPECT_EQ(send(GFM_IMPORT, 0, 0), 0);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 3);
}

/* The hook keeps {control, brush} on the dialog from WM_INITDIALOG, answers the brush for
 * the colour messages, shows the help the control keeps for that dialog (Save As or import,
 * told apart by the record's flags) and frees the pair at OK; the fixture's leak check
 * counts the brush. */
TEST_F(FileDialogs, TheHookKeepsItsPairAndShowsHelp) {
  control->help_texts[GF_HELP_FILE] = vm_mem_strdup(control->heap, u"app.hlp", 0);
  control->help_texts[GF_HELP_SAVEAS] = vm_mem_strdup(control->heap, u"4711", 0);
  control->help_texts[GF_HELP_IMPORTFILE] = vm_mem_strdup(control->heap, u"815", 0);
  control->help_command = 1;              /* topics are context numbers */
  struct Case {
    DWORD flags;
    uintptr_t topic;
  };
  for (Case c : {Case{VM_OFN_OVERWRITEPROMPT | VM_OFN_ENABLEHOOK, 4711},
                 Case{VM_OFN_FILEMUSTEXIST | VM_OFN_ENABLEHOOK, 815}}) {
    SCOPED_TRACE(c.topic);
    vm_win_help_reset();
    HWND dialog = CreateWindowW(u"static", u"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    VmOpenFileName record{};
    record.flags = c.flags;
    record.custom_data = (LPARAM)control;
    EXPECT_EQ(GF_ImportDlgProc(dialog, WM_INITDIALOG, 0, (LPARAM)&record), 0u);
    auto** pair = (GFControl**)vm_get_prop(dialog, u"PIMPORTDLG");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair[0], control);
    HDC dc = GetDC(dialog);
    UINT_PTR brush = GF_ImportDlgProc(dialog, WM_CTLCOLORSTATIC, (WPARAM)dc, 0);
    EXPECT_NE(brush, 0u);
    EXPECT_EQ(GetBkColor(dc), GetSysColor(COLOR_BTNFACE));
    ReleaseDC(dialog, dc);
    NMHDR help{dialog, 0, (UINT)VM_CDN_HELP};
    EXPECT_EQ(GF_ImportDlgProc(dialog, WM_NOTIFY, 0, (LPARAM)&help), brush);
    uintptr_t number = 0;
    EXPECT_EQ(vm_win_help_last(nullptr, nullptr, &number, nullptr), 1);
    EXPECT_EQ(number, c.topic);
    EXPECT_EQ(GF_ImportDlgProc(dialog, WM_COMMAND, IDOK, 0), 0u);
    EXPECT_EQ(vm_get_prop(dialog, u"PIMPORTDLG"), nullptr);
    EXPECT_EQ(GF_ImportDlgProc(dialog, WM_CTLCOLORDLG, 0, 0), 0u) << "no pair, no brush";
    DestroyWindow(dialog);
  }
}

}  // namespace
