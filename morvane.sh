#!/usr/bin/env bash
# Morvane's one entry point: installs what is missing, builds, and runs the program, the tests
# or the benchmarks, renders the README's screenshots, or fuzzes.
#   ./morvane.sh run | test | bench | build | screenshots | fuzz [SECONDS]
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
build="${MORVANE_BUILD_DIR:-$root/build}"

packages=(
    build-essential cmake ninja-build ccache pkg-config
    qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6opengl6-dev
    qt6-webengine-dev qt6-webengine-dev-tools qt6-multimedia-dev
    libgl-dev fonts-noto-cjk xvfb xauth
    qt6-translations-l10n libgumbo-dev libopencc-dev libsodium-dev libsqlite3-dev zlib1g-dev
    libqt6sql6-psql postgresql mdbtools-dev mdbtools
    wordpress mariadb-server php-cli php-mysql php-xml curl
)
# Only for ./morvane.sh fuzz: clang and its libFuzzer runtime.
fuzz_packages=(clang libclang-rt-14-dev)

# install_missing [EXTRA_PACKAGE...]: the packages above and the extra ones, when not installed.
install_missing() {
    local missing=()
    for p in "${packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}

configure_and_build() {
    local launcher=()
    command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    if [ ! -f "$build/build.ninja" ]; then
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
    fi
    cmake --build "$build" "$@"
}

web_engine_env() {
    # The web engine refuses to run as root unless its sandbox is off.
    [ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
    export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}"
}

# Real servers for the tests (PostgreSQL, WordPress, ...): every scripts/test-services/NAME.sh is
# sourced in turn. Each starts its server on 127.0.0.1 below "$services_dir/NAME", exports what
# the tests read (PGHOST, ...), and pushes the command that stops it onto service_stops, which
# runs when the script exits, whatever happens. A server that cannot be started fails the run.
service_stops=()
services_dir=""
stop_test_services() {
    local i
    for ((i = ${#service_stops[@]} - 1; i >= 0; i--)); do
        eval "${service_stops[$i]}" || true
    done
    [ -n "$services_dir" ] && rm -rf "$services_dir"
    return 0
}
start_test_services() {
    services_dir=$(mktemp -d /tmp/morvane-services.XXXXXX)
    chmod 755 "$services_dir"
    trap stop_test_services EXIT
    local s
    for s in "$root"/scripts/test-services/*.sh; do
        [ -f "$s" ] || continue
        # With names given, only those servers start.
        if [ $# -gt 0 ] && [[ " $* " != *" $(basename "$s" .sh) "* ]]; then
            continue
        fi
        # shellcheck source=/dev/null
        source "$s"
    done
}

cmd="${1:-run}"
shift || true
case "$cmd" in
run)
    install_missing
    configure_and_build
    web_engine_env
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
        echo "No display found; starting under xvfb-run." >&2
        exec xvfb-run -a "$build/stage/Morvane" "$@"
    fi
    exec "$build/stage/Morvane" "$@"
    ;;
test)
    install_missing
    configure_and_build
    # Every benchmark is built too (not run), so a change that breaks one fails here. The fuzz
    # harnesses are part of the normal build: each runs its seed corpus once as a test.
    configure_and_build --target benchmarks fuzzers
    web_engine_env
    export QT_QPA_PLATFORM=offscreen
    start_test_services
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
    ;;
bench)
    install_missing
    configure_and_build --target benchmarks
    web_engine_env
    # Benchmarks against real servers need them too: the queue's PostgreSQL figures, the
    # publishing figures against WordPress.
    start_test_services
    failed=()
    for b in "$build"/bench/bench_*; do
        # Only executable files: the build tree also holds bench_*_autogen folders.
        [ -f "$b" ] && [ -x "$b" ] || continue
        echo "== $(basename "$b")"
        QT_QPA_PLATFORM=offscreen "$b" "$@" || failed+=("$(basename "$b")")
    done
    if [ ${#failed[@]} -ne 0 ]; then
        echo "Failed benchmarks: ${failed[*]}" >&2
        exit 1
    fi
    ;;
build)
    install_missing
    configure_and_build "$@"
    ;;
screenshots)
    # The README's pictures of the main windows, rendered headless against a local fixture site.
    install_missing
    configure_and_build --target morvane_screenshots
    web_engine_env
    QT_QPA_PLATFORM=offscreen "$build/tests/screenshots/morvane_screenshots" "$root/docs/screenshots"
    ;;
fuzz)
    # The libFuzzer harnesses under fuzz/, built with clang, AddressSanitizer and
    # UndefinedBehaviorSanitizer in a build folder of their own, each run for SECONDS (default 60)
    # from its seed corpus. Fails when one of them finds a fault.
    install_missing "${fuzz_packages[@]}"
    seconds="${1:-60}"
    fuzz_build="${MORVANE_FUZZ_BUILD_DIR:-$root/build-fuzz}"
    cxx=$(command -v clang++ || command -v clang++-14 || true)
    if [ -z "$cxx" ]; then
        echo "fuzz: clang++ is not installed (packages: ${fuzz_packages[*]})" >&2
        exit 1
    fi
    if [ ! -f "$fuzz_build/build.ninja" ]; then
        launcher=()
        command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
            -DMORVANE_FUZZ=ON -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" >/dev/null
    fi
    cmake --build "$fuzz_build" --target fuzzers
    failed=()
    for source in "$root"/fuzz/fuzz_*.cpp; do
        name=$(basename "$source" .cpp)
        # New inputs go to the build folder; the seed corpus in the repository stays small.
        mkdir -p "$fuzz_build/corpus/$name" "$fuzz_build/artifacts"
        echo "== $name: $seconds s"
        if ! "$fuzz_build/fuzz/$name" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
            -print_final_stats=1 -artifact_prefix="$fuzz_build/artifacts/$name-" \
            "$fuzz_build/corpus/$name" "$root/fuzz/corpus/$name"; then
            failed+=("$name")
        fi
    done
    if [ ${#failed[@]} -ne 0 ]; then
        echo "Failed harnesses: ${failed[*]} (inputs in $fuzz_build/artifacts)" >&2
        exit 1
    fi
    ;;
*)
    echo "usage: $0 run|test|bench|build|screenshots|fuzz [SECONDS]" >&2
    exit 2
    ;;
esac
