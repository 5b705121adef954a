#!/bin/sh
# Two Syncthing instances on this machine that keep two folders in step over
# loopback and reach nothing else: discovery (global and the LAN broadcasts),
# relays, NAT traversal and STUN, usage and crash reports and upgrades are
# switched off in the generated configuration before the first start, both
# listen on 127.0.0.1 only, and each knows the other by device ID at
# tcp://127.0.0.1:PORT. What a started pair does is checked against its own
# connection list and the sockets its processes hold.
#
#   syncthing_pair.sh start DIR_A DIR_B WORKDIR   share DIR_A and DIR_B, wait until connected
#   syncthing_pair.sh settle WORKDIR [SECONDS]    wait until both are idle and in step (60 s)
#   syncthing_pair.sh pause WORKDIR | resume WORKDIR   stop / go on syncing the folder
#   syncthing_pair.sh scan WORKDIR                rescan the folder on both sides now
#   syncthing_pair.sh stop WORKDIR                shut both down
#
# WORKDIR holds both homes (a/, b/: keys, configuration, database, log) and
# pair.env. Exit status: 0 done, 1 failed (the reason on stderr), 77 Syncthing
# cannot start here (a test skips).
set -eu

FOLDER_ID=korvel-data
# A started instance ends by itself after this long, should its stop never come.
MAX_SECONDS=${SYNCTHING_PAIR_MAX_SECONDS:-1200}

die() { echo "syncthing_pair: $*" >&2; exit 1; }
skip() { echo "syncthing_pair: Syncthing cannot start here: $*" >&2; exit 77; }

