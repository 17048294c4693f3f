#include "platform/Process.h"

#include <unistd.h>

namespace Platform {

void exit_silently(int status) { _exit(status); }

}  // namespace Platform
