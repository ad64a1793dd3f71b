# Installs every layer (static library and headers) with the exported targets tvapp::<layer> and
# the package files, so that another project can say find_package(tvapp) and link
# tvapp::common and the rest.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TVAPP_INSTALL_CMAKE_DIR "${CMAKE_INSTALL_LIBDIR}/cmake/tvapp")

get_property(tvapp_layers GLOBAL PROPERTY TVAPP_LAYERS)
install(TARGETS ${tvapp_layers}
  EXPORT tvappTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${TVAPP_INSTALL_INCLUDE_DIR})
install(EXPORT tvappTargets NAMESPACE tvapp:: DESTINATION ${TVAPP_INSTALL_CMAKE_DIR})

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/tvappConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/tvappConfig.cmake
  INSTALL_DESTINATION ${TVAPP_INSTALL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/tvappConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES
  ${CMAKE_CURRENT_BINARY_DIR}/tvappConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/tvappConfigVersion.cmake
  DESTINATION ${TVAPP_INSTALL_CMAKE_DIR})
