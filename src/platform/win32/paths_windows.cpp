#include "platform/paths.h"

namespace ostrel::platform {

const char kPathSeparator = '\\';
// The file dialog answers with backslashes, but Windows takes forward
// slashes as well, and a user may type them.
const std::string_view kPathSeparators = "\\/";

}  // namespace ostrel::platform
