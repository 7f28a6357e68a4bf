#!/bin/sh
# The controller library exports only the names of its host interface (the
# class, free functions and globals of ISensorController.h and
# SensorGlobals.h, and the key catalogue of SensorKeyCatalogue.h) and
# leaves the image-processor entry to the host process.
# Usage: check_exports.sh NM LIBRARY
nm=$1
lib=$2
fail=0
defined=$("$nm" -D --defined-only "$lib" | awk '{print $3}' | grep -v '^__odr_asan' | c++filt)
allowed='^(ISensorController::|g_nDebugLevel$|g_bEnAssert$|g_bShoWBeawayFalg$|updateDebugLevel\(\)$|(getFileLen|loadFromFile|saveToFile|keyValFromFile|keyValToFile|getVersion|setVersion|initSysConf|uinitSysConf|keyval_str2st|keyval_st2str|keyval_correct|getDetailFieldTou32|getDetailFieldToStr|mergeStyle|updateStyleTab|getDnaStyle|doDnaStyle|getDnaValbyCmdId|getNodebyCmdId|DeleteNode|ModifyNodebyCmdId|getFctData|style2KeyVal|setshowBeawayFalg|getshowBeawayFalg|getSensorKeyCount|getSensorKeyAt|findSensorKey|findSensorKeyByName|findSensorKeyByCommand|getSensorKeyRoute)\()'
extra=$(printf '%s\n' "$defined" | grep -v -E "$allowed" | grep -v -E '^(_init|_fini|[A-Z_]+)$')
if [ -n "$extra" ]; then
  echo "exported but not part of the host interface:"; printf '%s\n' "$extra"; fail=1
fi
for name in 'ISensorController::init(' 'ISensorController::setParameters(' 'getDnaStyle(' 'g_nDebugLevel' \
            'getSensorKeyAt(' 'findSensorKeyByName(' 'getSensorKeyRoute('; do
  printf '%s\n' "$defined" | grep -q -F "$name" || { echo "missing export: $name"; fail=1; }
done
if "$nm" -D --defined-only "$lib" | grep -q ' ia_ioctrl_v2$'; then
  echo "ia_ioctrl_v2 is defined in the library"; fail=1
fi
"$nm" -D "$lib" | grep -q ' U ia_ioctrl_v2$' || { echo "ia_ioctrl_v2 is not an undefined dynamic symbol"; fail=1; }
[ $fail -eq 0 ] && echo "exports: ok"
exit $fail
