// What the library undoes when it is unloaded, while the core library, which it needs for that, is still loaded: the
// VORA sequences (each worker stopped and joined), then the grabbers' capture paths and their PCIe DMA captures.
#include "qor_lvds_apix.h"
#include "qor_lvds_grabber_dma.h"
#include "qor_lvds_grabber_generations.h"

namespace {

__attribute__((destructor)) void unload() {
  Qor_Lvds_Vora_Teardown();
  Qor_Lvds_FrameGrabber_Reset();
  Qor_Lvds_FrameGrabber_PcieDma_DeleteAllInfo();
}

}  // namespace
