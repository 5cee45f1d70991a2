/*
 * The DMA engine as the driver programs it: the channel registers, their bits, and the descriptor
 * and status elements of the rings the engine reads and writes. User space reaches only the
 * registers in vortaq_abi.h.
 */
#ifndef VORTAQ_ENGINE_H
#define VORTAQ_ENGINE_H

#include "vortaq_abi.h"

/*
 * Channel register windows in BAR0: the second generation's (VORTAQ_V2_WINDOW_SIZE, its scratch and
 * doorbell registers in vortaq_abi.h) and the first's (64 bytes each). Queue pointers hold the
 * ring's bus address with QUEUE_LOCATION/QUEUE_ENABLE or-ed into the low bits.
 */
#define VORTAQ_V1_WINDOW_SIZE 64u
#define VORTAQ_MAX_CHANNELS 1024u

enum {
	V2_SRC_Q_PTR = 0, V2_SRC_Q_SIZE = 8, V2_SRC_Q_LIMIT = 12,
	V2_DST_Q_PTR = 16, V2_DST_Q_SIZE = 24, V2_DST_Q_LIMIT = 28,
	V2_STA_Q_PTR = 32, V2_STA_Q_SIZE = 40, V2_STA_Q_LIMIT = 44,
	V2_STAD_Q_PTR = 48, V2_STAD_Q_SIZE = 56, V2_STAD_Q_LIMIT = 60,
	V2_SRC_Q_NEXT = 64, V2_DST_Q_NEXT = 68, V2_STA_Q_NEXT = 72, V2_STAD_Q_NEXT = 76,
	V2_PCIE_INT_CONTROL = 96, V2_PCIE_INT_STATUS = 100,
	V2_AXI_INT_CONTROL = 104, V2_AXI_INT_STATUS = 108,
	V2_PCIE_INT_ASSERT = 112,
	V2_DMA_CONTROL = 120, V2_DMA_STATUS = 124,
};

enum {
	V1_SRC_Q_PTR = 0, V1_SRC_Q_SIZE = 8, V1_SRC_Q_LIMIT = 12,
	V1_DST_Q_PTR = 16, V1_DST_Q_SIZE = 24, V1_DST_Q_LIMIT = 28,
	V1_STA_Q_PTR = 32, V1_STA_Q_SIZE = 40, V1_STA_Q_LIMIT = 44,
	V1_SRC_Q_NEXT = 48, V1_DST_Q_NEXT = 52, V1_STA_Q_NEXT = 56,
	V1_DMA_CONTROL = 60, /* u16 */
	V1_PCIE_STATUS = 62, /* u8 */
	V1_AXI_STATUS = 63,  /* u8 */
};

#define QUEUE_LOCATION 0x1ull /* 0: the ring lies in host memory */
#define QUEUE_ENABLE 0x2ull

/* Second generation, PCIE_INT / AXI_INT control and status. */
#define V2_PCIE_INT_ENABLE 0x1u
#define V2_DMA_ERROR_ENABLE 0x2u
#define V2_DMA_SGL_ENABLE 0x4u
#define V2_PCIE_DMA_ERROR 0x2u
#define V2_PCIE_SGL_INT 0x4u
#define V2_PCIE_SW_INT_STATUS 0x8u
/* Second generation, DMA_CONTROL and DMA_STATUS. */
#define V2_DMA_ENABLE 0x1u
#define V2_DMA_RESET 0x2u
#define V2_DMA_STAT_SIZE 0x4u /* 8-byte status elements */
#define V2_DMA_RUNNING 0x1u
#define V2_DMA_PRESENT 0x8000u
/* First generation, DMA_CONTROL and PCIE_STATUS. */
#define V1_DMA_ENABLE 0x1u
#define V1_DMA_RUNNING 0x2u
#define V1_DMA_RESET 0x4u
#define V1_DMA_PRESENT 0x8000u
#define V1_PCIE_INT_ENABLE 0x1u
#define V1_PCIE_INT_STATUS 0x2u
#define V1_PCIE_DMA_ERROR 0x4u

/* Source and destination descriptors (16 bytes each). */
typedef struct _SOURCE_SG_ELEMENT_STRUCT {
	uint64_t SRC_ADDRESS;      /* +0 */
	uint32_t BYTE_COUNT_FLAGS; /* +8 */
	uint16_t USER_HANDLE;      /* +12 */
	uint16_t USER_ID;          /* +14 */
} SOURCE_SG_ELEMENT_STRUCT;
VORTAQ_ABI_ASSERT(sizeof(SOURCE_SG_ELEMENT_STRUCT) == 16);

typedef struct _DESTINATION_SG_ELEMENT_STRUCT {
	uint64_t DEST_ADDRESS;     /* +0 */
	uint32_t BYTE_COUNT_FLAGS; /* +8 */
	uint16_t USER_HANDLE;      /* +12 */
	uint16_t Reserved;         /* +14 */
} DESTINATION_SG_ELEMENT_STRUCT;
VORTAQ_ABI_ASSERT(sizeof(DESTINATION_SG_ELEMENT_STRUCT) == 16);

#define SG_BYTE_COUNT_MASK 0x00FFFFFFu /* 0 stands for SG_MAX_ELEMENT_BYTES */
#define SG_MAX_ELEMENT_BYTES 0x1000000u
#define SG_LOCATION_CARD 0x01000000u /* the address is a card (AXI) address */
#define SG_EOP 0x02000000u           /* source: last element of a transfer */
#define SG_INTERRUPT 0x04000000u     /* source: interrupt when it completes */
#define SG_PACK_NEXT 0x02000000u     /* destination */

/* Status elements: 4 bytes, or 8 with the handles of the completed descriptor. */
#define STAT_COMPLETED 0x1u
#define STAT_SOURCE_ERROR 0x2u
#define STAT_DESTINATION_ERROR 0x4u
#define STAT_INTERNAL_ERROR 0x8u
#define STAT_ERROR_MASK 0xEu
#define STAT_COMP_BYTE_COUNT_SHIFT 4
#define STAT_COMP_BYTE_COUNT_MASK 0x7FFFFFF0u
#define STAT_UPPER_STAT_NZ 0x80000000u

typedef struct _STATUS_ELEMENT64_STRUCT {
	uint32_t STATUS;      /* +0 */
	uint16_t USER_HANDLE; /* +4 */
	uint16_t USER_ID;     /* +6 */
} STATUS_ELEMENT64_STRUCT;
VORTAQ_ABI_ASSERT(sizeof(STATUS_ELEMENT64_STRUCT) == 8);

#endif /* VORTAQ_ENGINE_H */
