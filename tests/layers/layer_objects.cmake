# SPDX-License-Identifier: MIT
# The static-storage check of the machine's layers (tests/layers/static_storage_test.cpp)
# reads the symbols of their object files. zantivar_core's own object files do not serve:
# an optimised build drops a static that nothing uses, and link-time optimisation leaves
# neither machine code nor local symbols in them. So the sources of bus/, cpu/, display/
# and machine/, the plain files of sound/ and the shell's session/ room are compiled once more, for the check alone, with the same options but
# without optimisation, link-time optimisation or sanitizers; nothing links them.
# Included from the top CMakeLists.txt after layers_tests is made.

# An object library of sources for the check, and the file that lists its object files
# (static_storage/<name>.txt in the build tree, one path a line).
function(zantivar_check_objects name)
  add_library(${name} OBJECT ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE Threads::Threads ZLIB::ZLIB)
  target_compile_options(${name} PRIVATE -O0 -fno-sanitize=all)
  set_target_properties(${name} PROPERTIES INTERPROCEDURAL_OPTIMIZATION OFF)
  add_dependencies(layers_tests ${name})
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/static_storage/${name}.txt
       CONTENT "$<JOIN:$<TARGET_OBJECTS:${name}>,\n>\n")
endfunction()

file(GLOB ZANTIVAR_LAYER_SOURCES CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/src/bus/*.cpp ${PROJECT_SOURCE_DIR}/src/cpu/*.cpp
  ${PROJECT_SOURCE_DIR}/src/display/*.cpp ${PROJECT_SOURCE_DIR}/src/machine/*.cpp
  ${PROJECT_SOURCE_DIR}/src/sound/*.cpp ${PROJECT_SOURCE_DIR}/src/shell/session/*.cpp)
# The sound's plain files only: its SDL files are the platform's.
list(FILTER ZANTIVAR_LAYER_SOURCES EXCLUDE REGEX "_sdl\\.cpp$")
zantivar_check_objects(zantivar_layer_objects ${ZANTIVAR_LAYER_SOURCES})
# The check's own fixture: one object of each kind it must find or pass over.
zantivar_check_objects(zantivar_static_storage_fixture ${PROJECT_SOURCE_DIR}/tests/layers/static_storage_fixture.cpp)

target_compile_definitions(layers_tests PRIVATE
  ZANTIVAR_NM="${CMAKE_NM}"
  ZANTIVAR_LAYER_OBJECTS="${PROJECT_BINARY_DIR}/static_storage/zantivar_layer_objects.txt"
  ZANTIVAR_FIXTURE_OBJECTS="${PROJECT_BINARY_DIR}/static_storage/zantivar_static_storage_fixture.txt")
