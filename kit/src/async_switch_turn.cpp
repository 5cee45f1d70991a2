/*
 * Serialises asynchronous switches per port: each port handle has one mutex, held for as long as
 * an AsyncSwitchTurn lives.
 */
#include "qor_kit/async_switch_turn.hpp"

#include <array>

#include "qor_types.h"

namespace qor::kit {
namespace {

std::array<std::mutex, QOR_MAX_PORTS> turns;

}  // namespace

AsyncSwitchTurn::AsyncSwitchTurn(uint32_t port) {
  // A handle outside the table locks nothing, so turn_ stays empty and the call goes on
  // unserialised.
  if (port < QOR_MAX_PORTS) turn_ = std::unique_lock(turns[port]);
}

}  // namespace qor::kit
