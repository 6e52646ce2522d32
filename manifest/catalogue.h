#pragma once

#include <span>
#include <string_view>

#include "framework/permissions/catalogue.h"
#include "framework/plugins/core/core_plugins.h"

namespace quellary::manifest {

// The command of core:app that answers the framework's own version, as the framework names it.
inline constexpr std::string_view kFrameworkVersionCommand = fw::plugins::kFrameworkVersionCommand;

// Everything that can be granted to a window: the framework's own areas under "core" and "core:<area>",
// then the plugins that the shell registers with commands (deep-link, dialog, fs, opener, process, updater).
fw::permissions::Catalogue build_catalogue();

namespace detail {

// An entry made of the allow/deny pair of each command; its default set allows `default_commands`, in their
// order. Returns the entry for what the rule does not cover.
fw::permissions::PluginManifest& add_command_entry(fw::permissions::Catalogue& catalogue,
                                                   std::string_view key,
                                                   std::span<const std::string_view> commands,
                                                   std::span<const std::string_view> default_commands);

void add_core_entries(fw::permissions::Catalogue& catalogue);
void add_plugin_entries(fw::permissions::Catalogue& catalogue);

}  // namespace detail
}  // namespace quellary::manifest
