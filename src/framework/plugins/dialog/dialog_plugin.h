#pragma once

#include "framework/app.h"
#include "framework/plugins/dialog/dialog_script.h"
#include "framework/result.h"

namespace fw::plugins {

// Settles the dialog that the dialog plugin showed last and that is still on screen, as a press on its
// accepting (true) or refusing button would; for the full-stack tests' hook, in builds whose backend reports
// its shown dialogs. An error when no such dialog is open.
Status press_shown_dialog(const AppHandle& app, bool accept);

// The dialog plugin's script of answers (see dialog_script.h), for the full-stack tests' hooks.
Result<dialogs::DialogScript*> dialog_script(const AppHandle& app);

}  // namespace fw::plugins
