#include "desktop/randr_gamma.h"

#include <X11/Xlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/manager_selection.h"
#include "desktop/x11_connection.h"

namespace kv::desktop {
namespace {

// CRTCs and their ramps came with RandR 1.2.
constexpr int kRandrMajor = 1;
constexpr int kRandrMinor = 2;

// An XCB reply, freed with the C library as XCB asks.
struct FreedWithC {
  void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using ReplyOwner = std::unique_ptr<Reply, FreedWithC>;

// The reply to one request; its error, if any, is dropped here rather than left for Xlib's
// error handler: the caller sees no reply.
template <typename Reply, typename Cookie>
ReplyOwner<Reply> Answer(Reply *(*reply)(xcb_connection_t *, Cookie, xcb_generic_error_t **),
                         xcb_connection_t *xcb, Cookie cookie) {
  xcb_generic_error_t *error = nullptr;
  ReplyOwner<Reply> owned{reply(xcb, cookie, &error)};
  std::free(error);
  return owned;
}

bool NamedXwayland(std::string_view name) { return name.starts_with("XWAYLAND"); }

}  // namespace

// An X error is never fatal: the trap counts the errors of Xlib's requests, and XCB hands
// each request's error to the caller with its reply. A server that goes away marks the
// connection lost and every later call on it fails.
struct RandrGamma::Impl {
  X11Connection connection{nullptr, X11Connection::WhenLost::kFailCalls};
  Display *display = connection.display();
  xcb_connection_t *xcb = display != nullptr ? XGetXCBConnection(display) : nullptr;
  X11ErrorTrap trap{connection};
  int eventBase = 0;

