#!/usr/bin/env bash
# Starts or stops the throwaway stand-ins of a test run: one private PostgreSQL cluster, reached
# only through a Unix socket in a folder of its owner's, holding a database per stand-in, and as
# many stand-in servers with their test controls on loopback, so that test cases run side by
# side, each on a stand-in of its own.
#   standin.sh start DIR SERVER_BINARY [COUNT]
#       writes DIR/env-1 .. DIR/env-COUNT (address, keys and connection string of each) and
#       DIR/env (the first one's)
#   standin.sh stop DIR
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?state folder}

pg_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
as_pg() { if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

stop() {
    local pidfile
    for pidfile in "$dir"/server*.pid; do
        [ -f "$pidfile" ] || continue
        kill "$(cat "$pidfile")" 2>/dev/null || true
        rm -f "$pidfile"
    done
    if [ -f "$dir/pgdir" ]; then
        local pgdir; pgdir=$(cat "$dir/pgdir")
        if [ -d "$pgdir/data" ]; then as_pg "$pg_bin/pg_ctl" -D "$pgdir/data" -m immediate -w stop >/dev/null 2>&1 || true; fi
        rm -rf "$pgdir"
        rm -f "$dir/pgdir"
    fi
}

# Starts stand-in number $1 on database $2 and waits until it serves.
start_server() {
    local n=$1 db=$2 sdir="$dir/$1"
    mkdir -p "$sdir/storage"
    cp -p "$dir/jwt-secret" "$sdir/jwt-secret"
    setsid "$server" --port 0 --port-file "$sdir/port" --db "$conninfo dbname=$db" --jwt-secret-file "$sdir/jwt-secret" \
        --storage-dir "$sdir/storage" --test-controls --auth-rate-limit 1000000 --db-pool-size 4 \
        </dev/null >"$sdir/server.log" 2>&1 &
    echo $! > "$dir/server-$n.pid"
    echo $! > "$sdir/server.pid.txt"
}

wait_server() {
    local n=$1 sdir="$dir/$1"
    for _ in $(seq 1 600); do
        [ -s "$sdir/port" ] && return 0
        if ! kill -0 "$(cat "$dir/server-$n.pid")" 2>/dev/null; then cat "$sdir/server.log" >&2; return 1; fi
        sleep 0.1
    done
    echo "stand-in $n did not start" >&2; cat "$sdir/server.log" >&2; return 1
}

write_env() {
    local n=$1 db=$2 sdir="$dir/$1"
    local port; port=$(cat "$sdir/port")
    {
        echo "NORVO_BACKEND_URL=http://127.0.0.1:$port"
        echo "NORVO_MEDIA_SERVICE_URL=http://127.0.0.1:$port/media/v1"
        echo "NORVO_BACKEND_ANON_KEY=$anon_key"
        echo "NORVO_SERVICE_ROLE_KEY=$service_key"
        echo "NORVO_JWT_SECRET=$secret"
        echo "NORVO_STANDIN_PGCONN=$conninfo dbname=$db"
        echo "NORVO_STANDIN_DIR=$sdir"
        echo "NORVO_STANDIN_SERVER=$server"
    } > "$dir/env-$n"
}

case "$cmd" in
stop)
    stop
    ;;
start)
    server=${3:?server binary}
    count=${4:-1}
    stop
    rm -rf "$dir"
    mkdir -p "$dir"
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
        -o "-p $pgport -k $pgdir -c listen_addresses='' -c unix_socket_permissions=0700 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=$(( 100 + 12 * count ))" \
        start >/dev/null
    conninfo="host=$pgdir port=$pgport user=postgres"
    secret=$(head -c 48 /dev/urandom | base64 | tr -d '\n/+=' | head -c 48)
    printf '%s' "$secret" > "$dir/jwt-secret"
    chmod 600 "$dir/jwt-secret"
    anon_key=$("$server" --print-key anon --jwt-secret-file "$dir/jwt-secret")
    service_key=$("$server" --print-key service_role --jwt-secret-file "$dir/jwt-secret")
    for n in $(seq 2 "$count"); do
        as_pg "$pg_bin/psql" -q -h "$pgdir" -p "$pgport" -U postgres -d postgres -c "CREATE DATABASE norvo_$n" >/dev/null
    done
    db_of() { if [ "$1" = 1 ]; then echo postgres; else echo "norvo_$1"; fi; }
    # The first server creates the cluster-wide roles; the others then apply the schema side by side.
    start_server 1 "$(db_of 1)"
    wait_server 1
    for n in $(seq 2 "$count"); do start_server "$n" "$(db_of "$n")"; done
    for n in $(seq 1 "$count"); do wait_server "$n"; write_env "$n" "$(db_of "$n")"; done
    cp "$dir/env-1" "$dir/env"
    echo "$count stand-ins, the first on port $(cat "$dir/1/port")"
    ;;
*)
    echo "usage: standin.sh start DIR SERVER | stop DIR" >&2
    exit 2
    ;;
esac
