/*
 * A channel's life: its record and rings are created, its engine initialised for the current mode,
 * stopped, reset between users, taken out of FIFO mode, and released. Discovery, FIFO mode, the
 * requests and the /proc files call these; they call only the transfers' code (VortaqDMA,
 * VortaqReadWrite) in turn.
 */
#include "vortaq.h"

static size_t RingBytes(u32 elements, u32 elementSize)
{
	return ((size_t)elements * elementSize + 63) & ~(size_t)31;
}

static void WriteQueuePointer(DMA_CHANNEL_EXTENSION *pDMAChExt, u32 offset, u64 value)
{
	vq_write32(pDMAChExt->Registers, offset, (u32)value);
	vq_write32(pDMAChExt->Registers, offset + 4, (u32)(value >> 32));
}

static void SetBits32(vq_iomem window, u32 offset, u32 bits, bool on)
{
	u32 value = vq_read32(window, offset);

	vq_write32(window, offset, on ? value | bits : value & ~bits);
}

static void StopV2Engine(vq_iomem window)
{
	if (vq_read32(window, V2_DMA_STATUS) & V2_DMA_RUNNING)
		vq_udelay(1);
	SetBits32(window, V2_PCIE_INT_CONTROL,
		  V2_PCIE_INT_ENABLE | V2_DMA_ERROR_ENABLE | V2_DMA_SGL_ENABLE, false);
	SetBits32(window, V2_DMA_CONTROL, V2_DMA_ENABLE, false);
	if (vq_read32(window, V2_DMA_STATUS) & V2_DMA_RUNNING) {
		SetBits32(window, V2_DMA_CONTROL, V2_DMA_RESET, true);
		vq_udelay(1);
		SetBits32(window, V2_DMA_CONTROL, V2_DMA_RESET, false);
	}
}

static void StopV1Engine(vq_iomem window)
{
	u16 control = vq_read16(window, V1_DMA_CONTROL);

	if (control & V1_DMA_RUNNING)
		vq_udelay(1);
	/* Bit 1 of the status acknowledges an interrupt when written: leave it 0. */
	vq_write8(window, V1_PCIE_STATUS,
		  vq_read8(window, V1_PCIE_STATUS) & ~(V1_PCIE_INT_ENABLE | V1_PCIE_INT_STATUS));
	vq_write16(window, V1_DMA_CONTROL, vq_read16(window, V1_DMA_CONTROL) & ~V1_DMA_ENABLE);
	if (vq_read16(window, V1_DMA_CONTROL) & V1_DMA_RUNNING) {
		vq_write16(window, V1_DMA_CONTROL,
			   vq_read16(window, V1_DMA_CONTROL) | V1_DMA_RESET);
		vq_udelay(1);
		vq_write16(window, V1_DMA_CONTROL,
			   vq_read16(window, V1_DMA_CONTROL) & ~V1_DMA_RESET);
	}
}

/**
 * StopDMAChannel() - switch the channel's engine and its interrupts off, resetting it when it still
 * runs
 * @pDMAChExt: channel
 */
void StopDMAChannel(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	if (pDMAChExt->pDevExt->v1)
		StopV1Engine(pDMAChExt->Registers);
	else
		StopV2Engine(pDMAChExt->Registers);
}

static void ResetIndices(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	pDMAChExt->NextSrcElemIndex = 0;
	pDMAChExt->NextDstElemIndex = 0;
	pDMAChExt->NextStatElemIndex = 0;
	pDMAChExt->TailStatElemIndex = 0;
	pDMAChExt->NumberOfUsedSrcElements = 0;
	pDMAChExt->NumberOfUsedDstElements = 0;
	pDMAChExt->LastElemProcessed = 0;
}

/* Zeroes the descriptors; each one's handle is its 1-based position. */
static void PrepareSourceRing(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	u32 i;

	for (i = 0; i < pDMAChExt->NumberOfSrcElements; i++) {
		SOURCE_SG_ELEMENT_STRUCT *element = &pDMAChExt->pSrcElementBase[i];

		element->SRC_ADDRESS = 0;
		element->BYTE_COUNT_FLAGS = 0;
		element->USER_HANDLE = (u16)(i + 1);
		element->USER_ID = 0;
	}
}

