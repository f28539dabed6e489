/*
 * Looks at and changes CRTCs through RandR requests on an X connection of its own. Open installs
 * an error handler that only sets gFailed; Write clears that flag, sends its request and syncs, so
 * that an error has arrived by the time it looks. Reconfigure and SwitchOff go by the status that
 * the server replies with instead.
 */
#include "tests/support/gamma_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace kv::test {
namespace {

// A failed request makes the call fail, never the test process end.
bool gFailed = false;

// Xlib keeps one handler for the whole process, so errors on other Xlib connections of the test
// land here too. It ignores the returned value.
int RecordError(Display *, XErrorEvent *) {
  gFailed = true;
  return 0;
}

// The screen resources that hold the CRTC; null when none does.
XRRScreenResources *ResourcesWith(Display *display, unsigned long crtc) {
  // The caller frees the resources returned; those of screens without the CRTC are freed on the
  // way.
  for (int screen = 0; screen < ScreenCount(display); ++screen) {
    XRRScreenResources *resources =
        XRRGetScreenResourcesCurrent(display, RootWindow(display, screen));
    if (resources == nullptr) continue;
    if (std::find(resources->crtcs, resources->crtcs + resources->ncrtc, crtc) !=
        resources->crtcs + resources->ncrtc)
      return resources;
    XRRFreeScreenResources(resources);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<GammaProbe> GammaProbe::Open(const std::string &display) {
  Display *connection = XOpenDisplay(display.c_str());
  if (connection == nullptr) return nullptr;
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(connection, &eventBase, &errorBase)) {
    XCloseDisplay(connection);
    return nullptr;
  }
  XSetErrorHandler(&RecordError);
  // The constructor is private, which puts it out of reach of make_unique.
  std::unique_ptr<GammaProbe> probe(new GammaProbe);
  probe->display_ = connection;
  return probe;
}

GammaProbe::~GammaProbe() { XCloseDisplay(display_); }

std::vector<unsigned long> GammaProbe::Crtcs() {
  std::vector<unsigned long> crtcs;
  for (int screen = 0; screen < ScreenCount(display_); ++screen) {
    XRRScreenResources *resources =
        XRRGetScreenResourcesCurrent(display_, RootWindow(display_, screen));
    if (resources == nullptr) continue;
    crtcs.insert(crtcs.end(), resources->crtcs, resources->crtcs + resources->ncrtc);
    XRRFreeScreenResources(resources);
  }
  return crtcs;
}

std::size_t GammaProbe::GammaSize(unsigned long crtc) {
  // A negative size would turn into a huge std::size_t, so it counts as 0.
  return static_cast<std::size_t>(std::max(XRRGetCrtcGammaSize(display_, crtc), 0));
}

GammaRamp GammaProbe::Read(unsigned long crtc) {
  GammaRamp ramp;
  XRRCrtcGamma *gamma = XRRGetCrtcGamma(display_, crtc);
  if (gamma == nullptr) return ramp;
  const auto size = static_cast<std::size_t>(std::max(gamma->size, 0));
  // The channels are copied out because XRRFreeGamma releases the arrays they come from.
  ramp.red.assign(gamma->red, gamma->red + size);
  ramp.green.assign(gamma->green, gamma->green + size);
  ramp.blue.assign(gamma->blue, gamma->blue + size);
  XRRFreeGamma(gamma);
  return ramp;
}

bool GammaProbe::Write(unsigned long crtc, const GammaRamp &ramp) {
  // Each channel gets room for ramp.size() entries, so none of the three may hold more than that.
  XRRCrtcGamma *gamma = XRRAllocGamma(static_cast<int>(ramp.size()));
  if (gamma == nullptr) return false;
  std::copy(ramp.red.begin(), ramp.red.end(), gamma->red);
  std::copy(ramp.green.begin(), ramp.green.end(), gamma->green);
  std::copy(ramp.blue.begin(), ramp.blue.end(), gamma->blue);
  gFailed = false;
  XRRSetCrtcGamma(display_, crtc, gamma);
  XRRFreeGamma(gamma);
  // Setting a ramp has no reply, so a refusal shows up only as an error event. The round trip
  // makes sure it has reached RecordError before gFailed is read.
  XSync(display_, False);
  return !gFailed;
}

bool GammaProbe::Reconfigure(unsigned long crtc) {
  XRRScreenResources *resources = ResourcesWith(display_, crtc);
  if (resources == nullptr) return false;
  // A copy on the client's side: it still holds position, mode and outputs after the CRTC has been
  // switched off, and the second call below restores them.
  XRRCrtcInfo *info = XRRGetCrtcInfo(display_, resources, crtc);
  bool done = false;
  if (info != nullptr) {
    // Mode None with no outputs switches a CRTC off. If that fails, the && skips the second call.
    // For a CRTC that was already off, info itself has no mode or outputs, so it stays off.
    done = XRRSetCrtcConfig(display_, resources, crtc, CurrentTime, 0, 0, None, RR_Rotate_0,
                            nullptr, 0) == Success &&
           XRRSetCrtcConfig(display_, resources, crtc, CurrentTime, info->x, info->y, info->mode,
                            info->rotation, info->outputs, info->noutput) == Success;
    XRRFreeCrtcInfo(info);
  }
  XRRFreeScreenResources(resources);
  XSync(display_, False);
  return done;
}

bool GammaProbe::SwitchOff(unsigned long crtc) {
  XRRScreenResources *resources = ResourcesWith(display_, crtc);
  if (resources == nullptr) return false;
  const bool done = XRRSetCrtcConfig(display_, resources, crtc, CurrentTime, 0, 0, None,
                                     RR_Rotate_0, nullptr, 0) == Success;
  XRRFreeScreenResources(resources);
  XSync(display_, False);
  return done;
}

}  // namespace kv::test
