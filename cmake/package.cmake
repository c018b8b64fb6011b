# The machine-wide install: a .deb built by CPack (`make package`, or `cpack`
# in the build folder) from the same install components as the per-user
# install (cmake/linux/CMakeLists.txt), each at its place under /usr. The
# marker "package-managed" beside the program tells the updater that apt
# brings the updates: the program folder is root's, so it could not replace
# the program anyway.
#
# Each component is installed at its own root, so the packaging prefix is
# "/" and the roots carry the full paths.
#
# The version is the build's, not config/app.json's alone: the build gives
# itself one that rises each time it changes what the package carries
# (cmake/linux/describe_build.cmake), which cpack reads when it runs.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${KESTROVA_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${KESTROVA_VERSION})
set(KESTROVA_CPACK_VERSION_SCRIPT ${CMAKE_BINARY_DIR}/cpack-version.cmake)
file(CONFIGURE OUTPUT ${KESTROVA_CPACK_VERSION_SCRIPT} @ONLY CONTENT [[
if(NOT EXISTS "@KESTROVA_DESCRIBED@/package-version")
  message(FATAL_ERROR "No build to package in @CMAKE_BINARY_DIR@: run make build first.")
endif()
file(STRINGS "@KESTROVA_DESCRIBED@/package-version" CPACK_PACKAGE_VERSION LIMIT_COUNT 1)
set(CPACK_DEBIAN_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}")
]])
set(CPACK_PROJECT_CONFIG_FILE ${KESTROVA_CPACK_VERSION_SCRIPT})
set(CPACK_PACKAGE_VENDOR "Kestrova")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "point of sale and shop management for phone and electronics shops")
# dpkg shows the long description as written: lines under 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Kestrova PDV runs a small phone and electronics shop in Brazil from one"
  "window, in Brazilian Portuguese: sales with stock, repair orders with"
  "warranty terms, used devices bought and resold, customer orders,"
  "receivables, a cash ledger, reports, receipt printing and backups."
  "All data stays on this computer.")
set(CPACK_PACKAGING_INSTALL_PREFIX /)
set(CPACK_INSTALL_CMAKE_PROJECTS
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};program;${KESTROVA_PACKAGE_PROGRAM_DIR}"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};package;${KESTROVA_PACKAGE_PROGRAM_DIR}"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};menu;${KESTROVA_PACKAGE_DATA_DIR}"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};command;${KESTROVA_PACKAGE_COMMAND_DIR}"
  "${CMAKE_BINARY_DIR};${PROJECT_NAME};doc;${KESTROVA_PACKAGE_DOC_DIR}")
# The build carries debugging information; the package does not need it.
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Name and address, from config/app.json ("package", "maintainer").
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KESTROVA_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program and its extension link, as dpkg-shlibdeps finds
# them; then what they start or talk to: Chromium makes the PDFs, CUPS
# queues the prints, xdg-open shows a saved file's folder.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "chromium")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "cups, xdg-utils")

include(CPack)
