#!/usr/bin/env bash
# Starts three third-party UPnP servers as search partners, each in its own
# namespace of a lab built with `lab.sh --real-servers`: MiniDLNA and Rygel
# (media servers) and MiniUPnPd (an Internet gateway). Source it from the
# lab's command:
#
#   tests/lab/lab.sh --real-servers -- bash -c '
#     source tests/lab/real_servers.sh || exit 1
#     ...'
#
# or run it and evaluate what it prints: eval "$(bash tests/lab/real_servers.sh)".
#
# Every server gets its configuration, state and output in its own folder of
# $LAB_TMP/real-servers.*, listens on the lab address of its namespace alone
# and runs as a child of this shell; lab.sh ends it with everything else in
# its namespace at tear-down, real_servers_stop (defined when sourced) before.
# It returns once each server has answered an upnp:rootdevice search sent
# from the host's 198.18.1.1 and served its description, 20 s at most
# (times SONDRIK_TEST_TIMEOUT_SCALE), and exports, for X in MINIDLNA, RYGEL
# and MINIUPNPD:
#
#   LAB_X_PID            the server's process
#   LAB_X_LOG            its output
#   LAB_X_LOCATION       the LOCATION of its answer
#   LAB_X_UUID           the UUID in its root device's UDN
#   LAB_X_FRIENDLY_NAME  its root device's friendlyName
#   LAB_X_PRESENTATION   its root device's presentationURL as written there
#                        (relative for MiniDLNA, empty for Rygel)
#   LAB_X_LINK           that URL resolved against URLBase, else LOCATION
#                        (empty without a presentationURL)
#
# besides LAB_X_NS and LAB_X_IP from lab.sh. A summary goes to stderr.

# When sourced this file changes no shell option of its caller: everything
# runs in functions that check their own errors, so that they behave the
# same whether the caller uses set -e or not.
# shellcheck disable=SC2153  # the LAB_* names and addresses come from lab.sh

real_servers_fail() {
  echo "real_servers: $*" >&2
  return 1
}

# real_servers_bin NAME: the path of a server's program (sbin may be missing
# from PATH).
real_servers_bin() {
  PATH="$PATH:/usr/sbin" command -v "$1"
}

# real_servers_start_minidlna DIR: MiniDLNA on port 8200 with an empty media
# folder; it runs as root (no user= line) and stays in the foreground (-S),
# writing to its log folder (its own errors before it opens its log too).
real_servers_start_minidlna() {
  local dir="$1"
  mkdir -p "$dir/media" "$dir/db" "$dir/log" || return 1
  cat >"$dir/minidlna.conf" <<EOF || return 1
network_interface=eth0
port=8200
media_dir=$dir/media
db_dir=$dir/db
log_dir=$dir/log
friendly_name=Lab MiniDLNA
uuid=7e57ab00-0000-4000-8000-0000c61201fb
notify_interval=30
inotify=no
enable_tivo=no
EOF
  LAB_MINIDLNA_LOG="$dir/log/minidlna.log"
  ip netns exec "$LAB_MINIDLNA_NS" "$(real_servers_bin minidlnad)" -S -f "$dir/minidlna.conf" -P "$dir/minidlna.pid" \
    </dev/null >>"$LAB_MINIDLNA_LOG" 2>&1 &
  LAB_MINIDLNA_PID=$!
  real_servers_started[0]=$EPOCHREALTIME
}

