#pragma once

#include <gtk/gtk.h>

#include <string>
#include <string_view>

#include "framework/dialogs.h"

namespace fw::gtk {

// Shows `request` as a modal dialog transient for `parent` (nullptr: on its own) and returns at once, never
// running a loop of its own; the dialog's response answers `reply`. A dialog destroyed without a response
// (its parent went away) answers as cancelled. GUI thread only.
void show_dialog(GtkWindow* parent, const DialogRequest& request, DialogReply reply);

// The file chooser's pattern for files ending in ".<extension>" in any case ("mp3" gives "*.[mM][pP]3");
// "*" gives "*", every file.
std::string extension_pattern(std::string_view extension);

}  // namespace fw::gtk
