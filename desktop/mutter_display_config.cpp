#include "desktop/mutter_display_config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "desktop/bounded_bus.h"

namespace kv::desktop {
namespace {

constexpr char kService[] = "org.gnome.Mutter.DisplayConfig";
constexpr char kPath[] = "/org/gnome/Mutter/DisplayConfig";
constexpr char kInterface[] = "org.gnome.Mutter.DisplayConfig";

// An sd-bus message, unreferenced when it goes.
struct MessageOwner {
  sd_bus_message *message = nullptr;
  ~MessageOwner() { sd_bus_message_unref(message); }
};

// An sd-bus error, freed when it goes.
struct ErrorOwner {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  ~ErrorOwner() { sd_bus_error_free(&error); }
};

// The errors that say mutter is not there any more. A call that got no answer in time
// is not one of them: a stopped or busy mutter may answer the next.
bool ServiceGone(const sd_bus_error &error) {
  return sd_bus_error_has_name(&error, SD_BUS_ERROR_SERVICE_UNKNOWN) ||
         sd_bus_error_has_name(&error, SD_BUS_ERROR_NAME_HAS_NO_OWNER) ||
         sd_bus_error_has_name(&error, SD_BUS_ERROR_DISCONNECTED);
}

bool Unanswered(int rc, const sd_bus_error &error) {
  return rc == -ETIMEDOUT || sd_bus_error_has_name(&error, SD_BUS_ERROR_NO_REPLY);
}

}  // namespace

struct MutterDisplayConfig::Impl {
  sd_bus *bus = nullptr;
  sd_bus_slot *monitorsChanged = nullptr;
  sd_bus_slot *ownerChanged = nullptr;
  std::uint32_t serial = 0;
  bool changed = false;
  bool gone = false;
  // A call went unanswered within kBusCallTimeout: mutter is not waited for again until
  // the bus brings something, so that one pass of kvgamma's loop, or its end, waits once.
  bool unanswered = false;

  ~Impl() {
    sd_bus_slot_unref(monitorsChanged);
    sd_bus_slot_unref(ownerChanged);
    FlushCloseUnref(bus);
  }

  static int OnMonitorsChanged(sd_bus_message *, void *self, sd_bus_error *) {
    static_cast<Impl *>(self)->changed = true;
    return 0;
  }
  static int OnOwnerChanged(sd_bus_message *message, void *self, sd_bus_error *) {
    const char *name = nullptr, *before = nullptr, *after = nullptr;
    if (sd_bus_message_read(message, "sss", &name, &before, &after) >= 0 && name != nullptr &&
        std::strcmp(name, kService) == 0 && after != nullptr && *after == '\0')
      static_cast<Impl *>(self)->gone = true;
    return 0;
  }

  // The reply to a method call, or null with `gone` set when mutter left.
  sd_bus_message *Call(sd_bus_message *request, ErrorOwner &error) {
    if (unanswered) return nullptr;
    sd_bus_message *reply = nullptr;
    if (const int rc = sd_bus_call(bus, request, 0, &error.error, &reply); rc < 0) {
      if (Unanswered(rc, error.error))
        unanswered = true;
      else if (ServiceGone(error.error))
        gone = true;
      return nullptr;
    }
    return reply;
  }

