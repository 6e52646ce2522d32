/*
 * Lists the microphones for the web interface and turns the list into JSON; the default endpoint
 * is read before the enumeration, because its id is what keeps it from being listed twice.
 */
#include "recording/microphones.h"

namespace quellary::recording {

std::vector<Microphone> get_microphones(platform::audio::AudioSession& session) {
  std::vector<Microphone> list;
  std::string default_id;
  if (auto endpoint = session.default_endpoint(platform::audio::Flow::capture)) {
    auto id = (*endpoint)->id();
    default_id = id ? *id : std::string();
    if (auto name = (*endpoint)->friendly_name()) list.push_back({*name + " (Default)", default_id});
  }
  if (auto endpoints = session.active_capture_endpoints(); endpoints && !endpoints->count_failed) {
    for (auto& item : endpoints->items) {
      if (!item) continue;
      auto id = (*item)->id();
      std::string text = id ? *id : std::string();
      // The default is skipped by id even when its name could not be read, so it is then missing
      // from the list rather than shown without its " (Default)" mark.
      if (text == default_id) continue;
      if (auto name = (*item)->friendly_name()) list.push_back({*name, text});
    }
  }
  if (list.empty()) list.push_back({"Default Microphone", ""});
  return list;
}

fw::Json microphones_json(const std::vector<Microphone>& microphones) {
  fw::Json out = fw::Json::array();
  for (const auto& m : microphones) {
    fw::Json entry = fw::Json::object();
    entry["name"] = m.name;
    entry["id"] = m.id;
    out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace quellary::recording
