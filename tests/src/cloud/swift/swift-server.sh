#!/usr/bin/env bash
# An OpenStack Swift store on 127.0.0.1 for the cloud tests' real-server leg: memcached and the
# proxy (tempauth for v1.0 authentication, s3api for S3 with signature version 2, bucket host
# names under "localhost"), account, container and object servers, from one folder holding the
# configuration, rings of one device and one replica, the device, the logs and the pids.
#
#   swift-server.sh check          exits 0 when Swift and memcached are installed
#   swift-server.sh start DIR      starts everything, waits until the proxy answers, prints
#                                  "PORT" of the proxy; account "test:tester", key "testing"
#   swift-server.sh stop DIR       stops the processes whose pids start saved in DIR
set -euo pipefail

PYTHON=/usr/bin/python3
HERE=$(cd "$(dirname "$0")" && pwd)

check() {
  [ -x "$PYTHON" ] && "$PYTHON" -c 'import swift.common.wsgi, swift.common.middleware.s3api' 2>/dev/null &&
    command -v memcached >/dev/null
}

free_port() {
  "$PYTHON" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

write_configs() {
  local dir=$1 proxy=$2 account=$3 container=$4 object=$5 cache=$6
  cat > "$dir/swift.conf" <<CONF
[swift-hash]
swift_hash_path_suffix = tvapp-tests
swift_hash_path_prefix = tvapp-tests

[storage-policy:0]
name = only
default = yes
CONF
  local common="bind_ip = 127.0.0.1
workers = 0
mount_check = false
devices = $dir/srv
swift_dir = $dir
log_level = INFO"
  cat > "$dir/proxy-server.conf" <<CONF
[DEFAULT]
bind_port = $proxy
$common

[pipeline:main]
pipeline = catch_errors gatekeeper healthcheck proxy-logging cache listing_formats s3api tempauth copy slo dlo proxy-logging proxy-server

[app:proxy-server]
use = egg:swift#proxy
account_autocreate = true
# A busy test machine (parallel builds and tests) answers slowly: wait for it rather than
# failing a request or dropping a listing update.
node_timeout = 30
recoverable_node_timeout = 30
conn_timeout = 5
error_suppression_limit = 1000

[filter:s3api]
use = egg:swift#s3api
storage_domain = localhost
location = us-east-1
s3_acl = false

[filter:tempauth]
use = egg:swift#tempauth
user_test_tester = testing .admin

[filter:cache]
use = egg:swift#memcache
memcache_servers = 127.0.0.1:$cache
connect_timeout = 2
io_timeout = 5

[filter:catch_errors]
use = egg:swift#catch_errors
[filter:gatekeeper]
use = egg:swift#gatekeeper
[filter:healthcheck]
use = egg:swift#healthcheck
[filter:proxy-logging]
use = egg:swift#proxy_logging
[filter:listing_formats]
use = egg:swift#listing_formats
[filter:copy]
use = egg:swift#copy
[filter:slo]
use = egg:swift#slo
[filter:dlo]
use = egg:swift#dlo
CONF
  local kind port
  for kind in account container object; do
    case $kind in account) port=$account ;; container) port=$container ;; object) port=$object ;; esac
    cat > "$dir/$kind-server.conf" <<CONF
[DEFAULT]
bind_port = $port
$common
# The servers keep no share of the disk in reserve: by default they refuse writes when less
# than 1% of the whole disk is free, which a large, busy build machine's disk often is.
fallocate_reserve = 0

[pipeline:main]
pipeline = $kind-server

[app:$kind-server]
use = egg:swift#$kind
# No updater daemons run here: the listings are updated while the request is answered, given
# the time a busy machine needs.
container_update_timeout = 30
account_update_timeout = 30
node_timeout = 30
conn_timeout = 5
CONF
  done
}

build_rings() {
  local dir=$1 account=$2 container=$3 object=$4
  "$PYTHON" - "$dir" "$account" "$container" "$object" <<'PY'
import sys
from swift.cli.ringbuilder import main as ring
folder, ports = sys.argv[1], dict(zip(("account", "container", "object"), sys.argv[2:5]))
for kind, port in ports.items():
    builder = f"{folder}/{kind}.builder"
    for args in (["create", "6", "1", "1"], ["add", f"r1z1-127.0.0.1:{port}/d1", "1"], ["rebalance"]):
        try:
            ring(["swift-ring-builder", builder] + args)
        except SystemExit as e:
            if e.code not in (None, 0, 1):
                raise
PY
}

start() {
  local dir=$1
  mkdir -p "$dir/srv/d1" "$dir/log" "$dir/run"
  local proxy account container object cache
  proxy=$(free_port); account=$(free_port); container=$(free_port); object=$(free_port); cache=$(free_port)
  write_configs "$dir" "$proxy" "$account" "$container" "$object" "$cache"
  build_rings "$dir" "$account" "$container" "$object" > "$dir/log/rings.log" 2>&1

  memcached -l 127.0.0.1 -p "$cache" -U 0 -u "$(id -un)" -m 16 > "$dir/log/memcached.log" 2>&1 &
  echo $! > "$dir/run/memcached.pid"
  local server
  for server in account container object proxy; do
    "$PYTHON" "$HERE/swift_server.py" "$dir" "$server" > "$dir/log/$server.out" 2>&1 &
    echo $! > "$dir/run/$server.pid"
  done

  # Every server listens, and the proxy answers, before the first request: a request reaching
  # a server still starting would fail and set the proxy against that server for a while.
  local deadline=$((SECONDS + 60))
  until "$PYTHON" - "$proxy" "$account" "$container" "$object" "$cache" 2>/dev/null <<'PY'
import socket, sys, urllib.request
for port in sys.argv[2:]:
    socket.create_connection(("127.0.0.1", int(port)), timeout=2).close()
urllib.request.urlopen(f"http://127.0.0.1:{sys.argv[1]}/healthcheck", timeout=2)
PY
  do
    if [ $SECONDS -ge $deadline ]; then
      echo "Swift did not answer within 60 s; logs in $dir/log" >&2
      stop "$dir"
      exit 1
    fi
    sleep 0.2
  done
  echo "$proxy"
}

stop() {
  local dir=$1 pidfile pid
  for pidfile in "$dir"/run/*.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    kill "$pid" 2>/dev/null || true
  done
  for pidfile in "$dir"/run/*.pid; do
    [ -f "$pidfile" ] || continue
    pid=$(cat "$pidfile")
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$pidfile"
  done
}

case "${1:-}" in
  check) check ;;
  start) start "$2" ;;
  stop) stop "$2" ;;
  *) echo "usage: $0 check | start DIR | stop DIR" >&2; exit 2 ;;
esac
