/*
 * Configuration space and engine discovery: the adapter's channels are found here and released with
 * it.
 */
#include "vortaq.h"

#define PCI_CAPABILITY_LIST 0x34
#define PCI_CAPABILITY_MSI 0x05
#define PCI_CAPABILITY_MSIX 0x11
#define PCI_FIRST_CAPABILITY 0x40
/*
 * As many capabilities as fit into the header's device-specific area: a cyclic list ends the walk
 * there.
 */
#define PCI_MAX_CAPABILITIES 48

/**
 * VortaqAdapterInit() - prepare a zeroed adapter record for its PCI device
 * @pDevExt: adapter
 * @pPciDev: its device
 */
void VortaqAdapterInit(DEVICE_EXTENSION *pDevExt, vq_pci_dev *pPciDev)
{
	pDevExt->pPciDev = pPciDev;
	pDevExt->BoardConfig.DriverVersionMajor = VORTAQ_VERSION_MAJOR;
	pDevExt->BoardConfig.DriverVersionMinor = VORTAQ_VERSION_MINOR;
	pDevExt->BoardConfig.DriverVersionSubMinor = VORTAQ_VERSION_SUBMINOR;
	pDevExt->BoardConfig.DriverVersionBuildNumber = VORTAQ_VERSION_BUILD;
	vq_mutex_init(&pDevExt->DmaXferLock);
	vq_mutex_init(&pDevExt->MappingLock);
}

/**
 * ReadPCIConfigHeader() - copy the 256 bytes of the configuration header into the board
 * configuration
 * @pDevExt: adapter
 * Return: 0 or the configuration read's negative errno.
 */
int ReadPCIConfigHeader(DEVICE_EXTENSION *pDevExt)
{
	u8 *header = (u8 *)&pDevExt->BoardConfig.PciConfig;
	u32 offset;

	for (offset = 0; offset < sizeof(PCI_CONFIG_HEADER); offset++) {
		int result = vq_pci_read_config_byte(pDevExt->pPciDev, offset, &header[offset]);

		if (result)
			return result;
	}
	return 0;
}

/**
 * GetPCIConfig() - copy the configuration header and classify the BARs
 * @pDevExt: adapter whose busAddr entries hold the BAR mappings
 *
 * A memory BAR is usable when its configured address is the address that was mapped; BAR0 then
 * holds the engine's channel windows.
 *
 * Return: 0 or the configuration read's negative errno.
 */
int GetPCIConfig(DEVICE_EXTENSION *pDevExt)
{
	const PCI_CONFIG_HEADER *config = &pDevExt->BoardConfig.PciConfig;
	int result = ReadPCIConfigHeader(pDevExt);
	int i;

	if (result)
		return result;
	pDevExt->AddressSize = 32;
	pDevExt->v1 = config->DeviceId != VORTAQ_CARD_DEVICE_ID_A &&
		      config->DeviceId != VORTAQ_CARD_DEVICE_ID_B;
	for (i = 0; i < VORTAQ_BAR_COUNT; i++) {
		u32 value = config->BarCfg[i];
		const BUS_ADDRESS *mapping = &pDevExt->busAddr[i];

		pDevExt->BarType[i] = BAR_TYPE_UNUSABLE;
		pDevExt->BarTransferTypes[i] = 0;
		pDevExt->BaseAddresses[i] = 0;
		pDevExt->BaseSizes[i] = 0;
		if (value == 0 || (value & 1) != 0)
			continue;
		if ((value & ~0xFu) != (u32)mapping->physicalAddress || !mapping->virtualAddress)
			continue;
		pDevExt->BaseAddresses[i] = value & ~0xFu;
		if (i == 0) {
			pDevExt->BarType[i] = BAR_TYPE_DMA_REGISTERS;
			pDevExt->BarTransferTypes[i] = 4;
			pDevExt->pDmaRegisters = mapping->virtualAddress;
		} else {
			pDevExt->BarType[i] = BAR_TYPE_MEMORY;
			pDevExt->BarTransferTypes[i] = 7;
		}
		if ((value & 6) == 4) {
			pDevExt->BarTransferTypes[i] += 8;
			if (i + 1 < VORTAQ_BAR_COUNT)
				pDevExt->BaseAddresses[i] |= (u64)config->BarCfg[i + 1] << 32;
		}
		pDevExt->BaseSizes[i] = mapping->length;
	}
	return 0;
}

/**
 * FindPCIMSIXCapabilites() - whether the card offers MSI-X or MSI
 * @pDevExt: adapter with its configuration header copied
 *
 * The walk masks each pointer to a dword, stops below the standard header and ends after as many
 * capabilities as the header can hold, so a broken or cyclic list cannot hang the probe.
 *
 * Return: true when an MSI-X or MSI capability is in the list.
 */
