#include "shell/command_runners.h"

namespace quellary::shell::runners {

using fw::Json;
using fw::Result;

Result<Json> get_microphones(const ArgReader&, const fw::AppHandle&) {
  return unavailable("get_microphones");
}

Result<Json> stop_mic_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("stop_mic_recording");
}

Result<Json> start_mic_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(device_id, args.text("deviceId"));
  return unavailable("start_mic_recording");
}

Result<Json> pause_mic_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("pause_mic_recording");
}

Result<Json> resume_mic_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("resume_mic_recording");
}

Result<Json> stop_system_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("stop_system_recording");
}

Result<Json> start_system_recording(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(mic_device_id, args.optional_text("micDeviceId"));
  QUELLARY_READ_ARG(mic_enabled, args.boolean("micEnabled"));
  return unavailable("start_system_recording");
}

Result<Json> set_system_mic_enabled(const ArgReader& args, const fw::AppHandle&) {
  QUELLARY_READ_ARG(enabled, args.boolean("enabled"));
  QUELLARY_READ_ARG(mic_device_id, args.optional_text("micDeviceId"));
  return unavailable("set_system_mic_enabled");
}

Result<Json> pause_system_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("pause_system_recording");
}

Result<Json> resume_system_recording(const ArgReader&, const fw::AppHandle&) {
  return unavailable("resume_system_recording");
}

}  // namespace quellary::shell::runners
