// A call as the page's script sends it over the command channel (the message's JSON text and, after a NUL,
// its body's base64 text), then read the way the program's own commands and the plugins read arguments.
#include "framework/call_args.h"
#include "framework/gtk/bridge_protocol.h"
#include "framework/plugins/fs/fs_arguments.h"
#include "fuzz_input.h"
#include "shell/command_args.h"

namespace {

void read_arguments(const fw::CommandCall& call) {
  const quellary::shell::ArgReader reader(call.name, call.args);
  (void)reader.text("deviceId");
  (void)reader.optional_text("micDeviceId");
  (void)reader.boolean("enabled");
  (void)reader.byte_array("data");

  const fw::CallArgs args(call);
  (void)args.string("label");
  (void)args.optional_string("title");
  (void)args.flag("recursive");
  (void)args.strings("filters");
  (void)args.number("width");
  (void)args.value("payload");

  const fw::plugins::file_system::FsArguments fs_args(call);
  if (auto path = fs_args.path("path")) quellary::fuzz::require(path->is_absolute());
  (void)fs_args.option("append", false);
  (void)fs_args.bytes_to_write();
  (void)fs_args.text_to_write();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto input = quellary::fuzz::parts(quellary::fuzz::as_text(data, size), 2);
  const bool has_body = size > input[0].size();
  auto message = fw::gtk::parse_call_message(input[0], has_body ? std::optional(input[1]) : std::nullopt);
  if (!message) return 0;
  quellary::fuzz::require(message->args.is_object());
  fw::CommandCall call;
  call.name = message->cmd;
  call.args = std::move(message->args);
  call.body = std::move(message->body);
  read_arguments(call);
  return 0;
}
