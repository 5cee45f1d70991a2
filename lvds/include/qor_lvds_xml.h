/* libqor_api_lvds, its own XML access layer, on which it writes and reads the device configuration files.
 *
 * Handles are untyped: a document (from a Qor_Xml_Document_Open function) or a cursor (Qor_Xml_Node_Alloc_Lvds), a
 * cursor referring to one element or to none (empty). A document handle stands for the document node wherever a
 * parent node is expected. A function that finds or creates a node takes the address of the caller's cursor handle
 * and moves that cursor: passing one cursor as input and output walks it (down by AddChild, up by GetParent). A
 * failed function leaves the output cursor empty; a lookup through an empty cursor finds nothing. The caller closes
 * each document and frees each cursor; a cursor must not be used once its document is closed.
 *
 * Every function that can fail takes the port its failures are recorded for (Qor_ErrorHandler) and returns 0 or the
 * code: 0x20B0001 not enough memory, 0x20B0002 a value that does not convert, 0x20B0003 a node not found (also an
 * element whose value is empty), 0x20B0004 an attribute not found or not converted, 0x20B0005 a file or document
 * error, 0x20B0006 a node that cannot be made or a handle that is none of this layer's.
 *
 * Numbers are unsigned decimal text. A value is read as decimal digits after optional white space and an optional
 * '+', whatever the process's locale; the text after the number is ignored; a sign '-', no digits, or a number
 * beyond the target's range does not convert.
 *
 * The layer shares its family names with libqor_xml, the XML library that the core library loads into every
 * process. Where libqor_xml already exports a name, this layer's function carries the suffix _Lvds, so that neither
 * library's callers reach the other's function; where a name has several forms, each further form carries the suffix
 * of what it takes. C++ callers have every form under its family name as an overload (below). */
#ifndef QOR_LVDS_XML_H
#define QOR_LVDS_XML_H

#include <stdbool.h>
#include <stdint.h>

#include "qor_export.h"

QOR_BEGIN_DECLS

#define QOR_LVDS_XML_ERR_NOT_ENOUGH_MEMORY 0x20B0001u
#define QOR_LVDS_XML_ERR_PARSER 0x20B0002u
#define QOR_LVDS_XML_ERR_NODE_NOT_FOUND 0x20B0003u
#define QOR_LVDS_XML_ERR_ATTRIBUTE_NOT_FOUND 0x20B0004u
#define QOR_LVDS_XML_ERR_FILE 0x20B0005u
#define QOR_LVDS_XML_ERR_NODE 0x20B0006u

/* ---- documents ---- */
/* An empty document. */
QOR_API uint32_t Qor_Xml_Document_Open_Empty(void** document);
/* Parses the first length bytes of data in place: data is changed and must outlive the document. */
QOR_API uint32_t Qor_Xml_Document_Open_Buffer(uint32_t port, char* data, uint32_t length, void** document);
/* Loads a regular file of at most 16 MiB; a failed load is tried again, five attempts 1 ms apart. */
QOR_API uint32_t Qor_Xml_Document_Open(uint32_t port, const char* path, void** document);
/* Tab-indented, with an XML declaration. The file is replaced whole: a failed save leaves the file as it was. */
QOR_API uint32_t Qor_Xml_Document_Save_Lvds(uint32_t port, void* document, const char* path);
/* NULL is ignored. */
QOR_API void Qor_Xml_Document_Close_Lvds(void* document);

/* ---- cursors ---- */
QOR_API uint32_t Qor_Xml_Node_Alloc_Lvds(uint32_t port, void** node);
/* NULL is ignored. */
QOR_API void Qor_Xml_Node_Free_Lvds(void* node);

/* ---- building ---- */
/* Appends an element as the parent's last child and moves *node to it; the value forms give it a text child. */
QOR_API uint32_t Qor_Xml_Node_AddChild(uint32_t port, void* parent, const char* name, void** node);
QOR_API uint32_t Qor_Xml_Node_AddChild_Char(uint32_t port, void* parent, const char* name, const char* value,
                                            void** node);
QOR_API uint32_t Qor_Xml_Node_AddChild_U8(uint32_t port, void* parent, const char* name, uint8_t value, void** node);
QOR_API uint32_t Qor_Xml_Node_AddChild_U16(uint32_t port, void* parent, const char* name, uint16_t value, void** node);
QOR_API uint32_t Qor_Xml_Node_AddChild_U32(uint32_t port, void* parent, const char* name, uint32_t value, void** node);

