// Serves fake event-device files from a FUSE file system that runs its loop on its own thread in
// the test process. The test-side methods and the FUSE callbacks share one State under a
// priority-inheriting mutex. Nodes hold each device's kind, key state, refusals and counters;
// clients hold each open file's queue, poll handle and clock, keyed by the id Open stores in fh.
// Feed stamps events, appends them to every client of the node and wakes its pollers, and Read
// drains a client's queue without blocking. Mount must succeed before any other call; the
// destructor stops the loop, unmounts and removes the folder.
#define FUSE_USE_VERSION 35
#include "tests/support/fake_evdev.h"

#include <fcntl.h>
#include <fuse3/fuse.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Bitmaps are arrays of unsigned long, the layout the event-device ioctls return.
constexpr unsigned kWordBits = sizeof(unsigned long) * 8;
using Bits = std::vector<unsigned long>;

Bits BitsOf(const std::vector<unsigned>& codes, unsigned count) {
  // The word count rounds up: KEY_CNT, 768, with 64-bit words gives 12 words. Every code must be
  // below count, or the write lands outside the vector.
  Bits bits((count + kWordBits - 1) / kWordBits, 0);
  for (unsigned code : codes) bits[code / kWordBits] |= 1ul << (code % kWordBits);
  return bits;
}

// Uses the same word and bit layout as BitsOf, and the code must fall inside the vector.
void SetBit(Bits& bits, unsigned code, bool on) {
  const unsigned long mask = 1ul << (code % kWordBits);
  if (on) {
    bits[code / kWordBits] |= mask;
  } else {
    bits[code / kWordBits] &= ~mask;
  }
}

Bits TypeBits(FakeKind kind, unsigned type) {
  const std::vector<unsigned> codes = FakeEvdev::CodesOf(kind, type);
  // A type with no codes, such as EV_REL on a keyboard, still answers with an all-zero bitmap of
  // KEY_CNT bits, the widest size used here.
  if (codes.empty()) return BitsOf({}, KEY_CNT);  // wide enough for any type
  // Type 0 is sized for the type list, EV_REL for REL_CNT, and everything else, EV_KEY included,
  // for KEY_CNT.
  return BitsOf(codes, type == 0 ? EV_CNT : type == EV_REL ? REL_CNT : KEY_CNT);
}

// Copies as the kernel does: as much as fits, and says how much that was.
int CopyOut(void* data, unsigned size, const void* from, std::size_t length) {
  // The whole buffer is zeroed first, so anything past the copied data reads as zero.
  std::memset(data, 0, size);
  const std::size_t copied = std::min<std::size_t>(size, length);
  std::memcpy(data, from, copied);
  // Gives the number of bytes copied as the ioctl's result: a 4-byte buffer asking for a 12-word
  // bitmap gets 4 bytes and the result 4.
  return static_cast<int>(copied);
}

int CopyBits(void* data, unsigned size, const Bits& bits) {
  return CopyOut(data, size, bits.data(), bits.size() * sizeof(unsigned long));
}

// One per open file, created by Open and erased by Release.
struct Client {
  // The node's name, without the leading slash of the FUSE path.
  std::string node;
  std::deque<input_event> queue;
  // The latest handle the kernel gave Poll, used to wake this file's poller. It is owned here and
  // destroyed when replaced, on Release, or in the destructor.
  fuse_pollhandle* poll = nullptr;
  clockid_t clock = CLOCK_REALTIME;  // the kernel's own default
};

// The moment an event happens on every clock a reader may choose: read before any lock is
// taken, as the kernel stamps an event when the device reports it, whoever holds a queue.
struct Moment {
  timespec realtime{}, monotonic{}, boottime{};

  // All three clocks are read together, so every client gets the same instant on its own clock.
  static Moment Now() {
    Moment now;
    clock_gettime(CLOCK_MONOTONIC, &now.monotonic);
    clock_gettime(CLOCK_REALTIME, &now.realtime);
    clock_gettime(CLOCK_BOOTTIME, &now.boottime);
    return now;
  }
  const timespec& On(clockid_t clock) const {
    // Any clock other than monotonic or boottime falls back to realtime; Ioctl admits only these
    // three.
    return clock == CLOCK_MONOTONIC ? monotonic : clock == CLOCK_BOOTTIME ? boottime : realtime;
  }
};

