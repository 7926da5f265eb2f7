// Ctrl-C, Ctrl-Break and closing the console as an event, for a run that writes its summary
// before it ends (CatchInterrupts). The console's control handler runs on a thread of
// Windows' own: it only signals the event the wait loop waits on, then holds Windows' own
// handling back until the main thread has written the summary (EndInterruptedRun), so the
// program still ends as it did, with the same exit code.
#include "platform/platform.h"

namespace {

// Windows ends a program whose console closes 5 s after it told the handlers; a main thread
// that cannot write within this no longer holds up an interrupt.
constexpr DWORD kSummaryGraceMs = 4000;

HANDLE interrupted = nullptr;     // set by the handler: the wait loop ends the run
HANDLE summaryWritten = nullptr;  // set by EndInterruptedRun
bool summaryOnConsole = false;    // closing the console then takes the summary with it

bool IsConsole(DWORD stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(stream), &mode) != 0;
}

BOOL WINAPI EndRunOnInterrupt(DWORD type) {
  const bool interrupt = type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT;
  const bool closedWithTheSummaryElsewhere = type == CTRL_CLOSE_EVENT && !summaryOnConsole;
  if (!interrupt && !closedWithTheSummaryElsewhere) return FALSE;
  SetEvent(interrupted);
  WaitForSingleObject(summaryWritten, kSummaryGraceMs);
  return FALSE;  // on to the next handler, and at last to Windows' own, which ends the program
}

}  // namespace

HANDLE CatchInterrupts(DWORD summaryStream) {
  if (interrupted) return interrupted;
  summaryOnConsole = IsConsole(summaryStream);
  summaryWritten = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  interrupted = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  // Where Ctrl-C is ignored (a process started in a group of its own, or by one that ignores
  // it), Windows calls no handler for it: it stays ignored.
  if (summaryWritten && interrupted && SetConsoleCtrlHandler(EndRunOnInterrupt, TRUE))
    return interrupted;
  if (summaryWritten) CloseHandle(summaryWritten);
  if (interrupted) CloseHandle(interrupted);
  summaryWritten = interrupted = nullptr;
  return nullptr;
}

void EndInterruptedRun() {
  SetEvent(summaryWritten);
  // The handler's thread goes on to Windows' own handling, which ends the program.
  for (;;) Sleep(INFINITE);
}
