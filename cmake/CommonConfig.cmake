# SPDX-License-Identifier: MIT
# qv_common: what every target of the project compiles with (the program's libraries, the tests and
# the benchmarks), so that no target carries flags of its own: the C++ standard, Qt's strict
# string defines and the warnings.
#
# QV_WERROR turns the warnings of src/ into errors (the test build sets it: scripts/test.sh).
# QV_SANITIZE builds everything with AddressSanitizer and UndefinedBehaviorSanitizer, QV_TSAN with
# ThreadSanitizer (the two runtimes cannot share a process).

option(QV_WERROR "Treat compiler warnings in src/ as errors" OFF)
option(QV_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(QV_TSAN "Build with ThreadSanitizer" OFF)
if(QV_SANITIZE AND QV_TSAN)
  message(FATAL_ERROR "QV_SANITIZE and QV_TSAN exclude each other: configure two build folders")
endif()

add_library(qv_common INTERFACE)
target_compile_features(qv_common INTERFACE cxx_std_17)

# No implicit conversions between QString and 8-bit strings: every text says what its bytes are.
target_compile_definitions(qv_common INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_CAST_FROM_BYTEARRAY)

if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(qv_common INTERFACE
    -Wall
    -Wextra
    -Wold-style-cast
    -Woverloaded-virtual
    -Wnon-virtual-dtor
    -Wcast-qual
    -pedantic)
  if(QV_SANITIZE)
    target_compile_options(qv_common INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(qv_common INTERFACE -fsanitize=address,undefined)
  endif()
  if(QV_TSAN)
    target_compile_options(qv_common INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(qv_common INTERFACE -fsanitize=thread)
  endif()
endif()

# The program's own code (src/) links this one as well: warnings there are errors in the test build.
add_library(qv_strict INTERFACE)
target_link_libraries(qv_strict INTERFACE qv_common)
if(QV_WERROR AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(qv_strict INTERFACE -Werror)
endif()

# Sources are listed by name in each CMakeLists.txt. So that a file added without its line cannot
# go unbuilt (or a test unrun) unnoticed, configuring fails on a file matching the pattern in the
# folder that is not in the list.
function(qv_require_listed folder pattern)
  file(GLOB present RELATIVE ${folder} CONFIGURE_DEPENDS ${folder}/${pattern})
  foreach(file ${present})
    if(NOT file IN_LIST ARGN)
      file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${folder}/${file})
      message(FATAL_ERROR "${where} is not listed in the CMakeLists.txt of its folder")
    endif()
  endforeach()
endfunction()