bool FindPCIMSIXCapabilites(const DEVICE_EXTENSION *pDevExt)
{
	const u8 *header = (const u8 *)&pDevExt->BoardConfig.PciConfig;
	u32 position = header[PCI_CAPABILITY_LIST] & 0xFCu;
	int steps;

	for (steps = 0; steps < PCI_MAX_CAPABILITIES && position >= PCI_FIRST_CAPABILITY; steps++) {
		u8 id = header[position];

		if (id == PCI_CAPABILITY_MSIX || id == PCI_CAPABILITY_MSI)
			return true;
		position = header[position + 1] & 0xFCu;
	}
	return false;
}

static bool ChannelPresent(const DEVICE_EXTENSION *pDevExt, u32 index)
{
	if (pDevExt->v1)
		return vq_read16((u8 __iomem *)pDevExt->pDmaRegisters +
					 index * VORTAQ_V1_WINDOW_SIZE,
				 V1_DMA_CONTROL) &
		       V1_DMA_PRESENT;
	return vq_read32((u8 __iomem *)pDevExt->pDmaRegisters + index * VORTAQ_V2_WINDOW_SIZE,
			 V2_DMA_STATUS) &
	       V2_DMA_PRESENT;
}

/**
 * VortaqDmaInit() - find the engine's channels and give each present one its rings
 * @pDevExt: adapter with BAR0 mapped and classified
 * @srcElements: source descriptors per channel
 * @dstElements: destination descriptors per channel
 *
 * Only the windows that lie inside BAR0's mapping are probed. A channel whose memory cannot be
 * allocated is left out.
 *
 * Return: 0 when at least one channel is ready, -EINVAL for descriptor counts outside the ring
 * limits, -ENODEV otherwise.
 */
int VortaqDmaInit(DEVICE_EXTENSION *pDevExt, u32 srcElements, u32 dstElements)
{
	u32 windowSize = pDevExt->v1 ? VORTAQ_V1_WINDOW_SIZE : VORTAQ_V2_WINDOW_SIZE;
	u32 windows;
	u32 i;

	pDevExt->NumberDMAChannels = 0;
	if (!pDevExt->pDmaRegisters)
		return -ENODEV;
	if (srcElements < VORTAQ_MIN_ELEMENTS || srcElements > VORTAQ_MAX_ELEMENTS ||
	    dstElements < VORTAQ_MIN_ELEMENTS || dstElements > VORTAQ_MAX_ELEMENTS)
		return -EINVAL;
	pDevExt->CfgNumberSrcElements = srcElements;
	pDevExt->CfgNumberDstElements = dstElements;
	windows = pDevExt->busAddr[0].length / windowSize;
	if (windows > VORTAQ_MAX_CHANNELS)
		windows = VORTAQ_MAX_CHANNELS;
	for (i = 0; i < windows; i++) {
		DMA_CHANNEL_EXTENSION *pDMAChExt;

		if (!ChannelPresent(pDevExt, i))
			continue;
		pDMAChExt = CreateChannel(pDevExt, i, srcElements, dstElements);
		if (!pDMAChExt)
			continue;
		InitializeDMAChannel(pDMAChExt);
		pDevExt->pDMAChExt[i] = pDMAChExt;
		pDevExt->NumberDMAChannels++;
		pDevExt->BoardConfig.NumDmaChannels++;
	}
	return pDevExt->NumberDMAChannels ? 0 : -ENODEV;
}

/**
 * VortaqDmaRelease() - stop every channel's engine, end its transfers and free its rings and
 * record; unpin the buffers pinned for the card's channels
 * @pDevExt: adapter whose files are all gone and whose interrupts are released
 */
void VortaqDmaRelease(DEVICE_EXTENSION *pDevExt)
{
	u32 i;

	for (i = 0; i < VORTAQ_MAX_CHANNELS; i++) {
		if (!pDevExt->pDMAChExt[i])
			continue;
		ReleaseChannel(pDevExt->pDMAChExt[i]);
		pDevExt->pDMAChExt[i] = NULL;
	}
	pDevExt->NumberDMAChannels = 0;
	/* The engines are stopped: the card no longer writes into these. */
	for (i = 0; i < VORTAQ_PIN_SLOTS; i++)
		Release_DmaMem(pDevExt, i);
}

/**
 * GetDMAChannelContext() - the channel record of an engine index
 * @pDevExt: adapter
 * @channel: engine index
 * @ppDMAChExt: the record, on success
 *
 * Return: 0, or -ENODEV for an index beyond the engine or a channel that is not present.
 */
int GetDMAChannelContext(DEVICE_EXTENSION *pDevExt, u32 channel, DMA_CHANNEL_EXTENSION **ppDMAChExt)
{
	if (channel >= VORTAQ_MAX_CHANNELS || !pDevExt->pDMAChExt[channel])
		return -ENODEV;
	*ppDMAChExt = pDevExt->pDMAChExt[channel];
	return 0;
}
