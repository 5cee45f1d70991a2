/* What the 95xx card library's DMA channel functions and the core library's DMA channels both know: the card
 * library's return codes and card count, the entry of a pinned buffer's scatter-gather list, and the types of the
 * channel functions, which the core library binds by name. The card library's header includes it. */
#ifndef QOR_PXI95XX_DMA_H
#define QOR_PXI95XX_DMA_H

#include "qor_types.h"

QOR_BEGIN_DECLS

#define QORPXI95XX_CARD_COUNT_MAX 32u

/* Return codes: 0, these, or a positive errno. */
enum {
  QORPXI95XX_ERROR_LENGTH = -3,         /* "transfer data mismatch": frame length outside 12 to the buffer size */
  QORPXI95XX_ERROR_RING_FULL = -8,      /* the command ring has no room for the frame */
  QORPXI95XX_ERROR_PARAMETER = -10,     /* "bad parameter": card number, argument or channel state */
  QORPXI95XX_ERROR_NO_BOARD = -20,      /* "no board found" */
  QORPXI95XX_ERROR_MEMORY = -30,        /* "memory allocation failed" */
  QORPXI95XX_ERROR_NOT_CONNECTED = 1359 /* the card's device file is not connected */
};

/* One entry of a channel's scatter-gather list. */
typedef struct QorPxi95xxSgEntry_t {
  uint64_t busAddress; /* +0 */
  uint64_t length;     /* +8 */
} QorPxi95xxSgEntry_t;
QOR_STATIC_ASSERT(sizeof(QorPxi95xxSgEntry_t) == 16, "QorPxi95xxSgEntry_t is 16 bytes");

/* The channel functions' types (QorPxi95xx_Channel_Config_Dwth, QorPxi95xx_Dwth_SgList_Get,
 * QorPxi95xx_MapDmaChScratchpad; Enable, Disable, Reset and UnMapDmaChScratchpad share one). */
typedef int32_t (*QorPxi95xxChannelConfigure_t)(uint8_t card, uint8_t channel, uint64_t length, uint32_t* pages,
                                                void** buffer);
typedef int32_t (*QorPxi95xxSgListGet_t)(uint8_t card, uint8_t channel, uint32_t* count, QorPxi95xxSgEntry_t* list);
typedef int32_t (*QorPxi95xxMapScratchpad_t)(uint8_t card, uint8_t channel, uint64_t* address);
typedef int32_t (*QorPxi95xxChannelStep_t)(uint8_t card, uint8_t channel);

QOR_END_DECLS

#endif
