#!/bin/sh
# A throwaway PostgreSQL server for the record database tests: listening on
# a Unix socket in DIR only (no TCP), user "tessary" trusted, data in DIR.
#   postgres_fixture.sh start|stop|pause|resume DIR PORT
# start makes and starts it, stop ends it and removes DIR; pause and resume
# stop and start the same server (the server going away between chips).
# Each step gives up after 30 seconds. As root the server runs as the
# "postgres" user, since PostgreSQL refuses to run as root.
set -eu
action=$1
dir=$2
port=$3

bin=$(pg_config --bindir 2>/dev/null || true)
if [ -z "$bin" ] || [ ! -x "$bin/pg_ctl" ]; then
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
fi
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "postgres_fixture: no PostgreSQL server found (Debian package postgresql)" >&2
  exit 1
fi

as_server() {
  if [ "$(id -u)" = 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

pg_ctl_start() {
  as_server timeout 30 "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-k $dir -p $port -c listen_addresses= -c fsync=off" start >/dev/null
}

case "$action" in
  start)
    rm -rf "$dir"
    mkdir -p "$dir"
    if [ "$(id -u)" = 0 ]; then chown postgres "$dir"; fi
    as_server timeout 30 "$bin/initdb" -D "$dir/data" -A trust -U tessary --no-sync >/dev/null
    pg_ctl_start
    ;;
  pause)
    as_server timeout 30 "$bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null
    ;;
  resume)
    pg_ctl_start
    ;;
  stop)
    as_server timeout 30 "$bin/pg_ctl" -D "$dir/data" -m immediate -w -t 30 stop >/dev/null 2>&1 || true
    rm -rf "$dir"
    ;;
  *)
    echo "postgres_fixture: start, stop, pause or resume" >&2
    exit 64
    ;;
esac
