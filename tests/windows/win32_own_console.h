// For checks that need a console of their own, whatever this process's output is: the check
// starts itself again as `self --child RESULT_FILE` in a new console, waits for it, and
// prints what the child wrote to the file.
#pragma once

#include <cstdio>
#include <string>

#include "platform/platform.h"  // the Windows API, which only the platform folder includes

// The child's exit code, 1 if it could not be run or did not end within `timeoutMs`.
inline int RunChildInOwnConsole(const char* self, const char* name, DWORD timeoutMs) {
  char resultPath[MAX_PATH];
  char folder[MAX_PATH];
  if (!GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "chk", 0, resultPath)) return 1;
  std::string commandLine = "\"" + std::string(self) + "\" --child \"" + resultPath + "\"";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE,
                      nullptr, nullptr, &startup, &child)) {
    std::fprintf(stderr, "%s: cannot start %s, le = %lu\n", name, self, GetLastError());
    return 1;
  }
  DWORD code = 1;
  if (WaitForSingleObject(child.hProcess, timeoutMs) != WAIT_OBJECT_0) {
    std::fprintf(stderr, "%s: the child did not finish in time\n", name);
    TerminateProcess(child.hProcess, 1);
  } else {
    GetExitCodeProcess(child.hProcess, &code);
  }
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  if (FILE* result = std::fopen(resultPath, "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, result)) std::fputs(line, stdout);
    std::fclose(result);
  }
  DeleteFileA(resultPath);
  return static_cast<int>(code);
}
