// Ostrel Gif Maker: records a rectangle of the screen as an animated GIF.
#include <cstdio>
#include <string>

#include "app/app_state.h"
#include "app/command_line.h"
#include "app/main_window.h"
#include "platform/application.h"
#include "platform/emergency_end.h"
#include "recording/recovered_recordings.h"
#include "recording/recovery_file.h"

int main(int argc, char** argv) {
  switch (ostrel::app::ReadCommandLine(argc, argv)) {
    case ostrel::app::CommandLineAction::ShowHelp:
      std::fputs(ostrel::app::HelpText().c_str(), stdout);
      return 0;
    case ostrel::app::CommandLineAction::ShowVersion:
      std::fputs(ostrel::app::VersionText(ostrel::platform::ToolkitVersion()).c_str(), stdout);
      return 0;
    case ostrel::app::CommandLineAction::RunGui:
      break;
  }
  if (const std::string problem = ostrel::platform::Application::StartProblem(argc, argv); !problem.empty()) {
    std::fprintf(stderr, "ostrel-gif-maker: %s\n", problem.c_str());
    return 1;
  }
  ostrel::platform::Application application(argc, argv);
  ostrel::app::AppState state;
  // Every recording is written to a file of its own while it is made.
  state.GifEncoder.SetFileOpener(ostrel::recording::OpenRecoveryFile);
  // Asked to stop by the session, or left without a display: the recording's
  // file is completed before the program ends.
  ostrel::platform::EmergencyEnd emergency_end(
      [&state] { state.GifEncoder.Finish(ostrel::gif::FinishWait::kUntilOnDisk); });
  ostrel::app::MainWindow main_window(state);
  main_window.Load();
  ostrel::recording::TellAboutRecoveredRecordings(main_window);
  main_window.ReportTakenHotkeys();
  application.RunUntilDestroyed(main_window);
  return 0;
}
