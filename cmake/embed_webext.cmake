# Puts the web-process extension inside the program: OUT_S pulls the library
# (stripped when a strip tool is known) into read-only data with .incbin.
# The assembler's .incbin is invisible to the build's dependency scan, so the
# library's digest stands in the text: a changed library is a changed source.
#   -DLIB=<built library> -DOUT_S=<assembly> -DOUT_LIB=<copy to embed> [-DSTRIP=<strip>]
if(STRIP)
  execute_process(COMMAND ${STRIP} --strip-unneeded -o ${OUT_LIB} ${LIB} RESULT_VARIABLE stripped)
  if(NOT stripped EQUAL 0)
    message(FATAL_ERROR "could not strip ${LIB}")
  endif()
else()
  configure_file(${LIB} ${OUT_LIB} COPYONLY)
endif()
file(SHA256 ${OUT_LIB} digest)
set(text "/* web extension ${digest} */
    .section .rodata
    .balign 16
    .global kestrova_webext_library
kestrova_webext_library:
    .incbin \"${OUT_LIB}\"
    .global kestrova_webext_library_end
kestrova_webext_library_end:
    .section .note.GNU-stack,\"\",@progbits
")
set(old "")
if(EXISTS ${OUT_S})
  file(READ ${OUT_S} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT_S} "${text}")
endif()
