# SPDX-License-Identifier: MIT
# The golden suite on a build of zantivar-headless by Clang: configures and builds the
# runner alone in BINARY (the first time, then only what changed), and runs the suite
# against the same expected files as the build that runs this script.
#   cmake -DSOURCE=... -DBINARY=... -DCOMPILER=clang++ -DC_COMPILER=clang -DJOBS=2
#         -DSUITE=... -DCARTRIDGES=... -P clang_build.cmake
foreach(var SOURCE BINARY COMPILER C_COMPILER JOBS SUITE CARTRIDGES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "clang_build.cmake needs -D${var}=...")
  endif()
endforeach()
if(NOT EXISTS ${BINARY}/CMakeCache.txt)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${BINARY} -G Ninja -DCMAKE_BUILD_TYPE=Release -DZANTIVAR_DESKTOP=OFF
            -DCMAKE_CXX_COMPILER=${COMPILER} -DCMAKE_C_COMPILER=${C_COMPILER}
    OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    file(REMOVE ${BINARY}/CMakeCache.txt)
    message(FATAL_ERROR "the Clang build could not be configured:\n${out}")
  endif()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BINARY} --target zantivar-headless -j${JOBS}
  OUTPUT_VARIABLE out ERROR_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the Clang build of zantivar-headless failed:\n${out}")
endif()
execute_process(COMMAND ${BINARY}/zantivar-headless --golden ${SUITE} --cartridges ${CARTRIDGES} --threads ${JOBS}
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the Clang build's zantivar-headless failed the golden suite (status ${status})")
endif()
