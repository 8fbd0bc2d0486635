#include "platform/paths.h"

namespace ostrel::platform {

const char kPathSeparator = '/';

}  // namespace ostrel::platform
