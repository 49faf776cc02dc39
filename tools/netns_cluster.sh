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
# Or N "machines" (2 to 8) on a hub, with a delay that the kernel needs no netem for:
#
#   tools/netns_cluster.sh hub N MS [JITTER]  namespaces marlet-h0 .. marlet-h<N-1>, each with
#                                             a tap device on a VDE switch of its own, joined
#                                             to one VDE hub through a wirefilter that delays
#                                             each packet MS/2 ms (+- JITTER/2): MS one way
#                                             between any two; prints the command line
#   tools/netns_cluster.sh loss PERCENT       drops PERCENT of the packets entering each
#                                             namespace (nftables; 0 takes the rule away)
#   tools/netns_cluster.sh cut I | heal I     cuts marlet-h<I> off the others, or joins it again
#   tools/netns_cluster.sh hub-down           removes them and their switches
#
# The hub needs Debian's vde2 (vde_switch, wirefilter: run directly, not through dpipe, which
# damages packets) and nftables. Nothing leaves these namespaces: the switches talk over
# Unix sockets in $TMPDIR/marlet-hub.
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

# Open MPI's runtime notices a daemon it can no longer reach only through TCP keepalive
# probes: every second, three missed ones end the job (the default would take 8 minutes).
KEEPALIVE="--mca oob_tcp_keepalive_time 1 --mca oob_tcp_keepalive_intvl 1 --mca oob_tcp_keepalive_probes 3"
HUB_DIR=${TMPDIR:-/tmp}/marlet-hub
HUB_NET=10.232.0

hub_down() {
  for f in "$HUB_DIR"/*.pid; do
    [ -f "$f" ] && kill "$(cat "$f")" 2>/dev/null || true
  done
  # And any switch or filter of this hub whose pid file went astray, by its id: they are the
  # ones whose sockets are in this hub's folder.
  for pid in $(ps -eo pid=,args= | awk -v d="$HUB_DIR/" '($2 == "vde_switch" || $2 == "wirefilter") && index($0, d) { print $1 }'); do
    kill "$pid" 2>/dev/null || true
  done
  for i in 0 1 2 3 4 5 6 7; do ip netns del marlet-h$i 2>/dev/null || true; done
  rm -rf "$HUB_DIR"
}

# The rule set of one namespace: what enters from or leaves for an address in the set cut is
# dropped, and the loss command adds a random drop to the chain in.
hub_rules() {
  ip netns exec "$1" nft -f - <<RULES
table inet marlet {
  set cut { type ipv4_addr; }
  chain in { type filter hook input priority 0; policy accept;
    ip saddr @cut drop
  }
  chain out { type filter hook output priority 0; policy accept;
    ip daddr @cut drop
  }
}
RULES
}

case "${1:-}" in
  hub)
    n=${2:?hosts} ms=${3:?one-way delay in ms} jitter=${4:-0}
    [ "$n" -ge 2 ] && [ "$n" -le 8 ] || { echo "2 to 8 hosts" >&2; exit 2; }
    hub_down
    mkdir -p "$HUB_DIR"
    half=$(awk -v m="$ms" 'BEGIN { printf "%g", m / 2 }')
    halfj=$(awk -v j="$jitter" 'BEGIN { printf "%g", j / 2 }')
    vde_switch -x -s "$HUB_DIR/hub" -d -p "$HUB_DIR/hub.pid"
    hosts=
    for i in $(seq 0 $((n - 1))); do
      ns=marlet-h$i
      ip netns add $ns
      ip -n $ns link set lo up
      ip netns exec $ns vde_switch -s "$HUB_DIR/sw$i" -t mtap$i -d -p "$HUB_DIR/sw$i.pid"
      for t in $(seq 50); do ip -n $ns link show mtap$i >/dev/null 2>&1 && break; sleep 0.1; done
      ip -n $ns addr add $HUB_NET.$((i + 1))/24 dev mtap$i
      ip -n $ns link set mtap$i up
      delay=$half
      [ "$halfj" != 0 ] && delay="$half+$halfj"
      wirefilter -v "$HUB_DIR/sw$i:$HUB_DIR/hub" -d "$delay" --daemon --pidfile "$HUB_DIR/wf$i.pid"
      hub_rules $ns
      hosts="$hosts $HUB_NET.$((i + 1))"
    done
    cat > "$HUB_DIR/launch" <<LAUNCH
#!/bin/sh
host=\$1; shift
case "\$host" in
  $HUB_NET.[1-8]) ns=marlet-h\$((\${host##*.} - 1)) ;;
  *) echo "no namespace for \$host" >&2; exit 1 ;;
esac
# Each "machine" keeps its runtime's files apart, as on its own disk: daemons that share a
# folder (and a host name) race to make the same one.
mkdir -p "$HUB_DIR/tmp/\$ns"
export OMPI_MCA_orte_tmpdir_base="$HUB_DIR/tmp/\$ns"
exec ip netns exec "\$ns" /bin/sh -c "\$*"
LAUNCH
    chmod +x "$HUB_DIR/launch"
    for h in $hosts; do echo "$h slots=1"; done > "$HUB_DIR/hosts"
    echo "ip netns exec marlet-h0 mpirun --allow-run-as-root --hostfile $HUB_DIR/hosts -np $n --map-by node" \
      "--bind-to none --mca plm_rsh_agent $HUB_DIR/launch --mca btl tcp,self --mca btl_tcp_if_include $HUB_NET.0/24" \
      "--mca oob_tcp_if_include $HUB_NET.0/24 $KEEPALIVE $ENGINE"
    ;;
  loss)
    p=${2:?percent}
    for ns in $(ip netns list | awk '/^marlet-h/ { print $1 }'); do
      ip netns exec $ns nft flush chain inet marlet in
      ip netns exec $ns nft add rule inet marlet in ip saddr @cut drop
      [ "$p" = 0 ] || ip netns exec $ns nft add rule inet marlet in ip saddr $HUB_NET.0/24 \
        numgen random mod 1000 \< "$(awk -v p="$p" 'BEGIN { printf "%d", p * 10 }')" drop
    done
    ;;
  cut|heal)
    i=${2:?host} op=add
    [ "$1" = heal ] && op=delete
    for ns in $(ip netns list | awk '/^marlet-h/ { print $1 }'); do
      if [ $ns = marlet-h$i ]; then
        for j in 1 2 3 4 5 6 7 8; do
          [ $j = $((i + 1)) ] || ip netns exec $ns nft $op element inet marlet cut "{ $HUB_NET.$j }" 2>/dev/null || true
        done
      else
        ip netns exec $ns nft $op element inet marlet cut "{ $HUB_NET.$((i + 1)) }" 2>/dev/null || true
      fi
    done
    ;;
  hub-down) hub_down ;;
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
      "--mca oob_tcp_if_include 10.231.0.0/24 $KEEPALIVE $ENGINE"
    ;;
  down) down ;;
  *) echo "usage: $0 up [DELAY [RATE]] | down | hub N MS [JITTER] | loss PERCENT | cut I | heal I | hub-down" >&2; exit 2 ;;
esac
