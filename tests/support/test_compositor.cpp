/*
 * Runs a small Wayland server on a thread of its own and lets the test steer it. Calls that change
 * the server are queued as commands, announced through an eventfd and run inside the event loop
 * while the caller waits; calls that read take the mutex and copy what was recorded. Once the
 * thread runs, the Wayland objects and outputs belong to it, while the command queue, records and
 * errors are shared under the mutex. Client requests arrive in static callbacks that find their
 * output through the resource's user data, which is null once the output or the control's hold on
 * it has gone.
 */
#include "tests/support/test_compositor.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "wlr-gamma-control-unstable-v1-server-protocol.h"

namespace kv::test {
namespace {

// Version 4 is the first in which wl_output has the name and description events.
constexpr int kOutputVersion = 4;

// The listening socket at `path`, or an exception.
int Listen(const std::string &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero has to fit too, as the copy below takes size + 1 bytes: with Linux's
  // 108-byte sun_path the longest path is 107 characters.
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(fd, 8) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot listen at " + path + ": " + std::strerror(errno));
  }
  return fd;
}

// `size` bytes from the file's current offset (as a compositor that reads rather than maps).
bool ReadAll(int fd, void *into, std::size_t size) {
  auto *bytes = static_cast<char *>(into);
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    // Zero means the file ended before the table was complete, which counts as a failure like a
    // read error; an interrupted read alone is tried again.
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace

struct TestCompositor::Impl {
  // libwayland keeps this struct's address as user data, so it is held by unique_ptr: the address
  // stays the same when the vector of outputs grows.
  struct Output {
    Impl *impl = nullptr;
    std::string name;
    std::size_t gammaSize = 0;
    wl_global *global = nullptr;
    // The wl_output objects clients have bound; RemoveOutput needs them to clear their user data
    // before the Output is freed.
    std::vector<wl_resource *> resources;
    wl_resource *control = nullptr;  // the client's control that holds the gamma
  };

  // What the test reads, under `mutex`.
  struct Record {
    std::vector<GammaRamp> ramps;
    GammaRamp shown;
    bool controlled = false;
  };

  // Owned by the compositor's thread once it runs.
  wl_display *display = nullptr;
  wl_global *manager = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;
  std::string socketPath;
  int wake = -1;
  wl_event_source *wakeSource = nullptr;
  // Written by a command and read by Run, both on the compositor's thread, so it needs no lock
  // while the thread runs.
  bool stopping = false;

  mutable std::mutex mutex;
  std::condition_variable done;
  std::deque<std::function<void()>> commands;
  std::size_t commandsDone = 0, commandsSent = 0;
  // Keyed by output name and kept when an output is removed, so its ramps can still be read. An
  // output added again under that name continues the same record.
  std::map<std::string, Record> records;
  std::vector<std::string> errors;
  std::thread thread;

  // Runs `command` on the compositor's thread and waits until it has.
  void Do(std::function<void()> command) {
    std::unique_lock lock(mutex);
    // After Shutdown there is no thread to run the command, so it is dropped without waiting. Do
    // must not be called from inside a command: the compositor's thread would then wait for
    // itself.
    if (!thread.joinable()) return;
    commands.push_back(std::move(command));
    // Commands run in the order they were queued, so a count is enough to know when one is done:
    // if two were sent before, this one gets ticket 3 and is finished once commandsDone reaches 3.
    const std::size_t ticket = ++commandsSent;
    const std::uint64_t one = 1;
    if (::write(wake, &one, sizeof one) != sizeof one) throw std::runtime_error("wake failed");
    // The wait releases the mutex, which RunCommands needs to fetch the command. As Do returns
    // only after the command has run, callers' lambdas may capture their arguments by reference.
    done.wait(lock, [&] { return commandsDone >= ticket; });
  }

  static int RunCommands(int fd, std::uint32_t, void *data) {
    Impl &impl = *static_cast<Impl *>(data);
    std::uint64_t count = 0;
    // One read resets the eventfd's counter, so several writes can show up as one wakeup. That is
    // why the loop below empties the whole queue instead of running one command per call.
    if (::read(fd, &count, sizeof count) < 0) return 0;
    std::unique_lock lock(impl.mutex);
    while (!impl.commands.empty()) {
      std::function<void()> command = std::move(impl.commands.front());
      impl.commands.pop_front();
      // The mutex is released while the command runs, because commands such as AddOutput lock it
      // again through Update, and it is not recursive.
      lock.unlock();
      command();
      // Flushed before the command counts as done, so that its events are sent towards the clients
      // before the waiting test goes on.
      wl_display_flush_clients(impl.display);
      lock.lock();
      ++impl.commandsDone;
    }
    impl.done.notify_all();
    return 0;
  }

  void Run() {
    wl_event_loop *loop = wl_display_get_event_loop(display);
    while (!stopping) {
      // Sends what the request callbacks queued in the last round. Without this a reply could sit
      // in its buffer while the dispatch below sleeps with no timeout.
      wl_display_flush_clients(display);
      if (wl_event_loop_dispatch(loop, -1) < 0 && errno != EINTR) break;
    }
  }

  Output *Find(const std::string &name) {
    const auto found = std::find_if(outputs.begin(), outputs.end(),
                                    [&](const auto &output) { return output->name == name; });
    return found != outputs.end() ? found->get() : nullptr;
  }

  // Records under the lock.
  template <typename Change>
  void Update(const std::string &name, const Change &change) {
    const std::lock_guard lock(mutex);
    change(records[name]);
  }

  // The output's control lets go: the output shows its own ramp again.
  void LetGo(Output &output) {
    if (output.control == nullptr) return;
    // Cuts the resource off from the output: a later set_gamma on it only closes its descriptor,
    // and ControlGone then finds null and leaves the output's next control alone. The list of
    // ramps stays; only the shown ramp is cleared.
    wl_resource_set_user_data(output.control, nullptr);
    output.control = nullptr;
    Update(output.name, [](Record &record) {
      record.controlled = false;
      record.shown = {};
    });
  }

  // wl_output.
  static void ReleaseOutput(wl_client *, wl_resource *resource) { wl_resource_destroy(resource); }
  static constexpr struct wl_output_interface kOutputRequests = {&ReleaseOutput};

  // Runs on a release request as well as when the client disconnects. Null means RemoveOutput has
  // already detached the resource, and the Output may be freed.
  static void OutputResourceGone(wl_resource *resource) {
    auto *output = static_cast<Output *>(wl_resource_get_user_data(resource));
    if (output != nullptr) std::erase(output->resources, resource);
  }

  static void BindOutput(wl_client *client, void *data, std::uint32_t version, std::uint32_t id) {
    auto &output = *static_cast<Output *>(data);
    const int bound = std::min(static_cast<int>(version), kOutputVersion);
    wl_resource *resource = wl_resource_create(client, &wl_output_interface, bound, id);
    if (resource == nullptr) {
      wl_client_post_no_memory(client);
      return;
    }
    wl_resource_set_implementation(resource, &kOutputRequests, &output, &OutputResourceGone);
    output.resources.push_back(resource);
    wl_output_send_geometry(resource, 0, 0, 600, 340, WL_OUTPUT_SUBPIXEL_UNKNOWN, "Kelvo", "Test",
                            WL_OUTPUT_TRANSFORM_NORMAL);
    // The refresh rate is given in millihertz, so 60000 means 60 Hz.
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, 1920, 1080,
                        60000);
    // An event newer than the bound version must not be sent: a client bound at version 2 gets
    // scale and done, but no name or description.
    if (bound >= WL_OUTPUT_SCALE_SINCE_VERSION) wl_output_send_scale(resource, 1);
    if (bound >= WL_OUTPUT_NAME_SINCE_VERSION) {
      wl_output_send_name(resource, output.name.c_str());
      wl_output_send_description(resource, ("Kelvo test output " + output.name).c_str());
    }
    // Marks the end of the batch of properties, so it has to come last.
    if (bound >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(resource);
  }

  void AddOutput(const OutputOffered &offered) {
    auto output = std::make_unique<Output>();
    output->impl = this;
    output->name = offered.name;
    output->gammaSize = offered.gammaSize;
    // The raw pointer stays valid after the unique_ptr is moved into the vector, because only the
    // ownership moves.
    output->global =
        wl_global_create(display, &wl_output_interface, kOutputVersion, output.get(), &BindOutput);
    Update(offered.name, [](Record &) {});
    outputs.push_back(std::move(output));
  }

  void RemoveOutput(const std::string &name) {
    Output *output = Find(name);
    if (output == nullptr) return;
    LetGo(*output);
    // Clients may hold their wl_output after the global has gone. With null user data, the
    // callbacks that come later skip the Output erased below.
    for (wl_resource *resource : output->resources) wl_resource_set_user_data(resource, nullptr);
    wl_global_destroy(output->global);
    std::erase_if(outputs, [&](const auto &known) { return known.get() == output; });
  }

  // zwlr_gamma_control_v1.
  static void SetGamma(wl_client *, wl_resource *resource, std::int32_t fd) {
    auto *output = static_cast<Output *>(wl_resource_get_user_data(resource));
    if (output == nullptr) {  // failed, or its output went
      ::close(fd);
      return;
    }
    const std::size_t size = output->gammaSize;
    struct stat status {};
    // Red, green and blue follow one another, each with gammaSize entries of 16 bits. For a size
    // of 256 that is 768 values or 1536 bytes, the 6 * size that the file must have exactly.
    std::vector<std::uint16_t> table(3 * size);
    std::string error;
    if (::fstat(fd, &status) != 0 || static_cast<std::size_t>(status.st_size) != 6 * size)
      error = "table of " + std::to_string(status.st_size) + " bytes for gamma size " +
              std::to_string(size);
    else if (!ReadAll(fd, table.data(), 6 * size))
      error = "table not readable from its file offset";
    ::close(fd);
    if (!error.empty()) {
      {
        // Recorded before the error is posted, so a test that sees its client cut off already
        // finds the reason in errors().
        const std::lock_guard lock(output->impl->mutex);
        output->impl->errors.push_back(output->name + ": " + error);
      }
      wl_resource_post_error(resource, ZWLR_GAMMA_CONTROL_V1_ERROR_INVALID_GAMMA, "%s",
                             error.c_str());
      return;
    }
    GammaRamp ramp;
    // For a size of 256, red takes entries 0 to 255, green 256 to 511 and blue 512 to 767.
    ramp.red.assign(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(size));
    ramp.green.assign(table.begin() + static_cast<std::ptrdiff_t>(size),
                      table.begin() + static_cast<std::ptrdiff_t>(2 * size));
    ramp.blue.assign(table.begin() + static_cast<std::ptrdiff_t>(2 * size), table.end());
    output->impl->Update(output->name, [&](Record &record) {
      record.ramps.push_back(ramp);
      record.shown = ramp;
    });
  }

  static void DestroyControl(wl_client *, wl_resource *resource) { wl_resource_destroy(resource); }
  static constexpr struct zwlr_gamma_control_v1_interface kControlRequests = {&SetGamma,
                                                                              &DestroyControl};

  // Runs on a destroy request and when the client disconnects, so a client that ends without
  // cleaning up gives the gamma back too. A control that was refused or has let go carries null
  // and changes nothing.
  static void ControlGone(wl_resource *resource) {
    auto *output = static_cast<Output *>(wl_resource_get_user_data(resource));
    if (output != nullptr && output->control == resource) output->impl->LetGo(*output);
  }

  // zwlr_gamma_control_manager_v1.
  static void GetGammaControl(wl_client *client, wl_resource *manager, std::uint32_t id,
                              wl_resource *outputResource) {
    wl_resource *control = wl_resource_create(client, &zwlr_gamma_control_v1_interface,
                                              wl_resource_get_version(manager), id);
    if (control == nullptr) {
      wl_client_post_no_memory(client);
      return;
    }
    auto *output = static_cast<Output *>(wl_resource_get_user_data(outputResource));
    if (output == nullptr || output->gammaSize == 0 || output->control != nullptr) {
      // A refused control still needs its handlers: the client will destroy it, and may already
      // have sent a set_gamma whose descriptor must be closed. Null user data marks it as holding
      // nothing.
      wl_resource_set_implementation(control, &kControlRequests, nullptr, &ControlGone);
      zwlr_gamma_control_v1_send_failed(control);
      return;
    }
    wl_resource_set_implementation(control, &kControlRequests, output, &ControlGone);
    output->control = control;
    output->impl->Update(output->name, [](Record &record) { record.controlled = true; });
    zwlr_gamma_control_v1_send_gamma_size(control, static_cast<std::uint32_t>(output->gammaSize));
  }

  static void DestroyManager(wl_client *, wl_resource *resource) { wl_resource_destroy(resource); }
  static constexpr struct zwlr_gamma_control_manager_v1_interface kManagerRequests = {
      &GetGammaControl, &DestroyManager};

  static void BindManager(wl_client *client, void *data, std::uint32_t version, std::uint32_t id) {
    wl_resource *resource = wl_resource_create(client, &zwlr_gamma_control_manager_v1_interface,
                                               static_cast<int>(version), id);
    if (resource == nullptr) {
      wl_client_post_no_memory(client);
      return;
    }
    wl_resource_set_implementation(resource, &kManagerRequests, data, nullptr);
  }

  void Shutdown() {
    // Close and the destructor both come here; after the first call the thread is joined, so the
    // second one returns at once.
    if (!thread.joinable()) return;
    // Set through a command because that also wakes the loop from its endless wait, after which
    // Run sees the flag.
    Do([this] { stopping = true; });
    thread.join();
    wl_event_source_remove(wakeSource);
    // Destroying the clients runs ControlGone and OutputResourceGone on the calling thread, so it
    // must follow the join and happen while the outputs still exist.
    wl_display_destroy_clients(display);
    wl_display_destroy(display);  // closes the listening socket
    display = nullptr;
    ::unlink(socketPath.c_str());
    ::close(wake);
  }
};

TestCompositor::TestCompositor(const std::string &directory,
                               const std::vector<OutputOffered> &outputs, bool gammaControl,
                               const std::string &socketName)
    : impl_(std::make_unique<Impl>()) {
  Impl &impl = *impl_;
  impl.socketPath = directory + "/" + socketName;
  impl.display = wl_display_create();
  if (impl.display == nullptr) throw std::runtime_error("wl_display_create failed");
  if (wl_display_add_socket_fd(impl.display, Listen(impl.socketPath)) != 0)
    throw std::runtime_error("wl_display_add_socket_fd failed");
  // Nonblocking, so that a read with nothing pending fails at once instead of stalling the event
  // loop.
  impl.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl.wakeSource = wl_event_loop_add_fd(wl_display_get_event_loop(impl.display), impl.wake,
                                         WL_EVENT_READABLE, &Impl::RunCommands, &impl);
  for (const OutputOffered &output : outputs) impl.AddOutput(output);
  if (gammaControl)
    impl.manager = wl_global_create(impl.display, &zwlr_gamma_control_manager_v1_interface, 1,
                                    &impl, &Impl::BindManager);
  // Started last: the outputs and the manager above are created on the caller's thread without a
  // command, which works only while no other thread uses the display.
  impl.thread = std::thread([&impl] { impl.Run(); });
}

TestCompositor::~TestCompositor() { impl_->Shutdown(); }

void TestCompositor::AddOutput(const OutputOffered &output) {
  impl_->Do([&] { impl_->AddOutput(output); });
}

void TestCompositor::RemoveOutput(const std::string &name) {
  impl_->Do([&] { impl_->RemoveOutput(name); });
}

void TestCompositor::Fail(const std::string &name) {
  impl_->Do([&] {
    Impl::Output *output = impl_->Find(name);
    if (output == nullptr || output->control == nullptr) return;
    // Has to precede LetGo, which sets output->control to null.
    zwlr_gamma_control_v1_send_failed(output->control);
    impl_->LetGo(*output);
  });
}

void TestCompositor::Close() { impl_->Shutdown(); }

std::vector<GammaRamp> TestCompositor::Ramps(const std::string &name) const {
  // The copy is made under the mutex, so the test never holds a reference into data the
  // compositor's thread changes. An unknown name gives an empty list.
  const std::lock_guard lock(impl_->mutex);
  const auto found = impl_->records.find(name);
  return found != impl_->records.end() ? found->second.ramps : std::vector<GammaRamp>{};
}

GammaRamp TestCompositor::Shown(const std::string &name) const {
  const std::lock_guard lock(impl_->mutex);
  const auto found = impl_->records.find(name);
  return found != impl_->records.end() ? found->second.shown : GammaRamp{};
}

bool TestCompositor::Controlled(const std::string &name) const {
  const std::lock_guard lock(impl_->mutex);
  const auto found = impl_->records.find(name);
  return found != impl_->records.end() && found->second.controlled;
}

std::vector<std::string> TestCompositor::errors() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->errors;
}

}  // namespace kv::test
