// The process entry: hands over to the shell's start-up routine with the GTK backend and the embedded web
// interface.
#include <memory>

#include "framework/gtk/gtk_backend.h"
#include "manifest/app_manifest.h"
#include "manifest/embedded_assets.h"
#include "shell/startup.h"

#ifdef QUELLARY_TEST_HOOKS
#include <string_view>

#include "framework/plugins/test_events.h"
#endif

int main(int argc, char** argv) {
  fw::gtk::GtkBackendOptions backend_options;
  quellary::shell::ProgramParts parts;
#ifdef QUELLARY_TEST_HOOKS
  // Only a build with the test hooks on lets WebDriver drive the page and lets tests make the host emit.
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--automation") backend_options.automation = true;
  }
  parts.extra_plugins.push_back(fw::plugins::test_events());
#else
  (void)argc;
  (void)argv;
#endif
  parts.backend = [backend_options] { return fw::gtk::make_backend(backend_options); };
  parts.assets = embedded_asset_table();
  parts.run_options.prepare_secret_store = true;
  parts.build_manifest = quellary::manifest::build_app_manifest;
  return quellary::shell::run_program(std::move(parts));
}
