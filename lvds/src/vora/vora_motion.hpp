// The arithmetic of a VORA sequence, apart from the unit: which sectors one move covers, where the motor is during a
// move, and how its speed ramps toward a sector's speed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace qor::lvds::vora_motion {

struct Sector {
  uint8_t speed;
  uint8_t acceleration;  // as stored: three times the configured value, at most 255
  uint16_t position;
};

// Direction 1 moves toward lower positions, 0 toward higher ones.
inline uint32_t directionOf(uint16_t from, uint16_t to) { return from > to ? 1 : 0; }

inline uint8_t storedAcceleration(uint8_t configured) {
  return static_cast<uint8_t>(configured * 3u > 255u ? 255u : configured * 3u);
}

// The last sector of the run that begins at first and keeps going in direction (equal positions continue it).
size_t runEnd(std::span<const Sector> sectors, size_t first, uint32_t direction);

// Where the motor is after travelling (distance - remaining) from start; a remaining above the distance counts as the
// whole distance travelled.
uint16_t positionDuringMove(uint16_t start, uint16_t distance, uint16_t remaining, uint32_t direction);

// The next speed from speed toward target, by at most acceleration.
uint8_t rampedSpeed(uint8_t speed, uint8_t target, uint8_t acceleration);

}  // namespace qor::lvds::vora_motion
