# The Linux side as one Debian package: the LV2 bundle, the renderer, its
# manual page and the PipeWire sink as an example to copy.
#
# Every install() rule of the tree goes into the package (there are no
# components), wherever it is written: a later area adds its programs,
# pages and data files with plain install() calls, and the packages they
# need with
#   set_property(GLOBAL APPEND PROPERTY SONIVEX_PACKAGE_DEPENDS "pipewire")
# (the libraries they link are found by dpkg-shlibdeps by themselves).
# CPack is set up at the end of the top-level directory, once every area has
# had its say, and so are the install rules of targets defined after this
# file is read.
include(GNUInstallDirs)

set(SONIVEX_LV2_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/lv2/sonivex.lv2)
set(SONIVEX_PACKAGE_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(SONIVEX_PACKAGE_BINARY_DIR ${CMAKE_CURRENT_BINARY_DIR})
set(SONIVEX_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/sonivex)

# The Turtle and the skins as the build leaves them; the modules come as
# targets, so that the package gets them stripped.
install(DIRECTORY ${SONIVEX_LV2_BUNDLE}/ DESTINATION ${SONIVEX_LV2_INSTALL_DIR}
        PATTERN "*${CMAKE_SHARED_MODULE_SUFFIX}" EXCLUDE)

# Debian wants manual pages and changelogs compressed, and reproducibly (no
# name or time in the gzip header).
function(sonivex_gzip_for_package source output)
  add_custom_command(
    OUTPUT ${output}
    COMMAND gzip -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()
set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian.gz)
sonivex_gzip_for_package(${SONIVEX_PACKAGE_SOURCE_DIR}/changelog ${changelog})
add_custom_target(sonivex_package_docs ALL DEPENDS ${changelog})
# The renderer's page is written by the renderer itself (tools/render).
if(TARGET sonivex-render)
  set(man_page ${CMAKE_CURRENT_BINARY_DIR}/sonivex-render.1.gz)
  sonivex_gzip_for_package(${SONIVEX_RENDER_MAN_PAGE} ${man_page})
  add_custom_target(sonivex_man_page ALL DEPENDS ${man_page})
  add_dependencies(sonivex_man_page sonivex_render_man_page)
  install(FILES ${man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${SONIVEX_PACKAGE_SOURCE_DIR}/copyright ${changelog} DESTINATION ${SONIVEX_DOC_DIR})
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/pipewire/sonivex-sink.conf DESTINATION ${SONIVEX_DOC_DIR}/examples)
install(FILES ${SONIVEX_PACKAGE_SOURCE_DIR}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME sonivex)

set(SONIVEX_PACKAGE_RELEASE 1 CACHE INTERNAL "The Debian revision of the package")
# The changelog names the version it describes; it must be this one.
file(STRINGS ${SONIVEX_PACKAGE_SOURCE_DIR}/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^sonivex \\(${PROJECT_VERSION}-${SONIVEX_PACKAGE_RELEASE}\\) ")
  message(FATAL_ERROR "lv2/package/changelog starts with '${changelog_head}', "
                      "not with version ${PROJECT_VERSION}-${SONIVEX_PACKAGE_RELEASE}: add an entry")
endif()

# The programs and modules the package ships, wherever they are defined.
# install(TARGETS) rather than copies: CPack strips only what it installs as
# a target.
function(sonivex_package_finish)
  set(lv2_dir ${CMAKE_INSTALL_LIBDIR}/lv2/sonivex.lv2)
  foreach(module sonivex_lv2 sonivex_lv2_ui)
    if(TARGET ${module})
      install(TARGETS ${module} LIBRARY DESTINATION ${lv2_dir})
    endif()
  endforeach()
  if(TARGET sonivex-render)
    install(TARGETS sonivex-render RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${SONIVEX_PACKAGE_RELEASE})
  set(CPACK_GENERATOR DEB)
  # CPack writes these values into a CMake file of its own; without this a
  # quote in the description would end the string there.
  set(CPACK_VERBATIM_VARIABLES ON)
  set(CPACK_STRIP_FILES ON)
  set(CPACK_PACKAGE_NAME sonivex)
  set(CPACK_PACKAGE_VENDOR "Kestrow Systems")
  set(CPACK_PACKAGE_CONTACT "Kestrow Systems <sonivex@kestrow-systems.example>")
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "sound enhancer: bass, exciter and stereo widener (LV2, renderer)")
  string(JOIN "\n" CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Sonivex adds shaped bass, an exciter on the highs and a stereo widener."
    "This package holds the LV2 plug-ins (stereo and mono) with their skinned"
    "panel for PipeWire, Ardour and other LV2 hosts, and sonivex-render, which"
    "runs audio files through the same processing. An example PipeWire"
    "configuration offering a system-wide \"Sonivex\" output is in"
    "/usr/share/doc/sonivex/examples.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION sound)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "http://www.kestrow-systems.example/")
  get_property(depends GLOBAL PROPERTY SONIVEX_PACKAGE_DEPENDS)
  if(depends)
    list(JOIN depends ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
  endif()
  include(CPack)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL sonivex_package_finish)
