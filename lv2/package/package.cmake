# The Linux side as one Debian package: the LV2 bundle, the renderer, its
# manual page and the PipeWire sink as an example to copy.
include(GNUInstallDirs)

install(DIRECTORY ${SONIVEX_LV2_BUNDLE}/ DESTINATION ${CMAKE_INSTALL_LIBDIR}/lv2/sonivex.lv2)
if(TARGET sonivex-render)
  install(TARGETS sonivex-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Debian wants manual pages compressed, and reproducibly (no name or time in
# the gzip header).
# The page itself is written by the renderer (tools/render).
if(TARGET sonivex-render)
  set(man_page ${CMAKE_CURRENT_BINARY_DIR}/sonivex-render.1.gz)
  add_custom_command(
    OUTPUT ${man_page}
    COMMAND gzip -9n -c ${SONIVEX_RENDER_MAN_PAGE} > ${man_page}
    DEPENDS ${SONIVEX_RENDER_MAN_PAGE} sonivex_render_man_page
    VERBATIM)
  add_custom_target(sonivex_man_page ALL DEPENDS ${man_page})
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/pipewire/sonivex-sink.conf
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/sonivex/examples)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME sonivex)
set(CPACK_PACKAGE_VENDOR "Kestrow Systems")
set(CPACK_PACKAGE_CONTACT "Kestrow Systems <sonivex@kestrow-systems.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Sonivex sound enhancer: LV2 plug-in and file renderer")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
  "Sonivex adds shaped bass, an exciter on the highs and a stereo widener.\n\
This package holds the LV2 plug-ins (stereo and mono) for PipeWire, Ardour,\n\
Carla and other LV2 hosts, and sonivex-render, which runs audio files through\n\
the same processing. An example PipeWire configuration offering a system-wide\n\
\"Sonivex\" output is in /usr/share/doc/sonivex/examples.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.kestrow-systems.example/")
include(CPack)
