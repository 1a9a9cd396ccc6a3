include_guard(GLOBAL)

# Unusable stand-ins of a module loaded on first use, for the suite `test`
# that checks the failure each gives (tests/unusable_module.h): a library
# without an entry table (built once for all suites) and one whose table is
# from another build. `test` gets their paths as UNUSABLE_MODULE_WITHOUT_ENTRY
# and UNUSABLE_MODULE_OTHER_BUILD.
#
#   lexmora_add_unusable_modules(<test> ENTRY <entry function> API <header>
#                                TABLE <table type> VERSION <table version>)
function(lexmora_add_unusable_modules test)
  cmake_parse_arguments(M "" "ENTRY;API;TABLE;VERSION" "" ${ARGN})
  set(source ${CMAKE_SOURCE_DIR}/tests/unusable_module.cpp)
  set(folder ${CMAKE_BINARY_DIR}/tests/unusable_modules)
  if(NOT TARGET unusable_module_without_entry)
    add_library(unusable_module_without_entry MODULE ${source})
    target_compile_definitions(unusable_module_without_entry PRIVATE UNUSABLE_WITHOUT_ENTRY)
    set(without_entry_new TRUE)
  endif()
  set(other_build ${test}_unusable_module_other_build)
  add_library(${other_build} MODULE ${source})
  target_compile_definitions(${other_build} PRIVATE UNUSABLE_OTHER_BUILD
    UNUSABLE_ENTRY=${M_ENTRY} UNUSABLE_API="${M_API}" UNUSABLE_TABLE=${M_TABLE}
    UNUSABLE_VERSION=${M_VERSION})
  set(stand_ins ${other_build})
  if(without_entry_new)
    list(APPEND stand_ins unusable_module_without_entry)
  endif()
  foreach(stand_in ${stand_ins})
    set_target_properties(${stand_in} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${folder} CXX_VISIBILITY_PRESET hidden)
    target_include_directories(${stand_in} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${stand_in} PRIVATE Qt5::Core)
  endforeach()
  target_compile_definitions(${test} PRIVATE
    UNUSABLE_MODULE_WITHOUT_ENTRY="$<TARGET_FILE:unusable_module_without_entry>"
    UNUSABLE_MODULE_OTHER_BUILD="$<TARGET_FILE:${other_build}>")
  target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  add_dependencies(${test} unusable_module_without_entry ${other_build})
endfunction()