static void PrepareDestinationRing(DMA_CHANNEL_EXTENSION *pDMAChExt, u32 flags)
{
	u32 i;

	for (i = 0; i < pDMAChExt->NumberOfDstElements; i++) {
		DESTINATION_SG_ELEMENT_STRUCT *element = &pDMAChExt->pDstElementBase[i];

		element->DEST_ADDRESS = 0;
		element->BYTE_COUNT_FLAGS = flags;
		element->USER_HANDLE = (u16)(i + 1);
		element->Reserved = 0;
	}
}

static void InitializeDMAV2Channel(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	vq_iomem window = pDMAChExt->Registers;
	bool fifo = pDMAChExt->DMAMode == DMA_MODE_FIFO;
	bool cardToHost = pDMAChExt->FIFOModeDirection == VORTAQ_FIFO_CARD_TO_HOST;
	u32 i;

	pDMAChExt->ChannelStatus = CHANNEL_INITIALISING;
	StopV2Engine(window);
	pDMAChExt->pFIFOTable[0].transfer = NULL;
	pDMAChExt->pFIFOTable[0].ID = 0;
	ResetIndices(pDMAChExt);
	vq_write32(window, V2_SRC_Q_NEXT, 0);
	vq_write32(window, V2_DST_Q_NEXT, 0);
	vq_write32(window, V2_STA_Q_NEXT, 0);
	vq_write32(window, V2_STAD_Q_NEXT, 0);

	if (!(fifo && cardToHost)) {
		WriteQueuePointer(pDMAChExt, V2_SRC_Q_PTR,
				  pDMAChExt->pSrcElementBasePhysical | QUEUE_ENABLE);
		vq_write32(window, V2_SRC_Q_SIZE, pDMAChExt->NumberOfSrcElements);
		vq_write32(window, V2_SRC_Q_LIMIT, 0);
		PrepareSourceRing(pDMAChExt);
		for (i = 1; i < pDMAChExt->NumberOfSrcElements; i++) {
			pDMAChExt->pFIFOTable[i].transfer = NULL;
			pDMAChExt->pFIFOTable[i].ID = (s32)i;
		}
	} else {
		WriteQueuePointer(pDMAChExt, V2_SRC_Q_PTR, pDMAChExt->pSrcElementBasePhysical);
	}
	if (!(fifo && !cardToHost)) {
		WriteQueuePointer(pDMAChExt, V2_DST_Q_PTR,
				  pDMAChExt->pDstElementBasePhysical | QUEUE_ENABLE);
		vq_write32(window, V2_DST_Q_SIZE, pDMAChExt->NumberOfDstElements);
		vq_write32(window, V2_DST_Q_LIMIT, 0);
		PrepareDestinationRing(pDMAChExt, SG_PACK_NEXT);
		for (i = 1; i < pDMAChExt->NumberOfDstElements; i++) {
			pDMAChExt->pFIFOTable[i].transfer = NULL;
			pDMAChExt->pFIFOTable[i].ID = (s32)i;
		}
	} else {
		WriteQueuePointer(pDMAChExt, V2_DST_Q_PTR, pDMAChExt->pDstElementBasePhysical);
	}

	memset(pDMAChExt->pStatElementBase, 0, pDMAChExt->StatRingBytes);
	if (!fifo) {
		/* Channels above 1 write 8-byte status elements even outside FIFO mode. */
		pDMAChExt->StatElementSize = pDMAChExt->DmaChannel < 2 ? 4 : 8;
		WriteQueuePointer(pDMAChExt, V2_STAD_Q_PTR, pDMAChExt->pStatElementBasePhysical);
		WriteQueuePointer(pDMAChExt, V2_STA_Q_PTR,
				  pDMAChExt->pStatElementBasePhysical | QUEUE_ENABLE);
		vq_write32(window, V2_STA_Q_SIZE, pDMAChExt->NumberOfStatElements);
		vq_write32(window, V2_STA_Q_LIMIT, 0);
		SetBits32(window, V2_DMA_CONTROL, V2_DMA_STAT_SIZE,
			  pDMAChExt->StatElementSize == 8);
	} else {
		pDMAChExt->StatElementSize = 8;
		WriteQueuePointer(pDMAChExt, V2_STA_Q_PTR, pDMAChExt->pStatElementBasePhysical);
		WriteQueuePointer(pDMAChExt, V2_STAD_Q_PTR,
				  pDMAChExt->pStatElementBasePhysical | QUEUE_ENABLE);
		vq_write32(window, V2_STAD_Q_SIZE, pDMAChExt->NumberOfStatElements);
		vq_write32(window, V2_STAD_Q_LIMIT, 0);
		SetBits32(window, V2_DMA_CONTROL, V2_DMA_STAT_SIZE, true);
	}

	SetBits32(window, V2_DMA_CONTROL, V2_DMA_ENABLE, true);
	SetBits32(window, V2_PCIE_INT_CONTROL,
		  V2_PCIE_INT_ENABLE | V2_DMA_ERROR_ENABLE | (fifo ? 0 : V2_DMA_SGL_ENABLE), true);
	pDMAChExt->ChannelStatus = CHANNEL_READY;
}

