/* libqor_api_fs: the file system of an interface (interface type 12). Every function returns 0 or an error code
 * (class 0x02, module 0x0C, or the core's and the firmware's codes unchanged). */
#ifndef QOR_FS_H
#define QOR_FS_H

#include "qor_fs_files.h"
#include "qor_fs_protocol.h"

#endif
