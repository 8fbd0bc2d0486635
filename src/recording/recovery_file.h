#pragma once
// Where a recording is written while it is made, so that nothing is lost
// when the program ends without being asked to.
#include <ctime>
#include <string>

#include "gif/encoded_store.h"

namespace ostrel::recording {

// "2026-12-14 05-12-33.gif" for a recording started then; the second one of
// the same second (attempt 2) is "2026-12-14 05-12-33 (2).gif".
std::string RecoveryFileName(const std::tm& start, int attempt);

// A new file in the recovery folder, named by the recording's start time
// and locked while this program writes it. No file when the folder cannot be
// used: the recording then lives in an unnamed temporary file.
gif::StoreFile OpenRecoveryFile();

}  // namespace ostrel::recording
