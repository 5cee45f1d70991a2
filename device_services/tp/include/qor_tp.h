/* libqor_api_tp: the transport-protocol engines of CAN, FlexRay and Ethernet interfaces (interface types 4, 9 and 14).
 * The firmware hands out channels from a pool; on a channel a direct connection sends requests in segments and
 * returns the responses put together from segments, by polling or through a callback. Every function returns 0 or an
 * error code (class 0x02, module 0x12, or the core's and the firmware's codes unchanged); another interface type
 * gives 0x2120001. */
#ifndef QOR_TP_H
#define QOR_TP_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Modes of start, stop and requests. */
#define QOR_TP_MODE_1 1u
#define QOR_TP_MODE_2 2u

/* The largest response that the callback hands over whole. */
#define QOR_TP_ASYNC_RESPONSE_BYTES 65536u

typedef struct Qor_Tp_Direct_Config_t {
  uint32_t flags;         /* +0: 0 */
  uint8_t parameters[16]; /* +4: handed to the firmware as they are */
} Qor_Tp_Direct_Config_t;
QOR_STATIC_ASSERT(sizeof(Qor_Tp_Direct_Config_t) == 20, "Qor_Tp_Direct_Config_t is 20 bytes");

/* The state of a connection, or of the response that a call returned. */
typedef struct Qor_Tp_Direct_State_t {
  uint32_t flags;     /* +0: bit 1 a request is still being sent; the others are the firmware's */
  uint32_t value;     /* +4: the firmware's value (of a response: its last one that was not 0) */
  uint8_t code1;      /* +8: the firmware's code 0 to 4 plus 1, else 0 */
  uint8_t code2;      /* +9: 1 or 2 for the firmware's 0 or 1, else 0 */
  uint8_t reserved10; /* +10: 0 */
  uint8_t reserved11; /* +11: 0 */
} Qor_Tp_Direct_State_t;
QOR_STATIC_ASSERT(sizeof(Qor_Tp_Direct_State_t) == 12, "Qor_Tp_Direct_State_t is 12 bytes");

/* A whole response (or its first QOR_TP_ASYNC_RESPONSE_BYTES, reported as 0x2120008 to the port's asynchronous error
 * callback before), on the port's callback thread. */
typedef void (*Qor_Tp_Direct_ResponseCallback_t)(uint32_t port, uint8_t channel, const Qor_Tp_Direct_State_t* state,
                                                 uint32_t length, const uint8_t* data);

/* ---- the channel pool ---- */
/* 0x2120002 when no channel is free. */
QOR_API uint32_t Qor_Tp_Channel_Get(uint32_t port, uint8_t* channel);
QOR_API uint32_t Qor_Tp_Channel_Free(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Tp_Reset(uint32_t port, uint8_t channel);

/* ---- direct connections ---- */
QOR_API uint32_t Qor_Tp_Direct_Init(uint32_t port, uint8_t channel, const Qor_Tp_Direct_Config_t* config);
/* Data of at most the port's maximum parameter length less 8 bytes. */
QOR_API uint32_t Qor_Tp_Direct_Start(uint32_t port, uint8_t channel, uint8_t mode, uint32_t length,
                                     const uint8_t* data);
QOR_API uint32_t Qor_Tp_Direct_Stop(uint32_t port, uint8_t channel, uint8_t mode, uint32_t length, const uint8_t* data);
/* Sends the request in segments of the port's maximum parameter length less 12 bytes. */
QOR_API uint32_t Qor_Tp_Direct_QueueRequest(uint32_t port, uint8_t channel, uint8_t mode, uint32_t length,
                                            const uint8_t* data);
/* Queues the request and waits until it is sent: 0x2120009 when that takes timeout ms (always for a timeout of 0). */
QOR_API uint32_t Qor_Tp_Direct_Request(uint32_t port, uint8_t channel, uint8_t mode, uint32_t timeout, uint32_t length,
                                       const uint8_t* data);
/* flags 1: the state of the pending request only. */
QOR_API uint32_t Qor_Tp_Direct_GetState(uint32_t port, uint8_t channel, uint32_t flags, Qor_Tp_Direct_State_t* state);
/* The next response, whole, into buffer (*size bytes in, the response's length out). A response larger than the
 * buffer is read to its end and dropped (0x2120008); a broken one gives 0x2120007. Either way the next call starts
 * with the next response. Fetching ends within the port's response time-out. */
QOR_API uint32_t Qor_Tp_Direct_GetResponse(uint32_t port, uint8_t channel, Qor_Tp_Direct_State_t* state, uint32_t* size,
                                           uint8_t* buffer);

/* ---- responses by callback: the application enables asynchronous communication on the port itself ---- */
QOR_API uint32_t Qor_Tp_Direct_GetResponse_Async_AddCallback(uint32_t port, uint8_t channel,
                                                             Qor_Tp_Direct_ResponseCallback_t callback);
QOR_API uint32_t Qor_Tp_Direct_GetResponse_Async_RemoveCallback(uint32_t port, uint8_t channel);
/* The firmware sends response segments on its own from now on (or no longer). */
QOR_API uint32_t Qor_Tp_Direct_GetResponse_Async_Enable(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Tp_Direct_GetResponse_Async_Disable(uint32_t port, uint8_t channel);
/* Resets the connection and removes its response callback. */
QOR_API uint32_t Qor_Tp_Direct_Reset(uint32_t port, uint8_t channel);

QOR_END_DECLS

#endif
