#include "platform/gamma_ramps.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

#include "platform/x11_connection.h"

namespace kv::platform {
namespace {

// CRTCs and their ramps came with RandR 1.2.
constexpr int kRandrMajor = 1;
constexpr int kRandrMinor = 2;

// The names of the outputs a CRTC drives now; none for a CRTC that is off or gone.
std::vector<std::string> OutputNames(Display *display, XRRScreenResources *resources, RRCrtc crtc) {
  std::vector<std::string> names;
  XRRCrtcInfo *info = XRRGetCrtcInfo(display, resources, crtc);
  if (info == nullptr) return names;
  for (int i = 0; i < info->noutput; ++i) {
    XRROutputInfo *output = XRRGetOutputInfo(display, resources, info->outputs[i]);
    if (output == nullptr) continue;
    names.emplace_back(output->name, static_cast<std::size_t>(std::max(output->nameLen, 0)));
    XRRFreeOutputInfo(output);
  }
  XRRFreeCrtcInfo(info);
  return names;
}

}  // namespace

// An X error is never fatal: the trap counts the errors for the connection's whole life and
// a call compares the count before and after. A server that goes away marks the
// connection lost and Xlib fails every later call on it.
struct GammaDisplay::Impl {
  X11Connection connection{nullptr, X11Connection::WhenLost::kFailCalls};
  Display *display = connection.display();
  X11ErrorTrap trap{connection};
  int eventBase = 0;

  bool lost() const { return connection.lost(); }
  unsigned long errorCount() const { return trap.errors(); }
};

GammaDisplay::GammaDisplay() {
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
  state_ = impl_->lost() ? State::kNoDisplay : State::kConnected;
}

GammaDisplay::~GammaDisplay() = default;

int GammaDisplay::fd() const { return impl_ != nullptr ? ConnectionNumber(impl_->display) : -1; }

bool GammaDisplay::lost() const { return impl_ != nullptr && impl_->lost(); }

bool GammaDisplay::TakeChanges(bool readable) {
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
  return changed;
}

std::vector<CrtcGamma> GammaDisplay::Crtcs() {
  std::vector<CrtcGamma> crtcs;
  if (state_ != State::kConnected || impl_->lost()) return crtcs;
  Display *display = impl_->display;
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    // The server's current list; no probing of the outputs, which can take long.
    XRRScreenResources *resources =
        XRRGetScreenResourcesCurrent(display, RootWindow(display, screen));
    if (resources == nullptr) continue;
    for (int i = 0; i < resources->ncrtc; ++i) {
      const int size = XRRGetCrtcGammaSize(display, resources->crtcs[i]);  // 0 on an error
      crtcs.push_back({resources->crtcs[i], static_cast<std::size_t>(std::max(size, 0)),
                       OutputNames(display, resources, resources->crtcs[i])});
    }
    XRRFreeScreenResources(resources);
  }
  return crtcs;
}

bool GammaDisplay::ReadRamp(CrtcId crtc, std::size_t gammaSize, GammaRamp &ramp) {
  if (state_ != State::kConnected || impl_->lost() || gammaSize == 0) return false;
  const unsigned long errorsBefore = impl_->errorCount();
  XRRCrtcGamma *gamma = XRRGetCrtcGamma(impl_->display, crtc);
  if (gamma == nullptr) return false;
  const bool ok = impl_->errorCount() == errorsBefore && gamma->size >= 0 &&
                  static_cast<std::size_t>(gamma->size) == gammaSize;
  if (ok) {
    ramp.red.assign(gamma->red, gamma->red + gammaSize);
    ramp.green.assign(gamma->green, gamma->green + gammaSize);
    ramp.blue.assign(gamma->blue, gamma->blue + gammaSize);
  }
  XRRFreeGamma(gamma);
  return ok;
}

bool GammaDisplay::WriteRamp(CrtcId crtc, const GammaRamp &ramp) {
  const std::size_t size = ramp.size();
  if (state_ != State::kConnected || impl_->lost() || size == 0 || ramp.green.size() != size ||
      ramp.blue.size() != size)
    return false;
  XRRCrtcGamma *gamma = XRRAllocGamma(static_cast<int>(size));
  if (gamma == nullptr) return false;
  std::copy(ramp.red.begin(), ramp.red.end(), gamma->red);
  std::copy(ramp.green.begin(), ramp.green.end(), gamma->green);
  std::copy(ramp.blue.begin(), ramp.blue.end(), gamma->blue);
  const unsigned long errorsBefore = impl_->errorCount();
  XRRSetCrtcGamma(impl_->display, crtc, gamma);
  XRRFreeGamma(gamma);
  // The request has no reply: its error, if any, has arrived once the server answered a sync.
  XSync(impl_->display, False);
  return !impl_->lost() && impl_->errorCount() == errorsBefore;
}

}  // namespace kv::platform
