# SPDX-License-Identifier: MIT
# QUILLORA_SANITIZE builds (preset "sanitize"): all of the project's code with AddressSanitizer (leak
# checking included) and UndefinedBehaviorSanitizer, every finding fatal. The build preset makes only the
# target quillora_sanitized_tests, the unit and integration tests; quillora_add_test gives each the runtime
# options below.
option(QUILLORA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(QUILLORA_SANITIZE)
  set(sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_compile_options(${sanitizers})
  add_link_options(${sanitizers})
  add_custom_target(quillora_sanitized_tests)
  set(QUILLORA_SANITIZER_ENVIRONMENT
      "ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:fast_unwind_on_malloc=0"
      "UBSAN_OPTIONS=print_stacktrace=1"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/sanitizer/lsan.supp:print_suppressions=0")
endif()