  bool lost() const {
    return connection.lost() || (xcb != nullptr && xcb_connection_has_error(xcb));
  }
  // Events read while XCB waited for replies go to Xlib's queue, where TakeChanges and
  // poll() see them.
  void QueueEventsRead() { XEventsQueued(display, QueuedAfterReading); }
};

RandrGamma::RandrGamma() {
  // 1. The connection.
  auto impl = std::make_unique<Impl>();
  if (impl->display == nullptr) return;
  impl_ = std::move(impl);
  Display *display = impl_->display;
  // 2. RandR with CRTCs. The core request first: libXrandr keeps memory for a display
  //    that lacks the extension and never frees it.
  int opcode = 0, errorBase = 0, major = 0, minor = 0;
  if (!XQueryExtension(display, "RANDR", &opcode, &impl_->eventBase, &errorBase) ||
      !XRRQueryExtension(display, &impl_->eventBase, &errorBase) ||
      !XRRQueryVersion(display, &major, &minor) ||
      major * 100 + minor < kRandrMajor * 100 + kRandrMinor) {
    state_ = impl_->lost() ? State::kNoDisplay : State::kNoRandr;
    return;
  }
  // 3. Monitors that come or change, on every screen.
  for (int screen = 0; screen < ScreenCount(display); ++screen)
    XRRSelectInput(display, RootWindow(display, screen),
                   RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask);
  XSync(display, False);
  if (impl_->lost()) return;
  state_ = State::kConnected;
  // 4. The CRTCs, and whether this is XWayland.
  int first = 0;
  xwayland_ = XQueryExtension(display, "XWAYLAND", &opcode, &first, &first);
  LearnCrtcs();
}

RandrGamma::~RandrGamma() = default;

int RandrGamma::fd() const { return impl_ != nullptr ? ConnectionNumber(impl_->display) : -1; }

bool RandrGamma::lost() const { return impl_ != nullptr && impl_->lost(); }

bool RandrGamma::TakeChanges(bool readable) {
  if (state_ != State::kConnected || impl_->lost()) return false;
  Display *display = impl_->display;
  if (readable) XEventsQueued(display, QueuedAfterReading);
  bool changed = false;
  while (!impl_->lost() && XQLength(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    XRRUpdateConfiguration(&event);  // Xlib's idea of the screen size
    if (event.type == impl_->eventBase + RRScreenChangeNotify) changed = true;
    if (event.type == impl_->eventBase + RRNotify &&
        reinterpret_cast<const XRRNotifyEvent &>(event).subtype == RRNotify_CrtcChange)
      changed = true;
  }
  if (changed) crtcsKnown_ = false;
  return changed;
}

// Three round trips, each asking for everything of one kind at once: the screens'
// resources, then every CRTC's gamma size and state, then every driven output's name.
void RandrGamma::LearnCrtcs() {
  crtcs_.clear();
  crtcsKnown_ = false;
  if (state_ != State::kConnected || impl_->lost()) return;
  xcb_connection_t *xcb = impl_->xcb;
  Display *display = impl_->display;
  const auto emulation = static_cast<xcb_atom_t>(XInternAtom(display, "RANDR Emulation", True));

  std::vector<xcb_randr_get_screen_resources_current_cookie_t> resourceCookies;
  for (int screen = 0; screen < ScreenCount(display); ++screen)
    resourceCookies.push_back(xcb_randr_get_screen_resources_current(
        xcb, static_cast<xcb_window_t>(RootWindow(display, screen))));
  std::vector<xcb_randr_crtc_t> ids;
  std::vector<xcb_randr_get_crtc_gamma_size_cookie_t> sizeCookies;
  std::vector<xcb_randr_get_crtc_info_cookie_t> infoCookies;
  for (const auto cookie : resourceCookies) {
    const auto resources = Answer(xcb_randr_get_screen_resources_current_reply, xcb, cookie);
    if (!resources) continue;
    const xcb_randr_crtc_t *crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    for (int i = 0; i < xcb_randr_get_screen_resources_current_crtcs_length(resources.get()); ++i) {
      ids.push_back(crtcs[i]);
      sizeCookies.push_back(xcb_randr_get_crtc_gamma_size(xcb, crtcs[i]));
      infoCookies.push_back(xcb_randr_get_crtc_info(xcb, crtcs[i], resources->config_timestamp));
    }
  }
  struct OutputAsked {
    std::size_t crtc;
    xcb_randr_get_output_info_cookie_t info;
    xcb_randr_list_output_properties_cookie_t properties;
  };
  std::vector<OutputAsked> outputs;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const auto size = Answer(xcb_randr_get_crtc_gamma_size_reply, xcb, sizeCookies[i]);
    crtcs_.push_back({ids[i], size ? size->size : 0u});
    const auto info = Answer(xcb_randr_get_crtc_info_reply, xcb, infoCookies[i]);
    if (!info) continue;
    const xcb_randr_output_t *driven = xcb_randr_get_crtc_info_outputs(info.get());
    for (int k = 0; k < xcb_randr_get_crtc_info_outputs_length(info.get()); ++k)
      outputs.push_back({i, xcb_randr_get_output_info(xcb, driven[k], XCB_CURRENT_TIME),
                         xcb_randr_list_output_properties(xcb, driven[k])});
  }
  for (const OutputAsked &asked : outputs) {
    const auto info = Answer(xcb_randr_get_output_info_reply, xcb, asked.info);
    const auto properties = Answer(xcb_randr_list_output_properties_reply, xcb, asked.properties);
    if (properties && emulation != None) {
      const xcb_atom_t *atoms = xcb_randr_list_output_properties_atoms(properties.get());
      const int count = xcb_randr_list_output_properties_atoms_length(properties.get());
      if (std::find(atoms, atoms + count, emulation) != atoms + count) xwayland_ = true;
    }
    if (!info) continue;
    const std::string name(
        reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
        static_cast<std::size_t>(std::max(xcb_randr_get_output_info_name_length(info.get()), 0)));
    if (NamedXwayland(name)) xwayland_ = true;
    crtcs_[asked.crtc].outputs.push_back(name);
  }
  impl_->QueueEventsRead();
  crtcsKnown_ = !impl_->lost();
}

const std::vector<RandrCrtc> &RandrGamma::Crtcs() {
  if (!crtcsKnown_) LearnCrtcs();
  return crtcs_;
}

std::vector<std::optional<GammaRamp>> RandrGamma::ReadRamps(
    const std::vector<std::pair<CrtcId, std::size_t>> &crtcs) {
  std::vector<std::optional<GammaRamp>> ramps(crtcs.size());
  if (state_ != State::kConnected || impl_->lost()) return ramps;
  xcb_connection_t *xcb = impl_->xcb;
  std::vector<xcb_randr_get_crtc_gamma_cookie_t> cookies;
  for (const auto &[crtc, gammaSize] : crtcs)
    cookies.push_back(xcb_randr_get_crtc_gamma(xcb, static_cast<xcb_randr_crtc_t>(crtc)));
  for (std::size_t i = 0; i < crtcs.size(); ++i) {
    const auto gamma = Answer(xcb_randr_get_crtc_gamma_reply, xcb, cookies[i]);
    const std::size_t size = crtcs[i].second;
    if (!gamma || size == 0 || gamma->size != size ||
        static_cast<std::size_t>(xcb_randr_get_crtc_gamma_red_length(gamma.get())) != size ||
        static_cast<std::size_t>(xcb_randr_get_crtc_gamma_green_length(gamma.get())) != size ||
        static_cast<std::size_t>(xcb_randr_get_crtc_gamma_blue_length(gamma.get())) != size)
      continue;
    const std::uint16_t *red = xcb_randr_get_crtc_gamma_red(gamma.get());
    const std::uint16_t *green = xcb_randr_get_crtc_gamma_green(gamma.get());
    const std::uint16_t *blue = xcb_randr_get_crtc_gamma_blue(gamma.get());
    ramps[i] = GammaRamp{{red, red + size}, {green, green + size}, {blue, blue + size}};
  }
  impl_->QueueEventsRead();
  return ramps;
}

SelectionOwnership RandrGamma::TakeManagerSelections(const std::string &name) {
  if (state_ != State::kConnected) return SelectionOwnership::kFailed;
  return desktop::TakeManagerSelections(impl_->connection, impl_->trap, name);
}

bool RandrGamma::WriteRamp(CrtcId crtc, const GammaRamp &ramp) {
  if (state_ != State::kConnected || impl_->lost() || !ramp.whole()) return false;
  const std::size_t size = ramp.size();
  XRRCrtcGamma *gamma = XRRAllocGamma(static_cast<int>(size));
  if (gamma == nullptr) return false;
  std::copy(ramp.red.begin(), ramp.red.end(), gamma->red);
  std::copy(ramp.green.begin(), ramp.green.end(), gamma->green);
  std::copy(ramp.blue.begin(), ramp.blue.end(), gamma->blue);
  const unsigned long errorsBefore = impl_->trap.errors();
  XRRSetCrtcGamma(impl_->display, crtc, gamma);
  XRRFreeGamma(gamma);
  // The request has no reply: its error, if any, has arrived once the server answered a sync.
  XSync(impl_->display, False);
  return !impl_->lost() && impl_->trap.errors() == errorsBefore;
}

}  // namespace kv::desktop
