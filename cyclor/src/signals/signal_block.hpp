// Signal blocks: the block's own record (qor_cyclor_signal.h) with its ring, and what the library keeps beside it.
//
// The ring lies in the record's positions: samples as {u32 length, bytes}, each whole between the ring's start and
// end. A sample that does not fit before the end starts again at the ring's start, and the wrap mark says where the
// lap before it ends; the skipped tail counts as taken until the reader passes the wrap mark, and a ring that runs
// empty starts again at its start. So the free bytes are exact across every lap, reading never depends on the host's
// idea of a sample's size, and a sample whose conversion fails still leaves the ring.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "qor_cyclor_signal.h"
#include "qor_kit/call.hpp"
#include "signals/periodic_worker.hpp"

namespace qor::cyclor {

// The ring of a block, over storage of size bytes (at least one sample's length word), each step under the block's
// lock, which lives as long as the block (made and deleted with it), so a take and a close of the ring meet there.
// ringOpen(): the positions at the start, the state "ring configured"; ringClose(): the ring's fields cleared, and
// the storage is the caller's to free.
void ringOpen(Qor_Cyclor_SignalBlock_t& block, uint8_t* storage, uint32_t size);
void ringClose(Qor_Cyclor_SignalBlock_t& block);
// Keeps the sample, or marks the block's samples dropped when it does not fit; nothing without a ring.
void ringPush(Qor_Cyclor_SignalBlock_t& block, std::span<const uint8_t> sample);
// False without a ring. Else the oldest sample into out (emptied when none waits); dropped: whether samples were lost
// since the last take (cleared by it); more: whether samples remain.
bool ringTake(Qor_Cyclor_SignalBlock_t& block, std::vector<uint8_t>& out, bool& dropped, bool& more);

// Converts one sample of the signals (a stream from the firmware) into out; *consumed: the stream bytes it took. A
// stream shorter than its signals need, or a length prefix beyond it or beyond a value's room, is refused.
uint32_t convertSample(const kit::Call& call, std::span<const Qor_Cyclor_SignalBlock_Entry_t> signals,
                       std::span<const uint8_t> stream, uint8_t* out, size_t* consumed);

// How long a reset waits for a block's poller to stop: twice its period, and 2 s at the least since a poll may be
// waiting for its answer. Every u32 period has its own, without overflow.
std::chrono::milliseconds pollerStopTimeout(uint32_t periodMs);

}  // namespace qor::cyclor
