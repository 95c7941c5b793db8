# A throwaway PostgreSQL for the tests: a new cluster in "$services_dir/postgresql", started on
# 127.0.0.1 with a free port and its socket in that folder, fsync off. Run as the postgres user
# when this script runs as root (initdb refuses root). Exports PGHOST, PGPORT and PGUSER; the
# tests make a database of their own in it and drop it again.
# shellcheck shell=bash

pg_bin=""
for candidate in /usr/lib/postgresql/*/bin; do
    [ -x "$candidate/pg_ctl" ] && pg_bin="$candidate"
done
if [ -z "$pg_bin" ]; then
    echo "postgresql: pg_ctl not found (install the postgresql package)" >&2
    exit 1
fi

pg_dir="$services_dir/postgresql"
mkdir -p "$pg_dir"
pg_as=()
pg_user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    pg_user=postgres
    chown postgres: "$pg_dir"
    pg_as=(runuser -u postgres --)
fi

# A port nothing answers on.
pg_port=""
for _ in $(seq 50); do
    candidate=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        pg_port=$candidate
        break
    fi
done
if [ -z "$pg_port" ]; then
    echo "postgresql: no free port found" >&2
    exit 1
fi

if ! "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U "$pg_user" -A trust -E UTF8 \
        --locale=C.UTF-8 >"$pg_dir/initdb.log" 2>&1; then
    echo "postgresql: initdb failed:" >&2
    cat "$pg_dir/initdb.log" >&2
    exit 1
fi
# One role must give a password, so that the tests can see a wrong or missing one refused.
{ echo "host all morvane_password_test 127.0.0.1/32 scram-sha-256"; cat "$pg_dir/data/pg_hba.conf"; } \
    >"$pg_dir/pg_hba.conf.new"
"${pg_as[@]}" cp "$pg_dir/pg_hba.conf.new" "$pg_dir/data/pg_hba.conf"
if ! "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
        -o "-c listen_addresses=127.0.0.1 -p $pg_port -k $pg_dir -c fsync=off \
-c synchronous_commit=off -c full_page_writes=off -c max_connections=200" start >/dev/null; then
    echo "postgresql: the server did not start:" >&2
    cat "$pg_dir/server.log" >&2
    exit 1
fi
service_stops+=("${pg_as[*]} '$pg_bin/pg_ctl' -D '$pg_dir/data' -m immediate stop >/dev/null 2>&1")

export PGHOST=127.0.0.1 PGPORT="$pg_port" PGUSER="$pg_user"
unset PGPASSWORD PGDATABASE
echo "postgresql: running on 127.0.0.1:$pg_port as $pg_user"
