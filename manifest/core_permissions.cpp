// The framework's own command areas: an allow/deny pair per command, and a default set per area that the
// entry "core" gathers.
#include <array>
#include <string>
#include <string_view>

#include "manifest/catalogue.h"

namespace quellary::manifest::detail {
namespace {

using Names = std::span<const std::string_view>;

// Becomes the entry core:app, in which each name gets an allow and a deny permission; a command
// left out here would get neither from this list. The framework's version command is taken from
// the shared constant, so its name cannot drift from the one the framework uses.
constexpr std::string_view kApp[] = {"app_hide",
                                     "app_show",
                                     "bundle_type",
                                     "default_window_icon",
                                     "fetch_data_store_identifiers",
                                     "identifier",
                                     "name",
                                     "register_listener",
                                     "remove_data_store",
                                     "remove_listener",
                                     "set_app_theme",
                                     "set_dock_visibility",
                                     "supports_multiple_windows",
                                     kFrameworkVersionCommand,
                                     "version"};
// Eight of the fifteen commands. Hiding and showing the app, its theme, the dock visibility, the
// default window icon and the two data store commands get their pairs but are not allowed by
// default. Each name here must also stand in kApp, because add_command_entry writes the allow
// identifier of a default without comparing the two lists.
constexpr std::string_view kAppDefaults[] = {"version",
                                             "name",
                                             kFrameworkVersionCommand,
                                             "identifier",
                                             "bundle_type",
                                             "register_listener",
                                             "remove_listener",
                                             "supports_multiple_windows"};

// A new event command belongs here first, since this list makes its pair; adding it to the
// defaults alone would name a permission that this entry does not define.
constexpr std::string_view kEvent[] = {"emit", "emit_to", "listen", "unlisten"};
// Allows the whole area, sending included. Without emit and emit_to, a window that holds only the
// default set could listen but not send.
constexpr std::string_view kEventDefaults[] = {"listen", "unlisten", "emit", "emit_to"};

// The name new also stands in the menu and tray lists. The three do not clash, because each area
// is an entry of its own under its own key, here core:image.
constexpr std::string_view kImage[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// All five commands, from_path among them, so the default set also covers making an image from a
// path and not only from bytes.
constexpr std::string_view kImageDefaults[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// Some of these names recur elsewhere: set_icon in the tray and window lists, is_enabled and
// set_enabled in the window list. A permission of core:menu covers only the menu's command of that
// name, so a change here leaves the others as they are.
constexpr std::string_view kMenu[] = {"append",
                                      "create_default",
                                      "get",
                                      "insert",
                                      "is_checked",
                                      "is_enabled",
                                      "items",
                                      "new",
                                      "popup",
                                      "prepend",
                                      "remove",
                                      "remove_at",
                                      "set_accelerator",
                                      "set_as_app_menu",
                                      "set_as_help_menu_for_nsapp",
                                      "set_as_window_menu",
                                      "set_as_windows_menu_for_nsapp",
                                      "set_checked",
                                      "set_enabled",
                                      "set_icon",
                                      "set_text",
                                      "text"};
// Holds all 22 menu commands in another order, which is the order the members take in the default
// set. The list is written out separately, so a command added to kMenu gets its pair but stays
// outside the default set until it is added here too.
constexpr std::string_view kMenuDefaults[] = {"new",
                                              "append",
                                              "prepend",
                                              "insert",
                                              "remove",
                                              "remove_at",
                                              "items",
                                              "get",
                                              "popup",
                                              "create_default",
                                              "set_as_app_menu",
                                              "set_as_window_menu",
                                              "text",
                                              "set_text",
                                              "is_enabled",
                                              "set_enabled",
                                              "set_accelerator",
                                              "set_as_windows_menu_for_nsapp",
                                              "set_as_help_menu_for_nsapp",
                                              "is_checked",
                                              "set_checked",
                                              "set_icon"};

// These become the entry core:path. Its default set is the first one that core gathers, although
// the area stands fifth in kAreas.
constexpr std::string_view kPath[] = {"basename", "dirname",   "extname", "is_absolute",
                                      "join",     "normalize", "resolve", "resolve_directory"};
// The same eight commands as in kPath. To withhold one by default, remove it here and leave it in
// kPath, so that it can still be granted by itself.
constexpr std::string_view kPathDefaults[] = {"resolve_directory", "resolve", "normalize", "join",
                                              "dirname",           "extname", "basename",  "is_absolute"};

// Serves as both the commands and the defaults of its area in kAreas. Unlike in the other areas, a
// command added here is therefore allowed by default at once; one that should not be needs a
// separate list of defaults.
constexpr std::string_view kResources[] = {"close"};

// Three commands set the icon or its template flag, and each has its own pair, so allowing
// set_icon alone does not allow the two template commands.
constexpr std::string_view kTray[] = {"get_by_id",
                                      "new",
                                      "remove_by_id",
                                      "set_icon",
                                      "set_icon_as_template",
                                      "set_icon_with_as_template",
                                      "set_menu",
                                      "set_show_menu_on_left_click",
                                      "set_temp_dir_path",
                                      "set_title",
                                      "set_tooltip",
                                      "set_visible"};
// All twelve tray commands, so a window with this default set can create and remove tray icons as
// well as change them. Narrowing that means taking names out here, not out of kTray, which would
// remove their pairs as well.
constexpr std::string_view kTrayDefaults[] = {"new",
                                              "get_by_id",
                                              "remove_by_id",
                                              "set_icon",
                                              "set_menu",
                                              "set_tooltip",
                                              "set_title",
                                              "set_visible",
                                              "set_temp_dir_path",
                                              "set_icon_as_template",
                                              "set_icon_with_as_template",
                                              "set_show_menu_on_left_click"};

// Most of these commands change something: they create, close, move, resize or clear. That is why
// the defaults below are a short selection and not the whole list, as they are for menus and the
// tray.
constexpr std::string_view kWebview[] = {"clear_all_browsing_data",
                                         "create_webview",
                                         "create_webview_window",
                                         "get_all_webviews",
                                         "internal_toggle_devtools",
                                         "print",
                                         "reparent",
                                         "set_webview_auto_resize",
                                         "set_webview_background_color",
                                         "set_webview_focus",
                                         "set_webview_position",
                                         "set_webview_size",
                                         "set_webview_zoom",
                                         "webview_close",
                                         "webview_hide",
                                         "webview_position",
                                         "webview_show",
                                         "webview_size"};
// Four of the eighteen commands: three queries and the developer tools toggle. The other fourteen,
// such as create_webview, webview_close and clear_all_browsing_data, need a grant beyond the
// default set.
constexpr std::string_view kWebviewDefaults[] = {"get_all_webviews", "webview_position", "webview_size",
                                                 "internal_toggle_devtools"};

// The largest area, with 78 commands, of which the defaults allow 28. A page that minimises,
// closes or drags its window itself needs minimize, close or start_dragging granted in addition,
// because the default set holds none of them. The same goes for toggle_maximize, which is a
// different command from the internal_toggle_maximize that is allowed by default.
constexpr std::string_view kWindow[] = {"activity_name",
                                        "available_monitors",
                                        "center",
                                        "close",
                                        "create",
                                        "current_monitor",
                                        "cursor_position",
                                        "destroy",
                                        "get_all_windows",
                                        "hide",
                                        "inner_position",
                                        "inner_size",
                                        "internal_toggle_maximize",
                                        "is_always_on_top",
                                        "is_closable",
                                        "is_decorated",
                                        "is_enabled",
                                        "is_focused",
                                        "is_fullscreen",
                                        "is_maximizable",
                                        "is_maximized",
                                        "is_minimizable",
                                        "is_minimized",
                                        "is_resizable",
                                        "is_visible",
                                        "maximize",
                                        "minimize",
                                        "monitor_from_point",
                                        "outer_position",
                                        "outer_size",
                                        "primary_monitor",
                                        "request_user_attention",
                                        "scale_factor",
                                        "scene_identifier",
                                        "set_always_on_bottom",
                                        "set_always_on_top",
                                        "set_background_color",
                                        "set_badge_count",
                                        "set_badge_label",
                                        "set_closable",
                                        "set_content_protected",
                                        "set_cursor_grab",
                                        "set_cursor_icon",
                                        "set_cursor_position",
                                        "set_cursor_visible",
                                        "set_decorations",
                                        "set_effects",
                                        "set_enabled",
                                        "set_focus",
                                        "set_focusable",
                                        "set_fullscreen",
                                        "set_icon",
                                        "set_ignore_cursor_events",
                                        "set_max_size",
                                        "set_maximizable",
                                        "set_min_size",
                                        "set_minimizable",
                                        "set_overlay_icon",
                                        "set_position",
                                        "set_progress_bar",
                                        "set_resizable",
                                        "set_shadow",
                                        "set_simple_fullscreen",
                                        "set_size",
                                        "set_size_constraints",
                                        "set_skip_taskbar",
                                        "set_theme",
                                        "set_title",
                                        "set_title_bar_style",
                                        "set_visible_on_all_workspaces",
                                        "show",
                                        "start_dragging",
                                        "start_resize_dragging",
                                        "theme",
                                        "title",
                                        "toggle_maximize",
                                        "unmaximize",
                                        "unminimize"};
// Read-only queries, and the double click on the page's drag area.
constexpr std::string_view kWindowDefaults[] = {"get_all_windows",    "scale_factor",
                                                "inner_position",     "outer_position",
                                                "inner_size",         "outer_size",
                                                "is_fullscreen",      "is_minimized",
                                                "is_maximized",       "is_focused",
                                                "is_decorated",       "is_resizable",
                                                "is_maximizable",     "is_minimizable",
                                                "is_closable",        "is_visible",
                                                "is_enabled",         "title",
                                                "current_monitor",    "primary_monitor",
                                                "monitor_from_point", "available_monitors",
                                                "cursor_position",    "theme",
                                                "is_always_on_top",   "activity_name",
                                                "scene_identifier",   "internal_toggle_maximize"};

// One row of the table that add_core_entries walks. It holds only views, so the names and arrays
// it points to must outlive it; the constants above do, as they last for the whole run.
struct Area {
  // The bare area name. The prefix "core:" is added when the key is built, so writing it here
  // would double it.
  std::string_view name;
  // Every command that gets an allow and a deny permission in the area's entry.
  Names commands;
  // The part of the commands that the default set allows, in the order in which its members are
  // written. It may be the same list as the commands, as it is for resources.
  Names defaults;
};

// In key order. "core" gathers their default sets in its own order below.
const std::array<Area, 9> kAreas{{
    {"app", kApp, kAppDefaults},
    {"event", kEvent, kEventDefaults},
    {"image", kImage, kImageDefaults},
    {"menu", kMenu, kMenuDefaults},
    {"path", kPath, kPathDefaults},
    {"resources", kResources, kResources},
    {"tray", kTray, kTrayDefaults},
    {"webview", kWebview, kWebviewDefaults},
    {"window", kWindow, kWindowDefaults},
}};

// Must name the same nine areas as kAreas, and the two are kept in step by hand. An area missing
// here would still get its entry and its own default set, but granting the default set of core
// would not reach it. A name without a row in kAreas would make core refer to an entry that is not
// created here.
constexpr std::string_view kCoreDefaultOrder[] = {"path",  "event",     "window", "webview", "app",
                                                  "image", "resources", "menu",   "tray"};

}  // namespace

// Adds ten entries: core itself and one for each of the nine areas. It is meant to run once on a
// catalogue, since on a second run the key core:app is already taken and add_command_entry throws.
void add_core_entries(fw::permissions::Catalogue& catalogue) {
  // This entry gets no commands of its own, only a default set that points to the default sets of
  // the areas.
  fw::permissions::PluginManifest core;
  // Each member is a full reference with the area's key in front, because the set lies in another
  // entry. The first starts with "core:path:" and the next with "core:event:", each followed by
  // the framework's name for a default set. Inside an area's own entry, the members are the allow
  // identifiers without such a key.
  for (auto area : kCoreDefaultOrder)
    core.default_set.members.push_back("core:" + std::string(area) + ":" +
                                       std::string(fw::permissions::kDefaultSet));
  // The entries it refers to do not exist yet, which does no harm here because the members are
  // plain strings. Unlike add_command_entry, emplace does not report a key that is already present
  // by throwing; it keeps the old entry. The step therefore relies on a catalogue without "core",
  // such as the empty one that build_catalogue passes.
  catalogue.emplace("core", std::move(core));
  // The first row gives the key "core:app" with fifteen command pairs and eight default members,
  // the last "core:window" with 78 and 28. The returned entry is not used, as no area needs
  // anything beyond the common rule.
  for (const auto& area : kAreas)
    add_command_entry(catalogue, "core:" + std::string(area.name), area.commands, area.defaults);
}

}  // namespace quellary::manifest::detail
