// Documents that a caller loads, changes through the node calls and saves: each holds its file's lock meanwhile.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "xml_error.hpp"
#include "xml_files.hpp"
#include "xml_handles.hpp"

// The parsed tree and the directory lock live together: deleting this in Qor_Xml_Document_Free
// releases both.
struct Qor_Xml_DocumentData {
  pugi::xml_document document;
  qor::xml::DirectoryLock lock;
};

using namespace qor::xml;

namespace {

// Returns true when stat succeeds. A missing file returns false with result unchanged, and any
// other stat failure returns false with result set, so callers tell the two apart by result.
bool exists(const std::string& path, uint32_t& result) {
  struct stat status {};
  if (stat(path.c_str(), &status) == 0) return true;
  if (errno != ENOENT) result = fail(QOR_XML_ERR_FILE, "could not look at '%s': %s", path.c_str(), strerror(errno));
  return false;
}

// append_child on an empty node yields an empty node, so testing configuration covers both
// appends.
uint32_t createConfiguration(pugi::xml_document& document) {
  pugi::xml_node configuration = document.append_child(QOR_XML_INTERFACES).append_child(QOR_XML_CONFIGURATION);
  if (!configuration || !configuration.append_child(QOR_XML_NAME)) {
    return fail(QOR_XML_ERR_NOT_ENOUGH_MEMORY, "not enough memory");
  }
  return 0;
}

// Locks and then loads, or creates, the file; the document is handed out only when all went well.
template <class Fill>
uint32_t openDocument(const char* path, Qor_Xml_Document_t* document, Fill&& fill) {
  // The handle is cleared right after the null check, so every later failure leaves the caller
  // with no document.
  if (document == nullptr) return fail(QOR_XML_ERR_NODE, "no document given");
  *document = Qor_Xml_Document_t{};
  if (path == nullptr) return fail(QOR_XML_ERR_FILE, "no path given");
  // Owned by unique_ptr until the end: each early return destroys the tree and the lock taken so
  // far.
  auto data = std::make_unique<Qor_Xml_DocumentData>();
  // The lock comes before the load or creation, so no other writer can change the file between
  // reading it and this document's save.
  if (uint32_t result = data->lock.lock(lockedPath(path))) return result;
  if (uint32_t result = fill(path, data->document)) return result;
  // The handle points into data's tree; release passes ownership to the caller, who frees it with
  // Qor_Xml_Document_Free.
  document->node = toHandle(data->document);
  document->data = data.release();
  return 0;
}

}  // namespace

extern "C" {

uint32_t Qor_Xml_Document_LoadFile(const char* path, Qor_Xml_Document_t* document) {
  return guarded([&] { return openDocument(path, document, loadDocument); });
}

uint32_t Qor_Xml_InterfaceConfig_CreateConfigFile(const char* path, Qor_Xml_Document_t* document) {
  return guarded([&] {
    return openDocument(path, document, [](const std::string& target, pugi::xml_document& loaded) {
      uint32_t result = 0;
      // Created by another process since the caller found it missing: its content stays.
      if (exists(target, result)) return loadDocument(target, loaded);
      // stat failed for a reason other than a missing file.
      if (result != 0) return result;
      if (uint32_t created = createConfiguration(loaded)) return created;
      // The new file is written while the lock is held, and the fresh tree stays loaded as the
      // caller's document.
      return saveDocument(loaded, target);
    });
  });
}

uint32_t Qor_Xml_Document_Save(Qor_Xml_Document_t document, const char* path) {
  return guarded([&] {
    if (document.data == nullptr) return fail(QOR_XML_ERR_NODE, "no document given");
    if (path == nullptr) return fail(QOR_XML_ERR_FILE, "no path given");
    const std::string locked = lockedPath(path);
    // Saved elsewhere than loaded from: that file's writers are kept out too.
    DirectoryLock other;
    // A second lock is taken only when the target lies outside the directory this document already
    // holds. other is released when the call returns.
    if (!document.data->lock.holdsDirectoryOf(locked)) {
      if (uint32_t result = other.lock(locked)) return result;
    }
    return saveDocument(document.data->document, path);
  });
}

// No file and no lock: the tree is parsed from memory only.
uint32_t Qor_Xml_Document_LoadXml(const void* buffer, uint32_t size, Qor_Xml_Document_t* document) {
  return guarded([&] {
    if (document == nullptr) return fail(QOR_XML_ERR_NODE, "no document given");
    *document = Qor_Xml_Document_t{};
    if (buffer == nullptr && size != 0) return fail(QOR_XML_ERR_NODE, "no text given");
    // The same limit as for files, with the same error code.
    if (size > kMaxFileSize) {
      return fail(QOR_XML_ERR_FILE, "a text of %u bytes is larger than %zu bytes", size, kMaxFileSize);
    }
    auto data = std::make_unique<Qor_Xml_DocumentData>();
    if (uint32_t result = parseDocument("the text", buffer, size, data->document)) return result;
    document->node = toHandle(data->document);
    document->data = data.release();
    return 0u;
  });
}

void Qor_Xml_Document_Close(Qor_Xml_Document_t* document) { Qor_Xml_Document_Free(document); }

// delete on a null pointer does nothing, and the handle is reset, so freeing twice or freeing no
// document is harmless.
void Qor_Xml_Document_Free(Qor_Xml_Document_t* document) {
  if (document == nullptr) return;
  delete document->data;
  *document = Qor_Xml_Document_t{};
}

}  // extern "C"