static void InitializeDMAV1Channel(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	vq_iomem window = pDMAChExt->Registers;

	pDMAChExt->ChannelStatus = CHANNEL_INITIALISING;
	StopV1Engine(window);
	ResetIndices(pDMAChExt);
	pDMAChExt->StatElementSize = 4;
	vq_write32(window, V1_SRC_Q_NEXT, 0);
	vq_write32(window, V1_DST_Q_NEXT, 0);
	vq_write32(window, V1_STA_Q_NEXT, 0);
	WriteQueuePointer(pDMAChExt, V1_SRC_Q_PTR, pDMAChExt->pSrcElementBasePhysical);
	vq_write32(window, V1_SRC_Q_SIZE, pDMAChExt->NumberOfSrcElements);
	vq_write32(window, V1_SRC_Q_LIMIT, 0);
	WriteQueuePointer(pDMAChExt, V1_DST_Q_PTR, pDMAChExt->pDstElementBasePhysical);
	vq_write32(window, V1_DST_Q_SIZE, pDMAChExt->NumberOfDstElements);
	vq_write32(window, V1_DST_Q_LIMIT, 0);
	WriteQueuePointer(pDMAChExt, V1_STA_Q_PTR, pDMAChExt->pStatElementBasePhysical);
	vq_write32(window, V1_STA_Q_SIZE, pDMAChExt->NumberOfStatElements);
	vq_write32(window, V1_STA_Q_LIMIT, 0);
	PrepareSourceRing(pDMAChExt);
	PrepareDestinationRing(pDMAChExt, 0);
	memset(pDMAChExt->pStatElementBase, 0, pDMAChExt->StatRingBytes);
	vq_write16(window, V1_DMA_CONTROL, vq_read16(window, V1_DMA_CONTROL) | V1_DMA_ENABLE);
	vq_write8(window, V1_PCIE_STATUS,
		  (vq_read8(window, V1_PCIE_STATUS) & ~V1_PCIE_INT_STATUS) | V1_PCIE_INT_ENABLE);
	pDMAChExt->ChannelStatus = CHANNEL_READY;
}

/**
 * InitializeDMAChannel() - stop the channel and hand the engine empty rings for its current mode
 * @pDMAChExt: channel with no transfer programmed
 */
void InitializeDMAChannel(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	if (pDMAChExt->pDevExt->v1)
		InitializeDMAV1Channel(pDMAChExt);
	else
		InitializeDMAV2Channel(pDMAChExt);
}

