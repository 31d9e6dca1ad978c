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
