/* libqor_api_lvds, the I2C register file: a text file of register writes that the library plays into the data channel
 * of an LVDS port, one line at a time, with the data mode it asks for. Each line holds the device, the register, the
 * value in hexadecimal (its digits give the width: "0x12" one byte, "0x1234" two, up to four), two flags, an unused
 * field and a delay in milliseconds after the write, separated by ',' or ';'; text from '#' on is a comment. A line
 * with fewer than seven fields is skipped; a line with a field that is not what it must be (a device above 0xFF, a
 * register above 0xFFFF, a value not written as 0x and hex digits, fields past 1023 characters) ends the playback
 * with 0x2060003, the lines before it written. A line's delay is waited as written, however long (a file's delays
 * are the caller's to check). Only a regular file of at most 16 MiB is read; anything else (a FIFO, a device, a
 * directory, a larger file) is taken as a file that cannot be opened. The functions print what they skip and refuse
 * to standard output. */
#ifndef QOR_LVDS_REGISTER_FILE_H
#define QOR_LVDS_REGISTER_FILE_H

#include <stdint.h>

#include "qor_export.h"

QOR_BEGIN_DECLS

/* Plays the file with the port's data mode (data property 0) switched to dataMode (0 to 2) for the while; the mode
 * it had is set again whatever the outcome. *count: the lines written. A file without a line to write gives
 * 0x2060003. */
QOR_API uint32_t Qor_Lvds_I2C_Write_Register_From_File(uint32_t port, uint32_t dataMode, const char* path,
                                                       uint32_t* count);
/* The number of lines fit to write (seven fields or more, each what it must be), wherever they stand; 0 when the
 * file cannot be opened. */
QOR_API uint32_t Check_I2C_RegsiterFile(const char* path);
/* Plays the file in the port's data mode as it is; *written: the lines written. A file that cannot be opened gives
 * 0x2000108. */
QOR_API uint32_t Write_I2C_Regsiters_From_File(uint32_t port, const char* path, uint32_t* written);

QOR_END_DECLS

#endif
