// What the floors' sources share: queues of names of their own, whole sends and receives on a socket, firmware
// frames, the device end of a floor's TCP hop and the care of the processes a floor forks.
#pragma once

#include <mqueue.h>
#include <sys/types.h>
#include <time.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "bench_support.hpp"

namespace qor::bench::floor {

// The longest a floor waits for one answer: a floor that does not answer fails its step, it never hangs the run.
inline constexpr std::chrono::seconds kAnswerBound{10};

// A queue name of this process's own, a new one at each call.
std::string uniqueQueueName();
// A queue of this process's own, created anew for reading and writing, as deep as the application's queues.
mqd_t openQueue(const std::string& name, size_t messageSize);
// A new queue as deep as the application's queues, opened for access; -1 when it exists already or cannot be made.
mqd_t createQueue(const std::string& name, size_t messageSize, int access);

// Whole receives and sends on a socket; false when the connection ended or failed.
bool readAll(int fd, uint8_t* out, size_t size);
bool sendAll(int fd, const uint8_t* data, size_t size);

// The realtime clock span from now, as the queues' waits take it.
timespec realtimeIn(std::chrono::seconds span);

// Kills and reaps a process of a floor (none when child is not above 0).
void reap(pid_t child);
// In a process forked for a floor: it ends with the process that forked it.
void endWithParent();

// A connection to an emulated device, with TCP_NODELAY as the daemon's; -1 when none was made.
int connectTo(const FloorDevice& device);

// Writes the header of a firmware command frame with parameterBytes of parameters, as the library addresses
// controller 1, interface 1; the frame's length.
size_t writeCommandHeader(uint8_t* frame, uint8_t command, size_t parameterBytes);
// The length of the frame whose header begins at header, header included.
size_t frameLength(const uint8_t* header);

}  // namespace qor::bench::floor
