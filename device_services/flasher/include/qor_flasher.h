/* libqor_api_flasher: updates an interface in place. Qor_Flasher_FlashDevice finds out the descriptor's model and the
 * controllers that answer, and hands the work by model to the firmware download (an Intel HEX image, written through a
 * flasher program that runs on the controller), to the FPGA reconfiguration, or to an update package.
 *
 * Every function returns 0 or an error code: the flasher's own (class 0x02, module 0x11, below; recorded for port 255)
 * or the core's, the common library's and the firmware's unchanged (recorded for the port they came from).
 *
 * Progress goes to the caller's callback, on the caller's thread, from the first "Initializing ..." at 0 percent to
 * "Finished" at 100; the last call comes also when the operation failed, so the returned code alone tells the outcome.
 * One operation runs at a time in a process: a second Qor_Flasher_FlashDevice waits for the first. The progress
 * functions act only during an operation; outside one they do nothing. */
#ifndef QOR_FLASHER_H
#define QOR_FLASHER_H

#include "qor_types.h"

QOR_BEGIN_DECLS

#define QOR_FLASHER_ERR_UNKNOWN_FLAG 0x02110001u
#define QOR_FLASHER_ERR_INVALID_DEVICE_TYPE 0x02110002u
#define QOR_FLASHER_ERR_UNKNOWN_DEVICE_TYPE 0x02110003u
#define QOR_FLASHER_ERR_FILE 0x02110004u
#define QOR_FLASHER_ERR_INVALID_CONTROLLER 0x02110005u
#define QOR_FLASHER_ERR_FLASHER 0x02110006u
#define QOR_FLASHER_ERR_NOT_ENOUGH_MEMORY 0x02110007u
#define QOR_FLASHER_ERR_UPDATE_FILE_INCONSISTENT 0x02110100u
#define QOR_FLASHER_ERR_UPDATE_FILE_UNKNOWN_ACTION 0x02110101u
#define QOR_FLASHER_ERR_UPDATE_FILE_SYNTAX 0x02110102u
#define QOR_FLASHER_ERR_UPDATE_ACTION_TARGET 0x02110200u
#define QOR_FLASHER_ERR_UPDATE_ACTION_EXECUTE 0x02110201u

/* Qor_Flasher_FlashDevice flags. */
#define QOR_FLASHER_FLAG_ALL_CONTROLLERS 0x1u /* every controller that answers, else the descriptor's alone */
#define QOR_FLASHER_FLAG_OPEN_AS_GIVEN 0x2u   /* open the descriptor itself, else its first available interface */
#define QOR_FLASHER_FLAGS_VALID 0x3u

/* Qor_Flasher_ResetController modes. */
#define QOR_FLASHER_RESET_START_BOOT_LOADER 0u
#define QOR_FLASHER_RESET_START_FIRMWARE 1u

/* The progress callback; its result is ignored. */
typedef uint32_t (*Qor_Flasher_ProgressCallback_t)(uint32_t percent, const char* text);

/* Qor_Flasher_Flash_t kinds and loader variants. */
#define QOR_FLASHER_KIND_FIRMWARE 0u
#define QOR_FLASHER_KIND_FPGA 1u
#define QOR_FLASHER_KIND_UPDATE_PACKAGE 2u
#define QOR_FLASHER_LOADER_NONE 0u
#define QOR_FLASHER_LOADER_FLASHER32 1u   /* 1 and 2: "Flasher32.hex" */
#define QOR_FLASHER_LOADER_FLASHER32_B 3u /* "Flasher32_TC1796B.hex" */
#define QOR_FLASHER_MAX_CONTROLLERS 4u

/* What the dispatcher hands to a procedure. */
typedef struct Qor_Flasher_Flash_t {
  uint32_t kind;                                    /* +0 QOR_FLASHER_KIND_* */
  uint32_t loaderVariant;                           /* +4 QOR_FLASHER_LOADER_* (or 2) */
  uint8_t count;                                    /* +8 controllers to treat, 1 to QOR_FLASHER_MAX_CONTROLLERS */
  uint8_t controllers[QOR_FLASHER_MAX_CONTROLLERS]; /* +9 their numbers, ascending */
  uint8_t reserved[3];                              /* +13 0 */
} Qor_Flasher_Flash_t;
QOR_STATIC_ASSERT(sizeof(Qor_Flasher_Flash_t) == 16, "Qor_Flasher_Flash_t is 16 bytes");
QOR_STATIC_ASSERT(offsetof(Qor_Flasher_Flash_t, controllers) == 9, "controllers at 9");

/* Updates the interface that the descriptor names from the file at path: for firmware-download models the path must
 * name the model's word and ".hex" (0x02110004 otherwise), for FPGA models the model's word and its extension. The
 * image or package is read and checked whole before the first controller is touched. callback may be null. */
QOR_API uint32_t Qor_Flasher_FlashDevice(uint32_t flags, const Qor_InterfaceInfo_t* descriptor, const char* path,
                                         Qor_Flasher_ProgressCallback_t callback);

/* ---- progress of the running operation ---- */
QOR_API void Qor_Flasher_Progress_SetNumberOfSteps(uint8_t steps);
QOR_API void Qor_Flasher_Progress_AddNumberOfSteps(uint8_t steps);
/* Formats the step's text (at most 256 bytes), advances the percentage by an equal share of what is left and calls
 * the callback with both. */
QOR_API void Qor_Flasher_Progress_UpdateStep(const char* format, ...) __attribute__((format(printf, 1, 2)));
/* 100 percent, "Finished". */
QOR_API void Qor_Flasher_Progress_Finish(void);
/* Hands "WARNING: " and the formatted text to the callback at the current percentage; returns code unchanged and
 * records nothing. */
QOR_API uint32_t Qor_Flasher_WarningHandler(uint32_t code, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

/* Mode QOR_FLASHER_RESET_START_BOOT_LOADER starts the controller's boot loader, QOR_FLASHER_RESET_START_FIRMWARE
 * resets it and starts its firmware; with check set, the controller's state afterwards is asked and must be the one
 * wanted (0x02110006). FPGA models have their FPGA reset whatever the mode. The port's response time-out is raised to
 * 5000 ms for the command when lower, and set back. */
QOR_API uint32_t Qor_Flasher_ResetController(uint32_t port, uint8_t mode, uint8_t check);

/* The procedures that Qor_Flasher_FlashDevice calls; they report progress of the operation it runs. */
QOR_API uint32_t Qor_Flasher_Firmware_Flash(Qor_InterfaceInfo_t* descriptor, const char* path,
                                            const Qor_Flasher_Flash_t* flash);
QOR_API uint32_t Qor_Flasher_Fpga_Flash(Qor_InterfaceInfo_t* descriptor, const char* path);
/* An update package: the ZIP archive at path with its script "info.txt", read and parsed whole before the first
 * controller is touched, then run on each controller of flash (hostType: the device's). A failure ends the update:
 * controllers already done keep it, the current one stays as the failing step left it. Progress ends with "Finished"
 * also when the update failed. */
QOR_API uint32_t Qor_Flasher_FileSystem_Flash(uint32_t hostType, Qor_InterfaceInfo_t* descriptor, const char* path,
                                              const Qor_Flasher_Flash_t* flash);

QOR_END_DECLS

#endif