# real_servers_start_rygel DIR: Rygel with its media-export plugin over an
# empty folder, port 8210. Rygel 0.42 ignores --config: it reads
# $XDG_CONFIG_HOME/rygel.conf over /etc/rygel.conf, so that file sets every
# key of the system file that matters and turns off the other plugins. It
# needs no D-Bus: without a session bus it runs as a single instance, and
# none of the caller's buses or displays is handed down to it.
real_servers_start_rygel() {
  local dir="$1"
  mkdir -p "$dir/media" "$dir/config" "$dir/cache" "$dir/data" "$dir/home" "$dir/runtime" || return 1
  chmod 700 "$dir/runtime" || return 1
  cat >"$dir/config/rygel.conf" <<EOF || return 1
[general]
ipv6=false
enable-transcoding=false
media-engine=librygel-media-engine-simple.so
interface=eth0
port=8210
log-level=*:3
allow-upload=false
allow-deletion=false
acl-fallback-policy=true

[MediaExport]
enabled=true
title=Lab Rygel
uris=$dir/media
extract-metadata=false
monitor-changes=false
virtual-folders=false

[Tracker3]
enabled=false
[Tracker]
enabled=false
[LMS]
enabled=false
[Playbin]
enabled=false
[GstLaunch]
enabled=false
[MPRIS]
enabled=false
[External]
enabled=false
[Ruih]
enabled=false
EOF
  LAB_RYGEL_LOG="$dir/output.log"
  ip netns exec "$LAB_RYGEL_NS" env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY \
    -u G_MESSAGES_DEBUG HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" \
    XDG_CACHE_HOME="$dir/cache" XDG_DATA_HOME="$dir/data" XDG_RUNTIME_DIR="$dir/runtime" \
    GSETTINGS_BACKEND=memory GIO_USE_VFS=local \
    rygel </dev/null >"$LAB_RYGEL_LOG" 2>&1 &
  LAB_RYGEL_PID=$!
  real_servers_started[1]=$EPOCHREALTIME
}

# real_servers_start_miniupnpd DIR: MiniUPnPd serving the lab on eth0, port
# 5000. Its external side is wan0, one end of a veth pair that never leaves
# the namespace: the address there is reserved, so it maps no ports (it says
# so in its output) and touches no nftables rules, while discovery and its
# description work as usual. Its presentationURL is its default,
# http://198.18.1.253/ (port 80, where nothing listens).
real_servers_start_miniupnpd() {
  local dir="$1" ns="$LAB_MINIUPNPD_NS"
  mkdir -p "$dir" || return 1
  if ! ip -n "$ns" link show wan0 >/dev/null 2>&1; then
    ip -n "$ns" link add wan0 type veth peer name wan0p &&
      ip -n "$ns" addr add 198.19.253.1/24 dev wan0 &&
      ip -n "$ns" link set wan0p up &&
      ip -n "$ns" link set wan0 up || return 1
  fi
  cat >"$dir/miniupnpd.conf" <<EOF || return 1
ext_ifname=wan0
listening_ip=eth0
port=5000
ipv6_disable=yes
enable_upnp=yes
enable_natpmp=no
secure_mode=yes
system_uptime=no
notify_interval=30
clean_ruleset_interval=0
friendly_name=Lab MiniUPnPd
uuid=7e57ab00-0000-4000-8000-0000c61201fd
lease_file=$dir/upnp.leases
deny 0-65535 0.0.0.0/0 0-65535
EOF
  LAB_MINIUPNPD_LOG="$dir/output.log"
  ip netns exec "$ns" "$(real_servers_bin miniupnpd)" -d -f "$dir/miniupnpd.conf" -P "$dir/miniupnpd.pid" \
    </dev/null >"$LAB_MINIUPNPD_LOG" 2>&1 &
  LAB_MINIUPNPD_PID=$!
  real_servers_started[2]=$EPOCHREALTIME
}

# real_servers_python: Debian's own interpreter where there is one, which
# starts at once where a version manager's shim on PATH takes most of a second.
real_servers_python() {
  if [[ -x /usr/bin/python3 ]]; then echo /usr/bin/python3; else command -v python3; fi
}

