#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: it holds exactly the installed
# files (installed_files.txt, below /usr) owned by root with Debian's modes, its
# dependencies came from the binaries, its one maintainer script is the prerm that ends
# the running kvgammas (executable, naming /usr/bin/kvgamma), its user units name
# /usr/bin, are linked into graphical-session.target.wants and pass systemd-analyze
# verify, and lintian reports no error. Usage: check_package.sh build/kelvo_*.deb
set -euo pipefail
package=$1
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "check_package: $*" >&2
  failures=$((failures + 1))
}

# systemd-analyze verify on the package's user units, their /usr paths pointed into the
# unpacked package so that it finds the programs and manual pages they name. Where it
# cannot run at all, that is said, and nothing counted.
verify_units() {
  if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze: NOT RUN, it is not installed (package systemd)"
    return
  fi
  local dir=$unpacked/verify options=(--user)
  mkdir -p "$dir/runtime"
  # A user manager's runtime directory, which root in a container has none of.
  local -x XDG_RUNTIME_DIR=$dir/runtime MANPATH=$unpacked/usr/share/man
  printf '[Service]\nExecStart=/bin/true\n' >"$dir/kv-probe.service"
  local probe
  if ! probe=$(systemd-analyze verify --man=no "${options[@]}" "$dir/kv-probe.service" 2>&1) ||
     [[ -n "$probe" ]]; then
    echo "systemd-analyze: NOT RUN, it cannot verify even a trivial unit here: $probe"
    return
  fi
  if ! command -v man >/dev/null; then
    echo "systemd-analyze: the units' manual pages not checked, man is not installed"
    options+=(--man=no)
  fi
  local units=()
  for unit in kvgamma.service kelvo2-schedule.service; do
    sed "s|/usr/|$unpacked/usr/|g" "$unpacked$user_units/$unit" >"$dir/$unit"
    units+=("$dir/$unit")
  done
  local report
  if report=$(systemd-analyze verify "${options[@]}" "${units[@]}" 2>&1) && [[ -z "$report" ]]; then
    echo "systemd-analyze: the user units verify"
  else
    fail "systemd-analyze verify reports on the user units:"
    echo "$report" >&2
  fi
}

# Every entry: "mode owner/group path", the leading "." of the paths taken away.
listing=$(dpkg-deb --contents "$package" | awk '{ sub(/^\./, "", $6); print $1, $2, $6 }')

expected_files=$(sed 's|^|/usr/|' "$here/installed_files.txt" | sort)
packaged_files=$(awk '$1 !~ /^d/ { print $3 }' <<<"$listing" | sort)
if [[ "$packaged_files" != "$expected_files" ]]; then
  fail "the package's files differ from installed_files.txt:"
  diff <(echo "$expected_files") <(echo "$packaged_files") >&2 || true
fi
user_units=/usr/lib/systemd/user
wants=$user_units/graphical-session.target.wants
while read -r mode owner path; do
  case "$path" in
    */) want=drwxr-xr-x ;;
    /usr/bin/*) want=-rwxr-xr-x ;;
    $wants/*) want=lrwxrwxrwx ;;
    *) want=-rw-r--r-- ;;
  esac
  [[ "$mode" == "$want" ]] || fail "$path has mode $mode, not $want"
  [[ "$owner" == root/root ]] || fail "$path is owned by $owner"
done <<<"$listing"

depends=$(dpkg-deb --field "$package" Depends)
depended_on=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for needed in libc6 libqt6widgets6 libpng16-16 libx11-6 libxrandr2 libxcb-randr0 libx11-xcb1 \
  libsystemd0 fonts-dejavu-core; do
  grep -qxF "$needed" <<<"$depended_on" || fail "Depends lacks $needed: $depends"
done

control=$(dpkg-deb --ctrl-tarfile "$package" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | xargs)
[[ "$control" == "control md5sums prerm" ]] ||
  fail "control files other than control, md5sums and prerm: $control"
prerm_mode=$(dpkg-deb --ctrl-tarfile "$package" | tar -tv ./prerm | awk '{ print $1 }')
[[ "$prerm_mode" == -rwxr-xr-x ]] || fail "prerm has mode $prerm_mode, not -rwxr-xr-x"
dpkg-deb --info "$package" prerm | grep -qxF 'kvgamma=/usr/bin/kvgamma' ||
  fail "prerm does not end /usr/bin/kvgamma"

# The units: what they start, that every graphical session starts them, and what
# systemd-analyze says of them.
unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$package" "$unpacked"
for unit in kvgamma.service:kvgamma kelvo2-schedule.service:"kelvo2 /TRAY"; do
  file=$unpacked$user_units/${unit%%:*}
  grep -qxF "ExecStart=/usr/bin/${unit#*:}" "$file" || fail "${unit%%:*} does not start /usr/bin/${unit#*:}"
  # A link that resolves inside the package: an absolute one would name a build folder.
  [[ "$(readlink -f "$unpacked$wants/${unit%%:*}")" == "$(readlink -f "$file")" ]] ||
    fail "${unit%%:*} is not started with the graphical session (no link to it in $wants)"
done
verify_units

if lintian_report=$(lintian --display-info --fail-on error "$package"); then
  echo "lintian: no errors${lintian_report:+; it says:}"
else
  fail "lintian reports errors:"
fi
[[ -z "$lintian_report" ]] || echo "$lintian_report"

if ((failures > 0)); then
  echo "check_package: $failures problem(s) with $package" >&2
  exit 1
fi
echo "check_package: $package holds what it should"