/* ---- finding ---- */
QOR_API uint32_t Qor_Xml_Node_GetParent(uint32_t port, void* node, void** parent);
/* The first element in the document's order named name that is the (index + 1)-th element of that name among its
 * siblings, anywhere in the document that holds node (a node or a document handle). */
QOR_API uint32_t Qor_Xml_Node_Get_ByIndex(uint32_t port, void* node, const char* name, uint32_t index, void** result);
/* The parent's first child element of that name: true when there is one. Records nothing. */
QOR_API bool Qor_Xml_Node_GetChildByName_Lvds(void* parent, const char* name, void** node);
/* The same, recording a missing child as 0x20B0003. */
QOR_API uint32_t Qor_Xml_Node_GetChildByName_Lvds_Required(uint32_t port, void* parent, const char* name, void** node);
/* The next following sibling element of that name: true when there is one. Records nothing. */
QOR_API bool Qor_Xml_Node_GetNextByName_Lvds(void* node, const char* name, void** next);

/* ---- values ---- */
/* The value of the parent's child element of that name, with its terminating zero, in size bytes at most: a longer
 * text is cut to size - 1 bytes. */
QOR_API uint32_t Qor_Xml_Node_GetValue_Char(uint32_t port, void* parent, const char* name, uint32_t size, char* value);
/* values[i] from the parent's child element names[i], for i from 0 to count - 1; the first failure ends the call and
 * leaves the later values untouched. */
QOR_API uint32_t Qor_Xml_Node_GetValues(uint32_t port, void* parent, uint32_t count, const char* const* names,
                                        uint16_t* values);
QOR_API uint32_t Qor_Xml_Node_GetAttributeValue(uint32_t port, void* node, const char* attribute, uint16_t* value);
QOR_API uint32_t Qor_Xml_Node_GetAttributeValue_Float64(uint32_t port, void* node, const char* attribute,
                                                        double* value);

QOR_END_DECLS

#ifdef __cplusplus
/* The forms under their family names. */
inline uint32_t Qor_Xml_Document_Open(void** document) { return Qor_Xml_Document_Open_Empty(document); }
inline uint32_t Qor_Xml_Document_Open(uint32_t port, char* data, uint32_t length, void** document) {
  return Qor_Xml_Document_Open_Buffer(port, data, length, document);
}
inline uint32_t Qor_Xml_Document_Save(uint32_t port, void* document, const char* path) {
  return Qor_Xml_Document_Save_Lvds(port, document, path);
}
inline void Qor_Xml_Document_Close(void* document) { Qor_Xml_Document_Close_Lvds(document); }
inline uint32_t Qor_Xml_Node_Alloc(uint32_t port, void** node) { return Qor_Xml_Node_Alloc_Lvds(port, node); }
inline void Qor_Xml_Node_Free(void* node) { Qor_Xml_Node_Free_Lvds(node); }
inline uint32_t Qor_Xml_Node_AddChild(uint32_t port, void* parent, const char* name, const char* value, void** node) {
  return Qor_Xml_Node_AddChild_Char(port, parent, name, value, node);
}
inline uint32_t Qor_Xml_Node_AddChild(uint32_t port, void* parent, const char* name, uint8_t value, void** node) {
  return Qor_Xml_Node_AddChild_U8(port, parent, name, value, node);
}
inline uint32_t Qor_Xml_Node_AddChild(uint32_t port, void* parent, const char* name, uint16_t value, void** node) {
  return Qor_Xml_Node_AddChild_U16(port, parent, name, value, node);
}
inline uint32_t Qor_Xml_Node_AddChild(uint32_t port, void* parent, const char* name, uint32_t value, void** node) {
  return Qor_Xml_Node_AddChild_U32(port, parent, name, value, node);
}
inline bool Qor_Xml_Node_GetChildByName(void* parent, const char* name, void** node) {
  return Qor_Xml_Node_GetChildByName_Lvds(parent, name, node);
}
inline uint32_t Qor_Xml_Node_GetChildByName(uint32_t port, void* parent, const char* name, void** node) {
  return Qor_Xml_Node_GetChildByName_Lvds_Required(port, parent, name, node);
}
inline bool Qor_Xml_Node_GetNextByName(void* node, const char* name, void** next) {
  return Qor_Xml_Node_GetNextByName_Lvds(node, name, next);
}
inline uint32_t Qor_Xml_Node_GetAttributeValue(uint32_t port, void* node, const char* attribute, double* value) {
  return Qor_Xml_Node_GetAttributeValue_Float64(port, node, attribute, value);
}
#endif

#endif
