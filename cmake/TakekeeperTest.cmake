# tk_add_test(NAME <name> [GUI] [RECURSE] LIBS <libs…> [RECOGNITION_TESTS <regex>]): one GoogleTest
# executable from every *Test.cpp in the calling folder (and, with RECURSE, in its subfolders). Tests whose
# names match RECOGNITION_TESTS read pictures with the real text recogniser: they share the lock
# "text-recognition", so that a parallel run never has two of them on the machine's cores at once. Every test
# process runs one recognition thread.
function(tk_add_test)
  cmake_parse_arguments(T "GUI;RECURSE" "NAME;RECOGNITION_TESTS" "LIBS" ${ARGN})
  set(glob GLOB)
  if(T_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*Tests.cpp)
  if(T_RECURSE)
    # In the order of their file names, whatever their subfolders: the tests are discovered, and numbered,
    # in the same order as if they stood in one folder.
    set(keyed)
    foreach(source IN LISTS sources)
      get_filename_component(file_name "${source}" NAME)
      list(APPEND keyed "${file_name}|${source}")
    endforeach()
    list(SORT keyed)
    list(TRANSFORM keyed REPLACE "^[^|]*\\|" "")
    set(sources ${keyed})
  endif()
  if(NOT sources)
    return()
  endif()
  add_executable(${T_NAME} ${sources} ${CMAKE_SOURCE_DIR}/tests/TestMain.cpp)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} tk_platform Qt6::Test GTest::gtest GTest::gmock)
  if(T_GUI)
    target_link_libraries(${T_NAME} PRIVATE Qt6::Widgets)
    target_compile_definitions(${T_NAME} PRIVATE TK_TEST_GUI=1)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE TK_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                               TK_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${T_NAME} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60)
  # The environment of every discovered test, set in an include file of its own: given to
  # gtest_discover_tests as PROPERTIES, a list keeps only its first entry and the others become names of
  # properties (the recognition variables were silently dropped).
  set(environment ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_environment.cmake)
  # Tests named "OnX…" need a real X server with a window manager: each starts one of its own (TestMain.cpp).
  file(WRITE ${environment}
    "foreach(t IN LISTS ${T_NAME}_TESTS)\n"
    "  set(platform QT_QPA_PLATFORM=offscreen)\n"
    "  if(t MATCHES [==[\\.OnX]==])\n"
    "    set(platform TAKEKEEPER_TEST_X=1920x1080x24)\n"
    "  endif()\n"
    "  set_tests_properties(\"\${t}\" PROPERTIES ENVIRONMENT\n"
    "    \"\${platform};OMP_THREAD_LIMIT=1;TAKEKEEPER_OCR_THREADS=1;TAKEKEEPER_OCR_UNBOUNDED=1\")\n"
    "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment})
  if(T_RECOGNITION_TESTS)
    # Runs after the discovered tests' own include file, which lists their names in <name>_TESTS.
    set(locks ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_recognition_locks.cmake)
    file(WRITE ${locks}
      "foreach(t IN LISTS ${T_NAME}_TESTS)\n"
      "  if(t MATCHES [==[${T_RECOGNITION_TESTS}]==])\n"
      "    set_tests_properties(\"\${t}\" PROPERTIES RESOURCE_LOCK text-recognition)\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${locks})
  endif()
endfunction()

# tk_add_library(<name> [RECURSE] [deps…]): the static library of the calling source folder, from its .cpp
# files (and, with RECURSE, its subfolders' files).
function(tk_add_library name)
  cmake_parse_arguments(L "RECURSE" "" "" ${ARGN})
  set(glob GLOB)
  if(L_RECURSE)
    set(glob GLOB_RECURSE)
  endif()
  file(${glob} sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  set_target_properties(${name} PROPERTIES LINKER_LANGUAGE CXX)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${L_UNPARSED_ARGUMENTS})
endfunction()
