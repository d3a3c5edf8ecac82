# Sourced by run.sh and test.sh: make sure every package in scripts/packages.txt is installed.
# As root it installs what is missing with apt-get; otherwise it prints the command to run and fails.

project_missing_packages() {
  local list="$1" pkg missing=()
  while read -r pkg; do
    pkg="${pkg%%#*}"
    pkg="${pkg//[[:space:]]/}"
    [ -n "$pkg" ] || continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$list"
  printf '%s\n' "${missing[@]}"
}

project_setup() {
  local root="$1"
  local missing
  missing=$(project_missing_packages "$root/scripts/packages.txt" | tr '\n' ' ')
  missing="${missing% }"
  [ -n "$missing" ] || return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing. Install them, then run this again:" >&2
    echo "  sudo apt-get install -y $missing" >&2
    return 1
  fi
  echo "Installing missing packages: $missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq || return 1
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing || return 1
}
