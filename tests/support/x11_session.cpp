#include "tests/support/x11_session.h"

bool PrivateXServer::Start(std::string* why, const std::vector<std::string>& launcher) {
  const std::string xvfb = FindOnPath("Xvfb");
  if (xvfb.empty()) {
    *why = "Xvfb is not installed";
    return false;
  }
  // With -displayfd the server picks a free number itself and writes it once it is ready.
  // With -noreset it does not reset when its last client goes: a client that came meanwhile,
  // a program started just after xdotool has gone, could find no display.
  std::vector<std::string> arguments = {"-noreset", "-displayfd", "1", "-nolisten",
                                        "tcp",      "-screen",    "0", "320x240x24"};
  std::string path = xvfb;
  if (!launcher.empty()) {
    arguments.insert(arguments.begin(), xvfb);
    arguments.insert(arguments.begin(), launcher.begin() + 1, launcher.end());
    path = FindOnPath(launcher.front());
  }
  server_.emplace(path, ProgramOptions{.arguments = arguments, .environment = {"DISPLAY"}});
  if (!server_->WaitForOut("\n", kProgramLimit)) {
    *why = "Xvfb did not say within " + std::to_string(kProgramLimit.count()) +
           " ms which display it serves";
    Stop();
    return false;
  }
  display_ = server_->out();  // the number, on a line of its own
  display_.resize(display_.find('\n'));
  display_.insert(display_.begin(), ':');
  return true;
}

void PrivateXServer::Stop() {
  if (!server_) return;
  server_->Terminate(milliseconds(5000));
  server_.reset();
}

ProgramOptions OnDisplay(const std::optional<std::string>& display) {
  return {.environment = {display ? "DISPLAY=" + *display : "DISPLAY"}};
}

ExitStatus Xdotool(const std::string& display, const std::vector<std::string>& arguments) {
  const std::string xdotool = FindOnPath("xdotool");
  if (xdotool.empty()) return {-1, "xdotool is not installed"};
  ProgramOptions options = OnDisplay(display);
  options.arguments = arguments;
  return Program(xdotool, options).WaitForExit(kProgramLimit);
}
