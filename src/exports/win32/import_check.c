/* The import library as a C host on Windows uses it: every export the header
 * declares must resolve against libDravenix.dll.a with the header's calling
 * convention (a stdcall symbol carries its argument bytes, so a declaration
 * that disagrees with the DLL fails to link). Built, never run. */
#include <stddef.h>

#include "dravenix.h"

typedef void (*AnyFunction)(void);

int main(void) {
  const AnyFunction exports[] = {
      (AnyFunction)WinsockStart,
      (AnyFunction)WinsockClose,
      (AnyFunction)GetNumOfDevice,
      (AnyFunction)GetNumOfDeviceEx,
      (AnyFunction)GetNumOfDeviceMac,
      (AnyFunction)GetNumOfDeviceSpecifiedIF,
      (AnyFunction)GetDeviceAttribute,
      (AnyFunction)GetIPByName,
      (AnyFunction)PrinterSearch,
      (AnyFunction)CreateModalDlg,
      (AnyFunction)CreateModalDlg2,
      (AnyFunction)CreateModalDlgEx,
      (AnyFunction)CreateModalDlgEx2,
      (AnyFunction)CreateModelessDlg,
      (AnyFunction)CreateModelessDlg2,
      (AnyFunction)EndListDlg,
      (AnyFunction)InitDiagnosis,
      (AnyFunction)QuitDiagnosis,
      (AnyFunction)CheckNameResolution,
      (AnyFunction)DoDiagnosis,
      (AnyFunction)DoDiagnosisIdentify,
      (AnyFunction)GetRecommendedIPSettings,
      (AnyFunction)GetExRecommendedIPSettings,
      (AnyFunction)SendRecommendedIPSettings,
      (AnyFunction)SendRecommendedSMSettings,
      (AnyFunction)SendExRecommendedIPSettings,
      (AnyFunction)RestoreSettings,
  };
  size_t i;
  for (i = 0; i < sizeof exports / sizeof exports[0]; ++i) {
    if (exports[i] == NULL) return 1;
  }
  return 0;
}