# The JSON, XML, HTTP and /proc work, in one Python program.
# Debian's own interpreter when there is one: it starts in a tenth of the
# time of a wrapper's, and the settling polls call it often.
PYTHON=python3
[ -x /usr/bin/python3 ] && PYTHON=/usr/bin/python3
py() {
  "$PYTHON" -c '
import ipaddress, json, os, socket, sys, time, urllib.request
import xml.etree.ElementTree as ET

def ports(n):
    held = [socket.socket() for _ in range(int(n))]
    for s in held: s.bind(("127.0.0.1", 0))
    print(" ".join(str(s.getsockname()[1]) for s in held))

def set_text(parent, tag, value):
    node = parent.find(tag)
    if node is None: node = ET.SubElement(parent, tag)
    node.text = value

def configure(home, name, gui, key, listen, peer_id, peer_name, peer_port, folder_id, path):
    file = os.path.join(home, "config.xml")
    tree = ET.parse(file)
    root = tree.getroot()
    own = root.find("device")
    own.set("name", name)
    gui_node = root.find("gui")
    gui_node.set("enabled", "true")
    gui_node.set("tls", "false")
    set_text(gui_node, "address", "127.0.0.1:" + gui)
    set_text(gui_node, "apikey", key)
    options = root.find("options")
    for tag in list(options.findall("listenAddress")) + list(options.findall("globalAnnounceServer")):
        options.remove(tag)
    for tag, value in [
        ("listenAddress", "tcp://127.0.0.1:" + listen),
        ("globalAnnounceEnabled", "false"), ("localAnnounceEnabled", "false"),
        ("relaysEnabled", "false"), ("natEnabled", "false"),
        ("stunKeepaliveStartS", "0"), ("stunKeepaliveMinS", "0"), ("stunServer", ""),
        ("announceLANAddresses", "false"),
        ("urAccepted", "-1"), ("urSeen", "3"), ("urURL", ""),
        ("crashReportingEnabled", "false"), ("crashReportingURL", ""),
        ("autoUpgradeIntervalH", "0"), ("releasesURL", ""),
        ("startBrowser", "false"), ("restartOnWakeup", "false"),
        ("reconnectionIntervalS", "1"), ("progressUpdateIntervalS", "-1"),
    ]:
        set_text(options, tag, value)
    defaults = root.find("defaults")
    peer = ET.fromstring(ET.tostring(defaults.find("device")))
    peer.set("id", peer_id)
    peer.set("name", peer_name)
    set_text(peer, "address", "tcp://127.0.0.1:" + peer_port)
    root.insert(list(root).index(own) + 1, peer)
    folder = ET.fromstring(ET.tostring(defaults.find("folder")))
    for attr, value in [("id", folder_id), ("label", folder_id), ("path", path), ("type", "sendreceive"),
                        ("rescanIntervalS", "3"), ("fsWatcherEnabled", "true"), ("fsWatcherDelayS", "1"),
                        ("ignorePerms", "true")]:
        folder.set(attr, value)
    # Every conflict copy is kept; none is thrown away for a newer one.
    set_text(folder, "maxConflicts", "-1")
    free = folder.find("minDiskFree")
    free.text = "0"
    for device in folder.findall("device"): folder.remove(device)
    for device_id in (own.get("id"), peer_id):
        device = ET.SubElement(folder, "device", {"id": device_id, "introducedBy": ""})
        ET.SubElement(device, "encryptionPassword")
    root.insert(0, folder)
    tree.write(file, encoding="utf-8")

def own_id(home):
    print(ET.parse(os.path.join(home, "config.xml")).getroot().find("device").get("id"))

def call(gui, key, method, path, body=None, timeout=30):
    request = urllib.request.Request("http://127.0.0.1:%s%s" % (gui, path), method=method,
                                     data=None if body is None else body.encode(), headers={"X-API-Key": key})
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(request, timeout=timeout) as answer:
        text = answer.read().decode()
    return json.loads(text) if text.strip().startswith(("{", "[")) else text

def api(gui, key, method, path, body=None):
    answer = call(gui, key, method, path, body)
    print(json.dumps(answer) if not isinstance(answer, str) else answer)

def loopback(host):
    try: return ipaddress.ip_address(host.strip("[]").split("%")[0]).is_loopback
    except ValueError: return False

def host_of(address):
    address = address.split("://")[-1]
    return address.rsplit(":", 1)[0] if ":" in address else address

# 0 connected to the peer, 3 not yet; 2 when anything reaches past loopback.
def connected(gui, key, peer_id):
    try:
        status = call(gui, key, "GET", "/rest/system/connections", timeout=5)
        options = call(gui, key, "GET", "/rest/config/options", timeout=5)
    except Exception as error:
        print("no answer: %s" % error); sys.exit(3)
    wrong = []
    for device, c in status.get("connections", {}).items():
        if (c.get("connected") or c.get("address")) and not loopback(host_of(c.get("address", ""))):
            wrong.append("a connection to %s at %s" % (device, c.get("address")))
    for address in options.get("listenAddresses", []):
        if not address.startswith("tcp://127.0.0.1:"): wrong.append("listening on " + address)
    for name, value in [("globalAnnounceEnabled", False), ("localAnnounceEnabled", False), ("relaysEnabled", False),
                        ("natEnabled", False), ("urAccepted", -1), ("crashReportingEnabled", False),
                        ("autoUpgradeIntervalH", 0)]:
        if options.get(name) != value: wrong.append("%s is %r" % (name, options.get(name)))
    if wrong:
        print("; ".join(wrong)); sys.exit(2)
    peer = status.get("connections", {}).get(peer_id, {})
    if not peer.get("connected"):
        print("not connected to the other instance"); sys.exit(3)
    print("connected at %s" % peer.get("address"))

def inet_sockets(pid):
    inodes = set()
    for fd in os.listdir("/proc/%d/fd" % pid):
        try: target = os.readlink("/proc/%d/fd/%s" % (pid, fd))
        except OSError: continue
        if target.startswith("socket:["): inodes.add(target[8:-1])
    found = []
    for table in ("tcp", "tcp6", "udp", "udp6"):
        try: lines = open("/proc/%d/net/%s" % (pid, table)).read().splitlines()[1:]
        except OSError: continue
        for line in lines:
            fields = line.split()
            if fields[9] in inodes: found.append((table, fields[1], fields[2]))
    return found

def address_of(hexed):
    host, port = hexed.split(":")
    raw = bytes.fromhex(host)
    # The kernel prints each 32-bit word in host (little-endian) order.
    raw = b"".join(raw[i:i + 4][::-1] for i in range(0, len(raw), 4))
    ip = ipaddress.ip_address(raw)
    if ip.version == 6 and ip.ipv4_mapped: ip = ip.ipv4_mapped
    return ip, int(port, 16)

def descendants(pids):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit(): continue
        try: stat = open("/proc/%s/stat" % entry).read()
        except OSError: continue
        children.setdefault(int(stat.rsplit(")", 1)[1].split()[1]), []).append(int(entry))
    todo, seen = [int(p) for p in pids], set()
    while todo:
        pid = todo.pop()
        if pid in seen: continue
        seen.add(pid)
        todo += children.get(pid, [])
    return seen

def tree(*pids):
    print(" ".join(str(p) for p in sorted(descendants(pids))))

# Every inet socket the instances hold is bound to loopback and, when
# connected, connected to loopback.
def sockets(*pids):
    wrong = []
    for pid in sorted(descendants(pids)):
        try: held = inet_sockets(pid)
        except OSError: continue
        for table, local, remote in held:
            (lip, lport), (rip, rport) = address_of(local), address_of(remote)
            if not lip.is_loopback or not (rip.is_loopback or (rip.is_unspecified and rport == 0)):
                wrong.append("pid %d: %s %s:%d -> %s:%d" % (pid, table, lip, lport, rip, rport))
    if wrong:
        print("; ".join(wrong)); sys.exit(2)

# One line for the state of the folder on one side: "ok FINGERPRINT" when
# idle and nothing is needed either way, else "busy WHY".
def state(gui, key, folder, peer_id):
    try:
        status = call(gui, key, "GET", "/rest/db/status?folder=" + folder, timeout=10)
        completion = call(gui, key, "GET", "/rest/db/completion?folder=%s&device=%s" % (folder, peer_id), timeout=10)
    except Exception as error:
        print("busy no answer: %s" % error); return
    why = []
    if status.get("state") != "idle": why.append("state " + str(status.get("state")))
    if status.get("needTotalItems", 0) or status.get("needBytes", 0): why.append("needs %s items" % status.get("needTotalItems"))
    if status.get("pullErrors", 0): why.append("%s pull errors" % status.get("pullErrors"))
    if completion.get("completion") != 100 or completion.get("needItems", 0) or completion.get("needDeletes", 0):
        why.append("the other side is at %s%%" % completion.get("completion"))
    if why: print("busy " + ", ".join(why)); return
    print("ok %s/%s/%s" % (status.get("globalTotalItems"), status.get("globalBytes"), status.get("sequence")))

def states(folder, a_gui, a_key, a_id, b_gui, b_key, b_id):
    state(a_gui, a_key, folder, b_id)
    state(b_gui, b_key, folder, a_id)

globals()[sys.argv[1]](*sys.argv[2:])
' "$@"
}

