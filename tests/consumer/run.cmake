# Installs the build tree, moves the installed tree somewhere else, and builds
# hosts against it there: with find_package (tests/consumer) and with
# pkg-config. The README's host example is taken from README.md as it stands
# and run on a copy of the sample device tree; the installed programs must
# run from the moved tree without help.
foreach(var BUILD_DIR SOURCE_DIR WORK_DIR SANITIZE README SAMPLE_TREE CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is required")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

# The README's complete host: the cpp block after the marker line.
file(READ ${README} readme)
set(marker "<!-- tests/consumer extracts the next cpp block: keep it complete -->")
string(FIND "${readme}" "${marker}" at)
if(at LESS 0)
  message(FATAL_ERROR "README.md has no line '${marker}'")
endif()
string(SUBSTRING "${readme}" ${at} -1 rest)
string(FIND "${rest}" "```cpp\n" open)
string(SUBSTRING "${rest}" ${open} -1 rest)
string(LENGTH "```cpp\n" skip)
string(SUBSTRING "${rest}" ${skip} -1 rest)
string(FIND "${rest}" "\n```" close)
if(open LESS 0 OR close LESS 0)
  message(FATAL_ERROR "README.md: no complete cpp block after '${marker}'")
endif()
math(EXPR close "${close} + 1")
string(SUBSTRING "${rest}" 0 ${close} example)
set(example_source ${WORK_DIR}/readme_host.cpp)
file(WRITE ${example_source} "${example}")

# Installed in one place, used in another.
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${WORK_DIR}/installed)
file(RENAME ${WORK_DIR}/installed ${WORK_DIR}/moved)
set(tree ${WORK_DIR}/moved)

# A fresh copy of the sample box camera for each run of the example.
function(run_example program name)
  set(root ${WORK_DIR}/root-${name})
  file(COPY ${SAMPLE_TREE}/common/ DESTINATION ${root})
  file(MAKE_DIRECTORY ${root}/mnt/mtd/code/factory_setting ${root}/mnt/mtd/code/config_file)
  configure_file(${SAMPLE_TREE}/machines/box.ini ${root}/mnt/mtd/code/factory_setting/machineinfo.ini COPYONLY)
  run(${CMAKE_COMMAND} -E env SENSOR_ROOT=${root} ${program})
  if(NOT EXISTS ${root}/mnt/mtd/code/config_file/sensor0.cfg)
    message(FATAL_ERROR "${name}: the example saved no scheme file below its SENSOR_ROOT")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${tree}
    -DCMAKE_CXX_COMPILER=${CXX} -DCONSUMER_SANITIZE=${SANITIZE} -DREADME_HOST_SOURCE=${example_source})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
run(${WORK_DIR}/build/consumer_host)
run(${WORK_DIR}/build/consumer_onvif)
run_example(${WORK_DIR}/build/readme_host find_package)

# pkg-config, as the README gives it.
set(ENV{PKG_CONFIG_PATH} ${tree}/lib/pkgconfig)
execute_process(COMMAND pkg-config --cflags --libs sensorcontroller sensordll
                OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
execute_process(COMMAND pkg-config --variable=libdir sensorcontroller
                OUTPUT_VARIABLE libdir OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know the installed tree")
endif()
get_filename_component(libdir ${libdir} REALPATH)
get_filename_component(expected ${tree}/lib REALPATH)
if(NOT libdir STREQUAL expected)
  message(FATAL_ERROR "sensorcontroller.pc points at ${libdir}, not at the tree it lies in")
endif()
execute_process(COMMAND pkg-config --exists --print-errors sensoronvif RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "pkg-config does not know the installed sensoronvif")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
set(sanitize "")
if(SANITIZE)
  set(sanitize -fsanitize=address,undefined)
endif()
run(${CXX} -std=c++14 ${sanitize} ${example_source} -o ${WORK_DIR}/readme_host_pc ${flags} -Wl,-rpath,${libdir})
run_example(${WORK_DIR}/readme_host_pc pkg-config)

# Every installed program starts from the moved tree on its RUNPATH alone:
# the loader finds its libraries (what the program then says of --help is
# its own affair).
file(GLOB programs ${tree}/bin/*)
foreach(program ${programs})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=LD_LIBRARY_PATH ${program} --help
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(rc GREATER_EQUAL 126 OR err MATCHES "error while loading shared libraries")
    message(FATAL_ERROR "${program} does not start from the moved tree (${rc}): ${err}")
  endif()
endforeach()
