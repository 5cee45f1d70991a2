/*
 * Formats the names of a port's application queues from its process id, client port id and
 * application index. It also checks whether the request queue's name still leads to that queue.
 */
#include "ports/application_names.hpp"

#include <cstdio>

#include "ports/queue_identity.hpp"
#include "qor_protocol.h"

namespace qor::client {

std::string applicationQueueName(const PortState& context, const char* kind) {
  char name[128];
  snprintf(name, sizeof name, QOR_APPLICATION_QUEUE_NAME_FORMAT, context.processId, context.clientPortId,
           context.applicationIndex, kind);
  return name;
}

bool daemonServesApplication(PortState& context) {
  const std::string name = applicationQueueName(context, QOR_APPLICATION_REQUEST_QUEUE);
  qor::SectionLock queues(context.queues.section);
  if (context.queues.request == -1) return true;
  const NameReaches reached = whatNameReaches(context.queues.request, name.c_str());
  // Any other answer counts as still served, including one where the name could not be looked at.
  return reached != NameReaches::NoQueue && reached != NameReaches::OtherQueue;
}

}  // namespace qor::client
