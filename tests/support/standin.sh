#!/usr/bin/env bash
# Starts or stops a throwaway stand-in for a test run: a private PostgreSQL cluster reached only
# through a Unix socket in a folder of its owner's, and the stand-in server with its test controls
# on loopback.
#   standin.sh start DIR SERVER_BINARY    writes DIR/env (the address, keys and connection string)
#   standin.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?state folder}

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

stop() {
    if [ -f "$dir/server.pid" ]; then
        kill "$(cat "$dir/server.pid")" 2>/dev/null || true
        rm -f "$dir/server.pid"
    fi
    if [ -f "$dir/pgdir" ]; then
        local pgdir; pgdir=$(cat "$dir/pgdir")
        if [ -d "$pgdir/data" ]; then as_pg "$pg_bin/pg_ctl" -D "$pgdir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
        rm -rf "$pgdir"
        rm -f "$dir/pgdir"
    fi
}

case "$cmd" in
stop)
    stop
    ;;
start)
    server=${3:?server binary}
    stop
    rm -rf "$dir"
    mkdir -p "$dir/storage"
    # The cluster lives under /tmp so that the postgres user can reach it whatever the build folder is.
    # Its folder (mode 0700) holds the socket: no other account of the machine reaches the cluster,
    # and there is no TCP listener at all.
    pgdir=$(mktemp -d /tmp/norvo-pg.XXXXXX)
    chmod 700 "$pgdir"
    echo "$pgdir" > "$dir/pgdir"
    if [ "$(id -u)" = 0 ]; then chown postgres "$pgdir"; fi
    as_pg "$pg_bin/initdb" -D "$pgdir/data" --auth-local=trust --auth-host=reject -U postgres -E UTF8 --no-sync \
        >"$dir/initdb.log" 2>&1
    printf 'local all all trust\n' | as_pg tee "$pgdir/data/pg_hba.conf" >/dev/null
    pgport=5432
    as_pg "$pg_bin/pg_ctl" -D "$pgdir/data" -l "$pgdir/postgres.log" -w \
        -o "-p $pgport -k $pgdir -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off -c synchronous_commit=off -c full_page_writes=off" \
        start >/dev/null
    conninfo="host=$pgdir port=$pgport user=postgres dbname=postgres"
    secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=' | head -c 48)
    printf '%s' "$secret" > "$dir/jwt-secret"
    chmod 600 "$dir/jwt-secret"
    setsid "$server" --port 0 --port-file "$dir/port" --db "$conninfo" --jwt-secret-file "$dir/jwt-secret" \
        --storage-dir "$dir/storage" --test-controls --auth-rate-limit 1000000 </dev/null >"$dir/server.log" 2>&1 &
    echo $! > "$dir/server.pid"
    for _ in $(seq 1 300); do
        [ -s "$dir/port" ] && break
        if ! kill -0 "$(cat "$dir/server.pid")" 2>/dev/null; then cat "$dir/server.log" >&2; exit 1; fi
        sleep 0.1
    done
    [ -s "$dir/port" ] || { echo "stand-in did not start" >&2; cat "$dir/server.log" >&2; exit 1; }
    port=$(cat "$dir/port")
    {
        echo "NORVO_BACKEND_URL=http://127.0.0.1:$port"
        echo "NORVO_BACKEND_ANON_KEY=$("$server" --print-key anon --jwt-secret-file "$dir/jwt-secret")"
        echo "NORVO_SERVICE_ROLE_KEY=$("$server" --print-key service_role --jwt-secret-file "$dir/jwt-secret")"
        echo "NORVO_JWT_SECRET=$secret"
        echo "NORVO_STANDIN_PGCONN=$conninfo"
        echo "NORVO_STANDIN_DIR=$dir"
        echo "NORVO_STANDIN_SERVER=$server"
    } > "$dir/env"
    echo "stand-in on port $port"
    ;;
*)
    echo "usage: standin.sh start DIR SERVER | stop DIR" >&2
    exit 2
    ;;
esac
