# SPDX-License-Identifier: MIT
# One static library per layer of the engine, and the build as the keeper of
# the layering: a layer's sources are compiled against a tree of symbolic
# links made in the build folder that holds only their own folders and those
# of the layers below them. An include that runs upward, say zip/read from
# zip/codec, is then "No such file or directory" for the compiler instead of
# a dependency that a review has to find. The front ends (cli, app, sfx,
# tests, fuzz, bench) see the whole source tree through tarvex_zip.
#
#   tarvex_add_layer(<target> PATHS <path>... [BELOW <layer>...])
#
# A path is a folder of the source tree (every .cpp in it is compiled) or a
# file name without its extension (its .cpp is compiled, its .h is visible).
# BELOW names the layers this one builds on; it sees their paths and the
# paths of everything they build on, and links them.

set_property(GLOBAL PROPERTY TARVEX_LAYERS "")

function(tarvex_add_layer target)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "PATHS;BELOW")
  set(sources "")
  foreach(path IN LISTS LAYER_PATHS)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${path})
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${path}/*.cpp)
    else()
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${path}.cpp)
    endif()
    list(APPEND sources ${found})
  endforeach()
  add_library(${target} STATIC ${sources})
  # The layers also make up the shared libtarvex (lib/), so they are
  # position-independent code. Debian's compiler makes every program
  # position-independent already; without semantic interposition the
  # compiler still inlines and calls the engine's functions directly, as it
  # does in a program, so the programs run as fast as before.
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  endif()

  set(visible ${LAYER_PATHS})
  foreach(below IN LISTS LAYER_BELOW)
    get_property(paths TARGET ${below} PROPERTY TARVEX_VISIBLE_PATHS)
    list(APPEND visible ${paths})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(TARGET ${target} PROPERTY TARVEX_VISIBLE_PATHS ${visible})

  # Removing the tree removes the links, never what they point to.
  set(tree ${CMAKE_BINARY_DIR}/layers/${target})
  file(REMOVE_RECURSE ${tree})
  foreach(path IN LISTS visible)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${path})
      set(link ${path})
    else()
      set(link ${path}.h)
    endif()
    get_filename_component(parent ${tree}/${link} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${link} ${tree}/${link} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PRIVATE ${tree})
  target_link_libraries(${target} PUBLIC ${LAYER_BELOW})
  set_property(GLOBAL APPEND PROPERTY TARVEX_LAYERS ${target})
endfunction()
