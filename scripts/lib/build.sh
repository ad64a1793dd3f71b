# Sourced by the scripts from the project root. The compiler cache settings every build shares,
# and the release build (preset "release": the libraries, the application and the tools), which
# the consumer check, the run, the window check, the gallery and the backend script all use, so
# that a machine compiles those sources once.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-5G}
# The test executables use a precompiled header: the cache must not refuse or mistrust it, and
# hashes the checksum written beside it (cmake/Layers.cmake), which does not name the checkout.
# A unity batch's own path differs between the release build and the consumer's add_subdirectory
# build though its text is the same; without file_macro the cache keys on that path (the sources
# use __FILE__) and the consumer compiled every library again. The sources' own paths, which
# __FILE__ names, are the same in both.
export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime,file_macro}
export CCACHE_PCH_EXTSUM=${CCACHE_PCH_EXTSUM:-1}
TVAPP_BUILD_JOBS=${TVAPP_JOBS:-$(nproc)}
TVAPP_RELEASE_BUILD=build/release

# release_build TARGET...: configures the release build (again only when its settings changed)
# and builds the given targets in it.
release_build() {
  cmake --preset release -DTVAPP_WERROR="${TVAPP_WERROR:-OFF}" -DTVAPP_UNITY="${TVAPP_UNITY:-OFF}" >/dev/null
  cmake --build "$TVAPP_RELEASE_BUILD" -j"$TVAPP_BUILD_JOBS" --target "$@"
}
