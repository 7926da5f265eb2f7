#include "tests/support/input_testbed.h"

#include <dlfcn.h>
#include <umockdev.h>
#include <unistd.h>

#include <linux/input.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kPreload[] = "libumockdev-preload.so.0";

bool PreloadIsLoaded() { return dlopen(kPreload, RTLD_NOW | RTLD_NOLOAD) != nullptr; }

// Restarts the test program under umockdev's preload library, before any test runs, so
// that libudev, open and ioctl see the testbed. Without the library it runs on, and
// InputTestbed::Open says why.
struct RestartUnderPreload {
  RestartUnderPreload() {
    if (PreloadIsLoaded() || std::getenv("TACHOMETER_PRELOAD_TRIED")) return;
    setenv("TACHOMETER_PRELOAD_TRIED", "1", 1);
    std::string preload = kPreload;
    if (const char* others = std::getenv("LD_PRELOAD")) preload += std::string(":") + others;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // AddressSanitizer wants its runtime first, and the preload library comes before it.
    std::string asan = "verify_asan_link_order=0";
    if (const char* options = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + options;
    setenv("ASAN_OPTIONS", asan.c_str(), 1);
    std::string text;
    {
      std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);  // closed before execv
      text.assign(std::istreambuf_iterator<char>(cmdline), {});
    }
    std::vector<std::string> words;
    for (std::size_t at = 0; at < text.size(); at = text.find('\0', at) + 1)
      words.push_back(text.substr(at, text.find('\0', at) - at));
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
  }
} restart_under_preload;

std::string Digits(const std::string& node) {
  return node.substr(node.find_first_of("0123456789"));
}

std::string InputPath(const std::string& node) {
  return "/devices/virtual/input/input" + Digits(node);
}

std::string NodeSysPath(const std::string& node) { return "/sys" + InputPath(node) + "/" + node; }

// udev's record lines of these marks, each set to 1 unless it has a value of its own.
std::string UdevRecord(const std::vector<std::string>& marks) {
  if (marks.empty()) return "";
  std::string text = "E: ID_INPUT=1\n";
  for (const std::string& mark : marks)
    text += "E: " + mark + (mark.find('=') == std::string::npos ? "=1" : "") + "\n";
  return text;
}

// The attribute lines of the sysfs capabilities that the description has.
std::string CapabilityAttributes(const InputDescription& d) {
  std::string text;
  const std::pair<const char*, const std::string*> attributes[] = {{"capabilities/ev", &d.ev},
                                                                   {"capabilities/key", &d.key},
                                                                   {"capabilities/rel", &d.rel},
                                                                   {"capabilities/abs", &d.abs},
                                                                   {"properties", &d.prop}};
  for (const auto& [name, value] : attributes)
    if (!value->empty()) text += "A: " + std::string(name) + "=" + *value + "\n";
  return text;
}

}  // namespace

struct InputTestbed::State {
  UMockdevTestbed* testbed = nullptr;
  std::string root;
  std::vector<UMockdevIoctlBase*> handlers;
  GrabHandler grab;
};

namespace {

// umockdev answers every device node's ioctls itself; the nodes here are links to files
// that answer them, so they are handed on to the file. EVIOCGRAB, whose value is no address,
// is answered by the test.
gboolean PassThrough(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  const auto* state = static_cast<const InputTestbed::State*>(data);
  if (umockdev_ioctl_client_get_request(client) == EVIOCGRAB && state->grab) {
    unsigned long value = 0;
    const UMockdevIoctlData* argument = umockdev_ioctl_client_get_arg(client);
    std::memcpy(&value, argument->data,
                std::min<std::size_t>(sizeof value, static_cast<std::size_t>(argument->data_len)));
    const std::string devnode = umockdev_ioctl_client_get_devnode(client);
    const int error = state->grab(devnode.substr(devnode.rfind('/') + 1), static_cast<int>(value));
    umockdev_ioctl_client_complete(client, error ? -1 : 0, error);
    return TRUE;
  }
  gint error = 0;
  const gint result = umockdev_ioctl_client_execute(client, &error, nullptr);
  umockdev_ioctl_client_complete(client, result, error);
  return TRUE;
}

}  // namespace

