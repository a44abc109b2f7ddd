# SPDX-License-Identifier: MIT
# quillora_core_only(<target>...): the targets link Qt Core and Network only. Every area library calls it for
# itself, and quillora_add_test for every test not marked WIDGETS. quillora_check_core_only(), called once
# every target exists, follows each such target's link libraries (and theirs, through imported targets) and
# fails the configuration, and with it the test command, when one reaches Qt Gui or Qt Widgets.
function(quillora_core_only)
  set_property(GLOBAL APPEND PROPERTY QUILLORA_CORE_ONLY_TARGETS ${ARGN})
endfunction()

# The targets that one entry of a link list names; generator expressions are searched for target names, so
# that a library linked only in some configurations counts as linked.
function(_quillora_link_item_targets item out)
  set(names "${item}")
  if(item MATCHES "\\$<")
    string(REGEX MATCHALL "[A-Za-z0-9_.+-]+(::[A-Za-z0-9_.+-]+)*" names "${item}")
  endif()
  set(found "")
  foreach(name IN LISTS names)
    if(TARGET "${name}")
      get_target_property(aliased "${name}" ALIASED_TARGET)
      if(aliased)
        set(name "${aliased}")
      endif()
      list(APPEND found "${name}")
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

function(_quillora_is_gui_or_widgets item out)
  if(item MATCHES "^Qt[0-9]*::(Gui|Widgets)(Private)?$" OR item MATCHES "libQt[0-9]*(Gui|Widgets)\\.")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(quillora_check_core_only)
  get_property(roots GLOBAL PROPERTY QUILLORA_CORE_ONLY_TARGETS)
  set(failures "")
  foreach(root IN LISTS roots)
    set(queue "${root}")
    set(seen "${root}")
    set("via_${root}" "${root}")
    while(queue)
      list(POP_FRONT queue current)
      get_target_property(imported "${current}" IMPORTED)
      get_target_property(type "${current}" TYPE)
      set(items "")
      if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(linked "${current}" LINK_LIBRARIES)
        if(linked)
          list(APPEND items ${linked})
        endif()
      endif()
      get_target_property(interface "${current}" INTERFACE_LINK_LIBRARIES)
      if(interface)
        list(APPEND items ${interface})
      endif()
      foreach(item IN LISTS items)
        _quillora_is_gui_or_widgets("${item}" forbidden)
        if(forbidden)
          list(APPEND failures "  ${via_${current}} -> ${item}")
          continue()
        endif()
        _quillora_link_item_targets("${item}" dependencies)
        foreach(dependency IN LISTS dependencies)
          _quillora_is_gui_or_widgets("${dependency}" forbidden)
          if(forbidden)
            list(APPEND failures "  ${via_${current}} -> ${dependency}")
          elseif(NOT dependency IN_LIST seen)
            list(APPEND seen "${dependency}")
            list(APPEND queue "${dependency}")
            set("via_${dependency}" "${via_${current}} -> ${dependency}")
          endif()
        endforeach()
      endforeach()
    endwhile()
  endforeach()
  if(failures)
    list(REMOVE_DUPLICATES failures)
    list(JOIN failures "\n" report)
    message(FATAL_ERROR "These targets must link Qt Core and Network only, but reach Qt Gui or Widgets:\n"
                        "${report}\n"
                        "Move the widget code to src/overlay/views or src/ui, or mark a test WIDGETS.")
  endif()
endfunction()

# Which folders of src/ the files of each folder may include from (a header is included by its path from
# src/). quillora_check_layers(), called once, reads every file of src/ and fails the configuration, and
# with it the test command, on an include that reaches another folder, on a folder missing here, and on a
# header of src/ included by its bare name.
set(QUILLORA_LAYERS
  "platform:"
  "platform/linux:platform"
  "settings:platform"
  "style:"
  "account:platform settings"
  "speech:platform settings account"
  "diagnostics:platform"
  "markdown:settings"
  "paste:platform settings diagnostics"
  "screen:platform"
  "rewriting:platform settings account speech"
  "usage:platform settings account"
  "updates:platform"
  "overlay:platform settings style diagnostics"
  "overlay/views:platform settings style overlay"
  "dictation:platform settings account speech diagnostics markdown paste screen rewriting usage overlay"
  "app:platform settings style account speech diagnostics markdown paste screen rewriting usage updates overlay dictation"
  "ui:platform settings style account speech diagnostics markdown paste screen rewriting usage updates overlay dictation app overlay/views"
  "main:platform platform/linux settings style account speech diagnostics markdown paste screen rewriting usage updates overlay overlay/views dictation app ui"
)

function(quillora_check_layers)
  set(src "${PROJECT_SOURCE_DIR}/src")
  file(GLOB_RECURSE headers RELATIVE "${src}" "${src}/*.h")
  set(names "")
  foreach(header IN LISTS headers)
    get_filename_component(name "${header}" NAME)
    list(APPEND names "${name}")
  endforeach()
  set(failures "")
  file(GLOB_RECURSE files RELATIVE "${src}" "${src}/*.h" "${src}/*.cpp")
  foreach(file IN LISTS files)
    get_filename_component(folder "${file}" DIRECTORY)
    set(allowed "")
    set(known FALSE)
    foreach(layer IN LISTS QUILLORA_LAYERS)
      string(REPLACE ":" ";" parts "${layer}")
      list(GET parts 0 name)
      if(name STREQUAL folder)
        set(known TRUE)
        list(LENGTH parts count)
        if(count GREATER 1)
          list(GET parts 1 allowed)
          string(REPLACE " " ";" allowed "${allowed}")
        endif()
      endif()
    endforeach()
    if(NOT known)
      list(APPEND failures "  src/${folder} is not in QUILLORA_LAYERS")
      continue()
    endif()
    file(STRINGS "${src}/${file}" includes REGEX "^#include \"")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
      get_filename_component(from "${included}" DIRECTORY)
      if(from STREQUAL "")
        if(included IN_LIST names)
          list(APPEND failures "  src/${file}: include ${included} by its path from src/")
        endif()
      elseif(NOT from STREQUAL folder AND NOT from IN_LIST allowed)
        list(APPEND failures "  src/${file}: src/${folder} may not include ${included}")
      endif()
    endforeach()
  endforeach()
  if(failures)
    list(REMOVE_DUPLICATES failures)
    list(JOIN failures "\n" report)
    message(FATAL_ERROR "The layers of src/ (cmake/QuilloraLayering.cmake):\n${report}")
  endif()
endfunction()