load() {
  [ -f "$1/pair.env" ] || die "no pair started in $1"
  # shellcheck disable=SC1091
  . "$1/pair.env"
}

# Both sides' state lines, "A | B".
states() {
  py states "$FOLDER_ID" "$A_GUI" "$A_KEY" "$A_ID" "$B_GUI" "$B_KEY" "$B_ID" | paste -sd'|' | sed 's/|/ | /'
}

check_sockets() {
  out=$(py sockets "$A_PID" "$B_PID") || die "an instance reaches past loopback: $out"
}

both_api() {
  py api "$A_GUI" "$A_KEY" "$@" >/dev/null || die "instance a did not take $*"
  py api "$B_GUI" "$B_KEY" "$@" >/dev/null || die "instance b did not take $*"
}

start() {
  [ $# -eq 3 ] || die "usage: start DIR_A DIR_B WORKDIR"
  command -v syncthing >/dev/null 2>&1 || skip "no syncthing program (Debian package syncthing)"
  command -v python3 >/dev/null 2>&1 || skip "no python3"
  dir_a=$(cd "$1" && pwd) || die "no folder $1"
  dir_b=$(cd "$2" && pwd) || die "no folder $2"
  work=$3
  mkdir -p "$work"
  work=$(cd "$work" && pwd)
  [ ! -f "$work/pair.env" ] || die "a pair is already started in $work"
  # The folder marker that tells Syncthing the folder is there (not an
  # unmounted disk).
  mkdir -p "$dir_a/.stfolder" "$dir_b/.stfolder"

  # A free port can be taken by someone else before an instance binds it:
  # then again, with new ports.
  for attempt in 1 2 3; do
    result=0
    launch || result=$?
    [ "$result" -eq 0 ] && return 0
    echo "syncthing_pair: attempt $attempt: $reason" >&2
  done
  [ "$result" -eq 3 ] && skip "$reason"
  die "$reason"
}

# One start of both: 0 connected; 3 an instance ended at start, 4 they did
# not connect (the reason in $reason). Anything past loopback fails at once.
launch() {
  # Nothing of the real user's: homes, caches and runtime folders in WORKDIR;
  # no proxy between the two.
  for side in a b; do
    rm -rf "${work:?}/$side"
    mkdir -p "$work/$side/xdg/config" "$work/$side/xdg/cache" "$work/$side/xdg/data" "$work/$side/xdg/run"
    HOME="$work/$side/xdg" XDG_CONFIG_HOME="$work/$side/xdg/config" XDG_CACHE_HOME="$work/$side/xdg/cache" \
      XDG_DATA_HOME="$work/$side/xdg/data" STNOUPGRADE=1 STNODEFAULTFOLDER=1 \
      syncthing generate --home="$work/$side/home" --no-default-folder --skip-port-probing \
      >"$work/$side/generate.log" 2>&1 || skip "syncthing generate failed: $(cat "$work/$side/generate.log")"
  done
  a_id=$(py own_id "$work/a/home")
  b_id=$(py own_id "$work/b/home")
  set -- $(py ports 4)
  a_gui=$1 b_gui=$2 a_listen=$3 b_listen=$4
  a_key=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  b_key=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
  py configure "$work/a/home" a "$a_gui" "$a_key" "$a_listen" "$b_id" b "$b_listen" "$FOLDER_ID" "$dir_a"
  py configure "$work/b/home" b "$b_gui" "$b_key" "$b_listen" "$a_id" a "$a_listen" "$FOLDER_ID" "$dir_b"

  for side in a b; do
    (
      unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY
      export HOME="$work/$side/xdg" XDG_CONFIG_HOME="$work/$side/xdg/config" XDG_CACHE_HOME="$work/$side/xdg/cache" \
        XDG_DATA_HOME="$work/$side/xdg/data" XDG_RUNTIME_DIR="$work/$side/xdg/run" \
        STNOUPGRADE=1 STNORESTART=1 STNODEFAULTFOLDER=1
      exec timeout "$MAX_SECONDS" syncthing serve --home="$work/$side/home" --no-browser --no-restart --no-upgrade \
        --no-default-folder --logflags=3 --logfile=- </dev/null >"$work/$side/syncthing.log" 2>&1
    ) &
    eval "${side}_pid=\$!"
  done
  cat >"$work/pair.env" <<EOF
A_GUI=$a_gui
A_KEY=$a_key
A_ID=$a_id
A_PID=$a_pid
A_DIR='$dir_a'
B_GUI=$b_gui
B_KEY=$b_key
B_ID=$b_id
B_PID=$b_pid
B_DIR='$dir_b'
EOF
  load "$work"

  # Up, each connected to the other over loopback and nowhere else.
  begin=$(date +%s)
  while :; do
    for side in A B; do
      eval "pid=\$${side}_PID"
      kill -0 "$pid" 2>/dev/null || {
        reason="instance $side ended at start: $(tail -n 20 "$work/$(echo "$side" | tr AB ab)/syncthing.log" 2>/dev/null)"
        stop "$work" >/dev/null 2>&1 || true
        return 3
      }
    done
    ok=0
    a=$(py connected "$A_GUI" "$A_KEY" "$B_ID") || ok=$?
    [ "$ok" -ne 2 ] || { stop "$work" >/dev/null 2>&1 || true; die "instance a: $a"; }
    b_ok=0
    b=$(py connected "$B_GUI" "$B_KEY" "$A_ID") || b_ok=$?
    [ "$b_ok" -ne 2 ] || { stop "$work" >/dev/null 2>&1 || true; die "instance b: $b"; }
    [ "$ok" -eq 0 ] && [ "$b_ok" -eq 0 ] && break
    if [ $(($(date +%s) - begin)) -ge 40 ]; then
      reason="the two instances did not connect in 40 s (a: $a; b: $b)"
      stop "$work" >/dev/null 2>&1 || true
      return 4
    fi
    sleep 0.5
  done
  check_sockets
  echo "syncthing_pair: a $A_ID on 127.0.0.1:$A_GUI, b $B_ID on 127.0.0.1:$B_GUI; $a"
}

settle() {
  load "$1"
  limit=${2:-60}
  check_sockets
  # Changes the watch has not reported yet are found now.
  both_api POST "/rest/db/scan?folder=$FOLDER_ID"
  begin=$(date +%s)
  since="" last="" scanned=0
  while :; do
    now=$(date +%s)
    line=$(states)
    case "$line" in
      "ok "*" | ok "*)
        a=${line%% | *} b=${line##* | }
        # Both see one global state (items and bytes); then a scan of our
        # own finds nothing new, and it holds for a few seconds.
        if [ "$(echo "$a" | cut -d/ -f1-2)" != "$(echo "$b" | cut -d/ -f1-2)" ]; then
          scanned=0
        elif [ "$scanned" -eq 0 ]; then
          both_api POST "/rest/db/scan?folder=$FOLDER_ID"
          scanned=1 since=$now line=""
        elif [ "$line" != "$last" ]; then
          since=$now
        elif [ $((now - since)) -ge 3 ]; then
          check_sockets
          echo "syncthing_pair: in step after $((now - begin)) s ($a)"
          return 0
        fi
        ;;
      *) scanned=0 ;;
    esac
    last=$line
    if [ $((now - begin)) -ge "$limit" ]; then
      errors_a=$(py api "$A_GUI" "$A_KEY" GET "/rest/folder/errors?folder=$FOLDER_ID" 2>&1 || true)
      errors_b=$(py api "$B_GUI" "$B_KEY" GET "/rest/folder/errors?folder=$FOLDER_ID" 2>&1 || true)
      die "not in step after $limit s: $line; errors a: $errors_a; errors b: $errors_b"
    fi
    sleep 1
  done
}

