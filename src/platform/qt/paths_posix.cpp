#include "platform/paths.h"

namespace ostrel::platform {

const char kPathSeparator = '/';
const std::string_view kPathSeparators = "/";

}  // namespace ostrel::platform
