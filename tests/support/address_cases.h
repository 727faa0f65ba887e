// The address rules as one table of cases, for the tests of every path that
// sends settings (the rules themselves, the TCP/IP dialog, the library's
// send exports, the tool): each path must refuse the same settings for the
// same field, before anything is sent.
#pragma once

namespace dravenix::test {

struct AddressCase {
  const char* ip;
  const char* mask;
  const char* gateway;
  char field;  // the field at fault: 'a' address, 'm' mask, 'g' gateway, 0 none
  const char* why;
};

inline constexpr AddressCase kAddressCases[] = {
    {"0.0.0.0", "255.255.0.0", "0.0.0.0", 'a', "no device's own address"},
    {"0.1.2.3", "255.255.0.0", "0.0.0.0", 'a', "this network (0.0.0.0/8)"},
    {"127.0.0.1", "255.0.0.0", "0.0.0.0", 'a', "loopback"},
    {"224.0.0.5", "255.255.255.0", "0.0.0.0", 'a', "multicast"},
    {"240.0.0.1", "255.255.255.0", "0.0.0.0", 'a', "class E"},
    {"10.20.0.0", "255.255.0.0", "0.0.0.0", 'a', "the subnet's network address"},
    {"10.20.255.255", "255.255.0.0", "0.0.0.0", 'a', "the subnet's broadcast address"},
    {"10.20.0.5", "255.0.255.0", "0.0.0.0", 'm', "not contiguous"},
    {"10.20.0.5", "255.255.255.254", "0.0.0.0", 'm', "/31 leaves no hosts"},
    {"10.20.0.5", "255.255.0.0", "192.168.99.1", 'g', "gateway outside the subnet"},
    {"10.20.0.5", "255.255.0.0", "10.20.0.5", 'g', "gateway is the address itself"},
    {"10.20.0.5", "255.255.0.0", "127.0.0.1", 'g', "gateway is loopback"},
    {"10.20.0.5", "255.255.0.0", "10.20.255.255", 'g', "gateway is the subnet's broadcast"},
    {"10.20.0.5", "255.255.0.0", "0.0.0.0", 0, "no gateway"},
    {"10.20.0.5", "255.255.0.0", "10.20.0.1", 0, "gateway inside the subnet"},
    {"10.20.0.5", "0.0.0.0", "0.0.0.0", 0, "mask left to the device"},
};

}  // namespace dravenix::test