  sd_bus_message *NewCall(const char *method) {
    sd_bus_message *request = nullptr;
    if (sd_bus_message_new_method_call(bus, &request, kService, kPath, kInterface, method) < 0)
      return nullptr;
    return request;
  }
};

MutterDisplayConfig::MutterDisplayConfig() : impl_(std::make_unique<Impl>()) {
  impl_->bus = OpenBoundedUserBus();
  if (impl_->bus == nullptr) return;
  state_ = State::kNoDisplayConfig;
  ErrorOwner error;
  MessageOwner owner;
  if (sd_bus_call_method(impl_->bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "GetNameOwner", &error.error, &owner.message, "s",
                         kService) < 0)
    return;
  sd_bus_match_signal(impl_->bus, &impl_->monitorsChanged, kService, kPath, kInterface,
                      "MonitorsChanged", &Impl::OnMonitorsChanged, impl_.get());
  // mutter's name alone: other clients coming and going never wake kvgamma.
  sd_bus_add_match(impl_->bus, &impl_->ownerChanged, NameOwnerChangedRule(kService).c_str(),
                   &Impl::OnOwnerChanged, impl_.get());
  state_ = State::kConnected;
  LearnCrtcs();
}

MutterDisplayConfig::~MutterDisplayConfig() = default;

int MutterDisplayConfig::fd() const {
  return impl_->bus != nullptr ? sd_bus_get_fd(impl_->bus) : -1;
}

bool MutterDisplayConfig::TakeChanges() {
  if (state_ != State::kConnected || lost_) return false;
  impl_->changed = false;
  int processed = 0;
  bool heard = false;
  while ((processed = sd_bus_process(impl_->bus, nullptr)) > 0) heard = true;
  if (heard) impl_->unanswered = false;
  if (processed < 0 || impl_->gone) lost_ = true;
  if (impl_->changed) crtcsKnown_ = false;
  return impl_->changed;
}

MutterDisplayConfig::NameTaken MutterDisplayConfig::TakeName(const char *name) {
  if (state_ != State::kConnected) return NameTaken::kFailed;
  const int rc = sd_bus_request_name(impl_->bus, name, 0);
  if (rc >= 0) return NameTaken::kTaken;
  return rc == -EEXIST ? NameTaken::kHeldByAnother : NameTaken::kFailed;
}

void MutterDisplayConfig::LearnCrtcs() {
  std::vector<MutterCrtc> before = std::move(crtcs_);
  std::vector<TooLarge> tooLargeBefore = std::move(tooLarge_);
  crtcs_.clear();
  tooLarge_.clear();
  crtcsKnown_ = false;
  if (state_ != State::kConnected || lost_) return;
  ReadResources();
  // mutter did not answer in time: the CRTCs it told of last stand until it answers, so
  // that a stopped mutter never looks like one whose monitors were all unplugged.
  if (impl_->unanswered) {
    crtcs_ = std::move(before);
    tooLarge_ = std::move(tooLargeBefore);
    crtcsKnown_ = false;
  }
}

// GetResources: the serial, and for each output the CRTC it is driven by.
void MutterDisplayConfig::ReadResources() {
  ErrorOwner error;
  MessageOwner request{impl_->NewCall("GetResources")};
  MessageOwner reply{request.message != nullptr ? impl_->Call(request.message, error) : nullptr};
  if (impl_->gone) lost_ = true;
  sd_bus_message *m = reply.message;
  if (m == nullptr || sd_bus_message_read(m, "u", &impl_->serial) < 0) return;
  std::vector<std::uint32_t> ids;
  if (sd_bus_message_enter_container(m, 'a', "(uxiiiiiuaua{sv})") < 0) return;
  while (sd_bus_message_enter_container(m, 'r', "uxiiiiiuaua{sv}") > 0) {
    std::uint32_t id = 0, transform = 0;
    std::int64_t winsys = 0;
    std::int32_t x = 0, y = 0, width = 0, height = 0, mode = 0;
    if (sd_bus_message_read(m, "uxiiiiiu", &id, &winsys, &x, &y, &width, &height, &mode,
                            &transform) < 0 ||
        sd_bus_message_skip(m, "aua{sv}") < 0 || sd_bus_message_exit_container(m) < 0)
      return;
    ids.push_back(id);
  }
  if (sd_bus_message_exit_container(m) < 0) return;
  std::vector<std::pair<std::int32_t, std::string>> drivenBy;  // CRTC, output name
  if (sd_bus_message_enter_container(m, 'a', "(uxiausauaua{sv})") < 0) return;
  while (sd_bus_message_enter_container(m, 'r', "uxiausauaua{sv}") > 0) {
    std::uint32_t id = 0;
    std::int64_t winsys = 0;
    std::int32_t crtc = -1;
    const char *name = nullptr;
    if (sd_bus_message_read(m, "uxi", &id, &winsys, &crtc) < 0 ||
        sd_bus_message_skip(m, "au") < 0 || sd_bus_message_read(m, "s", &name) < 0 ||
        sd_bus_message_skip(m, "auaua{sv}") < 0 || sd_bus_message_exit_container(m) < 0)
      return;
    drivenBy.emplace_back(crtc, name != nullptr ? name : "");
  }
  for (const std::uint32_t id : ids) {
    MutterCrtc crtc{id, 0, {}};
    for (const auto &[driver, name] : drivenBy)
      if (driver >= 0 && static_cast<std::uint32_t>(driver) == id) crtc.outputs.push_back(name);
    if (crtc.outputs.empty()) continue;  // never asked: it drives nothing
    crtcs_.push_back(std::move(crtc));
  }
  // The sizes, from the ramps themselves; a CRTC offering more entries than taken is left
  // out, refused.
  for (MutterCrtc &crtc : crtcs_) {
    std::size_t offered = 0;
    if (const std::optional<GammaRamp> ramp = AskRamp(crtc.id, offered))
      crtc.gammaSize = ramp->size();
    else if (offered > kMaxGammaSize)
      tooLarge_.push_back({crtc.id, offered});
  }
  std::erase_if(crtcs_, [&](const MutterCrtc &crtc) {
    return std::any_of(tooLarge_.begin(), tooLarge_.end(),
                       [&](const TooLarge &refused) { return refused.crtc == crtc.id; });
  });
  crtcsKnown_ = !lost_;
}

const std::vector<MutterCrtc> &MutterDisplayConfig::Crtcs() {
  if (!crtcsKnown_) LearnCrtcs();
  return crtcs_;
}

std::optional<GammaRamp> MutterDisplayConfig::ReadRamp(std::uint32_t crtc, std::size_t gammaSize) {
  std::size_t offered = 0;
  std::optional<GammaRamp> ramp = AskRamp(crtc, offered);
  if (ramp && gammaSize != 0 && ramp->size() != gammaSize) return std::nullopt;
  return ramp;
}

std::optional<GammaRamp> MutterDisplayConfig::AskRamp(std::uint32_t crtc, std::size_t &offered) {
  if (state_ != State::kConnected || lost_) return std::nullopt;
  ErrorOwner error;
  MessageOwner request{impl_->NewCall("GetCrtcGamma")};
  if (request.message == nullptr ||
      sd_bus_message_append(request.message, "uu", impl_->serial, crtc) < 0)
    return std::nullopt;
  MessageOwner reply{impl_->Call(request.message, error)};
  if (impl_->gone) lost_ = true;
  // A serial from before the monitors changed: the CRTCs are asked for again.
  if (sd_bus_error_has_name(&error.error, SD_BUS_ERROR_ACCESS_DENIED)) crtcsKnown_ = false;
  if (reply.message == nullptr) return std::nullopt;
  GammaRamp ramp;
  for (std::vector<std::uint16_t> *channel : {&ramp.red, &ramp.green, &ramp.blue}) {
    const void *levels = nullptr;
    std::size_t bytes = 0;
    if (sd_bus_message_read_array(reply.message, 'q', &levels, &bytes) < 0) return std::nullopt;
    const std::size_t entries = bytes / sizeof(std::uint16_t);
    offered = std::max(offered, entries);
    if (entries > kMaxGammaSize) return std::nullopt;  // never copied
    const auto *first = static_cast<const std::uint16_t *>(levels);
    channel->assign(first, first + entries);
  }
  if (!ramp.whole()) return std::nullopt;
  return ramp;
}

bool MutterDisplayConfig::WriteRamp(std::uint32_t crtc, const GammaRamp &ramp) {
  if (WriteOnce(crtc, ramp)) return true;
  // A serial from before the monitors changed (a change not handled yet): once more with
  // the CRTCs asked for again.
  if (crtcsKnown_ || lost_) return false;
  LearnCrtcs();
  return WriteOnce(crtc, ramp);
}

bool MutterDisplayConfig::WriteOnce(std::uint32_t crtc, const GammaRamp &ramp) {
  if (state_ != State::kConnected || lost_ || !ramp.whole()) return false;
  const auto known =
      std::find_if(crtcs_.begin(), crtcs_.end(), [&](const MutterCrtc &c) { return c.id == crtc; });
  if (known == crtcs_.end() || known->gammaSize != ramp.size()) return false;
  ErrorOwner error;
  MessageOwner request{impl_->NewCall("SetCrtcGamma")};
  if (request.message == nullptr ||
      sd_bus_message_append(request.message, "uu", impl_->serial, crtc) < 0)
    return false;
  for (const std::vector<std::uint16_t> *channel : {&ramp.red, &ramp.green, &ramp.blue})
    if (sd_bus_message_append_array(request.message, 'q', channel->data(),
                                    channel->size() * sizeof(std::uint16_t)) < 0)
      return false;
  MessageOwner reply{impl_->Call(request.message, error)};
  if (impl_->gone) lost_ = true;
  if (sd_bus_error_has_name(&error.error, SD_BUS_ERROR_ACCESS_DENIED)) crtcsKnown_ = false;
  return reply.message != nullptr;
}

}  // namespace kv::desktop
