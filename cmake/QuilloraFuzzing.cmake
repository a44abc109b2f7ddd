# SPDX-License-Identifier: MIT
# quillora_add_fuzz_target(NAME <name> SOURCES <file defining LLVMFuzzerTestOneInput> ... [LIBRARIES ...]
#                          CORPUS <dir>)
# Ordinary builds: the executable <name>_replay and the unit test <name>_corpus, which feeds every file of
# the committed corpus to the entry point, so inputs that once failed stay fixed.
# QUILLORA_FUZZ builds (preset "fuzz", clang): the libFuzzer executable <name> under <build>/fuzz/, with
# AddressSanitizer (leak checking included) and UndefinedBehaviorSanitizer on all of the project's code,
# listed in <build>/fuzz-targets.txt for scripts/lib/fuzz.
option(QUILLORA_FUZZ "Build libFuzzer executables (needs clang) instead of corpus replay tests" OFF)

set(QUILLORA_FUZZ_REPLAY_MAIN "${PROJECT_SOURCE_DIR}/tests/fuzz/FuzzReplayMain.cpp")
set(QUILLORA_FUZZ_MANIFEST "${CMAKE_BINARY_DIR}/fuzz-targets.txt")

if(QUILLORA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "QUILLORA_FUZZ needs clang (use: cmake --preset fuzz)")
  endif()
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(-fsanitize=fuzzer-no-link ${sanitizers})
  add_link_options(${sanitizers})
  add_custom_target(quillora_fuzz_targets)
  file(WRITE "${QUILLORA_FUZZ_MANIFEST}" "")
endif()

function(quillora_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;CORPUS" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT F_NAME OR NOT F_SOURCES OR NOT F_CORPUS)
    message(FATAL_ERROR "quillora_add_fuzz_target needs NAME, SOURCES and CORPUS")
  endif()
  get_filename_component(corpus "${F_CORPUS}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
  if(QUILLORA_FUZZ)
    add_executable(${F_NAME} ${F_SOURCES})
    target_link_libraries(${F_NAME} PRIVATE quillora_warnings ${F_LIBRARIES})
    target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
    set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
    add_dependencies(quillora_fuzz_targets ${F_NAME})
    file(APPEND "${QUILLORA_FUZZ_MANIFEST}" "${F_NAME}\t${corpus}\n")
  else()
    add_executable(${F_NAME}_replay ${F_SOURCES} ${QUILLORA_FUZZ_REPLAY_MAIN})
    target_link_libraries(${F_NAME}_replay PRIVATE quillora_warnings ${F_LIBRARIES})
    add_test(NAME ${F_NAME}_corpus COMMAND ${F_NAME}_replay "${corpus}")
    set_tests_properties(${F_NAME}_corpus PROPERTIES LABELS unit TIMEOUT 300)
    if(QUILLORA_SANITIZE)
      add_dependencies(quillora_sanitized_tests ${F_NAME}_replay)
      set_tests_properties(${F_NAME}_corpus PROPERTIES ENVIRONMENT "${QUILLORA_SANITIZER_ENVIRONMENT}")
    endif()
  endif()
endfunction()
