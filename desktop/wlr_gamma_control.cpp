/*
 * Keeps a Wayland connection on which it claims exclusive gamma controls for outputs through the
 * wlr gamma control protocol and sends them colour ramps. Listener callbacks, run only while
 * events are dispatched, record outputs, ramp sizes and refusals in Impl; the public methods read
 * that state or queue requests and flush them. The constructor learns the outputs, Claim asks for
 * their controls, and WriteRamp works once an output's ramp size has arrived. After that the
 * caller polls fd() and calls TakeChanges, which also picks up outputs plugged in later. Once the
 * connection is lost, the flag stays set and ramps can no longer be written.
 */
#include "desktop/wlr_gamma_control.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "wlr-gamma-control-unstable-v1-client-protocol.h"

namespace kv::desktop {
namespace {

// wl_output's name event came with version 4; older outputs are known by their global.
constexpr std::uint32_t kOutputVersion = 4;

// libwayland's own complaints (no XDG_RUNTIME_DIR, a protocol error) would be lines of
// their own on stderr; the caller says what went wrong in its words instead.
void Quiet(const char *, va_list) {}

// The straight ramp, scaled so that the last entry is exactly 65535: with 256 entries, entry 1 is
// 257 and entry 128 is 32896. A single entry stays at 65535, because the size > 1 test keeps the
// division by size - 1 from dividing by zero.
GammaRamp Identity(std::size_t size) {
  std::vector<std::uint16_t> levels(size, 65535);
  for (std::size_t k = 0; size > 1 && k < size; ++k)
    levels[k] = static_cast<std::uint16_t>(std::uint64_t{k} * 65535 / (size - 1));
  return {levels, levels, levels};
}

// The whole buffer into the file at `at`; the file offset stays where it was (0).
bool WriteAt(int fd, const std::vector<std::uint16_t> &data, off_t at) {
  const char *bytes = reinterpret_cast<const char *>(data.data());
  std::size_t left = data.size() * sizeof(std::uint16_t);
  // pwrite may store less than asked, so the loop goes on from where it stopped. An interrupted
  // call is repeated, and a write of zero bytes counts as failure rather than looping for ever.
  while (left > 0) {
    const ssize_t written = ::pwrite(fd, bytes, left, at);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    left -= static_cast<std::size_t>(written);
    at += written;
  }
  return true;
}

}  // namespace

struct WlrGammaControl::Impl {
  // The listeners of the output and of its control hold this object's address, so it lives behind
  // a unique_ptr and stays put when the vector grows. Its proxies must be destroyed before it is
  // freed.
  struct Output {
    Impl *impl = nullptr;
    std::uint32_t global = 0;
    wl_output *proxy = nullptr;
    std::uint32_t version = 0;
    std::string name;
    bool described = false;  // its first `done` came: its name is known
    zwlr_gamma_control_v1 *control = nullptr;
    std::size_t gammaSize = 0;  // 0 until the compositor says
    // Stays set until the output is removed, so a refused output is not asked for again, not even
    // by another Claim.
    bool refused = false;
    GammaRamp written;  // the ramp set last; empty before the first
  };

  wl_display *display = nullptr;
  wl_registry *registry = nullptr;
  zwlr_gamma_control_manager_v1 *manager = nullptr;
  std::uint32_t managerGlobal = 0;
  std::vector<std::unique_ptr<Output>> outputs;
  bool claimed = false;
  std::vector<std::string> wanted;  // empty: every output
  // Holds the global instead of a pointer, since the output may be gone before the caller collects
  // the refusal.
  struct RefusalOf {
    std::uint32_t global;
    bool hadGamma;
    std::size_t tooLarge;
  };
  std::vector<RefusalOf> refusals;
  bool changed = false;
  bool lost = false;

  Output *Find(std::uint32_t global) {
    const auto found = std::find_if(outputs.begin(), outputs.end(),
                                    [&](const auto &output) { return output->global == global; });
    return found != outputs.end() ? found->get() : nullptr;
  }

  // An output bound below version 4 has no name, so it is taken when the list is empty but matches
  // no real name in it.
  bool Wanted(const Output &output) const {
    return wanted.empty() || std::find(wanted.begin(), wanted.end(), output.name) != wanted.end();
  }