// Queues the events stamped with `moment` on the client's clock.
void Queue(Client& client, std::vector<input_event> events, const Moment& moment) {
  // The events come by value, so each client stamps its own copy and the caller's vector is not
  // changed.
  const timespec& time = moment.On(client.clock);
  for (input_event& event : events) {
    event.input_event_sec = time.tv_sec;
    // Nanoseconds are cut down to microseconds: 1,999,999 ns becomes 1999 us.
    event.input_event_usec = time.tv_nsec / 1000;
  }
  client.queue.insert(client.queue.end(), events.begin(), events.end());
}

// A feeder that runs at a real-time priority must not wait long on the file system's
// thread, preempted while it holds the lock: that thread inherits the feeder's priority.
class PriorityInheritingMutex {
 public:
  PriorityInheritingMutex() {
    pthread_mutexattr_t attributes;
    // The attributes are needed only by pthread_mutex_init and are destroyed right after it.
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~PriorityInheritingMutex() { pthread_mutex_destroy(&mutex_); }
  PriorityInheritingMutex(const PriorityInheritingMutex&) = delete;
  PriorityInheritingMutex& operator=(const PriorityInheritingMutex&) = delete;
  // The names lock and unlock let std::lock_guard hold this mutex.
  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }

 private:
  pthread_mutex_t mutex_;
};

// One per name, kept across Unplug and AddNode, so its counts and refusals carry over to a replug.
// The test-side methods index nodes with operator[], so an unknown name gets a fresh mouse node
// with zero counts.
struct Node {
  FakeKind kind = FakeKind::kMouse;
  // A positive errno value that opens fail with, or 0 for none; refuseGrab and refuseIoctls work
  // the same way.
  int refuse = 0;
  int refuseGrab = 0;
  int refuseIoctls = 0;
  bool unplugged = false;
  // One bit per key or button held down, set by Feed and answered to request 0x18.
  Bits keyState = BitsOf({}, KEY_CNT);
  FakeNodeCounts counts;
};

}  // namespace

struct FakeEvdev::State {
  std::string mountPoint;
  fuse* fs = nullptr;
  std::thread loop;
  // Set by the loop thread once fuse_loop returns; StopLoop polls it.
  std::atomic<bool> loopEnded{false};
  PriorityInheritingMutex mutex;
  std::map<std::string, Node> nodes;
  std::map<std::uint64_t, Client> clients;
  // Starts at 1 and only grows, so a closed file's id is never handed out again.
  std::uint64_t nextClient = 1;

  Node* NodeAt(const char* path) {
    // FUSE paths start with '/', which is skipped to get the node's name.
    auto found = nodes.find(path + 1);
    return found == nodes.end() ? nullptr : &found->second;
  }
  // Callers hold the mutex. Every poller of the node is woken; its handle stays with its client.
  void Notify(const std::string& name) {
    for (auto& [id, client] : clients)
      if (client.node == name && client.poll) fuse_notify_poll(client.poll);
  }
};

