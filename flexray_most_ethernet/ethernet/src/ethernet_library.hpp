// libqor_api_ethernet's frame: its module, its codes (numbered apart from the other libraries' general ones; texts in
// the core's table) and the checks of its own.
#pragma once

#include <cstdint>

#include "qor_kit/call.hpp"
#include "qor_kit/library.hpp"

namespace qor::ethernet {

enum EthernetError : uint16_t {
  kWrongInterfaceType = 0x01,
  kUnknownFlag = 0x02,
  kBufferTooSmall = 0x03,
  kInvalidParameter = 0x04,
  kUnknownMode = 0x05,
  kTxFifoError = 0x06,
  kNotEnoughMemory = 0x07,
  kRxFifoError = 0x08,
  kNotInitialized = 0x09,
  kUnknownProtocol = 0x0A,
};

// The general errors in the library's numbering; those it has no code of its own for are "invalid parameter".
inline constexpr kit::GeneralNumbers kEthernetNumbers{
    .wrongInterfaceType = kWrongInterfaceType,
    .invalidDataLength = kInvalidParameter,
    .invalidResponseLength = kInvalidParameter,
    .unknownFlag = kUnknownFlag,
    .unknownMode = kUnknownMode,
    .responseBufferUndersized = kBufferTooSmall,
    .invalidParameter = kInvalidParameter,
    .userTimeout = kInvalidParameter,
    .invalidResponseParameter = kInvalidParameter,
    .noLock = kInvalidParameter,
};

inline constexpr kit::Library kEthernet{0x13, kNotEnoughMemory, kEthernetNumbers};

// The handle, then the interface type: every exported function's first check.
uint32_t checkEthernetInterface(const kit::Call& call);

// The port's parameter length for a record of items: "invalid parameter", naming the item, when a record holds no
// more than its head and one item's head.
uint32_t itemRecordLength(const kit::Call& call, uint32_t headBytes, uint32_t itemHeadBytes, const char* itemName,
                          uint32_t& parameterLength);

}  // namespace qor::ethernet