# real_servers_wait SECONDS: searches from the host's first address every
# half second until each server has answered and its description parses;
# prints the assignments for the caller to evaluate. A server whose process
# ends fails the wait at once.
real_servers_wait() {
  "$(real_servers_python)" - "$LAB_HOST_IP1" "$1" \
    MINIDLNA "$LAB_MINIDLNA_IP" "$LAB_MINIDLNA_PID" "${real_servers_started[0]}" \
    RYGEL "$LAB_RYGEL_IP" "$LAB_RYGEL_PID" "${real_servers_started[1]}" \
    MINIUPNPD "$LAB_MINIUPNPD_IP" "$LAB_MINIUPNPD_PID" "${real_servers_started[2]}" <<'PY'
import shlex, socket, sys, time, urllib.parse, urllib.request
import xml.etree.ElementTree as ET

source, limit = sys.argv[1], float(sys.argv[2])
servers = {}  # name -> state
args = sys.argv[3:]
for i in range(0, len(args), 4):
    servers[args[i]] = {"ip": args[i + 1], "pid": int(args[i + 2]), "started": float(args[i + 3]),
                        "location": None, "result": None, "problem": "no answer to the search"}
started = time.monotonic()
deadline = started + limit
opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))  # never a proxy
ns = {"d": "urn:schemas-upnp-org:device-1-0"}

def running(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] not in ("Z", "X")
    except OSError:
        return False

def describe(location):
    with opener.open(location, timeout=1) as reply:
        root = ET.fromstring(reply.read(1 << 20))
    device = root.find("d:device", ns)
    if device is None:
        raise ValueError("no root device in the description")
    text = lambda node, tag: (node.findtext("d:" + tag, "", ns) or "").strip()
    presentation = text(device, "presentationURL")
    base = text(root, "URLBase") or location
    udn = text(device, "UDN")
    return {"FRIENDLY_NAME": text(device, "friendlyName"),
            "PRESENTATION": presentation,
            "LINK": urllib.parse.urljoin(base, presentation) if presentation else "",
            "UUID": udn[5:] if udn.lower().startswith("uuid:") else udn}

sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
sock.bind((source, 0))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(source))
sock.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 2)
search = (b"M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n"
          b"MAN: \"ssdp:discover\"\r\nMX: 1\r\nST: upnp:rootdevice\r\n\r\n")
next_search = 0.0
while time.monotonic() < deadline:
    pending = [n for n, s in servers.items() if s["result"] is None]
    if not pending:
        break
    for name in pending:
        if not running(servers[name]["pid"]):
            sys.exit("real_servers: %s ended before it was ready" % name)
    now = time.monotonic()
    if now >= next_search and any(servers[n]["location"] is None for n in pending):
        sock.sendto(search, ("239.255.255.250", 1900))
        next_search = now + 0.5
    sock.settimeout(max(0.01, min(0.1, deadline - now)))
    try:
        data, (peer, _) = sock.recvfrom(65536)
        lines = data.decode("utf-8", "replace").split("\r\n")
        headers = {k.strip().lower(): v.strip()
                   for k, _, v in (l.partition(":") for l in lines[1:]) if k}
        for name in pending:
            if servers[name]["ip"] == peer and headers.get("st") == "upnp:rootdevice" \
                    and headers.get("location"):
                servers[name]["location"] = headers["location"]
    except socket.timeout:
        pass
    for name in pending:
        state = servers[name]
        if state["location"] is None:
            continue
        try:
            state["result"] = describe(state["location"])
            state["ready"] = time.time() - state["started"]
        except Exception as error:  # not up yet: try again on the next turn
            state["problem"] = "%s does not serve its description (%s)" % (state["location"], error)
            time.sleep(0.05)

late = [n for n, s in servers.items() if s["result"] is None]
for name in late:
    print("real_servers: %s not ready after %g s: %s" % (name, limit, servers[name]["problem"]),
          file=sys.stderr)
if late:
    sys.exit(1)
for name, state in servers.items():
    print("LAB_%s_LOCATION=%s" % (name, shlex.quote(state["location"])))
    for key, value in state["result"].items():
        print("LAB_%s_%s=%s" % (name, key, shlex.quote(value)))
    print("real_servers: %s ready %.2f s after its start at %s, %r, presentationURL %r"
          % (name, state["ready"], state["location"], state["result"]["FRIENDLY_NAME"],
             state["result"]["PRESENTATION"]), file=sys.stderr)
PY
}

