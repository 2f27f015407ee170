# Sourced by the scripts that run the shipped 32-bit programs: where and how they
# run on this machine. zivo_shipped_mode sets
#   ZIVO_SHIPPED_MODE  native    this kernel runs 32-bit code, and wine32 is here
#                      emulated  it does not; an emulated x86-64 machine runs them
#                                (scripts/ia32-vm.sh)
#                      none      neither: they cannot run here
#   ZIVO_SHIPPED_WHY   the reason for the mode, one line (empty when native)
#   ZIVO_TIME_FACTOR   how much slower the shipped programs run there than here:
#                      10 under software emulation, 2 with KVM, 1 natively;
#                      the shipped tests' time limits and their own waits
#                      (tests/support/test_env.h, Scaled) are multiplied by it
zivo_shipped_mode() {
  local scripts why vm_why
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if why=$("$scripts/ia32-check.sh"); then
    ZIVO_SHIPPED_MODE=native ZIVO_SHIPPED_WHY="" ZIVO_TIME_FACTOR=1
  elif vm_why=$("$scripts/ia32-vm.sh" check); then
    ZIVO_SHIPPED_MODE=emulated ZIVO_TIME_FACTOR=10
    ZIVO_SHIPPED_WHY="$why; they run in an emulated x86-64 machine (QEMU, software emulation)"
    if [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
      ZIVO_TIME_FACTOR=2
      ZIVO_SHIPPED_WHY="$why; they run in a virtual x86-64 machine (QEMU with KVM)"
    fi
  else
    ZIVO_SHIPPED_MODE=none ZIVO_SHIPPED_WHY="$why; no emulated machine either: $vm_why" ZIVO_TIME_FACTOR=1
  fi
}

# For the benchmarks, which measure both builds in one machine: where the shipped
# programs run emulated, runs SCRIPT ARGS... whole in the emulated machine and
# exits with its code; otherwise returns. Either way it says which machine runs
# them (the emulated machine's times are emulation's: RATIOS names what to compare).
zivo_bench_machine() {
  local ratios=$1 scripts
  shift
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if [ -n "${ZIVO_VM:-}" ]; then
    echo "== machine: emulated x86-64 (QEMU, ${ZIVO_VM_ACCEL:-tcg}, $(nproc) CPUs): the times are emulation's, compare $ratios"
    return 0
  fi
  zivo_shipped_mode
  if [ "$ZIVO_SHIPPED_MODE" = emulated ]; then
    echo "== machine: $ZIVO_SHIPPED_WHY"
    exec "$scripts/ia32-vm.sh" run -- "$@"
  fi
  echo "== machine: this one ($(nproc) CPUs, its own kernel)"
}
