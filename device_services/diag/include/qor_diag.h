/* libqor_api_diag: diagnostic sessions with control units through the diagnostic engine of a bus interface's
 * firmware, on CAN, LIN, K-Line, MOST, FlexRay and Ethernet ports (interface types 4, 5, 6, 7, 9 and 14). A session
 * lives on a diagnostic channel that the bus library configures; this library starts and stops it, sends requests in
 * segments and collects the responses, by polling or through callbacks. Every function returns 0 or an error code
 * (class 0x02, module 0x03, or the core's and the firmware's codes unchanged); another interface type gives
 * 0x2030001. Where a function hands out the session's last error, it is the firmware's code for the channel. */
#ifndef QOR_DIAG_H
#define QOR_DIAG_H

#include "qor_types.h"

QOR_BEGIN_DECLS

/* Session states. */
#define QOR_DIAG_STATE_IDLE 0u
#define QOR_DIAG_STATE_NOT_CONNECTED 1u
#define QOR_DIAG_STATE_CONNECTING 2u
#define QOR_DIAG_STATE_CONNECTED 3u

/* State flags: a response waits to be fetched. */
#define QOR_DIAG_STATE_FLAG_RESPONSE_WAITING 0x02u

/* Modes: bits 0, 6 and 7 (0, 1, 64, 65, 128, 129, 192 or 193); with bit 7, start and stop hand out no response. */
#define QOR_DIAG_MODE_NO_RESPONSE_DATA 0x80u

/* The largest response that the response callback hands over whole. */
#define QOR_DIAG_ASYNC_RESPONSE_BYTES 65535u

typedef struct Qor_Diag_Flag_t {
  uint16_t id;      /* +0: 4 is the response notification */
  uint8_t value;    /* +2 */
  uint8_t reserved; /* +3: 0 */
} Qor_Diag_Flag_t;
QOR_STATIC_ASSERT(sizeof(Qor_Diag_Flag_t) == 4, "Qor_Diag_Flag_t is 4 bytes");

/* The flag or property that a getter asks for. */
typedef struct Qor_Diag_Id_t {
  uint16_t id;       /* +0 */
  uint16_t reserved; /* +2: 0 */
} Qor_Diag_Id_t;
QOR_STATIC_ASSERT(sizeof(Qor_Diag_Id_t) == 4, "Qor_Diag_Id_t is 4 bytes");

typedef struct Qor_Diag_Property_t {
  uint16_t id;       /* +0 */
  uint16_t reserved; /* +2: 0 */
  uint32_t value;    /* +4 */
} Qor_Diag_Property_t;
QOR_STATIC_ASSERT(sizeof(Qor_Diag_Property_t) == 8, "Qor_Diag_Property_t is 8 bytes");

/* A whole response (or its first QOR_DIAG_ASYNC_RESPONSE_BYTES, reported as 0x2030006 to the port's asynchronous error
 * callback before), on the port's callback thread. */
typedef void (*Qor_Diag_ResponseCallback_t)(uint32_t port, uint8_t channel, uint8_t state, uint32_t lastError,
                                            const uint8_t* data, uint16_t length);
/* A state answer, on the port's callback thread; stateFlags bits 0 to 3. */
typedef void (*Qor_Diag_StateCallback_t)(uint32_t port, uint8_t channel, uint32_t lastError, uint8_t state,
                                         uint8_t stateFlags);

/* ---- single steps ---- */
/* Data of at most the port's maximum parameter length less 4 bytes. */
QOR_API uint32_t Qor_Diag_InitiateStart(uint32_t port, uint8_t channel, uint8_t mode, const uint8_t* data,
                                        uint32_t length);
QOR_API uint32_t Qor_Diag_InitiateStop(uint32_t port, uint8_t channel, uint8_t mode, const uint8_t* data,
                                       uint32_t length);
/* Sends the request in segments of the port's maximum parameter length less 8 bytes; 0 bytes send nothing. */
QOR_API uint32_t Qor_Diag_QueueRequest(uint32_t port, uint8_t channel, uint8_t mode, const uint8_t* data,
                                       uint32_t length);
