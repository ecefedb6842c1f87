# SPDX-License-Identifier: MIT
# Debian packages from the install rules (`make deb`): one per install component.
#   tinct             the programs, their man pages and shell completions
#   scrivel           the pager program, its man page and shell completions
#   libscrivelX.Y     the shared library, named after its SONAME
#   libscrivel-dev    headers, static library, CMake package, pkg-config file, scrivel(3)
# dpkg-shlibdeps works out what each package needs from the libraries its files link.
set(scrivel_soname_version ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR})
set(scrivel_deb_release 1)
set(scrivel_deb_version ${PROJECT_VERSION}-${scrivel_deb_release})
# Whoever builds packages for others puts their own name and address here.
set(SCRIVEL_DEB_MAINTAINER "scrivel developers <scrivel@example.org>"
  CACHE STRING "The Maintainer field of the Debian packages")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME scrivel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${SCRIVEL_DEB_MAINTAINER})
# Each package's synopsis is the first line of its component's description below.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_OUTPUT_FILE_PREFIX packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development)
if(SCRIVEL_PROGRAMS)
  list(PREPEND CPACK_COMPONENTS_ALL programs pager)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${scrivel_deb_release})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library package says which versions of it satisfy a program linked against this one.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
# Control files and the directories made for the payload get fixed modes (0644, 0755),
# whatever the umask of the build.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME tinct)
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_PROGRAMS_DESCRIPTION
  "syntax highlighter and file viewer for the terminal
tinct prints files highlighted by KDE's KSyntaxHighlighting, framed with
line numbers and laid out for the terminal's width. tinct-scrivel shows a
file through tinct in a full-screen pager and hands it to the editor on
request. Both come with man pages and completion for bash, zsh and fish.")

set(CPACK_DEBIAN_PAGER_PACKAGE_NAME scrivel)
set(CPACK_DEBIAN_PAGER_PACKAGE_SECTION text)
set(CPACK_COMPONENT_PAGER_DESCRIPTION
  "terminal pager for files, pipes, man pages and git
scrivel shows files or standard input a screen at a time with the keys of
less: search, sideways scrolling, several files. Colour sequences pass,
overstrikes from man show as bold and underline, and every other control
character shows as text, never sent to the terminal. It serves as PAGER,
MANPAGER and git's core.pager. It comes with a man page and completion for
bash, zsh and fish.")

set(scrivel_library_package libscrivel${scrivel_soname_version})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME ${scrivel_library_package})
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
# The loader's cache is renewed by libc's ldconfig trigger.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/package/triggers)
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION
  "terminal pager library
scrivel shows lines full-screen on the terminal's alternate screen between a
fixed header and footer, scrolls them with the usual paging keys and hands
every other key to the host program, which fills the pager from callbacks.

This package holds the shared library.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libscrivel-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The CMake package and the static library need the development files of what it links.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "${scrivel_library_package} (= ${scrivel_deb_version}), libfmt-dev, libutf8proc-dev, libpcre2-dev, pkg-config")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "terminal pager library - development files
scrivel shows lines full-screen on the terminal's alternate screen between a
fixed header and footer, scrolls them with the usual paging keys and hands
every other key to the host program, which fills the pager from callbacks.

This package holds the headers, the static library, the CMake package, the
pkg-config file and the scrivel(3) manual page.")

# Every package carries the copyright notice and a changelog in its documentation directory,
# as Debian's policy asks, and lintian's overrides with the reason for each. They are installed
# only into the packages, not by `make install`.
string(TIMESTAMP scrivel_deb_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
foreach(component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER ${component} upper)
  set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  set(doc_dir ${PROJECT_BINARY_DIR}/package-doc/${package})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/changelog.in ${doc_dir}/changelog.Debian
    @ONLY)
  execute_process(COMMAND gzip -9nf ${doc_dir}/changelog.Debian COMMAND_ERROR_IS_FATAL ANY)
  install(FILES ${PROJECT_SOURCE_DIR}/cmake/package/copyright ${doc_dir}/changelog.Debian.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component} EXCLUDE_FROM_ALL)
  set(overrides ${PROJECT_SOURCE_DIR}/cmake/package/lintian-overrides.${component})
  if(EXISTS ${overrides})
    install(FILES ${overrides} RENAME ${package}
      DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides COMPONENT ${component}
      EXCLUDE_FROM_ALL)
  endif()
endforeach()

include(CPack)
