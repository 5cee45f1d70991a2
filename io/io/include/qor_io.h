/* libqor_api_io: I/O controllers (interface type 3). Every function takes the port handle first and returns 0 or an
 * error code (class 0x02, module 0x08, or the core's and the firmware's codes unchanged); data go through pointers.
 * Inputs, outputs, relays, trigger outputs, sources and channels count from 1; the trigger functions whose names end
 * in 2 count from 0. Flag bits without a meaning and reserved fields must be zero; arrays given with a count must
 * exist. */
#ifndef QOR_IO_H
#define QOR_IO_H

#include "qor_types.h"

#include "qor_io_brr_fault.h"
#include "qor_io_channels.h"
#include "qor_io_curves.h"
#include "qor_io_relays.h"
#include "qor_io_sent.h"
#include "qor_io_spi.h"
#include "qor_io_tle4998.h"
#include "qor_io_tog.h"
#include "qor_io_triggers.h"
#include "qor_io_uart.h"
#include "qor_io_uart_fifo.h"

QOR_BEGIN_DECLS

/* Qor_Io_InitInterface: each of the flags bits 0 to 2 sets one byte of the initialisation to 1. The application must
 * hold the interface lock. */
#define QOR_IO_INIT_FLAGS 0x7u

QOR_API uint32_t Qor_Io_InitInterface(uint32_t port, uint32_t flags);

QOR_END_DECLS

#endif
