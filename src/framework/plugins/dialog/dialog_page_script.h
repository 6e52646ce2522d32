#pragma once

#include <string_view>

namespace fw::plugins::dialogs {

// Gives the page's alert and confirm the program's own dialogs: alert shows a message dialog and returns at
// once; confirm returns a promise of the user's answer (false when no answer could be had). The command
// channel is taken at document start, so later page code cannot send these anywhere else.
std::string_view dialog_page_script();

}  // namespace fw::plugins::dialogs
