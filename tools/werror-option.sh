#!/bin/sh
# werror-option.sh: the CMake option that makes warnings errors: on in continuous integration (CI=true), off elsewhere.
if [ "${CI:-}" = true ]; then echo -DPELMORA_WERROR=ON; else echo -DPELMORA_WERROR=OFF; fi
