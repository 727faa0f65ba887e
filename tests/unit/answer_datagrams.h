// Well-formed GetResponse datagrams (community "quidam", request id 201), each
// of which decodes into a request of one NULL varbind for 1.3.6.1.2.1.1.5.0.
// They seed the decoder's fuzz target as well.
#pragma once

namespace dravenix::test {

struct NamedDatagram {
  const char* name;
  const char* hex;
};

inline constexpr NamedDatagram kValidAnswers[] = {
    {"octet_string",
     "30 2A 02 01 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"ip_address",
     "30 2B 02 01 00 04 06 71 75 69 64 61 6D A2 1E 02 02 00 C9 02 01 00 02 01 00"
     " 30 12 30 10 06 08 2B 06 01 02 01 01 05 00 40 04 C0 A8 00 01"},
    {"integer",
     "30 28 02 01 00 04 06 71 75 69 64 61 6D A2 1B 02 02 00 C9 02 01 00 02 01 00"
     " 30 0F 30 0D 06 08 2B 06 01 02 01 01 05 00 02 01 FF"},
    {"gauge",
     "30 29 02 01 00 04 06 71 75 69 64 61 6D A2 1C 02 02 00 C9 02 01 00 02 01 00"
     " 30 10 30 0E 06 08 2B 06 01 02 01 01 05 00 42 02 01 00"},
    {"object_identifier",
     "30 2E 02 01 00 04 06 71 75 69 64 61 6D A2 21 02 02 00 C9 02 01 00 02 01 00"
     " 30 15 30 13 06 08 2B 06 01 02 01 01 05 00 06 07 2B 06 01 04 01 81 48"},
    // Counter32 2^31 and above arrive in 5 bytes with a leading 00.
    {"counter_5_bytes",
     "30 2C 02 01 00 04 06 71 75 69 64 61 6D A2 1F 02 02 00 C9 02 01 00 02 01 00"
     " 30 13 30 11 06 08 2B 06 01 02 01 01 05 00 41 05 00 FF FF FF FF"},
    // zeroDotZero, the commonest OID value that does not start 1.3.
    {"zero_dot_zero",
     "30 29 02 01 00 04 06 71 75 69 64 61 6D A2 1C 02 02 00 C9 02 01 00 02 01 00"
     " 30 10 30 0E 06 08 2B 06 01 02 01 01 05 00 06 02 00 00"},
    {"no_such_name",
     "30 27 02 01 00 04 06 71 75 69 64 61 6D A2 1A 02 02 00 C9 02 01 02 02 01 01"
     " 30 0E 30 0C 06 08 2B 06 01 02 01 01 05 00 05 00"},
    {"empty_varbind_list",
     "30 19 02 01 00 04 06 71 75 69 64 61 6D A2 0C 02 02 00 C9 02 01 00 02 01 00 30 00"},
    // Long-form lengths where the short form would do (X.690 allows it for BER).
    {"long_form_lengths",
     "30 81 2E 02 01 00 04 06 71 75 69 64 61 6D A2 81 20 02 02 00 C9 02 01 00 02 01 00"
     " 30 82 00 12 30 10 06 08 2B 06 01 02 01 01 05 00 04 81 03 61 62 63"},
};

}  // namespace dravenix::test