static void FreeChannel(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	vq_pci_dev *dev = pDMAChExt->pDevExt->pPciDev;

	if (pDMAChExt->pSrcElementBase)
		vq_dma_free_coherent(dev, pDMAChExt->SrcRingBytes, pDMAChExt->pSrcElementBase,
				     pDMAChExt->pSrcElementBasePhysical);
	if (pDMAChExt->pDstElementBase)
		vq_dma_free_coherent(dev, pDMAChExt->DstRingBytes, pDMAChExt->pDstElementBase,
				     pDMAChExt->pDstElementBasePhysical);
	if (pDMAChExt->pStatElementBase)
		vq_dma_free_coherent(dev, pDMAChExt->StatRingBytes, pDMAChExt->pStatElementBase,
				     pDMAChExt->pStatElementBasePhysical);
	vq_free(pDMAChExt->pFIFOTable);
	vq_free(pDMAChExt);
}

/**
 * CreateChannel() - the record and rings of a present channel, its engine not yet initialised
 * @pDevExt: adapter with BAR0 mapped
 * @index: engine index of the channel
 * @srcElements: source descriptors
 * @dstElements: destination descriptors
 *
 * Return: the channel, or NULL when its memory cannot be allocated.
 */
DMA_CHANNEL_EXTENSION *CreateChannel(DEVICE_EXTENSION *pDevExt, u32 index, u32 srcElements,
				     u32 dstElements)
{
	DMA_CHANNEL_EXTENSION *pDMAChExt = vq_zalloc(sizeof(*pDMAChExt));
	u32 statElements = srcElements > dstElements ? srcElements : dstElements;

	if (!pDMAChExt)
		return NULL;
	pDMAChExt->pDevExt = pDevExt;
	pDMAChExt->DmaChannel = (u16)index;
	pDMAChExt->Registers =
		(u8 __iomem *)pDevExt->pDmaRegisters +
		index * (pDevExt->v1 ? VORTAQ_V1_WINDOW_SIZE : VORTAQ_V2_WINDOW_SIZE);
	INIT_LIST_HEAD(&pDMAChExt->DMAWaitList);
	INIT_LIST_HEAD(&pDMAChExt->DMATransactionList);
	INIT_LIST_HEAD(&pDMAChExt->AbandonedList);
	vq_spin_init(&pDMAChExt->DMAEngSemaphore);
	vq_waitq_init(&pDMAChExt->TransferEvents);
	vq_waitq_init(&pDMAChExt->FIFOComplete);
	vq_waitq_init(&pDMAChExt->translationComplete);
	vq_mutex_init(&pDMAChExt->FIFOS2C_lock);
	vq_tasklet_init(&pDMAChExt->CompletionTasklet, ChannelTasklet, (unsigned long)pDMAChExt);
	pDMAChExt->NumberOfSrcElements = pDMAChExt->AllocatedSrcElements = srcElements;
	pDMAChExt->NumberOfDstElements = pDMAChExt->AllocatedDstElements = dstElements;
	pDMAChExt->NumberOfStatElements = statElements;
	pDMAChExt->DMAChannelMSIVector = index;
	pDMAChExt->MaximumTransferLength = (u64)statElements * PAGE_SIZE;
	pDMAChExt->TransferTimeoutMs = VORTAQ_TRANSFER_TIMEOUT_MS;
	pDMAChExt->FifoWaitMs = VORTAQ_FIFO_WAIT_MS;

	pDMAChExt->SrcRingBytes = RingBytes(srcElements, sizeof(SOURCE_SG_ELEMENT_STRUCT));
	pDMAChExt->DstRingBytes = RingBytes(dstElements, sizeof(DESTINATION_SG_ELEMENT_STRUCT));
	pDMAChExt->StatRingBytes =
		RingBytes(statElements, pDevExt->v1 ? 4 : sizeof(STATUS_ELEMENT64_STRUCT));
	pDMAChExt->pSrcElementBase = vq_dma_alloc_coherent(
		pDevExt->pPciDev, pDMAChExt->SrcRingBytes, &pDMAChExt->pSrcElementBasePhysical);
	pDMAChExt->pDstElementBase = vq_dma_alloc_coherent(
		pDevExt->pPciDev, pDMAChExt->DstRingBytes, &pDMAChExt->pDstElementBasePhysical);
	pDMAChExt->pStatElementBase = vq_dma_alloc_coherent(
		pDevExt->pPciDev, pDMAChExt->StatRingBytes, &pDMAChExt->pStatElementBasePhysical);
	pDMAChExt->pFIFOTable = vq_zalloc(((size_t)statElements + 1) * sizeof(FIFO_TABLE_ENTRY));
	if (!pDMAChExt->pSrcElementBase || !pDMAChExt->pDstElementBase ||
	    !pDMAChExt->pStatElementBase || !pDMAChExt->pFIFOTable) {
		FreeChannel(pDMAChExt);
		return NULL;
	}
	memset(pDMAChExt->pSrcElementBase, 0, pDMAChExt->SrcRingBytes);
	memset(pDMAChExt->pDstElementBase, 0, pDMAChExt->DstRingBytes);
	memset(pDMAChExt->pStatElementBase, 0, pDMAChExt->StatRingBytes);
	return pDMAChExt;
}

