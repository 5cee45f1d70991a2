/* Relays of the device. Where they belong to another controller of the device, a call on a port of this one switches
 * them through a port of that controller: one this process has open, or one opened (and closed again) for the call.
 * Relays in FPGA registers are switched through the daemon. */
#ifndef QOR_IO_RELAYS_H
#define QOR_IO_RELAYS_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Set and Reset: flags 1 switch every relay (the numbers are not used). */
#define QOR_IO_RELAYS_ALL 1u

QOR_API uint32_t Qor_Io_Relays_Set(uint32_t port, uint32_t flags, uint16_t count, const uint8_t* relays);
QOR_API uint32_t Qor_Io_Relays_Reset(uint32_t port, uint32_t flags, uint16_t count, const uint8_t* relays);
/* Relay k is bit (k - 1) mod 8 of byte (k - 1) div 8. */
QOR_API uint32_t Qor_Io_Relays_SetDirect(uint32_t port, uint16_t byteCount, const uint8_t* bits);
/* states[i] is 1 (closed) or 0 for relay relays[i]. */
QOR_API uint32_t Qor_Io_Relays_GetState(uint32_t port, uint16_t count, const uint8_t* relays, uint8_t* states);
QOR_API uint32_t Qor_Io_Relays_GetStateDirect(uint32_t port, uint16_t byteCount, uint8_t* bits);
QOR_API uint32_t Qor_Io_Relays_GetNumberOfRelays(uint32_t port, uint16_t* count);

QOR_END_DECLS

#endif
