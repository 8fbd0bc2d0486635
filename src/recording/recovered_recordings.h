#pragma once
// At start-up: the recordings an earlier run could not finish (it was
// killed, it crashed, the power went) are completed, and the user is told
// once where the recordings nobody saved are.
#include <cstdio>
#include <string>
#include <vector>

namespace ostrel::platform {
class Form;
}  // namespace ostrel::platform

namespace ostrel::recording {

enum class Repair {
  kWhole,       // it ends with a trailer: left as it is
  kCompleted,   // a torn last block was dropped and the trailer added
  kNoFrame,     // not a GIF, or not one whole frame in it: left as it is
  kFailed,      // it could not be read or written
};

// Completes the GIF in `file` (open for reading and writing): keeps every
// whole block up to the last whole image, drops what follows and adds the
// trailer.
Repair CompleteRecording(std::FILE* file);

// Completes the unfinished recordings in `folder` and returns the paths of
// the recordings there that the user has not been told about yet; they are
// noted as told. Files another running instance holds are not touched, and
// nothing the user may want is deleted (only empty files go).
std::vector<std::string> RecoverRecordings(const std::string& folder);

// The message that names them.
std::string RecoveredRecordingsText(const std::vector<std::string>& paths);

// The whole start-up step: one message box over `owner` when there is news.
void TellAboutRecoveredRecordings(platform::Form& owner);

}  // namespace ostrel::recording
