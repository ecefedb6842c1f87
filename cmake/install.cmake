# Install rules: the library static and shared, its headers, CMake and pkg-config files, the
# programs and their shell completions. Each rule names its component, the Debian package it
# goes to (cmake/package.cmake): programs, library or development.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The shared library is linked from the static library's objects, so the sources build once.
set_target_properties(scrivel PROPERTIES POSITION_INDEPENDENT_CODE ON)
add_library(scrivel_shared SHARED $<TARGET_OBJECTS:scrivel>)
# Before 1.0 every minor release may change the ABI, so the SONAME carries the minor number:
# libscrivel.so.0.2.
set_target_properties(scrivel_shared PROPERTIES
  OUTPUT_NAME scrivel
  EXPORT_NAME scrivel
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}
)
set_target_properties(scrivel PROPERTIES EXPORT_NAME scrivel_static)
foreach(library scrivel scrivel_shared)
  target_include_directories(${library} INTERFACE
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
endforeach()
target_include_directories(scrivel_shared PUBLIC
  $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src/lib/include>)
target_compile_features(scrivel_shared PUBLIC cxx_std_23)
target_link_libraries(scrivel_shared PRIVATE fmt::fmt)

install(TARGETS scrivel EXPORT scrivelTargets ARCHIVE COMPONENT development)
install(TARGETS scrivel_shared EXPORT scrivelTargets
  LIBRARY COMPONENT library NAMELINK_COMPONENT development)
install(DIRECTORY src/lib/include/scrivel TYPE INCLUDE COMPONENT development)
install(TARGETS tinct-scrivel COMPONENT programs)

set(scrivel_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/scrivel)
install(EXPORT scrivelTargets NAMESPACE scrivel:: DESTINATION ${scrivel_cmake_dir}
  COMPONENT development)
configure_package_config_file(cmake/scrivelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/scrivelConfig.cmake INSTALL_DESTINATION ${scrivel_cmake_dir})
# Any 0.2.x satisfies find_package(scrivel 0.2); 0.3 may break what 0.2 hosts rely on.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/scrivelConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/scrivelConfig.cmake
  ${PROJECT_BINARY_DIR}/scrivelConfigVersion.cmake DESTINATION ${scrivel_cmake_dir}
  COMPONENT development)

# The .pc file finds its prefix from its own place, so `cmake --install --prefix` anywhere works.
set(scrivel_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
file(RELATIVE_PATH scrivel_pc_to_prefix /${scrivel_pc_dir} /)
string(REGEX REPLACE "/$" "" scrivel_pc_to_prefix "${scrivel_pc_to_prefix}")
configure_file(cmake/scrivel.pc.in ${PROJECT_BINARY_DIR}/scrivel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/scrivel.pc DESTINATION ${scrivel_pc_dir} COMPONENT development)

# Where each shell looks by itself: bash-completion and fish under any prefix's share/, zsh in
# Debian's vendor directory for /usr and in site-functions elsewhere (both on its default fpath).
set(zsh_completion_dir ${CMAKE_INSTALL_DATADIR}/zsh/site-functions)
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(zsh_completion_dir ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
endif()
install(FILES completions/tinct completions/tinct-scrivel
  DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions COMPONENT programs)
install(FILES completions/_tinct DESTINATION ${zsh_completion_dir} COMPONENT programs)
install(FILES completions/tinct.fish completions/tinct-scrivel.fish
  DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d COMPONENT programs)
