// What the library sets up when it is loaded (its VORA and configuration error tables empty), and what it undoes when
// it is unloaded, while the core library, which it needs for that, is still loaded: the VORA sequences (each worker
// stopped and joined), then the grabbers' capture paths and their PCIe DMA captures.
#include "qor_lvds_apix.h"
#include "qor_lvds_config.h"
#include "qor_lvds_config_deprecated.h"
#include "qor_lvds_grabber_dma.h"
#include "qor_lvds_grabber_generations.h"

namespace {

__attribute__((constructor)) void load() {
  Qor_Lvds_Vora_Init();
  Qor_Lvds_Common_Config_Init();
  Qor_Lvds_Deprecated_Init();
}

__attribute__((destructor)) void unload() {
  Qor_Lvds_Vora_Teardown();
  Qor_Lvds_FrameGrabber_Reset();
  Qor_Lvds_FrameGrabber_PcieDma_DeleteAllInfo();
}

}  // namespace
