#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh built: it holds exactly the installed
# files (installed_files.txt, below /usr) owned by root with Debian's modes, its
# dependencies came from the binaries, it has no maintainer scripts, its user units name
# /usr/bin, and lintian reports no error. Usage: check_package.sh build/kelvo_*.deb
set -euo pipefail
package=$1
here=$(cd "$(dirname "$0")" && pwd)
failures=0
fail() {
  echo "check_package: $*" >&2
  failures=$((failures + 1))
}

# Every entry: "mode owner/group path", the leading "." of the paths taken away.
listing=$(dpkg-deb --contents "$package" | awk '{ sub(/^\./, "", $6); print $1, $2, $6 }')

expected_files=$(sed 's|^|/usr/|' "$here/installed_files.txt" | sort)
packaged_files=$(awk '$1 !~ /^d/ { print $3 }' <<<"$listing" | sort)
if [[ "$packaged_files" != "$expected_files" ]]; then
  fail "the package's files differ from installed_files.txt:"
  diff <(echo "$expected_files") <(echo "$packaged_files") >&2 || true
fi
while read -r mode owner path; do
  case "$path" in
    */) want=drwxr-xr-x ;;
    /usr/bin/*) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [[ "$mode" == "$want" ]] || fail "$path has mode $mode, not $want"
  [[ "$owner" == root/root ]] || fail "$path is owned by $owner"
done <<<"$listing"

depends=$(dpkg-deb --field "$package" Depends)
depended_on=$(tr ',|' '\n\n' <<<"$depends" | awk '{ print $1 }')
for needed in libc6 libqt6widgets6 libpng16-16 libx11-6 libxrandr2 fonts-dejavu-core; do
  grep -qxF "$needed" <<<"$depended_on" || fail "Depends lacks $needed: $depends"
done

control=$(dpkg-deb --ctrl-tarfile "$package" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | xargs)
[[ "$control" == "control md5sums" ]] || fail "control files other than control and md5sums: $control"

for unit in kvgamma.service:kvgamma kelvo2-schedule.service:"kelvo2 /APPLY"; do
  text=$(dpkg-deb --fsys-tarfile "$package" | tar -xO "./usr/lib/systemd/user/${unit%%:*}")
  grep -qxF "ExecStart=/usr/bin/${unit#*:}" <<<"$text" || fail "${unit%%:*} does not start /usr/bin/${unit#*:}"
done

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
