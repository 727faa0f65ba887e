# Checks Dravenix.dll as a host will find it: a PE32 i386 (ARCH x86, the
# default) or PE32+ x86-64 (ARCH x64) file whose export table holds exactly
# the 27 names of the C ABI, the search statistics' one
# (dravenix_search_stats.h) and the range search's one (dravenix_range.h),
# and whose imports come from system DLLs only (libgcc and libstdc++ linked
# in; IPHLPAPI and ICMP loaded at run time, never imported).
#
#   cmake -DDLL=path/Dravenix.dll -DOBJDUMP=i686-w64-mingw32-objdump [-DARCH=x86|x64] [-DIMPLIB=path] -P check_dll.cmake
#
# The build runs it after linking the DLL, so a DLL that drifts fails the build.

if(NOT ARCH)
  set(ARCH x86)
endif()
# The two stdcall panel exports carry their decorated names on x86; x86-64
# has no decoration, so there they are plain like the rest.
if(ARCH STREQUAL "x86")
  set(_panel_exports _CreateModelessDlg@12 _CreateModelessDlg2@16)
  set(_format "pei-i386")
  set(_magic "010b")
  set(_kind "PE32 i386")
elseif(ARCH STREQUAL "x64")
  set(_panel_exports CreateModelessDlg CreateModelessDlg2)
  set(_format "pei-x86-64")
  set(_magic "020b")
  set(_kind "PE32+ x86-64")
else()
  message(FATAL_ERROR "check_dll.cmake: ARCH is x86 or x64, not ${ARCH}")
endif()
set(_expected_exports
  WinsockStart WinsockClose
  GetNumOfDevice GetNumOfDeviceEx GetNumOfDeviceMac GetNumOfDeviceSpecifiedIF
  GetDeviceAttribute GetIPByName PrinterSearch
  CreateModalDlg CreateModalDlg2 CreateModalDlgEx CreateModalDlgEx2
  ${_panel_exports} EndListDlg
  InitDiagnosis QuitDiagnosis CheckNameResolution DoDiagnosis DoDiagnosisIdentify
  GetRecommendedIPSettings GetExRecommendedIPSettings
  SendRecommendedIPSettings SendRecommendedSMSettings SendExRecommendedIPSettings RestoreSettings
  GetLastSearchStats SearchRanges SetCommunities)
# System DLLs the library may import from (upper case).
set(_allowed_imports KERNEL32.DLL USER32.DLL GDI32.DLL ADVAPI32.DLL COMCTL32.DLL WS2_32.DLL WSOCK32.DLL MSVCRT.DLL)

if(NOT DLL OR NOT OBJDUMP)
  message(FATAL_ERROR "check_dll.cmake: pass -DDLL=... and -DOBJDUMP=...")
endif()
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE _dump ERROR_VARIABLE _error RESULT_VARIABLE _result)
if(NOT _result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${DLL} failed: ${_error}")
endif()

set(_problems "")

if(NOT _dump MATCHES "file format ${_format}" OR NOT _dump MATCHES "Magic[ \t]+${_magic}")
  string(APPEND _problems "\n  not a ${_kind} file")
endif()

# Export names: the name pointer table, one "[ n] Name" a line up to a blank line.
string(FIND "${_dump}" "[Ordinal/Name Pointer] Table" _at)
set(_exports "")
if(_at GREATER_EQUAL 0)
  string(SUBSTRING "${_dump}" ${_at} -1 _table)
  string(FIND "${_table}" "\n\n" _end)
  if(_end GREATER_EQUAL 0)
    string(SUBSTRING "${_table}" 0 ${_end} _table)
  endif()
  string(REGEX MATCHALL "\n[ \t]*\\[ *[0-9]+\\] [^\n]+" _lines "${_table}")
  foreach(_line IN LISTS _lines)
    string(REGEX REPLACE "^\n[ \t]*\\[ *[0-9]+\\] " "" _name "${_line}")
    list(APPEND _exports "${_name}")
  endforeach()
endif()
set(_missing ${_expected_exports})
if(_exports)
  list(REMOVE_ITEM _missing ${_exports})
endif()
set(_extra ${_exports})
if(_extra)
  list(REMOVE_ITEM _extra ${_expected_exports})
endif()
list(LENGTH _exports _count)
list(REMOVE_DUPLICATES _exports)
list(LENGTH _exports _distinct)
if(_missing)
  string(APPEND _problems "\n  exports missing: ${_missing}")
endif()
if(_extra)
  string(APPEND _problems "\n  unexpected exports: ${_extra}")
endif()
if(NOT _count EQUAL _distinct)
  string(APPEND _problems "\n  an export name appears twice")
endif()
# Loaders look names up by binary search: the table must be in byte order.
set(_previous "")
foreach(_name IN LISTS _exports)
  if(_previous AND NOT _previous STRLESS _name)
    string(APPEND _problems "\n  export names out of order: ${_previous} before ${_name}")
  endif()
  set(_previous "${_name}")
endforeach()

# Imported DLLs.
string(REGEX MATCHALL "DLL Name: [^\n]+" _lines "${_dump}")
set(_imports "")
foreach(_line IN LISTS _lines)
  string(REGEX REPLACE "^DLL Name: " "" _name "${_line}")
  string(STRIP "${_name}" _name)
  string(TOUPPER "${_name}" _name)
  list(APPEND _imports "${_name}")
endforeach()
set(_foreign ${_imports})
if(_foreign)
  list(REMOVE_ITEM _foreign ${_allowed_imports})
endif()
if(_foreign)
  string(APPEND _problems "\n  imports from DLLs that are not the system's own: ${_foreign}")
endif()
if(NOT _imports)
  string(APPEND _problems "\n  no import table found")
endif()

if(IMPLIB AND NOT EXISTS "${IMPLIB}")
  string(APPEND _problems "\n  no import library at ${IMPLIB}")
endif()

if(_problems)
  message(FATAL_ERROR "${DLL}:${_problems}")
endif()
list(JOIN _imports " " _import_text)
message(STATUS "Dravenix.dll: ${_kind}, ${_count} exports as expected; imports ${_import_text}")