# real_servers_stop: ends the servers this shell started, TERM first and
# KILL for those still there 3 s later.
real_servers_stop() {
  local pid pids=() alive i
  for pid in "${LAB_MINIDLNA_PID:-}" "${LAB_RYGEL_PID:-}" "${LAB_MINIUPNPD_PID:-}"; do
    [[ -n "$pid" ]] && kill -TERM "$pid" 2>/dev/null && pids+=("$pid")
  done
  for (( i = 0; i < 30 && ${#pids[@]} > 0; i++ )); do
    alive=()
    for pid in "${pids[@]}"; do
      kill -0 "$pid" 2>/dev/null && alive+=("$pid")
    done
    pids=("${alive[@]}")
    (( ${#pids[@]} == 0 )) || sleep 0.1
  done
  for pid in "${pids[@]}"; do
    kill -KILL "$pid" 2>/dev/null || true
  done
  # Reaps them where this shell started them.
  for pid in "${LAB_MINIDLNA_PID:-}" "${LAB_RYGEL_PID:-}" "${LAB_MINIUPNPD_PID:-}"; do
    [[ -z "$pid" ]] || wait "$pid" 2>/dev/null || true
  done
  return 0
}

real_servers_main() {
  local base assignments limit var real_servers_started=()
  for var in LAB_TMP LAB_HOST_IP1 LAB_MINIDLNA_NS LAB_RYGEL_NS LAB_MINIUPNPD_NS \
             LAB_MINIDLNA_IP LAB_RYGEL_IP LAB_MINIUPNPD_IP; do
    [[ -n "${!var:-}" ]] ||
      { real_servers_fail "$var is not set: run me inside 'lab.sh --real-servers' (with eth0)"; return 1; }
  done
  for var in minidlnad rygel miniupnpd python3; do
    real_servers_bin "$var" >/dev/null ||
      { real_servers_fail "$var is not installed (scripts/install-deps.sh installs it)"; return 1; }
  done
  # A folder of its own for each start: servers of an earlier start in the
  # same lab may still write to theirs.
  base=$(mktemp -d "$LAB_TMP/real-servers.XXXXXX") || return 1
  if ! { real_servers_start_minidlna "$base/minidlna" &&
          real_servers_start_rygel "$base/rygel" &&
          real_servers_start_miniupnpd "$base/miniupnpd"; }; then
    real_servers_fail "could not set up the servers in $base"
    real_servers_stop
    return 1
  fi
  export LAB_MINIDLNA_PID LAB_RYGEL_PID LAB_MINIUPNPD_PID LAB_MINIDLNA_LOG LAB_RYGEL_LOG LAB_MINIUPNPD_LOG
  limit=$(awk -v s="${SONDRIK_TEST_TIMEOUT_SCALE:-1}" 'BEGIN { printf "%g", 20 * (s > 0 ? s : 1) }')
  if ! assignments=$(real_servers_wait "$limit"); then
    for var in LAB_MINIDLNA_LOG LAB_RYGEL_LOG LAB_MINIUPNPD_LOG; do
      echo "--- last lines of ${!var}" >&2
      tail -n 15 "${!var}" >&2
    done
    real_servers_stop
    return 1
  fi
  eval "$assignments"
  for var in MINIDLNA RYGEL MINIUPNPD; do
    # shellcheck disable=SC2163  # exports the variables named here
    export "LAB_${var}_LOCATION" "LAB_${var}_UUID" "LAB_${var}_FRIENDLY_NAME" \
      "LAB_${var}_PRESENTATION" "LAB_${var}_LINK"
  done
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  # Run as a script: print the variables for the caller's eval; the servers
  # stay in their namespaces until the lab's tear-down.
  set -uo pipefail
  real_servers_main || exit 1
  for var in $(compgen -v LAB_MINIDLNA_; compgen -v LAB_RYGEL_; compgen -v LAB_MINIUPNPD_); do
    printf 'export %s=%q\n' "$var" "${!var}"
  done
else
  real_servers_main || return 1
fi
