// The reset command on Windows: cmd.exe runs the user's command line in a
// job of its own, with no input and its output to NUL, and the whole job is
// ended when its time is up.
#include <windows.h>

#include <string>

#include "platform/common/board_reset.h"

namespace host {

// Blocks the caller until the command ends or its time runs out, then reports through the outcome.
// Only exit status 0 sets ok; a failed start, a timeout or another status leaves its text in
// problem.
CommandOutcome run_reset_command(const std::string& command, unsigned timeout_s, int com,
                                 const std::string& device) {
  CommandOutcome outcome;
  // Set in this process's own environment, which the child inherits because CreateProcessA gets a
  // null environment block; with com 3 the command sees COM3.
  SetEnvironmentVariableA("TARVIK_RESET_PORT", ("COM" + std::to_string(com)).c_str());
  SetEnvironmentVariableA("TARVIK_RESET_DEVICE", device.c_str());

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE nul = CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  std::string line = "cmd.exe /d /c " + command;
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  // Started suspended so that cmd.exe is in the job before it can start children, which then
  // belong to the job too.
  BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                CREATE_SUSPENDED | CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
  if (!started) {
    if (job) CloseHandle(job);
    outcome.problem = "cannot start cmd.exe (error " + std::to_string(GetLastError()) + ")";
    return outcome;
  }
  if (job) AssignProcessToJobObject(job, process.hProcess);
  ResumeThread(process.hThread);
  CloseHandle(process.hThread);
  DWORD waited = WaitForSingleObject(process.hProcess, DWORD(timeout_s) * 1000);
  if (waited != WAIT_OBJECT_0) {
    // Without a job only cmd.exe itself is ended, not what it started.
    if (job)
      TerminateJobObject(job, 1);
    else
      TerminateProcess(process.hProcess, 1);
    // Termination is asynchronous, so its completion is awaited, but for 5 s at most.
    WaitForSingleObject(process.hProcess, 5000);
    outcome.problem = "timed out after " + std::to_string(timeout_s) + " s, ended";
  } else {
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.ok = code == 0;
    if (!outcome.ok) outcome.problem = "exit status " + std::to_string(code);
  }
  CloseHandle(process.hProcess);
  // No kill-on-close limit was set, so closing the job leaves running whatever a finished command
  // started in the background.
  if (job) CloseHandle(job);
  return outcome;
}

}  // namespace host
