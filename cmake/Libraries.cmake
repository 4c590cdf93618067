# Every source folder is one library made of the .cpp/.h files in it (static, but shared in the
# sanitizer build), so that adding a unit does not mean editing a list. A folder with no sources yet
# gives an INTERFACE library.
function(folder_library name)
  cmake_parse_arguments(FL "" "" "LINKS" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER _sources EXCLUDE REGEX "/main\\.cpp$")
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${FL_LINKS})
    # With Ninja, moc only reruns when a file it saw before changes; a header that arrives later
    # (a new unit, a merge) would go unseen and leave the build without its moc code. When the
    # folder's file list changes, drop moc's timestamp so that it runs again.
    set(_list ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
    set(_old "")
    if(EXISTS ${_list})
      file(READ ${_list} _old)
    endif()
    if(NOT _old STREQUAL "${_sources}")
      file(WRITE ${_list} "${_sources}")
      file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${FL_LINKS})
  endif()
endfunction()

# One QtTest executable per tst_*.cpp in the calling folder, run offscreen by ctest.
function(folder_tests prefix)
  cmake_parse_arguments(FT "" "" "LINKS" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  foreach(_src ${_tests})
    get_filename_component(_base ${_src} NAME_WE)
    set(_name ${prefix}_${_base})
    add_executable(${_name} ${_src})
    target_link_libraries(${_name} PRIVATE testsupport Qt6::Test ${FT_LINKS})
    add_test(NAME ${_name} COMMAND ${_name})
    set_tests_properties(${_name} PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TESTDATA_DIR=${PROJECT_SOURCE_DIR}/tests/data;STANDIN_BIN_DIR=${PROJECT_BINARY_DIR}/src/standins"
      TIMEOUT 240)
  endforeach()
endfunction()
