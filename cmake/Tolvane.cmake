# Helpers shared by every folder's CMakeLists.txt.

# tolvane_library(NAME DEPS...): a static library from every .cpp of the current folder.
# A folder without sources yet gives an interface library with the same links.
function(tolvane_library name)
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(_src)
    add_library(${name} STATIC ${_src})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# tolvane_test(NAME SOURCES src... LIBS lib... [GUI] [ACCESSIBILITY] [TIMEOUT s] [LABELS l...])
# One GoogleTest executable and one ctest entry. GUI tests get a wx application
# and need a display (scripts/test provides Xvfb). ACCESSIBILITY runs the test
# with the accessibility tree switched on for it alone: a session bus and the
# accessibility bus of its own, which the rest of the suite goes without.
function(tolvane_test name)
  cmake_parse_arguments(T "GUI;ACCESSIBILITY" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE tolvane_testsupport_gui)
  else()
    target_link_libraries(${name} PRIVATE tolvane_testsupport_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_ACCESSIBILITY)
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/gui/keyboard/with-accessibility-bus.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "TOLVANE_BIN_DIR=${CMAKE_BINARY_DIR}/bin;TOLVANE_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
  if(T_GUI)
    # One display and one pointer: windows of two tests must not fight over focus.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK display)
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()

# tolvane_add_subfolders(pattern...): add_subdirectory() for every folder matching
# the patterns (relative to the current folder) that has a CMakeLists.txt, in name order.
function(tolvane_add_subfolders)
  set(_patterns "")
  foreach(p IN LISTS ARGN)
    list(APPEND _patterns ${CMAKE_CURRENT_SOURCE_DIR}/${p})
  endforeach()
  file(GLOB _dirs LIST_DIRECTORIES true ${_patterns})
  list(SORT _dirs)
  foreach(d IN LISTS _dirs)
    if(IS_DIRECTORY ${d} AND EXISTS ${d}/CMakeLists.txt)
      add_subdirectory(${d})
    endif()
  endforeach()
endfunction()
