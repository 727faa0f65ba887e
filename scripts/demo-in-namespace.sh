#!/usr/bin/env bash
# Runs inside a private network namespace: an agent on 127.0.0.1:161, then
# the tool asking it.
set -euo pipefail
cli=$1
dir=$(mktemp -d /tmp/dravenix-demo-XXXXXX)
trap 'kill "$agent" 2>/dev/null; wait "$agent" 2>/dev/null; rm -rf "$dir"' EXIT
cat > "$dir/snmpd.conf" <<CONF
[snmp] persistentDir $dir
agentaddress udp:127.0.0.1:161
rocommunity quidam 127.0.0.1
rwcommunity sandpike 127.0.0.1
sysName demo-printer
sysLocation Second floor, copy room
sysDescr Demo print server
override -rw .1.3.6.1.4.1.4817.2.4.3.3906.1.3.0 integer 4352
CONF
MIBS= /usr/sbin/snmpd -f -C -c "$dir/snmpd.conf" -Lf /dev/null -m '' &
agent=$!
sleep 1
set -x
"$cli" get 127.0.0.1 1.3.6.1.2.1.1.5.0 1.3.6.1.2.1.1.6.0 1.3.6.1.2.1.1.1.0 1.3.6.1.4.1.4817.2.4.3.3906.1.3.0
"$cli" set 127.0.0.1 1.3.6.1.4.1.4817.2.4.3.3906.1.3.0 i 2196
"$cli" get --json 127.0.0.1 1.3.6.1.2.1.1.5.0 1.3.6.1.4.1.4817.2.4.3.3906.1.3.0
"$cli" get 127.0.0.1 1.3.6.1.4.1.4817.9.9.0 || true
