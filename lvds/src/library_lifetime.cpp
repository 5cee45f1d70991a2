// What the library undoes when it is unloaded: the grabbers' capture paths and their PCIe DMA captures, while the
// core library, which it needs for that, is still loaded.
#include "qor_lvds_grabber_dma.h"
#include "qor_lvds_grabber_generations.h"

namespace {

__attribute__((destructor)) void unload() {
  Qor_Lvds_FrameGrabber_Reset();
  Qor_Lvds_FrameGrabber_PcieDma_DeleteAllInfo();
}

}  // namespace
