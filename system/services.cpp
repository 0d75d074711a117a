#include "system/services.h"

namespace fl {

SystemError::SystemError(uint32_t code, Text message)
    : std::runtime_error(ToUtf8(message)), code_(code), message_(std::move(message)) {}

}  // namespace fl
