// Datagrams that the decoder must reject with 5, without reading past them,
// when decoding into a request of one NULL varbind for 1.3.6.1.2.1.1.5.0 with
// community "quidam". Every datagram that ever broke the decoder is added here
// and stays; the fuzz target seeds from this table.
#pragma once

#include "answer_datagrams.h"

namespace dravenix::test {

inline constexpr NamedDatagram kMalformedDatagrams[] = {
    {"empty", ""},
    {"not_a_sequence", "04 03 61 62 63"},
    {"message_length_past_end",
     "30 2B 02 01 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"message_length_82_past_end", "30 82 FF FF 02 01 00"},
    {"indefinite_length_80",
     "30 80 02 01 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63 00 00"},
    {"length_form_83",
     "30 83 00 00 2A 02 01 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"length_form_83_in_value",
     "30 2B 02 01 00 04 06 71 75 69 64 61 6D A2 1E 02 02 00 C9 02 01 00 02 01 00"
     " 30 12 30 10 06 08 2B 06 01 02 01 01 05 00 04 83 00 00 01 61"},
    // The community fits the datagram but not its message.
    {"community_past_message", "30 0A 02 01 00 04 06 71 75 69 64 61 6D"},
    {"entry_length_past_list",
     "30 2A 02 01 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 12 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"name_length_past_entry",
     "30 2A 02 01 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 10 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"value_length_past_entry",
     "30 2A 02 01 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 04 61 62 63"},
    {"high_tag_number_pdu",
     "30 2A 02 01 00 04 06 71 75 69 64 61 6D BF 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"high_tag_number_value",
     "30 2A 02 01 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 1F 03 61 62 63"},
    {"version_integer_empty",
     "30 29 02 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"version_integer_5_bytes",
     "30 2E 02 05 00 00 00 00 00 04 06 71 75 69 64 61 6D A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"request_id_5_bytes",
     "30 2D 02 01 00 04 06 71 75 69 64 61 6D A2 20 02 05 00 00 00 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"error_status_empty",
     "30 29 02 01 00 04 06 71 75 69 64 61 6D A2 1C 02 02 00 C9 02 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    {"missing_varbind_list",
     "30 17 02 01 00 04 06 71 75 69 64 61 6D A2 0A 02 02 00 C9 02 01 00 02 01 00"},
    {"more_entries_than_varbinds",
     "30 3B 02 01 00 04 06 71 75 69 64 61 6D A2 2E 02 02 00 C9 02 01 00 02 01 00"
     " 30 22 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"
     " 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
    // Seven bytes do not fit the buffer of the six-byte community that was sent.
    {"community_longer_than_sent",
     "30 2B 02 01 00 04 07 71 75 69 64 61 6D 78 A2 1D 02 02 00 C9 02 01 00 02 01 00"
     " 30 11 30 0F 06 08 2B 06 01 02 01 01 05 00 04 03 61 62 63"},
};

}  // namespace dravenix::test