namespace {

FakeEvdev::State& StateOf() {
  // The State given to fuse_new, which Init hands back as the context's private data.
  return *static_cast<FakeEvdev::State*>(fuse_get_context()->private_data);
}

void* Init(fuse_conn_info*, fuse_config* config) {
  // Direct I/O makes every read reach Read rather than the page cache, and the zero timeouts make
  // the kernel ask again on each lookup, so added and removed nodes show at once.
  config->direct_io = 1;
  config->attr_timeout = 0;
  config->entry_timeout = 0;
  config->negative_timeout = 0;
  return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* st, fuse_file_info*) {
  FakeEvdev::State& state = StateOf();
  std::lock_guard lock(state.mutex);
  std::memset(st, 0, sizeof *st);
  if (std::strcmp(path, "/") == 0) {
    st->st_mode = S_IFDIR | 0755;
    st->st_nlink = 2;
    return 0;
  }
  // Any named node is a regular file, the kind of target the testbed's links point at.
  if (!state.NodeAt(path)) return -ENOENT;
  st->st_mode = S_IFREG | 0644;
  st->st_nlink = 1;
  return 0;
}

int ReadDir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*,
            fuse_readdir_flags) {
  FakeEvdev::State& state = StateOf();
  std::lock_guard lock(state.mutex);
  fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
  fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
  // Unplugged nodes are still listed; only reads, polls and ioctls change.
  for (const auto& [name, node] : state.nodes)
    fill(buffer, name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
  return 0;
}

int Open(const char* path, fuse_file_info* fi) {
  FakeEvdev::State& state = StateOf();
  std::lock_guard lock(state.mutex);
  Node* node = state.NodeAt(path);
  if (!node) return -ENOENT;
  // The stored errno is negated, as FUSE expects its errors.
  if (node->refuse) return -node->refuse;
  ++node->counts.opens;
  if ((fi->flags & O_ACCMODE) != O_RDONLY) ++node->counts.writableOpens;
  if (fi->flags & O_NONBLOCK) ++node->counts.nonBlockingOpens;
  // Each open gets a new client with an empty queue, so events fed before the open never reach it.
  fi->fh = state.nextClient++;
  fi->direct_io = 1;
  // Seeking has no meaning on an event stream.
  fi->nonseekable = 1;
  state.clients[fi->fh].node = path + 1;
  return 0;
}

int Release(const char*, fuse_file_info* fi) {
  FakeEvdev::State& state = StateOf();
  std::lock_guard lock(state.mutex);
  auto client = state.clients.find(fi->fh);
  // An id with no client, for example one already erased, is ignored.
  if (client == state.clients.end()) return 0;
  if (client->second.poll) fuse_pollhandle_destroy(client->second.poll);
  const std::string name = client->second.node;
  state.clients.erase(client);
  // The kernel gives a grab back when the file that took it is closed.
  const bool stillOpen = std::any_of(state.clients.begin(), state.clients.end(),
                                     [&](const auto& other) { return other.second.node == name; });
  // Once the last file on the node closes, its grab ends.
  if (!stillOpen) state.nodes[name].counts.grabbed = false;
  return 0;
}

int Read(const char* path, char* buffer, size_t size, off_t, fuse_file_info* fi) {
  FakeEvdev::State& state = StateOf();
  std::lock_guard lock(state.mutex);
  Node* node = state.NodeAt(path);
  // After an unplug, reads fail with ENODEV even while events are still queued.
  if (!node || node->unplugged) return -ENODEV;
  std::deque<input_event>& queue = state.clients[fi->fh].queue;
  // A buffer smaller than one event gets EINVAL, as the kernel gives.
  if (size < sizeof(input_event)) return -EINVAL;
  if (queue.empty()) return -EAGAIN;  // never blocks: one thread serves every file
  // Only whole events are copied: a 100-byte buffer with 24-byte events takes four of them, 96
  // bytes.
  const std::size_t count = std::min(size / sizeof(input_event), queue.size());
  for (std::size_t i = 0; i < count; ++i) {
    std::memcpy(buffer + i * sizeof(input_event), &queue.front(), sizeof(input_event));
    queue.pop_front();
  }
  // Only calls that returned events are counted; EAGAIN and errors are not.
  ++node->counts.reads;
  return static_cast<int>(count * sizeof(input_event));
}

int Poll(const char* path, fuse_file_info* fi, fuse_pollhandle* handle, unsigned* revents) {
  FakeEvdev::State& state = StateOf();
  std::lock_guard lock(state.mutex);
  Client& client = state.clients[fi->fh];
  // The kernel sends a handle only when it wants to be woken later; a new one replaces and frees
  // the old.
  if (handle) {
    if (client.poll) fuse_pollhandle_destroy(client.poll);
    client.poll = handle;
  }
  Node* node = state.NodeAt(path);
  if (!node || node->unplugged) {
    *revents = POLLHUP | POLLERR;
    return 0;
  }
  *revents = POLLOUT | POLLWRNORM;
  if (client.queue.empty()) {
    // Feed and Overflow reset idlePollsSinceFeed, so it counts idle polls since the latest feed.
    ++node->counts.idlePolls;
    ++node->counts.idlePollsSinceFeed;
  } else {
    *revents |= POLLIN | POLLRDNORM;
  }
  return 0;
}

int ReadIoctl(Node& node, unsigned nr, unsigned size, void* data) {
  static const char kName[] = "Fake event device";
  static const char kPhys[] = "fake/input0";
  // Request numbers from 0x20 up map to an event type: 0x20 gives the type list, and 0x21 gives
  // the EV_KEY bitmap.
  if (nr >= 0x20 && nr < 0x20 + EV_CNT) return CopyBits(data, size, TypeBits(node.kind, nr - 0x20));
  switch (nr) {
    case 0x06:
      return CopyOut(data, size, kName, sizeof kName);
    case 0x07:
      return CopyOut(data, size, kPhys, sizeof kPhys);
    case 0x08:
      return -ENOENT;  // no unique id, as most mice
    case 0x09:
    case 0x19:
    case 0x1b:
      return CopyBits(data, size, BitsOf({}, KEY_CNT));  // no properties, LEDs, switches
    case 0x18:
      // The key state left by the fed events, so a reader can see buttons held at open.
      return CopyBits(data, size, node.keyState);
    default:
      return -EINVAL;  // absolute axes and the rest: none here
  }
}

int Ioctl(const char* path, unsigned int cmd, void*, fuse_file_info* fi, unsigned int flags,
          void* data) {
  // The 32-bit compatibility path is not answered at all.
  if (flags & FUSE_IOCTL_COMPAT) return -ENOSYS;
  // Only event-device requests are answered; any other type gets ENOTTY.
  if (_IOC_TYPE(cmd) != 'E') return -ENOTTY;
  FakeEvdev::State& state = StateOf();
  std::lock_guard lock(state.mutex);
  Node* node = state.NodeAt(path);
  if (!node || node->unplugged) return -ENODEV;
  if (node->refuseIoctls) return -node->refuseIoctls;
  if (cmd == EVIOCGVERSION) {
    const int version = EV_VERSION;
    // Only the exact size is copied, and success is reported as 0.
    CopyOut(data, sizeof version, &version, sizeof version);
    return 0;
  }
  if (cmd == EVIOCGID) {
    const std::uint16_t product = node->kind == FakeKind::kMouse ? 1 : 2;
    const input_id id{BUS_USB, 0x1d50, product, 1};
    CopyOut(data, sizeof id, &id, sizeof id);
    return 0;
  }
  if (cmd == EVIOCSCLOCKID) {
    int clock = 0;
    // The clock id is read from the caller's data.
    std::memcpy(&clock, data, sizeof clock);
    if (clock != CLOCK_REALTIME && clock != CLOCK_MONOTONIC && clock != CLOCK_BOOTTIME)
      return -EINVAL;
    node->counts.clockId = clock;
    // Only events fed after this are stamped on the new clock; events already queued keep their
    // stamps.
    state.clients[fi->fh].clock = clock;
    return 0;
  }
  // Any other read request goes to ReadIoctl. Other writes fail, a grab sent to the file among
  // them; grabs reach Grab instead.
  if (_IOC_DIR(cmd) == _IOC_READ) return ReadIoctl(*node, _IOC_NR(cmd), _IOC_SIZE(cmd), data);
  return -EINVAL;
}

fuse_operations Operations() {
  fuse_operations ops{};
  ops.init = Init;
  ops.getattr = GetAttr;
  ops.readdir = ReadDir;
  ops.open = Open;
  ops.release = Release;
  ops.read = Read;
  ops.poll = Poll;
  ops.ioctl = Ioctl;
  return ops;
}

// An empty handler is needed so that SIGUSR2 interrupts the loop's read instead of ending the
// process, which is its default action.
void Interrupted(int) {}

// Ends the loop while a file is still open on the mount, where the kernel keeps the
// connection and the loop's read waiting. The read gives up on a signal, and the loop, told
// to exit, leaves.
void StopLoop(FakeEvdev::State& state) {
  struct sigaction action {};
  // Without SA_RESTART the loop's blocked read returns EINTR instead of starting again.
  action.sa_handler = Interrupted;  // no SA_RESTART
  sigaction(SIGUSR2, &action, nullptr);
  // The signal is repeated because it may arrive before the loop thread has entered its read.
  while (!state.loopEnded) {
    pthread_kill(state.loop.native_handle(), SIGUSR2);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  // A TMPDIR that is set but empty counts as unset.
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/fake-evdev-XXXXXX";
  // mkdtemp fills in the XXXXXX in place; an empty string means it failed.
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

std::unique_ptr<FakeEvdev> FakeEvdev::Mount(std::string* why) {
  // /dev/fuse is checked before anything else is built, so *why can name the cause.
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    *why = std::string("/dev/fuse is not usable: ") + std::strerror(errno);
    return nullptr;
  }
  std::unique_ptr<FakeEvdev> fake(new FakeEvdev);
  fake->state_ = std::make_unique<State>();
  State& state = *fake->state_;
  state.mountPoint = TemporaryFolder();
  if (state.mountPoint.empty()) {
    *why = "cannot make a temporary folder";
    return nullptr;
  }
  char program[] = "fake_evdev";
  char* argv[] = {program, nullptr};
  fuse_args args = FUSE_ARGS_INIT(1, argv);
  // Static, so the operations outlive every mount that uses them.
  static const fuse_operations ops = Operations();
  // State lives on the heap and the FakeEvdev owns it, so the pointer given to FUSE stays valid
  // until the destructor.
  state.fs = fuse_new(&args, &ops, sizeof ops, &state);
  fuse_opt_free_args(&args);  // fuse_new adds to them
  if (state.fs && fuse_mount(state.fs, state.mountPoint.c_str()) == 0) {
    state.loop = std::thread([&state] {
      fuse_loop(state.fs);
      state.loopEnded = true;
    });
    return fake;
  }
  // A failed mount undoes the file system and the folder before returning null.
  if (state.fs) fuse_destroy(state.fs);
  state.fs = nullptr;
  rmdir(state.mountPoint.c_str());
  *why = "FUSE cannot be mounted here";
  return nullptr;
}

FakeEvdev::~FakeEvdev() {
  if (!state_ || !state_->fs) return;
  // StillOpen may wait up to a second for closes that FUSE has not passed on yet.
  const std::vector<std::string> open = StillOpen();
  for (const std::string& name : open)
    std::fprintf(stderr, "fake_evdev: a file is still open on %s as the fake goes: leaked?\n",
                 name.c_str());
  fuse_exit(state_->fs);
  fuse_unmount(state_->fs);  // ends the loop once nothing is open on the mount
  if (!open.empty()) StopLoop(*state_);
  // The join must come before fuse_destroy, since the loop uses the file system until it returns.
  state_->loop.join();
  fuse_destroy(state_->fs);
  // Files that were never released still own poll handles, which are freed here.
  for (auto& [id, client] : state_->clients)
    if (client.poll) fuse_pollhandle_destroy(client.poll);
  rmdir(state_->mountPoint.c_str());
}

std::string FakeEvdev::PathOf(const std::string& name) const {
  return state_->mountPoint + "/" + name;
}

void FakeEvdev::AddNode(const std::string& name, FakeKind kind) {
  std::lock_guard lock(state_->mutex);
  // Reuses an unplugged node of the same name; its counts and refusals stay as they were.
  Node& node = state_->nodes[name];
  node.kind = kind;
  // A device plugged in again where one was unplugged: a new device, with no button held.
  node.unplugged = false;
  node.keyState = BitsOf({}, KEY_CNT);
}

void FakeEvdev::RefuseOpens(const std::string& name, int error) {
  std::lock_guard lock(state_->mutex);
  state_->nodes[name].refuse = error;
}

void FakeEvdev::RefuseIoctls(const std::string& name, int error) {
  std::lock_guard lock(state_->mutex);
  state_->nodes[name].refuseIoctls = error;
}

void FakeEvdev::Feed(const std::string& name, const std::vector<input_event>& events) {
  const Moment now = Moment::Now();
  std::lock_guard lock(state_->mutex);
  Node& node = state_->nodes[name];
  // Reset even when no file is open, so the next idle poll counts as one after this feed.
  node.counts.idlePollsSinceFeed = 0;
  for (const input_event& event : events)
    if (event.type == EV_KEY && event.code < KEY_CNT && event.value != 2)
      SetBit(node.keyState, event.code, event.value != 0);
  for (auto& [id, client] : state_->clients)
    if (client.node == name) Queue(client, events, now);
  state_->Notify(name);
}

void FakeEvdev::Overflow(const std::string& name) {
  const Moment now = Moment::Now();
  std::lock_guard lock(state_->mutex);
  state_->nodes[name].counts.idlePollsSinceFeed = 0;
  input_event dropped{};
  dropped.type = EV_SYN;
  dropped.code = SYN_DROPPED;
  for (auto& [id, client] : state_->clients) {
    if (client.node != name) continue;
    // The queue is cleared first, so SYN_DROPPED is the next thing each reader gets.
    client.queue.clear();
    Queue(client, {dropped}, now);
  }
  state_->Notify(name);
}

void FakeEvdev::Unplug(const std::string& name) {
  std::lock_guard lock(state_->mutex);
  // Open files stay open; the wake-up lets their pollers see POLLHUP.
  state_->nodes[name].unplugged = true;
  state_->Notify(name);
}

int FakeEvdev::Grab(const std::string& name, int value) {
  std::lock_guard lock(state_->mutex);
  Node& node = state_->nodes[name];
  // Errors are returned as positive errno values, as RefuseGrabs stores them.
  if (node.unplugged) return ENODEV;
  if (value == 0) {
    ++node.counts.ungrabs;
    node.counts.grabbed = false;
    return 0;
  }
  ++node.counts.grabs;
  const bool held = std::any_of(node.keyState.begin(), node.keyState.end(),
                                [](unsigned long word) { return word != 0; });
  if (held) ++node.counts.grabsWithAButtonHeld;
  // The attempt has already been counted, so grabs includes refused ones.
  if (node.refuseGrab) return node.refuseGrab;
  node.counts.grabbed = true;
  return 0;
}

void FakeEvdev::RefuseGrabs(const std::string& name, int error) {
  std::lock_guard lock(state_->mutex);
  state_->nodes[name].refuseGrab = error;
}

FakeNodeCounts FakeEvdev::CountsOf(const std::string& name) const {
  std::lock_guard lock(state_->mutex);
  // nodes is indexed with operator[] even in this const method, so asking about an unknown name
  // adds a node.
  FakeNodeCounts counts = state_->nodes[name].counts;
  for (const auto& [id, client] : state_->clients) {
    if (client.node != name) continue;
    // openNow and queued are worked out from the clients on each call; the stored counts keep them
    // at 0.
    ++counts.openNow;
    counts.queued += client.queue.size();
  }
  return counts;
}

std::vector<std::string> FakeEvdev::StillOpen() const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    std::vector<std::string> names;
    {
      std::lock_guard lock(state_->mutex);
      for (const auto& [id, client] : state_->clients)
        if (std::find(names.begin(), names.end(), client.node) == names.end())
          names.push_back(client.node);
    }
    // After a second the names found so far are returned, even if files are still open.
    if (names.empty() || std::chrono::steady_clock::now() >= deadline) return names;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::vector<unsigned> FakeEvdev::CodesOf(FakeKind kind, unsigned type) {
  if (kind == FakeKind::kKeyboard) {
    if (type == 0) return {EV_SYN, EV_KEY};
    std::vector<unsigned> keys;
    if (type == EV_KEY)
      for (unsigned code = KEY_ESC; code <= KEY_KPDOT; ++code) keys.push_back(code);
    return keys;
  }
  if (type == 0) return {EV_SYN, EV_KEY, EV_REL};
  if (type == EV_KEY) return {BTN_LEFT, BTN_RIGHT, BTN_MIDDLE, BTN_SIDE, BTN_EXTRA};
  if (type == EV_REL)
    return {REL_X, REL_Y, REL_HWHEEL, REL_WHEEL, REL_WHEEL_HI_RES, REL_HWHEEL_HI_RES};
  // A mouse reports no other type.
  return {};
}
