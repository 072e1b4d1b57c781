#!/usr/bin/env bash
# Builds a throw-away network lab out of Linux network namespaces, runs one
# command inside its host namespace, and tears the whole lab down again, also
# when the command fails or the script is interrupted.
#
#   lab.sh [--adapters 0|1|2] [--dev1 N] [--dev2 N] [--twins N] [--real-servers]
#          [--routed] -- command [args...]
#
# Topology (all addresses from 198.18.0.0/15, nothing touches the real network):
#
#   host ns    lo 127.0.0.1, eth0 198.18.1.1/24, eth1 198.18.2.1/24
#   lan ns     br1 (198.18.1.0/24) and br2 (198.18.2.0/24), plain switches
#   dev1 ns    eth0 on br1 with N addresses 198.18.1.10, .11, ...
#   dev2 ns    eth0 on br2 with N addresses 198.18.2.10, .11, ...
#   both ns    eth0 198.18.1.250 on br1 and eth1 198.18.2.250 on br2
#   t1..tN ns  only with --twins N (default 0, at most 100, with --dev1 54
#              or fewer): eth0 on br1, each with the one address
#              198.18.1.64/24, as units that still have their factory
#              address; ARP decides which of them the host's neighbour
#              entry for 198.18.1.64 points at, and it may change; an
#              address added beside it stays when 198.18.1.64 is removed
#   mdl ns     eth0 198.18.1.251 on br1   } only with --real-servers: one empty
#   ryg ns     eth0 198.18.1.252 on br1   } namespace each for the third-party
#   mup ns     eth0 198.18.1.253 on br1   } UPnP servers real_servers.sh starts
#   rtr ns     only with --routed: a router, eth0 198.18.1.254 on br1 (the
#              host's default gateway) and eth1 198.18.9.254 on br9, with
#              forwarding on and multicast and broadcasts not forwarded
#   far ns     only with --routed: eth0 198.18.9.10/24 on br9, a device
#              beyond the router (default route through it)
#   The router counts (nftables, table ip lab) the UDP datagrams to port
#   1900 for 198.18.8.0/22 in counter `ssdp_unicast`, those of them beyond
#   200 a second (burst 5) in `ssdp_over_rate`, and multicast it was given
#   to forward in `mcast_dropped`; datagrams for that /22 other than the far
#   device's are dropped there once counted (no neighbour entries for
#   addresses nobody has). Neighbour entries along the path are pinned.
#
# --adapters 1 leaves the host with eth0 alone, --adapters 0 with lo alone.
# N above 240 spills into further /24s (198.18.17.x ... for dev1), all on the
# same link, for device farms.
#
# The command gets the lab's names and addresses in its environment:
#   LAB_HOST_NS LAB_LAN_NS LAB_DEV1_NS LAB_DEV2_NS LAB_BOTH_NS
#   LAB_HOST_IP1 LAB_HOST_IP2 LAB_DEV1_IPS LAB_DEV2_IPS LAB_BOTH_IP1 LAB_BOTH_IP2
# (the *_IPS variables are space-separated lists), LAB_TWIN_NSES (the twins'
# namespaces, space-separated; empty without --twins), LAB_TWIN_IP
# (198.18.1.64), LAB_TMP (a scratch folder removed at tear-down), with
# --routed LAB_ROUTER_NS LAB_FAR_NS LAB_FAR_IP (198.18.9.10) and, with
# --real-servers,
#   LAB_MINIDLNA_NS LAB_RYGEL_NS LAB_MINIUPNPD_NS
#   LAB_MINIDLNA_IP LAB_RYGEL_IP LAB_MINIUPNPD_IP
# A command that starts processes in the device namespaces uses
# `ip netns exec "$LAB_DEV1_NS" ...`; every process left in a lab namespace is
# ended at tear-down.
set -euo pipefail

