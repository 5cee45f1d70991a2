/* The TOG channel: a mode and a set of timings, which the firmware takes as they are. */
#ifndef QOR_IO_TOG_H
#define QOR_IO_TOG_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Modes 0 to 4. */
#define QOR_IO_TOG_MOST_MODE 4u

typedef struct {
  uint8_t bytes[16];
} Qor_Io_Tog_Timings_t;

QOR_API uint32_t Qor_Io_Tog_Mode_Set(uint32_t port, uint8_t channel, uint8_t mode);
QOR_API uint32_t Qor_Io_Tog_Timings_Set(uint32_t port, uint8_t channel, const Qor_Io_Tog_Timings_t* timings);

QOR_END_DECLS

#endif
