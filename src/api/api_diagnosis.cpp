// The face's diagnosis, recommendations and settings sends.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "api/dravenix_api.h"
#include "diag/verdict_table.h"
#include "platform/host_lock.h"
#include "platform/ipv4_text.h"
#include "discovery/device_protocol.h"
#include "diag/diag_context.h"
#include "diag/diagnosis.h"
#include "diag/host_network.h"
#include "diag/recommend.h"
#include "diag/send_settings.h"
#include "discovery/search_engine.h"
#include "ui/strings.h"
#include "ui/tcpip_dialog.h"

namespace dravenix::api {
namespace {


// Copies a diagnosis device into the face's record, turning its six MAC bytes into text and taking
// the local address and mask from the interface the device was seen through.
DiagnosedDevice DeviceOf(const diag::DiagDevice& d) {
  DiagnosedDevice out;
  out.mac = discovery::FormatMac(d.mac);
  out.ip = d.ip;
  out.mask = d.mask;
  out.gateway = d.gateway;
  out.nodeName = d.nodeName;
  out.model = d.model;
  out.method = d.method;
  out.localAddress = d.localNic.ip;
  out.localMask = d.localNic.mask;
  out.localInterface = d.localIf;
  out.status = d.status;
  return out;
}

// The edits hold at most 254 characters; so do these.
void CopyDialogText(char* out, const std::string& text) {
  // The "%s" format keeps the text from being read as a format; snprintf cuts anything longer than
  // the capacity and always ends the copy with a NUL, so `out` must hold at least
  // kTcpipTextCapacity bytes.
  std::snprintf(out, ui::kTcpipTextCapacity, "%s", text.c_str());
}

// Adapts a plain function to the dialog's message-box port, so settings sends can report through a
// host callback instead of a window.
class CallbackMessageBoxes : public ui::MessageBoxPort {
 public:
  explicit CallbackMessageBoxes(const std::function<void(const std::string&, const std::string&)>& show)
      : show_(show) {}
  // The third argument is ignored; when no function was given, messages are silently dropped.
  void Show(const std::string& text, const std::string& caption, bool) override {
    if (show_) show_(text, caption);
  }
  bool Ask(const std::string&, const std::string&) override { return false; }  // the send itself never asks