adapters=2
dev1=4
dev2=4
twins=0
real_servers=0
routed=0
while [[ $# -gt 0 ]]; do
  case "$1" in
    --adapters) adapters="$2"; shift 2 ;;
    --dev1) dev1="$2"; shift 2 ;;
    --dev2) dev2="$2"; shift 2 ;;
    --twins) twins="$2"; shift 2 ;;
    --real-servers) real_servers=1; shift ;;
    --routed) routed=1; shift ;;
    --) shift; break ;;
    -h|--help) awk 'NR > 1 && /^set -euo/ { exit } NR > 1' "$0"; exit 0 ;;
    *) echo "lab.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[[ $# -gt 0 ]] || { echo "lab.sh: no command given" >&2; exit 2; }
[[ "$twins" =~ ^[0-9]+$ ]] && (( twins <= 100 )) ||
  { echo "lab.sh: --twins needs a number from 0 to 100" >&2; exit 2; }
# dev1's addresses must stay below the twins' one.
(( twins == 0 || dev1 <= 54 )) ||
  { echo "lab.sh: --twins needs --dev1 54 or fewer (198.18.1.64 is the twins')" >&2; exit 2; }
(( routed == 0 || adapters >= 1 )) ||
  { echo "lab.sh: --routed needs --adapters 1 or 2 (the router is on eth0's network)" >&2; exit 2; }
[[ $EUID -eq 0 ]] || { echo "lab.sh: needs root (network namespaces)" >&2; exit 2; }

id="sdk$$$(head -c4 /dev/urandom | od -An -tx1 | tr -d ' \n')"
H="$id-h"; LAN="$id-lan"; D1="$id-d1"; D2="$id-d2"; DB="$id-both"
MDL="$id-mdl"; RYG="$id-ryg"; MUP="$id-mup"; RTR="$id-rtr"; FAR="$id-far"
all_ns=("$H" "$LAN" "$D1" "$D2" "$DB")
(( real_servers == 0 )) || all_ns+=("$MDL" "$RYG" "$MUP")
(( routed == 0 )) || all_ns+=("$RTR" "$FAR")
twin_nses=()
for (( n = 1; n <= twins; n++ )); do twin_nses+=("$id-t$n"); done
all_ns+=("${twin_nses[@]}")
tmp=""

teardown() {
  local ns pids
  for ns in "${all_ns[@]}"; do
    if [[ -e "/run/netns/$ns" ]]; then
      pids=$(ip netns pids "$ns" 2>/dev/null || true)
      [[ -n "$pids" ]] && kill -TERM $pids 2>/dev/null || true
    fi
  done
  sleep 0.2
  for ns in "${all_ns[@]}"; do
    if [[ -e "/run/netns/$ns" ]]; then
      pids=$(ip netns pids "$ns" 2>/dev/null || true)
      [[ -n "$pids" ]] && kill -KILL $pids 2>/dev/null || true
      ip netns del "$ns" 2>/dev/null || true
    fi
    rm -rf "/etc/netns/$ns"
  done
  [[ -z "$tmp" ]] || rm -rf "$tmp"
}
trap teardown EXIT
trap 'exit 130' INT TERM

