// The thread's last error, as every stand-in sets it. A file of its own, so that code which
// only reports errors (the console's) does not bring the hook and its input source along.
#include "platform/platform.h"

namespace {
thread_local DWORD last_error = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() { return last_error; }

void SetLastError(DWORD error) { last_error = error; }