/**
 * ResetChannel() - stop the channel, end what its last user left programmed and give the engine
 * empty rings
 * @pDMAChExt: channel; its FIFO mutex held
 */
void ResetChannel(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	StopDMAChannel(pDMAChExt);
	CancelDmaTransactions(pDMAChExt);
	ReapAbandonedTransfers(pDMAChExt);
	InitializeDMAChannel(pDMAChExt);
}

/**
 * LeaveFifoMode() - release the FIFO buffer and give the channel its addressed-mode rings back
 * @pDMAChExt: channel in FIFO mode; its FIFO mutex held or no request possible
 *
 * The engine is stopped before the pages it may write are released; the rings get back the sizes
 * they were allocated with. A channel being removed stays stopped.
 */
void LeaveFifoMode(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	unsigned long flags = vq_spin_lock(&pDMAChExt->DMAEngSemaphore);
	u32 i;

	pDMAChExt->DMAMode = DMA_MODE_NOT_SET;
	vq_spin_unlock(&pDMAChExt->DMAEngSemaphore, flags);
	StopDMAChannel(pDMAChExt);
	for (i = 0; i <= pDMAChExt->NumberOfStatElements; i++) {
		DMA_XFER *pXfer = pDMAChExt->pFIFOTable[i].transfer;

		if (pXfer) {
			ReleaseUserDMABuffer(pDMAChExt->pDevExt, pXfer);
			vq_free(pXfer);
		}
	}
	memset(pDMAChExt->pFIFOTable, 0,
	       ((size_t)pDMAChExt->NumberOfStatElements + 1) * sizeof(FIFO_TABLE_ENTRY));
	pDMAChExt->NumberOfSrcElements = pDMAChExt->AllocatedSrcElements;
	pDMAChExt->NumberOfDstElements = pDMAChExt->AllocatedDstElements;
	pDMAChExt->UserVa = 0;
	pDMAChExt->UserVaLength = 0;
	if (pDMAChExt->ChannelStatus != CHANNEL_RELEASING)
		InitializeDMAChannel(pDMAChExt);
}

/**
 * ReleaseChannel() - stop the channel's engine, end its transfers and free its rings and record
 * @pDMAChExt: channel whose files are all gone and whose interrupts are released
 */
void ReleaseChannel(DMA_CHANNEL_EXTENSION *pDMAChExt)
{
	pDMAChExt->ChannelStatus = CHANNEL_RELEASING;
	if (pDMAChExt->DMAMode == DMA_MODE_FIFO)
		LeaveFifoMode(pDMAChExt);
	StopDMAChannel(pDMAChExt);
	CancelDmaTransactions(pDMAChExt);
	vq_tasklet_kill(&pDMAChExt->CompletionTasklet);
	ReapAbandonedTransfers(pDMAChExt);
	FreeChannel(pDMAChExt);
}
