// A private X server for a test, programs run under it, and xdotool to drive it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/run_program.h"

// Xvfb on a display number that no other server uses, ended with this object.
class PrivateXServer {
 public:
  PrivateXServer() = default;
  ~PrivateXServer() { Stop(); }
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // Starts the server and waits until it accepts clients; on failure says why. `launcher`,
  // if any, is a command that runs the server, such as unshare with its options.
  bool Start(std::string* why, const std::vector<std::string>& launcher = {});
  // Ends the server, as when a desktop session closes, and waits for it to be gone.
  void Stop();
  const std::string& display() const { return display_; }  // such as ":3"
  pid_t pid() const { return server_ ? server_->pid() : -1; }

 private:
  std::optional<Program> server_;
  std::string display_;
};

// Options that give a program `display` as its X display, or none at all.
ProgramOptions OnDisplay(const std::optional<std::string>& display);

// Runs xdotool with `arguments` on `display` to its end.
ExitStatus Xdotool(const std::string& display, const std::vector<std::string>& arguments);
