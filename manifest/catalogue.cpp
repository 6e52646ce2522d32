/*
 * Builds the permission catalogue by letting the core areas and then the plugins fill one empty
 * map, with add_command_entry as the shared step that turns a list of commands into an entry with
 * its default set.
 */
#include "manifest/catalogue.h"

#include <stdexcept>
#include <string>

namespace quellary::manifest {

namespace detail {

fw::permissions::PluginManifest& add_command_entry(fw::permissions::Catalogue& catalogue,
                                                   std::string_view key,
                                                   std::span<const std::string_view> commands,
                                                   std::span<const std::string_view> default_commands) {
  auto [it, inserted] = catalogue.try_emplace(std::string(key));
  // A repeated key throws instead of merging, so that no entry silently gains the commands of
  // another.
  if (!inserted) throw std::logic_error("The permission entry " + std::string(key) + " is defined twice");
  auto& entry = it->second;
  fw::permissions::add_command_permissions(entry, commands);
  for (auto command : default_commands)
    entry.default_set.members.push_back(fw::permissions::command_permission_id("allow-", command));
  return entry;
}

}  // namespace detail

fw::permissions::Catalogue build_catalogue() {
  fw::permissions::Catalogue catalogue;
  detail::add_core_entries(catalogue);
  detail::add_plugin_entries(catalogue);
  return catalogue;
}

}  // namespace quellary::manifest