nsx() { local ns="$1"; shift; ip netns exec "$ns" "$@"; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/$id.XXXXXX")

for ns in "${all_ns[@]}"; do
  ip netns add "$ns"
  # ip netns exec lays /etc/netns/NAME over /etc: keep name lookups local.
  mkdir -p "/etc/netns/$ns"
  echo "nameserver 127.0.0.1" > "/etc/netns/$ns/resolv.conf"
  nsx "$ns" ip link set lo up
  nsx "$ns" sysctl -qw net.ipv6.conf.all.disable_ipv6=1 net.ipv6.conf.default.disable_ipv6=1
  nsx "$ns" sysctl -qw net.ipv4.conf.all.rp_filter=0 net.ipv4.conf.default.rp_filter=0
done

# The LAN: two bridges that flood multicast like plain switches.
for br in br1 br2; do
  nsx "$LAN" ip link add "$br" type bridge mcast_snooping 0
  nsx "$LAN" ip link set "$br" up
done

# plug NS IFACE BRIDGE PORTNAME: a veth from NS into a bridge of the LAN,
# created directly inside the lab namespaces.
plug() {
  ip link add "$2" netns "$1" type veth peer name "$4" netns "$LAN"
  nsx "$LAN" ip link set "$4" master "$3" up
  nsx "$1" sysctl -qw "net.ipv4.conf.$2.rp_filter=0"
  nsx "$1" ip link set "$2" up
}

# addr_list BASE_THIRD_OCTET COUNT: 198.18.X.10 upwards, 240 per /24.
addr_list() {
  local third="$1" count="$2" i=0 out=() net host
  while (( i < count )); do
    net=$(( third + (i / 240) * 16 ))
    host=$(( 10 + i % 240 ))
    out+=("198.18.$net.$host")
    i=$(( i + 1 ))
  done
  echo "${out[*]:-}"
}

if (( adapters >= 1 )); then
  plug "$H" eth0 br1 h0
  nsx "$H" ip addr add 198.18.1.1/24 dev eth0
fi
if (( adapters >= 2 )); then
  plug "$H" eth1 br2 h1
  nsx "$H" ip addr add 198.18.2.1/24 dev eth1
fi
if (( adapters >= 1 )); then
  # A default route into the lab, towards an address that forwards nowhere:
  # limited broadcasts and multicast without an explicit interface need one.
  nsx "$H" ip route add default via 198.18.1.254 dev eth0
else
  # With lo alone, a default route over lo brings back to the host whatever
  # it tries to send anywhere, so a test can see that nothing was sent.
  nsx "$H" ip route add default dev lo
fi

setup_dev() { # NS BRIDGE PORT THIRD COUNT
  local ns="$1" third="$4" a nets=()
  plug "$ns" eth0 "$2" "$3"
  for a in $(addr_list "$third" "$5"); do
    nsx "$ns" ip addr add "$a/24" dev eth0
    nets+=("${a%.*}")
  done
  nsx "$ns" ip route add default via "198.18.$third.254" dev eth0 2>/dev/null ||
    nsx "$ns" ip route add default dev eth0
}

dev1_ips=$(addr_list 1 "$dev1")
dev2_ips=$(addr_list 2 "$dev2")
setup_dev "$D1" br1 d1 1 "$dev1"
setup_dev "$D2" br2 d2 2 "$dev2"
# Farms beyond one /24 need the host to reach the extra subnets on the same link.
if (( dev1 > 240 && adapters >= 1 )); then
  for (( n = 1; n <= (dev1 - 1) / 240; n++ )); do
    nsx "$H" ip route add "198.18.$((1 + n * 16)).0/24" dev eth0
  done
fi

plug "$DB" eth0 br1 b0
plug "$DB" eth1 br2 b1
nsx "$DB" ip addr add 198.18.1.250/24 dev eth0
nsx "$DB" ip addr add 198.18.2.250/24 dev eth1
nsx "$DB" ip route add default via 198.18.1.254 dev eth0

# The twins: one address for all of them, nothing pinned, so that the host's
# neighbour entry goes to whichever answers ARP, as on a real LAN.
for (( n = 1; n <= twins; n++ )); do
  ns="${twin_nses[n - 1]}"
  plug "$ns" eth0 br1 "t$n"
  nsx "$ns" ip addr add 198.18.1.64/24 dev eth0
  nsx "$ns" ip route add default via 198.18.1.254 dev eth0
  # A twin given a new address keeps it when the factory one is removed.
  nsx "$ns" sysctl -qw net.ipv4.conf.eth0.promote_secondaries=1
done
export LAB_TWIN_NSES="${twin_nses[*]}" LAB_TWIN_IP=198.18.1.64

# One namespace per real server, above the range of dev1's addresses (.10 to
# .249 in every /24) so that they fit beside a device farm of any size.
if (( real_servers )); then
  for server in "$MDL mdl 198.18.1.251" "$RYG ryg 198.18.1.252" "$MUP mup 198.18.1.253"; do
    read -r ns port addr <<<"$server"
    plug "$ns" eth0 br1 "$port"
    nsx "$ns" ip addr add "$addr/24" dev eth0
    nsx "$ns" ip route add default via 198.18.1.254 dev eth0
  done
  export LAB_MINIDLNA_NS="$MDL" LAB_RYGEL_NS="$RYG" LAB_MINIUPNPD_NS="$MUP"
  export LAB_MINIDLNA_IP=198.18.1.251 LAB_RYGEL_IP=198.18.1.252 LAB_MINIUPNPD_IP=198.18.1.253
fi

# A router between the host's first network and a far one: unicast goes
# through, multicast and broadcasts stop at it, as at a real router.
if (( routed )); then
  nsx "$LAN" ip link add br9 type bridge mcast_snooping 0
  nsx "$LAN" ip link set br9 up
  plug "$RTR" eth0 br1 r0
  plug "$RTR" eth1 br9 r1
  nsx "$RTR" ip addr add 198.18.1.254/24 dev eth0
  nsx "$RTR" ip addr add 198.18.9.254/24 dev eth1
  nsx "$RTR" sysctl -qw net.ipv4.ip_forward=1
  plug "$FAR" eth0 br9 f0
  nsx "$FAR" ip addr add 198.18.9.10/24 dev eth0
  nsx "$FAR" ip route add default via 198.18.9.254 dev eth0
  mac() { nsx "$1" cat "/sys/class/net/$2/address"; }
  nsx "$H" ip neigh replace 198.18.1.254 lladdr "$(mac "$RTR" eth0)" dev eth0 nud permanent
  nsx "$RTR" ip neigh replace 198.18.1.1 lladdr "$(mac "$H" eth0)" dev eth0 nud permanent
  nsx "$RTR" ip neigh replace 198.18.9.10 lladdr "$(mac "$FAR" eth0)" dev eth1 nud permanent
  nsx "$FAR" ip neigh replace 198.18.9.254 lladdr "$(mac "$RTR" eth1)" dev eth0 nud permanent
  nsx "$RTR" nft -f - <<'NFT'
table ip lab {
  counter ssdp_unicast {}
  counter ssdp_over_rate {}
  counter mcast_dropped {}
  chain arriving {
    type filter hook prerouting priority 0; policy accept;
    ip daddr 198.18.8.0/22 udp dport 1900 counter name ssdp_unicast
    ip daddr 198.18.8.0/22 udp dport 1900 limit rate over 200/second burst 5 packets counter name ssdp_over_rate
    ip daddr 198.18.8.0/22 ip daddr != { 198.18.9.10, 198.18.9.254 } drop
  }
  chain forwarded {
    type filter hook forward priority 0; policy accept;
    ip daddr { 224.0.0.0/4, 255.255.255.255 } counter name mcast_dropped drop
    meta pkttype { broadcast, multicast } counter name mcast_dropped drop
  }
}
NFT
  export LAB_ROUTER_NS="$RTR" LAB_FAR_NS="$FAR" LAB_FAR_IP=198.18.9.10
fi

export LAB_HOST_NS="$H" LAB_LAN_NS="$LAN" LAB_DEV1_NS="$D1" LAB_DEV2_NS="$D2" LAB_BOTH_NS="$DB"
export LAB_HOST_IP1=198.18.1.1 LAB_HOST_IP2=198.18.2.1
export LAB_DEV1_IPS="$dev1_ips" LAB_DEV2_IPS="$dev2_ips"
export LAB_BOTH_IP1=198.18.1.250 LAB_BOTH_IP2=198.18.2.250
export LAB_TMP="$tmp"
(( adapters >= 1 )) || LAB_HOST_IP1=""
(( adapters >= 2 )) || LAB_HOST_IP2=""

set +e
ip netns exec "$H" "$@"
rc=$?
set -e
# A command killed by a signal is named with it, not left as a bare status.
if (( rc > 128 && rc <= 128 + 64 )); then
  what=$(basename "$1")
  [[ $# -gt 1 && -x "${*: -1}" ]] && what+=" … $(basename "${*: -1}")"
  echo "lab.sh: $what died of signal $((rc - 128)) ($(kill -l $((rc - 128)) 2>/dev/null || echo ?))" >&2
fi
exit "$rc"
