/*
 * Builds the host's adapter list on Linux from getifaddrs and /proc/net/route. ReadSystemAdapters
 * groups the address entries by interface name, taking the hardware address and kernel index from
 * link-layer entries and one address/mask pair from each IPv4 entry. It then orders the interfaces
 * by kernel index and adds a gateway picked per interface by GatewaysByInterface. Dotted turns
 * network-order words and IPv4 sockaddrs into text. The result is 0, or an errno value when the
 * output pointer is null or getifaddrs fails.
 */
#include "platform/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace dravenix::platform {
namespace {

std::string Dotted(uint32_t networkOrder) {
  in_addr a{};
  a.s_addr = networkOrder;
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::string Dotted(const sockaddr* sa) {
  if (sa == nullptr || sa->sa_family != AF_INET) return "0.0.0.0";
  return Dotted(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr);
}

// One usable route row: its gateway word, its metric, and whether it is a default route.
struct RouteGateway {
  uint32_t gateway = 0;
  uint32_t metric = 0;
  bool isDefault = false;
};

// First gateway per interface from the main table. A default route wins over
// any other (lowest metric first); otherwise the first route with a gateway
// in table order. Without the file there are simply no gateways.
std::map<std::string, RouteGateway> GatewaysByInterface() {
  std::map<std::string, RouteGateway> out;
  std::ifstream in("/proc/net/route");
  std::string line;
  // The first line only names the columns.
  std::getline(in, line);  // column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags, refCount, use, metric, mask;
    // Rows with fewer than eight fields are skipped.
    if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask)) continue;
    // The words are the addresses as stored in memory, i.e. network order.
    const auto hex = [](const std::string& s) { return static_cast<uint32_t>(std::strtoul(s.c_str(), nullptr, 16)); };
    const uint32_t f = hex(flags);
    // Only routes that are up and go through a gateway count; a route to a directly attached
    // network has no RTF_GATEWAY and gives no gateway.
    if (!(f & RTF_UP) || !(f & RTF_GATEWAY)) continue;
    RouteGateway candidate;
    candidate.gateway = hex(gateway);
    candidate.metric = static_cast<uint32_t>(std::strtoul(metric.c_str(), nullptr, 10));
    // Destination 00000000 with mask 00000000 marks a default route.
    candidate.isDefault = hex(destination) == 0 && hex(mask) == 0;
    auto it = out.find(name);
    if (it == out.end()) {
      out.emplace(name, candidate);
    } else if (candidate.isDefault &&
               (!it->second.isDefault || candidate.metric < it->second.metric)) {
      it->second = candidate;
    }
  }
  return out;
}

// The kernel index serves only to order the result.
struct Interface {
  unsigned index = 0;
  Adapter adapter;
};

}  // namespace

uint32_t ReadSystemAdapters(std::vector<Adapter>* adapters) {
  if (adapters == nullptr) return EINVAL;
  // Cleared before reading, so a getifaddrs failure leaves the list empty.
  adapters->clear();
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return static_cast<uint32_t>(errno);

  // getifaddrs names an address by its label ("eth0:1"); the interface is
  // the part before the colon.
  std::map<std::string, Interface> byName;
  for (ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
    if (a->ifa_addr == nullptr) continue;
    // Interfaces that are down, and loopback, are left out.
    if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
    const int family = a->ifa_addr->sa_family;
    if (family != AF_PACKET && family != AF_INET) continue;
    std::string name = a->ifa_name;
    // "eth0:1" becomes "eth0"; a name without a colon stays whole, because find returns npos.
    name = name.substr(0, name.find(':'));
    auto [it, added] = byName.try_emplace(name);
    Interface& nic = it->second;
    // The index comes from if_nametoindex when the name is first seen. A link-layer entry
    // overwrites it with its own sll_ifindex.
    if (added) nic.index = if_nametoindex(name.c_str());
    if (family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
      nic.index = static_cast<unsigned>(link->sll_ifindex);
      // At most the size of the mac field is copied, even if the hardware address is longer.
      std::memcpy(nic.adapter.mac, link->sll_addr, std::min<size_t>(link->sll_halen, sizeof nic.adapter.mac));
    } else {
      nic.adapter.addresses.push_back({Dotted(a->ifa_addr), Dotted(a->ifa_netmask)});
    }
  }
  // Freed before the routes are read; everything kept was copied into strings.
  freeifaddrs(list);

  const auto gateways = GatewaysByInterface();
  std::vector<std::pair<unsigned, std::string>> order;
  for (const auto& [name, nic] : byName) order.emplace_back(nic.index, name);
  // Sorting by (index, name) orders by kernel index, and by name where indexes tie.
  std::sort(order.begin(), order.end());
  for (const auto& [index, name] : order) {
    Adapter& adapter = byName[name].adapter;
    if (adapter.addresses.empty()) adapter.addresses.push_back({"0.0.0.0", "0.0.0.0"});
    const auto g = gateways.find(name);
    // With no route for the interface, the gateway keeps its Adapter default.
    if (g != gateways.end()) adapter.gateway = Dotted(g->second.gateway);
    adapters->push_back(std::move(adapter));
  }
  // Success even when the route file could not be read; the adapters then simply have no gateways.
  return 0;
}

}  // namespace dravenix::platform
