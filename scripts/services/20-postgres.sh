# Sourced by scripts/lib/test-session: a throw-away PostgreSQL cluster for the server tests, run by
# an unprivileged user on a unix socket in the runtime folder. Exports QUILLORA_TEST_POSTGRES_URL
# (the URL of an empty database whose user may create further databases).
pg_bin=/usr/lib/postgresql/15/bin
if [ -x "$pg_bin/initdb" ]; then
  pg_dir="$QUILLORA_TEST_RUNTIME/postgres"
  mkdir -p "$pg_dir"
  pg_as=()
  if [ "$(id -u)" -eq 0 ]; then
    # initdb refuses to run as root: the cluster belongs to Debian's postgres user.
    chmod o+x "$QUILLORA_TEST_RUNTIME"
    chown postgres: "$pg_dir"
    pg_as=(runuser -u postgres --)
  fi
  "${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U quillora -A trust -E UTF8 --no-locale \
    >"$pg_dir/initdb.log" 2>&1
  "${pg_as[@]}" "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 60 \
    -o "-c listen_addresses='' -k $pg_dir -c max_connections=400 -c fsync=off" start >/dev/null
  on_exit "${pg_as[*]} $pg_bin/pg_ctl -D '$pg_dir/data' -m immediate stop"
  "${pg_as[@]}" "$pg_bin/createdb" -h "$pg_dir" -U quillora quillora
  QUILLORA_TEST_POSTGRES_URL="postgresql://quillora@$(printf %s "$pg_dir" | sed 's|/|%2F|g')/quillora"
  export QUILLORA_TEST_POSTGRES_URL
fi
