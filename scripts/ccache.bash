# shellcheck shell=bash disable=SC2034 # ccache_args is for the scripts that source this file
# Sourced by the scripts that build (package, test, build-windows): morvi's objects are compiled
# through ccache when it is installed, so that a build reuses those of earlier builds on this
# machine, of a folder since removed too. ccache keeps them in its own folder outside the
# checkout (~/.cache/ccache unless CCACHE_DIR says otherwise). MORVI_CCACHE=0 builds without it.
# It pays: on two busy cores a fresh clone's default build took 22 s from a warm cache against
# about 500 s without ccache (asan: 81 s against 528 s), and a cold cache cost no measurable time.
#
# Sets ccache_args, for `cmake --preset`: it names the launcher in either case, so that a build
# folder configured with ccache still builds once ccache is gone.
if [ "${MORVI_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null 2>&1; then
  ccache_args=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
else
  ccache_args=(-DCMAKE_C_COMPILER_LAUNCHER= -DCMAKE_CXX_COMPILER_LAUNCHER=)
fi