paused() {
  load "$1"
  both_api PATCH "/rest/config/folders/$FOLDER_ID" "{\"paused\": $2}"
}

scan() {
  load "$1"
  both_api POST "/rest/db/scan?folder=$FOLDER_ID"
}

stop() {
  load "$1"
  for side in A B; do
    eval "gui=\$${side}_GUI key=\$${side}_KEY"
    py api "$gui" "$key" POST /rest/system/shutdown >/dev/null 2>&1 || true
  done
  # timeout passes a TERM on to Syncthing; a KILL goes to each process.
  pids=$(py tree "$A_PID" "$B_PID")
  i=0
  while kill -0 "$A_PID" 2>/dev/null || kill -0 "$B_PID" 2>/dev/null; do
    i=$((i + 1))
    if [ "$i" -eq 100 ]; then kill "$A_PID" "$B_PID" 2>/dev/null || true; fi
    # shellcheck disable=SC2086
    if [ "$i" -ge 150 ]; then kill -9 $pids 2>/dev/null || true; break; fi
    sleep 0.1
  done
  rm -f "$1/pair.env"
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  start) start "$@" ;;
  settle) [ $# -ge 1 ] || die "usage: settle WORKDIR [SECONDS]"; settle "$@" ;;
  pause) [ $# -eq 1 ] || die "usage: pause WORKDIR"; paused "$1" true ;;
  resume) [ $# -eq 1 ] || die "usage: resume WORKDIR"; paused "$1" false ;;
  scan) [ $# -eq 1 ] || die "usage: scan WORKDIR"; scan "$1" ;;
  stop) [ $# -eq 1 ] || die "usage: stop WORKDIR"; stop "$1" ;;
  *) die "usage: syncthing_pair.sh start DIR_A DIR_B WORKDIR | settle WORKDIR [SECONDS] | pause|resume|scan|stop WORKDIR" ;;
esac
