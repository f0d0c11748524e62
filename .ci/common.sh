# SPDX-License-Identifier: MIT
# Sourced first by .ci/run and by each .ci/stage-*.sh, so that a stage also
# runs alone (`bash .ci/stage-40-package.sh`): stop at the first failure,
# work from the repository root, and install Debian packages on demand.
set -euo pipefail
cd "$(dirname "$0")/.."

export DEBIAN_FRONTEND=noninteractive
# How many jobs every build, test run and parallel loop uses; set JOBS to
# share a machine.
JOBS="${JOBS:-$(nproc)}"
export JOBS
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi

# need PACKAGE...: installs the packages not installed yet, refreshing the
# package lists first once per run.
need() {
    local pkg missing=()
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'ok installed' ||
            missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    if [ -z "${PRTREE_CI_APT_UPDATED:-}" ]; then
        $SUDO apt-get update -qq
        export PRTREE_CI_APT_UPDATED=1
    fi
    $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}
