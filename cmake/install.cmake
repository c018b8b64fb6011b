# What `cmake --install` puts on a Linux desktop in place of the Windows
# resources (icon group, version resource): the program, a desktop entry
# named after the application identifier and the icons in the hicolor theme.
# The window's WM class is the package name, which the entry's
# StartupWMClass names, so the desktop matches window and entry.
include(GNUInstallDirs)

configure_file(${CMAKE_SOURCE_DIR}/cmake/linux/app.desktop.in
  ${CMAKE_BINARY_DIR}/${KESTROVA_IDENTIFIER}.desktop @ONLY)

install(TARGETS kestrova-pdv RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_BINARY_DIR}/${KESTROVA_IDENTIFIER}.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

set(KESTROVA_ICON_DIR ${CMAKE_SOURCE_DIR}/web/public/icons)
foreach(pair "16;favicon-16" "32;favicon-32" "192;icon-192" "512;icon-512")
  list(GET pair 0 size)
  list(GET pair 1 file)
  install(FILES ${KESTROVA_ICON_DIR}/${file}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
    RENAME ${KESTROVA_IDENTIFIER}.png)
endforeach()