 private:
  // A reference, not a copy: these boxes must not outlive the function they were built from, which
  // SendDialogAddresses keeps true by holding both only for the one call.
  const std::function<void(const std::string&, const std::string&)>& show_;
};


}  // namespace

uint32_t RecommendedMethod() { return diag::kMethodRecommended; }

// An address is called for whenever the rule's address call is anything but kNone; the mask flag
// is taken from the rule as it stands.
VerdictNeeds NeedsOf(int code) {
  const diag::VerdictRule& rule = diag::VerdictFor(code);
  VerdictNeeds n;
  n.address = rule.address != diag::AddressCall::kNone;
  n.mask = rule.callsForMask;
  return n;
}

void SetDiagnosisTrace(std::function<void(const std::string&)> sink) { diag::SetDiagTraceSink(std::move(sink)); }

// Owns one diagnosis context: created on construction and quit on destruction. Copying is deleted
// so that QuitDiagnosis runs exactly once for each context.
struct Diagnosis::Context {
  diag::DiagContext* c = nullptr;
  Context() { diag::InitDiagnosis(&c); }
  ~Context() { diag::QuitDiagnosis(c); }
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Builds the verdict from the context after a diagnosis call, so it reflects whatever state that
  // call left; the seen and identified lists are copied whole each time.
  Verdict Collect(int result, int32_t code, int32_t type, const char* name) const {
    Verdict v;
    v.result = result;
    v.code = code;
    v.type = type;
    // The export's text holds 63 bytes; the face gives a node name whole.
    v.name = type == DRAVENIX_DIAGTYPE_NODE_NAME ? c->device.nodeName : name;
    v.done = c->done;
    v.atTarget = c->atTarget;
    v.device = DeviceOf(c->device);
    v.targetMac = discovery::FormatMac(c->mac);
    for (const diag::DiagDevice& d : c->devices) v.seen.push_back(DeviceOf(d));
    for (const diag::DiagDevice& d : c->identified) v.identified.push_back(DeviceOf(d));
    return v;
  }
};

Diagnosis::Diagnosis() : context_(std::make_unique<Context>()) {
  // Throwing here when InitDiagnosis leaves the pointer null lets every other member use
  // context_->c without checking it.
  if (context_->c == nullptr) throw std::bad_alloc();
}

Diagnosis::~Diagnosis() = default;

Verdict Diagnosis::Diagnose(const std::string& target, const std::string& model) {
  int32_t code = 0, type = 0;
  char name[64] = {};
  DiagDeviceInfo info{};
  // The device info the call fills in is discarded; the verdict is built from the context instead.
  const int r = diag::DoDiagnosis(target.c_str(), model.c_str(), &code, name, &type, &info, context_->c,
                                  diag::DiagOptions{true});
  return context_->Collect(r, code, type, name);
}

Verdict Diagnosis::Identify(const std::string& target, const std::string& model, const std::string& macOrKey,
                            bool byMac) {
  int32_t code = 0, type = 0;
  char name[64] = {};
  DiagDeviceInfo info{};
  // The fourth argument is 0 when macOrKey is a MAC and 1 when it is some other key.
  const int r = diag::DoDiagnosisIdentify(target.c_str(), model.c_str(), macOrKey.c_str(), byMac ? 0 : 1, &code, name,
                                          &type, &info, context_->c, diag::DiagOptions{true});
  return context_->Collect(r, code, type, name);
}

int Diagnosis::RecommendAddress(std::string* address) {
  // The buffer starts zeroed, so if the call writes nothing the address comes back as an empty
  // string rather than garbage.
  char out[16] = {};
  const int r = diag::GetRecommendedIPSettings(out, context_->c);
  *address = out;
  return r;
}

int Diagnosis::SendAddress(const std::string& address) {
  return diag::SendRecommendedIPSettings(address.c_str(), context_->c);
}

int Diagnosis::SendMask(const std::string& mask) { return diag::SendRecommendedSMSettings(mask.c_str(), context_->c); }

int RecommendAddress(std::string* address, std::string* mask) {
  char a[16] = {}, m[16] = {};
  // This variant takes no diagnosis context and returns a mask alongside the address.
  const int r = diag::GetExRecommendedIPSettings(a, m);
  *address = a;
  *mask = m;
  return r;
}

int RecommendAddressIn(const std::string& localAddress, const std::string& localMask, std::string* address) {
  uint32_t local = 0, mask = 0;
  if (!platform::ReadIpv4(localAddress.c_str(), platform::Ipv4Reading::kLibrary, &local) ||
      !platform::ReadIpv4(localMask.c_str(), platform::Ipv4Reading::kLibrary, &mask))
    return DRAVENIX_DIAG_BAD_ADDRESS;
  char out[16] = {};
  const int r = diag::RandomAddressSearch(
      local & mask, mask, [local](const char* candidate) {
        uint32_t v = 0;
        return platform::ReadIpv4(candidate, platform::Ipv4Reading::kLibrary, &v) && v != local;
      },
      false, out);
  *address = out;
  return r;
}

// The host send lock is held for as long as the SendLock lives; Busy reports on it without taking
// it.
struct SendLock::Held {
  platform::HostSendLock lock;
};
SendLock::SendLock() : held_(std::make_unique<Held>()) {}
SendLock::~SendLock() = default;
bool SendLock::Busy() { return platform::HostSendLock::Busy(); }

// A given local address must be one of the host's own and then becomes the only one used. An empty
// mask sends address and method only; a zero result from BroadcastSettings means nothing went out.
int SendSettings(const SettingsByMac& s) {
  uint8_t selector[6];
  if (diag::MacStrToBytes(selector, s.mac.c_str()) != 0) return DRAVENIX_DIAG_BAD_MAC;
  std::vector<std::string> locals;
  discovery::EnumLocalAddresses(locals);
  if (!s.localAddress.empty()) {
    if (std::find(locals.begin(), locals.end(), s.localAddress) == locals.end()) return DRAVENIX_DIAG_NO_INTERFACE;
    locals = {s.localAddress};
  }
  if (locals.empty()) return DRAVENIX_DIAG_NO_INTERFACE;
  const int kind = s.mask.empty() ? diag::kAddressAndMethod : diag::kAddressMaskMethod;
  if (diag::BroadcastSettings(s.ip.c_str(), s.mask.empty() ? nullptr : s.mask.c_str(), nullptr, kind, selector,
                              s.method, locals) == 0)
    return DRAVENIX_TOOL_NOT_SENT;
  return 0;
}

// The checked texts are written back, since they may have been cut to the edit capacity. The
// result is empty on success, and otherwise the message for the failed check in the chosen
// language.
std::string CheckDialogAddresses(DialogAddresses* texts, int32_t language) {
  ui::AddressTexts t;
  CopyDialogText(t.ip, texts->ip);
  CopyDialogText(t.mask, texts->mask);
  CopyDialogText(t.gateway, texts->gateway);
  const int failed = ui::CheckAddressTexts(t);
  texts->ip = t.ip;
  texts->mask = t.mask;
  texts->gateway = t.gateway;
  return failed == 0 ? std::string() : ui::LoadText(failed, ui::AcceptLanguageIndex(language));
}

int SendDialogAddresses(const std::string& mac, const DialogAddresses& texts,
                        const std::function<void(const std::string&, const std::string&)>& message,
                        const std::string& onlyThrough) {
  ui::AddressTexts t;
  CopyDialogText(t.ip, texts.ip);
  CopyDialogText(t.mask, texts.mask);
  CopyDialogText(t.gateway, texts.gateway);
  uint8_t selector[6] = {};
  // The result of the MAC conversion is not looked at here.
  diag::MacStrToBytes(selector, mac.c_str());
  CallbackMessageBoxes boxes(message);
  return ui::SendAddressSettings(t.ip, t.mask, t.gateway, selector, boxes, ui::SendTiming(), onlyThrough);
}

}  // namespace dravenix::api
