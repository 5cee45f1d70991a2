/* libqor_api_lvds: LVDS video controllers (interface type 8). */
#ifndef QOR_LVDS_H
#define QOR_LVDS_H

#include "qor_lvds_apix.h"
#include "qor_lvds_bitmap.h"
#include "qor_lvds_common.h"
#include "qor_lvds_config.h"
#include "qor_lvds_data.h"
#include "qor_lvds_generator.h"
#include "qor_lvds_grabber.h"
#include "qor_lvds_grabber_dma.h"
#include "qor_lvds_grabber_generations.h"
#include "qor_lvds_internal.h"
#include "qor_lvds_pattern.h"
#include "qor_lvds_register_file.h"
#include "qor_lvds_routing.h"
#include "qor_lvds_xml.h"

#endif