  // Destroying the control gives the gamma back to the compositor, which restores its own tables.
  // Size and last ramp go with it, because they describe this control only. The request is queued;
  // the caller flushes.
  void DropControl(Output &output) {
    if (output.control != nullptr) zwlr_gamma_control_v1_destroy(output.control);
    output.control = nullptr;
    output.gammaSize = 0;
    output.written = {};
  }

  void Refuse(Output &output, std::size_t tooLarge = 0) {
    // Recorded before DropControl, which zeroes gammaSize. A failure after a size of 256 was
    // announced gives hadGamma true; a failure before any size, or a size of 0, gives false.
    refusals.push_back({output.global, output.gammaSize > 0, tooLarge});
    DropControl(output);
    output.refused = true;
    changed = true;
  }

  // Asks for the output's gamma when it is one of those claimed.
  void MaybeControl(Output &output) {
    // Called whenever one of the conditions may have become true: on a new output, at the end of
    // its description and from Claim. The order of these does not matter, and an existing control
    // is not requested twice.
    if (!claimed || manager == nullptr || !output.described || output.control != nullptr ||
        output.refused || !Wanted(output))
      return;
    output.control = zwlr_gamma_control_manager_v1_get_gamma_control(manager, output.proxy);
    zwlr_gamma_control_v1_add_listener(output.control, &kControlListener, &output);
  }

  void Forget(std::uint32_t global) {
    Output *output = Find(global);
    // Globals of other interfaces are removed through here too; they are not found and nothing
    // happens.
    if (output == nullptr) return;
    DropControl(*output);
    if (output->version >= WL_OUTPUT_RELEASE_SINCE_VERSION)
      wl_output_release(output->proxy);
    else
      wl_output_destroy(output->proxy);
    // Last, once the proxies are gone, so that no event can reach a listener whose data was freed.
    std::erase_if(outputs, [&](const auto &known) { return known.get() == output; });
    changed = true;
  }

  bool Flush() {
    // EAGAIN only means that the socket is full: the requests stay queued for a later flush, and
    // the connection is still good.
    if (!lost && wl_display_flush(display) < 0 && errno != EAGAIN) lost = true;
    return !lost;
  }

  // Waits until the compositor has handled all requests sent so far; the listeners run inside this
  // call and may change outputs and refusals.
  bool Roundtrip() {
    if (!lost && wl_display_roundtrip(display) < 0) lost = true;
    return !lost;
  }

