# Shared parts of the project's commands. Sourced, not run.
set -euo pipefail

KIVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KIVO_BUILD="${KIVO_BUILD:-$KIVO_ROOT/build}"

KIVO_PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6sql6-mysql libqt6sql6-sqlite libgl-dev
  libssl-dev libqrencode-dev libpcsclite-dev pcscd vsmartcard-vpcd
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  mariadb-server mariadb-client libmariadb-dev
  socat zbar-tools poppler-utils sqlite3 openssl tar fonts-dejavu-core
  qt6-serialport-dev libqt6serialport6
  clang libclang-rt-14-dev
  libxml2-utils
  python3-xlrd python3-olefile
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

kivo_install_packages() {
  local missing=()
  for p in "${KIVO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "== installing: ${missing[*]}"
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # The packaged server must not start on its own; we run private servers only.
    as_root env DEBIAN_FRONTEND=noninteractive RUNLEVEL=1 apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

kivo_build() {
  echo "== building in $KIVO_BUILD"
  cmake -S "$KIVO_ROOT" -B "$KIVO_BUILD" -G Ninja -DCMAKE_BUILD_TYPE="${KIVO_BUILD_TYPE:-Debug}" >/dev/null
  cmake --build "$KIVO_BUILD" -j "${KIVO_JOBS:-$(nproc)}"
}

# kivo_pcscd_start: the smart-card service with the vsmartcard virtual reader (vpcd, configured by its package to
# listen on 127.0.0.1:35963) for the tests' virtual signature card. A pcscd that already runs is used as it is;
# one started here is remembered in KIVO_PCSCD_PID and stopped by kivo_pcscd_stop, which stops nothing else.
KIVO_PCSCD_PID=""
kivo_pcscd_start() {
  if pgrep -x pcscd >/dev/null 2>&1; then
    echo "== pcscd already running"
    return 0
  fi
  echo "== starting pcscd with the virtual reader"
  # started directly (not through a function's subshell), so that its id is the daemon's (or sudo's, which passes
  # the signal on)
  if [ "$(id -u)" -eq 0 ]; then
    /usr/sbin/pcscd --foreground >"$KIVO_BUILD/pcscd.log" 2>&1 &
  else
    sudo /usr/sbin/pcscd --foreground >"$KIVO_BUILD/pcscd.log" 2>&1 &
  fi
  KIVO_PCSCD_PID=$!
  local i
  for i in $(seq 1 50); do
    [ -S /run/pcscd/pcscd.comm ] && return 0
    sleep 0.2
  done
  echo "pcscd did not start:" >&2
  cat "$KIVO_BUILD/pcscd.log" >&2
  return 1
}

kivo_pcscd_stop() {
  if [ -n "$KIVO_PCSCD_PID" ]; then
    kill "$KIVO_PCSCD_PID" 2>/dev/null || true
    wait "$KIVO_PCSCD_PID" 2>/dev/null || true
    KIVO_PCSCD_PID=""
  fi
}

# kivo_db_start <folder> <port>: a private MariaDB server with its own data folder, socket and loopback port.
# Never touches a system server. Creates the user kivo/kivo on 127.0.0.1.
kivo_db_start() {
  local dir="$1" port="$2"
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  local cnf="$dir/my.cnf"
  mkdir -p "$dir/tmp"
  cat >"$cnf" <<CNF
[mysqld]
datadir=$dir/data
socket=$dir/mysqld.sock
port=$port
bind-address=127.0.0.1
pid-file=$dir/mysqld.pid
log-error=$dir/error.log
# its own temporary folder: a starting server clears leftover temporary tables in it
tmpdir=$dir/tmp
lower_case_table_names=1
version=10.11.14-MariaDB
skip-name-resolve
character-set-server=utf8mb4
collation-server=utf8mb4_general_ci
innodb_buffer_pool_size=256M
innodb_flush_log_at_trx_commit=2
max_connections=500
$( [ "$(id -u)" -eq 0 ] && echo "user=root" )
CNF
  if kivo_db_running "$dir"; then
    echo "== database server already running in $dir"
    return 0
  fi
  if [ ! -d "$dir/data/mysql" ]; then
    echo "== initialising data folder $dir/data"
    rm -rf "$dir/data"
    mariadb-install-db --defaults-file="$cnf" --auth-root-authentication-method=socket \
      --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log"; return 1; }
  fi
  echo "== starting private database server on 127.0.0.1:$port"
  setsid /usr/sbin/mariadbd --defaults-file="$cnf" >/dev/null 2>&1 < /dev/null &
  local i
  for i in $(seq 1 60); do
    if mariadb --no-defaults -S "$dir/mysqld.sock" -u"$(id -un)" -e 'SELECT 1' >/dev/null 2>&1; then break; fi
    sleep 0.5
  done
  mariadb --no-defaults -S "$dir/mysqld.sock" -u"$(id -un)" -e "
    CREATE USER IF NOT EXISTS 'kivo'@'127.0.0.1' IDENTIFIED BY 'kivo';
    GRANT ALL ON *.* TO 'kivo'@'127.0.0.1' WITH GRANT OPTION;" || { tail -20 "$dir/error.log"; return 1; }
}

# kivo_db_running <folder>: whether a server of the folder lives (by its command line: a pid file left by a crash
# may name another process now).
kivo_db_running() {
  [ -n "$(kivo_db_pids "$1")" ]
}

# kivo_db_pids <folder>: the ids of the live server processes of the folder (mariadbd with the folder's my.cnf),
# found by their command line, not by the pid file alone: that file goes early in a shutdown, stays after a kill,
# and its number may since belong to another process.
kivo_db_pids() {
  local cnf="--defaults-file=$1/my.cnf" p arg state
  for p in $(pgrep -x mariadbd 2>/dev/null || true); do
    state="$(awk '{print $3}' "/proc/$p/stat" 2>/dev/null || true)"
    [ -n "$state" ] && [ "$state" != Z ] || continue # gone, or exited and not yet reaped
    while IFS= read -r -d '' arg; do
      if [ "$arg" = "$cnf" ]; then echo "$p"; break; fi
    done <"/proc/$p/cmdline" 2>/dev/null || true
  done
}

# kivo_db_stop <folder>: stops the folder's private server and returns once its process has exited, so that a
# server started right after on the same folder does not meet the old one. The server is asked to shut down, given
# KIVO_DB_STOP_SECONDS (60) to finish, then killed; 1 when it still has not exited. Quiet when none runs.
kivo_db_stop() {
  local dir="$1"
  if [ -d "$dir" ]; then dir="$(cd "$dir" && pwd)"; fi
  local pids; pids="$(kivo_db_pids "$dir")"
  if [ -n "$pids" ]; then
    echo "== stopping private database server in $dir"
    # shellcheck disable=SC2086
    kill $pids 2>/dev/null || true
    local killAt=$((SECONDS + ${KIVO_DB_STOP_SECONDS:-60})) giveUpAt=""
    while pids="$(kivo_db_pids "$dir")"; [ -n "$pids" ]; do
      if [ -z "$giveUpAt" ] && [ "$SECONDS" -ge "$killAt" ]; then
        echo "== the database server in $dir did not shut down in time; killed" >&2
        # shellcheck disable=SC2086
        kill -9 $pids 2>/dev/null || true
        giveUpAt=$((SECONDS + 10))
      elif [ -n "$giveUpAt" ] && [ "$SECONDS" -ge "$giveUpAt" ]; then
        echo "the database server in $dir (process $pids) does not end" >&2
        return 1
      fi
      sleep 0.1
    done
  fi
  # a killed server leaves its pid file; once the server is gone it names no process of ours
  rm -f "$dir/mysqld.pid"
}

# kivo_free_port: a TCP port on 127.0.0.1 that nothing listens on now (for a private server of its own).
kivo_free_port() {
  local p _
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 20000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  echo "no free port found" >&2
  return 1
}
