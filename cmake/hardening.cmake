# Debian's hardening flags, as dpkg-buildflags gives them to every package
# of the distribution: stack protector, format checks, fortified libc calls
# and a read-only, immediately bound relocation table (relro and bindnow, which
# lintian and the package test look for). kestrova_harden(<target>...) puts
# them on what ships: the program, its extension and the libraries they are
# made of. Tests and benchmarks keep the plain flags, so their objects stay
# shared with other build trees through the compiler cache.
#
# Easy to get wrong: only the hardening flags are taken: the build type keeps
# its own optimisation and debugging flags, and the path mapping is left out
# so debuggers still find the sources. _FORTIFY_SOURCE needs optimisation, so
# a Debug build leaves it out (glibc would warn on every file).
find_program(DPKG_BUILDFLAGS dpkg-buildflags)

function(kestrova_buildflags var kind)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^-g|^-O|^-ffile-prefix-map=")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

if(DPKG_BUILDFLAGS)
  kestrova_buildflags(KESTROVA_HARDENING_CXXFLAGS CXXFLAGS)
  kestrova_buildflags(KESTROVA_HARDENING_CPPFLAGS CPPFLAGS)
  kestrova_buildflags(KESTROVA_HARDENING_LDFLAGS LDFLAGS)
  message(STATUS "Debian hardening flags: ${KESTROVA_HARDENING_CPPFLAGS} ${KESTROVA_HARDENING_CXXFLAGS} ${KESTROVA_HARDENING_LDFLAGS}")
else()
  message(STATUS "dpkg-buildflags not found: the program is built without Debian's hardening flags")
endif()

function(kestrova_harden)
  if(NOT DPKG_BUILDFLAGS)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    foreach(flag IN LISTS KESTROVA_HARDENING_CPPFLAGS)
      if(flag MATCHES "^-D_FORTIFY_SOURCE")
        target_compile_options(${target} PRIVATE $<$<AND:$<COMPILE_LANGUAGE:CXX>,$<NOT:$<CONFIG:Debug>>>:${flag}>)
      else()
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${flag}>)
      endif()
    endforeach()
    foreach(flag IN LISTS KESTROVA_HARDENING_CXXFLAGS)
      target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${flag}>)
    endforeach()
    get_target_property(type ${target} TYPE)
    if(type MATCHES "EXECUTABLE|MODULE_LIBRARY|SHARED_LIBRARY")
      target_link_options(${target} PRIVATE ${KESTROVA_HARDENING_LDFLAGS})
    endif()
  endforeach()
endfunction()
