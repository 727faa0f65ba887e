// The C entry points of the diagnosis subsystem: argument checks, then the
// C++ operation through GuardedCall. Every required pointer is checked here,
// before any work, as the search exports check theirs: a refused call
// touches no context and writes no output.
#include <cstdint>

#include "diag/diag_context.h"
#include "diag/diagnosis.h"
#include "diag/recommend.h"
#include "diag/send_settings.h"
#include "dravenix.h"
#include "exports/guarded_call.h"

using dravenix::exports::GuardedCall;
namespace diag = dravenix::diag;

namespace {

// A DiagHandle is the DiagContext pointer itself, cast to the ABI's opaque type and back. So every
// handle a caller passes to these exports must be one that InitDiagnosis wrote.
diag::DiagContext* ContextOf(DiagHandle handle) { return reinterpret_cast<diag::DiagContext*>(handle); }

}  // namespace

extern "C" {

// Unlike the other exports, a null handle and anything thrown both return 0 here, not an error
// code; otherwise the result is diag::InitDiagnosis's own.
int32_t DRAVENIX_CALL InitDiagnosis(DiagHandle* handle) {
  if (handle == nullptr) return 0;
  return GuardedCall(0, [&] {
    // Starts null, so the handle written below stays null unless diag::InitDiagnosis set a
    // context.
    diag::DiagContext* context = nullptr;
    const int r = diag::InitDiagnosis(&context);
    *handle = reinterpret_cast<DiagHandle>(context);
    return r;
  });
}

// Follows InitDiagnosis's convention: a null handle and a throw both give 0.
int32_t DRAVENIX_CALL QuitDiagnosis(DiagHandle handle) {
  if (handle == nullptr) return 0;
  return GuardedCall(0, [&] { return diag::QuitDiagnosis(ContextOf(handle)); });
}

// Only the name is required; the result is the diagnosis's own code.
int32_t DRAVENIX_CALL CheckNameResolution(const char* name, const char* expectedIp) {
  if (name == nullptr) return DRAVENIX_NULL_ARGUMENT;  // expectedIp may be null
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] { return diag::CheckNameResolution(name, expectedIp); });
}

// Every pointer is required, the context included, so a refused call returns
// DRAVENIX_NULL_ARGUMENT before the context is read or any output is written.
int32_t DRAVENIX_CALL DoDiagnosis(const char* target, const char* model, int32_t* code, char* name, int32_t* type,
                                  DiagDeviceInfo* info, DiagHandle context) {
  if (!target || !model || !code || !name || !type || !info || !context) return DRAVENIX_NULL_ARGUMENT;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] {
    return diag::DoDiagnosis(target, model, code, name, type, info, ContextOf(context));
  });
}

// Checked as DoDiagnosis, with key also required; mode is passed on without a range check.
int32_t DRAVENIX_CALL DoDiagnosisIdentify(const char* target, const char* model, const char* key, int32_t mode,
                                          int32_t* code, char* name, int32_t* type, DiagDeviceInfo* info,
                                          DiagHandle context) {
  if (!target || !model || !key || !code || !name || !type || !info || !context) return DRAVENIX_NULL_ARGUMENT;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] {
    return diag::DoDiagnosisIdentify(target, model, key, mode, code, name, type, info, ContextOf(context));
  });
}

// The address buffer is filled by the diagnosis through the context; its size is not passed.
int32_t DRAVENIX_CALL GetRecommendedIPSettings(char* address, DiagHandle context) {
  if (address == nullptr || context == nullptr) return DRAVENIX_NULL_ARGUMENT;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE,
                     [&] { return diag::GetRecommendedIPSettings(address, ContextOf(context)); });
}

// Needs no context; both buffers are written by the diagnosis.
int32_t DRAVENIX_CALL GetExRecommendedIPSettings(char* address, char* mask) {
  if (address == nullptr || mask == nullptr) return DRAVENIX_NULL_ARGUMENT;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] { return diag::GetExRecommendedIPSettings(address, mask); });
}

// The context is required, so a call made before InitDiagnosis is refused rather than
// dereferenced.
int32_t DRAVENIX_CALL SendRecommendedIPSettings(const char* ip, DiagHandle context) {
  if (ip == nullptr || context == nullptr) return DRAVENIX_NULL_ARGUMENT;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE,
                     [&] { return diag::SendRecommendedIPSettings(ip, ContextOf(context)); });
}

// Checked the same way as SendRecommendedIPSettings, with the mask in place of the address.
int32_t DRAVENIX_CALL SendRecommendedSMSettings(const char* mask, DiagHandle context) {
  if (mask == nullptr || context == nullptr) return DRAVENIX_NULL_ARGUMENT;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE,
                     [&] { return diag::SendRecommendedSMSettings(mask, ContextOf(context)); });
}

// Takes no context; the target device is named by macText, so it is required along with ip.
int32_t DRAVENIX_CALL SendExRecommendedIPSettings(const char* ip, const char* mask, const char* macText) {
  if (ip == nullptr || macText == nullptr) return DRAVENIX_NULL_ARGUMENT;  // mask may be null
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE,
                     [&] { return diag::SendExRecommendedIPSettings(ip, mask, macText); });
}

// Takes no context; the device record alone is passed to the diagnosis.
int32_t DRAVENIX_CALL RestoreSettings(const DiagDeviceInfo* info) {
  if (info == nullptr) return DRAVENIX_NULL_ARGUMENT;
  return GuardedCall(DRAVENIX_INTERNAL_FAILURE, [&] { return diag::RestoreSettings(info); });
}

}  // extern "C"
