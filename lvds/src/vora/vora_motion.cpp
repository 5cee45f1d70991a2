/*
 * Stateless helpers: runEnd scans forward while positions keep to one direction,
 * positionDuringMove turns a remaining distance into a position, and rampedSpeed steps a speed
 * toward its target.
 */
#include "vora/vora_motion.hpp"

#include <algorithm>

namespace qor::lvds::vora_motion {

size_t runEnd(std::span<const Sector> sectors, size_t first, uint32_t direction) {
  size_t last = first;
  while (last + 1 < sectors.size()) {
    const uint16_t here = sectors[last].position;
    const uint16_t next = sectors[last + 1].position;
    if (direction == 1 ? next > here : next < here) break;
    ++last;
  }
  return last;
}

uint16_t positionDuringMove(uint16_t start, uint16_t distance, uint16_t remaining, uint32_t direction) {
  const uint16_t travelled = remaining > distance ? distance : static_cast<uint16_t>(distance - remaining);
  return static_cast<uint16_t>(direction == 1 ? start - travelled : start + travelled);
}

uint8_t rampedSpeed(uint8_t speed, uint8_t target, uint8_t acceleration) {
  if (speed < target) return static_cast<uint8_t>(std::min<unsigned>(speed + acceleration, target));
  // Ramping down never passes the target or wraps: speed 5, target 0 and acceleration 9 give 0.
  if (speed > target) return speed < acceleration ? target : std::max<uint8_t>(target, speed - acceleration);
  return speed;
}

}  // namespace qor::lvds::vora_motion
