/*
 * Puts the calling thread to sleep in real time.
 */
#include "platform/audio/clock.h"

#include <thread>

namespace quellary::platform::audio {

void SteadyClock::sleep_for(duration d) { std::this_thread::sleep_for(d); }

}  // namespace quellary::platform::audio
