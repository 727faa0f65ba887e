// The only header that includes the Windows SDK.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef _WIN32_WINNT
#define _WIN32_WINNT 0x0501
#endif

#include <winsock2.h>
#include <ws2tcpip.h>
#include <wsipx.h>
#include <windows.h>
// Adapter table and ICMP echo records, for the functions looked up at run time.
#include <iptypes.h>
#include <ipexport.h>
