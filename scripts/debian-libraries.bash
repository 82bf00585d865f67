# Sourced by the scripts that build libraries from Debian's own source packages
# (build-linux-libs, build-web, build-windows): fetching the sources, building CMake projects,
# and the store of finished builds kept outside the checkout, so that a fresh clone finds them.
#
# The sourcing script sets, before calling these functions:
#   tool      its name, for messages
#   what      what is built, for messages ("the libraries for Windows")
#   store     the store's folder ($MORVI_CACHE_DIR/<kind>-deps)
#   key       the hash of the versions and of how they are built
#   sources   ("name version" ...): the source packages
#   recipes   ("name: options" ...): how each is built
#   cmake_args the options every CMake project of the kind is configured with
#   nice_level the niceness of the builds
# and defines build_dependencies, which builds into $work/prefix (see use_store).
# shellcheck disable=SC2154 # those variables

# ---- deb-src: apt-get source needs an entry for the archive's sources. It is derived from the
# machine's own entries for binary packages (the same archive, suites and components), so that no
# archive is named here, and kept in a file of its own that every kind of build shares.
deb_src_file=/etc/apt/sources.list.d/morvi-build-windows-src
add_deb_src() {
  local made=0
  if [ ! -e "$deb_src_file.sources" ]; then
    # deb822 files: every stanza whose Types include "deb", with Types "deb-src".
    local stanzas
    stanzas=$(for f in /etc/apt/sources.list.d/*.sources; do
        [ -e "$f" ] && [ "$f" != "$deb_src_file.sources" ] && cat "$f" && echo
      done | awk '
        function flush() {
          if (stanza != "" && deb && enabled) printf "%s\n", stanza
          stanza = ""; deb = 0; enabled = 1
        }
        BEGIN { enabled = 1 }
        /^[ \t]*$/ { flush(); next }
        /^#/ { next }
        tolower($1) == "types:" {
          for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1
          stanza = stanza "Types: deb-src\n"; next
        }
        tolower($1) == "enabled:" && tolower($2) == "no" { enabled = 0 }
        { stanza = stanza $0 "\n" }
        END { flush() }')
    if [ -n "$stanzas" ]; then
      printf '%s\n' "$stanzas" >"$deb_src_file.sources"
      made=1
    fi
  fi
  if [ ! -e "$deb_src_file.list" ]; then
    # One-line entries in sources.list and *.list: "deb ..." becomes "deb-src ...".
    local lines
    lines=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -n 's/^[ \t]*deb[ \t]\+/deb-src /p' || true)
    if [ -n "$lines" ]; then
      printf '%s\n' "$lines" >"$deb_src_file.list"
      made=1
    fi
  fi
  if [ $made -eq 1 ]; then
    echo "== added deb-src entries for the machine's archive: $deb_src_file.*"
    apt-get update -qq
  fi
}

# The options a recipe gives its library.
recipe_of() {
  local r
  for r in "${recipes[@]}"; do
    [ "${r%%:*}" = "$1" ] && { printf '%s' "${r#*: }"; return; }
  done
}

# Makes $work, a new folder of the store, and fetches every source package into $work/src.
start_work() {
  echo "== $what (once per machine; kept in $store)"
  work=$(mktemp -d "$store/$key.XXXXXX")
  chmod 755 "$work"
  work_prefix=$work/prefix
  mkdir -p "$work/src" "$work/log" "$work_prefix/lib" "$work_prefix/include"
  if ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Version:'; then
    if [ "$(id -u)" -ne 0 ]; then
      echo "$tool: apt has no entries for Debian's sources; run this once as root to add them" >&2
      exit 1
    fi
    add_deb_src
  fi
  local entry name version
  for entry in "${sources[@]}"; do
    read -r name version <<<"$entry"
    echo "   fetching $name $version"
    (cd "$work/src" && apt-get source -qq "$name=$version" >"$work/log/fetch-$name.log" 2>&1) || {
      echo "$tool: cannot fetch the source package $name $version:" >&2
      grep -E '^(E|W):' "$work/log/fetch-$name.log" >&2 || tail -n 5 "$work/log/fetch-$name.log" >&2
      exit 1
    }
  done
}

# The folder a source package was unpacked into.
src() { find "$work/src" -maxdepth 1 -type d -name "$1-[0-9]*" | head -n 1; }

# Configures, builds and installs one CMake project into the prefix with its recipe (or, for a
# project that is not a source package, the options given); output goes to its log.
build_cmake() {
  local name=$1 source=$2
  shift 2
  local tree=$work/build/$name log=$work/log/$name.log
  echo "   $name"
  {
    cmake -S "$source" -B "$tree" -G Ninja "${cmake_args[@]}" -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$work_prefix" -DCMAKE_PREFIX_PATH="$work_prefix" "$@"
    nice -n "$nice_level" cmake --build "$tree" -j "$(nproc)"
    cmake --install "$tree"
  } >"$log" 2>&1 || { echo "$tool: building $name failed; the end of $log:" >&2
                      tail -n 30 "$log" >&2; exit 1; }
}

# Copies each source package's copyright file to $work/licenses/<name>.txt, then drops the
# sources and the build trees: only the prefix, the licences and the logs are kept.
finish_work() {
  local entry name version
  mkdir -p "$work/licenses"
  for entry in "${sources[@]}"; do
    read -r name version <<<"$entry"
    cp "$(src "$name")/debian/copyright" "$work/licenses/$name.txt"
  done
  rm -rf "$work/src" "$work/build"
  echo "$key" >"$work/key"
}

# Removes the folders that no link of the store reaches: builds that were interrupted or failed
# (their logs stay until the next build), and those whose link a rebuild replaced. Only under
# the lock, which every build holds.
sweep_store() {
  local link folder targets=" "
  for link in "$store"/*; do
    [ -L "$link" ] && targets+="$(readlink "$link") "
  done
  for folder in "$store"/*.*; do
    [ -d "$folder" ] && [ ! -L "$folder" ] && [[ $targets != *" ${folder##*/} "* ]] &&
      rm -rf "$folder"
  done
  return 0
}

# Sets $cached to the store's finished build of $key, calling build_dependencies first when
# there is none. A finished build is a folder <key>.XXXXXX reached through the link <key>, which
# is made last and put in place by an atomic rename: an interrupted build leaves no link, so it is
# never taken for a finished one. The folder itself never moves, since the libraries' CMake and
# pkg-config files name their install prefix inside it. Runs on one machine take turns building
# through a lock; the store keeps every key it has built (remove those no longer used by hand).
use_store() {
  cached=$store/$key
  if [ "$(cat "$cached/key" 2>/dev/null)" = "$key" ]; then
    echo "== $what: $cached"
    return
  fi
  mkdir -p "$store"
  local lock
  exec {lock}>"$store/lock"
  if ! flock -n "$lock"; then
    echo "== waiting for another run that builds $what ($store/lock)"
    flock "$lock"
  fi
  # That other run may have built this very key.
  if [ "$(cat "$cached/key" 2>/dev/null)" != "$key" ]; then
    local started=$SECONDS
    sweep_store
    build_dependencies
    ln -sfn "${work##*/}" "$store/.$key.link"
    [ -d "$cached" ] && [ ! -L "$cached" ] && rm -rf "$cached"  # not made by these scripts
    mv -T "$store/.$key.link" "$cached"
    sweep_store
    echo "   built in $((SECONDS - started)) s: $cached"
  fi
  exec {lock}>&-
}
