#pragma once

#include "framework/app.h"

namespace quellary::shell {

// The handler of every call that is not a framework or plugin call: finds the command, reads its arguments,
// runs its body and answers with the encoded result or the error text. Returns false, without answering, for
// a name that is not one of the program's commands.
bool invoke_handler(fw::Invoke& invoke);

}  // namespace quellary::shell
