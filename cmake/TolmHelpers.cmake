# Test sources: line tables only by default. A failing test's backtrace still
# names file and line, the libraries under test keep the build type's full
# debug information, and the test build costs far less.
set(TOLM_TEST_DEBUG_INFO "light" CACHE STRING
  "Debug information of test sources: light (line tables) or full (the build type's)")
set_property(CACHE TOLM_TEST_DEBUG_INFO PROPERTY STRINGS light full)

# A test executable's sources share most of their headers (the window layer,
# the model, Qt, GoogleTest), whose parsing is most of their compile time:
# they are compiled as one unit. Names local to a test file must therefore
# differ from those of the other files of its folder.
option(TOLM_UNITY_TESTS "Compile each test executable's sources as one unit" ON)
option(TOLM_TEST_UNOPTIMISED "Compile test sources without optimisation" ON)

#
# The unit includes its sources by their path from the top of the clone, not
# by absolute path (as CMake's own unity files do), so that a clone in another
# folder finds the unit in the compiler cache.
function(tolm_speed_up_test_target target)
  if(TOLM_TEST_DEBUG_INFO STREQUAL "light" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-g1>)
  endif()
  # The code under test is optimised as the build type says; the tests'
  # own code is mostly calls and checks, which optimising only makes slower
  # to compile.
  if(TOLM_TEST_UNOPTIMISED AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O0>)
  endif()
  set_property(TARGET ${target} PROPERTY TOLM_ONE_UNIT TRUE)
  if(TOLM_UNITY_TESTS)
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    set(unit "${CMAKE_CURRENT_BINARY_DIR}/${target}_unity.cpp")
    tolm_write_unit("${unit}" "the test sources of ${target}" ${sources})
    # The unit replaces the sources (another target may still compile one).
    set_property(TARGET ${target} PROPERTY SOURCES "${unit}")
    # Last in the search order: only the unit's own includes are found here.
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
  endif()
endfunction()

# tolm_add_test_folder(<folder> <prefix> LIBS <libs...> [ENVIRONMENT <k=v>...]
#                      [LABELS <label>...])
# Builds every *.cpp in <folder> into one GoogleTest executable named
# <prefix>_tests and registers its tests with ctest as "<prefix>.Suite.Case",
# so that `ctest -R <prefix>` picks exactly that area (and `ctest -L <label>`).
function(tolm_add_test_folder folder prefix)
  if(NOT TOLM_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS;ENVIRONMENT;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  set(target ${prefix}_tests)
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE TOLM_TEST_BUILD=1)
  tolm_speed_up_test_target(${target})
  set(props "")
  if(ARG_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
  if(ARG_LABELS)
    list(APPEND props LABELS "${ARG_LABELS}")
  endif()
  if(props)
    list(PREPEND props PROPERTIES)
  endif()
  gtest_discover_tests(${target}
    TEST_PREFIX "${prefix}."
    DISCOVERY_TIMEOUT 60
    ${props})
endfunction()

# tolm_add_bench_folder(<folder> <name> LIBS <libs...>)
# Benchmarks are built when Google Benchmark is present; they are never run by ctest.
function(tolm_add_bench_folder folder name)
  if(NOT TOLM_BUILD_TESTS OR NOT benchmark_FOUND)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
