#!/usr/bin/env bash
# Installs the build into a temporary prefix and builds the Debian package,
# and checks that both hold the program directory, the links in bin/, the
# desktop entry, the icon and the file type. Fails loudly, naming each file
# that is missing. Usage: scripts/check-package.sh [BUILD_DIR] (default build/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
work=$(mktemp -d)
program_pid=
cleanup() {
  if [[ -n $program_pid ]]; then kill "$program_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
fail() { echo "check-package: $*" >&2; failures=$((failures + 1)); }

# What both the installed tree and the package must hold, relative to the prefix.
programs=(vorn-transfer vorn-tools)
# vorn-dnc, once the build makes it, goes along.
if find "$build" -name vorn-dnc -type f -perm -u+x -not -path '*/CMakeFiles/*' -not -path '*/_CPack_Packages/*' \
  | grep -q .; then
  programs+=(vorn-dnc)
fi
expected=()
for p in "${programs[@]}"; do expected+=("lib/vorn-transfer/$p"); done
for lang in EN ES PT-BR; do expected+=("lib/vorn-transfer/Help/$lang/func03.html"); done
expected+=(
  lib/vorn-transfer/defaults/VORNTransfer.ini
  lib/vorn-transfer/defaults/VORNEditCNC.ini
  share/applications/vorn-transfer.desktop
  share/icons/hicolor/scalable/apps/vorn-transfer.svg
  share/mime/packages/vorn-transfer.xml
)

echo "== cmake --install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in "${expected[@]}"; do
  [[ -f $prefix/$f ]] || fail "installed tree lacks $f"
done
for p in "${programs[@]}"; do
  link=$prefix/bin/$p
  if [[ ! -L $link ]]; then
    fail "installed tree lacks the link bin/$p"
  elif [[ $(readlink "$link") != "../lib/vorn-transfer/$p" || ! -x $link ]]; then
    fail "bin/$p points to $(readlink "$link"), not ../lib/vorn-transfer/$p"
  fi
done
grep -q '<svg' "$prefix/share/icons/hicolor/scalable/apps/vorn-transfer.svg" || fail "the icon is no SVG picture"

echo "== desktop-file-validate"
if ! desktop-file-validate "$prefix/share/applications/vorn-transfer.desktop"; then
  fail "the desktop entry does not validate"
fi
echo "== update-mime-database"
mkdir -p "$work/data"
cp -r "$prefix/share/mime" "$work/data/mime"
if ! XDG_DATA_HOME=$work/data update-mime-database "$work/data/mime" \
  || [[ ! -f $work/data/mime/text/x-cnc-program.xml ]]; then
  fail "the file type package does not register text/x-cnc-program"
fi

# Starts a program (the command line after $1) without a display, waits until
# the check $1 holds (the program has made its register and noted it in its
# settings, at start-up) or the program has ended, and stops it.
start_until() {
  local check=$1
  shift
  QT_QPA_PLATFORM=offscreen "$@" >"$work/program.log" 2>&1 &
  program_pid=$!
  for _ in $(seq 600); do
    "$check" && break
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$program_pid" 2>/dev/null || true
  wait "$program_pid" 2>/dev/null || true
  program_pid=
  "$check" || cat "$work/program.log" >&2
}
# Whether the settings folder $settings holds the register and names it.
settings=
register_noted() { grep -qF "VALUE=$settings/VORNMachines.db" "$settings/VORNTransfer.ini" 2>/dev/null; }

echo "== the installed program finds its directory through bin/"
"$prefix/bin/vorn-tools" --help >/dev/null || fail "bin/vorn-tools does not run"
# A writable program directory keeps the settings and the register next to the
# executable: on its first start the program copies the defaults there.
settings=$prefix/lib/vorn-transfer
start_until register_noted env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" "$prefix/bin/vorn-transfer"
for f in VORNTransfer.ini VORNEditCNC.ini VORNMachines.db; do
  [[ -f $settings/$f ]] || fail "the started program made no lib/vorn-transfer/$f"
done
register_noted || fail "the started program did not note its register in lib/vorn-transfer/VORNTransfer.ini"
[[ ! -e $work/home/.config/vorn-transfer ]] || fail "the started program wrote into the user's folder"
for f in "$prefix"/bin/*; do
  case $(basename "$f") in vorn-*) ;; *) fail "the started program wrote bin/$(basename "$f")" ;; esac
done

echo "== cpack -G DEB"
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$(ls -t "$build"/vorn-transfer_*.deb 2>/dev/null | head -1)
if [[ -z $deb ]]; then
  fail "cpack made no vorn-transfer_*.deb in $build"
else
  echo "$deb"
  dpkg-deb --field "$deb" Package Version Architecture Depends
  dpkg-deb --contents "$deb" >"$work/contents"
  grep -v -e '/$' -e '/Help/' "$work/contents"
  echo "... and $(grep -c '/Help/.*\.html$' "$work/contents") help pages under ./usr/lib/vorn-transfer/Help/"
  for f in "${expected[@]}"; do
    grep -q " \./usr/$f\$" "$work/contents" || fail "the package lacks /usr/$f"
  done
  for p in "${programs[@]}"; do
    grep -q " \./usr/bin/$p -> \.\./lib/vorn-transfer/$p\$" "$work/contents" || fail "the package lacks the link /usr/bin/$p"
  done
  # The packaged program, in a program directory its user cannot write (as
  # under /usr): the settings and the register go to the user's own folder.
  echo "== the packaged program, run by a user who cannot write its directory"
  chmod 755 "$work"
  mkdir -p "$work/deb" "$work/user"
  dpkg-deb -x "$deb" "$work/deb"
  run_as=()
  if [[ $(id -u) -eq 0 ]]; then
    chown nobody "$work/user"
    run_as=(runuser -u nobody --)
  else
    chmod a-w "$work/deb/usr/lib/vorn-transfer"
  fi
  settings=$work/user/.config/vorn-transfer
  start_until register_noted \
    "${run_as[@]}" env HOME="$work/user" XDG_CONFIG_HOME= "$work/deb/usr/bin/vorn-transfer"
  for f in VORNTransfer.ini VORNEditCNC.ini VORNMachines.db; do
    [[ -f $settings/$f ]] || fail "the packaged program made no ~/.config/vorn-transfer/$f"
  done
  register_noted || fail "the packaged program did not note its register in ~/.config/vorn-transfer/VORNTransfer.ini"
  leftovers=$(ls "$work/deb/usr/lib/vorn-transfer" | grep -vx -e Help -e defaults -e 'vorn-[a-z]*' || true)
  [[ -z $leftovers ]] || fail "the packaged program wrote into its program directory: $leftovers"
  chmod -R u+w "$work/deb"

  depends=$(dpkg-deb --field "$deb" Depends)
  for d in libqt6widgets6 libqt6sql6-sqlite libqt6serialport6 libqt6svg6 libqscintilla2-qt6-15 libcurl4 \
    fonts-dejavu-core adwaita-icon-theme; do
    [[ ,$depends, =~ [,\ ]$d[\ ,\(] ]] || fail "the package does not depend on $d"
  done
fi

if ((failures > 0)); then
  echo "check-package: $failures problem(s)" >&2
  exit 1
fi
echo "check-package: the installed tree and the package are complete"
