#pragma once

#include <string>
#include <vector>

#include "framework/json.h"
#include "platform/audio/audio_backend.h"

namespace quellary::recording {

// One capture endpoint as the web interface lists it.
struct Microphone {
  std::string name;
  std::string id;
};

// The default capture endpoint first (its name followed by " (Default)"), then the other active ones in the
// system's order; endpoints whose name cannot be read are left out. Never fails: with nothing to list, one
// entry "Default Microphone" with an empty id.
std::vector<Microphone> get_microphones(platform::audio::AudioSession& session);

// [{"name":...,"id":...}, ...] with the keys in that order.
fw::Json microphones_json(const std::vector<Microphone>& microphones);

}  // namespace quellary::recording
