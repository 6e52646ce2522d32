/*
 * Scales float averages to 16-bit samples and sums sample pairs, holding both within the 16-bit
 * range.
 */
#include "recording/sample_reduction.h"

#include <algorithm>

namespace quellary::recording {

std::int16_t float_to_sample(float average) {
  float v = average * 32767.0f;
  // Clamp would let NaN through, and converting it to an integer is undefined.
  if (std::isnan(v)) return 0;
  v = std::clamp(v, -32768.0f, 32767.0f);
  return static_cast<std::int16_t>(v);
}

std::int16_t mix_samples(std::int16_t system, std::int16_t mic) {
  const int sum = int{system} + int{mic};
  return static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
}

}  // namespace quellary::recording
