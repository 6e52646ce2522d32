#pragma once

#include <nlohmann/json.hpp>

namespace fw {

// Key order matters in what the page receives (records keep their documented key order).
using Json = nlohmann::ordered_json;

}  // namespace fw
