# The Debian package (make deb): what cmake --install puts under /usr, with the control
# fields Debian's tools and lintian expect.
set(RETRACE_MAINTAINER "retrace maintainers <maintainers@users.noreply.c-seed-ed66e80c.example>"
    CACHE STRING "The Debian package's Maintainer field")

# Debian wants both in every package's documents. The changelog's date is the build's, or
# SOURCE_DATE_EPOCH's where a reproducible build sets it.
string(TIMESTAMP RETRACE_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(changelog.in changelog @ONLY)
execute_process(COMMAND gzip -9n --stdout ${CMAKE_CURRENT_BINARY_DIR}/changelog
                OUTPUT_FILE ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
install(FILES copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME retrace)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "small PC demo on a deterministic virtual PC")
set(CPACK_PACKAGE_DESCRIPTION
"A filled cube turns in 16-colour VGA mode 0Dh while a message is typed over
it, with FM music played from the timer interrupt. The demo runs, as written,
on a virtual PC of its own (timer, interrupt controller, VGA, keyboard, DOS
and a YM3812 synthesizer), so the same run gives the same frames and the same
samples, byte for byte, on any machine.

retrace shows it in a window with its sound; retrace-tool records it as WAV,
VGM, PNG frames or a video, and renders VGM logs, checks modules and compiles
song texts. The demo as a web page comes with it, to serve from any web
server.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${RETRACE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The libraries' packages, as dpkg-shlibdeps finds them from the programs.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# record --video runs it.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS ffmpeg)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
