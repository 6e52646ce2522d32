#pragma once

#include <string>
#include <vector>

#include "framework/app.h"

namespace quellary::shell {

// A second start of the program handed over its arguments: ask the focus for the main window and pass on the
// first link of the program's scheme.
void handle_second_instance(const fw::AppHandle& app, const std::vector<std::string>& args,
                            const std::string& cwd);

}  // namespace quellary::shell
