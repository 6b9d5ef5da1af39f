# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the scripts that run the virtual exciter in the background
# (run-demo, pelmar-session); $sim names its binary.
#   start_sim DIR ARGS...  starts it with its outputs in DIR and the extra
#                          arguments; sets $device to its terminal's path
#   stop_sim               stops it, which writes the waterfall (and recording)

sim_pid=
stop_sim() {
    if [ -n "$sim_pid" ] && kill -0 "$sim_pid" 2>/dev/null; then
        kill -TERM "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    sim_pid=
}

# Its first line of output is the device path, which comes once the device
# is ready (and a setup file asked for is written).
start_sim() {
    local out=$1
    shift
    coproc SIM { exec "$sim" --out "$out" "$@" 2>"$out/exciter-sim.err"; }
    sim_pid=$SIM_PID
    if ! IFS= read -r -t 10 device <&"${SIM[0]}"; then
        echo "$(basename "$0"): exciter-sim did not start:" >&2
        cat "$out/exciter-sim.err" >&2
        exit 1
    fi
}
