#!/usr/bin/env bash
# Checks that every system header and library a build used comes from a Debian package that
# scripts/packages.txt names, or from one of that package's dependencies. A used machine can hold
# packages installed by hand, which a fresh machine lacks: this names the package to add.
#
# Usage: scripts/check-packages.sh BUILD_DIR [PACKAGE_LIST]
# Exits 0 when everything is covered, 1 when something is not (naming the package to add),
# 2 when it cannot tell (no build, no dpkg).
set -euo pipefail
build=${1:?usage: check-packages.sh BUILD_DIR [PACKAGE_LIST]}
list=${2:-"$(dirname "${BASH_SOURCE[0]}")/packages.txt"}
[ -f "$build/build.ninja" ] || { echo "check-packages: $build has no build.ninja" >&2; exit 2; }
command -v dpkg-query >/dev/null || { echo "check-packages: no dpkg on this machine" >&2; exit 2; }

# Files the build used: headers from the compiler's dependency records, libraries named on link
# lines by path or as -lNAME (looked up where the linker looks).
libdirs=(/usr/lib/x86_64-linux-gnu /usr/lib /lib/x86_64-linux-gnu)
used=$(
  ninja -C "$build" -t deps 2>/dev/null | sed -n 's/^ \+\(\/usr\/[^ ]*\)$/\1/p'
  ninja -C "$build" -t commands 2>/dev/null | tr ' ' '\n' | sed -n 's/^\(\/usr\/.*\.\(so\|a\)\)$/\1/p; s/^-l\([A-Za-z0-9_+.-]*\)$/-l\1/p' |
    sort -u | while read -r item; do
      case "$item" in
        -l*) for dir in "${libdirs[@]}"; do
               for ext in so a; do
                 [ -e "$dir/lib${item#-l}.$ext" ] && { echo "$dir/lib${item#-l}.$ext"; break 2; }
               done
             done ;;
        *) echo "$item" ;;
      esac
    done
)
used=$(sort -u <<<"$used")
[ -n "$used" ] || { echo "check-packages: no system files found in $build (build it first)" >&2; exit 2; }

# The installed packages the list brings: the named ones and, recursively, their Depends and
# Pre-Depends, taken from dpkg's own records (no apt lists needed). An alternative or a virtual
# package counts through whichever installed package satisfies it.
named=$(sed 's/#.*//; s/[[:space:]]//g; /^$/d' "$list" | sort -u)
closure=$(dpkg-query -W -f='${db:Status-Status}\t${Package}\t${Provides}\t${Pre-Depends}, ${Depends}\n' 2>/dev/null |
  awk -F'\t' -v named="$named" '
    function bare(s) { sub(/^ +/, "", s); sub(/[ (:].*$/, "", s); return s }
    $1 == "installed" {
      installed[$2] = 1; deps[$2] = $4
      n = split($3, provides, ","); for (i = 1; i <= n; i++) provider[bare(provides[i])] = $2
    }
    END {
      n = split(named, queue, "\n"); head = 1
      while (head <= n) {
        pkg = queue[head++]
        if (pkg == "" || seen[pkg]) continue
        seen[pkg] = 1; print pkg
        m = split(deps[pkg], groups, ",")
        for (g = 1; g <= m; g++) {
          k = split(groups[g], alternatives, "|")
          for (a = 1; a <= k; a++) {
            name = bare(alternatives[a])
            if (name == "") continue
            if (name in installed) { queue[++n] = name; break }
            if (name in provider) { queue[++n] = provider[name]; break }
          }
        }
      }
    }' | sort -u)

# Packages every Debian system has (essential or required).
base=$(dpkg-query -W -f='${Package} ${Essential} ${Priority}\n' | awk '$2 == "yes" || $3 == "required" { print $1 }' | sort -u)

# The owner of each used file, found by its real path.
owned=$(xargs -r readlink -f <<<"$used" | sort -u | xargs -r dpkg -S 2>/dev/null || true)
missing=0
while read -r owner; do
  [ -n "$owner" ] || continue
  if ! grep -qx "$owner" <<<"$closure" && ! grep -qx "$owner" <<<"$base"; then
    example=$(grep -m1 -E "^([^:]*, )?$owner(:amd64)?[:,]" <<<"$owned" | sed 's/^[^/]*//' || true)
    echo "check-packages: the build used $example from package $owner, which $list does not bring: add $owner to it"
    missing=1
  fi
done < <(sed 's/: \/.*//; s/, /\n/g; s/:amd64//g' <<<"$owned" | sort -u)
[ "$missing" = 0 ] && echo "check-packages: every system header and library the build used comes from $list"
exit "$missing"