std::unique_ptr<InputTestbed> InputTestbed::Open(std::string* why) {
  if (!PreloadIsLoaded()) {
    *why = "umockdev's preload library (package umockdev) is not available";
    return nullptr;
  }
  std::unique_ptr<InputTestbed> bed(new InputTestbed);
  bed->state_ = std::make_unique<State>();
  bed->state_->testbed = umockdev_testbed_new();
  gchar* root = umockdev_testbed_get_root_dir(bed->state_->testbed);
  bed->state_->root = root;
  g_free(root);
  return bed;
}

InputTestbed::~InputTestbed() {
  if (!state_) return;
  if (state_->testbed) g_object_unref(state_->testbed);
  for (UMockdevIoctlBase* handler : state_->handlers) g_object_unref(handler);
}

void InputTestbed::Add(const std::string& node, int minor, const InputDescription& d,
                       const std::string& target) {
  // umockdev announces the node as it adds it, so its ioctls are handed on from the start,
  // and the link then replaces the file umockdev made in one step: an open in between would
  // fail, and umockdev's library leaks a socket on every open that fails.
  HandOnIoctls(node);
  const std::string number = "13:" + std::to_string(minor);
  std::string text = "P: " + InputPath(node) + "/" + node + "\nN: input/" + node +
                     "=00\nE: DEVNAME=/dev/input/" + node +
                     "\nE: MAJOR=13\nE: MINOR=" + std::to_string(minor) + "\nE: SUBSYSTEM=input\n";
  text += UdevRecord(d.udevMarks);
  std::string links;
  for (const std::string& link : d.links) links += (links.empty() ? "" : " ") + link;
  if (!links.empty()) text += "E: DEVLINKS=" + links + "\n";
  text += "A: dev=" + number + "\nL: device=../../input" + Digits(node) + "\n\n";
  text += "P: " + InputPath(node) + "\nE: SUBSYSTEM=input\nE: NAME=\"" + d.name + "\"\n" +
          UdevRecord(d.parentMarks) + "A: name=" + d.name + "\n" + CapabilityAttributes(d);
  if (!d.vendor.empty()) text += "A: id/vendor=" + d.vendor + "\n";
  if (!d.product.empty()) text += "A: id/product=" + d.product + "\n";
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(state_->testbed, text.c_str(), &error)) {
    const std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    throw std::runtime_error("umockdev rejects the device: " + message);
  }
  const fs::path file = fs::path(state_->root) / "dev" / "input" / node;
  const fs::path link = file.string() + ".link";
  fs::create_symlink(target, link);
  fs::rename(link, file);
}

void InputTestbed::HandOnIoctls(const std::string& node) {
  UMockdevIoctlBase* handler = umockdev_ioctl_base_new();
  g_signal_connect(handler, "handle-ioctl", G_CALLBACK(PassThrough), state_.get());
  const std::string devnode = "/dev/input/" + node;
  GError* error = nullptr;
  if (!umockdev_testbed_attach_ioctl(state_->testbed, devnode.c_str(), handler, &error)) {
    const std::string message = error ? error->message : "unknown error";
    g_clear_error(&error);
    g_object_unref(handler);
    throw std::runtime_error("umockdev cannot hand on the node's ioctls: " + message);
  }
  state_->handlers.push_back(handler);
}

void InputTestbed::Remove(const std::string& node) {
  umockdev_testbed_remove_device(state_->testbed, NodeSysPath(node).c_str());
  // The input device above goes with it, as in the kernel.
  umockdev_testbed_remove_device(state_->testbed, ("/sys" + InputPath(node)).c_str());
  // So that a node of the same name can be added again.
  umockdev_testbed_detach_ioctl(state_->testbed, ("/dev/input/" + node).c_str(), nullptr);
  std::error_code ignored;
  fs::remove(fs::path(state_->root) / "dev" / "input" / node, ignored);
}

void InputTestbed::OnGrab(GrabHandler grab) { state_->grab = std::move(grab); }

void InputTestbed::Announce(const std::string& node, const char* action) {
  umockdev_testbed_uevent(state_->testbed, NodeSysPath(node).c_str(), action);
}
