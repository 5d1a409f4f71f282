# What `cmake --install` puts where, and the Debian package CPack makes of it (scripts/package).
# The files themselves live in packaging/.
include(GNUInstallDirs)

set(pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(pkg_out ${PROJECT_BINARY_DIR}/packaging)
set(VANTREL_MAINTAINER "Vantrel developers <vantrel@vantrel.invalid>")

# The changelog's newest entry is this version's: its date goes into the man pages and the
# AppStream release, so a new version in project() needs its entry first.
file(STRINGS ${pkg_src}/changelog changelog_top LIMIT_COUNT 1)
if(NOT changelog_top MATCHES "^vantrel \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "packaging/changelog starts with '${changelog_top}'; "
                        "add an entry for version ${PROJECT_VERSION} at its top")
endif()
file(STRINGS ${pkg_src}/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
if(NOT changelog_trailer MATCHES
   ", ([0-9][0-9]?) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) ([0-9][0-9][0-9][0-9]) ")
    message(FATAL_ERROR "packaging/changelog: no date in '${changelog_trailer}'")
endif()
set(pkg_day ${CMAKE_MATCH_1})
set(pkg_year ${CMAKE_MATCH_3})
set(pkg_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND pkg_months ${CMAKE_MATCH_2} pkg_month)
math(EXPR pkg_month "${pkg_month} + 1")
string(LENGTH "${pkg_day}" pkg_day_digits)
if(pkg_day_digits EQUAL 1)
    set(pkg_day 0${pkg_day})
endif()
if(pkg_month LESS 10)
    set(pkg_month 0${pkg_month})
endif()
set(VANTREL_RELEASE_DATE ${pkg_year}-${pkg_month}-${pkg_day})

configure_file(${pkg_src}/vantrel.metainfo.xml.in ${pkg_out}/${VANTREL_APP_ID}.metainfo.xml
               @ONLY)
# The list packaging/check compares the package with.
configure_file(${pkg_src}/expected-files ${pkg_out}/expected-files @ONLY)

# Debian wants man pages and the changelog compressed, without a time stamp in the gzip header.
set(gzipped)
foreach(page vantrel.1 vantrel-meter-sim.1 vantrel-cli.1)
    configure_file(${pkg_src}/${page}.in ${pkg_out}/${page} @ONLY)
    list(APPEND gzipped ${page})
endforeach()
configure_file(${pkg_src}/changelog ${pkg_out}/changelog COPYONLY)
list(APPEND gzipped changelog)
set(gzipped_outputs)
foreach(name ${gzipped})
    add_custom_command(OUTPUT ${pkg_out}/${name}.gz
        COMMAND gzip -9nfk ${name}
        DEPENDS ${pkg_out}/${name}
        WORKING_DIRECTORY ${pkg_out}
        VERBATIM)
    list(APPEND gzipped_outputs ${pkg_out}/${name}.gz)
endforeach()

# The icons, drawn by the program's own logo code.
set(icon_sides 48 128 256)
set(icon_outputs)
foreach(side ${icon_sides})
    list(APPEND icon_outputs ${pkg_out}/icons/${side}x${side}/apps/vantrel.png)
endforeach()
add_custom_command(OUTPUT ${icon_outputs}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
            $<TARGET_FILE:vantrel-icons> ${pkg_out}/icons ${icon_sides}
    DEPENDS vantrel-icons
    VERBATIM)

add_custom_target(vantrel-package-files ALL DEPENDS ${gzipped_outputs} ${icon_outputs})

install(TARGETS vantrel vantrel-cli vantrel-meter-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${pkg_src}/vantrel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${VANTREL_APP_ID}.desktop)
install(FILES ${pkg_out}/${VANTREL_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(side ${icon_sides})
    install(FILES ${pkg_out}/icons/${side}x${side}/apps/vantrel.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${side}x${side}/apps)
endforeach()
install(FILES ${pkg_out}/vantrel.1.gz ${pkg_out}/vantrel-cli.1.gz ${pkg_out}/vantrel-meter-sim.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Bash completion of the three programs, each file named after its program as bash-completion
# looks them up.
install(FILES ${pkg_src}/completions/vantrel ${pkg_src}/completions/vantrel-cli
              ${pkg_src}/completions/vantrel-meter-sim
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${pkg_src}/copyright ${pkg_out}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/vantrel)

# The Debian package. Its Depends are what dpkg-shlibdeps finds in the binaries plus
# packaging/extra-depends.
file(STRINGS ${pkg_src}/extra-depends extra_depends REGEX "^[^#]")
list(JOIN extra_depends ", " extra_depends)

set(CPACK_GENERATOR DEB)
set(CPACK_SOURCE_GENERATOR "")
set(CPACK_PACKAGE_NAME vantrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Vantrel developers")
set(CPACK_PACKAGE_CONTACT ${VANTREL_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${VANTREL_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS ${extra_depends})
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "watch and calibrate a three-phase electricity metering board
Vantrel is the desktop tool a meter engineer uses to watch and calibrate a
three-phase electricity metering board over one RS-232 line. It polls the
basic parameters, the harmonics of each phase, distortion, harmonic power and
the energy registers. From its Calibration menu it sets the pulse constant and
working mode, calibrates current, voltage, apparent power and phase lag,
resets calibration data and clears the energy registers.

The package also holds vantrel-cli, the same core without a window for
calibration benches driven by scripts, which reads and calibrates many boards
at once, and vantrel-meter-sim, a simulated meter on a pseudo-terminal for
trying the programs without a board.")
include(CPack)
