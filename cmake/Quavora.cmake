# One static library per source folder; every .cpp in the folder belongs to it.
set(QUAVORA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)

function(quavora_warnings target)
  target_compile_options(${target} PRIVATE ${QUAVORA_WARNINGS})
endfunction()

# quavora_library(<target> <folder> DEPS <targets...>)
function(quavora_library target folder)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/src/${folder}/*.h)
  if(NOT srcs MATCHES "\\.cpp")
    list(APPEND srcs ${CMAKE_SOURCE_DIR}/src/pch.cpp)
  endif()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  quavora_warnings(${target})
  target_precompile_headers(${target} REUSE_FROM quavora_pch)
endfunction()

# Every test runs on a private session bus of its own (tests/support/with-bus): none reaches the desktop's,
# and a plain ctest needs no bus around it.
set(QUAVORA_WITH_BUS ${CMAKE_SOURCE_DIR}/tests/support/with-bus)

# quavora_test(<folder> DEPS <targets...> [SEPARATE <files...>]): one test binary per folder under tests/.
# SEPARATE names files compiled on their own, outside the batches: their file-local helpers share names
# with another file's.
function(quavora_test folder)
  # FEATURES: the folder's tests also sit one level down, a folder per feature (not qml/, the Qt Quick
  # test program's, nor shots/).
  cmake_parse_arguments(ARG "FEATURES" "" "DEPS;SEPARATE" ${ARGN})
  foreach(f ${ARG_SEPARATE})
    set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/${folder}/${f} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*.cpp)
  if(ARG_FEATURES)
    file(GLOB nested CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${folder}/*/*.cpp)
    list(FILTER nested EXCLUDE REGEX "/tests/${folder}/(qml|shots)/")
    list(APPEND srcs ${nested})
  endif()
  if(NOT srcs)
    return()
  endif()
  string(TOLOWER ${folder} lower)
  set(target test_${lower})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE quavora_testsupport ${ARG_DEPS})
  quavora_warnings(${target})
  target_precompile_headers(${target} REUSE_FROM quavora_pch_test)
  add_test(NAME ${folder} COMMAND ${QUAVORA_WITH_BUS} $<TARGET_FILE:${target}>)
  set_tests_properties(${folder} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUAVORA_TEST_DATA=${CMAKE_SOURCE_DIR}/tests/data"
    TIMEOUT 600)
endfunction()
