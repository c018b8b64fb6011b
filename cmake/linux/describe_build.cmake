# Run by the build each time the program or its extension is linked anew (and
# when a file below changes): gives this build its package version and writes
# the files that carry it. The version is the one of config/app.json, then
# "+" and the UTC time of this run: every build that changes what the package
# carries gets a higher version than the one before, so apt takes the new
# package as an upgrade instead of skipping it as already installed, and a
# build that changed nothing keeps its version.
#
# Writes, into OUT_DIR: package-version (the version alone, which CPack and
# the package test read), changelog.gz (Debian's changelog of the package,
# one entry), <package>.1.gz (the manual page) and <identifier>.metainfo.xml.
#
# Expects: OUT_DIR SOURCE_DIR KESTROVA_VERSION KESTROVA_PRODUCT_NAME
# KESTROVA_PACKAGE_NAME KESTROVA_IDENTIFIER KESTROVA_MAINTAINER.
string(TIMESTAMP stamp "%Y%m%d%H%M%S" UTC)
string(TIMESTAMP KESTROVA_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(package_version "${KESTROVA_VERSION}+${stamp}")

# The manual's date in the page's own language.
string(TIMESTAMP year "%Y" UTC)
string(TIMESTAMP month "%m" UTC)
math(EXPR month "${month}")
set(months janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro)
math(EXPR month_index "${month} - 1")
list(GET months ${month_index} month_name)
set(KESTROVA_MANUAL_DATE "${month_name} de ${year}")

execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --short=7 HEAD
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE no_git)
set(built_from "")
if(no_git EQUAL 0 AND commit)
  set(built_from ", revisão ${commit}")
endif()

# gzip -9n: the highest compression and no name or time in the header, as
# Debian asks of the files under /usr/share/doc and /usr/share/man.
function(write_gzipped text path)
  file(WRITE ${path}.plain "${text}")
  execute_process(COMMAND gzip -9nc ${path}.plain OUTPUT_FILE ${path}.tmp COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${path}.tmp ${path})
  file(REMOVE ${path}.plain)
endfunction()

set(changelog "${KESTROVA_PACKAGE_NAME} (${package_version}) stable; urgency=medium

  * ${KESTROVA_PRODUCT_NAME} ${KESTROVA_VERSION}, compilação ${stamp}${built_from}.

 -- ${KESTROVA_MAINTAINER}  ${changelog_date}
")
write_gzipped("${changelog}" ${OUT_DIR}/changelog.gz)

file(READ ${SOURCE_DIR}/cmake/linux/app.1.in manual)
string(CONFIGURE "${manual}" manual @ONLY)
write_gzipped("${manual}" ${OUT_DIR}/${KESTROVA_PACKAGE_NAME}.1.gz)

set(KESTROVA_VERSION ${package_version})
configure_file(${SOURCE_DIR}/cmake/linux/app.metainfo.xml.in ${OUT_DIR}/${KESTROVA_IDENTIFIER}.metainfo.xml @ONLY)

# Last: its time is the build's mark that the rest is written.
file(WRITE ${OUT_DIR}/package-version "${package_version}\n")
