# Writes fuzz_text's seeds into a fresh directory, the last argument:
#   cmake -P write_text_seeds.cmake DIRECTORY
math(EXPR _last "${CMAKE_ARGC} - 1")
set(OUT "${CMAKE_ARGV${_last}}")
file(REMOVE_RECURSE "${OUT}")
file(MAKE_DIRECTORY "${OUT}")
set(_texts
  "192.168.1.20" "255.255.255.255" "0.0.0.0" "1.2.3" "1.2.3.4.5" "001.002.003.004" "256.1.1.1" "1..2.3"
  "00:11:22:33:44:55" "AA:bb:CC:dd:EE:ff" "00-11-22-33-44-55" "0:11:22:33:44:55"
  "1.3.6.1.2.1.1.5.0" "1.3.6.1.4.1.4817.2.3.9.1.1.7.0" "0.0" "2.999.1" "1.3.6.1.4294967295.4294967296"
  "1.3.-6.x..1" "1.3.6.1.2.1.4.20.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1.1"
  "00000001:0a0b0c0d0e0f" "00000001:0A0B0C0D0E0F" "0000000a" "ffffffff" "1234:56" "zz000000:000000000000")
set(_i 0)
foreach(_t IN LISTS _texts)
  # The first byte picks the record type (any byte does; digits cover them all).
  math(EXPR _type "${_i} % 5")
  file(WRITE "${OUT}/text_${_i}" "${_type}${_t}")
  math(EXPR _i "${_i} + 1")
endforeach()
message(STATUS "${_i} seeds in ${OUT}")
