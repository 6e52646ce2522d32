#pragma once

#include <string_view>

#include "framework/command.h"
#include "framework/dialogs.h"
#include "framework/result.h"

namespace fw::plugins::dialogs {

// The dialog that a call of the dialog plugin asks for, read from its named arguments. Every refusal is the
// framework's own argument text, naming the full command and the key. An absent title stays empty.
//   message: {message, title?, kind?, okLabel?}
//   ask / confirm: {message, title?, kind?, okLabel?, cancelLabel?}
Result<MessageDialog> message_dialog(const CommandCall& call, MessageButtons buttons);
//   open: {title?, defaultPath?, filters?, multiple?, directory?}
Result<OpenDialog> open_dialog(const CommandCall& call);
//   save: {title?, defaultPath?, filters?}
Result<SaveDialog> save_dialog(const CommandCall& call);

}  // namespace fw::plugins::dialogs