/* Collects the next response into buffer (*size bytes in, the response's length out) within timeout ms. A response
 * larger than the buffer is read to its end and dropped (0x2030006), so the next call starts with the next response.
 * A null size returns 0 at once. */
QOR_API uint32_t Qor_Diag_GetResponse(uint32_t port, uint8_t channel, uint32_t timeout, uint8_t* state,
                                      uint32_t* lastError, uint8_t* buffer, uint32_t* size);
/* flags 0 or 1. */
QOR_API uint32_t Qor_Diag_GetState(uint32_t port, uint8_t channel, uint32_t flags, uint32_t* lastError, uint8_t* state,
                                   uint32_t* stateFlags);

/* ---- whole exchanges: each drains responses still waiting, waits for the session state within timeout ms and
 * copies the response to the caller ---- */
/* A session found connected only on the poll after the time-out has passed is a time-out (0x2030008). */
QOR_API uint32_t Qor_Diag_Start(uint32_t port, uint8_t channel, uint8_t mode, uint32_t timeout, const uint8_t* data,
                                uint32_t length, uint32_t* lastError, uint8_t* buffer, uint32_t* size);
/* A session found gone on a poll is stopped, even when the time-out has passed by then. */
QOR_API uint32_t Qor_Diag_Stop(uint32_t port, uint8_t channel, uint8_t mode, uint32_t timeout, const uint8_t* data,
                               uint32_t length, uint32_t* lastError, uint8_t* buffer, uint32_t* size);
/* Needs a connected session (else 0x2030101 with the firmware's text of the last error). The response is collected as
 * Qor_Diag_GetResponse collects it, and its result returned: with a null size the request is sent and 0 returned at
 * once, its response left waiting (the next request drains it). */
QOR_API uint32_t Qor_Diag_Request(uint32_t port, uint8_t channel, uint8_t mode, uint32_t timeout, const uint8_t* data,
                                  uint32_t length, uint32_t* lastError, uint8_t* buffer, uint32_t* size);

/* ---- session control ---- */
QOR_API uint32_t Qor_Diag_Flag_SetById(uint32_t port, uint8_t channel, const Qor_Diag_Flag_t* flag);
QOR_API uint32_t Qor_Diag_Flag_GetById(uint32_t port, uint8_t channel, const Qor_Diag_Id_t* id, Qor_Diag_Flag_t* flag);
QOR_API uint32_t Qor_Diag_Property_SetById(uint32_t port, uint8_t channel, const Qor_Diag_Property_t* property);
QOR_API uint32_t Qor_Diag_Property_GetById(uint32_t port, uint8_t channel, const Qor_Diag_Id_t* id,
                                           Qor_Diag_Property_t* property);
QOR_API uint32_t Qor_Diag_GetLastError(uint32_t port, uint8_t channel, uint32_t* code);
QOR_API uint32_t Qor_Diag_Session_Reset(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Diag_Reset(uint32_t port, uint8_t channel);

/* ---- asynchronous responses and states ---- */
/* Needs asynchronous communication enabled on the port (else 0x2030103); sets the response notification. */
QOR_API uint32_t Qor_Diag_GetResponse_Async_Enable(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Diag_GetResponse_Async_Disable(uint32_t port, uint8_t channel);
QOR_API uint32_t Qor_Diag_GetResponse_Async_AddCallback(uint32_t port, uint8_t channel,
                                                        Qor_Diag_ResponseCallback_t callback);
QOR_API uint32_t Qor_Diag_GetResponse_Async_RemoveCallback(uint32_t port, uint8_t channel);
/* Asks for the state without waiting: the answer goes to the state callback. */
QOR_API uint32_t Qor_Diag_GetState_Async(uint32_t port, uint8_t channel, uint32_t flags);
QOR_API uint32_t Qor_Diag_GetState_Async_AddCallback(uint32_t port, uint8_t channel, Qor_Diag_StateCallback_t callback);
QOR_API uint32_t Qor_Diag_GetState_Async_RemoveCallback(uint32_t port, uint8_t channel);

QOR_END_DECLS

#endif
