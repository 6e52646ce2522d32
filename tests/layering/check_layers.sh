#!/usr/bin/env bash
# The layers' include rules: the shared base below everything, the platform services below the framework,
# and recording code that reaches the operating system only through the platform's interfaces, so that it
# builds unchanged on another system.
set -uo pipefail
src=${1:?source folder}/src
failures=0
fail() {
  echo "layering: $1" >&2
  failures=$((failures + 1))
}

# The C++ standard library's headers: all that code of the portable layers may include with angle brackets.
standard=" algorithm any array atomic barrier bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
  climits clocale cmath codecvt compare complex concepts condition_variable coroutine csignal cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cwchar cwctype deque exception execution expected filesystem format
  forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
  limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue random ranges
  ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack stdexcept
  stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version "
standard=" $(echo $standard) "

angle_includes() { grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<[^>]+>' "$@" | sed -E 's/.*<([^>]+)>/\1/'; }
quoted_includes() { grep -HoE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"' "$@" | sed -E 's/#[[:space:]]*include[[:space:]]*"([^"]+)"/\1/'; }

check_standard_only() {
  local file header
  for file in "$@"; do
    while read -r header; do
      [ -z "$header" ] && continue
      case "$standard" in *" $header "*) ;; *) fail "$file includes <$header>, which is not a standard C++ header" ;; esac
    done < <(angle_includes "$file")
  done
}

mapfile -t base_files < <(find "$src/base" -name '*.h' -o -name '*.cpp')
mapfile -t platform_files < <(find "$src/platform" -name '*.h' -o -name '*.cpp')
mapfile -t recording_files < <(find "$src/recording" -name '*.h' -o -name '*.cpp')

check_standard_only "${base_files[@]}"
while IFS=: read -r file header; do
  fail "$file includes \"$header\": the base layer includes nothing of the project"
done < <(quoted_includes "${base_files[@]}")

while IFS=: read -r file header; do
  case "$header" in framework/*) fail "$file includes \"$header\": the platform sits below the framework" ;; esac
done < <(quoted_includes "${platform_files[@]}")

check_standard_only "${recording_files[@]}"
while IFS=: read -r file header; do
  case "$header" in
    platform/*/linux/* | platform/audio/pulse/* | platform/audio/fake/*)
      fail "$file includes \"$header\": recording code uses the platform's interfaces, not one system's code" ;;
  esac
done < <(quoted_includes "${recording_files[@]}")

# Calls that exist only on POSIX systems, or that read the process environment, reached without any header of
# their own.
while IFS= read -r hit; do
  fail "$hit: a system call that belongs behind a platform interface"
done < <(grep -HnE '(\b(localtime_r|gmtime_r|realpath|getenv|setenv)\b|::(open|close|read|write|pread|pwrite|fsync|fdatasync|ftruncate|unlink|lstat)\()' "${recording_files[@]}")

if [ "$failures" -gt 0 ]; then
  echo "layering: $failures include(s) break the layers" >&2
  exit 1
fi
echo "layering: base, platform and recording includes keep to their layers"
