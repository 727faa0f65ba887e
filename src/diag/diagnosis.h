// Why a named device cannot be reached: the diagnosis broadcast, the
// comparisons with the host and the verdict codes.
#pragma once

#include <cstdint>

#include "diag/diag_context.h"

namespace dravenix::diag {

constexpr int kNoInterface = -30;
constexpr int kNoAnswer = -40;
constexpr int kAnswerUnreadable = -41;

// One answering device per responder of every interface, 5-s broadcasts
// from all interfaces at once. 0, or kNoInterface.
int RunDiagSearch(DiagContext& context);

// Unicast query of the device's name and MAC at `ip`: 0, kNoAnswer or
// kAnswerUnreadable; *sameMac (optional) when the MAC is the context device's.
int UnicastCheck(DiagContext& context, const char* ip, bool* sameMac);
void FindLocalNic(DiagContext& context);

int DiagCodeByIp(DiagContext& context, const char* target, bool unicast);
int DiagCodeByName(DiagContext& context, const char* target, bool unicast);
int DiagCodeByUnresolvedName(DiagContext& context, const char* target);

// Devices whose second interface carries `mac`, appended to `identified`. 0 or kAnswerUnreadable.
int QueryMac2(DiagContext& context, const uint8_t mac[6]);

// The result type and text that go with a code (name holds 64 bytes).
void ResultTypeAndText(const DiagContext& context, int code, int32_t* type, char* name);

int DoDiagnosis(const char* target, const char* model, int32_t* code, char* name, int32_t* type,
                DiagDeviceInfo* info, DiagContext* context);
int DoDiagnosisIdentify(const char* target, const char* model, const char* key, int32_t mode, int32_t* code,
                        char* name, int32_t* type, DiagDeviceInfo* info, DiagContext* context);

}  // namespace dravenix::diag
