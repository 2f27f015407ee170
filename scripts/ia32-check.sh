#!/usr/bin/env bash
# Tells whether this machine runs the shipped 32-bit programs. Prints nothing and
# exits 0 when it can; otherwise prints the reason in one line and exits 1.
#   scripts/ia32-check.sh kernel   the kernel runs 32-bit x86 code (set-up asks this
#                                  before installing wine32)
#   scripts/ia32-check.sh          the kernel, and Wine's 32-bit loader is installed
# The kernel is asked by running a 32-bit program, not by reading names: a
# hand-made 126-byte i386 ELF that writes a token and exits with 42 through the
# 32-bit system-call gate. A kernel without IA-32 emulation refuses it (ENOEXEC).
set -u
what=${1:-all}

probe=$(mktemp "${TMPDIR:-/tmp}/ia32-probe.XXXXXX")
trap 'rm -f "$probe"' EXIT
# ELF header, one PT_LOAD at 0x08048000 (file offset 0, 126 bytes, R+X), code at 84:
#   mov eax,4; mov ebx,1; mov ecx,msg; mov edx,8; int 0x80   (write "ia32-ok\n")
#   mov eax,1; mov ebx,42; int 0x80                           (exit 42)
printf '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'\
'\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00'\
'\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00'\
'\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08'\
'\x7e\x00\x00\x00\x7e\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00'\
'\xb8\x04\x00\x00\x00\xbb\x01\x00\x00\x00\xb9\x76\x80\x04\x08\xba\x08\x00\x00\x00\xcd\x80'\
'\xb8\x01\x00\x00\x00\xbb\x2a\x00\x00\x00\xcd\x80'\
'ia32-ok\n' >"$probe"
chmod +x "$probe"
out=$("$probe" 2>/dev/null)
rc=$?
if [ "$rc" -ne 42 ] || [ "$out" != "ia32-ok" ]; then
  case $rc in
    126) why="it refused a 32-bit probe program (exec format error)" ;;
    *) why="a 32-bit probe program ended with $rc${out:+ and wrote \"$out\"}" ;;
  esac
  echo "this kernel runs no 32-bit x86 programs: $why"
  exit 1
fi
[ "$what" = kernel ] && exit 0

if [ ! -x /usr/lib/wine/wine ]; then
  echo "Wine's 32-bit loader (/usr/lib/wine/wine, package wine32:i386) is not installed; scripts/setup.sh installs it"
  exit 1
fi
if ! ver=$(/usr/lib/wine/wine --version 2>&1); then
  echo "Wine's 32-bit loader does not start: $ver"
  exit 1
fi
exit 0
