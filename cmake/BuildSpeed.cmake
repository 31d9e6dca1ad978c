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

# Debug information goes to .dwo files beside the objects: the linker no
# longer copies it into each of some two hundred test executables, and a
# debugger still finds it there.
option(TOLM_SPLIT_DWARF "Keep debug information in .dwo files beside the objects" ON)
if(TOLM_SPLIT_DWARF AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-gsplit-dwarf)
endif()

# The debug information linked into each of some three hundred executables
# is most of the build folder's size (the name tables above all): written
# compressed, the folder takes less than half the room, and debuggers and
# addr2line read it as before.
option(TOLM_COMPRESS_DEBUG "Write the executables' debug information compressed" ON)
if(TOLM_COMPRESS_DEBUG AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_link_options(-Wl,--compress-debug-sections=zlib)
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
  tolm_all_targets(targets)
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

# Most of a library source's compile time goes to the headers it shares with
# its neighbours (Qt, the model, the window layer), so every target's sources
# are compiled a few at a time as one unit. A generated unit includes its
# sources by their path from the top of the clone (as the test units do), so
# a clone in another folder still finds it in the compiler cache. The sources
# stay in the target, marked as not compiled by themselves, so that moc still
# finds their classes. Names local to a source file must therefore differ
# from those of the other files of its target.
option(TOLM_UNITY_SOURCES "Compile the libraries' and programs' sources a few at a time as one unit" ON)
set(TOLM_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unit of a library or program")

# Writes <unit>, which includes <sources> (absolute paths in the clone) by
# their path from the top of the clone. A source's trace group
# (VEXIL_TRACE_GROUP) is a file-local name, which each source of a unit gets
# under a name of its own.
function(tolm_write_unit unit title)
  set(content "// Generated: ${title} compiled as one unit.\n")
  set(index 0)
  foreach(source IN LISTS ARGN)
    file(RELATIVE_PATH relative "${CMAKE_SOURCE_DIR}" "${source}")
    string(APPEND content "#define vexilDbgGroup vexilDbgGroup_${index}\n"
                          "#include \"${relative}\"\n"
                          "#undef vexilDbgGroup\n")
    math(EXPR index "${index} + 1")
  endforeach()
  file(GENERATE OUTPUT "${unit}" CONTENT "${content}")
endfunction()

function(tolm_all_targets out)
  set(dirs ${CMAKE_SOURCE_DIR})
  set(targets "")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(sub DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${sub})
    get_property(here DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND targets ${here})
  endwhile()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The C++ sources of <target> that live in the clone, as absolute paths.
function(tolm_own_cxx_sources target out)
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  set(result "")
  foreach(source IN LISTS sources)
    if(source MATCHES "\\$<" OR NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY "${dir}" NORMALIZE)
    cmake_path(IS_PREFIX CMAKE_SOURCE_DIR "${source}" NORMALIZE inside)
    get_source_file_property(generated "${source}" TARGET_DIRECTORY ${target} GENERATED)
    if(inside AND NOT generated)
      list(APPEND result "${source}")
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

function(tolm_unity_sources)
  if(NOT TOLM_UNITY_SOURCES)
    return()
  endif()
  tolm_all_targets(targets)
  # A source some target compiles by itself (a one-source program, a test
  # unit's own) is left alone everywhere in its folder: the "not compiled by
  # itself" mark belongs to the folder, not the target.
  set(batched_targets "")
  set(kept "")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(one_unit ${target} TOLM_ONE_UNIT)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    tolm_own_cxx_sources(${target} sources)
    list(LENGTH sources count)
    if(one_unit OR count LESS 2)
      get_target_property(dir ${target} SOURCE_DIR)
      foreach(source IN LISTS sources)
        list(APPEND kept "${dir}|${source}")
      endforeach()
    else()
      list(APPEND batched_targets ${target})
    endif()
  endforeach()
  foreach(target IN LISTS batched_targets)
    get_target_property(dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    tolm_own_cxx_sources(${target} sources)
    set(batch "")
    set(units "")
    set(index 0)
    list(LENGTH sources left)
    foreach(source IN LISTS sources)
      if(NOT "${dir}|${source}" IN_LIST kept)
        list(APPEND batch "${source}")
      endif()
      math(EXPR left "${left} - 1")
      list(LENGTH batch size)
      if(size GREATER_EQUAL TOLM_UNITY_BATCH_SIZE OR (left EQUAL 0 AND size GREATER 0))
        set(unit "${binary_dir}/${target}_unit_${index}.cpp")
        tolm_write_unit("${unit}" "sources of ${target}" ${batch})
        set_source_files_properties(${batch} TARGET_DIRECTORY ${target} PROPERTIES HEADER_FILE_ONLY ON)
        list(APPEND units "${unit}")
        math(EXPR index "${index} + 1")
        set(batch "")
      endif()
    endforeach()
    if(units)
      set_property(TARGET ${target} APPEND PROPERTY SOURCES ${units})
      # Last in the search order: only the units' own includes are found here.
      set_property(TARGET ${target} APPEND PROPERTY INCLUDE_DIRECTORIES "${CMAKE_SOURCE_DIR}")
    endif()
  endforeach()
endfunction()
