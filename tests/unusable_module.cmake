include_guard(GLOBAL)

# Unusable stand-ins of the modules loaded on first use, for the suite
# `test` (tests/modules/tst_modules.cpp): a library without an entry table,
# shared by all (its path in UNUSABLE_MODULE_WITHOUT_ENTRY), and for each
# module `row` two whose table is from another build, of another version and
# of another size, as UNUSABLE_MODULE_DIR/<row>_other_version and
# <row>_other_size (UNUSABLE_MODULE_SUFFIX after the name). `NAMESPACE` is
# the namespace of the module's header `API`; the entry function is
# lexmora_<row>_entry_table.
#
#   lexmora_add_unusable_module(<test> <row> API <header> NAMESPACE <namespace>)
function(lexmora_add_unusable_module test row)
  cmake_parse_arguments(M "" "API;NAMESPACE" "" ${ARGN})
  set(source ${CMAKE_SOURCE_DIR}/tests/unusable_module.cpp)
  set(folder ${CMAKE_BINARY_DIR}/tests/unusable_modules)
  set(stand_ins)
  if(NOT TARGET unusable_module_without_entry)
    add_library(unusable_module_without_entry MODULE ${source})
    target_compile_definitions(unusable_module_without_entry PRIVATE UNUSABLE_WITHOUT_ENTRY)
    list(APPEND stand_ins unusable_module_without_entry)
  endif()
  foreach(kind version size)
    string(TOUPPER ${kind} KIND)
    set(stand_in unusable_${row}_other_${kind})
    add_library(${stand_in} MODULE ${source})
    target_compile_definitions(${stand_in} PRIVATE UNUSABLE_OTHER_${KIND}
      UNUSABLE_ENTRY=lexmora_${row}_entry_table UNUSABLE_API="${M_API}"
      UNUSABLE_NAMESPACE=${M_NAMESPACE})
    set_target_properties(${stand_in} PROPERTIES PREFIX "" OUTPUT_NAME ${row}_other_${kind})
    list(APPEND stand_ins ${stand_in})
    add_dependencies(${test} ${stand_in})
  endforeach()
  foreach(stand_in ${stand_ins})
    set_target_properties(${stand_in} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${folder} RUNTIME_OUTPUT_DIRECTORY ${folder}
      CXX_VISIBILITY_PRESET hidden)
    target_include_directories(${stand_in} PRIVATE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${stand_in} PRIVATE Qt5::Core)
  endforeach()
  get_target_property(defined ${test} LEXMORA_UNUSABLE_MODULES)
  if(NOT defined)
    set_target_properties(${test} PROPERTIES LEXMORA_UNUSABLE_MODULES ON)
    target_compile_definitions(${test} PRIVATE
      UNUSABLE_MODULE_WITHOUT_ENTRY="$<TARGET_FILE:unusable_module_without_entry>"
      UNUSABLE_MODULE_DIR="${folder}" UNUSABLE_MODULE_SUFFIX="${CMAKE_SHARED_MODULE_SUFFIX}")
    target_include_directories(${test} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_dependencies(${test} unusable_module_without_entry)
  endif()
endfunction()
