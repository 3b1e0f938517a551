/* dialog_steps.h - scripted users for the engine's dialogs: each step runs on the innermost
 * dialog when the dialog's loop comes to it, in order, so that a step may open a nested
 * dialog (a message box) that the next step answers. */
#ifndef EDIT_DIALOG_STEPS_H
#define EDIT_DIALOG_STEPS_H

#include <functional>
#include <string>
#include <vector>

#include "qxce.h"
#include "support/text.h"

using DialogStep = std::function<void(HWND dialog)>;

struct DialogSteps {
  std::vector<DialogStep> steps;
  std::vector<QxDialogAction> actions;

  static void run(HWND dialog, void* data) { (*(DialogStep*)data)(dialog); }

  /* Hands the steps to the platform's modal loops (the steps must outlive the dialog). */
  void play(std::vector<DialogStep> list) {
    steps = std::move(list);
    actions.clear();
    for (DialogStep& step : steps) actions.push_back(QxDialogAction{QX_ACT_CALL, 0, nullptr, run, &step});
    qx_dialog_script(actions.data(), (int)actions.size());
  }
};

/* Presses the button id of the dialog. */
inline DialogStep press(int id) {
  return [id](HWND dialog) { SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0); };
}

/* The text of item id of a dialog as UTF-8. */
inline std::string item_text(HWND dialog, int id) {
  WCHAR text[1024];
  GetDlgItemTextW(dialog, id, text, 1024);
  return narrow(text);
}

#endif
