#pragma once

namespace Corvane {

// Hands memory freed by the heap back to the system. A large answer (a
// catalogue of many thousand servers) is parsed through tens of megabytes of
// short-lived values; the allocator keeps those pages for reuse, so the
// process would stay that much larger for the rest of its life.
namespace FreedMemory {

// Once the event loop is idle again (when the transient values are gone);
// several calls before then release once.
void releaseSoon();

} // namespace FreedMemory

} // namespace Corvane
