# What keeps a clean build and a rebuild cheap. Nothing here changes what the
# programs or the tests do; scripts/build-times.sh shows where the time goes.

# A compiler cache shared by every clone on the machine: paths below the
# common folder of the sources and the build are hashed relative to it, and
# the build folder's own name is left out, so a fresh clone elsewhere hits the
# objects an earlier build made. The cache folder is ccache's own (outside
# the clone). Precompiled headers need the sloppiness flags to be cached.
option(TOLM_USE_CCACHE "Compile through ccache when it is installed" ON)
find_program(CCACHE_PROGRAM ccache)
if(TOLM_USE_CCACHE AND CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # The deepest folder holding both the sources and the build folder.
  set(tolm_ccache_base "${CMAKE_SOURCE_DIR}")
  cmake_path(IS_PREFIX tolm_ccache_base "${CMAKE_BINARY_DIR}" NORMALIZE tolm_build_inside)
  while(NOT tolm_build_inside)
    cmake_path(GET tolm_ccache_base PARENT_PATH tolm_parent)
    if(tolm_parent STREQUAL tolm_ccache_base)
      break()
    endif()
    set(tolm_ccache_base "${tolm_parent}")
    cmake_path(IS_PREFIX tolm_ccache_base "${CMAKE_BINARY_DIR}" NORMALIZE tolm_build_inside)
  endwhile()
  set(tolm_launcher ${CMAKE_COMMAND} -E env
    CCACHE_BASEDIR=${tolm_ccache_base}
    CCACHE_NOHASHDIR=1
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
    ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${tolm_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${tolm_launcher})
endif()

# Linking some hundred test executables against the same static libraries is
# a large share of a clean build: use mold, else lld, when one is installed.
option(TOLM_FAST_LINKER "Link with mold or lld when one is installed" ON)
if(TOLM_FAST_LINKER AND NOT CMAKE_LINKER_TYPE)
  find_program(TOLM_MOLD_PROGRAM NAMES ld.mold mold)
  find_program(TOLM_LLD_PROGRAM NAMES ld.lld)
  if(TOLM_MOLD_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_link_options(-fuse-ld=mold)
  elseif(TOLM_LLD_PROGRAM AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# Test executables are told where the build folder and the programs built in
# it are through compile definitions such as TOLMCLNT_PATH="<build>/bin/tolmclnt"
# or TOLM_TEST_OUTPUT_DIR="<build>". Compiled in, those absolute paths would
# make every clone's test objects differ; so once every folder is configured,
# each such definition is rewritten to look the path up at run time, relative
# to the build folder (cmake/TestBuildPaths.h, given to those sources with
# -include). Such a definition is used as an expression, not as a string
# literal: std::string(TOLM_TEST_OUTPUT_DIR) + "/name.png".
function(tolm_relocate_test_paths)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(targets "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${here})
  endwhile()
  set(header ${CMAKE_SOURCE_DIR}/cmake/TestBuildPaths.h)
  foreach(target IN LISTS targets)
    get_target_property(defs ${target} COMPILE_DEFINITIONS)
    if(NOT defs)
      continue()
    endif()
    set(changed FALSE)
    set(out "")
    foreach(def IN LISTS defs)
      if(def MATCHES "^([A-Za-z0-9_]+)=\"?\\$<TARGET_FILE:([^>]+)>\"?$")
        set(def "${CMAKE_MATCH_1}=TolmTestPaths::buildPath(\"$<PATH:RELATIVE_PATH,$<TARGET_FILE:${CMAKE_MATCH_2}>,${CMAKE_BINARY_DIR}>\")")
        set(changed TRUE)
      elseif(def MATCHES "^([A-Za-z0-9_]+)=\"?${CMAKE_BINARY_DIR}\"?$")
        set(def "${CMAKE_MATCH_1}=TolmTestPaths::buildDir().c_str()")
        set(changed TRUE)
      elseif(def MATCHES "^([A-Za-z0-9_]+)=\"?${CMAKE_BINARY_DIR}/([^\"]+)\"?$")
        set(def "${CMAKE_MATCH_1}=TolmTestPaths::buildPath(\"${CMAKE_MATCH_2}\")")
        set(changed TRUE)
      endif()
      list(APPEND out "${def}")
    endforeach()
    if(changed)
      set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${out}")
      target_compile_options(${target} PRIVATE "SHELL:-include ${header}")
    endif()
  endforeach()
endfunction()

# Qt's test library gives every user its source and build folders as compile
# definitions, which nothing here reads (no QFINDTESTDATA); they are left out
# for the same reason.
function(tolm_drop_qt_test_folders)
  if(TARGET Qt6::Test)
    get_target_property(defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    list(FILTER defs EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
    set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS "${defs}")
  endif()
endfunction()
