# The layer check must fail on a tree that breaks the layers, naming every
# upward include and nothing that is allowed.
#   cmake -DCHECK=<CheckLayers.cmake> -DTREE=<a src folder> -P CheckLayersTest.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${TREE} -P "${CHECK}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with upward includes:\n${text}")
endif()
set(expected
  "core/Low.h includes workspace/Top.h: core may include only core"
  "core/Low.h includes <QWidget>: core has no widgets"
  "ui/explorer/Tree.cpp includes ui/shell/Window.h: ui/explorer may include only"
  "cli/Command.cpp includes ui/workbench/Seam.h: cli may include only")
foreach(line IN LISTS expected)
  string(FIND "${text}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the check did not report \"${line}\":\n${text}")
  endif()
endforeach()
# Allowed includes are not reported: downward ones, the seam, a relative path to a lower layer.
foreach(line "ui/shell/Window.h includes" "ui/explorer/Tree.cpp includes ui/workbench" "workspace/Top.h includes")
  string(FIND "${text}" "${line}" at)
  if(at GREATER_EQUAL 0)
    message(FATAL_ERROR "the check reported an allowed include (${line}):\n${text}")
  endif()
endforeach()
message(STATUS "The layer check names every upward include of the broken tree")
