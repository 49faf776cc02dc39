#!/usr/bin/env bash
# Two "machines" on this one: network namespaces marlet-a and marlet-b joined by a veth
# link, with a delay each way where the kernel has netem and a rate limit in any case, so
# that the MPI engine can be run and measured across a network without a second computer.
# Needs root and iproute2.
#
#   tools/netns_cluster.sh up [DELAY [RATE]]  makes the namespaces (DELAY each way, default
#                                             1ms; RATE default 1gbit) and prints the
#                                             engine's command line
#   tools/netns_cluster.sh down         removes them
#
# mpirun runs in marlet-a; it starts the rank of marlet-b through a launcher that enters
# that namespace where mpirun would use ssh. Both see the same files, so the build's path is
# the same on both "machines".
set -euo pipefail
A=marlet-a B=marlet-b
ADDR_A=10.231.0.1 ADDR_B=10.231.0.2
DIR=${TMPDIR:-/tmp}/marlet-netns
ENGINE=${ENGINE:-$(cd "$(dirname "$0")/.." && pwd)/build/mpi/marlet-mpi}

down() {
  ip netns del $A 2>/dev/null || true
  ip netns del $B 2>/dev/null || true
}

case "${1:-}" in
  up)
    delay=${2:-1ms} rate=${3:-1gbit}
    down
    ip netns add $A
    ip netns add $B
    ip link add marlet-va netns $A type veth peer name marlet-vb netns $B
    ip -n $A addr add $ADDR_A/24 dev marlet-va
    ip -n $B addr add $ADDR_B/24 dev marlet-vb
    for ns in $A $B; do ip -n $ns link set lo up; done
    ip -n $A link set marlet-va up
    ip -n $B link set marlet-vb up
    for end in "$A marlet-va" "$B marlet-vb"; do
      set -- $end
      if ! ip netns exec "$1" tc qdisc add dev "$2" root netem delay "$delay" rate "$rate" 2>/dev/null; then
        # A kernel without netem (sch_netem) can still limit the rate.
        ip netns exec "$1" tc qdisc add dev "$2" root tbf rate "$rate" burst 256kb latency 10ms
        echo "no netem in this kernel: the link is limited to $rate but has no added delay" >&2
      fi
    done
    mkdir -p "$DIR"
    # The launcher is called as ssh would be: the host, then the command for its shell.
    cat > "$DIR/launch" <<EOF
#!/bin/sh
host=\$1; shift
case "\$host" in
  $ADDR_A) ns=$A ;;
  $ADDR_B) ns=$B ;;
  *) echo "no namespace for \$host" >&2; exit 1 ;;
esac
exec ip netns exec "\$ns" /bin/sh -c "\$*"
EOF
    chmod +x "$DIR/launch"
    printf '%s slots=1\n%s slots=1\n' $ADDR_A $ADDR_B > "$DIR/hosts"
    echo "ip netns exec $A mpirun --allow-run-as-root --hostfile $DIR/hosts -np 2 --map-by node --bind-to none" \
      "--mca plm_rsh_agent $DIR/launch --mca btl tcp,self --mca btl_tcp_if_include 10.231.0.0/24" \
      "--mca oob_tcp_if_include 10.231.0.0/24 $ENGINE"
    ;;
  down) down ;;
  *) echo "usage: $0 up [DELAY] | down" >&2; exit 2 ;;
esac