  // The registry.
  static void Global(void *data, wl_registry *registry, std::uint32_t global, const char *interface,
                     std::uint32_t version) {
    Impl &impl = *static_cast<Impl *>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
      auto output = std::make_unique<Output>();
      output->impl = &impl;
      output->global = global;
      // Never above what the compositor offers, nor above the last version whose events
      // kOutputListener covers: an offer of 3 binds 3, an offer of 5 binds 4.
      output->version = std::min(version, kOutputVersion);
      output->proxy = static_cast<wl_output *>(
          wl_registry_bind(registry, global, &wl_output_interface, output->version));
      wl_output_add_listener(output->proxy, &kOutputListener, output.get());
      // Before version 2 there is no `done`: all there is to know came with the global.
      output->described = output->version < WL_OUTPUT_DONE_SINCE_VERSION;
      impl.MaybeControl(*output);
      impl.outputs.push_back(std::move(output));
    } else if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0 &&
               impl.manager == nullptr) {
      impl.manager = static_cast<zwlr_gamma_control_manager_v1 *>(
          wl_registry_bind(registry, global, &zwlr_gamma_control_manager_v1_interface, 1));
      impl.managerGlobal = global;
    }
  }

  static void GlobalRemove(void *data, wl_registry *, std::uint32_t global) {
    Impl &impl = *static_cast<Impl *>(data);
    if (global == impl.managerGlobal && impl.manager != nullptr) {
      // The controls made already stay valid; no new ones can be had.
      zwlr_gamma_control_manager_v1_destroy(impl.manager);
      impl.manager = nullptr;
      return;
    }
    impl.Forget(global);
  }

  static constexpr wl_registry_listener kRegistryListener = {&Global, &GlobalRemove};

  // An output's description: only its name and the end of a description matter.
  static void Geometry(void *, wl_output *, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                       std::int32_t, const char *, const char *, std::int32_t) {}
  static void Mode(void *, wl_output *, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
  static void Done(void *data, wl_output *) {
    Output &output = *static_cast<Output *>(data);
    // Another done follows later changes of the output, such as a new mode; only the first one can
    // lead to a request.
    if (output.described) return;
    output.described = true;
    output.impl->MaybeControl(output);
  }
  static void Scale(void *, wl_output *, std::int32_t) {}
  static void Name(void *data, wl_output *, const char *name) {
    static_cast<Output *>(data)->name = name;
  }
  static void Description(void *, wl_output *, const char *) {}

  // libwayland calls these by position, so they stand in the protocol's event order. Events of no
  // interest still need an empty function, as a null entry aborts the program when its event
  // arrives.
  static constexpr wl_output_listener kOutputListener = {&Geometry, &Mode, &Done,
                                                         &Scale,    &Name, &Description};

  // An output's gamma control.
  static void GammaSize(void *data, zwlr_gamma_control_v1 *, std::uint32_t size) {
    Output &output = *static_cast<Output *>(data);
    if (size == 0) {
      output.impl->Refuse(output);  // an output without gamma
      return;
    }
    // Keeps the size that a compositor announces from deciding without limit how much memory the
    // ramps take. The size is passed on so that the caller can name it.
    if (size > kMaxGammaSize) {
      output.impl->Refuse(output, size);
      return;
    }
    output.gammaSize = size;
    output.impl->changed = true;
  }
  // May come at any time, also after ramps were taken, for instance when another client already
  // holds the output's gamma.
  static void Failed(void *data, zwlr_gamma_control_v1 *) {
    Output &output = *static_cast<Output *>(data);
    output.impl->Refuse(output);
  }

  static constexpr zwlr_gamma_control_v1_listener kControlListener = {&GammaSize, &Failed};
};

WlrGammaControl::WlrGammaControl() : impl_(std::make_unique<Impl>()) {
  // Set before connecting, so that complaints about the connection attempt are silenced too. The
  // handler holds for the whole process, not just for this connection.
  wl_log_set_handler_client(&Quiet);
  impl_->display = wl_display_connect(nullptr);
  if (impl_->display == nullptr) return;
  impl_->registry = wl_display_get_registry(impl_->display);
  wl_registry_add_listener(impl_->registry, &Impl::kRegistryListener, impl_.get());
  // The globals, then what the outputs say about themselves.
  if (!impl_->Roundtrip() || !impl_->Roundtrip()) return;
  state_ = impl_->manager != nullptr ? State::kConnected : State::kNoGammaControl;
}

WlrGammaControl::~WlrGammaControl() {
  if (impl_->display == nullptr) return;
  // Everything made on the connection is destroyed before it is closed, and the flush sends the
  // queued destroy requests while there is still a socket to send them on.
  Release();
  while (!impl_->outputs.empty()) impl_->Forget(impl_->outputs.back()->global);
  if (impl_->manager != nullptr) zwlr_gamma_control_manager_v1_destroy(impl_->manager);
  if (impl_->registry != nullptr) wl_registry_destroy(impl_->registry);
  impl_->Flush();
  wl_display_disconnect(impl_->display);
}

int WlrGammaControl::fd() const {
  return impl_->display != nullptr ? wl_display_get_fd(impl_->display) : -1;
}

bool WlrGammaControl::lost() const { return impl_->display != nullptr && impl_->lost; }

std::vector<std::string> WlrGammaControl::OutputNames() const {
  std::vector<std::string> names;
  for (const auto &output : impl_->outputs)
    if (!output->name.empty()) names.push_back(output->name);
  return names;
}

void WlrGammaControl::Claim(std::vector<std::string> outputs) {
  if (state_ != State::kConnected) return;
  impl_->wanted = std::move(outputs);
  impl_->claimed = true;
  for (const auto &output : impl_->outputs) impl_->MaybeControl(*output);
  // The requests are only queued until now. Sizes and refusals that the compositor sends at once
  // are in when Claim returns; waiting() counts the outputs still without an answer.
  impl_->Roundtrip();
}

