# Warnings everywhere. Fast-math stays off: simulation, collision and
# replays must give the same results bit for bit in every build.
add_compile_options(-Wall -Wextra -fno-fast-math)

if(KX_SANITIZE STREQUAL "address")
  # Warnings of our own code stop the test build; other libraries' headers
  # are system headers and say nothing.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -O1 -g -Werror)
  add_link_options(-fsanitize=address,undefined)
elseif(KX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -g)
  add_link_options(-fsanitize=thread)
elseif(KX_SANITIZE STREQUAL "fuzzer")
  # clang only: libraries get coverage hooks, fuzz programs link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -O1 -g)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT KX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KX_SANITIZE must be empty, address, thread or fuzzer")
endif()

if(NOT CMAKE_BUILD_TYPE)
  set(CMAKE_BUILD_TYPE Release)
endif()
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")

# kx_add_area_library(name dir...): one static library per area, made of
# every .cpp below the given folders (relative to the repository root). A
# folder written as FLAT:dir contributes only its own files, not subfolders.
function(kx_add_area_library name)
  set(sources)
  foreach(dir IN LISTS ARGN)
    if(dir MATCHES "^FLAT:(.*)$")
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${CMAKE_MATCH_1}/*.cpp)
    else()
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
    endif()
    list(APPEND sources ${found})
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
  else()
    # An area with no code yet still links.
    add_library(${name} INTERFACE)
  endif()
endfunction()

# kx_link(target lib...): links an area library, whether it has code yet or not.
function(kx_link target)
  get_target_property(kind ${target} TYPE)
  if(kind STREQUAL "INTERFACE_LIBRARY")
    target_link_libraries(${target} INTERFACE ${ARGN})
  else()
    target_link_libraries(${target} PUBLIC ${ARGN})
  endif()
endfunction()
