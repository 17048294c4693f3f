#include "platform/SystemMessage.h"

#include <string.h>

namespace Platform {

std::string system_message(int code) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not be in buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

}  // namespace Platform
