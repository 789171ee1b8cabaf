# doorkit_program(target): a door program, linked the way that keeps a
# waiting door small. The whole program is linked statically (as a
# position-independent executable, so it still loads at a random address),
# with unused sections dropped: a dynamically linked C++ program touches
# about 2.5 MB of shared libraries (their relocation, the C++ runtime's
# start-up, functions spread over many pages) before its first line runs,
# three times what the door itself needs. A sanitizer build and a toolchain
# without static libraries link as usual, against the same library.
#
# The door links doorkit::doorkit, the installed kit's static library, or in
# the kit's own tree its target doorkit.
option(DOORKIT_STATIC_DOORS "Link door programs statically (a third of the memory)" ON)
if(NOT DEFINED DOORKIT_STATIC_PIE_WORKS)
  include(CheckCXXSourceCompiles)
  set(CMAKE_REQUIRED_LINK_OPTIONS -static-pie)
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("#include <string>\nint main() { return std::string(\"x\").size() - 1; }"
                            DOORKIT_STATIC_PIE_WORKS)
  unset(CMAKE_REQUIRED_QUIET)
  unset(CMAKE_REQUIRED_LINK_OPTIONS)
endif()

function(doorkit_program target)
  if(TARGET doorkit::doorkit)
    target_link_libraries(${target} PRIVATE doorkit::doorkit)
  else()
    target_link_libraries(${target} PRIVATE doorkit)
  endif()
  # A sanitizer's runtime cannot be linked statically.
  get_target_property(options ${target} COMPILE_OPTIONS)
  get_target_property(link_options ${target} LINK_OPTIONS)
  get_directory_property(directory_options COMPILE_OPTIONS)
  get_directory_property(directory_link_options LINK_OPTIONS)
  string(FIND "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS} ${options} ${link_options} ${directory_options} ${directory_link_options}"
              "-fsanitize" sanitizer_at)
  if(DOORKIT_STATIC_DOORS AND DOORKIT_STATIC_PIE_WORKS AND sanitizer_at EQUAL -1)
    target_link_options(${target} PRIVATE -static-pie -Wl,--gc-sections)
  endif()
endfunction()
