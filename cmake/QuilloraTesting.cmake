# SPDX-License-Identifier: MIT
# quillora_add_test(NAME <name> LABEL <unit|integration|e2e|server> SOURCES ... [LIBRARIES ...] [TIMEOUT s]
#                   [RESOURCE_LOCK ...] [WIDGETS | XCB] [PRIVATE_MOUNTS])
# One executable per test file group, run with a GoogleTest main of tests/support. A test links Qt Core and
# Network only (checked, see QuilloraLayering.cmake) unless it says WIDGETS: then it runs in a QApplication
# and may use the platform backends and views, which link Qt Gui and Widgets; XCB puts that QApplication on
# the test session's X server instead of the offscreen platform. PRIVATE_MOUNTS runs it in a mount namespace
# of its own (tests/support/private-mounts).
function(quillora_add_test)
  cmake_parse_arguments(T "WIDGETS;XCB;PRIVATE_MOUNTS" "NAME;LABEL;TIMEOUT" "SOURCES;LIBRARIES;RESOURCE_LOCK" ${ARGN})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  if(T_XCB)
    target_link_libraries(${T_NAME} PRIVATE quillora_test_support_xcb)
  elseif(T_WIDGETS)
    target_link_libraries(${T_NAME} PRIVATE quillora_test_support_widgets)
  else()
    target_link_libraries(${T_NAME} PRIVATE quillora_test_main)
    quillora_core_only(${T_NAME})
  endif()
  target_link_libraries(${T_NAME} PRIVATE quillora_warnings ${T_LIBRARIES})
  if(T_PRIVATE_MOUNTS)
    add_test(NAME ${T_NAME} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/private-mounts $<TARGET_FILE:${T_NAME}>)
  else()
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
  endif()
  set_tests_properties(${T_NAME} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(QUILLORA_SANITIZE AND T_LABEL MATCHES "^(unit|integration)$")
    add_dependencies(quillora_sanitized_tests ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${QUILLORA_SANITIZER_ENVIRONMENT}")
  endif()
  if(T_RESOURCE_LOCK)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
endfunction()