bool WlrGammaControl::TakeChanges(bool readable) {
  if (state_ != State::kConnected || impl_->lost) return false;
  impl_->changed = false;
  // wl_display_dispatch blocks when there is nothing to read, so it is used only after poll()
  // reported data.
  const int dispatched =
      readable ? wl_display_dispatch(impl_->display) : wl_display_dispatch_pending(impl_->display);
  if (dispatched < 0) impl_->lost = true;
  // Sends what the listeners queued, such as the request for the gamma of an output that has just
  // appeared.
  impl_->Flush();
  return impl_->changed;
}

std::vector<WlrGammaControl::Refusal> WlrGammaControl::TakeRefusals() {
  std::vector<Refusal> refusals;
  // Refusals of outputs removed since are dropped. An output without a name is reported by its
  // global, as in wl_output-42.
  for (const Impl::RefusalOf &refusal : impl_->refusals)
    if (const Impl::Output *output = impl_->Find(refusal.global); output != nullptr)
      refusals.push_back(
          {output->name.empty() ? "wl_output-" + std::to_string(refusal.global) : output->name,
           refusal.hadGamma, refusal.tooLarge});
  impl_->refusals.clear();
  return refusals;
}

// A size of 0 from the compositor ends in a refusal that drops the control, so a control with
// gammaSize 0 can only mean that no answer has come yet.
std::size_t WlrGammaControl::waiting() const {
  return static_cast<std::size_t>(std::count_if(
      impl_->outputs.begin(), impl_->outputs.end(),
      [](const auto &output) { return output->control != nullptr && output->gammaSize == 0; }));
}

std::size_t WlrGammaControl::refused() const {
  return static_cast<std::size_t>(
      std::count_if(impl_->outputs.begin(), impl_->outputs.end(),
                    [](const auto &output) { return output->refused; }));
}

// The outputs stay known, but another Claim is needed to get their controls back.
void WlrGammaControl::Release() {
  for (const auto &output : impl_->outputs) impl_->DropControl(*output);
  impl_->Flush();
}

std::vector<WlrOutput> WlrGammaControl::Outputs() const {
  std::vector<WlrOutput> outputs;
  if (impl_->lost) return outputs;
  for (const auto &output : impl_->outputs)
    if (output->control != nullptr && output->gammaSize > 0)
      outputs.push_back({output->global, output->gammaSize, output->name});
  return outputs;
}

std::optional<GammaRamp> WlrGammaControl::LastSet(std::uint32_t global,
                                                  std::size_t gammaSize) const {
  const Impl::Output *output = impl_->Find(global);
  if (impl_->lost || output == nullptr || output->control == nullptr ||
      output->gammaSize != gammaSize || gammaSize == 0)
    return std::nullopt;
  // The protocol has no request for reading a ramp, so this answers from memory. Before the first
  // write the stored ramp is empty, its size differs from gammaSize, and the straight ramp stands
  // in.
  return output->written.size() == gammaSize ? output->written : Identity(gammaSize);
}

bool WlrGammaControl::WriteRamp(std::uint32_t global, const GammaRamp &ramp) {
  Impl::Output *output = impl_->Find(global);
  const std::size_t size = ramp.size();
  if (impl_->lost || output == nullptr || output->control == nullptr || output->gammaSize != size ||
      !ramp.whole())
    return false;
  // Red, green and blue, one after the other, in a memory file handed to the compositor.
  const int fd = ::memfd_create("kvgamma-ramp", MFD_CLOEXEC);
  if (fd < 0) return false;
  // Bytes per channel: with 256 entries it is 512, so green starts at 512, blue at 1024, and the
  // file is 1536 bytes long.
  const off_t channel = static_cast<off_t>(size * sizeof(std::uint16_t));
  const bool written = WriteAt(fd, ramp.red, 0) && WriteAt(fd, ramp.green, channel) &&
                       WriteAt(fd, ramp.blue, 2 * channel);
  if (written) zwlr_gamma_control_v1_set_gamma(output->control, fd);  // sends a copy of fd
  ::close(fd);
  if (!written || !impl_->Flush()) return false;
  // Remembered only once the request went out. True means sent, not accepted: a refusal arrives
  // later as a failed event, which also clears this ramp.
  output->written = ramp;
  return true;
}

}  // namespace kv::desktop
