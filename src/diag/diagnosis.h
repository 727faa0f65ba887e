// Why a named device cannot be reached: the diagnosis broadcast, the
// comparisons with the host and the verdict codes.
#pragma once

#include <atomic>
#include <cstdint>

#include "diag/diag_context.h"

namespace dravenix::diag {

// How a diagnosis goes about it; the exports take the defaults.
struct DiagOptions {
  // While the broadcast runs, the target's own address is asked by unicast
  // for what the broadcast asks; when the device of the model (the MAC, the
  // key) answers there from inside a host subnet, it is the device diagnosed,
  // alone, and the broadcast is cut short. Other devices, of the model or on
  // the same address, are then not looked for.
  bool atTargetFirst = false;
};

// One answering device per responder of every interface, 5-s broadcasts
// from all interfaces at once, ended early once *stop (optional) is set.
// 0, or DRAVENIX_DIAG_NO_INTERFACE.
int RunDiagSearch(DiagContext& context, const std::atomic<bool>* stop = nullptr);

// Unicast query of the device's name and MAC at `ip`: 0,
// DRAVENIX_DIAG_NO_UNICAST_ANSWER or DRAVENIX_DIAG_UNICAST_UNREADABLE; *sameMac
// (optional) when the MAC is the context device's.
int UnicastCheck(DiagContext& context, const char* ip, bool* sameMac);
void FindLocalNic(DiagContext& context);

int DiagCodeByIp(DiagContext& context, const char* target, bool unicast);
int DiagCodeByName(DiagContext& context, const char* target, bool unicast);
int DiagCodeByUnresolvedName(DiagContext& context, const char* target);

// Devices whose second interface carries `mac`, appended to `identified` in
// the devices' order; the addresses are asked at once (64 at a time), so
// silent ones cost one wait in all. 0 or DRAVENIX_DIAG_UNICAST_UNREADABLE.
int QueryMac2(DiagContext& context, const uint8_t mac[6]);

// The result type and text that go with a code (name holds 64 bytes), as the
// verdict table says.
void ResultTypeAndText(const DiagContext& context, int code, int32_t* type, char* name);

// An empty model names no model: any device that answered without an error
// matches it, and of several, the one at the target's address is diagnosed.
int DoDiagnosis(const char* target, const char* model, int32_t* code, char* name, int32_t* type,
                DiagDeviceInfo* info, DiagContext* context, const DiagOptions& options = {});
int DoDiagnosisIdentify(const char* target, const char* model, const char* key, int32_t mode, int32_t* code,
                        char* name, int32_t* type, DiagDeviceInfo* info, DiagContext* context,
                        const DiagOptions& options = {});

}  // namespace dravenix::diag
