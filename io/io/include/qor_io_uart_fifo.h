/* The buffered transmit and receive path of a UART channel. The firmware's FIFOs are smaller than a host block: a
 * write goes in chunks, each only as large as the room the firmware reports, and waits while it reports none; a read
 * takes what the receive FIFO holds until it is empty or the caller's buffer is full. No byte is lost or reordered:
 * bytes that a firmware answers beyond what was asked for wait on the host and come first in the channel's next read,
 * and a read that fails half-way still reports the bytes it delivered. */
#ifndef QOR_IO_UART_FIFO_H
#define QOR_IO_UART_FIFO_H

#include "qor_types.h"

QOR_BEGIN_DECLS

typedef struct Qor_Io_Uart_Fifo_Selector_t {
  uint32_t flags;      /* +0 0 */
  uint8_t channel;     /* +4 */
  uint8_t reserved[3]; /* +5 0 */
} Qor_Io_Uart_Fifo_Selector_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Uart_Fifo_Selector_t) == 8, "a UART FIFO selector is 8 bytes");

/* Time values of 0 are sent as QOR_IO_UART_FIFO_DEFAULT_TIME. The parity as Qor_Io_Uart_Translate_Parity_Api2Fw
 * translates it. */
#define QOR_IO_UART_FIFO_DEFAULT_TIME 100u

typedef struct Qor_Io_Uart_Fifo_Config_t {
  uint32_t flags;       /* +0 0 */
  uint8_t channel;      /* +4 */
  uint8_t parity;       /* +5 */
  uint16_t reserved;    /* +6 0 */
  uint32_t settingWord; /* +8 */
  uint32_t firstTime;   /* +12 */
  uint32_t secondTime;  /* +16 */
} Qor_Io_Uart_Fifo_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Uart_Fifo_Config_t) == 20, "a UART FIFO configuration is 20 bytes");

typedef struct Qor_Io_Uart_Fifo_TxRequest_t {
  uint32_t flags;       /* +0 0 */
  uint8_t channel;      /* +4 */
  uint8_t reserved[3];  /* +5 0 */
  uint32_t timeLimitMs; /* +8 */
  uint32_t count;       /* +12 bytes to write */
} Qor_Io_Uart_Fifo_TxRequest_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Uart_Fifo_TxRequest_t) == 16, "a UART FIFO transmit request is 16 bytes");

typedef struct Qor_Io_Uart_Fifo_RxRequest_t {
  uint32_t flags;      /* +0 0 */
  uint8_t channel;     /* +4 */
  uint8_t reserved[3]; /* +5 0 */
  uint32_t bufferSize; /* +8 bytes */
} Qor_Io_Uart_Fifo_RxRequest_t;
QOR_STATIC_ASSERT(sizeof(Qor_Io_Uart_Fifo_RxRequest_t) == 12, "a UART FIFO receive request is 12 bytes");

/* Resets the channel's FIFOs; received bytes still waiting on the host are dropped with them. */
QOR_API uint32_t Qor_Io_Uart_Fifo_Reset(uint32_t port, const Qor_Io_Uart_Fifo_Selector_t* fifo);
/* Initialises the channel as Reset does; result: the two words of the firmware's answer (0 on failure). */
QOR_API uint32_t Qor_Io_Uart_Fifo_Init(uint32_t port, const Qor_Io_Uart_Fifo_Config_t* config, uint32_t result[2]);
/* Writes request->count bytes of data in order. The firmware's room is asked for before the first chunk; while it
 * reports none the writer asks again every 10 ms. Once timeLimitMs have passed since the call began and bytes are
 * left, "timeout" ("could not write all data within time limit"); the bytes before them have been written. At least
 * one chunk goes out. A count of 0 sends one empty chunk. */
QOR_API uint32_t Qor_Io_Uart_Fifo_TxFifo_Write(uint32_t port, const Qor_Io_Uart_Fifo_TxRequest_t* request,
                                               const uint8_t* data);
/* Reads up to request->bufferSize bytes: those waiting on the host first, then what the firmware holds, until it
 * reports none left, the buffer is full or an answer brings no byte. *received: the bytes put into the buffer, also
 * when a later command fails. *left: the bytes still to be read, those the firmware last reported and those waiting
 * on the host; a read that the host's bytes alone filled asks the firmware nothing and counts only those. */
QOR_API uint32_t Qor_Io_Uart_Fifo_RxFifo_Read(uint32_t port, const Qor_Io_Uart_Fifo_RxRequest_t* request,
                                              uint32_t* received, uint32_t* left, uint8_t* buffer);

QOR_END_DECLS

#endif
